#pragma once
// The ISO base media box tree, as both MP4 readers walk it: a box's header checked against its
// parent and the file, and a walk that stops at a depth and a number of boxes no real file
// reaches, so that hostile nesting or a million tiny boxes cost no more than a real file.
// Internal to readers/mp4/.
#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "readers/Bytes.h"

namespace tagscope {

class BinaryFile;

namespace mp4 {

// Box types as their four bytes, big-endian ("©nam" is A9 6E 61 6D).
constexpr std::uint32_t Code(const char (&Name)[5]) {
    return std::uint32_t(std::uint8_t(Name[0])) << 24 | std::uint32_t(std::uint8_t(Name[1])) << 16 |
           std::uint32_t(std::uint8_t(Name[2])) << 8 | std::uint32_t(std::uint8_t(Name[3]));
}

// The four bytes of a type, as stored (Latin-1 for the reader's UTF-8).
std::string TypeBytes(std::uint32_t Type);
// The same four bytes, read as Latin-1, in UTF-8 ("\xA9nam" is "©nam"): into Out, their count.
inline std::size_t TypeText(std::uint32_t Type, std::array<char, 8>& Out) {
    std::size_t n = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = std::uint8_t(Type >> shift);
        if (c < 0x80) {
            Out[n++] = char(c);
        } else {
            Out[n++] = char(0xC0 | c >> 6);
            Out[n++] = char(0x80 | (c & 0x3F));
        }
    }
    return n;
}
inline void AppendType(std::string& Out, std::uint32_t Type) {
    std::array<char, 8> text;
    Out.append(text.data(), TypeText(Type, text));
}

// One part of a warning's words: a text, or a whole number in decimal.
class Word {
public:
    Word(std::string_view Text) : FText(Text) {}
    Word(const char* Text) : FText(Text) {}
    Word(const std::string& Text) : FText(Text) {}
    template <std::integral N>
    Word(N Number) : FNumber(true), FSigned(std::is_signed_v<N>), FValue(std::uint64_t(Number)) {}
    void AppendTo(std::string& Out) const;

private:
    std::string_view FText;
    bool FNumber = false;
    bool FSigned = false;
    std::uint64_t FValue = 0;
};
// A warning made of its words in turn, out of line: a walk meets many boxes and few warnings,
// and its code stays small.
std::string Words(std::initializer_list<Word> Parts);

// Real files nest at most about ten deep (moov/trak/mdia/minf/stbl/stsd/mp4a/wave/alac) and
// hold a few hundred boxes outside their fragments; the walk stops past these.
inline constexpr int DepthLimit = 32;
inline constexpr int BoxLimit = 100000;

struct Box {
    std::uint32_t Type = 0;
    std::int64_t At = 0;         // the header's first byte
    std::int64_t PayloadAt = 0;  // after the header (and a uuid's extended type)
    std::int64_t End = 0;        // one past the box
    bool ToEnd = false;          // stored size 0: to the end of the parent
    std::int64_t PayloadSize() const { return End - PayloadAt; }
};

// The file's bytes as the walks take them. A read that the last one's block does not hold
// fetches a block of up to BlockSize bytes, no further than the reach its caller sets (the end
// of the box walked), and the headers and small payloads after it are taken from that block in
// place: a tree of small boxes costs one call a block and no copies. What the file's windows
// (its head, its tail) hold is taken there, as it stands.
class Blocks {
public:
    static constexpr std::int64_t BlockSize = 4096;

    explicit Blocks(BinaryFile& File);
    Blocks(const Blocks&) = delete;
    Blocks& operator=(const Blocks&) = delete;

    // How far a fetch may reach past the bytes asked for (never past the file); 0, the start:
    // a fetch gets exactly those.
    void Reach(std::int64_t End) { FReach = End; }
    std::int64_t Reach() const { return FReach; }
    // Count bytes (at most BlockSize) from Position, fewer only where the file ends; in place,
    // valid until the next call.
    std::span<const std::uint8_t> At(std::int64_t Position, std::int64_t Count) {
        if (Position >= FStart && Count <= FStart + FCount - Position)
            return {FData + (Position - FStart), std::size_t(Count)};
        return Fetch(Position, Count);
    }
    // The same, but all of them: a file that ends sooner (it shrank while read) throws.
    std::span<const std::uint8_t> Exact(std::int64_t Position, std::int64_t Count);
    // Count bytes of any number from Position into Out; how many there were.
    std::int64_t Copy(std::int64_t Position, void* Out, std::int64_t Count);
    std::int64_t Size() const { return FSize; }

private:
    std::span<const std::uint8_t> Fetch(std::int64_t Position, std::int64_t Count);

    BinaryFile& FFile;
    std::int64_t FSize = 0;
    std::int64_t FReach = 0;
    // What the last fetch holds: [FStart, FStart + FCount) at FData, in FBlock or a window.
    const std::uint8_t* FData = nullptr;
    std::int64_t FStart = 0;
    std::int64_t FCount = 0;
    std::array<std::uint8_t, BlockSize> FBlock;
};

class BoxWalk {
public:
    BoxWalk(Blocks& Bytes, std::vector<std::string>& Warnings)
        : FBytes(Bytes), FWarnings(Warnings) {}

    // The boxes of [From, End) at Depth (0: the file's top level), in order, each given to
    // Visit(const Box&); a header that does not stand inside [From, End) ends the walk of this
    // parent with a warning. Visit returns false to stop early.
    template <class Visitor>
    void Children(std::int64_t From, std::int64_t End, int Depth, Visitor&& Visit) {
        if (Depth >= DepthLimit) {
            TooDeep();
            return;
        }
        for (std::int64_t at = From; at < End;) {
            if (FCount >= BoxLimit) {
                TooMany();
                return;
            }
            ++FCount;
            Box box;
            if (!Header(at, End, Depth, box)) return;
            if (!Visit(static_cast<const Box&>(box))) return;
            at = box.End;
        }
    }

    // At most Count bytes (at most Blocks::BlockSize) of the payload, after Skip bytes of it;
    // in place, valid until the walk reads again.
    std::span<const std::uint8_t> Payload(const Box& B, std::size_t Count, std::int64_t Skip = 0) {
        const std::int64_t from = B.PayloadAt + Skip;
        return FBytes.At(from, std::clamp<std::int64_t>(B.End - from, 0, std::int64_t(Count)));
    }
    Blocks& Bytes() { return FBytes; }
    // Once for each kind of trouble, so that a million bad boxes give one line.
    void Warn(const std::string& Text);
    int Count() const { return FCount; }

private:
    bool Header(std::int64_t At, std::int64_t End, int Depth, Box& B) {
        const std::int64_t room = End - At;
        const auto h = room >= 8 ? FBytes.At(At, 8) : std::span<const std::uint8_t>();
        if (h.size() == 8) {
            // Nearly every box: a 32-bit size that fits its parent, no extended type.
            const std::uint32_t size = BE32(h, 0), type = BE32(h, 4);
            if (size >= 8 && std::int64_t(size) <= room && type != Code("uuid")) {
                B.Type = type;
                B.At = At;
                B.PayloadAt = At + 8;
                B.End = At + size;
                return true;
            }
        }
        return OtherHeader(At, End, Depth, h, B);
    }
    // The warnings of the limits, out of the walk's way.
    void TooDeep();
    void TooMany();
    // Every other header, H its first bytes: 64-bit sizes, size 0, a uuid, and the trouble.
    bool OtherHeader(std::int64_t At, std::int64_t End, int Depth, std::span<const std::uint8_t> H,
                     Box& B);

    Blocks& FBytes;
    std::vector<std::string>& FWarnings;
    int FCount = 0;
};

// A full box's payload starts with a version byte and three flag bytes.
inline constexpr std::int64_t FullBoxHeader = 4;

}  // namespace mp4
}  // namespace tagscope
