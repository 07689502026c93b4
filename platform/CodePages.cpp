#include "platform/CodePages.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <iconv.h>

#include "platform/Text.h"

namespace tagscope {

namespace {

struct CodePageNames {
    std::string_view Name;  // as the user gives it
    const char* IconvName;  // as iconv_open takes it
};

constexpr std::size_t CodePageCount = std::size_t(LegacyCodePage::EUCKR) + 1;

// In the enumeration's order, None first.
constexpr std::array<CodePageNames, CodePageCount> Names{{
    {"", ""},
    {"cp1250", "CP1250"},
    {"cp1251", "CP1251"},
    {"cp1252", "CP1252"},
    {"cp1253", "CP1253"},
    {"cp1254", "CP1254"},
    {"cp1255", "CP1255"},
    {"cp1256", "CP1256"},
    {"cp1257", "CP1257"},
    {"cp1258", "CP1258"},
    {"koi8-r", "KOI8-R"},
    {"koi8-u", "KOI8-U"},
    // The Windows forms: strict Shift_JIS reads 5C as a yen sign and 7E as an overline, where
    // the writers of these tags meant "\" and "~"; the others add what Windows writes.
    {"shift_jis", "CP932"},
    {"gbk", "CP936"},
    {"big5", "CP950"},
    {"euc-kr", "CP949"},
}};

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// iconv's descriptors keep state between calls, so no two threads may share one: each thread
// opens its own, once per code page, and closes them when it ends.
class Descriptors {
public:
    Descriptors() = default;
    ~Descriptors() {
        for (iconv_t d : FOpen)
            if (d) iconv_close(d);
    }
    Descriptors(const Descriptors&) = delete;
    Descriptors& operator=(const Descriptors&) = delete;

    // The thread's descriptor from the code page to UTF-8; nullptr where it cannot be opened.
    iconv_t Of(LegacyCodePage CodePage) {
        const auto i = std::size_t(CodePage);
        if (!FTried[i]) {
            FTried[i] = true;
            const iconv_t d = iconv_open("UTF-8", Names[i].IconvName);
            if (reinterpret_cast<std::intptr_t>(d) != -1) FOpen[i] = d;  // (iconv_t)-1: failed
        }
        return FOpen[i];
    }

private:
    std::array<iconv_t, CodePageCount> FOpen{};
    std::array<bool, CodePageCount> FTried{};
};

bool AllAscii(std::string_view Bytes) {
    for (const char c : Bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

void AppendLatin1Bytes(std::string& Out, std::string_view Bytes) {
    for (const char c : Bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            Out += c;
        } else {
            Out += char(0xC0 | (b >> 6));
            Out += char(0x80 | (b & 0x3F));
        }
    }
}

}  // namespace

std::optional<LegacyCodePage> LegacyCodePageNamed(std::string_view Name) {
    if (Name.empty()) return std::nullopt;
    for (std::size_t i = 1; i < Names.size(); ++i)
        if (EqualNoCaseAscii(Name, Names[i].Name)) return LegacyCodePage(i);
    return std::nullopt;
}

std::string_view LegacyCodePageName(LegacyCodePage CodePage) {
    const auto i = std::size_t(CodePage);
    return i < Names.size() ? Names[i].Name : std::string_view();
}

std::string LegacyCodePageNames() {
    std::string out;
    for (std::size_t i = 1; i < Names.size(); ++i) {
        if (i > 1) out += ", ";
        out += Names[i].Name;
    }
    return out;
}

void AppendCodePage(std::string& Out, std::string_view Bytes, LegacyCodePage CodePage) {
    if (CodePage == LegacyCodePage::None || std::size_t(CodePage) >= CodePageCount) {
        AppendLatin1Bytes(Out, Bytes);
        return;
    }
    // Below 0x80 every one of these code pages is ASCII, and no sequence of several bytes
    // starts there: most tag text needs no conversion.
    if (AllAscii(Bytes)) {
        Out += Bytes;
        return;
    }
    thread_local Descriptors descriptors;
    const iconv_t d = descriptors.Of(CodePage);
    if (!d) {
        for (const char c : Bytes)
            if (static_cast<unsigned char>(c) < 0x80)
                Out += c;
            else
                Out += Replacement;
        return;
    }
    iconv(d, nullptr, nullptr, nullptr, nullptr);  // the initial state, whatever came before
    std::array<char, 1024> buffer;
    // Converts what is left of the input (none: puts out what a code page that combines
    // characters, cp1258, still holds), a buffer at a time; the error that stopped it, or 0.
    // iconv takes its input as char**, but only reads it.
    char* in = const_cast<char*>(Bytes.data());
    std::size_t inLeft = Bytes.size();
    const auto convert = [&](bool Flush) {
        for (;;) {
            char* out = buffer.data();
            std::size_t outLeft = buffer.size();
            const std::size_t done = Flush ? iconv(d, nullptr, nullptr, &out, &outLeft)
                                           : iconv(d, &in, &inLeft, &out, &outLeft);
            const int error = done == std::size_t(-1) ? errno : 0;
            Out.append(buffer.data(), buffer.size() - outLeft);
            if (error != E2BIG) return error;
        }
    };
    while (inLeft > 0) {
        const int error = convert(false);
        if (error == 0) break;
        convert(true);
        iconv(d, nullptr, nullptr, nullptr, nullptr);
        Out += Replacement;
        if (error != EILSEQ) return;  // a sequence cut short by the end of the text
        // A byte the code page does not define, or a lead byte with a wrong follower: it
        // stands for U+FFFD, and reading goes on behind it.
        ++in;
        --inLeft;
    }
    convert(true);
}

}  // namespace tagscope
