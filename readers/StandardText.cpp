/*
 * Turns the stored bytes of tag texts into valid UTF-8, and reads genre codes and number pairs.
 * The Append decoders add to the end of a string the caller keeps, and the functions that return a
 * string run them on an empty one. Converted code points pass through AppendUTF8, which replaces
 * those that UTF-8 may not hold, so bad input still gives valid output. CutLongUTF8 relies on that
 * validity to find a character boundary.
 */
#include "readers/StandardText.h"

#include <array>
#include <cstring>

#include "platform/Text.h"
#include "readers/ID3v1.h"
#include "readers/UTF8.h"

namespace tagscope {

namespace {

// Codes 148..191, as the later extended lists name them.
constexpr std::array<std::string_view, StandardGenreCount - GenreCount> LaterGenres{
    "Abstract",      "Art Rock",
    "Baroque",       "Bhangra",
    "Big Beat",      "Breakbeat",
    "Chillout",      "Downtempo",
    "Dub",           "EBM",
    "Eclectic",      "Electro",
    "Electroclash",  "Emo",
    "Experimental",  "Garage",
    "Global",        "IDM",
    "Illbient",      "Industro-Goth",
    "Jam Band",      "Krautrock",
    "Leftfield",     "Lounge",
    "Math Rock",     "New Romantic",
    "Nu-Breakz",     "Post-Punk",
    "Post-Rock",     "Psytrance",
    "Shoegaze",      "Space Rock",
    "Trop Rock",     "World Music",
    "Neoclassical",  "Audiobook",
    "Audio Theatre", "Neue Deutsche Welle",
    "Podcast",       "Indie Rock",
    "G-Funk",        "Dubstep",
    "Garage Rock",   "Psybient"};

constexpr char32_t Replacement = 0xFFFD;

std::optional<std::uint32_t> LeadingNumber(std::string_view Text) {
    std::size_t i = 0;
    while (i < Text.size() && Text[i] == ' ') ++i;
    // Only spaces are skipped, so a sign or a tab before the digits gives none, as does an empty
    // text.
    if (i == Text.size() || Text[i] < '0' || Text[i] > '9') return std::nullopt;
    std::uint64_t value = 0;
    for (; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i) {
        value = value * 10 + std::uint64_t(Text[i] - '0');
        // Tested after every digit, so the 64-bit value cannot wrap however long the run:
        // "4294967295" passes, "4294967296" gives none.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return std::uint32_t(value);
}

// The length of the run of ASCII bytes at the start of Bytes: they pass as they are.
std::size_t AsciiRun(std::string_view Bytes) {
    // Eight bytes at a time while none has its top bit set: most tag text is ASCII.
    std::size_t n = 0;
    // memcpy reads the word at any alignment. The mask is the same for all eight bytes, so byte
    // order does not matter; the byte loop below then finds where the run ends.
    for (std::uint64_t word; n + 8 <= Bytes.size(); n += 8) {
        std::memcpy(&word, Bytes.data() + n, 8);
        if (word & 0x8080808080808080u) break;
    }
    while (n < Bytes.size() && static_cast<unsigned char>(Bytes[n]) < 0x80) ++n;
    return n;
}

}  // namespace

std::string_view GenreName(int Code) {
    if (Code < 0 || Code >= StandardGenreCount) return {};
    return Code < GenreCount ? GenreTable[std::size_t(Code)]
                             : LaterGenres[std::size_t(Code - GenreCount)];
}

NumberPair ParseNumberPair(std::string_view Text) {
    NumberPair result;
    result.Number = LeadingNumber(Text);
    // The halves fail independently: "/12" gives only a Total. In "3/12/5" the second slash ends
    // the Total at 12.
    if (const auto slash = Text.find('/'); slash != std::string_view::npos)
        result.Total = LeadingNumber(Text.substr(slash + 1));
    return result;
}

void AppendUTF8(std::string& Out, char32_t C) {
    // Must come before AppendUTF8Form, which would encode a surrogate as it is.
    if ((C >= 0xD800 && C <= 0xDFFF) || C > 0x10FFFF) C = Replacement;
    AppendUTF8Form(Out, C);
}

void AppendLatin1(std::string& Out, std::string_view Bytes) {
    // Only a first guess: each byte from 80 up takes two bytes in UTF-8, so the string may still
    // grow.
    if (Out.empty()) Out.reserve(Bytes.size());
    for (std::size_t i = 0; i < Bytes.size(); ++i) {
        const std::size_t run = AsciiRun(Bytes.substr(i));
        Out.append(Bytes.substr(i, run));
        i += run;
        // A Latin-1 byte is its own code point: E9 becomes C3 A9. Without the unsigned cast, a
        // signed char would widen to a huge value and come out as U+FFFD. The loop's ++i then
        // passes this byte.
        if (i < Bytes.size()) AppendUTF8(Out, static_cast<unsigned char>(Bytes[i]));
    }
}

void AppendWindows1252(std::string& Out, std::string_view Bytes) {
    if (Out.empty()) Out.reserve(Bytes.size());
    for (std::size_t i = 0; i < Bytes.size(); ++i) {
        const std::size_t run = AsciiRun(Bytes.substr(i));
        Out.append(Bytes.substr(i, run));
        i += run;
        // Bytes 80..9F differ from Latin-1 here, so the byte is mapped to its code point first.
        if (i < Bytes.size()) AppendUTF8(Out, AnsiCharToWide(static_cast<unsigned char>(Bytes[i])));
    }
}

void AppendCleanUTF8(std::string& Out, std::string_view Bytes) {
    if (Out.empty()) Out.reserve(Bytes.size());
    for (std::size_t i = 0; i < Bytes.size();) {
        if (static_cast<unsigned char>(Bytes[i]) < 0x80) {
            const std::size_t run = AsciiRun(Bytes.substr(i));
            Out.append(Bytes.substr(i, run));
            i += run;
            continue;
        }
        // Length is at least 1, so the loop always advances. For E2 82 41 the step covers two
        // bytes, giving one U+FFFD, and the "A" is kept.
        const UTF8Step step = StepUTF8(Bytes, i);
        if (step.Valid)
            Out.append(Bytes.substr(i, step.Length));
        else
            AppendUTF8(Out, Replacement);  // one for the whole invalid sequence
        i += step.Length;
    }
}

void AppendUTF16(std::string& Out, std::string_view Bytes, bool BigEndian) {
    if (Out.empty()) Out.reserve(Bytes.size());
    const auto* b = reinterpret_cast<const unsigned char*>(Bytes.data());
    const std::size_t units = Bytes.size() / 2;
    auto unit = [&](std::size_t k) -> char32_t {
        return BigEndian ? char32_t(b[2 * k] << 8 | b[2 * k + 1])
                         : char32_t(b[2 * k + 1] << 8 | b[2 * k]);
    };
    for (std::size_t k = 0; k < units; ++k) {
        const char32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const char32_t low = unit(k + 1);
            // If no low surrogate follows, only u is replaced and the next unit is decoded on its
            // own.
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                AppendUTF8(Out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        AppendUTF8(Out, u);  // a lone surrogate becomes U+FFFD there
    }
    if (Bytes.size() % 2) AppendUTF8(Out, Replacement);
}

std::string Latin1ToUTF8(std::string_view Bytes) {
    std::string out;
    AppendLatin1(out, Bytes);
    return out;
}

std::string Windows1252ToUTF8(std::string_view Bytes) {
    std::string out;
    AppendWindows1252(out, Bytes);
    return out;
}

std::string CleanUTF8(std::string_view Bytes) {
    std::string out;
    AppendCleanUTF8(out, Bytes);
    return out;
}

std::string UTF16ToUTF8(std::string_view Bytes, bool BigEndian) {
    std::string out;
    AppendUTF16(out, Bytes, BigEndian);
    return out;
}

void CutLongUTF8(std::string& Text, std::size_t Limit) {
    // Limit must not exceed the size, which CutUTF8 checks first, because Text[Limit], the first
    // byte to drop, is read. With 61 C3 A9 and Limit 2, A9 is a continuation byte, so end moves to
    // 1 and "a" remains.
    std::size_t end = Limit;
    // Step back over continuation bytes to the start of the character that would be split.
    while (end > 0 && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80) --end;
    Text.resize(end);
}

}  // namespace tagscope
