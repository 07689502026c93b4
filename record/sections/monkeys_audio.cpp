/*
 * Turns a loaded Monkey's Audio stream into a report section and into StreamFacts for the standard
 * view. InspectAs loads the stream and adds its section, the tag sections and the standard views,
 * in that order; a failed load instead fills in the error, an unread stream and the merged tags.
 * The section lists the same fields for every stream and marks those that don't apply as having no
 * value, so its shape doesn't depend on the stream's version or validity.
 */
#include "record/AllReaders.h"
#include "record/OptionalFields.h"
#include "record/Sections.h"
#include "record/StandardView.h"
#include "readers/MonkeysAudio.h"

namespace tagscope {

namespace {

// What the stream block of the standard view already shows.
constexpr std::string_view StreamShows[] = {"valid",           "error",       "channels",
                                            "bits_per_sample", "sample_rate", "samples",
                                            "duration",        "bit_rate",    "warnings"};

Section MonkeysAudioSection(const MonkeysAudio& M, std::string_view Separator) {
    Section s = MakeSection("Monkey's Audio stream", "monkeys_audio", true);
    s.Details = "Monkey's Audio details";
    s.Common = StreamShows;
    s.Add(YesNoField("Valid stream", "valid", M.Valid()));
    // The error is passed on only for an invalid stream; a valid one has the field without a
    // value.
    s.Add(OptionalTextField("Error", "error",
                            M.Valid() ? std::nullopt : std::optional<std::string>(M.Error())));
    // Some getters return plain numbers, which mean nothing if no header was accepted. This gives
    // them a value only for a valid stream, so a 0 from an invalid one isn't reported as fact.
    // Getters that already return an optional, such as Channels(), are passed directly.
    const auto known = [&](auto Value) {
        return M.Valid() ? std::optional<std::int64_t>(Value) : std::nullopt;
    };
    // The same rule for plain bools: false is reported only when the stream is valid.
    const auto flag = [&](bool Value) {
        return M.Valid() ? std::optional<bool>(Value) : std::nullopt;
    };
    Field& version = s.Add(OptionalIntField("Version", "version", known(M.Version())));
    // The text shows VersionText() in place of the number that JSON keeps. The reference has to be
    // used here, before another Add can move the fields.
    if (M.Valid()) Shown(version, M.VersionText(), false);
    s.Add(OptionalBoolField("Descriptor", "descriptor", flag(M.HasDescriptor())));
    // A level of 0 is treated as not known even in a valid stream; 2000, say, is written as it is.
    s.Add(OptionalIntField("Compression level", "compression_level",
                           M.Valid() && M.CompressionLevel() != 0
                               ? std::optional<std::int64_t>(M.CompressionLevel())
                               : std::nullopt));
    s.Add(OptionalTextField("Compression", "compression", M.CompressionName()));
    s.Add(OptionalIntField("Format flags", "format_flags", known(M.FormatFlags())));
    s.Add(OptionalIntField("Channels", "channels", M.Channels()));
    s.Add(OptionalIntField("Bits per sample", "bits_per_sample", M.BitsPerSample()));
    s.Add(OptionalIntField("Sample rate", "sample_rate", M.SampleRate(), "Hz"));
    s.Add(OptionalIntField("Blocks per frame", "blocks_per_frame", M.BlocksPerFrame()));
    s.Add(
        OptionalIntField("Final frame blocks", "final_frame_blocks", known(M.FinalFrameBlocks())));
    s.Add(OptionalIntField("Total frames", "total_frames", known(M.TotalFrames())));
    s.Add(OptionalIntField("Samples", "samples", M.Samples()));
    s.Add(OptionalRealField("Duration", "duration", M.Duration(), 6, Separator, "s"));
    s.Add(OptionalIntField("Bit rate", "bit_rate", M.BitRate(), "bit/s"));
    // The four flags below are reported only for valid streams without a descriptor. For the
    // others they have no value, which differs from false.
    const bool old = M.Valid() && !M.HasDescriptor();
    const auto oldFlag = [&](bool Value) {
        return old ? std::optional<bool>(Value) : std::nullopt;
    };
    s.Add(OptionalBoolField("8-bit", "flag_8bit", oldFlag(M.Has8Bit())));
    s.Add(OptionalBoolField("24-bit", "flag_24bit", oldFlag(M.Has24Bit())));
    s.Add(OptionalBoolField("CRC", "flag_crc", oldFlag(M.HasCRC())));
    s.Add(OptionalBoolField("Peak level stored", "flag_peak_level", oldFlag(M.HasPeakLevel())));
    s.Add(OptionalIntField("Peak level", "peak_level", M.PeakLevel()));
    s.Add(OptionalIntField("Seek elements", "seek_elements", M.SeekElements()));
    s.Add(OptionalBoolField("WAV header made by the decoder", "creates_wav_header",
                            flag(M.CreatesWavHeader())));
    s.Add(OptionalBoolField("Floating point", "floating_point", flag(M.FloatingPoint())));
    s.Add(OptionalIntField("Descriptor bytes", "descriptor_bytes", M.DescriptorBytes()));
    s.Add(OptionalIntField("Header bytes", "header_bytes", M.HeaderBytes()));
    s.Add(OptionalIntField("Seek table bytes", "seek_table_bytes", M.SeekTableBytes()));
    s.Add(OptionalIntField("WAV header bytes", "wav_header_bytes", known(M.WavHeaderBytes())));
    s.Add(OptionalIntField("Frame data bytes", "frame_data_bytes", M.FrameDataBytes()));
    s.Add(OptionalIntField("Terminating bytes", "terminating_bytes", known(M.TerminatingBytes())));
    s.Add(OptionalTextField("MD5", "md5", M.MD5()));
    AddStreamWarnings(s, M.Warnings());
    return s;
}

// Must be given a loaded stream; an invalid one yields unread facts with a fixed reason, and none
// of the getters below is then used.
StreamFacts MonkeysAudioFacts(const MonkeysAudio& M) {
    if (!M.Valid())
        return UnreadStream("monkeys_audio", "monkeys_audio",
                            "No \"MAC \" header.");
    StreamFacts s;
    s.Format = "monkeys_audio";
    s.Container = "monkeys_audio";
    s.SampleRate = M.SampleRate();
    s.Channels = M.Channels();
    s.BitsPerSample = M.BitsPerSample();
    s.Samples = M.Samples();
    s.BitRate = M.BitRate();
    s.Lossless = true;
    // The header stores the version, not the encoder's name: the encoder of that version.
    s.Encoder = M.Encoder();
    // Set to zero, not left unset: lossless audio has no added samples to trim.
    s.EncoderDelay = 0;
    s.EncoderPadding = 0;
    s.Warnings = M.Warnings();
    return s;
}

}  // namespace

template <>
void InspectAs<ReaderKey::monkeys_audio>(Report& R, File* F, std::string_view Separator,
                                         TextView View) {
    MonkeysAudio stream;
    // A null F takes the same path as a failed load, because && stops before the dereference.
    R.Read = F && stream.LoadFromFile(*F);
    if (!R.Read) {
        // R.Error is set first because the next statement uses it as the stream's reason. The
        // merged tags are added here since this path returns before AddStandardViews.
        R.Error = "Can not read the Monkey's Audio stream: " + R.Path;
        R.Stream = StreamField(UnreadStream("monkeys_audio", "monkeys_audio", R.Error));
        AddMergedTags(R);
        return;
    }
    R.Sections.push_back(MonkeysAudioSection(stream, Separator));
    // NoneHeld tells the tag sections that this reader has no parsed tag to pass on, unlike a
    // reader that parses tags along with its stream.
    AddTagSections(R, F, NoneHeld);
    const StreamFacts facts = MonkeysAudioFacts(stream);
    AddStandardViews(R, F, View, &facts);
}

}  // namespace tagscope
