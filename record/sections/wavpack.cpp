/*
 * Reports on one WavPack file. The entry function at the end loads the stream, writes a detailed
 * section from it, adds the tag sections, and then condenses the same reader into the facts behind
 * the standard views. A failed load skips all of that and leaves an error, an unread stream and
 * the merged tags. After a successful load the stream may still be invalid, so both builders check
 * validity themselves before trusting plain values.
 */
#include <cstdio>

#include "record/AllReaders.h"
#include "record/OptionalFields.h"
#include "record/Sections.h"
#include "record/StandardView.h"
#include "readers/WavPack.h"

namespace tagscope {

namespace {

// What the stream block of the standard view already shows.
constexpr std::string_view StreamShows[] = {"valid",           "error",   "sample_rate", "channels",
                                            "bits_per_sample", "samples", "duration",    "bit_rate",
                                            "lossless",        "warnings"};

Section WavPackSection(const WavPack& W, std::string_view Separator) {
    Section s = MakeSection("WavPack stream", "wavpack", true);
    s.Details = "WavPack details";
    s.Common = StreamShows;
    s.Add(YesNoField("Valid stream", "valid", W.Valid()));
    s.Add(OptionalTextField("Error", "error",
                            W.Valid() ? std::nullopt : std::optional<std::string>(W.Error())));
    // These three getters return plain values, so they are read only from a valid stream. The
    // other branch adds the same keys as unknown, which keeps the section's layout the same in
    // both cases.
    if (W.Valid()) {
        s.Add(OptionalIntField("Version", "version", std::optional<int>(W.Version())));
        // The field added last keeps its number and gets a hexadecimal display: 1031 is shown as
        // 0x407. This has to come before the next Add, because it reaches the field through
        // back().
        Shown(
            s.Fields.back(),
            "0x" +
                [&] {
                    // Room for seven digits and the terminating null; snprintf would cut a longer
                    // number instead of writing past the end.
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "%X", unsigned(W.Version()));
                    return std::string(hex);
                }(),
            false);
        s.Add(OptionalIntField("Stream version", "stream_version",
                               std::optional<int>(W.StreamVersion())));
        s.Add(IntField("Flags", "flags", W.Flags()));
    } else {
        s.Add(UnknownField("Version", "version"));
        s.Add(UnknownField("Stream version", "stream_version"));
        s.Add(UnknownField("Flags", "flags"));
    }
    s.Add(OptionalIntField("Sample rate", "sample_rate", W.SampleRate(), "Hz"));
    s.Add(OptionalIntField("Channels", "channels", W.Channels()));
    s.Add(OptionalIntField("Channel mask", "channel_mask", W.ChannelMask()));
    s.Add(OptionalIntField("Bytes per sample", "bytes_per_sample",
                           W.Valid() ? std::optional<int>(W.BytesPerSample()) : std::nullopt));
    s.Add(OptionalIntField("Bits per sample", "bits_per_sample", W.BitsPerSample()));
    s.Add(OptionalIntField("Samples", "samples", W.Samples()));
    // Passed without a validity check, so an invalid stream also gets a yes or no here.
    s.Add(YesNoField("Samples from the last block", "samples_from_last_block",
                     W.SamplesFromLastBlock()));
    s.Add(OptionalRealField("Duration", "duration", W.Duration(), 6, Separator, "s"));
    s.Add(OptionalIntField("Bit rate", "bit_rate", W.BitRate(), "bit/s"));
    // For an invalid stream the answer is empty instead of false, so "not lossless" is never
    // claimed about a stream that was not understood.
    const auto flag = [&](bool Value) {
        return W.Valid() ? std::optional<bool>(Value) : std::nullopt;
    };
    s.Add(OptionalBoolField("Lossless", "lossless", flag(W.Lossless())));
    Field& hybrid = s.Add(OptionalBoolField("Hybrid", "hybrid", flag(W.Hybrid())));
    // The longer wording replaces a plain yes because a hybrid file alone does not hold the full
    // signal; the rest is in the .wvc file.
    if (W.Valid() && W.Hybrid())
        Shown(hybrid, "Yes (lossy; its .wvc correction file would make it lossless)", false);
    // The value is either true or empty, never false: the question has no meaning for a stream
    // that is not hybrid.
    s.Add(OptionalBoolField("Lossless with its .wvc", "lossless_with_correction_file",
                            W.Valid() && W.Hybrid() ? std::optional<bool>(true) : std::nullopt));
    s.Add(OptionalBoolField("Float", "float", flag(W.Float())));
    s.Add(OptionalBoolField("DSD", "dsd", flag(W.DSD())));
    s.Add(OptionalBoolField("Joint stereo", "joint_stereo", flag(W.JointStereo())));
    s.Add(OptionalBoolField("False stereo", "false_stereo", flag(W.FalseStereo())));
    s.Add(OptionalIntField("Blocks per frame", "blocks_per_frame",
                           W.Valid() ? std::optional<int>(int(W.BlocksPerFrame())) : std::nullopt));
    s.Add(
        OptionalIntField("Block samples", "block_samples",
                         W.Valid() ? std::optional<std::int64_t>(W.BlockSamples()) : std::nullopt));
    // From here to the MD5, values go in as the reader gives them, and one it does not have is
    // passed on as empty.
    s.Add(OptionalTextField("Mode", "mode", W.Mode()));
    s.Add(OptionalIntField("Extra level", "extra_level", W.ExtraLevel()));
    s.Add(OptionalIntField("Config flags", "config_flags", W.ConfigFlags()));
    s.Add(
        OptionalBoolField("Correction file made", "correction_file_made", W.CorrectionFileMade()));
    s.Add(OptionalTextField("MD5", "md5", W.MD5()));
    AddStreamWarnings(s, W.Warnings());
    return s;
}

StreamFacts WavPackFacts(const WavPack& W) {
    // The reason is fixed here, while the section above gives the reader's own error text.
    if (!W.Valid()) return UnreadStream("wavpack", "wavpack", "No WavPack block.");
    StreamFacts s;
    s.Format = "wavpack";
    s.Container = "wavpack";
    s.SampleRate = W.SampleRate();
    s.Channels = W.Channels();
    s.BitsPerSample = W.BitsPerSample();
    s.Samples = W.Samples();
    s.BitRate = W.BitRate();
    // Taken from the stream, since WavPack has both lossless and lossy modes.
    s.Lossless = W.Lossless();
    // The blocks store no encoder name.
    s.EncoderDelay = 0;
    s.EncoderPadding = 0;
    s.Warnings = W.Warnings();
    return s;
}

}  // namespace

template <>
void InspectAs<ReaderKey::wavpack>(Report& R, File* F, std::string_view Separator, TextView View) {
    WavPack stream;
    // A null file is treated like a failed load, and the reader is not called.
    R.Read = F && stream.LoadFromFile(*F);
    if (!R.Read) {
        R.Error = "Can not read the WavPack stream: " + R.Path;
        // The same message goes into the stream block, so the views without sections also say why
        // there is nothing to show.
        R.Stream = StreamField(UnreadStream("wavpack", "wavpack", R.Error));
        AddMergedTags(R);
        return;
    }
    // The stream's section goes in before the tag sections, which sets their order in the report.
    R.Sections.push_back(WavPackSection(stream, Separator));
    AddTagSections(R, F, NoneHeld);
    const StreamFacts facts = WavPackFacts(stream);
    // The facts are handed over by address and live only until this function returns.
    AddStandardViews(R, F, View, &facts);
}

}  // namespace tagscope
