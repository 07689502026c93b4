#include "readers/APEText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string_view>

#include "platform/BinaryFile.h"
#include "readers/Bytes.h"
#include "readers/File.h"

namespace tagscope {

namespace {

constexpr std::int64_t FooterSize = 32;
constexpr std::size_t KeyLimit = 255;
// A text value is read this far: its UTF-8 is never shorter than its bytes, so a longer
// value is cut anyway (the few bytes more let the cut fall behind a partial character).
constexpr std::size_t ValueReadLimit = TextValueLimit + 4;
// A picture's file name is looked for this far into a "Cover Art (...)" value.
constexpr std::size_t NameLimit = 4096;

using tagscope::LE32;

bool EqualNoCase(std::string_view A, std::string_view B)
{
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return A.size() == B.size() &&
           std::equal(A.begin(), A.end(), B.begin(), [&](char x, char y) { return low(x) == low(y); });
}

bool IsCoverArt(std::string_view Key)
{
    constexpr std::string_view prefix = "Cover Art (";
    return Key.size() > prefix.size() && EqualNoCase(Key.substr(0, prefix.size()), prefix) && Key.back() == ')';
}

constexpr std::array<std::string_view, 10> SlotKeys{
    "Title", "Artist", "Album", "Year", "Genre", "Comment", "Composer", "Copyright", "Track", "Disc"};

int SlotOf(std::string_view Key)
{
    for (std::size_t i = 0; i < SlotKeys.size(); ++i)
        if (EqualNoCase(Key, SlotKeys[i])) return int(i);
    return -1;
}

// "One" 00 "Two": the values of a list, joined.
std::string JoinValues(std::string_view Text)
{
    std::string out;
    out.reserve(Text.size());
    for (const char c : Text) {
        if (c == '\0') out += ValueSeparator;
        else out += c;
    }
    return out;
}

// Reads up to Count bytes at Position, never past End.
std::string ReadAt(BinaryFile& File, std::int64_t Position, std::size_t Count, std::int64_t End)
{
    std::string bytes(std::size_t(std::min<std::int64_t>(std::int64_t(Count), std::max<std::int64_t>(0, End - Position))), '\0');
    File.Seek(Position);
    const std::int64_t got = File.Read(bytes.data(), std::int64_t(bytes.size()));
    bytes.resize(std::size_t(std::max<std::int64_t>(0, got)));
    return bytes;
}

}  // namespace

void APEText::Clear()
{
    FExists = false;
    FVersion = 0;
    FSize = 0;
    for (std::string* s : {&FTitle, &FArtist, &FAlbum, &FYear, &FGenre, &FComment, &FComposer, &FCopyright})
        s->clear();
    FTrack = FTrackTotal = FDisc = FDiscTotal = std::nullopt;
    FItems.clear();
    FItemsCut = false;
    FCutFields.clear();
}

bool APEText::Cut(std::string_view Key) const
{
    return std::find(FCutFields.begin(), FCutFields.end(), Key) != FCutFields.end();
}

bool APEText::LoadFromFile(const std::string& FileName)
{
    Clear();
    try {
        BinaryFile file(FileName);
        return Load(file);
    } catch (const std::exception&) {
        Clear();
        return false;
    }
}

bool APEText::LoadFromFile(File& File)
{
    Clear();
    try {
        BinaryFile file(File);
        return Load(file);
    } catch (const std::exception&) {
        Clear();
        return false;
    }
}

// Footer (and header), 32 bytes, little-endian:
//   off 0  "APETAGEX"   off 8  version (1000 APEv1, 2000 APEv2)
//   off 12 tag size: items + footer   off 16 item count   off 20 flags   off 24 reserved
// Item: value size (4), flags (4; bits 1-2 the type: 0 text, 1 binary, 2 external), key,
// 00, value. The footer is the file's last 32 bytes or stands before a 128-byte "TAG".
bool APEText::Load(BinaryFile& File)
{
    Clear();
    const std::int64_t fileSize = File.Size();
    std::array<std::uint8_t, TrailerSize + FooterSize> tail{};
    const std::int64_t tailAt = std::max<std::int64_t>(0, fileSize - std::int64_t(tail.size()));
    File.Seek(tailAt);
    const std::int64_t got = File.Read(tail.data(), fileSize - tailAt);
    if (got != fileSize - tailAt) return false;
    auto isFooter = [&](std::int64_t At) {
        return At >= tailAt && std::memcmp(tail.data() + (At - tailAt), "APETAGEX", 8) == 0;
    };
    std::int64_t footerAt = fileSize - FooterSize;
    if (!isFooter(footerAt)) {
        const std::int64_t trailerAt = fileSize - TrailerSize;
        if (trailerAt < tailAt || std::memcmp(tail.data() + (trailerAt - tailAt), "TAG", 3) != 0) return true;
        footerAt = trailerAt - FooterSize;
        if (!isFooter(footerAt)) return true;
    }
    const auto footer = std::span<const std::uint8_t>(tail).subspan(std::size_t(footerAt - tailAt), FooterSize);
    FExists = true;
    FVersion = std::int32_t(LE32(footer, 8));
    FSize = std::int32_t(LE32(footer, 12));
    const std::uint32_t count = LE32(footer, 16);
    // APEv1 knows no item types: every value is Windows-1252 text.
    const bool v1 = FVersion == 1000;

    std::array<std::string, SlotKeys.size()> slots;
    std::array<bool, SlotKeys.size()> seen{}, cut{};
    const std::int64_t end = footerAt;
    const std::int64_t size = std::int64_t(std::uint32_t(FSize));
    if (size < FooterSize || size - FooterSize > end) return true;
    std::size_t textLeft = TagTextLimit;
    try {
        // Items are small: let the file layer fetch them in blocks, never past the footer.
        File.LimitReadAhead(end);
        std::int64_t at = end - (size - FooterSize);
        for (std::uint32_t i = 0; i < count && end - at >= 10; ++i) {
            std::array<std::uint8_t, 8> head;
            File.Seek(at);
            if (File.Read(head.data(), 8) != 8) break;
            const std::uint32_t valueSize = LE32(head, 0);
            const std::uint32_t flags = LE32(head, 4);
            std::array<char, KeyLimit + 1> keyBytes;
            File.Seek(at + 8);
            const std::int64_t keyRead = File.Read(keyBytes.data(), std::min<std::int64_t>(std::int64_t(keyBytes.size()), end - (at + 8)));
            const std::string_view keyArea(keyBytes.data(), std::size_t(std::max<std::int64_t>(0, keyRead)));
            const std::size_t zero = keyArea.find('\0');
            if (zero == std::string_view::npos || zero == 0) break;
            const std::int64_t valueAt = at + 8 + std::int64_t(zero) + 1;
            if (std::int64_t(valueSize) > end - valueAt) break;
            at = valueAt + std::int64_t(valueSize);

            APEItem item;
            item.Key = CleanUTF8(keyArea.substr(0, zero));
            const std::uint32_t type = v1 ? 0 : (flags >> 1) & 3;
            item.Type = type == 0 ? APEItem::Kind::Text : type == 2 ? APEItem::Kind::External : APEItem::Kind::Binary;
            item.Size = valueSize;
            const bool listed = FItems.size() < TagEntryLimit;
            if (!listed) FItemsCut = true;
            const int slot = item.Type == APEItem::Kind::Text ? SlotOf(item.Key) : -1;
            if (item.Type != APEItem::Kind::Binary && (slot >= 0 || (listed && textLeft > 0))) {
                const std::string raw = ReadAt(File, valueAt, ValueReadLimit, valueAt + valueSize);
                item.HasText = true;
                item.Text = JoinValues(v1 ? Windows1252ToUTF8(raw) : CleanUTF8(raw));
                item.Cut = CutUTF8(item.Text, TextValueLimit) || raw.size() < valueSize;
                if (slot >= 0) {
                    slots[std::size_t(slot)] = item.Text;
                    seen[std::size_t(slot)] = true;
                    cut[std::size_t(slot)] = item.Cut;
                }
            } else if (item.Type != APEItem::Kind::Binary) {
                item.HasText = true;   // no room left for its text
                item.Cut = true;
            } else if (listed && IsCoverArt(item.Key)) {
                // The picture's file name, then 00, then the picture.
                const std::string head = ReadAt(File, valueAt, NameLimit, valueAt + valueSize);
                if (const std::size_t nul = head.find('\0'); nul != std::string::npos) {
                    item.HasName = true;
                    item.Name = CleanUTF8(std::string_view(head).substr(0, nul));
                }
            }
            if (!listed) continue;
            if (item.HasText) {
                if (CutUTF8(item.Text, textLeft)) item.Cut = true;
                textLeft -= item.Text.size();
            }
            FItems.push_back(std::move(item));
        }
    } catch (const std::exception&) {
        // A failed read ends the walk; what it found stays.
    }
    File.LimitReadAhead(0);
    constexpr std::array<std::string_view, 8> keys{"title", "artist", "album", "year", "genre", "comment", "composer", "copyright"};
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (cut[i]) FCutFields.emplace_back(keys[i]);
    FTitle = slots[0];
    FArtist = slots[1];
    FAlbum = slots[2];
    FYear = slots[3];
    FGenre = slots[4];
    FComment = slots[5];
    FComposer = slots[6];
    FCopyright = slots[7];
    if (seen[8]) {
        const NumberPair n = ParseNumberPair(slots[8]);
        FTrack = n.Number;
        FTrackTotal = n.Total;
    }
    if (seen[9]) {
        const NumberPair n = ParseNumberPair(slots[9]);
        FDisc = n.Number;
        FDiscTotal = n.Total;
    }
    return true;
}

}  // namespace tagscope
