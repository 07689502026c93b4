#pragma once
// The ISO base media box tree, as both MP4 readers walk it: a box's header checked against its
// parent and the file, and a walk that stops at a depth and a number of boxes no real file
// reaches, so that hostile nesting or a million tiny boxes cost no more than a real file.
// Internal to readers/mp4/.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

class BoxWalk {
public:
    BoxWalk(BinaryFile& File, std::vector<std::string>& Warnings)
        : FFile(File), FWarnings(Warnings) {}

    // The boxes of [From, End) at Depth (0: the file's top level), in order, each given to
    // Visit(const Box&); a header that does not stand inside [From, End) ends the walk of this
    // parent with a warning. Visit returns false to stop early.
    template <class Visitor>
    void Children(std::int64_t From, std::int64_t End, int Depth, Visitor&& Visit) {
        if (Depth >= DepthLimit) {
            Warn("boxes nested more than " + std::to_string(DepthLimit) +
                 " deep; the deeper ones are not read");
            return;
        }
        for (std::int64_t at = From; at < End;) {
            if (FCount >= BoxLimit) {
                Warn("more than " + std::to_string(BoxLimit) + " boxes; the rest are not read");
                return;
            }
            ++FCount;
            Box box;
            if (!Header(at, End, Depth, box)) return;
            if (!Visit(static_cast<const Box&>(box))) return;
            at = box.End;
        }
    }

    // At most Buffer's size of the payload's first bytes (after Skip bytes of it).
    std::span<const std::uint8_t> Payload(const Box& B, std::span<std::uint8_t> Buffer,
                                          std::int64_t Skip = 0);
    BinaryFile& File() { return FFile; }
    // Once for each kind of trouble, so that a million bad boxes give one line.
    void Warn(const std::string& Text);
    int Count() const { return FCount; }

private:
    bool Header(std::int64_t At, std::int64_t End, int Depth, Box& B);

    BinaryFile& FFile;
    std::vector<std::string>& FWarnings;
    int FCount = 0;
};

// A full box's payload starts with a version byte and three flag bytes.
inline constexpr std::int64_t FullBoxHeader = 4;

}  // namespace mp4
}  // namespace tagscope
