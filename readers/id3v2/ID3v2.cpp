#include "readers/ID3v2.h"

#include <algorithm>
#include <array>
#include <exception>
#include <span>
#include <string_view>

#include "files/BinaryFile.h"
#include "readers/Bytes.h"
#include "readers/ExactText.h"
#include "readers/Guarded.h"
#include "readers/id3v2/FrameIds.h"

using tagscope::BinaryFile;
using tagscope::TrackNumber;
using tagscope::TrimView;
using tagscope::ValueLimit;

namespace {

// The exact view reads the first 16 positions of the frame table.
constexpr std::size_t FrameCount = 16;

// Tag header, 10 bytes at offset 0:
//   off 0  "ID3"
//   off 3  major version
//   off 4  revision
//   off 5  flags (0x10: a 10-byte footer follows the body)
//   off 6  body size, 4 bytes big-endian, seven bits a byte
constexpr std::int64_t TagHeaderSize = 10;
constexpr std::uint8_t FooterFlag = 0x10;

struct TagInfo {
    std::array<char, 3> ID{};
    std::uint8_t Version = 0;
    std::uint8_t Revision = 0;
    std::uint8_t Flags = 0;
    std::array<std::uint8_t, 4> BodySize{};
    std::int64_t FileSize = 0;
    // Frame[i]: the value of the last frame met for table position i (1..16); [0] unused.
    std::array<std::string, FrameCount + 1> Frame;
};

using tagscope::BE24;
using tagscope::BE32;
using tagscope::Syncsafe28AllBits;

bool LoadHeader(tagscope::File& File, TagInfo& Tag) {
    try {
        BinaryFile file(File);
        std::array<std::uint8_t, TagHeaderSize> h{};
        const std::int64_t count = file.Read(h.data(), TagHeaderSize);
        std::copy_n(h.begin(), 3, Tag.ID.begin());
        Tag.Version = h[3];
        Tag.Revision = h[4];
        Tag.Flags = h[5];
        std::copy_n(h.begin() + 6, 4, Tag.BodySize.begin());
        Tag.FileSize = file.Size();
        return count == TagHeaderSize;
    } catch (const std::exception&) {
        return false;
    }
}

// At most 255 * (2^21 + 2^14 + 2^7 + 1) + 20 bytes, so the result always fits.
std::int32_t TotalTagSize(const TagInfo& Tag) {
    std::int64_t size = std::int64_t(Syncsafe28AllBits(Tag.BodySize, 0)) + TagHeaderSize;
    if (Tag.Flags & FooterFlag) size += 10;
    return size > Tag.FileSize ? 0 : static_cast<std::int32_t>(size);
}

// The ID's length follows the tag's version, so it picks the table. The value is copied only
// when it is stored, so the many frames no table names cost no string.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a frame ID and its value, as a frame is stored.
void StoreFrameValue(std::string_view ID, std::string_view Value, TagInfo& Tag) {
    if (const int at = tagscope::id3v2::FieldPosition(ID, FrameCount); at >= 0)
        Tag.Frame[std::size_t(at) + 1].assign(Value);
}

// Version 2 frame header, 6 bytes:      ID (3), content size (3, big-endian).
// Version 3 and 4 frame header, 10 bytes: ID (4), content size (4, big-endian; syncsafe in
// version 4), flags (2, ignored).
// Of each frame only the header and the first ValueLimit content bytes are read; the rest is
// skipped by positioning, so a huge picture costs one seek. A size that reaches beyond the
// tag (a version-3 size with its top bit set always does) keeps the frame's first bytes and
// ends the walk at the next turn.
void WalkFrames(tagscope::File& File, TagInfo& Tag, bool ShortHeader) {
    try {
        const std::int64_t tagEnd = TotalTagSize(Tag);
        const std::int64_t headerSize = ShortHeader ? 6 : 10;
        const std::size_t idLength = ShortHeader ? 3 : 4;
        BinaryFile file(File);
        // Small headers and values come out of the file layer's buffer, which never
        // fetches past the tag.
        file.LimitReadAhead(tagEnd);
        file.Seek(TagHeaderSize);
        std::array<std::uint8_t, 10> header{};
        std::array<char, ValueLimit> value;
        while (file.Position() < tagEnd && !file.Eof()) {
            file.ReadExact(header.data(), headerSize);
            // Padding, or whatever is no frame, ends the walk.
            if (header[0] < 'A' || header[0] > 'Z') break;
            const std::int64_t contentStart = file.Position();
            const std::span<const std::uint8_t> h(header);
            const std::int64_t contentSize = ShortHeader        ? BE24(h, 3)
                                             : Tag.Version == 4 ? Syncsafe28AllBits(h, 4)
                                                                : BE32(h, 4);
            const std::int64_t count = std::min<std::int64_t>(contentSize, ValueLimit);
            if (count > 0) file.ReadExact(value.data(), count);
            // A value is the frame's first bytes in a zero-filled 250-byte buffer. Only the
            // bytes read are kept: the rules trim the fill away, and TextBehindDescription
            // knows that a shorter value stands before zeros.
            StoreFrameValue(
                std::string_view(reinterpret_cast<const char*>(header.data()), idLength),
                std::string_view(value.data(), std::size_t(count)), Tag);
            file.Seek(contentStart + contentSize);
        }
    } catch (const std::exception&) {
        // A failed read or seek ends the walk; what was stored stays.
    }
}

void WalkFramesV2(tagscope::File& File, TagInfo& Tag) { WalkFrames(File, Tag, true); }

void WalkFramesV3(tagscope::File& File, TagInfo& Tag) { WalkFrames(File, Tag, false); }

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the value, then what stands for it when empty.
std::string_view TrimOr(std::string_view Value, std::string_view FallBack) {
    const std::string_view result = TrimView(Value);
    return result.empty() ? TrimView(FallBack) : result;
}

// Drops Skip leading characters, then everything through the first zero byte (the
// description and its end marker), then trims. A value shorter than the buffer has the
// buffer's zero fill behind it: with no zero of its own, the fill's first one ends the
// description and nothing follows.
std::string_view TextBehindDescription(std::string_view Value, std::size_t Skip) {
    const bool filled = Value.size() < std::size_t(ValueLimit);
    Value.remove_prefix(std::min(Skip, Value.size()));
    if (const auto zero = Value.find('\0'); zero != std::string_view::npos)
        Value.remove_prefix(zero + 1);
    else if (filled)
        return {};
    return TrimView(Value);
}

}  // namespace

void TID3v2::Clear() {
    FExists = false;
    FVersionID = 0;
    FSize = 0;
    FTitle.clear();
    FArtist.clear();
    FAlbum.clear();
    FTrack = 0;
    FYear.clear();
    FGenre.clear();
    FComment.clear();
    FComposer.clear();
    FEncoder.clear();
    FCopyright.clear();
    FLanguage.clear();
    FLink.clear();
}

bool TID3v2::LoadFromFile(const std::string& FileName) {
    return tagscope::LoadByPath(*this, FileName);
}

bool TID3v2::LoadFromFile(tagscope::File& File) {
    TagInfo tag;
    Clear();
    if (!LoadHeader(File, tag)) return false;
    if (std::string_view(tag.ID.data(), tag.ID.size()) != "ID3") return true;

    FExists = true;
    FVersionID = tag.Version;
    FSize = TotalTagSize(tag);
    if (FVersionID < 2 || FVersionID > 4 || FSize <= 0) return true;

    if (FVersionID == 2)
        WalkFramesV2(File, tag);
    else
        WalkFramesV3(File, tag);

    const auto& f = tag.Frame;
    // Assigned from views into the frame values, the fields keep their room from one file
    // to the next.
    FTitle.assign(TrimOr(f[1], f[15]));
    FArtist.assign(TrimOr(f[2], f[14]));
    FAlbum.assign(TrimOr(f[3], f[16]));
    FTrack = TrackNumber(TrimView(f[4]));
    FYear.assign(TrimView(f[5]));
    if (FYear.empty()) FYear.assign(TrimView(f[13]).substr(0, 4));
    // "(17)Rock" is "Rock"; the code in parentheses is not looked up. No trim afterwards.
    FGenre.assign(TrimView(f[6]));
    if (const auto close = FGenre.rfind(')'); close != std::string::npos)
        FGenre.erase(0, close + 1);
    // Encoding byte and language, then the description.
    FComment.assign(TextBehindDescription(f[7], 4));
    FComposer.assign(TrimView(f[8]));
    FEncoder.assign(TrimView(f[9]));
    FCopyright.assign(TrimView(f[10]));
    FLanguage.assign(TrimView(f[11]));
    // Encoding byte, then the description.
    FLink.assign(TextBehindDescription(f[12], 1));
    return true;
}
