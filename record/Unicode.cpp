#include "record/Unicode.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "readers/UTF8.h"

namespace {

// Each byte B (0x80..0xFF) that is no part of valid UTF-8 travels as U+DC00 + B, a lone
// surrogate in U+DC80..U+DCFF, which valid UTF-8 can never hold, so it cannot be mistaken for
// a decoded character.
constexpr char32_t EscapedByteBase = 0xDC00;

bool IsEscapedByte(char32_t C) { return C >= 0xDC80 && C <= 0xDCFF; }
bool IsSurrogate(char32_t C) { return C >= 0xD800 && C <= 0xDFFF; }

// Characters that change what a terminal shows without showing themselves: C0, DEL, C1
// (an 8-bit CSI is one), and the invisible direction, joiner and line controls.
bool IsInvisibleControl(char32_t C) {
    return C < 0x20 || (C >= 0x7F && C < 0xA0) || C == 0x061C || (C >= 0x200B && C <= 0x200F) ||
           (C >= 0x2028 && C <= 0x202E) || (C >= 0x2060 && C <= 0x2069) || C == 0xFEFF;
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
    if (IsInvisibleControl(C) || IsSurrogate(C)) {
        Out += "\\u";
        AppendHex(Out, C, 4);
    } else {
        AppendUtf8(Out, C);
    }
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
        Out += "\\u";
        AppendHex(Out, C, 4);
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

// A JSON string literal of UTF-8 (with encoded surrogates when Surrogates), appended: runs of
// plain ASCII and of valid characters that need no escape are copied as they are.
template <bool Surrogates>
void AppendJsonBytes(std::string& Out, std::string_view S) {
    std::size_t i = 0;
    while (i < S.size() && IsPlainAscii(S[i])) ++i;
    if (i == S.size()) {  // most names and texts: one copy
        Out.reserve(Out.size() + S.size() + 2);
        Out += '"';
        Out.append(S.data(), S.size());
        Out += '"';
        return;
    }
    Out += '"';
    Out.append(S.data(), i);
    while (i < S.size()) {
        std::size_t j = i;
        while (j < S.size() && IsPlainAscii(S[j])) ++j;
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
            out += "\\u";
            AppendHex(out, c, 4);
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

std::string JsonAscii(std::string_view Text) {
    std::string out = "\"";
    for (unsigned char c : Text) AppendJson(out, c);
    out += '"';
    return out;
}
