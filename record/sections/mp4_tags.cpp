/*
 * Turns parsed MP4 tags into a report section. Common tags become named fields, left out when
 * empty; each item is also written in full to a JSON array, and items that feed none of the tags
 * block's fields get a text line of their own. FeedsField makes that choice and ItemText words the
 * line.
 */
#include "record/Sections.h"
#include "readers/Wording.h"

#include <algorithm>

#include "platform/Text.h"
#include "readers/MP4Text.h"

namespace tagscope {

namespace {

// The items whose values the tags block shows (the standard fields).
bool FeedsField(const MP4Item& I) {
    constexpr std::string_view keys[] = {
        "\u00A9nam", "\u00A9ART", "\u00A9alb", "aART",      "\u00A9day", "\u00A9gen", "gnre",
        "\u00A9cmt", "\u00A9wrt", "cprt",      "\u00A9too", "trkn",      "disk"};
    // Failing a listed key, a freeform item still counts if its name starts with "replaygain_" in
    // any case. The prefix has 11 characters and the name must be longer, so the bare prefix
    // doesn't match.
    if (std::find(std::begin(keys), std::end(keys), I.Key) != std::end(keys)) return true;
    // ReplayGain shows in the stream block.
    return I.Key == "----" && I.Name.size() > 11 &&
           EqualNoCaseAscii(std::string_view(I.Name).substr(0, 11), "replaygain_");
}

// Writes the keys that FLAC pictures start with, in the same order, so a consumer can read both
// alike. What the item doesn't store is null.
Field PictureOf(const TagPicture& P) {
    Field f = ObjectField("Picture", "picture");
    f.Children.reserve(6);
    f.Add(NullField("Type", "type"));  // covr stores no picture type
    f.Add(NullField("Type name", "type_name"));
    f.Add(P.MIME ? Utf8Field("MIME", "mime", *P.MIME) : NullField("MIME", "mime"));
    f.Add(NullField("Description", "description"));
    f.Add(P.Size ? IntField("Size", "size", std::int64_t(*P.Size)) : NullField("Size", "size"));
    f.Add(P.Offset ? IntField("Offset", "offset", *P.Offset) : NullField("Offset", "offset"));
    return f;
}

// The text of an item as a line shows it.
std::string ItemText(const MP4Item& I) {
    // The order of the tests decides: a picture comes before text, text before an integer, and the
    // byte count is the last resort for items with no decoded value.
    if (I.Picture)
        return (I.Picture->MIME ? *I.Picture->MIME + ", " : std::string()) +
               std::to_string(I.Size) + " bytes";
    if (I.HasText) return I.Text + (I.Cut ? " (cut)" : "");
    if (I.Integer) return std::to_string(*I.Integer);
    // The slash stays even if one side is missing: 3 of 12 gives "3/12", a number alone "3/", a
    // total alone "/12".
    if (I.Number || I.Total)
        return (I.Number ? std::to_string(*I.Number) : "") + "/" +
               (I.Total ? std::to_string(*I.Total) : "");
    return std::to_string(I.Size) + " bytes";
}

}  // namespace

template <>
Section TagSection<ReaderKey::mp4_tags>(const MP4Text& T, bool Read) {
    Section s = MakeSection("MP4 tags", "mp4_tags", Read);
    s.Details = "MP4 items";  // the standard view: those the tags block does not show
    // The text output shows the section only if tags were read and exist; JSON isn't affected by
    // this flag.
    s.InText = Read && T.Exists();
    s.Add(BoolField("Exists", "exists", T.Exists()));
    Shown(s.Add(IntField("Size", "size", T.Size())), BytesText(T.Size()), false);
    // An empty value adds no field at all. The JSON key is also what T.Cut is asked about, so the
    // keys passed below must be the ones it knows. The "(cut)" mark goes into the shown text only.
    const auto text = [&](std::string_view Label, std::string_view Key, const std::string& V) {
        if (V.empty()) return;
        Field& f = s.Add(Utf8Field(Label, Key, V));
        if (T.Cut(Key)) Shown(f, V + " (cut)", false);
    };
    // Tests for presence, so a stored 0 is still written.
    const auto number = [&](std::string_view Label, std::string_view Key,
                            const std::optional<std::uint32_t>& V) {
        if (V) s.Add(IntField(Label, Key, *V));
    };
    text("Title", "title", T.Title());
    text("Artist", "artist", T.Artist());
    text("Album", "album", T.Album());
    text("Album artist", "album_artist", T.AlbumArtist());
    number("Track", "track", T.Track());
    number("Track total", "track_total", T.TrackTotal());
    number("Disc", "disc", T.Disc());
    number("Disc total", "disc_total", T.DiscTotal());
    text("Year", "year", T.Year());
    text("Genre", "genre", T.Genre());
    text("Comment", "comment", T.Comment());
    text("Composer", "composer", T.Composer());
    text("Copyright", "copyright", T.Copyright());
    text("Encoder", "encoder", T.Encoder());

    Field items = ArrayField("Items", "items");
    items.Children.reserve(T.Items().size());
    for (const MP4Item& i : T.Items()) {
        Field& item = items.Add(ObjectField({}, {}));
        item.Children.reserve(10);
        item.Add(Utf8Field("Key", "key", i.Key));
        // Only freeform items have a mean and a name; the others are identified by their key
        // alone.
        if (i.Key == "----") {
            item.Add(Utf8Field("Mean", "mean", i.Mean));
            item.Add(Utf8Field("Name", "name", i.Name));
        }
        item.Add(i.DataType ? IntField("Data type", "data_type", *i.DataType)
                            : NullField("Data type", "data_type"));
        item.Add(IntField("Size", "size", std::int64_t(i.Size)));
        if (i.HasText) {
            item.Add(Utf8Field("Text", "text", i.Text));
            item.Add(BoolField("Cut", "cut", i.Cut));
        }
        if (i.Integer) item.Add(IntField("Value", "value", *i.Integer));
        // Track and disc items have both keys even when a half is missing, which is then null.
        // Other items have neither key.
        if (i.Key == "trkn" || i.Key == "disk") {
            item.Add(i.Number ? IntField("Number", "number", *i.Number)
                              : NullField("Number", "number"));
            item.Add(i.Total ? IntField("Total", "total", *i.Total) : NullField("Total", "total"));
        }
        if (i.Picture) item.Add(PictureOf(*i.Picture));
    }
    s.Add(std::move(JsonOnly(items)));
    JsonOnly(s.Add(BoolField("Items cut", "items_cut", T.ItemsCut())));
    Field warnings = ArrayField("Warnings", "warnings");
    for (const std::string& w : T.Warnings()) warnings.Add(Utf8Field({}, {}, w));
    s.Add(std::move(JsonOnly(warnings)));
    // The text output: a line an item that feeds no field the tags block shows.
    for (const MP4Item& i : T.Items()) {
        if (FeedsField(i)) continue;
        // A freeform item is labelled with its name, since its key "----" is the same for all of
        // them. A picture is tested first, so it is called "Picture" whatever its key.
        const std::string label = i.Picture ? "Picture" : i.Key == "----" ? i.Name : i.Key;
        s.Add(Utf8Field(FieldName(label), {}, ItemText(i))).InJson = false;
    }
    // The warnings are already in the JSON array, so these lines are for the text output only.
    for (const std::string& w : T.Warnings())
        s.Add(Utf8Field("Warning", "warning", w)).InJson = false;
    return s;
}

}  // namespace tagscope
