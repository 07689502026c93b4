/*
 * Reports a Musepack file through two readers: the exact one, TMPEGplus, and the standard one,
 * Musepack. InspectAs loads both from the same file, but the exact reader alone decides whether
 * the file counts as read. Each reader gets its own section, and the view chooses which of them
 * the text output shows. The exact reader also lends its tag readers to the tag sections.
 * MusepackFacts then joins the standard reader's numbers with the exact reader's verdict on
 * corruption, and AddStandardViews finishes the report from them.
 */
#include <array>
#include <charconv>
#include <cmath>

#include "record/AllReaders.h"
#include "record/Sections.h"
#include "record/StandardView.h"
#include "readers/MPEGplus.h"
#include "readers/Musepack.h"

namespace tagscope {

namespace {

// An unknown fact is JSON null and no line of text.
Field Unknown(std::string_view Label, std::string_view Key) {
    Field f = NullField(Label, Key);
    JsonOnly(f);
    return f;
}

// Value may be any optional-like type that tests as a bool and dereferences to a number. With a
// unit the field gets its own text, so 44100 and "Hz" show as "44100 Hz", while JSON keeps the
// bare number.
Field OptionalInt(std::string_view Label, std::string_view Key, const auto& Value,
                  const std::string& Unit = {}) {
    if (!Value) return Unknown(Label, Key);
    Field f = IntField(Label, Key, std::int64_t(*Value));
    if (!Unit.empty()) Shown(f, std::to_string(std::int64_t(*Value)) + " " + Unit, false);
    return f;
}

// Yes and No are the words for the text output, so a check can read OK or Mismatch; the value
// itself stays a boolean.
Field OptionalBool(std::string_view Label, std::string_view Key, const std::optional<bool>& Value,
                   std::string_view Yes = "Yes", std::string_view No = "No") {
    if (!Value) return Unknown(Label, Key);
    Field f = BoolField(Label, Key, *Value);
    Shown(f, std::string(*Value ? Yes : No), false);
    return f;
}

// Digits and Separator shape the shown text alone, and the field keeps the full double. The space
// before the unit is added when there is a unit.
Field OptionalReal(std::string_view Label, std::string_view Key, const std::optional<double>& Value,
                   int Digits, std::string_view Separator, std::string_view Unit = {}) {
    if (!Value) return Unknown(Label, Key);
    Field f = RealField(Label, Key, *Value);
    Shown(f, FixedText(*Value, Digits, Separator) + (Unit.empty() ? "" : " ") + std::string(Unit),
          false);
    return f;
}

Field OptionalText(std::string_view Label, std::string_view Key,
                   const std::optional<std::string>& Value) {
    if (!Value) return Unknown(Label, Key);
    return Utf8Field(Label, Key, *Value);
}

}  // namespace

// What the stream block of the standard view already shows (the encoder too, unless its
// name says more).
constexpr std::string_view StreamShows[] = {"valid",    "error",    "sample_rate",
                                            "channels", "samples",  "beginning_silence",
                                            "duration", "bit_rate"};

// Shows the standard reader's view of the stream. Facts the stream version does not carry come as
// empty optionals and end as null fields, so the set of top-level keys is the same for each
// stream.
Section MusepackSection(const Musepack& M, std::string_view Separator) {
    Section s = MakeSection("Musepack stream", "musepack", true);
    s.Details = "Musepack details";
    s.Common = StreamShows;
    Shown(s.Add(BoolField("Valid stream", "valid", M.Valid())), M.Valid() ? "Yes" : "No", false);
    // A valid stream passes no error at all, which gives null instead of an empty text.
    s.Add(OptionalText("Error", "error",
                       M.Valid() ? std::nullopt : std::optional<std::string>(M.Error())));
    // Version 0 is the reader's way of saying it knows none, so it becomes null and not a number.
    s.Add(OptionalInt("Stream version", "stream_version",
                      M.StreamVersion() ? std::optional<int>(M.StreamVersion()) : std::nullopt));
    s.Add(OptionalInt("Sample rate", "sample_rate", M.SampleRate(), "Hz"));
    s.Add(OptionalInt("Channels", "channels", M.Channels()));
    s.Add(OptionalInt("Samples", "samples", M.Samples()));
    s.Add(OptionalInt("Beginning silence", "beginning_silence", M.BeginningSilence(), "samples"));
    s.Add(OptionalReal("Duration", "duration", M.Duration(), 6, Separator, "s"));
    s.Add(OptionalInt("Bit rate", "bit_rate", M.BitRate(), "bit/s"));
    s.Add(OptionalText("Profile", "profile", M.Profile()));
    s.Add(OptionalReal("Quality", "quality", M.Quality(), 2, Separator));
    // A reference into the section: its shown text has to be set before the next Add, which may
    // move the fields.
    Field& encoder = s.Add(OptionalText("Encoder", "encoder", M.Encoder()));
    // When the name differs from the raw encoder text, both are shown, the name in brackets.
    // Encoder is dereferenced here without a test of its own, so the reader must hold it whenever
    // it holds EncoderName.
    if (M.EncoderName() && *M.EncoderName() != *M.Encoder())
        Shown(encoder, *M.Encoder() + " (" + *M.EncoderName() + ")", false);
    s.Add(OptionalBool("PNS", "pns", M.PNS()));
    s.Add(OptionalBool("Mid-side stereo", "mid_side", M.MidSide()));
    s.Add(OptionalInt("Max bands", "max_bands", M.MaxBands()));
    s.Add(OptionalInt("Frames per packet", "frames_per_packet", M.FramesPerPacket()));
    s.Add(OptionalBool("Gapless", "gapless", M.Gapless()));
    s.Add(OptionalBool("Seek table", "seek_table", M.SeekTable()));
    s.Add(OptionalBool("Header CRC", "crc_ok", M.CRCOK(), "OK", "Mismatch"));
    if (const auto& g = M.ReplayGain()) {
        Field& rg = s.Add(ObjectField("ReplayGain", "replay_gain"));
        rg.Add(OptionalReal("Title gain", "title_gain_db", g->TitleGain, 2, Separator, "dB"));
        rg.Add(OptionalReal("Title peak", "title_peak", g->TitlePeak, 6, Separator));
        rg.Add(OptionalReal("Album gain", "album_gain_db", g->AlbumGain, 2, Separator, "dB"));
        rg.Add(OptionalReal("Album peak", "album_peak", g->AlbumPeak, 6, Separator));
    } else {
        // Keeps the key in JSON as null when the stream has no ReplayGain.
        s.Add(Unknown("ReplayGain", "replay_gain"));
    }
    return s;
}

// The highest bit rate a Musepack profile reaches, as the exact reader judges it (480 kbit/s).
constexpr std::int64_t HighestBitRate = 480000;

// A gain or peak no encoder writes: gains beyond 64 dB either way, peaks above twice full
// scale.
void WarnOddGain(std::vector<std::string>& Warnings, std::string_view What,
                 const std::optional<double>& Value, bool Peak) {
    if (!Value) return;
    // The limits themselves still pass: a peak of 2.0 or a gain of -64.0 gives no warning, a gain
    // of -64.5 does.
    const bool odd = Peak ? *Value > 2.0 : *Value > 64.0 || *Value < -64.0;
    if (!odd) return;
    // The decimal sign is fixed to a point here, as warnings are not written with the user's
    // separator.
    Warnings.push_back("The stream's " + std::string(What) + " of " +
                       FixedText(*Value, Peak ? 6 : 2, ".") +
                       (Peak ? " is above twice full scale" : " dB is beyond 64 dB") +
                       ", which no encoder writes.");
}

// The common stream facts of a Musepack stream, from the standard reader; Exact tells what
// the exact reader judged.
StreamFacts MusepackFacts(const Musepack& M, const TMPEGplus& Exact) {
    StreamFacts s;
    s.Format = "musepack";
    s.Container = "musepack";
    if (!M.Valid()) {
        // Replaces the whole struct, so nothing set above is left in it.
        s = UnreadStream("musepack", "musepack",
                         M.Error().empty() ? "No Musepack stream." : M.Error());
        return s;
    }
    s.SampleRate = M.SampleRate();
    s.Channels = M.Channels();
    s.Samples = M.Samples();
    s.Lossless = false;
    s.Encoder = M.Encoder();
    // The silence before the music takes the place of an encoder delay. It also goes into the
    // coded length below when no frame count is known.
    s.EncoderDelay = M.BeginningSilence();
    s.ReplayGain = std::nullopt;
    if (const auto& g = M.ReplayGain())
        s.ReplayGain = GainFacts{g->TitleGain, g->TitlePeak, g->AlbumGain, g->AlbumPeak};
    // The coded samples: every frame's (SV4 to SV7), else the output and the silence before it.
    std::optional<std::int64_t> coded;
    if (M.FrameCount())
        coded = *M.FrameCount() * 1152;
    else if (M.Samples())
        coded = *M.Samples() + M.BeginningSilence().value_or(0);
    // Both divisor and rate must be above zero, or the bit rate stays unknown. For 1,000,000 audio
    // bytes at 44100 Hz and 2,646,000 coded samples, which is 60 seconds, the result is 133333
    // bit/s.
    if (coded && *coded > 0 && M.SampleRate() && *M.SampleRate() > 0)
        s.BitRate =
            std::llround(double(M.AudioBytes()) * 8.0 * double(*M.SampleRate()) / double(*coded));
    // At most one of the two bit rate warnings is given, and the corruption verdict comes first. A
    // rate of exactly 480000 raises none.
    if (Exact.Corrupted())
        s.Warnings.emplace_back("The stream looks corrupted: its bit rate, worked out from its "
                                "size and frame count, is one no Musepack profile gives.");
    else if (s.BitRate && *s.BitRate > HighestBitRate)
        s.Warnings.push_back("The stream's bit rate of " + std::to_string(*s.BitRate) +
                             " bit/s is above what any Musepack profile reaches.");
    if (s.ReplayGain) {
        WarnOddGain(s.Warnings, "title gain", s.ReplayGain->TrackGain, false);
        WarnOddGain(s.Warnings, "title peak", s.ReplayGain->TrackPeak, true);
        WarnOddGain(s.Warnings, "album gain", s.ReplayGain->AlbumGain, false);
        WarnOddGain(s.Warnings, "album peak", s.ReplayGain->AlbumPeak, true);
    }
    return s;
}

// A Musepack stream: the standard and the exact stream sections, then the tag sections, the
// tags read whatever the stream is.
template <>
void InspectAs<ReaderKey::musepack>(Report& R, File* F, std::string_view Separator, TextView View) {
    // Both readers load through this, one after the other. A null file gives false without
    // touching the reader.
    const auto load = [&](auto& Reader) { return F && Reader.LoadFromFile(*F); };
    TMPEGplus stream;
    // The exact reader decides whether the file counts as read; the standard reader's result below
    // matters for the wording of the error.
    R.Read = load(stream);
    Musepack standard;
    const bool standardRead = load(standard);
    if (!R.Read) {
        R.Error = "Can not read header in the file: " + R.Path;
        // The stream block prefers the standard reader's own error where it has one, while R.Error
        // keeps the general message.
        R.Stream = StreamField(
            UnreadStream("musepack", "musepack",
                         standardRead && !standard.Error().empty() ? standard.Error() : R.Error));
        AddMergedTags(R);
        return;
    }
    R.Sections.push_back(MusepackSection(standard, Separator));
    // The standard section leaves the text output in the Exact view alone. The exact section below
    // appears for Exact and Both, so Both shows the two one after the other.
    R.Sections.back().InText = View != TextView::Exact;
    R.Sections.push_back(MPEGplusSection(stream, Separator));
    R.Sections.back().InText = View == TextView::Exact || View == TextView::Both;
    // The exact stream reader holds its three tag readers: its ID3v2 reader always reads, its
    // ID3v1 and APE readers only for a stream it recognises. The tags are shown whatever the
    // stream is, so where it holds none they read by themselves.
    AddTagSections(R, F, [&](auto Key) {
        // The key arrives as a type, so the branch is chosen at compile time. The branches return
        // pointers to different reader types, which an ordinary if could not do in one lambda.
        constexpr ReaderKey key = decltype(Key)::value;
        if constexpr (key == ReaderKey::id3v2)
            return &stream.ID3v2();
        else if constexpr (key == ReaderKey::id3v1)
            return stream.Valid() && stream.ID3v1().Exists() ? &stream.ID3v1() : nullptr;
        else if constexpr (key == ReaderKey::ape)
            return stream.Valid() && stream.APEtag().Exists() ? &stream.APEtag() : nullptr;
        else
            return nullptr;
    });
    const StreamFacts facts = MusepackFacts(standard, stream);
    // Needs the sections pushed above, since it rewrites the tag sections and merges their values
    // before it writes the stream block from the facts.
    AddStandardViews(R, F, View, &facts);
}

}  // namespace tagscope
