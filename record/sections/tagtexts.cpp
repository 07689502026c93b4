/*
 * Builds the standard view of a report: readable tag values, tags merged over all sections, and
 * the common stream block. AddStandardViews reads the tags again with the standard readers. For
 * each ID3v1, ID3v2 and APE section it first sets the exact members aside with TakeExact, adds the
 * standard values, and then hangs the exact ones under "exact". AddMergedTags picks its values
 * from the finished sections, so it runs after that. Last, a ReplayGain found in the tags
 * outweighs the stream's own when StreamField writes the block.
 */
#include "record/StandardView.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <system_error>

#include "record/Sections.h"
#include "record/Unicode.h"
#include "platform/CodePages.h"
#include "platform/Text.h"
#include "files/File.h"
#include "readers/VorbisCommentText.h"
#include "readers/ReaderTable.h"
#include "readers/TagTexts.h"

namespace tagscope {

namespace {

// One value of the standard view: text, or a number that may be absent.
struct Value {
    std::string_view Label;
    std::string_view Key;
    std::string_view Text;  // in the tag texts, which outlive the values
    // Tells which of Text and Number counts; the other one is ignored.
    bool IsNumber = false;
    std::optional<std::uint32_t> Number;
    bool Cut = false;  // the tag holds more than the text

    // A number of 0 is present, since the optional holds it. An empty text counts as absent, so
    // JSON gets no key for it.
    bool Present() const { return IsNumber ? Number.has_value() : !Text.empty(); }
};

Value TextValue(std::string_view Label, std::string_view Key, std::string_view Text,
                bool Cut = false) {
    return {Label, Key, Text, false, std::nullopt, Cut};
}

// A text field of a tag whose reader tells which fields were cut.
template <class Tag>
Value CutText(const Tag& T, std::string_view Label, std::string_view Key, const std::string& Text) {
    // The JSON key doubles as the name the tag is asked with, so the two must stay the same word.
    return TextValue(Label, Key, Text, T.Cut(Key));
}

Value NumberValue(std::string_view Label, std::string_view Key,
                  std::optional<std::uint32_t> Number) {
    return {Label, Key, {}, true, Number, false};
}

// Text output: the line of a value, and in the view Both "(exact: ...)" behind it when the exact
// value differs. Exact is the exact view's field of the same key, if it has one. The line is
// written from its value unless it needs words of its own.
Field Line(const Value& V, const Field* Exact, TextView View) {
    // An absent number still gives a line, as a null field, so the label appears and the exact
    // value can be set beside it.
    Field line = V.IsNumber
                     ? (V.Number ? IntField(V.Label, V.Key, *V.Number) : NullField(V.Label, V.Key))
                     : Utf8Field(V.Label, V.Key, V.Text);
    line.InJson = false;
    // The mark needs a text of its own, so the value is written out here and " (cut)" put behind
    // it.
    if (!V.IsNumber && V.Cut) line.Shown = TerminalText(std::string_view(line.Bytes)) + " (cut)";
    if (View != TextView::Both || !Exact) return line;
    bool same;
    std::string exact;
    // The kind of the exact field decides how the two are compared. A number set against a text
    // counts as different.
    if (Exact->Kind == Field::Type::Int) {
        // The exact readers' 0 is their "no number".
        same = V.IsNumber && std::int64_t(V.Number.value_or(0)) == Exact->IntValue;
        exact = IntToStr(Exact->IntValue);
    } else {
        // A cut text is not the same even when the bytes agree, because the tag holds more than is
        // shown.
        same = !V.IsNumber && !V.Cut && line.Bytes == Exact->Bytes;
        exact = TerminalText(std::string_view(Exact->Bytes));
    }
    if (same) return line;
    // Words set above, such as those with " (cut)", are taken over as they are. Otherwise the
    // value is written out, and an absent number gives an empty text.
    std::string standard = !line.Shown.empty() ? std::move(line.Shown)
                           : V.IsNumber        ? (V.Number ? IntToStr(*V.Number) : std::string())
                                               : TerminalText(std::string_view(line.Bytes));
    // A track of 3 against an exact 12 reads "3 (exact: 12)". With no standard number it is just
    // "(exact: 12)", without a leading space.
    line.Shown = standard + (standard.empty() ? "" : " ") + "(exact: " + exact + ")";
    return line;
}

// Returns the first match or null. The pointer goes into S.Fields, so it is void once a field is
// added, inserted or erased.
Field* FindField(Section& S, std::string_view Key) {
    for (Field& f : S.Fields)
        if (f.Key == Key) return &f;
    return nullptr;
}

// Members made in place in their object: a frame or item has several, and a field is large
// to move.
Field& Member(Field& Object, std::string_view Label, std::string_view Key, Field::Type Kind) {
    // The reference returned is good until the next member is added to the same object, which may
    // move the children unless room was reserved.
    Field& f = Object.Children.emplace_back();
    f.Label = Label;
    f.Key = Key;
    f.Kind = Kind;
    return f;
}

// Takes UTF-8 and converts it, as Bytes holds a field's text in the report's own form.
void TextMember(Field& Object, std::string_view Label, std::string_view Key,
                std::string_view Utf8) {
    Member(Object, Label, Key, Field::Type::Text).Bytes = TextFromUtf8(Utf8);
}

void IntMember(Field& Object, std::string_view Label, std::string_view Key, std::int64_t Value) {
    Member(Object, Label, Key, Field::Type::Int).IntValue = Value;
}

void BoolMember(Field& Object, std::string_view Label, std::string_view Key, bool Value) {
    Member(Object, Label, Key, Field::Type::Bool).BoolValue = Value;
}

// JSON gets "exists" and the values the tag holds at their natural keys; the text output shows
// every value of the standard view in place of the exact ones (unless View is Exact).
void AddValues(Section& S, std::initializer_list<Value> Values, bool Exists, TextView View) {
    // JSON gets this flag even for a tag that does not exist, whose values are then mostly
    // missing.
    JsonOnly(S.Add(BoolField("Exists", "exists", Exists)));
    if (View != TextView::Exact && View != TextView::None && Exists) {
        // The exact values leave the text output; the standard ones take the place of the first.
        std::vector<Field> lines;
        lines.reserve(Values.size());
        // If no exact field is replaced, the new lines go at the end of the section.
        std::size_t at = S.Fields.size();
        for (const Value& v : Values) {
            if (v.Key == "album_artist") continue;  // JSON only, for now
            // The pointer stays good through the loop because the lines are gathered apart, and
            // S.Fields does not change until the insert below.
            Field* exact = FindField(S, v.Key);
            if (exact && exact->InText) {
                // Keeps the smallest index of the fields taken out of the text. If those at 5, 2
                // and 3 are replaced, all the new lines go in at 2, in the order of Values.
                at = std::min<std::size_t>(at, std::size_t(exact - S.Fields.data()));
                exact->InText = false;
            }
            lines.push_back(Line(v, exact, View));
        }
        // Done in one insert after the loop. It shifts the fields behind it, so no pointer found
        // earlier may be used from here on.
        S.Fields.insert(S.Fields.begin() + std::ptrdiff_t(at),
                        std::make_move_iterator(lines.begin()),
                        std::make_move_iterator(lines.end()));
    }
    // JSON needs its own fields, since the lines above are marked as text alone. An absent value
    // is skipped here, though it may have had a line.
    for (const Value& v : Values) {
        if (!v.Present()) continue;
        JsonOnly(S.Add(v.IsNumber ? IntField(v.Label, v.Key, *v.Number)
                                  : Utf8Field(v.Label, v.Key, v.Text)));
    }
}

// JSON: "warnings", always there (empty when nothing is odd); the text output: a line each,
// beside the standard values, so that a tag without any shows as before.
void AddWarnings(Section& S, const std::vector<std::string>& Warnings, TextView View) {
    // The array is added even when empty, so that a reader of the JSON can rely on the key.
    Field list = ArrayField("Warnings", "warnings");
    list.Children.reserve(Warnings.size());
    for (const std::string& w : Warnings) list.Add(Utf8Field({}, {}, w));
    S.Add(std::move(JsonOnly(list)));
    if (View == TextView::Exact || View == TextView::None) return;
    for (const std::string& w : Warnings) S.Add(Utf8Field("Warning", "warning", w)).InJson = false;
}

// No value carries a cut mark here; otherwise the path is the same as for the other two tags,
// values first and warnings last.
void AddID3v1(Section& S, const ID3v1Text& T, TextView View) {
    AddValues(S,
              {TextValue("Title", "title", T.Title()), TextValue("Artist", "artist", T.Artist()),
               TextValue("Album", "album", T.Album()), TextValue("Year", "year", T.Year()),
               TextValue("Comment", "comment", T.Comment()),
               NumberValue("Track", "track", T.Track()), TextValue("Genre", "genre", T.Genre())},
              T.Exists(), View);
    AddWarnings(S, T.Warnings(), View);
}

// A frame's or item's picture, every member there, null where unknown.
Field PictureField(const TagPicture& P) {
    Field f = ObjectField("Picture", "picture");
    f.Children.reserve(6);
    // A missing type and a type without a name both leave this empty, and "type_name" then becomes
    // null.
    const std::string_view name = P.Type ? PictureTypeName(*P.Type) : std::string_view();
    f.Add(P.Type ? IntField("Type", "type", *P.Type) : NullField("Type", "type"));
    f.Add(name.empty() ? NullField("Type name", "type_name")
                       : Utf8Field("Type name", "type_name", name));
    f.Add(P.MIME ? Utf8Field("MIME", "mime", *P.MIME) : NullField("MIME", "mime"));
    f.Add(P.Description ? Utf8Field("Description", "description", *P.Description)
                        : NullField("Description", "description"));
    f.Add(P.Size ? IntField("Size", "size", std::int64_t(*P.Size)) : NullField("Size", "size"));
    f.Add(P.Offset ? IntField("Offset", "offset", *P.Offset) : NullField("Offset", "offset"));
    return f;
}

// Adds the common values first and then, for JSON alone, each frame as an object. The text output
// gets nothing of the frames themselves.
void AddID3v2(Section& S, const ID3v2Text& T, TextView View) {
    AddValues(S,
              {CutText(T, "Title", "title", T.Title()), CutText(T, "Artist", "artist", T.Artist()),
               CutText(T, "Album", "album", T.Album()),
               CutText(T, "Album artist", "album_artist", T.AlbumArtist()),
               NumberValue("Track", "track", T.Track()),
               NumberValue("Track total", "track_total", T.TrackTotal()),
               CutText(T, "Year", "year", T.Year()), CutText(T, "Genre", "genre", T.Genre()),
               CutText(T, "Comment", "comment", T.Comment()),
               CutText(T, "Composer", "composer", T.Composer()),
               CutText(T, "Encoder", "encoder", T.Encoder()),
               CutText(T, "Copyright", "copyright", T.Copyright()),
               CutText(T, "Language", "language", T.Language()),
               CutText(T, "Link", "link", T.Link()), NumberValue("Disc", "disc", T.Disc()),
               NumberValue("Disc total", "disc_total", T.DiscTotal())},
              T.Exists(), View);
    Field frames = ArrayField("Frames", "frames");
    // Reserving for all frames up front keeps the finished ones from being moved as the list
    // grows.
    frames.Children.reserve(T.Frames().size());
    for (const ID3v2Frame& f : T.Frames()) {
        // Made in place and filled through the reference. The frame's parent list is not touched
        // again until the next round.
        Field& frame = frames.Children.emplace_back();
        frame.Kind = Field::Type::Object;
        // As many as it gets: a block of at most 7 fields is one the allocator keeps at hand.
        frame.Children.reserve(4 + (f.HasDescription ? 1 + (f.ID.compare(0, 3, "COM") == 0) : 0) +
                               (f.HasText ? 2 : 0) + (f.Picture ? 1 : 0));
        // The count reserved above has to follow the members added below. A COMM frame with a text
        // gets 4 + 2 + 2 = 8: ID, size, language, description, text, cut, compressed and
        // encrypted.
        TextMember(frame, "ID", "id", f.ID);
        IntMember(frame, "Size", "size", f.Size);
        if (f.HasDescription) {
            // Comparing three letters covers both COMM and the older COM of ID3v2.2, the frames
            // whose language is given.
            if (f.ID.compare(0, 3, "COM") == 0)
                TextMember(frame, "Language", "language", f.Language);
            TextMember(frame, "Description", "description", f.Description);
        }
        if (f.HasText) {
            TextMember(frame, "Text", "text", f.Text);
            // Belongs to the text, so it is left out together with it. The two flags that follow
            // are there for each frame.
            BoolMember(frame, "Cut", "cut", f.Cut);
        }
        BoolMember(frame, "Compressed", "compressed", f.Compressed);
        BoolMember(frame, "Encrypted", "encrypted", f.Encrypted);
        if (f.Picture) frame.Add(PictureField(*f.Picture));
    }
    S.Add(std::move(JsonOnly(frames)));
    // Concerns the list as a whole, unlike the "cut" of a single frame.
    JsonOnly(S.Add(BoolField("Frames cut", "frames_cut", T.FramesCut())));
    AddWarnings(S, T.Warnings(), View);
}

// Follows the same plan as AddID3v2, with items in place of frames. There are no encoder, language
// or link values.
void AddAPE(Section& S, const APEText& T, TextView View) {
    AddValues(S,
              {CutText(T, "Title", "title", T.Title()), CutText(T, "Artist", "artist", T.Artist()),
               CutText(T, "Album", "album", T.Album()),
               CutText(T, "Album artist", "album_artist", T.AlbumArtist()),
               NumberValue("Track", "track", T.Track()),
               NumberValue("Track total", "track_total", T.TrackTotal()),
               CutText(T, "Year", "year", T.Year()), CutText(T, "Genre", "genre", T.Genre()),
               CutText(T, "Comment", "comment", T.Comment()),
               CutText(T, "Composer", "composer", T.Composer()),
               CutText(T, "Copyright", "copyright", T.Copyright()),
               NumberValue("Disc", "disc", T.Disc()),
               NumberValue("Disc total", "disc_total", T.DiscTotal())},
              T.Exists(), View);
    Field items = ArrayField("Items", "items");
    items.Children.reserve(T.Items().size());
    for (const APEItem& i : T.Items()) {
        Field& item = items.Children.emplace_back();
        item.Kind = Field::Type::Object;
        // Three fixed members, Key, Type and Size, plus what the item has: an item with a text
        // gets 3 + 2 = 5.
        item.Children.reserve(3 + (i.HasText ? 2 : 0) + (i.HasName ? 1 : 0) + (i.Picture ? 1 : 0));
        TextMember(item, "Key", "key", i.Key);
        // Set directly and not through TextMember, as these words are plain ASCII and need no
        // conversion. A kind that is neither text nor binary gives "external".
        Member(item, "Type", "type", Field::Type::Text).Bytes =
            i.Type == APEItem::Kind::Text     ? "text"
            : i.Type == APEItem::Kind::Binary ? "binary"
                                              : "external";
        IntMember(item, "Size", "size", i.Size);
        if (i.HasText) {
            TextMember(item, "Text", "text", i.Text);
            BoolMember(item, "Cut", "cut", i.Cut);
        }
        if (i.HasName) TextMember(item, "Name", "name", i.Name);
        if (i.Picture) item.Add(PictureField(*i.Picture));
    }
    S.Add(std::move(JsonOnly(items)));
    JsonOnly(S.Add(BoolField("Items cut", "items_cut", T.ItemsCut())));
    AddWarnings(S, T.Warnings(), View);
}

// The exact reader's members of a tag section, for JSON under "exact"; JSON takes them from
// there only, the text output from where they stand. A record for JSON alone (View None) has
// no text output, so its members are moved there, not copied.
Field TakeExact(Section& S, TextView View) {
    // Has to run before the standard values are added. Otherwise those would be taken along, and
    // JSON would hold their keys twice.
    Field exact = ObjectField("Exact", "exact");
    exact.Children.reserve(S.Fields.size());
    if (View == TextView::None) {
        // Counts the fields that stay and so gives the next free slot. With JSON fields at 0 and 2
        // and others at 1 and 3, the latter move to slots 0 and 1, and the erase below starts at
        // 2.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < S.Fields.size(); ++i) {
            Field& f = S.Fields[i];
            // The members are marked for text again because the object around them carries the
            // JSON-only mark.
            if (f.InJson)
                exact.Add(std::move(f)).InText = true;
            else if (kept++ != i)
                S.Fields[kept - 1] = std::move(f);
        }
        // Drops the tail, which consists of fields already moved from.
        S.Fields.erase(S.Fields.begin() + std::ptrdiff_t(kept), S.Fields.end());
        JsonOnly(exact);
        return exact;
    }
    // Here the text output still needs the fields where they stand. JSON gets a copy, and the
    // original is switched off for JSON.
    for (Field& f : S.Fields) {
        if (!f.InJson) continue;
        exact.Add(f).InText = true;
        f.InJson = false;
    }
    JsonOnly(exact);
    return exact;
}

bool Holds(const Field& F) {
    // After TakeExact the exact members are out of JSON, so the merge sees the standard values and
    // not the exact ones.
    if (!F.InJson) return false;
    if (F.Kind == Field::Type::Text) return !F.Bytes.empty();
    // Flags such as "exists", nulls, arrays and the "exact" object do not count as values. A
    // number counts even when it is 0.
    return F.Kind == Field::Type::Int;
}

// Also sets the order in which the merged keys are written.
constexpr std::string_view MergedKeys[] = {"title",   "artist",      "album",    "album_artist",
                                           "year",    "genre",       "comment",  "composer",
                                           "encoder", "copyright",   "language", "link",
                                           "track",   "track_total", "disc",     "disc_total"};

// The first number of a text ("-7.03 dB", "0.988"), or none.
std::optional<double> LeadingNumber(std::string_view Text) {
    while (!Text.empty() && (Text.front() == ' ' || Text.front() == '+')) Text.remove_prefix(1);
    // std::from_chars takes neither leading spaces nor a plus sign, which is why they are stripped
    // above. Whatever follows the number is ignored, so "-7.03 dB" gives -7.03.
    double value = 0;
    const auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    // std::from_chars also reads "inf" and "nan", which are no usable gains or peaks.
    if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// ReplayGain of a tag: its REPLAYGAIN_* texts by their names (letter case ignored); none
// when it holds none of the four.
template <class Texts>
std::optional<GainFacts> GainOf(const Texts& Named) {
    // Named is handed a callback and calls it with each name and text it has. The matching is thus
    // written once for APE items, ID3v2 frames, Vorbis comments and plain pairs.
    GainFacts g;
    bool any = false;
    Named([&](std::string_view Name, std::string_view Text) {
        const auto is = [&](std::string_view Wanted) { return EqualNoCaseAscii(Name, Wanted); };
        std::optional<double>* slot = is("REPLAYGAIN_TRACK_GAIN")   ? &g.TrackGain
                                      : is("REPLAYGAIN_TRACK_PEAK") ? &g.TrackPeak
                                      : is("REPLAYGAIN_ALBUM_GAIN") ? &g.AlbumGain
                                      : is("REPLAYGAIN_ALBUM_PEAK") ? &g.AlbumPeak
                                                                    : nullptr;
        // Names other than the four are passed over, and the first text that parses stays. An
        // unreadable one leaves the slot empty for a later field of the same name.
        if (!slot || slot->has_value()) return;
        *slot = LeadingNumber(Text);
        any = any || slot->has_value();
    });
    if (!any) return std::nullopt;
    return g;
}

// Gives null for a key the table does not hold.
const ReaderKind* KindOfKey(std::string_view Key) {
    for (const ReaderKind& row : ReaderKinds)
        if (row.Key == Key) return &row;
    return nullptr;
}

// Takes no label, unlike the section fields: the members of the stream object are told apart by
// their keys.
Field OptionalIntField(std::string_view Key, const std::optional<std::int64_t>& V) {
    return V ? IntField({}, Key, *V) : NullField({}, Key);
}

Field OptionalRealField(std::string_view Key, const std::optional<double>& V) {
    return V ? RealField({}, Key, *V) : NullField({}, Key);
}

}  // namespace

// For a stream that could not be read: the names, and the reason as its one warning. The other
// facts are left unset, which StreamField writes as null.
StreamFacts UnreadStream(std::string_view Format, std::string_view Container, std::string Why) {
    StreamFacts s;
    s.Format = Format;
    s.Container = Container;
    s.SamplesExact = false;
    s.Warnings.push_back(std::move(Why));
    return s;
}

// Writes every fact under a fixed key, with null for what is unknown, so the shape does not depend
// on the format. Gain, when given, replaces the gain held in S as a whole, and From names its
// source.
Field StreamField(const StreamFacts& S, const std::optional<GainFacts>& Gain,
                  std::string_view From) {
    Field f = ObjectField({}, "stream");
    f.Children.reserve(18);
    f.Add(Utf8Field({}, "format", S.Format));
    f.Add(Utf8Field({}, "container", S.Container));
    f.Add(OptionalIntField("sample_rate", S.SampleRate));
    f.Add(OptionalIntField("channels", S.Channels));
    f.Add(OptionalIntField("bits_per_sample", S.BitsPerSample));
    f.Add(OptionalIntField("samples", S.Samples));
    // Without a sample count there is nothing to be exact about, so the flag is false whatever S
    // says.
    f.Add(BoolField({}, "samples_exact", S.Samples && S.SamplesExact));
    std::optional<double> duration;
    // A rate of 0 must not reach the division. With 441000 samples at 44100 Hz the duration is 10
    // seconds.
    if (S.Samples && S.SampleRate && *S.SampleRate > 0)
        duration = double(*S.Samples) / double(*S.SampleRate);
    f.Add(OptionalRealField("duration", duration));
    f.Add(OptionalIntField("bit_rate", S.BitRate));
    f.Add(S.BitRateMode.empty() ? NullField({}, "bit_rate_mode")
                                : Utf8Field({}, "bit_rate_mode", S.BitRateMode));
    f.Add(S.Lossless ? BoolField({}, "lossless", *S.Lossless) : NullField({}, "lossless"));
    f.Add(S.Encoder ? Utf8Field({}, "encoder", *S.Encoder) : NullField({}, "encoder"));
    f.Add(OptionalIntField("encoder_delay", S.EncoderDelay));
    f.Add(OptionalIntField("encoder_padding", S.EncoderPadding));
    // The gain facts are not mixed: a tag with nothing but a track gain hides the stream's album
    // gain too.
    const std::optional<GainFacts>& gain = Gain ? Gain : S.ReplayGain;
    if (gain) {
        Field& g = f.Add(ObjectField({}, "replay_gain"));
        g.Add(OptionalRealField("track_gain_db", gain->TrackGain));
        g.Add(OptionalRealField("track_peak", gain->TrackPeak));
        g.Add(OptionalRealField("album_gain_db", gain->AlbumGain));
        g.Add(OptionalRealField("album_peak", gain->AlbumPeak));
    } else {
        f.Add(NullField({}, "replay_gain"));
    }
    // The source follows the same choice as the gain, so that the two cannot disagree. Without a
    // gain it is empty and written as null.
    const std::string_view from = Gain ? From : S.ReplayGain ? S.ReplayGainFrom : "";
    f.Add(from.empty() ? NullField({}, "replay_gain_from")
                       : Utf8Field({}, "replay_gain_from", from));
    Field& warnings = f.Add(ArrayField({}, "warnings"));
    for (const std::string& w : S.Warnings) warnings.Add(Utf8Field({}, {}, w));
    return f;
}

std::optional<GainFacts>
GainOfTexts(const std::vector<std::pair<std::string_view, std::string_view>>& Named) {
    return GainOf([&](const auto& Use) {
        for (const auto& [name, text] : Named) Use(name, text);
    });
}

std::optional<GainFacts> GainOfComment(const VorbisCommentText& Comment) {
    // Pictures and fields without a value are left out, as neither can hold a number.
    return GainOf([&](const auto& Use) {
        for (const VorbisCommentField& f : Comment.Fields())
            if (f.HasValue && !f.Picture) Use(f.Key, f.Text);
    });
}

void MarkUnreadStream(Report& R, std::string_view Format, std::string_view Container) {
    // Set first, because the stream block below repeats this text as its warning.
    R.Error = "Can not read the file: " + R.Path;
    R.Stream = StreamField(UnreadStream(Format, Container, R.Error));
    AddMergedTags(R);
}

void AddMergedTags(Report& R) {
    R.Tags = ObjectField({}, "tags");
    R.TagsFrom = ObjectField({}, "tags_from");
    // Each key from the first tag in the kind's order that holds it, and there from its first
    // field of that key: one pass over each tag's fields.
    constexpr std::size_t keys = std::size(MergedKeys);
    // Pointers into the fields of R.Sections, so the sections must not change until the values are
    // copied below.
    const Field* found[keys] = {};
    std::string_view from[keys];
    std::size_t count = 0;
    // The order depends on the kind of file, so which tag wins for a key can differ from one kind
    // to another.
    for (const ReaderKey row : TagOrderOf(KindOfKey(R.Kind))) {
        const std::string_view rowKey = RowOf(row).Key;
        // Stays null when the tag has no usable section. A section that was not read still counts
        // if the standard reader filled it.
        const Section* section = nullptr;
        for (const Section& s : R.Sections)
            if (s.Key == rowKey && s.Ran && (s.Read || s.StandardWhenUnread)) section = &s;
        if (!section) continue;
        for (const Field& f : section->Fields) {
            if (!Holds(f)) continue;
            // A key already found is skipped, so a later tag fills the gaps and does not override.
            // If the first tag has a title but no year, the year may come from the next one.
            for (std::size_t k = 0; k < keys; ++k)
                if (!found[k] && f.Key == MergedKeys[k]) {
                    found[k] = &f;
                    from[k] = rowKey;
                    ++count;
                    break;
                }
        }
    }
    R.Tags.Children.reserve(count);
    R.TagsFrom.Children.reserve(count);
    for (std::size_t k = 0; k < keys; ++k) {
        if (!found[k]) continue;
        // A copy, as the section keeps its own field. The copy starts out with the section's
        // output marks and shown text, which the next lines reset.
        Field& value = R.Tags.Add(*found[k]);
        value.InJson = value.InText = true;
        // Without words of its own, the merged value is written plainly from its data.
        value.Shown.clear();
        value.ShownInJson = false;
        Field& source = R.TagsFrom.Children.emplace_back();
        source.Key = MergedKeys[k];
        source.Kind = Field::Type::Text;
        source.Bytes = from[k];  // a row's key: ASCII
    }
}

// Call it once the sections are in place. It changes the tag sections, then writes the merged
// tags, and finally R.Stream if Stream is given.
void AddStandardViews(Report& R, File* F, TextView View, const StreamFacts* Stream) {
    std::vector<Section>& Sections = R.Sections;
    TagTexts tags;
    // The code page is handed over before the load, so that it is in place when the texts are
    // read.
    if (R.Options.Legacy != LegacyCodePage::None)
        tags.SetLegacyEncoding(LegacyCodePageName(R.Options.Legacy));
    // Without a file nothing is loaded. The tag sections then take the fallback below and keep the
    // exact reader's word on existence.
    const bool loaded = F && tags.LoadFromFile(*F);
    for (Section& s : Sections) {
        if (!s.Ran || !s.Read) continue;
        const bool id3v1 = s.Key == "id3v1", id3v2 = s.Key == "id3v2", ape = s.Key == "ape";
        if (!id3v1 && !id3v2 && !ape) continue;
        // Read before TakeExact, which may move the fields out of the section and leave this
        // pointer useless; hence the copy into a bool.
        const Field* exists = FindField(s, "exists");
        const bool exactExists = exists && exists->BoolValue;
        Field exact = TakeExact(s, View);
        if (loaded && id3v1 && tags.ID3v1Read())
            AddID3v1(s, tags.ID3v1(), View);
        else if (loaded && id3v2 && tags.ID3v2Read())
            AddID3v2(s, tags.ID3v2(), View);
        else if (loaded && ape && tags.APERead())
            AddAPE(s, tags.APE(), View);
        else {
            // The standard reader gave nothing for this tag. JSON still gets "exists", from the
            // exact reader, and an empty list of warnings, so the section keeps its shape.
            JsonOnly(s.Add(BoolField("Exists", "exists", exactExists)));
            AddWarnings(s, {}, View);
        }
        // Added after the standard values, so that those lead and the exact ones follow.
        s.Add(std::move(exact));
    }
    // A tag the exact reader could not read (a file shorter than its trailer) that the
    // standard reader found: the standard fields alone, beside "read": false.
    for (Section& s : Sections) {
        // Sections that were read had their turn in the loop above, so none is handled twice.
        if (!loaded || !s.Ran || s.Read || s.Key != "ape" || !tags.APERead() ||
            !tags.APE().Exists())
            continue;
        // Whatever the failed exact read left behind must not mix with the standard fields, and
        // there is no "exact" object here.
        s.Fields.clear();
        // Lets AddMergedTags use this section although its Read stays false.
        s.StandardWhenUnread = true;
        AddAPE(s, tags.APE(), View);
    }
    // Runs after both loops because it picks from the standard values they added.
    AddMergedTags(R);
    // The caller has set R.Stream itself in this case, and it is left as it is.
    if (!Stream) return;
    // The tags' ReplayGain, in the kind's order, outweighs the stream's.
    std::optional<GainFacts> gain;
    std::string_view from;
    for (const ReaderKey row : TagOrderOf(KindOfKey(R.Kind))) {
        if (!loaded) break;
        // APE and ID3v2 are the tags searched for gains here; other tags in the order are passed
        // over.
        if (row == ReaderKey::ape && tags.APERead())
            gain = GainOf([&](const auto& Use) {
                for (const APEItem& i : tags.APE().Items())
                    if (i.HasText) Use(i.Key, i.Text);
            });
        else if (row == ReaderKey::id3v2 && tags.ID3v2Read())
            gain = GainOf([&](const auto& Use) {
                // In user text frames, TXXX or TXX in ID3v2.2, the description is the name and the
                // text is the value.
                for (const ID3v2Frame& f : tags.ID3v2().Frames())
                    if (f.HasText && f.HasDescription && (f.ID == "TXXX" || f.ID == "TXX"))
                        Use(f.Description, f.Text);
            });
        // Stops at the first tag that gives at least one of the four values. Gains of different
        // tags are not combined.
        if (gain) {
            from = RowOf(row).Key;
            break;
        }
    }
    R.Stream = StreamField(*Stream, gain, from);
}

}  // namespace tagscope
