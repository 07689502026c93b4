#pragma once
// What the exact ID3v2 and APE readers share: their value limit, trimming and track numbers.
#include <cstdint>
#include <string>
#include <string_view>

namespace tagscope {

// Of a frame or item value at most this many bytes are read; the rest is skipped.
inline constexpr int ValueLimit = 250;

// Removes every leading and trailing character with code 0..32; inner ones stay.
std::string Trim(std::string_view S);
// The same as a view into S, for callers that assign it into a string they keep.
std::string_view TrimView(std::string_view S);

// The text before the first "/" (or all of it) through the standard integer conversion;
// 0 when it does not convert; the low 8 bits of the number.
std::uint8_t TrackNumber(std::string_view S);

}  // namespace tagscope
