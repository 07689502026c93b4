#include "readers/APEText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include "files/BinaryFile.h"
#include "readers/Bytes.h"
#include "files/File.h"
#include "platform/Text.h"
#include "readers/Guarded.h"
#include "readers/PictureData.h"
#include "readers/ape/TrailingTags.h"
#include "readers/UTF8.h"
#include "readers/ape/Footer.h"

namespace tagscope {

namespace {

constexpr std::size_t KeyLimit = 255;
// A text value is read this far: its UTF-8 is never shorter than its bytes, so a longer
// value is cut anyway (the few bytes more let the cut fall behind a partial character).
constexpr std::size_t ValueReadLimit = TextValueLimit + 4;
// A picture's file name is looked for this far into a "Cover Art (...)" value.
constexpr std::size_t NameLimit = 4096;

using tagscope::LE32;

bool IsCoverArt(std::string_view Key) {
    constexpr std::string_view prefix = "Cover Art (";
    return Key.size() > prefix.size() && EqualNoCaseAscii(Key.substr(0, prefix.size()), prefix) &&
           Key.back() == ')';
}

// "Cover Art (TYPE)": the ID3v2 picture type of each TYPE, in that list's order.
std::optional<std::uint8_t> CoverType(std::string_view Key) {
    constexpr std::array<std::string_view, 21> types{"Other",
                                                     "Icon",
                                                     "Other Icon",
                                                     "Front",
                                                     "Back",
                                                     "Leaflet",
                                                     "Media",
                                                     "Lead Artist",
                                                     "Artist",
                                                     "Conductor",
                                                     "Band",
                                                     "Composer",
                                                     "Lyricist",
                                                     "Recording Location",
                                                     "During Recording",
                                                     "During Performance",
                                                     "Video Capture",
                                                     "Fish",
                                                     "Illustration",
                                                     "Band Logotype",
                                                     "Publisher Logotype"};
    const std::string_view type = Key.substr(11, Key.size() - 12);
    for (std::size_t i = 0; i < types.size(); ++i)
        if (EqualNoCaseAscii(type, types[i])) return std::uint8_t(i);
    return std::nullopt;
}

// APE stores no MIME type: the file name's extension tells it.
std::optional<std::string> MIMEOfName(std::string_view Name) {
    const std::size_t dot = Name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view ext = Name.substr(dot + 1);
    constexpr std::array<std::pair<std::string_view, std::string_view>, 6> known{
        {{"jpg", "image/jpeg"},
         {"jpeg", "image/jpeg"},
         {"png", "image/png"},
         {"gif", "image/gif"},
         {"bmp", "image/bmp"},
         {"webp", "image/webp"}}};
    for (const auto& [e, mime] : known)
        if (EqualNoCaseAscii(ext, e)) return std::string(mime);
    return std::nullopt;
}

// Two keys name the album's artist, "Album Artist" (foobar2000, Mp3tag) and "AlbumArtist".
constexpr std::array<std::string_view, 12> SlotKeys{
    "Title",    "Artist",    "Album", "Year", "Genre",        "Comment",
    "Composer", "Copyright", "Track", "Disc", "Album Artist", "AlbumArtist"};
constexpr std::size_t TrackSlot = 8;
constexpr std::size_t DiscSlot = 9;
constexpr std::size_t AlbumArtistSlot = 10;
constexpr std::size_t SlotCount = AlbumArtistSlot + 1;

// A key's length and its first and last letters in lower case: no two slot keys share them,
// so one comparison tells whether a key is a slot's.
constexpr std::uint32_t KeySign(std::string_view Key) {
    return std::uint32_t(Key.size()) << 16 | std::uint32_t(std::uint8_t(Key.front()) | 0x20U) << 8 |
           (std::uint8_t(Key.back()) | 0x20U);
}

// Bytes [At, At + sizeof(Word)) of Text as one word.
template <class Word>
Word WordAt(const char* Text, std::size_t At) {
    Word w = 0;
    std::memcpy(&w, Text + At, sizeof(Word));
    return w;
}

// A key is compared as its first and its last word, which may overlap: 4 bytes each for a key
// of at most 8, else 8. The slot keys hold letters and spaces only, so bit 5 set in every byte
// of both sides compares them without case (a byte 00, the only other that meets a space so,
// ends the key before it).
struct SlotKey {
    std::uint32_t Sign = 0;
    std::array<char, 16> Bytes{};  // the key, bit 5 set in each byte
};

constexpr auto SlotTable = [] {
    std::array<SlotKey, SlotKeys.size()> out{};
    for (std::size_t i = 0; i < SlotKeys.size(); ++i) {
        out[i].Sign = KeySign(SlotKeys[i]);
        for (std::size_t c = 0; c < SlotKeys[i].size() && c < out[i].Bytes.size(); ++c)
            out[i].Bytes[c] = char(SlotKeys[i][c] | 0x20);
    }
    return out;
}();

constexpr bool SlotTableFits() {
    for (std::size_t i = 0; i < SlotTable.size(); ++i) {
        if (SlotKeys[i].size() < 4 || SlotKeys[i].size() > 16) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (SlotTable[i].Sign == SlotTable[j].Sign) return false;
    }
    return true;
}
static_assert(SlotTableFits(), "two slot keys of one sign, or one too short or long for two words");

template <class Word>
bool SameKey(std::string_view Key, const SlotKey& Slot) {
    constexpr Word bit5 = Word(0x2020202020202020U);
    const std::size_t last = Key.size() - sizeof(Word);
    return (WordAt<Word>(Key.data(), 0) | bit5) == WordAt<Word>(Slot.Bytes.data(), 0) &&
           (WordAt<Word>(Key.data(), last) | bit5) == WordAt<Word>(Slot.Bytes.data(), last);
}

int SlotOf(std::string_view Key) {
    if (Key.empty()) return -1;
    const std::uint32_t sign = KeySign(Key);
    for (std::size_t i = 0; i < SlotTable.size(); ++i) {
        if (SlotTable[i].Sign != sign) continue;
        const bool same = Key.size() <= 8 ? SameKey<std::uint32_t>(Key, SlotTable[i])
                                          : SameKey<std::uint64_t>(Key, SlotTable[i]);
        return same ? int(std::min(i, AlbumArtistSlot)) : -1;
    }
    return -1;
}

// Bytes that pass as they are in every encoding an item may have: ASCII without a 00 (which
// separates the values of a list). Most keys and values are.
bool PlainASCII(std::string_view Bytes) {
    // Word by word; a byte of 00 borrows in the subtraction and sets its high bit. The last
    // word may overlap the one before.
    const auto plain = [](auto Word) {
        using W = decltype(Word);
        constexpr W ones = W(0x0101010101010101U), highs = W(0x8080808080808080U);
        return ((Word | (Word - ones)) & highs) == 0;
    };
    const std::size_t n = Bytes.size();
    if (n >= 8) {
        for (std::size_t at = 0; at + 8 < n; at += 8)
            if (!plain(WordAt<std::uint64_t>(Bytes.data(), at))) return false;
        return plain(WordAt<std::uint64_t>(Bytes.data(), n - 8));
    }
    if (n >= 4)
        return plain(WordAt<std::uint32_t>(Bytes.data(), 0)) &&
               plain(WordAt<std::uint32_t>(Bytes.data(), n - 4));
    for (const char c : Bytes)
        if (c == 0 || static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// "One" 00 "Two": the values of a list, joined.
void JoinValues(std::string& Text) {
    std::size_t zero = Text.find('\0');
    if (zero == std::string::npos) return;
    std::string out;
    out.reserve(Text.size() + 8);
    std::size_t from = 0;
    for (; zero != std::string::npos; zero = Text.find('\0', from)) {
        out.append(Text, from, zero - from);
        out += ValueSeparator;
        from = zero + 1;
    }
    out.append(Text, from, std::string::npos);
    Text = std::move(out);
}

// Bytes of the file before End, taken where they are held in memory (the file's windows or
// the read-ahead), read into a buffer of its own otherwise. A view lasts until the next one.
class Region {
public:
    // When the bytes from Start to End are held (a tag in the file's last window), every view
    // is cut from them.
    Region(BinaryFile& File, std::int64_t Start, std::int64_t End) : FFile(File), FEnd(End) {
        File.Seek(Start);
        std::int64_t held = 0;
        if (const unsigned char* bytes = File.Held(held); bytes && held >= End - Start) {
            FHeld = reinterpret_cast<const char*>(bytes);
            FHeldAt = Start;
        }
    }

    // Up to Count bytes at Position, never past End.
    std::string_view At(std::int64_t Position, std::size_t Count) {
        Count = std::size_t(std::min<std::int64_t>(std::int64_t(Count),
                                                   std::max<std::int64_t>(0, FEnd - Position)));
        if (Count == 0) return {};
        if (FHeld && Position >= FHeldAt)
            return std::string_view(FHeld + (Position - FHeldAt), Count);
        return Fetch(Position, Count);
    }

private:
    std::string_view Fetch(std::int64_t Position, std::size_t Count) {
        FFile.Seek(Position);
        std::int64_t held = 0;
        if (const unsigned char* bytes = FFile.Held(held); bytes && held >= std::int64_t(Count))
            return std::string_view(reinterpret_cast<const char*>(bytes), Count);
        FBuffer.resize(Count);
        const std::int64_t got = FFile.Read(FBuffer.data(), std::int64_t(Count));
        return std::string_view(FBuffer.data(), std::size_t(std::max<std::int64_t>(0, got)));
    }

    BinaryFile& FFile;
    std::int64_t FEnd;
    const char* FHeld = nullptr;
    std::int64_t FHeldAt = 0;
    std::string FBuffer;
};

}  // namespace

void APEText::Clear() {
    FExists = false;
    FVersion = 0;
    FSize = 0;
    for (std::size_t i = 0; i < FFields.size(); ++i) {
        FOwnFields[i].clear();
        FFields[i] = &FOwnFields[i];
    }
    FTrack = FTrackTotal = FDisc = FDiscTotal = std::nullopt;
    FItems.clear();
    FItemsCut = false;
    FCutFields.clear();
}

bool APEText::Cut(std::string_view Key) const {
    return std::find(FCutFields.begin(), FCutFields.end(), Key) != FCutFields.end();
}

bool APEText::LoadFromFile(const std::string& FileName) { return LoadByPath(*this, FileName); }

bool APEText::LoadFromFile(File& File) {
    return ClearedOnFailure(*this, [&] {
        BinaryFile file(File);
        return Load(file);
    });
}

// Footer: see Footer.h. Item: value size (4), flags (4; bits 1-2 the type: 0 text, 1 binary, 2 external), key,
// 00, value. The footer is the file's last 32 bytes or stands before a 128-byte "TAG", or
// before a Lyrics3v2 block that stands before it.
bool APEText::Load(BinaryFile& File) {
    Clear();
    const TrailingTags tags = FindTrailingTags(File);
    const std::int64_t footerAt = tags.APEFooterAt;
    if (footerAt < 0) return true;
    const ape::Footer footer = ape::DecodeFooter(tags.APEFooter);
    FExists = true;
    FVersion = std::int32_t(footer.Version);
    FSize = std::int32_t(footer.TagSize);
    const std::uint32_t count = footer.ItemCount;
    // APEv1 knows no item types: every value is Windows-1252 text.
    const bool v1 = FVersion == 1000;

    // Each field's last item: its place in FItems, or -1 when FOwnFields (the slot's own
    // string, for Track and Disc a local one) holds the text because the item keeps less of it.
    std::array<int, SlotCount> source{};
    source.fill(-1);
    std::array<std::string, 2> numbers;  // Track, Disc
    std::array<bool, SlotCount> seen{}, cut{};
    const auto own = [&](std::size_t Slot) -> std::string& {
        if (Slot == TrackSlot || Slot == DiscSlot) return numbers[Slot - TrackSlot];
        return FOwnFields[Slot == AlbumArtistSlot ? 8 : Slot];
    };
    const std::int64_t end = footerAt;
    const std::int64_t size = footer.TagSize;
    if (!footer.SizeHoldsFooter() || size - ape::FooterSize > end) return true;
    std::size_t textLeft = TagTextLimit;
    // Room for the items the footer counts, as many as its size can hold (an item takes 11
    // bytes at least), up to the few dozen a tag has.
    FItems.reserve(std::size_t(std::min<std::int64_t>({std::int64_t(count), size / 11, 32})));
    // An item past the listed ones is read into this one and dropped.
    APEItem spare;
    // Whether FItems' last item is still being read: a failed read drops it.
    bool reading = false;
    try {
        // Items are small: let the file layer fetch them in blocks, never past the footer.
        File.LimitReadAhead(end);
        std::int64_t at = end - (size - ape::FooterSize);
        Region region(File, at, end);
        for (std::uint32_t i = 0; i < count && end - at >= 10; ++i) {
            const std::string_view head = region.At(at, 8);
            if (head.size() != 8) break;
            const std::span<const std::uint8_t> headBytes(
                reinterpret_cast<const std::uint8_t*>(head.data()), 8);
            const std::uint32_t valueSize = LE32(headBytes, 0);
            const std::uint32_t flags = LE32(headBytes, 4);
            const std::string_view keyArea = region.At(at + 8, KeyLimit + 1);
            const std::size_t zero = keyArea.find('\0');
            if (zero == std::string_view::npos || zero == 0) break;
            const std::int64_t valueAt = at + 8 + std::int64_t(zero) + 1;
            if (std::int64_t(valueSize) > end - valueAt) break;
            at = valueAt + std::int64_t(valueSize);

            const bool listed = FItems.size() < TagEntryLimit;
            if (!listed) FItemsCut = true;
            APEItem& item = listed ? FItems.emplace_back() : (spare = APEItem{});
            reading = listed;
            const std::string_view key = keyArea.substr(0, zero);
            if (PlainASCII(key))
                item.Key.append(key);
            else
                AppendCleanUTF8(item.Key, key);
            const std::uint32_t type = v1 ? 0 : (flags >> 1) & 3;
            item.Type = type == 0   ? APEItem::Kind::Text
                        : type == 2 ? APEItem::Kind::External
                                    : APEItem::Kind::Binary;
            item.Size = valueSize;
            const int slot = item.Type == APEItem::Kind::Text ? SlotOf(item.Key) : -1;
            if (item.Type != APEItem::Kind::Binary && (slot >= 0 || (listed && textLeft > 0))) {
                const std::string_view raw =
                    region.At(valueAt, std::min<std::size_t>(ValueReadLimit, valueSize));
                item.HasText = true;
                if (PlainASCII(raw)) {
                    item.Text.append(raw);
                } else {
                    if (v1)
                        AppendWindows1252(item.Text, raw);
                    else
                        AppendCleanUTF8(item.Text, raw);
                    JoinValues(item.Text);
                }
                item.Cut = CutUTF8(item.Text, TextValueLimit) || raw.size() < valueSize;
                if (slot >= 0) {
                    const auto s = std::size_t(slot);
                    seen[s] = true;
                    cut[s] = item.Cut;
                    // The field takes the item's text where the item keeps all of it.
                    source[s] =
                        listed && item.Text.size() <= textLeft ? int(FItems.size() - 1) : -1;
                    if (source[s] < 0) {
                        if (listed)
                            own(s) = item.Text;
                        else
                            own(s) = std::move(item.Text);
                    }
                }
            } else if (item.Type != APEItem::Kind::Binary) {
                item.HasText = true;  // no room left for its text
                item.Cut = true;
            } else if (listed && IsCoverArt(item.Key)) {
                // The picture's file name, then 00, then the picture.
                const std::string_view name =
                    region.At(valueAt, std::min<std::size_t>(NameLimit, valueSize));
                TagPicture& p = item.Picture.emplace();
                p.Type = CoverType(item.Key);
                if (const std::size_t nul = name.find('\0'); nul != std::string_view::npos) {
                    item.HasName = true;
                    AppendCleanUTF8(item.Name, name.substr(0, nul));
                    p.MIME = MIMEOfName(item.Name);
                    p.Description = item.Name;
                    p.Size = valueSize - nul - 1;
                    p.Offset = valueAt + std::int64_t(nul) + 1;
                }
            }
            reading = false;
            if (!listed) continue;
            if (item.HasText) {
                if (CutUTF8(item.Text, textLeft)) item.Cut = true;
                textLeft -= item.Text.size();
            }
        }
    } catch (const std::exception&) {
        // A failed read ends the walk; what it found stays.
        if (reading) {
            FItems.pop_back();
            for (int& from : source)
                if (from == int(FItems.size())) from = -1;
        }
    }
    File.LimitReadAhead(0);
    constexpr std::array<std::string_view, 8> keys{"title", "artist",  "album",    "year",
                                                   "genre", "comment", "composer", "copyright"};
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (cut[i]) FCutFields.emplace_back(keys[i]);
    if (cut[AlbumArtistSlot]) FCutFields.emplace_back("album_artist");
    // FItems holds all its items now: pointers into it stay.
    const auto text = [&](std::size_t Slot) -> const std::string& {
        return source[Slot] >= 0 ? FItems[std::size_t(source[Slot])].Text : own(Slot);
    };
    for (std::size_t i = 0; i < 8; ++i) FFields[i] = &text(i);
    FFields[8] = &text(AlbumArtistSlot);
    if (seen[TrackSlot]) {
        const NumberPair n = ParseNumberPair(text(TrackSlot));
        FTrack = n.Number;
        FTrackTotal = n.Total;
    }
    if (seen[DiscSlot]) {
        const NumberPair n = ParseNumberPair(text(DiscSlot));
        FDisc = n.Number;
        FDiscTotal = n.Total;
    }
    return true;
}

template <>
PictureError PictureDataOf<ReaderKey::ape>(File& F, std::size_t Entry, const PictureSink& Out) {
    APEText tag;
    if (!tag.LoadFromFile(F)) return "The file could not be read.";
    if (Entry >= tag.Items().size() || !tag.Items()[Entry].Picture)
        return std::string(NoPictureThere);
    const TagPicture& p = *tag.Items()[Entry].Picture;
    if (!p.Offset || !p.Size)
        return "The picture's item stores no file name ending in its first 4,096 bytes, so where "
               "its data starts is not known.";
    return CopyStoredPicture(F, *p.Offset, *p.Size, Out);
}

}  // namespace tagscope
