#pragma once
// Text for the two outputs: terminal text (UTF-8, with control characters made visible) and
// JSON strings (every byte kept).
#include <cstdint>
#include <string>
#include <string_view>

// Code-page text (Windows-1252 bytes) and UTF-16 text as UTF-8, for a terminal: C0 and C1
// control characters, DEL and the invisible direction and line controls become "\xNN" or
// "\uNNNN", so that a tag cannot move the cursor or recolour the screen; a backslash becomes
// "\\", so that an escape is never ambiguous.
std::string TerminalText(std::u16string_view Text);
// File-system bytes for a terminal: valid UTF-8 passes (its control characters escaped as
// above); each byte of an invalid sequence becomes "\xNN".
std::string TerminalPath(std::string_view Bytes);

// A report's text (UTF-8 with lone surrogates in their three-byte form, as TextFromUtf8 and
// TextFromWide make it) for a terminal, as TerminalText writes the same text in UTF-16.
std::string TerminalText(std::string_view Text);

// UTF-8 as a report's text: valid UTF-8 stays as it is; each byte of an invalid sequence becomes
// the lone surrogate U+DC00 + byte, as in Utf8ToWide.
std::string TextFromUtf8(std::string_view Bytes);
// UTF-16 text as a report's text: a surrogate pair is one character, a lone surrogate stays.
std::string TextFromWide(std::u16string_view Text);
// True when Bytes are valid UTF-8.
bool IsUtf8(std::string_view Bytes);

// UTF-8 as UTF-16 text; each byte of an invalid sequence becomes the lone surrogate
// U+DC00 + byte, as in JsonPath.
std::u16string Utf8ToWide(std::string_view Bytes);

// A JSON string literal, quotes included, of UTF-16 text; a lone surrogate stays "\udXXX".
std::string JsonString(std::u16string_view Text);
// A JSON string literal of file-system bytes: valid UTF-8 passes; each byte of an invalid
// sequence becomes the lone surrogate U+DC00 + byte ("\udcXX"), so every byte comes back.
std::string JsonPath(std::string_view Bytes);
// True when Text is printable ASCII without a quote or a backslash: JSON takes it as it is.
bool IsPlainJson(std::string_view Text);
// The same of eight bytes at once (in any order): each byte's low seven bits, looked at apart
// from its top bit, reach the top bit by an addition that cannot carry into the next byte.
constexpr bool PlainJsonWord(std::uint64_t W) {
    constexpr std::uint64_t ones = 0x0101010101010101u, tops = 0x8080808080808080u;
    const std::uint64_t low = W & ~tops;
    const std::uint64_t printable = low + ones * (0x80 - 0x20);        // at least 0x20
    const std::uint64_t del = low + ones;                              // 0x7F
    const std::uint64_t notQuote = (low ^ (ones * '"')) + ~tops;       // not '"'
    const std::uint64_t notBackslash = (low ^ (ones * '\\')) + ~tops;  // not '\\'
    return (printable & notQuote & notBackslash & ~(del | W) & tops) == tops;
}
// JsonString of a report's text and JsonPath, appended to Out.
void AppendJsonText(std::string& Out, std::string_view Text);
void AppendJsonPath(std::string& Out, std::string_view Bytes);
