/*
 * Finds the item list (ilst) in the movie box of an MP4 file and turns it into a flat list of
 * items plus ready picked fields such as title, track and genre. Load walks the boxes down to a
 * meta box, ReadMeta finds the list in it, ReadItem decodes one item at a time, and Fill then
 * decides whether the new entry also gives a field. Text fields are kept as indexes into FItems,
 * so that list may only grow at its end while loading. Pictures are stored as offset and size
 * alone, and their bytes are read later from the same file.
 */
#include "readers/PictureData.h"
#include "readers/MP4Text.h"

#include <algorithm>
#include <array>
#include <span>

#include "files/BinaryFile.h"
#include "platform/Text.h"
#include "readers/Bytes.h"
#include "readers/Guarded.h"
#include "readers/UTF8.h"
#include "readers/mp4/Boxes.h"

namespace tagscope {

namespace {

using mp4::Box;
using mp4::Code;

// A data atom: type indicator and locale, then the value.
constexpr std::int64_t DataHeader = 8;

// The type codes of Apple's list of well-known types; others are unknown.
bool KnownDataType(std::uint32_t Type) {
    static constexpr std::uint32_t known[] = {
        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21,
        22, 23, 24, 27, 28, 29, 30, 65, 66, 67, 70, 71, 72, 74, 75, 76, 77, 78, 79, 80, 81};
    return std::find(std::begin(known), std::end(known), Type) != std::end(known);
}

// Items whose implicit (type 0) value some writers store as an integer.
bool IntegerKey(std::uint32_t Key) {
    static constexpr std::uint32_t keys[] = {
        Code("tmpo"), Code("cpil"), Code("pgap"), Code("rtng"), Code("stik"), Code("hdvd"),
        Code("pcst"), Code("tvsn"), Code("tves"), Code("akID"), Code("sfID"), Code("cnID"),
        Code("atID"), Code("plID"), Code("geID"), Code("cmID"), Code("shwm"), Code("gnre")};
    return std::find(std::begin(keys), std::end(keys), Key) != std::end(keys);
}

// Reads the bytes as a big-endian number. Empty input and lengths of 5, 6, 7 or more than 8 bytes
// give no value; ruling out the empty case also keeps the shift by bits - 1 valid.
std::optional<std::int64_t> Integer(std::span<const std::uint8_t> B, bool Signed) {
    if (B.size() != 1 && B.size() != 2 && B.size() != 3 && B.size() != 4 && B.size() != 8)
        return std::nullopt;
    std::uint64_t v = 0;
    for (const std::uint8_t b : B) v = v << 8 | b;
    const unsigned bits = unsigned(B.size()) * 8;
    // Extends the sign to 64 bits: the single byte FF gives v = 255 and bits = 8, and setting all
    // bits from 8 up makes it -1. Eight bytes need no extension, and a shift by 64 would be
    // undefined.
    if (Signed && bits < 64 && (v >> (bits - 1) & 1)) v |= ~std::uint64_t(0) << bits;
    // An unsigned value above INT64_MAX would turn negative in the result type, so it counts as no
    // value.
    if (!Signed && bits == 64 && v > std::uint64_t(INT64_MAX)) return std::nullopt;
    return std::int64_t(v);
}

// A mean or name atom (a full box of text).
std::string FreeformText(mp4::BoxWalk& Walk, const Box& B) {
    // Reads at most 256 bytes of text, so a longer mean or name is kept only in part.
    const auto b = Walk.Payload(B, 256, mp4::FullBoxHeader);
    std::string out;
    AppendCleanUTF8(out, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    return out;
}

// Whether the first box of a file's head is one that an MP4 file starts with.
bool MP4Head(mp4::Blocks& Bytes) {
    // The type stands in bytes 4 to 7, after the 32-bit size, which is not checked here.
    const auto h = Bytes.At(0, 8);
    if (h.size() < 8) return false;
    const std::uint32_t type = BE32(h, 4);
    for (const std::uint32_t t : {Code("ftyp"), Code("moov"), Code("mdat"), Code("free"),
                                  Code("skip"), Code("wide"), Code("pnot")})
        if (type == t) return true;
    return false;
}

}  // namespace

// Load does not reset anything itself, and ReadMeta does nothing once FExists is set, so an object
// must be cleared before it is loaded again.
void MP4Text::Clear() {
    FExists = false;
    FIlstAt = FSize = 0;
    // -1 stands for a field without an item; other values are indexes into FItems.
    FFields.fill(-1);
    FGenreName.clear();
    FTrack.reset();
    FTrackTotal.reset();
    FDisc.reset();
    FDiscTotal.reset();
    FFilled = 0;
    FCutFields.clear();
    FItems.clear();
    FItemsCut = false;
    FTextLeft = TagTextLimit;
    FWarnings.clear();
}

bool MP4Text::LoadFromFile(const std::string& FileName) { return LoadByPath(*this, FileName); }

bool MP4Text::LoadFromFile(File& File) {
    return ClearedOnFailure(*this, [&] {
        BinaryFile file(File);
        return Load(file);
    });
}

bool MP4Text::Load(BinaryFile& File) {
    mp4::Blocks bytes(File);
    // A file of another kind is no failure: the result is true and FExists stays false.
    if (!MP4Head(bytes)) return true;
    bytes.Reach(File.Size());
    std::vector<std::string> walkWarnings;  // of boxes outside the tag: the stream's to tell
    mp4::BoxWalk walk(bytes, walkWarnings);
    walk.Children(0, File.Size(), 0, [&](const Box& Top) {
        if (Top.Type != Code("moov")) return true;
        // A meta box may lie directly in moov or inside udta. Both are tried in file order, and
        // one without an ilst leaves the way open for the next.
        walk.Children(Top.PayloadAt, Top.End, 1, [&](const Box& B) {
            if (B.Type == Code("meta")) ReadMeta(bytes, B, 2);
            if (B.Type == Code("udta"))
                walk.Children(B.PayloadAt, B.End, 2, [&](const Box& U) {
                    if (U.Type == Code("meta")) ReadMeta(bytes, U, 3);
                    return true;
                });
            return true;
        });
        return false;  // the first moov is the file's
    });
    return true;
}

void MP4Text::ReadMeta(mp4::Blocks& Bytes, const Box& Meta, int Depth) {
    if (FExists) return;  // the first ilst only
    mp4::BoxWalk walk(Bytes, FWarnings);
    // A full box, but some QuickTime writers leave out the version and flags: then its
    // payload starts with a box (hdlr) at once.
    const auto h = walk.Payload(Meta, 8);
    const bool bare = h.size() == 8 && BE32(h, 4) == Code("hdlr");
    const std::int64_t from = Meta.PayloadAt + (bare ? 0 : mp4::FullBoxHeader);
    walk.Children(from, Meta.End, Depth + 1, [&](const Box& B) {
        if (B.Type != Code("ilst")) return true;
        FExists = true;
        FIlstAt = B.At;
        // The size includes the header of the ilst box, in keeping with FIlstAt, which points to
        // that header.
        FSize = B.End - B.At;
        FItems.reserve(std::min<std::size_t>(TagEntryLimit, 32));  // a usual tag's items
        walk.Children(B.PayloadAt, B.End, Depth + 2, [&](const Box& Item) {
            ReadItem(walk, Item, Depth + 3);
            // Once the entry limit is hit, the remaining items are not walked.
            return !FItemsCut;
        });
        return false;
    });
}

// Adds one entry for each usable data atom, so a covr item with three pictures gives three entries
// under the same key. A mean or name applies to the data atoms that follow it within the item.
void MP4Text::ReadItem(mp4::BoxWalk& Walk, const Box& Item, int Depth) {
    std::string mean, name;
    bool anyData = false;
    std::array<char, 8> keyText;
    const std::string_view key(keyText.data(), mp4::TypeText(Item.Type, keyText));
    const auto add = [&]() -> MP4Item* {
        if (FItems.size() >= TagEntryLimit) {
            FItemsCut = true;
            return nullptr;
        }
        // The returned pointer holds only until the next entry is added, since FItems may move its
        // storage when it grows.
        MP4Item& item = FItems.emplace_back(key);
        // Only freeform items have these.
        if (!mean.empty()) item.Mean = mean;
        if (!name.empty()) item.Name = name;
        return &item;
    };
    Walk.Children(Item.PayloadAt, Item.End, Depth, [&](const Box& B) {
        if (B.Type == Code("mean")) {
            mean = FreeformText(Walk, B);
            return true;
        }
        if (B.Type == Code("name")) {
            name = FreeformText(Walk, B);
            return true;
        }
        if (B.Type != Code("data")) return true;
        // Set before the length check, so an item whose only data atom is too short gets a warning
        // but no empty entry.
        anyData = true;
        if (B.PayloadSize() < DataHeader) {
            Walk.Warn(mp4::Words({"a data atom of item \"", key, "\" shorter than 16 bytes"}));
            return true;
        }
        MP4Item* item = add();
        if (!item) return false;
        const auto d = Walk.Payload(B, DataHeader);
        const std::uint32_t type = d.size() >= 4 ? BE32(d, 0) : 0;
        item->DataType = type;
        const std::int64_t at = B.PayloadAt + DataHeader;
        const std::int64_t size = B.End - at;
        item->Size = std::uint64_t(size);
        const auto small = [&] { return Walk.Payload(B, 8, DataHeader); };
        if (!KnownDataType(type)) {
            Walk.Warn(mp4::Words({"a data atom of item \"", key, "\" of unknown type ", type,
                                  "; its value is not read"}));
        } else if (Item.Type == Code("covr") &&
                   (type == 0 || type == 13 || type == 14 || type == 27)) {
            TagPicture& p = item->Picture.emplace();
            if (type == 13) p.MIME = "image/jpeg";
            if (type == 14) p.MIME = "image/png";
            if (type == 27) p.MIME = "image/bmp";
            p.Size = std::uint64_t(size);
            p.Offset = at;
        } else if (type == 1 || type == 2 || type == 4 || type == 5) {
            const bool utf16 = type == 2 || type == 5;
            // Each two-byte UTF-16 unit gives at least one byte of UTF-8, so twice the limit in
            // bytes is enough to fill it, and the 4 extra bytes let the text run past it. With 100
            // bytes of text left and a UTF-16 value of 1000 bytes, 204 bytes are read.
            const std::size_t want = std::min<std::size_t>(
                std::size_t(size), (utf16 ? 2 : 1) * std::min(TextValueLimit, FTextLeft) + 4);
            // The value in place where a block holds it, else copied out.
            std::string copy;
            std::string_view raw;
            if (std::int64_t(want) <= mp4::Blocks::BlockSize) {
                const auto b = Walk.Bytes().At(at, std::int64_t(want));
                raw = {reinterpret_cast<const char*>(b.data()), b.size()};
            } else {
                copy.resize(want);
                // The second resize drops the part that a short read did not fill.
                copy.resize(std::size_t(Walk.Bytes().Copy(at, copy.data(), std::int64_t(want))));
                raw = copy;
            }
            item->HasText = true;
            if (utf16)
                AppendUTF16(item->Text, raw, true);
            else
                AppendCleanUTF8(item->Text, raw);
            // CutUTF8 has to come first: the other way round, || would skip it for a value read
            // only in part, and the text would stay over the limit.
            item->Cut = CutUTF8(item->Text, std::min(TextValueLimit, FTextLeft)) ||
                        want < std::size_t(size);
            // The text budget is shared by all items of the tag. The subtraction relies on the cut
            // above, which keeps the text within FTextLeft.
            FTextLeft -= item->Text.size();
        } else if ((Item.Type == Code("trkn") || Item.Type == Code("disk")) && type == 0) {
            const auto v = small();
            if (v.size() >= 6) {
                // The number is in bytes 2 and 3, the total in bytes 4 and 5: 00 00 00 03 00 0C
                // reads as 3 of 12. A zero means not given and leaves the value unset.
                if (const std::uint16_t n = BE16(v, 2)) item->Number = n;
                if (const std::uint16_t t = BE16(v, 4)) item->Total = t;
            } else {
                Walk.Warn(mp4::Words({"a \"", key, "\" item of ", size,
                                      " bytes, too few for a number and a total"}));
            }
        } else if (type == 21 || type == 22 || (type == 0 && IntegerKey(Item.Type))) {
            // Only type 21 is signed; type 22 and the implicit type are read as unsigned. A longer
            // value keeps its entry without an integer.
            if (size <= 8) item->Integer = Integer(small(), type == 21);
        }
        // Fill looks at the finished entry, so it must come after the value is decoded.
        Fill(FItems.size() - 1, Item.Type);
        return true;
    });
    // An item without any data atom still gets an entry, so that its key shows in the list.
    if (!anyData && !FItemsCut) add();
}

const std::string& MP4Text::NoText() {
    static const std::string none;
    return none;
}

void MP4Text::Fill(std::size_t Index, std::uint32_t Type) {
    const MP4Item& item = FItems[Index];
    // The text fields by the item's type as stored, in the order of FFields (\251 is ©).
    static constexpr std::uint32_t TextKeys[] = {
        Code("\251nam"), Code("\251ART"), Code("\251alb"), Code("aART"), Code("\251day"),
        Code("\251gen"), Code("\251cmt"), Code("\251wrt"), Code("cprt"), Code("\251too")};
    // Runs parallel to TextKeys and FFields: a new field needs the same place in all three, and
    // the genre must stay at index 5, which the gnre case uses.
    static constexpr std::string_view FieldNames[] = {
        "title", "artist",  "album",    "album_artist", "year",
        "genre", "comment", "composer", "copyright",    "encoder"};
    if (item.HasText) {
        const auto* key = std::find(std::begin(TextKeys), std::end(TextKeys), Type);
        if (key != std::end(TextKeys)) {
            // The first item of a key gives the field.
            const auto field = std::size_t(key - std::begin(TextKeys));
            // For the album, index 2, the mask is 4: a second album item finds the bit set and
            // stays a plain entry. The bit also outlasts the reset of FFields[5] below, so a later
            // genre text cannot take the field again.
            if (FFilled >> field & 1u) return;
            FFilled |= 1u << field;
            FFields[field] = std::int32_t(Index);
            if (item.Cut) FCutFields.emplace_back(FieldNames[field]);
            return;
        }
    }
    switch (Type) {
    case Code("gnre"):
        // A genre item's text, stored before, is given up for the number only when empty.
        if (item.Integer && Genre().empty() && *item.Integer >= 1 &&
            *item.Integer <= StandardGenreCount) {
            // Stored genre numbers start at 1 and the name table at 0, so a stored 18 asks for
            // name 17. The range check above keeps the index inside the table.
            FGenreName = GenreName(int(*item.Integer - 1));
            FFields[5] = -1;
        }
        break;
    case Code("trkn"):
        // Number and total are taken from the same item, the first that has either of them; they
        // are never combined from two items.
        if (!FTrack && !FTrackTotal) {
            FTrack = item.Number;
            FTrackTotal = item.Total;
        }
        break;
    case Code("disk"):
        if (!FDisc && !FDiscTotal) {
            FDisc = item.Number;
            FDiscTotal = item.Total;
        }
        break;
    default: break;
    }
}

// Key is one of the names in FieldNames. Only the item that gave the field counts, not later ones
// with the same key.
bool MP4Text::Cut(std::string_view Key) const {
    return std::find(FCutFields.begin(), FCutFields.end(), Key) != FCutFields.end();
}

// Gives the text of the first match in file order, ignoring ASCII case; a matching item without
// text is passed over.
std::optional<std::string> MP4Text::Freeform(std::string_view Name) const {
    for (const MP4Item& i : FItems)
        // The name's length first: it sets aside nearly every item at once.
        if (i.Name.size() == Name.size() && i.Key == "----" && i.HasText &&
            EqualNoCaseAscii(i.Mean, "com.apple.iTunes") && EqualNoCaseAscii(i.Name, Name))
            return i.Text;
    return std::nullopt;
}

// Number counts from 1, so 0 finds nothing. File must be the one the tag was loaded from, as the
// stored offsets refer to it. On failure Out is left empty.
bool MP4Text::PictureBytes(File& File, std::size_t Number, std::string& Out) const {
    Out.clear();
    std::size_t n = 0;
    for (const MP4Item& i : FItems) {
        // The count goes up only for entries with a picture, because || stops at the first test
        // for the others.
        if (!i.Picture || ++n != Number) continue;
        const std::int64_t at = *i.Picture->Offset;
        const std::uint64_t size = *i.Picture->Size;
        // Comparing with the space left avoids an overflow in at + size, and the test of at before
        // it keeps that space from being negative. In a file of 1000 bytes, a picture of 200 bytes
        // at 900 is refused, as only 100 remain.
        if (at < 0 || at > File.Size() || size > std::uint64_t(File.Size() - at)) return false;
        try {
            Out.resize(std::size_t(size));
            if (File.Read(at, Out.data(), std::int64_t(size)) == std::int64_t(size)) return true;
        } catch (const std::exception&) {}
        // Reached after a short read or an exception, such as when memory for the picture cannot
        // be had.
        Out.clear();
        return false;
    }
    return false;
}

// Entry: the place of the covr item among the items; PictureBytes counts covr pictures from 1.
template <>
PictureError PictureDataOf<ReaderKey::mp4_tags>(File& F, std::size_t Entry, const PictureSink& Out) {
    MP4Text tags;
    if (!tags.LoadFromFile(F)) return "The file could not be read.";
    const std::vector<MP4Item>& items = tags.Items();
    if (Entry >= items.size() || !items[Entry].Picture) return std::string(NoPictureThere);
    // Turns the place among all items into a picture number: with a title and two pictures, Entry
    // 2 becomes picture 2.
    std::size_t number = 0;
    for (std::size_t i = 0; i <= Entry; ++i)
        if (items[i].Picture) ++number;
    std::string bytes;
    if (!tags.PictureBytes(F, number, bytes))
        return "The picture is cut short, or its stated size does not hold.";
    // An empty picture counts as success, but the sink is not called for it.
    if (!bytes.empty() &&
        !Out(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
        return std::string(OutputFailedError);
    return {};
}

}  // namespace tagscope
