#include "record/Unicode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

#include "readers/UTF8.h"

namespace {

// Each byte B (0x80..0xFF) that is no part of valid UTF-8 travels as U+DC00 + B, a lone
// surrogate in U+DC80..U+DCFF, which valid UTF-8 can never hold, so it cannot be mistaken for
// a decoded character.
constexpr char32_t EscapedByteBase = 0xDC00;

bool IsEscapedByte(char32_t C) { return C >= 0xDC80 && C <= 0xDCFF; }
bool IsSurrogate(char32_t C) { return C >= 0xD800 && C <= 0xDFFF; }

// Unicode's format characters (general category Cf) of Unicode 14.0, first and last of each
// run, as /usr/bin/python3 (3.11) prints them:
//   import unicodedata as u, itertools as i
//   f = [c for c in range(0x110000) if u.category(chr(c)) == 'Cf']
//   for _, g in i.groupby(enumerate(f), lambda p: p[1] - p[0]):
//       g = [c for _, c in g]; print('    {0x%04X, 0x%04X},' % (g[0], g[-1]))
// tests/cli/test_unicode.cpp compares it with that Python's database for every code point.
constexpr std::pair<char32_t, char32_t> FormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x13438}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool IsFormatCharacter(char32_t C) {
    if (C < FormatCharacters[0].first) return false;  // most text
    const auto* after = std::upper_bound(
        std::begin(FormatCharacters), std::end(FormatCharacters), C,
        [](char32_t Value, const std::pair<char32_t, char32_t>& Run) { return Value < Run.first; });
    return C <= after[-1].second;
}

// Characters that change what a terminal shows without showing themselves: C0, DEL, C1
// (an 8-bit CSI is one), the line and paragraph separators and every format character
// (direction marks, zero-width characters, the soft hyphen, the tag characters that can
// hide text), with U+2065 and the tag block's unassigned rest, which later versions may give
// such characters.
bool IsInvisibleControl(char32_t C) {
    return C < 0x20 || (C >= 0x7F && C < 0xA0) || C == 0x2028 || C == 0x2029 || C == 0x2065 ||
           (C >= 0xE0000 && C <= 0xE007F) || IsFormatCharacter(C);
}

// Any value, lone surrogates included: a report's text keeps them in their UTF-8 form.
void AppendUtf8(std::string& Out, char32_t C) { tagscope::AppendUTF8Form(Out, C); }

void AppendHex(std::string& Out, std::uint32_t Value, int Digits) {
    static constexpr char HexDigits[] = "0123456789abcdef";
    for (int i = Digits - 1; i >= 0; --i) Out += HexDigits[(Value >> (4 * i)) & 0xF];
}

// One character of UTF-8 at S[I]: its value and its length in bytes. A byte that starts no valid
// sequence is one character, U+DC00 + byte; the bytes after it are looked at anew. Encoded
// surrogates are valid only when Surrogates (a report's text keeps its lone surrogates that way).
template <bool Surrogates>
std::size_t Step(std::string_view S, std::size_t I, char32_t& C) {
    const tagscope::UTF8Step step = tagscope::StepUTF8(S, I, Surrogates);
    if (step.Valid) {
        C = step.Code;
        return step.Length;
    }
    C = EscapedByteBase + std::uint8_t(S[I]);
    return 1;
}

// Calls Sink for each character of valid UTF-8 and for each byte of an invalid sequence
// (as U+DC00 + byte).
template <bool Surrogates = false, typename F>
void DecodeUtf8(std::string_view S, F Sink) {
    for (std::size_t i = 0; i < S.size();) {
        char32_t c;
        i += Step<Surrogates>(S, i, c);
        Sink(c);
    }
}

// Calls Sink for each character of UTF-16 text; a lone surrogate is passed on as it is.
template <typename F>
void DecodeUtf16(std::u16string_view S, F Sink) {
    for (std::size_t i = 0; i < S.size(); ++i) {
        const char32_t c = S[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < S.size() && S[i + 1] >= 0xDC00 &&
            S[i + 1] <= 0xDFFF) {
            Sink(0x10000 + ((c - 0xD800) << 10) + (char32_t(S[i + 1]) - 0xDC00));
            ++i;
        } else {
            Sink(c);
        }
    }
}

// "\uXXXX" of a character of the BMP or a lone surrogate; "\UXXXXXXXX" beyond, as C and Python
// write them.
void AppendEscape(std::string& Out, char32_t C) {
    if (C < 0x10000) {
        Out += "\\u";
        AppendHex(Out, C, 4);
    } else {
        Out += "\\U";
        AppendHex(Out, C, 8);
    }
}

// JSON has "\uXXXX" only: beyond the BMP a character is the escape of its UTF-16 pair.
void AppendJsonEscape(std::string& Out, char32_t C) {
    if (C >= 0x10000) {
        AppendJsonEscape(Out, 0xD800 + ((C - 0x10000) >> 10));
        C = 0xDC00 + ((C - 0x10000) & 0x3FF);
    }
    Out += "\\u";
    AppendHex(Out, C, 4);
}

void AppendJson(std::string& Out, char32_t C) {
    switch (C) {
    case '"': Out += "\\\""; return;
    case '\\': Out += "\\\\"; return;
    case '\n': Out += "\\n"; return;
    case '\r': Out += "\\r"; return;
    case '\t': Out += "\\t"; return;
    case '\b': Out += "\\b"; return;
    case '\f': Out += "\\f"; return;
    default: break;
    }
    if (IsInvisibleControl(C) || IsSurrogate(C))
        AppendJsonEscape(Out, C);
    else
        AppendUtf8(Out, C);
}

// Appends one character of text for a terminal.
void AppendTerminal(std::string& Out, char32_t C) {
    if (C == '\\') {
        Out += "\\\\";  // so that a "\\x1b" in the text cannot pass for an escape
    } else if (C < 0x100 && IsInvisibleControl(C)) {
        // Tag text comes from code-page bytes; \xNN names the byte it came from.
        Out += "\\x";
        AppendHex(Out, C, 2);
    } else if (IsInvisibleControl(C) || IsSurrogate(C)) {
        AppendEscape(Out, C);
    } else {
        AppendUtf8(Out, C);
    }
}

// Bytes JSON takes as they are: printable ASCII but the quote and the backslash.
constexpr auto PlainAscii = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c) plain[std::size_t(c)] = c != '"' && c != '\\';
    return plain;
}();
bool IsPlainAscii(char C) { return PlainAscii[std::uint8_t(C)]; }

static_assert(PlainJsonWord(0x2021237E5B5D7B7Du) && !PlainJsonWord(0x2021227E5B5D7B7Du) &&
              !PlainJsonWord(0x20215C7E5B5D7B7Du) && !PlainJsonWord(0x20217F7E5B5D7B7Du) &&
              !PlainJsonWord(0x20211F7E5B5D7B7Du) && !PlainJsonWord(0x2021807E5B5D7B7Du) &&
              !PlainJsonWord(0x2021A27E5B5D7B7Du) && !PlainJsonWord(0x20FF237E5B5D7B7Du) &&
              !PlainJsonWord(0x0021237E5B5D7B7Du) && PlainJsonWord(0x2020202020202020u));
constexpr bool AllPlain(std::uint64_t W) { return PlainJsonWord(W); }

// The end of the run of plain ASCII that starts at S[I], eight bytes at a time: most texts
// and every name are one such run.
std::size_t PlainEnd(std::string_view S, std::size_t I) {
    for (std::uint64_t word; I + 8 <= S.size(); I += 8) {
        std::memcpy(&word, S.data() + I, 8);
        if (!AllPlain(word)) break;
    }
    while (I < S.size() && IsPlainAscii(S[I])) ++I;
    return I;
}

// Whether all of S is plain: its words, then its last bytes as one word that overlaps the last
// one looked at (or two halves that overlap), so that no byte is looked at alone.
bool AllPlain(std::string_view S) {
    const char* bytes = S.data();
    const std::size_t size = S.size();
    std::uint64_t word;
    if (size >= 8) {
        for (std::size_t i = 0; i + 8 < size; i += 8) {
            std::memcpy(&word, bytes + i, 8);
            if (!AllPlain(word)) return false;
        }
        std::memcpy(&word, bytes + size - 8, 8);
        return AllPlain(word);
    }
    if (size >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, bytes, 4);
        std::memcpy(&high, bytes + size - 4, 4);
        return AllPlain(low | std::uint64_t(high) << 32);
    }
    bool plain = true;
    for (std::size_t i = 0; i < size; ++i) plain &= IsPlainAscii(bytes[i]);
    return plain;
}

// A JSON string literal of UTF-8 (with encoded surrogates when Surrogates), appended: runs of
// plain ASCII and of valid characters that need no escape are copied as they are.
template <bool Surrogates>
void AppendJsonBytes(std::string& Out, std::string_view S) {
    if (AllPlain(S)) {  // most names and texts: one copy
        Out.reserve(Out.size() + S.size() + 2);
        Out += '"';
        Out.append(S.data(), S.size());
        Out += '"';
        return;
    }
    std::size_t i = PlainEnd(S, 0);
    Out += '"';
    Out.append(S.data(), i);
    while (i < S.size()) {
        const std::size_t j = PlainEnd(S, i);
        if (j > i) {
            Out.append(S.data() + i, j - i);
            i = j;
            continue;
        }
        char32_t c;
        const std::size_t length = Step<Surrogates>(S, i, c);
        if (c < 0x80 || IsInvisibleControl(c) || IsSurrogate(c))
            AppendJson(Out, c);
        else
            Out.append(S.data() + i, length);  // valid UTF-8 of a character shown as it is
        i += length;
    }
    Out += '"';
}

}  // namespace

std::string TerminalText(std::u16string_view Text) {
    std::string out;
    out.reserve(Text.size());
    DecodeUtf16(Text, [&](char32_t c) { AppendTerminal(out, c); });
    return out;
}

std::string TerminalText(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    DecodeUtf8<true>(Text, [&](char32_t c) { AppendTerminal(out, c); });
    return out;
}

bool IsUtf8(std::string_view Bytes) {
    for (std::size_t i = 0; i < Bytes.size();) {
        // Most text is ASCII: eight bytes at a time.
        if (std::uint64_t word; i + 8 <= Bytes.size() &&
                                (std::memcpy(&word, Bytes.data() + i, 8), true) &&
                                (word & 0x8080808080808080u) == 0) {
            i += 8;
            continue;
        }
        if (std::uint8_t(Bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c;
        i += Step<false>(Bytes, i, c);
        if (IsEscapedByte(c)) return false;
    }
    return true;
}

std::string TextFromUtf8(std::string_view Bytes) {
    if (IsUtf8(Bytes)) return std::string(Bytes);
    std::string out;
    out.reserve(Bytes.size() + Bytes.size() / 2);
    DecodeUtf8(Bytes, [&](char32_t c) { AppendUtf8(out, c); });
    return out;
}

std::string TextFromWide(std::u16string_view Text) {
    std::string out;
    out.reserve(Text.size());
    DecodeUtf16(Text, [&](char32_t c) { AppendUtf8(out, c); });
    return out;
}

bool IsPlainJson(std::string_view Text) { return AllPlain(Text); }

void AppendJsonText(std::string& Out, std::string_view Text) { AppendJsonBytes<true>(Out, Text); }

void AppendJsonPath(std::string& Out, std::string_view Bytes) {
    AppendJsonBytes<false>(Out, Bytes);
}

std::string TerminalPath(std::string_view Bytes) {
    std::string out;
    out.reserve(Bytes.size());
    DecodeUtf8(Bytes, [&](char32_t c) {
        if (c == '\\') {
            out += "\\\\";
        } else if (IsEscapedByte(c) || (c < 0x80 && IsInvisibleControl(c))) {
            out += "\\x";
            AppendHex(out, IsEscapedByte(c) ? c - EscapedByteBase : c, 2);
        } else if (IsInvisibleControl(c)) {
            AppendEscape(out, c);
        } else {
            AppendUtf8(out, c);
        }
    });
    return out;
}

std::u16string Utf8ToWide(std::string_view Bytes) {
    std::u16string out;
    out.reserve(Bytes.size());
    DecodeUtf8(Bytes, [&](char32_t c) {
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    });
    return out;
}

std::string JsonString(std::u16string_view Text) {
    std::string out;
    out.reserve(Text.size() + 2);
    out += '"';
    DecodeUtf16(Text, [&](char32_t c) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            out += char(c);  // most text
        else
            AppendJson(out, c);
    });
    out += '"';
    return out;
}

std::string JsonPath(std::string_view Bytes) {
    std::string out;
    out.reserve(Bytes.size() + 2);
    AppendJsonPath(out, Bytes);
    return out;
}
