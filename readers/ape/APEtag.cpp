#include "readers/APEtag.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>

#include "files/BinaryFile.h"
#include "platform/Text.h"
#include "readers/Bytes.h"
#include "readers/ExactText.h"
#include "readers/Guarded.h"
#include "readers/ape/Footer.h"

using tagscope::BinaryFile;
using tagscope::TrackNumber;
using tagscope::Trim;
using tagscope::TrimView;
using tagscope::ValueLimit;
using tagscope::WideCharToAnsi;

namespace {

constexpr std::array<std::string_view, 8> FieldNames{"Title", "Artist", "Album",   "Track",
                                                     "Year",  "Genre",  "Comment", "Copyright"};

using tagscope::LE32;
using tagscope::TrailerSize;
using tagscope::ape::FooterSize;  // an ID3v1 tag behind the APE tag
// The tail that holds both the "TAG" probe and a footer standing before a trailer.
constexpr std::int64_t TailSize = TrailerSize + FooterSize;
// Longest key of the table: a trimmed key longer than this can never match.
constexpr std::size_t KeyLimit =
    std::max_element(FieldNames.begin(), FieldNames.end(),
                     [](std::string_view a, std::string_view b) { return a.size() < b.size(); })
        ->size();

// The footer's fields as the reader takes them: signed 32-bit.
struct TagInfo {
    bool Marked = false;  // "APETAGEX"
    std::int32_t Version = 0;
    std::int32_t Size = 0;
    std::int32_t ItemCount = 0;
    std::uint8_t DataShift = 0;
    std::int64_t FileSize = 0;
    // Where the values of the table's eight keys go: the reader's own texts, which keep their
    // room from one file to the next.
    std::array<std::string*, 8> Field{};
};

// The footer's layout: Footer.h.
void DecodeFooter(std::span<const std::uint8_t> B, TagInfo& Tag) {
    const tagscope::ape::Footer footer = tagscope::ape::DecodeFooter(B);
    Tag.Marked = footer.Marked();
    Tag.Version = std::int32_t(footer.Version);
    Tag.Size = std::int32_t(footer.TagSize);
    Tag.ItemCount = std::int32_t(footer.ItemCount);
}

// Reads the "TAG" probe at FileSize - 128 and the footer before it or at the very end,
// both out of one read of the file's last 160 bytes.
bool ReadFooter(tagscope::File& File, TagInfo& Tag) {
    BinaryFile file(File);
    Tag.FileSize = file.Size();
    const std::int64_t probeAt = Tag.FileSize - TrailerSize;
    if (probeAt < 0) return false;

    std::array<std::uint8_t, TailSize> tail{};
    const std::int64_t tailAt = std::max<std::int64_t>(0, Tag.FileSize - TailSize);
    file.LimitReadAhead(Tag.FileSize);
    file.Seek(tailAt);
    const std::int64_t got = file.Read(tail.data(), Tag.FileSize - tailAt);
    // Bytes of the tail available from an absolute position on.
    auto available = [&](std::int64_t at) { return tailAt + got - at; };

    if (available(probeAt) < 3) return false;
    if (tagscope::IsID3v1Trailer(std::span(tail).subspan(std::size_t(probeAt - tailAt), 3)))
        Tag.DataShift = TrailerSize;

    const std::int64_t footerAt = Tag.FileSize - Tag.DataShift - FooterSize;
    if (footerAt < 0) return false;
    if (available(footerAt) < FooterSize) return false;
    DecodeFooter(std::span(tail).subspan(std::size_t(footerAt - tailAt), FooterSize), Tag);
    return true;
}

// Only as much of a key as the whole-text compare against FieldNameTable can use: codes
// 0..32 at the start are skipped, then the first KeyLimit bytes are kept; a byte above 32
// further on means the trimmed key is too long for any entry.
class KeyMatcher {
public:
    void Add(std::uint8_t C) {
        FEmpty = false;
        if (FLength == 0 && C <= 32) return;
        if (FLength < KeyLimit) {
            FKept[FLength++] = char(C);
        } else if (C > 32) {
            FTooLong = true;
        }
    }
    bool TooLong() const { return FTooLong; }
    // No key byte at all: the 0 byte came first.
    bool Empty() const { return FEmpty; }
    // The table slot (0..7) that the whole key equals, or -1.
    int Slot() const {
        if (FTooLong) return -1;
        const std::string_view key = TrimView(std::string_view(FKept.data(), FLength));
        int slot = -1;
        for (std::size_t i = 0; i < FieldNames.size(); ++i)
            if (tagscope::EqualNoCaseAscii(key, FieldNames[i])) slot = int(i);
        return slot;
    }

private:
    std::array<char, KeyLimit> FKept;
    std::size_t FLength = 0;
    bool FTooLong = false;
    bool FEmpty = true;
};

// Reads the key up to and including its 0 byte; false when the file ends first. Key bytes in
// memory already are scanned where they lie; a short key comes out of the read-ahead window;
// a long one is scanned in larger direct reads.
bool ReadKey(BinaryFile& File, std::int64_t TagEnd, KeyMatcher& Key) {
    std::int64_t held = 0;
    if (const std::uint8_t* bytes = File.Held(held)) {
        const auto* zero =
            static_cast<const std::uint8_t*>(std::memchr(bytes, 0, std::size_t(held)));
        const std::int64_t used = zero ? zero - bytes : held;
        for (std::int64_t i = 0; i < used && !Key.TooLong(); ++i) Key.Add(bytes[i]);
        File.Seek(File.Position() + used + (zero ? 1 : 0));
        if (zero) return true;
    }
    constexpr std::int64_t FirstBlock = 256;
    constexpr std::int64_t LongBlock = 16384;
    std::array<std::uint8_t, LongBlock> block;
    for (std::int64_t size = FirstBlock;; size = LongBlock) {
        const std::int64_t at = File.Position();
        // Inside the tag area a block stops at its end, so nothing past it is fetched.
        const std::int64_t want = at < TagEnd ? std::min(size, TagEnd - at) : FirstBlock;
        const std::int64_t got = File.Read(block.data(), want);
        if (got <= 0) return false;
        const auto* zero =
            static_cast<const std::uint8_t*>(std::memchr(block.data(), 0, std::size_t(got)));
        const std::int64_t used = zero ? zero - block.data() : got;
        for (std::int64_t i = 0; i < used && !Key.TooLong(); ++i) Key.Add(block[std::size_t(i)]);
        if (zero) {
            File.Seek(at + used + 1);
            return true;
        }
    }
}

// An empty item: value size 0, any flags, and no key (its 0 byte at once). Its 9 bytes can
// never store a value, so a run of them (a hostile footer claims billions over a hole of a
// sparse file) is passed in one step with the same result: holes by asking the file system
// where data starts, stored bytes in large blocks. Passes at most Count items and returns how
// many; the position is then at the first item not passed.
constexpr std::int64_t EmptyItemSize = 9;

bool IsEmptyItem(const std::uint8_t* B) {
    return B[0] == 0 && B[1] == 0 && B[2] == 0 && B[3] == 0 && B[8] == 0;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the tag's end and its item count, as the header gives them.
std::int64_t SkipEmptyItems(BinaryFile& File, std::int64_t TagEnd, std::int64_t Count) {
    constexpr std::int64_t BlockSize = EmptyItemSize * 7281;  // just under 64 KiB
    std::array<std::uint8_t, BlockSize> block;
    std::int64_t passed = 0;
    while (passed < Count) {
        std::int64_t at = File.Position();
        // A hole holds nothing but empty items.
        const std::int64_t inHole =
            std::min((File.DataFrom(at) - at) / EmptyItemSize, Count - passed);
        passed += inHole;
        at += inHole * EmptyItemSize;
        File.Seek(at);
        if (passed == Count) break;
        // Inside the tag area a block stops at its end, so nothing past it is fetched.
        const std::int64_t want = at < TagEnd ? std::min(BlockSize, TagEnd - at) : BlockSize;
        const std::int64_t got = File.Read(block.data(), want);
        std::int64_t used = 0;
        while (passed < Count && used + EmptyItemSize <= got && IsEmptyItem(block.data() + used)) {
            used += EmptyItemSize;
            ++passed;
        }
        File.Seek(at + used);
        // Go on only while whole blocks are passed; the walk reads whatever else comes.
        if (used == 0 || got < want || used + EmptyItemSize <= got) break;
    }
    return passed;
}

// UTF-8 as APEv2 stores it, each UTF-16 unit then taken on its own into the code page;
// a malformed sequence ends the text.
void DecodeUTF8(std::string& S) {
    // Never longer than its bytes: rewritten in place, then cut to what was decoded.
    std::size_t length = 0;
    auto follows = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    for (std::size_t i = 0; i < S.size(); ++i) {
        const unsigned char lead = static_cast<unsigned char>(S[i]);
        std::uint32_t code = lead;
        if (lead >= 128) {
            if (i + 1 >= S.size()) break;
            std::uint32_t v = lead & 0x3F;
            if (v & 0x20) {
                v &= 0x1F;
                const unsigned char next = static_cast<unsigned char>(S[++i]);
                if (!follows(next)) break;
                v = (v << 6) | (next & 0x3F);
                if (i + 1 >= S.size()) break;
            }
            const unsigned char next = static_cast<unsigned char>(S[++i]);
            if (!follows(next)) break;
            code = ((v << 6) | (next & 0x3F)) & 0xFFFF;
        }
        S[length++] = code < 0x80 ? char(code) : WideCharToAnsi(static_cast<char16_t>(code));
    }
    S.resize(length);
}

// Item, little-endian: value size (unsigned 32), flags, key bytes and a 0, value bytes.
// The walk keeps what it stored when a read or a positioning fails.
void ReadItems(tagscope::File& File, TagInfo& Tag) {
    BinaryFile file(File);
    const std::int64_t tagEnd = Tag.FileSize - Tag.DataShift;
    file.LimitReadAhead(tagEnd);
    file.Seek(tagEnd - Tag.Size);
    for (std::int64_t item = 0; item < Tag.ItemCount; ++item) {
        std::array<std::uint8_t, 8> head;
        if (file.Read(head.data(), 8) != 8) return;
        const std::uint32_t valueSize = LE32(head, 0);
        KeyMatcher key;
        if (!ReadKey(file, tagEnd, key)) return;
        const std::int64_t valueAt = file.Position();

        std::array<char, ValueLimit> value;
        const std::int64_t want = std::min<std::int64_t>(valueSize, ValueLimit);
        if (file.Read(value.data(), want) != want) return;
        if (const int slot = key.Slot(); slot >= 0) {
            // The value's zero-filled buffer: its fill would go with the trim, so only the
            // bytes read take part.
            std::string& text = *Tag.Field[std::size_t(slot)];
            text.assign(TrimView(std::string_view(value.data(), std::size_t(want))));
            if (Tag.Version > 1000) DecodeUTF8(text);
        }
        file.Seek(valueAt + valueSize);
        if (valueSize == 0 && key.Empty())
            item += SkipEmptyItems(file, tagEnd, Tag.ItemCount - item - 1);
    }
}

}  // namespace

const std::array<std::string_view, 8> FieldNameTable = FieldNames;

void TAPEtag::Clear() {
    FExists = false;
    FVersion = 0;
    FSize = 0;
    FTitle.clear();
    FArtist.clear();
    FAlbum.clear();
    FTrack = 0;
    FYear.clear();
    FGenre.clear();
    FComment.clear();
    FCopyright.clear();
}

bool TAPEtag::LoadFromFile(const std::string& FileName) {
    return tagscope::LoadByPath(*this, FileName);
}

bool TAPEtag::LoadFromFile(tagscope::File& File) {
    Clear();
    TagInfo tag;
    try {
        if (!ReadFooter(File, tag)) return false;
    } catch (const std::exception&) {
        return false;
    }
    if (!tag.Marked) return true;

    FExists = true;
    FVersion = tag.Version;
    FSize = tag.Size;
    // The walk stores into the texts themselves; the track number comes from its text.
    std::string track;
    tag.Field = {&FTitle, &FArtist, &FAlbum, &track, &FYear, &FGenre, &FComment, &FCopyright};
    try {
        ReadItems(File, tag);
    } catch (const std::exception&) {
        // A failed walk keeps what it stored.
    }
    FTrack = TrackNumber(track);
    return true;
}
