#include "record/StandardView.h"

#include <iterator>
#include <optional>

#include "record/Sections.h"
#include "record/Unicode.h"
#include "platform/Text.h"
#include "files/File.h"
#include "readers/TagTexts.h"

namespace tagscope {

namespace {

// One value of the standard view: text, or a number that may be absent.
struct Value {
    std::string_view Label;
    std::string_view Key;
    std::string_view Text;  // in the tag texts, which outlive the values
    bool IsNumber = false;
    std::optional<std::uint32_t> Number;
    bool Cut = false;  // the tag holds more than the text

    bool Present() const { return IsNumber ? Number.has_value() : !Text.empty(); }
};

Value TextValue(std::string_view Label, std::string_view Key, std::string_view Text,
                bool Cut = false) {
    return {Label, Key, Text, false, std::nullopt, Cut};
}

// A text field of a tag whose reader tells which fields were cut.
template <class Tag>
Value CutText(const Tag& T, std::string_view Label, std::string_view Key, const std::string& Text) {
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
    Field line = V.IsNumber
                     ? (V.Number ? IntField(V.Label, V.Key, *V.Number) : NullField(V.Label, V.Key))
                     : Utf8Field(V.Label, V.Key, V.Text);
    line.InJson = false;
    if (!V.IsNumber && V.Cut) line.Shown = TerminalText(std::string_view(line.Bytes)) + " (cut)";
    if (View != TextView::Both || !Exact) return line;
    bool same;
    std::string exact;
    if (Exact->Kind == Field::Type::Int) {
        // The exact readers' 0 is their "no number".
        same = V.IsNumber && std::int64_t(V.Number.value_or(0)) == Exact->IntValue;
        exact = IntToStr(Exact->IntValue);
    } else {
        same = !V.IsNumber && !V.Cut && line.Bytes == Exact->Bytes;
        exact = TerminalText(std::string_view(Exact->Bytes));
    }
    if (same) return line;
    std::string standard = !line.Shown.empty() ? std::move(line.Shown)
                           : V.IsNumber        ? (V.Number ? IntToStr(*V.Number) : std::string())
                                               : TerminalText(std::string_view(line.Bytes));
    line.Shown = standard + (standard.empty() ? "" : " ") + "(exact: " + exact + ")";
    return line;
}

Field* FindField(Section& S, std::string_view Key) {
    for (Field& f : S.Fields)
        if (f.Key == Key) return &f;
    return nullptr;
}

// JSON gets "text" with the values the tag holds; the text output shows every value of the
// standard view in place of the exact ones (unless View is Exact).
void AddValues(Section& S, const std::vector<Value>& Values, bool Exists, TextView View) {
    Field text = ObjectField("Text", "text");
    text.Children.reserve(Values.size());
    for (const Value& v : Values) {
        if (!v.Present()) continue;
        text.Add(v.IsNumber ? IntField(v.Label, v.Key, *v.Number)
                            : Utf8Field(v.Label, v.Key, v.Text));
    }
    if (View == TextView::Exact || View == TextView::None || !Exists) {
        S.Add(std::move(JsonOnly(text)));
        return;
    }
    // The exact values leave the text output; the standard ones take the place of the first.
    std::vector<Field> lines;
    lines.reserve(Values.size());
    std::size_t at = S.Fields.size();
    for (const Value& v : Values) {
        Field* exact = FindField(S, v.Key);
        if (exact && exact->InText) {
            at = std::min<std::size_t>(at, std::size_t(exact - S.Fields.data()));
            exact->InText = false;
        }
        lines.push_back(Line(v, exact, View));
    }
    S.Fields.insert(S.Fields.begin() + std::ptrdiff_t(at), std::make_move_iterator(lines.begin()),
                    std::make_move_iterator(lines.end()));
    S.Add(std::move(JsonOnly(text)));
}

// JSON: "warnings", always there (empty when nothing is odd); the text output: a line each,
// beside the standard values, so that a tag without any shows as before.
void AddWarnings(Section& S, const std::vector<std::string>& Warnings, TextView View) {
    Field list = ArrayField("Warnings", "warnings");
    list.Children.reserve(Warnings.size());
    for (const std::string& w : Warnings) list.Add(Utf8Field({}, {}, w));
    S.Add(std::move(JsonOnly(list)));
    if (View == TextView::Exact || View == TextView::None) return;
    for (const std::string& w : Warnings) S.Add(Utf8Field("Warning", "warning", w)).InJson = false;
}

void AddID3v1(Section& S, const ID3v1Text& T, TextView View) {
    AddValues(S,
              {TextValue("Title", "title", T.Title()), TextValue("Artist", "artist", T.Artist()),
               TextValue("Album", "album", T.Album()), TextValue("Year", "year", T.Year()),
               TextValue("Comment", "comment", T.Comment()),
               NumberValue("Track", "track", T.Track()), TextValue("Genre", "genre", T.Genre())},
              T.Exists(), View);
    AddWarnings(S, T.Warnings(), View);
}

void AddID3v2(Section& S, const ID3v2Text& T, TextView View) {
    AddValues(S,
              {CutText(T, "Title", "title", T.Title()), CutText(T, "Artist", "artist", T.Artist()),
               CutText(T, "Album", "album", T.Album()), NumberValue("Track", "track", T.Track()),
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
    frames.Children.reserve(T.Frames().size());
    for (const ID3v2Frame& f : T.Frames()) {
        Field& frame = frames.Add(ObjectField({}, {}));
        frame.Children.reserve(8);
        frame.Add(Utf8Field("ID", "id", f.ID));
        frame.Add(IntField("Size", "size", f.Size));
        if (f.HasDescription) {
            frame.Add(Utf8Field("Language", "language", f.Language));
            frame.Add(Utf8Field("Description", "description", f.Description));
        }
        if (f.HasText) {
            frame.Add(Utf8Field("Text", "text", f.Text));
            frame.Add(BoolField("Cut", "cut", f.Cut));
        }
        frame.Add(BoolField("Compressed", "compressed", f.Compressed));
        frame.Add(BoolField("Encrypted", "encrypted", f.Encrypted));
    }
    S.Add(std::move(JsonOnly(frames)));
    JsonOnly(S.Add(BoolField("Frames cut", "frames_cut", T.FramesCut())));
    AddWarnings(S, T.Warnings(), View);
}

void AddAPE(Section& S, const APEText& T, TextView View) {
    AddValues(S,
              {CutText(T, "Title", "title", T.Title()), CutText(T, "Artist", "artist", T.Artist()),
               CutText(T, "Album", "album", T.Album()), NumberValue("Track", "track", T.Track()),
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
        Field& item = items.Add(ObjectField({}, {}));
        item.Children.reserve(6);
        item.Add(Utf8Field("Key", "key", i.Key));
        item.Add(Utf8Field("Type", "type",
                           i.Type == APEItem::Kind::Text     ? "text"
                           : i.Type == APEItem::Kind::Binary ? "binary"
                                                             : "external"));
        item.Add(IntField("Size", "size", i.Size));
        if (i.HasText) {
            item.Add(Utf8Field("Text", "text", i.Text));
            item.Add(BoolField("Cut", "cut", i.Cut));
        }
        if (i.HasName) item.Add(Utf8Field("Name", "name", i.Name));
    }
    S.Add(std::move(JsonOnly(items)));
    JsonOnly(S.Add(BoolField("Items cut", "items_cut", T.ItemsCut())));
    AddWarnings(S, T.Warnings(), View);
}

}  // namespace

void AddStandardViews(std::vector<Section>& Sections, File* F, TextView View) {
    TagTexts tags;
    if (!F || !tags.LoadFromFile(*F)) return;
    for (Section& s : Sections) {
        if (!s.Ran || !s.Read) continue;
        if (s.Key == "id3v1" && tags.ID3v1Read())
            AddID3v1(s, tags.ID3v1(), View);
        else if (s.Key == "id3v2" && tags.ID3v2Read())
            AddID3v2(s, tags.ID3v2(), View);
        else if (s.Key == "ape" && tags.APERead())
            AddAPE(s, tags.APE(), View);
    }
    // A tag the exact reader could not read (a file shorter than its trailer) that the
    // standard reader found: the standard fields alone, beside "read": false.
    for (Section& s : Sections) {
        if (!s.Ran || s.Read || s.Key != "ape" || !tags.APERead() || !tags.APE().Exists()) continue;
        s.Fields.clear();
        s.StandardWhenUnread = true;
        AddAPE(s, tags.APE(), View);
    }
}

}  // namespace tagscope
