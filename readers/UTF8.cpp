/*
 * Turns Latin-1, Windows-1252, UTF-16 and possibly malformed UTF-8 into valid UTF-8, and finds
 * where a long text can be cut. The Append functions do the decoding onto the end of the caller's
 * string; the functions that return a string wrap them around an empty one. Byte decoders copy
 * ASCII runs whole and treat what lies between them one character at a time.
 */
#include "readers/UTF8.h"

#include <cstring>

#include "platform/Text.h"

namespace tagscope {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// The length of the run of ASCII bytes at the start of Bytes: they pass as they are.
std::size_t AsciiRun(std::string_view Bytes) {
    // Eight bytes at a time while none has its top bit set: most tag text is ASCII.
    std::size_t n = 0;
    // The mask is the same for every byte, so the host's byte order does not matter; memcpy allows
    // any alignment. A word that fails leaves n at its start, and the byte loop below finds the
    // exact end.
    for (std::uint64_t word; n + 8 <= Bytes.size(); n += 8) {
        std::memcpy(&word, Bytes.data() + n, 8);
        if (word & 0x8080808080808080u) break;
    }
    while (n < Bytes.size() && static_cast<unsigned char>(Bytes[n]) < 0x80) ++n;
    return n;
}

}  // namespace

void AppendUTF8(std::string& Out, char32_t C) {
    // Must come before AppendUTF8Form, which would encode a surrogate as it stands.
    if ((C >= 0xD800 && C <= 0xDFFF) || C > 0x10FFFF) C = Replacement;
    AppendUTF8Form(Out, C);
}

void AppendLatin1(std::string& Out, std::string_view Bytes) {
    if (Out.empty()) Out.reserve(Bytes.size());
    for (std::size_t i = 0; i < Bytes.size(); ++i) {
        const std::size_t run = AsciiRun(Bytes.substr(i));
        Out.append(Bytes.substr(i, run));
        // Now at a byte of 0x80 or above, or at the end; the loop's ++i steps over that byte. 61
        // E9 62: run 1, E9 becomes C3 A9, then 62 starts the next run.
        i += run;
        if (i < Bytes.size()) AppendUTF8(Out, static_cast<unsigned char>(Bytes[i]));
    }
}

void AppendWindows1252(std::string& Out, std::string_view Bytes) {
    if (Out.empty()) Out.reserve(Bytes.size());
    for (std::size_t i = 0; i < Bytes.size(); ++i) {
        const std::size_t run = AsciiRun(Bytes.substr(i));
        Out.append(Bytes.substr(i, run));
        i += run;
        // Bytes 80..9F are not their own code points here as in Latin-1: 80 is U+20AC.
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
        const UTF8Step step = StepUTF8(Bytes, i);
        if (step.Valid)
            Out.append(Bytes.substr(i, step.Length));
        else
            AppendUTF8(Out, Replacement);  // one for the whole invalid sequence
        // Length is at least 1, so the walk always advances. E2 82 41 gives one U+FFFD for two
        // bytes, then "A".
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
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00: 0x10000 + 0xF400 + 0x200 = U+1F600.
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

std::size_t KeptUTF8Length(std::string_view Text, std::size_t Limit) {
    // Also keeps Text[end] below in range.
    if (Text.size() <= Limit) return Text.size();
    // C3 A9 C3 A9 with Limit 3: Text[3] is a continuation byte, Text[2] a lead, so 2 bytes stay.
    std::size_t end = Limit;
    // Step back over continuation bytes to the start of the character that would be split.
    while (end > 0 && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80) --end;
    return end;
}

void CutLongUTF8(std::string& Text, std::size_t Limit) { Text.resize(KeptUTF8Length(Text, Limit)); }

}  // namespace tagscope
