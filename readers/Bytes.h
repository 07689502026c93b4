#pragma once
// Fields of hostile bytes, decoded by position; the callers check that the bytes are there.
// Internal to the readers: not installed.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tagscope {

// An ID3v1 trailer: the last 128 bytes of a file, starting "TAG".
inline constexpr std::int64_t TrailerSize = 128;

inline std::uint16_t LE16(std::span<const std::uint8_t> B, std::size_t At) {
    return std::uint16_t(B[At] | B[At + 1] << 8);
}

inline std::uint32_t LE32(std::span<const std::uint8_t> B, std::size_t At) {
    return std::uint32_t(B[At]) | std::uint32_t(B[At + 1]) << 8 | std::uint32_t(B[At + 2]) << 16 |
           std::uint32_t(B[At + 3]) << 24;
}

inline std::uint32_t BE24(std::span<const std::uint8_t> B, std::size_t At) {
    return std::uint32_t(B[At]) << 16 | std::uint32_t(B[At + 1]) << 8 | std::uint32_t(B[At + 2]);
}

inline std::uint32_t BE32(std::span<const std::uint8_t> B, std::size_t At) {
    return std::uint32_t(B[At]) << 24 | std::uint32_t(B[At + 1]) << 16 |
           std::uint32_t(B[At + 2]) << 8 | std::uint32_t(B[At + 3]);
}

// b0 * 2^21 + b1 * 2^14 + b2 * 2^7 + b3, each byte with all eight bits: a byte above 0x7F is
// not masked, so 00 00 00 FF means 255 and the largest value is 255 * (2^21 + 2^14 + 2^7 + 1).
inline std::uint32_t Syncsafe28(std::span<const std::uint8_t> B, std::size_t At) {
    return (std::uint32_t(B[At]) << 21) + (std::uint32_t(B[At + 1]) << 14) +
           (std::uint32_t(B[At + 2]) << 7) + std::uint32_t(B[At + 3]);
}

}  // namespace tagscope
