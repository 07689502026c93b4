// The text rules of the two outputs: what a terminal gets, and JSON that keeps every byte.
#include <gtest/gtest.h>

#include <string>

#include "cli/Unicode.h"
#include "platform/Text.h"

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
