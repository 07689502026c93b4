/*
 * Turns a loaded MP4 file into a report section and into StreamFacts, and takes ReplayGain from
 * its tags. InspectAs loads the file, adds the stream section, then the tag sections, with the
 * tags the stream reader already holds, and then the standard views. If the tags hold a gain, the
 * stream block is set again from the same facts, which has to come last. Lists such as brands,
 * tracks and chapters go into the section twice: as arrays for JSON and as plain lines for text.
 */
#include <charconv>
#include <cmath>
#include <system_error>

#include "record/AllReaders.h"
#include "record/OptionalFields.h"
#include "record/Sections.h"
#include "record/StandardView.h"
#include "platform/Text.h"
#include "readers/MP4.h"

namespace tagscope {

namespace {

// The reader's strings have no separate state for "absent", so an empty one is taken as unknown
// and never written as an empty text.
Field OptionalText(std::string_view Label, std::string_view Key, const std::string& Value) {
    if (Value.empty()) return UnknownField(Label, Key);
    return Utf8Field(Label, Key, Value);
}

// The first number of a text ("-7.03 dB"), or none.
std::optional<double> LeadingNumber(std::string_view Text) {
    while (!Text.empty() && (Text.front() == ' ' || Text.front() == '+')) Text.remove_prefix(1);
    // from_chars skips no spaces and rejects a leading plus, so both are stripped first: " +1.50
    // dB" becomes "1.50 dB". A minus sign it reads itself.
    double value = 0;
    // Parsing stops at the first character that can't belong to the number, so "-7.03 dB" gives
    // -7.03 and the unit is ignored. It doesn't depend on the locale: the decimal sign is a point.
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    // An empty text, one without a number or one out of range sets ec. "inf" and "nan" parse
    // without an error, so they need the second test.
    if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The tags' ReplayGain: the freeform items ----:com.apple.iTunes:replaygain_*.
std::optional<GainFacts> TagGain(const MP4Text& T) {
    GainFacts g;
    // A slot stays empty both when the item is missing and when its text doesn't start with a
    // number, so one bad value doesn't discard the other three.
    const auto read = [&](std::string_view Name, std::optional<double>& Slot) {
        if (const auto text = T.Freeform(Name)) Slot = LeadingNumber(*text);
    };
    read("replaygain_track_gain", g.TrackGain);
    read("replaygain_track_peak", g.TrackPeak);
    read("replaygain_album_gain", g.AlbumGain);
    read("replaygain_album_peak", g.AlbumPeak);
    // One value is enough for a result. With none, the caller must get nullopt, or it would set
    // the stream block again with empty gain facts.
    if (!g.TrackGain && !g.TrackPeak && !g.AlbumGain && !g.AlbumPeak) return std::nullopt;
    return g;
}

StreamFacts MP4Facts(const MP4& M) {
    // An empty format falls back to the container's name, so the facts name a format in every
    // case, for invalid files too.
    const std::string_view format = M.Format().empty() ? "mp4" : std::string_view(M.Format());
    if (!M.Valid()) {
        StreamFacts s =
            UnreadStream(format, "mp4", M.Error().empty() ? "No MP4 sound track." : M.Error());
        return s;
    }
    StreamFacts s;
    s.Format = format;
    s.Container = "mp4";
    s.SampleRate = M.SampleRate();
    s.Channels = M.Channels();
    s.BitsPerSample = M.BitsPerSample();
    s.Samples = M.Samples();
    s.SamplesExact = M.SamplesExact();
    s.BitRate = M.BitRate();
    // Decided by the format name alone: any other name, including the "mp4" fallback, counts as
    // not lossless.
    s.Lossless = format == "alac" || format == "flac";
    // An empty encoder tag leaves the fact unset, so no blank name is shown.
    if (!M.Tags().Encoder().empty()) s.Encoder = M.Tags().Encoder();
    s.EncoderDelay = M.EncoderDelay();
    s.EncoderPadding = M.EncoderPadding();
    s.Warnings = M.Warnings();
    // Makes sentences of the warnings in this copy; the reader's own list stays as it was. For
    // example, "no sample table" becomes "No sample table." Empty warnings are skipped, as back()
    // needs at least one character.
    for (std::string& w : s.Warnings)
        if (!w.empty()) {
            // Only ASCII a to z is changed, by plain arithmetic: 'n' - 'a' + 'A' is 'N'. Digits,
            // capitals and bytes of longer UTF-8 characters stay as they are.
            w[0] = char(w[0] >= 'a' && w[0] <= 'z' ? w[0] - 'a' + 'A' : w[0]);
            if (w.back() != '.') w += '.';
        }
    return s;
}

}  // namespace

// What the stream block of the standard view already shows.
constexpr std::string_view StreamShows[] = {
    "valid",   "error",    "sample_rate", "channels",      "bits_per_sample",
    "samples", "duration", "bit_rate",    "encoder_delay", "encoder_padding"};

Section MP4Section(const MP4& M, std::string_view Separator) {
    Section s = MakeSection("MP4 stream", "mp4", true);
    s.Details = "MP4 details";
    s.Common = StreamShows;
    Shown(s.Add(BoolField("Valid stream", "valid", M.Valid())), M.Valid() ? "Yes" : "No", false);
    // A valid stream passes an empty string, which OptionalText turns into an unknown error.
    s.Add(OptionalText("Error", "error", M.Valid() ? std::string() : M.Error()));
    s.Add(OptionalText("Major brand", "major_brand", M.MajorBrand()));
    Field brands = ArrayField("Compatible brands", "compatible_brands");
    std::string brandText;
    for (const std::string& b : M.CompatibleBrands()) {
        brands.Add(Utf8Field({}, {}, b));
        // The comma goes before each brand but the first, told by the text still being empty:
        // "isom" and "mp42" give "isom, mp42".
        brandText += (brandText.empty() ? "" : ", ") + b;
    }
    s.Add(std::move(JsonOnly(brands)));
    // The text counterpart of the array above, left out when there are no brands. It has no key,
    // so InJson must be false.
    if (!brandText.empty()) s.Add(Utf8Field("Compatible brands", {}, brandText)).InJson = false;
    Shown(s.Add(BoolField("Fragmented", "fragmented", M.Fragmented())),
          M.Fragmented() ? "Yes" : "No", false);
    Shown(s.Add(BoolField("moov after mdat", "moov_after_mdat", M.MoovAfterMdat())),
          M.MoovAfterMdat() ? "Yes" : "No", false);
    s.Add(OptionalText("Sample entry", "sample_entry", M.SampleEntry()));
    s.Add(
        OptionalIntField("Object type indication", "object_type_indication", M.ObjectTypeIndication()));
    s.Add(OptionalIntField("Audio object type", "audio_object_type", M.AudioObjectType()));
    s.Add(OptionalText("Profile", "profile", M.Profile()));
    s.Add(OptionalText("SBR", "sbr", M.SBR()));
    // PS has three states: yes, no and not known. Testing the optional itself first keeps an
    // explicit "no" from being shown as unknown.
    if (M.PS())
        Shown(s.Add(BoolField("PS", "ps", *M.PS())), *M.PS() ? "Yes" : "No", false);
    else
        s.Add(UnknownField("PS", "ps"));
    s.Add(OptionalIntField("Channel configuration", "channel_configuration", M.ChannelConfiguration()));
    s.Add(OptionalIntField("Frame length", "frame_length", M.FrameLength(), "samples"));
    s.Add(OptionalIntField("Sample rate", "sample_rate", M.SampleRate(), "Hz"));
    s.Add(OptionalIntField("Channels", "channels", M.Channels()));
    s.Add(OptionalIntField("Bits per sample", "bits_per_sample", M.BitsPerSample()));
    s.Add(OptionalIntField("Samples", "samples", M.Samples()));
    if (const auto d = M.Duration())
        Shown(s.Add(RealField("Duration", "duration", *d)), FixedText(*d, 6, Separator) + " s",
              false);
    else
        s.Add(UnknownField("Duration", "duration"));
    s.Add(OptionalIntField("Bit rate", "bit_rate", M.BitRate(), "bit/s"));
    s.Add(OptionalIntField("Max bit rate", "max_bit_rate", M.MaxBitRate(), "bit/s"));
    s.Add(OptionalIntField("Average bit rate", "avg_bit_rate", M.AvgBitRate(), "bit/s"));
    s.Add(OptionalIntField("Encoder delay", "encoder_delay", M.EncoderDelay(), "samples"));
    s.Add(OptionalIntField("Encoder padding", "encoder_padding", M.EncoderPadding(), "samples"));
    s.Add(OptionalText("Delay from", "delay_from", M.DelayFrom()));
    s.Add(OptionalIntField("Media time scale", "media_timescale", M.MediaTimescale()));
    s.Add(OptionalIntField("Media duration", "media_duration", M.MediaDuration()));
    s.Add(OptionalIntField("Packets", "packets", M.Packets()));
    s.Add(OptionalIntField("Audio bytes", "audio_bytes", M.AudioBytes()));
    s.Add(OptionalIntField("Movie time scale", "movie_timescale", M.MovieTimescale()));
    s.Add(OptionalIntField("Movie duration", "movie_duration", M.MovieDuration()));
    s.Add(OptionalIntField("Edit media time", "edit_media_time", M.EditMediaTime()));
    s.Add(OptionalIntField("Edit duration", "edit_duration", M.EditDuration()));
    Field tracks = ArrayField("Tracks", "tracks");
    // Each pass fills one JSON object and also adds one text line to s. The array is held outside
    // s until the loop ends, so these additions can't move it.
    for (const MP4Track& t : M.Tracks()) {
        Field& track = tracks.Add(ObjectField({}, {}));
        track.Add(IntField("ID", "id", t.Id));
        track.Add(Utf8Field("Handler", "handler", t.Handler));
        track.Add(Utf8Field("Sample entry", "sample_entry", t.SampleEntry));
        track.Add(t.Timescale ? IntField("Time scale", "timescale", *t.Timescale)
                              : NullField("Time scale", "timescale"));
        std::optional<double> seconds;
        // Seconds need both values and a time scale above zero, which rules out a division by
        // zero. The casts keep the fraction: 66150 / 44100 gives 1.5, where integers would give 1.
        if (t.Duration && t.Timescale && *t.Timescale > 0)
            seconds = double(*t.Duration) / double(*t.Timescale);
        track.Add(seconds ? RealField("Duration", "duration", *seconds)
                          : NullField("Duration", "duration"));
        track.Add(t.Language.empty() ? NullField("Language", "language")
                                     : Utf8Field("Language", "language", t.Language));
        // Parts that are not known drop out of the line; in full it reads like "soun mp4a, 1.500
        // s, eng".
        std::string line = t.Handler + " " + t.SampleEntry;
        if (seconds) line += ", " + FixedText(*seconds, 3, Separator) + " s";
        if (!t.Language.empty()) line += ", " + t.Language;
        s.Add(Utf8Field(FieldName("Track " + std::to_string(t.Id)), {}, line)).InJson = false;
    }
    s.Add(std::move(JsonOnly(tracks)));
    Field chapters = ArrayField("Chapters", "chapters");
    // The start is used as seconds: 61.5 is a plain number in JSON and "61.500 s " before the
    // title in the text.
    for (const MP4Chapter& c : M.Chapters()) {
        Field& chapter = chapters.Add(ObjectField({}, {}));
        chapter.Add(RealField("Start", "start", c.Start));
        chapter.Add(Utf8Field("Title", "title", c.Title));
        s.Add(Utf8Field("Chapter", {}, FixedText(c.Start, 3, Separator) + " s " + c.Title)).InJson =
            false;
    }
    s.Add(std::move(JsonOnly(chapters)));
    return s;
}

// An MP4 file: the stream's section, then the tag sections, the MP4 tags from the stream's
// own walk; the tags' ReplayGain outweighs none the stream has.
template <>
void InspectAs<ReaderKey::mp4>(Report& R, File* F, std::string_view Separator, TextView View) {
    MP4 stream;
    // With a null F nothing is loaded and R.Read is false, the same as for a failed load.
    R.Read = F && stream.LoadFromFile(*F);
    if (!R.Read) {
        MarkUnreadStream(R, "mp4", "mp4");
        return;
    }
    R.Sections.push_back(MP4Section(stream, Separator));
    AddTagSections(R, F, HoldsOnly<ReaderKey::mp4_tags>(stream.Tags()));
    const StreamFacts facts = MP4Facts(stream);
    AddStandardViews(R, F, View, &facts);
    // Runs after AddStandardViews so that its assignment to R.Stream is the one that stays.
    // Without a gain in the tags, R.Stream isn't touched here.
    if (const auto gain = TagGain(stream.Tags())) R.Stream = StreamField(facts, gain, "mp4_tags");
}

}  // namespace tagscope
