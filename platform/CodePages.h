#pragma once
// The code pages that 8-bit tag text stored as ISO-8859-1 often really is in (the writer's
// system code page), decoded through the C library's iconv. Internal: not installed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tagscope {

enum class LegacyCodePage : std::uint8_t {
    None,  // not one of them: the text is what its format says
    CP1250,
    CP1251,
    CP1252,
    CP1253,
    CP1254,
    CP1255,
    CP1256,
    CP1257,
    CP1258,
    KOI8R,
    KOI8U,
    ShiftJIS,
    GBK,
    Big5,
    EUCKR
};

// By its name, letter case ignored: "cp1250" to "cp1258", "koi8-r", "koi8-u", "shift_jis",
// "gbk", "big5", "euc-kr"; none for any other name.
std::optional<LegacyCodePage> LegacyCodePageNamed(std::string_view Name);
// The name of a code page as LegacyCodePageNamed takes it; empty for None.
std::string_view LegacyCodePageName(LegacyCodePage CodePage);
// Every name, for messages: "cp1250, cp1251, ..., euc-kr".
std::string LegacyCodePageNames();

// Bytes of the code page appended to Out as UTF-8. The double-byte ones are read as Windows
// writes them (shift_jis as code page 932, gbk 936, big5 950, euc-kr 949), so bytes below 0x80
// are ASCII in every one. A byte or sequence the code page does not define, and a sequence cut
// short at the end, becomes U+FFFD: at most 3 bytes of UTF-8 a byte. None appends the bytes as
// ISO-8859-1. Each thread has descriptors of its own, opened at its first use of a code page;
// where the C library cannot open one, every byte from 0x80 up becomes U+FFFD.
void AppendCodePage(std::string& Out, std::string_view Bytes, LegacyCodePage CodePage);

}  // namespace tagscope
