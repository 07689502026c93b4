#pragma once
// What the FLAC reader and the Vorbis comment reader share of FLAC's layout: where the stream
// starts, the block header, the PICTURE body (also the decoded value of a comment's
// METADATA_BLOCK_PICTURE field), the frame CRCs and base64. Internal to the readers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "readers/FLAC.h"

namespace tagscope {

class BinaryFile;

inline constexpr std::int64_t BlockHeaderSize = 4;
inline constexpr std::uint8_t StreamInfoType = 0, PaddingType = 1, ApplicationType = 2,
                              SeekTableType = 3, CommentType = 4, CueSheetType = 5, PictureType = 6,
                              ForbiddenType = 127;
inline constexpr std::uint32_t StreamInfoSize = 34;
inline constexpr std::uint32_t SeekPointSize = 18;

// Where "fLaC" stands in File: at 0, or where an ID3v2 tag there ends; -1 when it is not there.
std::int64_t FindFLACStart(BinaryFile& File);

struct BlockHeader {
    bool Last = false;
    std::uint8_t Type = 0;
    std::uint32_t Length = 0;
};
inline BlockHeader DecodeBlockHeader(std::span<const std::uint8_t, 4> H) {
    return {(H[0] & 0x80) != 0, std::uint8_t(H[0] & 0x7F),
            std::uint32_t(H[1]) << 16 | std::uint32_t(H[2]) << 8 | H[3]};
}

// A picture body's text is kept up to this many stored bytes (MIME type, description).
inline constexpr std::size_t PictureTextLimit = 1024;

// The head of a PICTURE body of BodyLength bytes. Fetch(At, Out, Count) gives up to Count
// bytes of the body from At, fewer where they are not at hand (a base64 value decoded only
// so far); a member that lies beyond what Fetch gives stays unknown. Warning gets the first
// length that runs past the body. DataAt: where the data starts in the body, when known.
template <class Fetcher>
FLACPicture ParsePictureHead(std::uint64_t BodyLength, Fetcher&& Fetch, std::string& Warning,
                             std::optional<std::uint64_t>& DataAt) {
    FLACPicture p;
    std::uint64_t at = 0;
    std::array<std::uint8_t, 20> n{};
    const auto number = [&](std::size_t Count) -> bool {
        if (BodyLength - at < Count) {
            if (Warning.empty()) Warning = "the picture ends inside its head";
            at = BodyLength;
            return false;
        }
        const bool got = Fetch(at, n.data(), Count) == Count;
        at += Count;
        return got;
    };
    const auto be32 = [&](std::size_t I) {
        return std::uint32_t(n[I]) << 24 | std::uint32_t(n[I + 1]) << 16 |
               std::uint32_t(n[I + 2]) << 8 | std::uint32_t(n[I + 3]);
    };
    const auto text = [&](std::uint32_t Length, std::optional<std::string>& Out,
                          std::string_view What) -> bool {
        if (BodyLength - at < Length) {
            if (Warning.empty())
                Warning = "the picture's " + std::string(What) + " length of " +
                          std::to_string(Length) + " runs past its end";
            at = BodyLength;
            return false;
        }
        std::string s(std::min<std::size_t>(Length, PictureTextLimit), '\0');
        const std::size_t got = Fetch(at, reinterpret_cast<std::uint8_t*>(s.data()), s.size());
        at += Length;
        if (got < s.size()) return false;
        Out = std::move(s);
        return true;
    };
    if (!number(8)) return p;
    p.StoredType = be32(0);
    if (p.StoredType <= 255) p.Picture.Type = std::uint8_t(p.StoredType);
    std::optional<std::string> mime, description;
    if (!text(be32(4), mime, "MIME type")) return p;
    p.Picture.MIME = std::move(mime);
    if (!number(4) || !text(be32(0), description, "description")) return p;
    p.Picture.Description = std::move(description);
    if (!number(20)) return p;
    p.Width = be32(0);
    p.Height = be32(4);
    p.Depth = be32(8);
    p.Colors = be32(12);
    const std::uint32_t size = be32(16);
    if (BodyLength - at < size) {
        if (Warning.empty())
            Warning = "the picture's data length of " + std::to_string(size) + " runs past its end";
        return p;
    }
    p.Picture.Size = size;
    DataAt = at;
    return p;
}

// CRC-8 of a frame header (polynomial 0x07) and CRC-16 of a frame (0x8005), both from 0,
// not reflected.
std::uint8_t FrameCRC8(std::span<const std::uint8_t> B);
std::uint16_t FrameCRC16(std::span<const std::uint8_t> B);

// The value of a base64 character (standard alphabet), -1 for any other.
constexpr int Base64Value(std::uint8_t C) {
    if (C >= 'A' && C <= 'Z') return C - 'A';
    if (C >= 'a' && C <= 'z') return C - 'a' + 26;
    if (C >= '0' && C <= '9') return C - '0' + 52;
    if (C == '+') return 62;
    if (C == '/') return 63;
    return -1;
}

// Decodes whole groups of four characters of Text into Out (appended), "=" padding allowed in
// the last group only; false at the first character outside the alphabet.
bool DecodeBase64(std::string_view Text, std::string& Out);
// Whether DecodeBase64 decodes all of Text, without decoding it.
bool IsBase64(std::string_view Text);

// The decoded length of a base64 text of Length characters whose last two are Tail ("=="
// padding counted): unknown when Length is no multiple of 4.
std::optional<std::uint64_t> Base64Length(std::uint64_t Length, std::string_view Tail);

}  // namespace tagscope
