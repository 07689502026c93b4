// The text rules of the two outputs: what a terminal gets, and JSON that keeps every byte.
#include <gtest/gtest.h>

#include <string>

#include "cli/Unicode.h"
#include "platform/Text.h"
#include "readers/StandardText.h"
#include "readers/UTF8.h"

using tagscope::AnsiToWide;

namespace {

using namespace std::string_literals;

TEST(TagscopeUnicode, PathsKeepValidUtf8AndEscapeEveryOtherByte) {
    const struct {
        std::string bytes, terminal, json;
    } cases[] = {
        {"plain/name.mpc", "plain/name.mpc", "\"plain/name.mpc\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5\""},
        {"a\xffz", "a\\xffz", "\"a\\udcffz\""},
        {"\xc0\x80", "\\xc0\\x80", "\"\\udcc0\\udc80\""},                  // overlong NUL
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf", "\"\\udce0\\udc80\\udcaf\""},  // overlong "/"
        {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\"\\udced\\udca0\\udc80\""},  // an encoded surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80",
         "\"\\udcf4\\udc90\\udc80\\udc80\""},                      // above U+10FFFF
        {"\xe2\x82", "\\xe2\\x82", "\"\\udce2\\udc82\""},          // cut off at the end
        {"\xe2\x82x", "\\xe2\\x82x", "\"\\udce2\\udc82x\""},       // cut off inside
        {"\x80\xc3\xa9", "\\x80\xc3\xa9", "\"\\udc80\xc3\xa9\""},  // a stray continuation byte
        {"tab\there\n", "tab\\x09here\\x0a", "\"tab\\there\\n\""},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07", "\"\\u001b]0;title\\u0007\""},
        {"\xc2\x9b"
         "31m",
         "\\u009b31m", "\"\\u009b31m\""},  // C1 CSI, valid UTF-8
        {"\xe2\x80\xae"
         "gpj.exe",
         "\\u202egpj.exe", "\"\\u202egpj.exe\""},         // right-to-left override
        {"q\"b\\s", "q\"b\\\\s", "\"q\\\"b\\\\s\""},      // a backslash is doubled
        {"back\\x1b", "back\\\\x1b", "\"back\\\\x1b\""},  // not to be taken for an ESC
        {"nul\0in"s, "nul\\x00in", "\"nul\\u0000in\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(TerminalPath(c.bytes), c.terminal);
        EXPECT_EQ(JsonPath(c.bytes), c.json);
    }
}

// The standard view and the inspector decode UTF-8 alike and differ only in what becomes of
// bad bytes: the standard view puts one U+FFFD for a lead byte with the continuation bytes
// its form would hold, the inspector keeps each byte as U+DC00 + byte.
TEST(TagscopeUnicode, BadBytesUnderEitherPolicy) {
    constexpr std::string_view R = "\xEF\xBF\xBD";  // U+FFFD
    const std::string r = std::string(R);
    const struct {
        std::string bytes, standard;
        std::u16string wide;
    } cases[] = {
        {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
        // The first and last value of each length, and either side of the surrogates.
        {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         u"\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF"},
        {"\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000"},
        // Overlong forms: C0 and C1 start none, so each byte stands alone.
        {"\xC0\x80", r + r, u"\xDCC0\xDC80"},
        {"\xC1\xBF", r + r, u"\xDCC1\xDCBF"},
        {"\xE0\x80\xAF", r, u"\xDCE0\xDC80\xDCAF"},
        {"\xE0\x9F\xBF", r, u"\xDCE0\xDC9F\xDCBF"},
        {"\xF0\x8F\xBF\xBF", r, u"\xDCF0\xDC8F\xDCBF\xDCBF"},
        // Surrogates in UTF-8 and values above U+10FFFF.
        {"\xED\xA0\x80", r, u"\xDCED\xDCA0\xDC80"},
        {"\xED\xBF\xBF", r, u"\xDCED\xDCBF\xDCBF"},
        {"\xF4\x90\x80\x80", r, u"\xDCF4\xDC90\xDC80\xDC80"},
        {"\xF5\x80\x80\x80", r + r + r + r, u"\xDCF5\xDC80\xDC80\xDC80"},
        {"\xF8\x88\x80\x80\x80", r + r + r + r + r, u"\xDCF8\xDC88\xDC80\xDC80\xDC80"},
        {"\xFE\xFF", r + r, u"\xDCFE\xDCFF"},
        // Cut off at the end, or inside by a byte that continues nothing.
        {"\xC3", r, u"\xDCC3"},
        {"a\xE2\x82", "a" + r, u"a\xDCE2\xDC82"},
        {"\xF0\x9F\x8E", r, u"\xDCF0\xDC9F\xDC8E"},
        {"\xE2\x82"
         "A",
         r + "A",
         u"\xDCE2\xDC82"
         u"A"},
        {"\xF0\x9F"
         "A",
         r + "A",
         u"\xDCF0\xDC9F"
         u"A"},
        {"\xC3\xC3\xA9", r + "\xC3\xA9", u"\xDCC3\u00E9"},
        // Continuation bytes that no lead claims.
        {"\x80\xBF", r + r, u"\xDC80\xDCBF"},
        {"\xC3\xA9\xA9", "\xC3\xA9" + r, u"\u00E9\xDCA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(TerminalPath(c.bytes));
        EXPECT_EQ(tagscope::CleanUTF8(c.bytes), c.standard);
        EXPECT_EQ(Utf8ToWide(c.bytes), c.wide);
        EXPECT_EQ(TextFromUtf8(c.bytes), TextFromWide(c.wide));
        EXPECT_EQ(IsUtf8(c.bytes), c.standard == c.bytes);
    }
    // A report's text is the one place that takes a surrogate in UTF-8 as a character.
    EXPECT_EQ(TerminalText(std::string_view("\xED\xA0\x80")), "\\ud800");
    EXPECT_EQ(TerminalPath("\xED\xA0\x80"), "\\xed\\xa0\\x80");
}

TEST(TagscopeUnicode, CodePageTextShowsItsCharactersWithControlsAsTheirBytes) {
    const struct {
        std::string codePage, terminal, json;
    } cases[] = {
        {"Caf\xe9", "Caf\xc3\xa9", "\"Caf\xc3\xa9\""},
        {"\x80 \x9b \x9f", "\xe2\x82\xac \xe2\x80\xba \xc5\xb8",
         "\"\xe2\x82\xac \xe2\x80\xba \xc5\xb8\""},
        {"\x81\x8d\x8f\x90\x9d", "\\x81\\x8d\\x8f\\x90\\x9d",
         "\"\\u0081\\u008d\\u008f\\u0090\\u009d\""},
        {"red\x1b[31m", "red\\x1b[31m", "\"red\\u001b[31m\""},
        {"del\x7f", "del\\x7f", "\"del\\u007f\""},
        {"a\0b"s, "a\\x00b", "\"a\\u0000b\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(TerminalText(AnsiToWide(c.codePage)), c.terminal);
        EXPECT_EQ(JsonString(AnsiToWide(c.codePage)), c.json);
    }
    // UTF-16 beyond the code page, as a wide text may hold: pairs join, a lone half stays visible.
    EXPECT_EQ(TerminalText(u"\U0001F3B5"), "\xf0\x9f\x8e\xb5");
    EXPECT_EQ(JsonString(u"\U0001F3B5"), "\"\xf0\x9f\x8e\xb5\"");
    EXPECT_EQ(TerminalText(std::u16string(1, char16_t(0xD800))), "\\ud800");
    EXPECT_EQ(JsonString(std::u16string(1, char16_t(0xD800))), "\"\\ud800\"");
}

}  // namespace
