#pragma once
// The frames that feed the fields of an ID3v2 tag, one table for both views: position i names
// the frame of field i. Positions 12..15 are fall-backs for year, artist, title and album; the
// exact reader reads the first 16 positions, the standard one also the disc number at 16, the
// album's artist at 17 and the date frames behind the year at 18..21. An empty ID: the version
// has no such frame. Internal to the readers: not installed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tagscope::id3v2 {

inline constexpr std::size_t FieldFrameCount = 22;

// Versions 2.3 and 2.4.
inline constexpr std::array<std::string_view, FieldFrameCount> LongFrameIDs{
    "TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON", "COMM", "TCOM", "TENC", "TCOP", "TLAN",
    "WXXX", "TDRC", "TOPE", "TIT1", "TOAL", "TPOS", "TPE2", "TDAT", "TDRL", "TDOR", "TORY"};
// Version 2.2.
inline constexpr std::array<std::string_view, FieldFrameCount> ShortFrameIDs{
    "TT2", "TP1", "TAL", "TRK", "TYE", "TCO", "COM", "TCM", "TEN", "TCR", "TLA",
    "WXX", "TOR", "TOA", "TT1", "TOT", "TPA", "TP2", "TDA", "",    "",    ""};

// A frame ID as one number, so that a walk compares words, not strings.
constexpr std::uint32_t PackID(std::string_view ID) {
    std::uint32_t packed = 0;
    for (const char c : ID) packed = packed << 8 | static_cast<std::uint8_t>(c);
    return packed;
}

constexpr std::array<std::uint32_t, FieldFrameCount>
PackIDs(const std::array<std::string_view, FieldFrameCount>& IDs) {
    std::array<std::uint32_t, FieldFrameCount> packed{};
    for (std::size_t i = 0; i < FieldFrameCount; ++i) packed[i] = PackID(IDs[i]);
    return packed;
}

inline constexpr auto LongFrameKeys = PackIDs(LongFrameIDs);
inline constexpr auto ShortFrameKeys = PackIDs(ShortFrameIDs);

constexpr bool Distinct(const std::array<std::uint32_t, FieldFrameCount>& Keys) {
    for (std::size_t i = 0; i < FieldFrameCount; ++i)
        for (std::size_t j = i + 1; j < FieldFrameCount; ++j)
            if (Keys[i] != 0 && Keys[i] == Keys[j]) return false;
    return true;
}
// A frame ID feeds at most one position, so the first match is the only one.
static_assert(Distinct(LongFrameKeys) && Distinct(ShortFrameKeys));

// The position of the packed ID Key among the first Count of the table of three-letter IDs
// (Short: version 2.2) or of four, or -1; one of NUL bytes matches nothing.
constexpr int FieldPosition(std::uint32_t Key, bool Short, std::size_t Count = FieldFrameCount) {
    const auto& keys = Short ? ShortFrameKeys : LongFrameKeys;
    if (Key == 0) return -1;
    for (std::size_t i = 0; i < Count; ++i)
        if (keys[i] == Key) return int(i);
    return -1;
}

// The same of ID's letters, in the table of its length; an ID of neither length matches nothing.
constexpr int FieldPosition(std::string_view ID, std::size_t Count = FieldFrameCount) {
    if (ID.size() != 3 && ID.size() != 4) return -1;
    return FieldPosition(PackID(ID), ID.size() == 3, Count);
}

}  // namespace tagscope::id3v2
