/*
 * Reports on one TTA file. The entry function at the end loads the stream once and feeds that one
 * reader to two builders: a section with the stream's details, and the facts the standard views
 * are made from, with the tag sections added between them. A failed load ends early with an error,
 * an unread stream and the merged tags. A stream that loads but is not valid still gets its
 * section, with the error in it and unknown values left empty.
 */
#include <cstdio>

#include "record/AllReaders.h"
#include "record/OptionalFields.h"
#include "record/Sections.h"
#include "record/StandardView.h"
#include "readers/TrueAudio.h"

namespace tagscope {

namespace {

// What the stream block of the standard view already shows.
constexpr std::string_view StreamShows[] = {"valid",           "error",       "channels",
                                            "bits_per_sample", "sample_rate", "samples",
                                            "duration",        "bit_rate",    "warnings"};

Section TTASection(const TrueAudio& T, std::string_view Separator) {
    Section s = MakeSection("TTA stream", "tta", true);
    s.Details = "TTA details";
    s.Common = StreamShows;
    s.Add(YesNoField("Valid stream", "valid", T.Valid()));
    s.Add(OptionalTextField("Error", "error",
                            T.Valid() ? std::nullopt : std::optional<std::string>(T.Error())));
    // These getters return plain values, so without this wrapper an invalid stream would report
    // its leftover numbers as real ones. The getter itself still runs either way.
    const auto known = [&](auto Value) {
        return T.Valid() ? std::optional<std::int64_t>(Value) : std::nullopt;
    };
    s.Add(OptionalIntField("Format", "format", known(T.Format())));
    s.Add(OptionalIntField("Channels", "channels", T.Channels()));
    s.Add(OptionalIntField("Bits per sample", "bits_per_sample", T.BitsPerSample()));
    s.Add(OptionalIntField("Sample rate", "sample_rate", T.SampleRate(), "Hz"));
    s.Add(OptionalIntField("Data length", "data_length", known(T.DataLength()), "samples"));
    s.Add(OptionalIntField("Samples", "samples", T.Samples()));
    s.Add(OptionalIntField("Frame length", "frame_length", T.FrameLength(), "samples"));
    s.Add(OptionalIntField("Frames", "frames", T.Frames()));
    s.Add(OptionalRealField("Duration", "duration", T.Duration(), 6, Separator, "s"));
    s.Add(OptionalIntField("Bit rate", "bit_rate", T.BitRate(), "bit/s"));
    Field& crc = s.Add(OptionalBoolField(
        "Header CRC", "crc_ok", T.Valid() ? std::optional<bool>(T.CRCOK()) : std::nullopt));
    // An invalid stream keeps the empty value's own wording, since "Mismatch" would claim a check
    // on a header that was not accepted.
    if (T.Valid()) Shown(crc, T.CRCOK() ? "OK" : "Mismatch", false);
    AddStreamWarnings(s, T.Warnings());
    return s;
}

StreamFacts TTAFacts(const TrueAudio& T) {
    if (!T.Valid())
        return UnreadStream("tta", "tta", T.Error().empty() ? "No TTA stream." : T.Error());
    StreamFacts s;
    s.Format = "tta";
    s.Container = "tta";
    s.SampleRate = T.SampleRate();
    s.Channels = T.Channels();
    s.BitsPerSample = T.BitsPerSample();
    s.Samples = T.Samples();
    s.BitRate = T.BitRate();
    s.Lossless = true;
    // The stream stores no encoder name.
    s.EncoderDelay = 0;
    s.EncoderPadding = 0;
    s.Warnings = T.Warnings();
    return s;
}

}  // namespace

template <>
void InspectAs<ReaderKey::tta>(Report& R, File* F, std::string_view Separator, TextView View) {
    TrueAudio stream;
    // A null file counts as a failed read; the test must come before the dereference.
    R.Read = F && stream.LoadFromFile(*F);
    if (!R.Read) {
        R.Error = "Can not read the TTA stream: " + R.Path;
        R.Stream = StreamField(UnreadStream("tta", "tta", R.Error));
        AddMergedTags(R);
        return;
    }
    R.Sections.push_back(TTASection(stream, Separator));
    AddTagSections(R, F, NoneHeld);
    const StreamFacts facts = TTAFacts(stream);
    AddStandardViews(R, F, View, &facts);
}

}  // namespace tagscope
