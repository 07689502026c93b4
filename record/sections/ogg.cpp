/*
 * Reports an Ogg file: a section with the container's and the codec's facts, the tag sections, and
 * the common stream facts. InspectAs hands the Vorbis comment that the Ogg reader already holds to
 * the tag sections. ReplayGain is settled in steps: R128 gains from the comment are put into the
 * facts before the standard views are built, and ordinary REPLAYGAIN_* fields are written into the
 * finished stream block afterwards, when no R128 gain was found.
 */
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "record/AllReaders.h"
#include "record/OptionalFields.h"
#include "record/Sections.h"
#include "record/StandardView.h"
#include "readers/Ogg.h"
#include "readers/VorbisCommentText.h"
#include "readers/Wording.h"

namespace tagscope {

namespace {

// What the stream block of the standard view already shows.
constexpr std::string_view StreamShows[] = {"valid",    "error",           "sample_rate",
                                            "channels", "bits_per_sample", "samples",
                                            "duration", "bit_rate",        "warnings"};

// An R128 gain: a base-10 integer of -32768 to 32767, optional sign, nothing else.
std::optional<double> R128Gain(std::string_view Text) {
    // std::from_chars does not accept a leading plus sign, so it is taken off first.
    if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
    int value = 0;
    // The number must fill the whole text: "256 dB" is refused because parsing stops before the
    // end. A text of "-512" gives -512 / 256 + 5 = 3 dB.
    const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (Text.empty() || error != std::errc() || end != Text.data() + Text.size() ||
        value < -32768 || value > 32767)
        return std::nullopt;
    // Q7.8 dB to -23 LUFS; ReplayGain's reference is 5 dB louder (-18 LUFS).
    return value / 256.0 + 5.0;
}

}  // namespace

// Lists the reader's facts for all codecs together. A fact that belongs to another codec arrives
// empty and is added as an unknown field, so the code needs no branch per codec.
Section OggSection(const Ogg& O, std::string_view Separator) {
    Section s = MakeSection("Ogg stream", "ogg", true);
    s.Details = "Ogg details";
    s.Common = StreamShows;
    Shown(s.Add(BoolField("Valid stream", "valid", O.Valid())), O.Valid() ? "Yes" : "No", false);
    s.Add(O.Valid() ? UnknownField("Error", "error") : Utf8Field("Error", "error", O.Error()));
    s.Add(O.Format().empty() ? UnknownField("Codec", "codec") : Utf8Field("Codec", "codec", O.Format()));
    JsonOnly(s.Add(IntField("Serial", "serial", O.Serial())));
    s.Add(OptionalIntField("Sample rate", "sample_rate", O.SampleRate(), "Hz"));
    s.Add(OptionalIntField("Channels", "channels", O.Channels()));
    s.Add(OptionalIntField("Bits per sample", "bits_per_sample", O.BitsPerSample()));
    s.Add(OptionalIntField("Last granule", "last_granule", O.LastGranule()));
    s.Add(OptionalIntField("Samples", "samples", O.Samples()));
    // Not added through OptionalIntField like its neighbours, as the duration is a real number
    // with its own fixed six digits.
    if (const auto duration = O.Duration())
        Shown(s.Add(RealField("Duration", "duration", *duration)),
              FixedText(*duration, 6, Separator) + " s", false);
    else
        s.Add(UnknownField("Duration", "duration"));
    s.Add(OptionalIntField("Bit rate", "bit_rate", O.BitRate(), "bit/s"));
    s.Add(OptionalIntField("Vorbis version", "vorbis_version", O.VorbisVersion()));
    s.Add(OptionalIntField("Maximum bit rate", "bit_rate_maximum", O.BitRateMaximum(), "bit/s"));
    s.Add(OptionalIntField("Nominal bit rate", "bit_rate_nominal", O.BitRateNominal(), "bit/s"));
    s.Add(OptionalIntField("Minimum bit rate", "bit_rate_minimum", O.BitRateMinimum(), "bit/s"));
    s.Add(OptionalIntField("Short block", "block_size_0", O.BlockSize0(), "samples"));
    s.Add(OptionalIntField("Long block", "block_size_1", O.BlockSize1(), "samples"));
    s.Add(OptionalIntField("Opus version", "opus_version", O.OpusVersion()));
    s.Add(OptionalIntField("Pre-skip", "pre_skip", O.PreSkip(), "samples"));
    s.Add(OptionalIntField("Input sample rate", "input_sample_rate", O.InputSampleRate(), "Hz"));
    // JSON keeps the raw integer in steps of 1/256 dB, and the text shows decibels: -256 reads as
    // -1 dB.
    if (O.OutputGain())
        Shown(s.Add(IntField("Output gain", "output_gain", *O.OutputGain())),
              FixedText(*O.OutputGain() / 256.0, 2, Separator) + " dB", false);
    else
        s.Add(UnknownField("Output gain", "output_gain"));
    s.Add(OptionalIntField("Mapping family", "mapping_family", O.MappingFamily()));
    s.Add(OptionalIntField("Stream count", "stream_count", O.StreamCount()));
    s.Add(OptionalIntField("Coupled count", "coupled_count", O.CoupledCount()));
    s.Add(OptionalIntField("FLAC mapping version", "flac_mapping_version", O.FLACMappingVersion()));
    s.Add(OptionalIntField("Header packets", "header_packets", O.HeaderPackets()));
    s.Add(OptionalIntField("Total samples", "total_samples", O.TotalSamples()));
    JsonOnly(s.Add(IntField("Header pages", "header_pages", O.HeaderPages())));
    // A negative position means that none was found and becomes null. Offset 0 is a real position
    // and is kept.
    JsonOnly(s.Add(O.AudioStart() >= 0 ? IntField("Audio start", "audio_start", O.AudioStart())
                                       : NullField("Audio start", "audio_start")));
    JsonOnly(s.Add(O.LastPageOffset() >= 0
                       ? IntField("Last page", "last_page_offset", O.LastPageOffset())
                       : NullField("Last page", "last_page_offset")));
    JsonOnly(s.Add(BoolField("More streams", "more_streams", O.MoreStreams())));
    JsonOnly(s.Add(O.EndSerial() ? IntField("Serial at the end", "end_serial", *O.EndSerial())
                                 : NullField("Serial at the end", "end_serial")));
    // An empty codec name means unknown here, so JSON gets null and not an empty text.
    JsonOnly(s.Add(O.EndCodec().empty()
                       ? NullField("Codec at the end", "end_codec")
                       : Utf8Field("Codec at the end", "end_codec", O.EndCodec())));
    // Built apart and moved into the section when complete. The elements of an array carry neither
    // label nor key, hence the empty arguments.
    Field streams = ArrayField("Streams", "streams");
    for (const OggStream& o : O.Streams()) {
        Field& stream = streams.Add(ObjectField({}, {}));
        stream.Add(IntField("Serial", "serial", o.Serial));
        stream.Add(IntField("Offset", "offset", o.Offset));
        stream.Add(Utf8Field("Codec", "codec", o.Codec));
    }
    s.Add(std::move(JsonOnly(streams)));
    Field warnings = ArrayField("Warnings", "warnings");
    for (const std::string& w : O.Warnings()) warnings.Add(Utf8Field({}, {}, w));
    s.Add(std::move(JsonOnly(warnings)));
    // The same streams once more for the text output, a line each. They are kept out of JSON,
    // which has them in the array above.
    for (const OggStream& o : O.Streams())
        s.Add(Utf8Field("Logical stream", {},
                        std::to_string(o.Serial) + ", " + o.Codec + ", first page at " +
                            std::to_string(o.Offset)))
            .InJson = false;
    return s;
}

namespace {

// Expects that the file was read, but not that the stream is valid. An invalid stream keeps the
// codec name if one was recognised and is called "ogg" otherwise.
StreamFacts OggFacts(const Ogg& O) {
    if (!O.Valid())
        return UnreadStream(O.Format().empty() ? std::string_view("ogg")
                                               : std::string_view(O.Format()),
                            "ogg", O.Error().empty() ? "No Ogg stream." : O.Error());
    StreamFacts s;
    s.Format = O.Format();
    s.Container = "ogg";
    s.SampleRate = O.SampleRate();
    s.Channels = O.Channels();
    s.BitsPerSample = O.BitsPerSample();
    s.Samples = O.Samples();
    s.BitRate = O.BitRate();
    const bool flac = O.Format() == "flac", opus = O.Format() == "opus";
    // Of the formats told apart here, FLAC alone is marked lossless; any other is marked lossy.
    s.Lossless = flac;
    // Only a stream whose three bit rates agree is constant.
    if (O.BitRateNominal() && *O.BitRateNominal() > 0 && O.BitRateMaximum() == O.BitRateNominal() &&
        O.BitRateMinimum() == O.BitRateNominal())
        s.BitRateMode = "cbr";
    // The vendor text of the comment serves as the encoder. Without a comment the encoder stays
    // unknown instead of empty.
    if (O.Comment().Exists()) s.Encoder = O.Comment().Vendor();
    if (flac) {
        // For FLAC the zeros state that nothing has to be trimmed. Codecs other than FLAC and Opus
        // leave delay and padding unset, meaning unknown.
        s.EncoderDelay = 0;
        s.EncoderPadding = 0;
    } else if (opus && O.PreSkip()) {
        s.EncoderDelay = *O.PreSkip();
    }
    s.Warnings = O.Warnings();
    return s;
}

}  // namespace

// An Ogg file: its section, then the tag sections, its Vorbis comment the one it read.
template <>
void InspectAs<ReaderKey::ogg>(Report& R, File* F, std::string_view Separator, TextView View) {
    // Must live until the end of the function: the tag sections are given its comment, and the
    // gain lookups below read the same comment again.
    Ogg ogg;
    R.Read = F && ogg.LoadFromFile(*F);
    if (!R.Read) {
        // Sets the error, the stream block and the merged tags in one go. No section has been
        // added at this point.
        MarkUnreadStream(R, "ogg", "ogg");
        return;
    }
    R.Sections.push_back(OggSection(ogg, Separator));
    AddTagSections(R, F, HoldsOnly<ReaderKey::vorbis_comment>(ogg.Comment()));
    // Not const, because an R128 gain may still be filled in below.
    StreamFacts facts = OggFacts(ogg);
    // Opus's R128 gains come before any REPLAYGAIN_* field.
    GainFacts r128;
    for (const VorbisCommentField& f : ogg.Comment().Fields()) {
        // A field without a value has nothing to parse.
        if (!f.HasValue) continue;
        // The first field that parses wins. A malformed one leaves the gain empty, so a later
        // field of the same name can still supply it.
        if (EqualNoCaseAscii(f.Key, "R128_TRACK_GAIN") && !r128.TrackGain)
            r128.TrackGain = R128Gain(f.Text);
        else if (EqualNoCaseAscii(f.Key, "R128_ALBUM_GAIN") && !r128.AlbumGain)
            r128.AlbumGain = R128Gain(f.Text);
    }
    if (r128.TrackGain || r128.AlbumGain) {
        // One of the two gains is enough. The peaks stay empty, as these fields carry gains alone.
        facts.ReplayGain = r128;
        facts.ReplayGainFrom = "r128";
    }
    AddStandardViews(R, F, View, &facts);
    // The facts already held an R128 gain when the stream block was built, so the comment's
    // ordinary gain must not replace it.
    if (facts.ReplayGain) return;
    // Has to follow AddStandardViews, which writes R.Stream itself. The block is built anew from
    // the same facts with the comment's gain; without such a gain the earlier block stands.
    if (const auto gain = GainOfComment(ogg.Comment()))
        R.Stream = StreamField(facts, gain, "vorbis_comment");
}

}  // namespace tagscope
