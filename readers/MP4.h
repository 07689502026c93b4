#pragma once
// MP4 audio (.m4a, .m4b, .mp4; ISO base media files): the facts of the first sound track
// (AAC from its AudioSpecificConfig, ALAC from its magic cookie, the sample table's totals,
// the edit list's priming), the file's other tracks and its chapters, and its iTunes tags.
// Walks the box tree, bounded in depth and count, seeking over mdat wherever it stands;
// never reads the audio or a picture.
//
// A fact the file does not store is std::nullopt ("unknown"), never a made-up value.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Export.h"

#include "MP4Text.h"

namespace tagscope {

class BinaryFile;
class File;
namespace mp4 {
class Blocks;
class BoxWalk;
struct Box;
struct TrackBoxes;
}  // namespace mp4

struct MP4Track {
    std::uint32_t Id = 0;
    std::string Handler;      // hdlr handler type: "soun", "vide", "text", ...
    std::string SampleEntry;  // the first sample entry's type: "mp4a", "alac", "avc1", ...
    std::optional<std::uint32_t> Timescale;
    std::optional<std::uint64_t> Duration;  // mdhd, in Timescale units
    std::string Language;                   // mdhd, ISO 639-2 ("und")
};

struct MP4Chapter {
    double Start = 0;  // seconds
    std::string Title;
};

class TAGSCOPE_API MP4 {
public:
    // Every member starts as Clear leaves it: a load clears again, once.
    MP4() = default;
    MP4(const MP4&) = delete;
    MP4& operator=(const MP4&) = delete;

    void Clear();
    // False only when the file cannot be opened or read, with every result cleared. True
    // otherwise: Valid tells whether a sound track's facts were found, Error why not.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open, which stays open (see tagscope::File).
    bool LoadFromFile(File& File);

    bool Valid() const { return FValid; }
    const std::string& Error() const { return FError; }
    // What is odd about the file, a plain sentence each.
    const std::vector<std::string>& Warnings() const { return FWarnings; }

    const std::string& MajorBrand() const { return FMajorBrand; }  // "M4A ", "isom"; empty: no ftyp
    const std::vector<std::string>& CompatibleBrands() const { return FCompatibleBrands; }
    // moof boxes or an mvex in moov: the samples lie in fragments.
    bool Fragmented() const { return FFragmented; }
    // Where moov starts; it stands after the (first) mdat in files written without faststart.
    std::int64_t MoovAt() const { return FMoovAt; }
    bool MoovAfterMdat() const { return FMoovAfterMdat; }

    // "aac", "alac", "mp3", "opus", "flac", or the sample entry's type as it stands.
    const std::string& Format() const { return FFormat; }
    const std::string& SampleEntry() const { return FSampleEntry; }
    // AAC: the decoder config's object type indication (0x40 MPEG-4 audio), the audio object
    // type of the core (2 AAC LC), the profile's name ("AAC LC", "HE-AAC", "HE-AAC v2"), and
    // how SBR is signalled: "explicit", "implicit" (a core rate of 24 kHz or less with no
    // signal either way, taken as SBR when the track's time scale is twice the core rate) or
    // empty for none.
    std::optional<std::uint32_t> ObjectTypeIndication() const { return FOTI; }
    std::optional<std::uint32_t> AudioObjectType() const { return FAOT; }
    const std::string& Profile() const { return FProfile; }
    const std::string& SBR() const { return FSBR; }
    std::optional<bool> PS() const { return FPS; }
    std::optional<std::uint32_t> ChannelConfiguration() const { return FChannelConfig; }
    // Samples a packet codes at the output rate (AAC 1024 or 960, twice that with SBR; ALAC
    // its frame length).
    std::optional<std::uint32_t> FrameLength() const { return FFrameLength; }
    std::optional<std::uint32_t> MaxBitRate() const { return FMaxBitRate; }  // esds
    std::optional<std::uint32_t> AvgBitRate() const { return FAvgBitRate; }  // esds; ALAC cookie

    std::optional<std::uint32_t> SampleRate() const { return FSampleRate; }
    std::optional<std::uint32_t> Channels() const { return FChannels; }
    std::optional<std::uint32_t> BitsPerSample() const { return FBits; }
    // Per channel at the output rate, as a gapless decoder puts them out.
    std::optional<std::int64_t> Samples() const { return FSamples; }
    bool SamplesExact() const { return FSamplesExact; }
    std::optional<std::int64_t> EncoderDelay() const { return FEncoderDelay; }
    std::optional<std::int64_t> EncoderPadding() const { return FEncoderPadding; }
    // Where the delay came from: "edit list", "iTunSMPB"; empty when unknown.
    const std::string& DelayFrom() const { return FDelayFrom; }
    std::optional<double> Duration() const;
    // Bits a second of the track's samples: their bytes over the coded time (stts total).
    std::optional<std::int64_t> BitRate() const;

    // The sample table: sum of stts (media time scale), the number of samples (packets), the
    // bytes of the samples (stsz, or the mdat payloads of a file of one track).
    std::optional<std::uint64_t> MediaDuration() const { return FMediaDuration; }
    std::optional<std::uint32_t> MediaTimescale() const { return FMediaTimescale; }
    std::optional<std::uint64_t> Packets() const { return FPackets; }
    std::optional<std::uint64_t> AudioBytes() const { return FAudioBytes; }
    std::optional<std::uint32_t> MovieTimescale() const { return FMovieTimescale; }
    std::optional<std::uint64_t> MovieDuration() const { return FMovieDuration; }
    // The first edit that is not empty: its media time (media units) and duration (movie units).
    std::optional<std::int64_t> EditMediaTime() const { return FEditMediaTime; }
    std::optional<std::uint64_t> EditDuration() const { return FEditDuration; }

    const std::vector<MP4Track>& Tracks() const { return FTracks; }
    // Nero chapters (moov/udta/chpl), at most TagEntryLimit.
    const std::vector<MP4Chapter>& Chapters() const { return FChapters; }

    // The iTunes tags, read in the same walk.
    const MP4Text& Tags() const { return FTags; }
    std::int64_t FileSize() const { return FFileSize; }

private:
    bool Load(BinaryFile& File);
    void ReadMoov(mp4::BoxWalk& Walk, const mp4::Box& Moov, mp4::TrackBoxes& Sound,
                  bool& HaveSound);
    void ReadTrack(mp4::BoxWalk& Walk, const mp4::Box& Trak, mp4::TrackBoxes& Out);
    void ReadSound(mp4::BoxWalk& Walk, const mp4::TrackBoxes& T);
    void ReadEntries(mp4::BoxWalk& Walk, const mp4::Box& Stsd);
    void ReadSampleEntry(mp4::BoxWalk& Walk, const mp4::Box& Entry);
    void ReadESDS(mp4::BoxWalk& Walk, const mp4::Box& ESDS);
    void ReadASC(const std::uint8_t* B, std::size_t Count);
    void ReadChapters(mp4::BoxWalk& Walk, const mp4::Box& Chpl);
    void ReadStts(mp4::Blocks& Bytes, const mp4::Box& Stts);
    void Count(mp4::Blocks& Bytes, const mp4::TrackBoxes& T);
    void Priming(const mp4::TrackBoxes& T);
    void Warn(std::string Text);

    bool FValid = false;
    std::string FError;
    std::vector<std::string> FWarnings;
    std::string FMajorBrand;
    std::vector<std::string> FCompatibleBrands;
    bool FFragmented = false;
    std::int64_t FMoovAt = -1;
    bool FMoovAfterMdat = false;
    std::string FFormat;
    std::string FSampleEntry;
    std::optional<std::uint32_t> FOTI;
    std::optional<std::uint32_t> FAOT;
    std::string FProfile;
    std::string FSBR;
    std::optional<bool> FPS;
    std::optional<std::uint32_t> FChannelConfig;
    std::optional<std::uint32_t> FCoreRate;
    std::optional<std::uint32_t> FFrameLength;
    std::optional<std::uint32_t> FMaxBitRate;
    std::optional<std::uint32_t> FAvgBitRate;
    std::optional<std::uint32_t> FSampleRate;
    std::optional<std::uint32_t> FChannels;
    std::optional<std::uint32_t> FBits;
    std::optional<std::int64_t> FSamples;
    bool FSamplesExact = false;
    std::optional<std::int64_t> FEncoderDelay;
    std::optional<std::int64_t> FEncoderPadding;
    std::string FDelayFrom;
    std::optional<std::uint64_t> FMediaDuration;
    std::optional<std::uint32_t> FMediaTimescale;
    std::optional<std::uint64_t> FPackets;
    std::optional<std::uint64_t> FAudioBytes;
    std::optional<std::uint32_t> FMovieTimescale;
    std::optional<std::uint64_t> FMovieDuration;
    std::optional<std::int64_t> FEditMediaTime;
    std::optional<std::uint64_t> FEditDuration;
    std::vector<MP4Track> FTracks;
    std::vector<MP4Chapter> FChapters;
    std::uint64_t FMdatBytes = 0;
    int FMdatCount = 0;
    // The sound track's moof runs: their durations (media units), samples and bytes.
    std::optional<std::uint64_t> FFragmentDuration;
    std::uint64_t FFragmentPackets = 0;
    std::optional<std::uint64_t> FFragmentBytes;
    MP4Text FTags;
    std::int64_t FFileSize = 0;
};

}  // namespace tagscope
