#pragma once
// What the standard readers of tags (ID3v1Text, ID3v2Text, APEText) share: their limits, the
// genre names and the UTF-8 text they build. Usable from C++17.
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

// Text as decoded from a tag: UTF-8, and whether it was cut.
struct TextValue {
    std::string Text;
    bool Cut = false;
};

// Appends code point C as UTF-8 (a surrogate or a value beyond U+10FFFF as U+FFFD).
void AppendUTF8(std::string& Out, char32_t C);
// ISO-8859-1 and Windows-1252 bytes as UTF-8.
std::string Latin1ToUTF8(std::string_view Bytes);
std::string Windows1252ToUTF8(std::string_view Bytes);
// UTF-8 as stored, each malformed sequence replaced by U+FFFD, so that the result is valid.
std::string CleanUTF8(std::string_view Bytes);
// UTF-16 in the given byte order; an unpaired surrogate and an odd last byte become U+FFFD.
std::string UTF16ToUTF8(std::string_view Bytes, bool BigEndian);
// The same, appended to Out: a reader decodes into the string it keeps, without a temporary.
void AppendLatin1(std::string& Out, std::string_view Bytes);
void AppendWindows1252(std::string& Out, std::string_view Bytes);
void AppendCleanUTF8(std::string& Out, std::string_view Bytes);
void AppendUTF16(std::string& Out, std::string_view Bytes, bool BigEndian);
// Cuts valid UTF-8 to at most Limit bytes, at a character boundary; true when it cut.
void CutLongUTF8(std::string& Text, std::size_t Limit);
inline bool CutUTF8(std::string& Text, std::size_t Limit) {
    if (Text.size() <= Limit) return false;
    CutLongUTF8(Text, Limit);
    return true;
}

}  // namespace tagscope
