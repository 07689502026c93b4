#pragma once
// Where the tags at the end of a file lie, for every reader that needs to know where the audio
// before them ends: the APE tag's place among them is the APE format's rule, so it lives here.
// Internal to the readers: not installed.
//
// From the end: an ID3v1 trailer (128 bytes, "TAG"), a Lyrics3v2 block before it, and an APE
// tag before those; or the APE tag last. The search order is the one other readers use: an
// APE footer as the last 32 bytes, else one just before "TAG", else one before a Lyrics3v2
// block that stands just before "TAG".
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tagscope {

class BinaryFile;

// Lyrics3v2: "LYRICSBEGIN", fields of a 3-letter ID + 5-digit size + text, then a 6-digit size
// of everything from "LYRICSBEGIN" up to that size, then "LYRICS200".
inline constexpr std::int64_t Lyrics3v2BeginSize = 11;  // "LYRICSBEGIN"
inline constexpr std::int64_t Lyrics3v2EndSize = 15;    // 6 digits + "LYRICS200"
inline constexpr std::int64_t Lyrics3v2FieldHeaderSize = 8;

struct TrailingTags {
    std::int64_t ID3v1At = -1;                 // its "TAG"; -1: none
    std::int64_t Lyrics3v2At = -1;             // its "LYRICSBEGIN"; -1: none
    std::int64_t Lyrics3v2Size = 0;            // as stored; the block takes 15 bytes more
    std::int64_t APEFooterAt = -1;             // its "APETAGEX"; -1: none
    std::array<std::uint8_t, 32> APEFooter{};  // its bytes, when there is one
    // Its first byte, the header's if it has one; -1: none, or a tag whose size does not fit
    // behind Start.
    std::int64_t APEAt = -1;
    std::int64_t End = 0;  // where the tags begin: the end of what they follow
};

// Finds the tags of File that lie at or behind Start (the end of what comes before them: a
// stream's start, or 0). A part that does not fit behind Start is taken for none: an APE tag
// claiming more bytes is no APE tag (End then lies at its footer's end), a Lyrics3v2 block
// with a bad digit, a field past its end or its end not where its size says is no block.
// When Lyrics3v2 is given and a block is found, it gets the block's bytes
// from "LYRICSBEGIN" up to the size digits. Throws FileError when the file cannot be read.
TrailingTags FindTrailingTags(BinaryFile& File, std::int64_t Start = 0,
                              std::string* Lyrics3v2 = nullptr);

inline bool IsDecimal(std::string_view Digits) {
    for (const char c : Digits)
        if (c < '0' || c > '9') return false;
    return true;
}

// The fields of a Lyrics3v2 block's bytes (from "LYRICSBEGIN" up to the size digits), each
// given to Field(ID, Text) in file order; false, before any call, when they are not a valid
// block.
template <class Each>
bool WalkLyrics3v2(std::string_view Block, Each&& Field) {
    if (Block.size() < std::size_t(Lyrics3v2BeginSize) ||
        Block.substr(0, std::size_t(Lyrics3v2BeginSize)) != "LYRICSBEGIN")
        return false;
    // Checked whole first, so that a bad block gives no field at all.
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t at = std::size_t(Lyrics3v2BeginSize);
        while (at < Block.size()) {
            if (Block.size() - at < std::size_t(Lyrics3v2FieldHeaderSize)) return false;
            const std::string_view id = Block.substr(at, 3);
            const std::string_view digits = Block.substr(at + 3, 5);
            for (const char c : id)
                if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
            if (!IsDecimal(digits)) return false;
            std::size_t size = 0;
            for (const char c : digits) size = size * 10 + std::size_t(c - '0');
            at += std::size_t(Lyrics3v2FieldHeaderSize);
            if (size > Block.size() - at) return false;
            if (pass == 1) Field(id, Block.substr(at, size));
            at += size;
        }
    }
    return true;
}

}  // namespace tagscope
