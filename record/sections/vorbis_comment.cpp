/*
 * Builds the report section for a Vorbis comment that a reader has already parsed. Standard fields
 * come first, from the reader's own getters, and empty ones are left out. Then every raw item is
 * listed, each marked with whether it supplies one of those standard fields. That mark comes from
 * a table of keys grouped by field, where the first key present in a group beats the others.
 */
#include "record/Sections.h"
#include "record/Unicode.h"
#include "readers/Wording.h"

#include <initializer_list>

#include "platform/Text.h"
#include "readers/VorbisCommentText.h"

namespace tagscope {

namespace {

// The keys that give each standard field, the first one the comment holds winning.
struct FieldKeys {
    // Feeds compares this name only for the two totals, so renaming "track_total" or "disc_total"
    // here must be done there too.
    std::string_view Name;
    // Order is priority: with both DATE and YEAR present, DATE gives the year and YEAR feeds
    // nothing.
    std::initializer_list<std::string_view> Keys;
};
const FieldKeys Feeding[] = {
    {"title", {"TITLE"}},
    {"artist", {"ARTIST"}},
    {"album", {"ALBUM"}},
    {"album_artist", {"ALBUMARTIST", "ALBUM ARTIST"}},
    {"year", {"DATE", "YEAR"}},
    {"genre", {"GENRE"}},
    {"comment", {"COMMENT", "DESCRIPTION"}},
    {"composer", {"COMPOSER"}},
    {"encoder", {"ENCODER"}},
    {"copyright", {"COPYRIGHT"}},
    {"language", {"LANGUAGE"}},
    {"track", {"TRACKNUMBER"}},
    {"track_total", {"TRACKTOTAL", "TOTALTRACKS"}},
    {"disc", {"DISCNUMBER"}},
    {"disc_total", {"DISCTOTAL", "TOTALDISCS"}},
    {"picture", {"COVERARTMIME"}},
};

// The key whose values feed a field, of the keys in its group.
std::string_view WinningKey(const VorbisCommentText& T, const FieldKeys& F) {
    // A key without values is passed over, so the next one in the group gets its turn. The
    // returned view points into the table, not into the comment.
    for (const std::string_view key : F.Keys)
        if (!T.Values(key).empty()) return key;
    // An empty key tells Feeds that the comment holds none of this group's keys.
    return {};
}

// Tells whether an item's value already appears as a standard field. Repeated items under a
// winning key all count, while a losing key matches no group and ends up false.
bool Feeds(const VorbisCommentText& T, const VorbisCommentField& F) {
    if (!F.HasValue || F.Picture) return false;
    for (const FieldKeys& group : Feeding) {
        const std::string_view key = WinningKey(T, group);
        // Keys are compared without regard to ASCII case, so an item written "artist" still feeds
        // the ARTIST group.
        if (key.empty() || !EqualNoCaseAscii(F.Key, key)) continue;
        // A total given after "/" in the number leaves its own field to show.
        if (group.Name == "track_total" || group.Name == "disc_total") {
            const auto number =
                T.Values(group.Name == "track_total" ? "TRACKNUMBER" : "DISCNUMBER");
            // With TRACKNUMBER "3/12" the total comes from the number, so a TRACKTOTAL item does
            // not feed; with plain "3", or no number at all, it does. Only the first number value
            // is looked at.
            return number.empty() || !ParseNumberPair(number[0]).Total;
        }
        return true;
    }
    return false;
}

// Missing parts become null fields instead of being dropped, so each picture has the same six
// members.
Field PictureMembers(const TagPicture& P) {
    Field f = ObjectField("Picture", "picture");
    f.Children.reserve(6);
    // The name stays empty when there is no type or the lookup has no name for it. In the second
    // case the number is still given beside a null name.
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

void AddText(Section& S, std::string_view Label, std::string_view Key, const std::string& Text,
             bool Cut) {
    if (Text.empty()) return;
    Field& f = S.Add(Utf8Field(Label, Key, Text));
    // The mark goes into the displayed text only; the field's stored text stays as it was read.
    if (Cut) Shown(f, TerminalText(std::string_view(f.Bytes)) + " (cut)", false);
}

void AddNumber(Section& S, std::string_view Label, std::string_view Key,
               const std::optional<std::uint32_t>& N) {
    // This tests presence, not value, so a stored 0 is still listed.
    if (N) S.Add(IntField(Label, Key, *N));
}

}  // namespace

template <>
Section TagSection<ReaderKey::vorbis_comment>(const VorbisCommentText& T, bool Read) {
    Section s = MakeSection("Vorbis comment", "vorbis_comment", Read);
    s.Details = "Vorbis comment fields";  // the standard view: those the tags block does not show
    // A tag inside a container: a file without one has none to look for.
    if (Read && T.Container().empty()) {
        s.Ran = false;
        s.InText = false;
        return s;
    }
    // A missing tag still gets the fields below, but the section is kept out of the text output.
    s.InText = Read && T.Exists();
    s.Add(BoolField("Exists", "exists", T.Exists()));
    Shown(s.Add(IntField("Size", "size", T.Size())), BytesText(T.Size()), false);
    // Null means there is no tag; a tag whose vendor is empty keeps an empty string.
    s.Add(T.Exists() ? Utf8Field("Vendor", "vendor", T.Vendor()) : NullField("Vendor", "vendor"));
    AddText(s, "Title", "title", T.Title(), T.Cut("title"));
    AddText(s, "Artist", "artist", T.Artist(), T.Cut("artist"));
    AddText(s, "Album", "album", T.Album(), T.Cut("album"));
    AddText(s, "Album artist", "album_artist", T.AlbumArtist(), T.Cut("album_artist"));
    AddNumber(s, "Track", "track", T.Track());
    AddNumber(s, "Track total", "track_total", T.TrackTotal());
    AddText(s, "Year", "year", T.Year(), T.Cut("year"));
    AddText(s, "Genre", "genre", T.Genre(), T.Cut("genre"));
    AddText(s, "Comment", "comment", T.Comment(), T.Cut("comment"));
    AddText(s, "Composer", "composer", T.Composer(), T.Cut("composer"));
    AddText(s, "Encoder", "encoder", T.Encoder(), T.Cut("encoder"));
    AddText(s, "Copyright", "copyright", T.Copyright(), T.Cut("copyright"));
    AddText(s, "Language", "language", T.Language(), T.Cut("language"));
    AddNumber(s, "Disc", "disc", T.Disc());
    AddNumber(s, "Disc total", "disc_total", T.DiscTotal());
    Field items = ArrayField("Items", "items");
    items.Children.reserve(T.Fields().size());
    for (const VorbisCommentField& f : T.Fields()) {
        Field& item = items.Add(ObjectField({}, {}));
        item.Children.reserve(7);
        item.Add(Utf8Field("Key", "key", f.Key));
        item.Add(IntField("Size", "size", f.Size));
        // An item has one of three shapes: a picture, a text with its cut mark, or only key and
        // size when it holds no value.
        if (f.Picture) {
            item.Add(PictureMembers(*f.Picture));
        } else if (f.HasValue) {
            item.Add(Utf8Field("Text", "text", f.Text));
            item.Add(BoolField("Cut", "cut", f.Cut));
        }
        Field feeds = BoolField({}, "feeds", Feeds(T, f));
        // The mark is for code that works on the section, so it is kept out of the JSON output.
        feeds.InJson = false;
        item.Add(std::move(feeds));
    }
    // The array is moved into the section, so nothing may use it after this line.
    s.Add(std::move(JsonOnly(items)));
    JsonOnly(s.Add(BoolField("Items cut", "items_cut", T.FieldsCut())));
    Field warnings = ArrayField("Warnings", "warnings");
    for (const std::string& w : T.Warnings()) warnings.Add(Utf8Field({}, {}, w));
    s.Add(std::move(JsonOnly(warnings)));
    // Warnings are added twice on purpose: the array above serves JSON, and these single lines,
    // barred from JSON, serve the text.
    for (const std::string& w : T.Warnings())
        s.Add(Utf8Field("Warning", "warning", w)).InJson = false;
    return s;
}

}  // namespace tagscope
