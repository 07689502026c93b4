#pragma once
// What the standard readers of tags (ID3v1Text, ID3v2Text, APEText) share: their limits, the
// genre names and the numbers of track and disc texts. Usable from C++17.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Export.h"

namespace tagscope {

// Whatever a tag claims, one load keeps at most this much. A value longer than
// TextValueLimit bytes of UTF-8 is cut at a character boundary and marked as cut; the listed
// frames or items of one tag hold at most TagTextLimit bytes of text together (later texts are
// cut, marked, to what is left); at most TagEntryLimit frames or items are listed.
inline constexpr std::size_t TextValueLimit = std::size_t(64) * 1024;
inline constexpr std::size_t TagTextLimit = std::size_t(1024) * 1024;
inline constexpr std::size_t TagEntryLimit = 4096;

// Several values of one frame or item are joined by this.
inline constexpr std::string_view ValueSeparator = "; ";

// A picture a tag holds, listed without reading its data. Unknown members are empty: a head
// cut short (no terminator within the bytes read) leaves the ones behind it unknown.
struct TagPicture {
    std::optional<std::uint8_t> Type;        // the ID3v2 picture type (APE: its key's match)
    std::optional<std::string> MIME;         // "image/jpeg"
    std::optional<std::string> Description;  // UTF-8; APE: the file name stored in the item
    std::optional<std::uint64_t> Size;       // bytes of picture data
    // File position where the data starts; empty where it cannot be located without reading
    // (compressed or unsynchronised frames).
    std::optional<std::int64_t> Offset;
};

// The ID3v2 picture types 0 to 20 by name ("front cover"); an empty view for any other.
TAGSCOPE_API std::string_view PictureTypeName(int Type);

// Names of the ID3v1 genre codes: GenreTable's for 0..147, the later list's for 148..191.
inline constexpr int StandardGenreCount = 192;
// The name of genre code Code, or an empty view for a code without one.
TAGSCOPE_API std::string_view GenreName(int Code);

// A number of a track or disc text: the leading decimal number ("03/12" -> 3, "300" -> 300,
// " 7" -> 7) and the number after the first "/" ("3/12" -> 12). No digits, or a number
// beyond 32 bits, gives none.
struct NumberPair {
    std::optional<std::uint32_t> Number;
    std::optional<std::uint32_t> Total;
};
TAGSCOPE_API NumberPair ParseNumberPair(std::string_view Text);

}  // namespace tagscope
