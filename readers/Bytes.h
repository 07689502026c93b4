#pragma once
// Fields of hostile bytes, decoded by position; the callers check that the bytes are there.
// Internal to the readers: not installed.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tagscope {

// An ID3v1 trailer: the last 128 bytes of a file, starting "TAG".
inline constexpr std::int64_t TrailerSize = 128;

// Whether B, bytes from where a trailer would start, starts one: the one probe of every reader.
inline bool IsID3v1Trailer(std::span<const std::uint8_t> B) {
    return B.size() >= 3 && B[0] == 'T' && B[1] == 'A' && B[2] == 'G';
}

inline std::uint16_t LE16(std::span<const std::uint8_t> B, std::size_t At) {
    return std::uint16_t(B[At] | B[At + 1] << 8);
}

inline std::uint32_t LE32(std::span<const std::uint8_t> B, std::size_t At) {
    return std::uint32_t(B[At]) | std::uint32_t(B[At + 1]) << 8 | std::uint32_t(B[At + 2]) << 16 |
           std::uint32_t(B[At + 3]) << 24;
}

inline std::uint16_t BE16(std::span<const std::uint8_t> B, std::size_t At) {
    return std::uint16_t(B[At] << 8 | B[At + 1]);
}

inline std::uint32_t BE24(std::span<const std::uint8_t> B, std::size_t At) {
    return std::uint32_t(B[At]) << 16 | std::uint32_t(B[At + 1]) << 8 | std::uint32_t(B[At + 2]);
}

inline std::uint32_t BE32(std::span<const std::uint8_t> B, std::size_t At) {
    return std::uint32_t(B[At]) << 24 | std::uint32_t(B[At + 1]) << 16 |
           std::uint32_t(B[At + 2]) << 8 | std::uint32_t(B[At + 3]);
}

// Seven bits a byte, big-endian, the top bit of each byte left out: b0 * 2^21 + b1 * 2^14 +
// b2 * 2^7 + b3 with every byte masked to 0x7F.
inline std::uint32_t Syncsafe28(std::span<const std::uint8_t> B, std::size_t At) {
    return std::uint32_t(B[At] & 0x7F) << 21 | std::uint32_t(B[At + 1] & 0x7F) << 14 |
           std::uint32_t(B[At + 2] & 0x7F) << 7 | std::uint32_t(B[At + 3] & 0x7F);
}

// The same sum with all eight bits of each byte, as the exact ID3v2 reader takes it: 00 00 00
// FF means 255, and the largest value is 255 * (2^21 + 2^14 + 2^7 + 1).
inline std::uint32_t Syncsafe28AllBits(std::span<const std::uint8_t> B, std::size_t At) {
    return (std::uint32_t(B[At]) << 21) + (std::uint32_t(B[At + 1]) << 14) +
           (std::uint32_t(B[At + 2]) << 7) + std::uint32_t(B[At + 3]);
}

// Where what follows an ID3v2 tag at the start of a file begins, from the file's first bytes:
// the 10-byte header, the syncsafe body size, and a 10-byte footer when flag bit 4 is set. 0
// when Head holds no such tag (a size byte with its top bit set is no syncsafe size).
inline std::int64_t ID3v2TagEnd(std::span<const std::uint8_t> Head) {
    if (Head.size() < 10 || Head[0] != 'I' || Head[1] != 'D' || Head[2] != '3' ||
        (Head[6] | Head[7] | Head[8] | Head[9]) >= 0x80)
        return 0;
    return 10 + std::int64_t(Syncsafe28(Head, 6)) + (Head[5] & 0x10 ? 10 : 0);
}

}  // namespace tagscope
