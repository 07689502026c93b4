#pragma once
// The standard view of the tags beside the exact one in the report's tag sections, the merged
// view of the tags and the common stream facts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record/Report.h"

namespace tagscope {

class File;

// ReplayGain as a player applies it: gains in dB, peaks as fractions of full scale.
struct GainFacts {
    std::optional<double> TrackGain;
    std::optional<double> TrackPeak;
    std::optional<double> AlbumGain;
    std::optional<double> AlbumPeak;
};

// The facts every stream format gives, unknown ones std::nullopt (JSON null).
struct StreamFacts {
    std::string_view Format;     // "musepack", "cdda"
    std::string_view Container;  // "musepack", "riff"
    std::optional<std::int64_t> SampleRate;
    std::optional<std::int64_t> Channels;
    std::optional<std::int64_t> BitsPerSample;
    std::optional<std::int64_t> Samples;  // per channel, as a gapless decoder puts them out
    bool SamplesExact = true;             // false: worked out from sizes or bit rates
    std::optional<std::int64_t> BitRate;
    std::string_view BitRateMode;  // "cbr", "vbr", "abr"; empty: unknown
    std::optional<bool> Lossless;
    std::optional<std::string> Encoder;
    std::optional<std::int64_t> EncoderDelay;
    std::optional<std::int64_t> EncoderPadding;
    std::optional<GainFacts> ReplayGain;  // the stream's own
    std::string_view ReplayGainFrom = "stream";  // where in the stream: "stream", "lame"
    std::vector<std::string> Warnings;
};

// A stream of this format that could not be read: every fact unknown, and why.
StreamFacts UnreadStream(std::string_view Format, std::string_view Container, std::string Why);

// The "stream" object of the record. Gain, when set, is the tags' ReplayGain, which outweighs
// the stream's; From the key of the tag object it comes from.
Field StreamField(const StreamFacts& Stream, const std::optional<GainFacts>& Gain = std::nullopt,
                  std::string_view From = {});

// Reads the standard view of the file's tags from the file the exact readers read (no open
// of its own; nothing when F is null) and adds it to the sections "id3v1", "id3v2" and "ape"
// that were read (and to an "ape" section the exact reader could not read, when the standard
// reader found its tag): for JSON "exists", the fields at their natural keys, "frames" /
// "frames_cut" or "items" / "items_cut", "warnings", and "exact" with the exact reader's own
// members; for the text output the values as View says, and a line for each warning. Then
// appends the section "lyrics3v2", fills R.Tags and R.TagsFrom in the kind's order (R.Kind),
// and, when Stream is given, R.Stream with the tags' ReplayGain where they hold one.
void AddStandardViews(Report& R, File* F, TextView View, const StreamFacts* Stream = nullptr);

// ReplayGain from texts named REPLAYGAIN_TRACK_GAIN, ... (letter case ignored; the first of
// each name counts), as pairs of name and text; none when they hold none of the four.
std::optional<GainFacts>
GainOfTexts(const std::vector<std::pair<std::string_view, std::string_view>>& Named);

// R.Tags and R.TagsFrom from the objects of R's sections, in the order of R's kind.
void AddMergedTags(Report& R);

// A file of a known kind whose stream reader could not read it: its error, a stream of Format
// and Container that says why, and the merged tags of what the tag rows read.
void MarkUnreadStream(Report& R, std::string_view Format, std::string_view Container);

class VorbisCommentText;
// The ReplayGain of a Vorbis comment's REPLAYGAIN_* fields, as GainOfTexts reads them.
std::optional<GainFacts> GainOfComment(const VorbisCommentText& Comment);

}  // namespace tagscope
