#pragma once
// UTF-8, one character at a time, for the standard view and the inspector alike; each keeps
// its own answer to bad bytes (the standard view one U+FFFD an invalid sequence, the inspector
// each byte as a lone surrogate). Then the standard readers' decoders of tag text into UTF-8.
// Internal: not installed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tagscope {

// One step of a walk over UTF-8: a character, or an invalid sequence of Length bytes.
struct UTF8Step {
    char32_t Code = 0;  // the character; 0 for an invalid sequence
    std::size_t Length = 1;
    bool Valid = false;
};

// The character that starts at Bytes[At] (At < Bytes.size()). Overlong forms, values above
// U+10FFFF and, unless Surrogates, encoded surrogates are invalid. An invalid sequence is a
// byte that starts no form (80..C1, F5..FF) on its own, or a lead byte with the continuation
// bytes (80..BF) that follow it, as many as its form would hold.
inline UTF8Step StepUTF8(std::string_view Bytes, std::size_t At, bool Surrogates = false) {
    const auto byte = [&](std::size_t I) { return static_cast<std::uint8_t>(Bytes[I]); };
    const std::uint8_t lead = byte(At);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = 0;
    char32_t code = 0;
    // The range of the second byte in a valid form: it rules out overlong forms, values above
    // U+10FFFF and surrogates before the rest is read.
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED && !Surrogates) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {};
    }
    bool inRange = true;
    std::size_t used = 1;
    for (; used < length && At + used < Bytes.size(); ++used) {
        const std::uint8_t next = byte(At + used);
        if ((next & 0xC0) != 0x80) break;
        if (used == 1 && (next < low || next > high)) inRange = false;
        code = code << 6 | (next & 0x3F);
    }
    if (!inRange || used < length) return {0, used, false};
    return {code, length, true};
}

// Appends C (at most U+1FFFFF) in the UTF-8 form of its value, surrogates included; the
// callers decide what may come here.
inline void AppendUTF8Form(std::string& Out, char32_t C) {
    if (C < 0x80) {
        Out += char(C);
    } else if (C < 0x800) {
        Out += char(0xC0 | (C >> 6));
        Out += char(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Out += char(0xE0 | (C >> 12));
        Out += char(0x80 | ((C >> 6) & 0x3F));
        Out += char(0x80 | (C & 0x3F));
    } else {
        Out += char(0xF0 | (C >> 18));
        Out += char(0x80 | ((C >> 12) & 0x3F));
        Out += char(0x80 | ((C >> 6) & 0x3F));
        Out += char(0x80 | (C & 0x3F));
    }
}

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
// How much of valid UTF-8 is kept when it is cut to at most Limit bytes at a character
// boundary: all of it when it fits.
std::size_t KeptUTF8Length(std::string_view Text, std::size_t Limit);
// Cuts valid UTF-8 to at most Limit bytes, at a character boundary; true when it cut.
void CutLongUTF8(std::string& Text, std::size_t Limit);
inline bool CutUTF8(std::string& Text, std::size_t Limit) {
    if (Text.size() <= Limit) return false;
    CutLongUTF8(Text, Limit);
    return true;
}

}  // namespace tagscope
