#pragma once
// Bytes written as the formats store them, for building files in tests, samples, benchmarks
// and fuzz seeds. The readers decode with their own helpers (readers/Bytes.h); the fuzz
// oracle with its own again, so a fault in one is not hidden by the same fault in another.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline Bytes& operator+=(Bytes& A, const Bytes& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}
inline Bytes operator+(Bytes A, const Bytes& B) { return A += B; }

inline Bytes Str(std::string_view S) { return Bytes(S.begin(), S.end()); }
inline Bytes Zeros(std::size_t N) { return Bytes(N, 0); }
// Cut or zero-filled to Size bytes.
inline Bytes PadTo(Bytes B, std::size_t Size) {
    B.resize(Size, 0);
    return B;
}
// Text in a fixed field: cut or zero-filled to Width bytes.
inline Bytes Field(std::string_view S, std::size_t Width) {
    return PadTo(Str(S.substr(0, Width)), Width);
}

inline Bytes LE16(std::uint32_t V) { return {std::uint8_t(V), std::uint8_t(V >> 8)}; }
inline Bytes LE32(std::uint32_t V) {
    return {std::uint8_t(V), std::uint8_t(V >> 8), std::uint8_t(V >> 16), std::uint8_t(V >> 24)};
}
inline Bytes BE16(std::uint32_t V) { return {std::uint8_t(V >> 8), std::uint8_t(V)}; }
inline Bytes BE24(std::uint32_t V) {
    return {std::uint8_t(V >> 16), std::uint8_t(V >> 8), std::uint8_t(V)};
}
inline Bytes BE32(std::uint32_t V) {
    return {std::uint8_t(V >> 24), std::uint8_t(V >> 16), std::uint8_t(V >> 8), std::uint8_t(V)};
}
// Seven bits a byte, big-endian: an ID3v2 tag's body size and a version-4 frame size.
inline Bytes Syncsafe(std::uint32_t V) {
    return {std::uint8_t(V >> 21 & 0x7F), std::uint8_t(V >> 14 & 0x7F), std::uint8_t(V >> 7 & 0x7F),
            std::uint8_t(V & 0x7F)};
}
