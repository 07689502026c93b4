/*
 * Turns what the MPEG audio reader found in a file into a report. InspectAs loads the stream,
 * pushes the section built by MPEGSection, adds the tag sections, and hands the facts from
 * MPEGFacts to AddStandardViews, which works on the sections already in the report and so comes
 * last. When the load fails, the stream block is filled from the error instead, and the tags are
 * still looked for. A stream that loads but is not valid takes the normal path with a shortened
 * section and facts that hold little more than the reason.
 */
#include <array>
#include <string>

#include "record/AllReaders.h"
#include "record/OptionalFields.h"
#include "record/Sections.h"
#include "record/StandardView.h"
#include "readers/MPEGAudio.h"

namespace tagscope {

namespace {

// Indexed by the reader's number as it stands, so the order is part of the meaning: 0 is stereo, 3
// is mono.
constexpr std::array<std::string_view, 4> ChannelModes{"stereo", "joint_stereo", "dual_channel",
                                                       "mono"};
constexpr std::array<std::string_view, 4> Emphases{"none", "50/15", "reserved", "ccitt_j17"};
// Sixteen entries, so a method number from 0 to 15 has a name. Numbers without a method of their
// own, such as 0, 7 and 10 to 15, read "unknown".
constexpr std::array<std::string_view, 16> Methods{
    "unknown", "cbr",     "abr",     "vbr_old", "vbr_rh",  "vbr_mtrh", "vbr_mt",  "unknown",
    "cbr_2pass", "abr_2pass", "unknown", "unknown", "unknown", "unknown", "unknown", "unknown"};
constexpr std::array<std::string_view, 4> SourceRates{"32000_or_less", "44100", "48000",
                                                      "above_48000"};

// A value outside the three named ones gives an empty view, which MPEGSection turns into an
// unknown field instead of an empty text.
std::string_view FramesFromName(MPEGFrameCount From) {
    switch (From) {
    case MPEGFrameCount::Header: return "header";
    case MPEGFrameCount::Counted: return "counted";
    case MPEGFrameCount::Estimated: return "estimated";
    default: return {};
    }
}

// What the stream block of the standard view already shows.
constexpr std::string_view MPEGStreamShows[] = {"valid", "error"};

// Builds the detailed section in display order. The keys are what JSON readers look up, so a label
// can change more freely than a key.
Section MPEGSection(const MPEGAudio& M, std::string_view Separator) {
    Section s = MakeSection("MPEG audio stream", "mpeg", true);
    s.Details = "MPEG audio details";
    s.Common = MPEGStreamShows;
    Shown(s.Add(BoolField("Valid stream", "valid", M.Valid())), M.Valid() ? "Yes" : "No", false);
    // The error field is there in both cases, so its key does not vanish for a valid stream.
    s.Add(M.Valid() ? UnknownField("Error", "error") : Utf8Field("Error", "error", M.Error()));
    // An invalid stream ends here with its first two fields. The table lookups below therefore run
    // for valid streams alone.
    if (!M.Valid()) return s;
    s.Add(Utf8Field("MPEG version", "version", M.VersionName()));
    s.Add(IntField("Layer", "layer", M.Layer()));
    // The table is indexed without a check, so ChannelMode must lie in 0 to 3; the same holds for
    // Emphasis below.
    s.Add(Utf8Field("Channel mode", "channel_mode", ChannelModes[M.ChannelMode()]));
    s.Add(IntField("Mode extension", "mode_extension", M.ModeExtension()));
    s.Add(YesNoField("CRC protected", "crc_protected", M.Protected()));
    s.Add(YesNoField("Copyright", "copyright", M.Copyright()));
    s.Add(YesNoField("Original", "original", M.Original()));
    s.Add(Utf8Field("Emphasis", "emphasis", Emphases[M.Emphasis()]));
    s.Add(YesNoField("Free format", "free_format", M.FreeFormat()));
    s.Add(IntField("First frame offset", "first_frame_offset", M.FirstFrame()));
    Shown(s.Add(IntField("Audio size", "audio_size", M.AudioSize())),
          std::to_string(M.AudioSize()) + " bytes", false);
    s.Add(OptionalIntField("Frames", "frame_count", M.Frames()));
    const std::string_view from = FramesFromName(M.FramesFrom());
    s.Add(from.empty() ? UnknownField("Frames from", "frame_count_from")
                       : Utf8Field("Frames from", "frame_count_from", from));
    if (const auto& v = M.VBRHeader()) {
        // f refers to a field stored inside s. Finish with it before adding anything else to s,
        // since another Add may move the stored fields.
        Field& f = s.Add(ObjectField("VBR header", "vbr_header"));
        f.Add(Utf8Field("Type", "type", v->Type));
        f.Add(IntField("Offset", "offset", v->Offset));
        f.Add(OptionalIntField("Frames", "frames", v->Frames));
        f.Add(OptionalIntField("Bytes", "bytes", v->Bytes));
        f.Add(OptionalIntField("Quality", "quality", v->Quality));
        f.Add(YesNoField("Table of contents", "toc", v->TOC));
        // These three exist for a "vbri" header alone. For another type their keys are left out,
        // not set to null.
        if (v->Type == "vbri") {
            f.Add(OptionalIntField("Version", "version", v->Version));
            f.Add(OptionalIntField("Delay", "delay", v->Delay));
            f.Add(OptionalIntField("Table entries", "toc_entries", v->TOCEntries));
        }
    } else {
        // Without the header the key stays, as an unknown field in place of the object.
        s.Add(UnknownField("VBR header", "vbr_header"));
    }
    if (const auto& t = M.LameTag()) {
        Field& f = s.Add(ObjectField("LAME tag", "lame"));
        f.Add(Utf8Field("Encoder", "encoder", t->Encoder));
        f.Add(IntField("Revision", "revision", t->Revision));
        // Method must lie in 0 to 15 to stay within the table, and SourceRate below in 0 to 3.
        f.Add(Utf8Field("VBR method", "vbr_method", Methods[t->Method]));
        f.Add(IntField("Preset", "preset", t->Preset));
        f.Add(OptionalIntField("Lowpass", "lowpass", t->Lowpass, "Hz"));
        f.Add(OptionalRealField("Peak", "peak", t->Peak, 6, Separator));
        f.Add(OptionalRealField("Radio gain", "radio_gain_db", t->RadioGain, 1, Separator, "dB"));
        f.Add(OptionalRealField("Audiophile gain", "audiophile_gain_db", t->AudiophileGain, 1,
                           Separator, "dB"));
        f.Add(IntField("Bit rate", "bit_rate_kbps", t->BitRate));
        Shown(f.Add(IntField("Encoder delay", "encoder_delay", t->Delay)),
              std::to_string(t->Delay) + " samples", false);
        Shown(f.Add(IntField("Encoder padding", "encoder_padding", t->Padding)),
              std::to_string(t->Padding) + " samples", false);
        f.Add(Utf8Field("Source rate", "source_rate", SourceRates[t->SourceRate]));
        f.Add(IntField("Stereo mode", "stereo_mode", t->StereoMode));
        f.Add(IntField("Music length", "music_length", t->MusicLength));
        f.Add(IntField("Music CRC", "music_crc", t->MusicCRC));
        f.Add(IntField("Tag CRC", "tag_crc", t->TagCRC));
        // JSON gets the plain boolean, while the words OK and Mismatch are the field's shown text.
        Shown(f.Add(BoolField("Tag CRC OK", "tag_crc_ok", t->TagCRCOK)),
              t->TagCRCOK ? "OK" : "Mismatch", false);
    } else {
        s.Add(UnknownField("LAME tag", "lame"));
    }
    s.Add(OptionalIntField("iTunes sample count", "itunes_samples", M.ITunesSamples()));
    return s;
}

// The common stream facts of an MPEG audio stream.
StreamFacts MPEGFacts(const MPEGAudio& M) {
    // Worked out before the validity check because both outcomes need a format. Any layer other
    // than 1 or 2 gives "mp3".
    const std::string_view format = M.Layer() == 1 ? "mp1" : M.Layer() == 2 ? "mp2" : "mp3";
    if (!M.Valid())
        return UnreadStream(format, "mpeg", M.Error().empty() ? "No MPEG audio stream." : M.Error());
    StreamFacts s;
    s.Format = format;
    s.Container = "mpeg";
    s.SampleRate = M.SampleRate();
    s.Channels = M.Channels();
    s.Samples = M.Samples();
    s.SamplesExact = M.SamplesExact();
    s.BitRate = M.BitRate();
    // Narrows the reader's mode to three words: whatever is neither "cbr" nor "abr" counts as
    // "vbr".
    s.BitRateMode = M.BitRateMode() == "cbr" ? "cbr" : M.BitRateMode() == "abr" ? "abr" : "vbr";
    s.Lossless = false;
    s.Encoder = M.Encoder();
    s.EncoderDelay = M.EncoderDelay();
    s.EncoderPadding = M.EncoderPadding();
    // A LAME tag without gain or peak must not count as ReplayGain, so at least one of the three
    // values has to be present.
    if (const auto& t = M.LameTag(); t && (t->RadioGain || t->AudiophileGain || t->Peak)) {
        // The order is track gain, track peak, album gain, album peak. Radio gain stands for the
        // track and audiophile gain for the album; the tag has no album peak, hence the nullopt.
        s.ReplayGain = GainFacts{t->RadioGain, t->Peak, t->AudiophileGain, std::nullopt};
        s.ReplayGainFrom = "lame";
    }
    s.Warnings = M.Warnings();
    return s;
}

}  // namespace

// An MPEG audio stream: its section, then the tag sections, the tags read whatever the
// stream is.
template <>
void InspectAs<ReaderKey::mpeg>(Report& R, File* F, std::string_view Separator, TextView View) {
    MPEGAudio stream;
    // A null file is tested first and counts as unread. Read tells whether loading worked, not
    // whether the stream is valid.
    R.Read = F && stream.LoadFromFile(*F);
    if (!R.Read) {
        R.Error = "Can not read the MPEG audio stream in the file: " + R.Path;
        R.Stream = StreamField(UnreadStream("mp3", "mpeg", R.Error));
        AddTagSections(R, F, NoneHeld);
        // Passing no facts makes AddStandardViews leave R.Stream alone, so the unread stream set
        // above survives.
        AddStandardViews(R, F, View);
        return;
    }
    R.Sections.push_back(MPEGSection(stream, Separator));
    AddTagSections(R, F, NoneHeld);
    const StreamFacts facts = MPEGFacts(stream);
    AddStandardViews(R, F, View, &facts);
}

}  // namespace tagscope
