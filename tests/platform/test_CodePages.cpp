#include "platform/CodePages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using tagscope::AppendCodePage;
using tagscope::LegacyCodePage;
using tagscope::LegacyCodePageName;
using tagscope::LegacyCodePageNamed;

using namespace std::string_literals;

namespace {

std::string Decoded(const std::string& Bytes, LegacyCodePage CodePage) {
    std::string out = "<";  // appended to, not replaced
    AppendCodePage(out, Bytes, CodePage);
    return out.substr(1);
}

const std::string Replacement = "\uFFFD";

}  // namespace

TEST(CodePages, DecodeTheirTextsIntoUTF8) {
    const struct {
        const char* Name;
        std::string Bytes;
        std::string Text;
    } cases[] = {
        {"cp1250", "\xA3\xF3\x64\x9F \x8E\x6C\x75\x9D\x6F\x75\xE8\x6B\xFD", "Łódź Žluťoučký"},
        {"cp1250", "\xC4rzte", "Ärzte"},
        {"cp1251", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0", "Привет, мир"},
        {"cp1252", "Caf\xE9 \x80\x93", "Café €“"},
        {"cp1253", "\xC5\xEB\xEB\xDC\xE4\xE1", "Ελλάδα"},
        {"cp1254", "\xDE\xFEk\xFD", "Şşkı"},
        {"cp1255", "\xF9\xEC\xE5\xED", "שלום"},
        {"cp1256", "\xD3\xE1\xC7\xE3", "سلام"},
        {"cp1257", "\xD0\xF0\xDE\xFE", "ŠšŽž"},
        // Vietnamese: a base letter and a combining mark make one character; a last letter
        // that might still take a mark is not held back.
        {"cp1258", "Vi\xEA\xF2t", "Vi\u1EC7t"},
        {"cp1258", "Vi\xEA", "Viê"},
        {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
        {"koi8-u", "\xF5\xCB\xD2\xC1\xA7\xCE\xC1", "Україна"},
        // Shift_JIS as Windows writes it: 5C and 7E are "\" and "~", also in a text with
        // double-byte characters, whose second byte may be one of them (95 5C).
        {"shift_jis", "\x93\xFA\x96\x7B\x8C\xEA", "日本語"},
        {"shift_jis", "a\\b~ \x95\x5C \xB1\xB2", "a\\b~ 表 ｱｲ"},
        {"gbk", "\xD6\xD0\xCE\xC4", "中文"},
        {"big5", "\xA4\xA4\xA4\xE5", "中文"},
        {"euc-kr", "\xC7\xD1\xB1\xB9\xBE\xEE", "한국어"},
        {"euc-kr", "\x81\x41", "갂"},  // beyond EUC-KR proper: Windows' code page 949
        // What a code page does not define, one U+FFFD a byte; the text goes on behind it.
        {"cp1251", "a\x98z", "a" + Replacement + "z"},
        {"shift_jis", "\x93\xFA\x93", "日" + Replacement},            // cut short at the end
        {"shift_jis", "\x93 \x93\xFA", Replacement + " 日"},          // a lead byte with a blank
        {"big5", "\xA4\xA4\xFF\xA4\xE5", "中" + Replacement + "文"},  // FF leads nothing
        {"koi8-r", "", ""},
    };
    for (const auto& c : cases) {
        const std::optional<LegacyCodePage> codePage = LegacyCodePageNamed(c.Name);
        ASSERT_TRUE(codePage) << c.Name;
        EXPECT_EQ(Decoded(c.Bytes, *codePage), c.Text) << c.Name << ": " << c.Bytes;
    }
}

TEST(CodePages, AreNamedWithoutRegardToLetterCase) {
    for (const char* name : {"cp1250", "CP1251", "Cp1258", "KOI8-R", "koi8-u", "SHIFT_JIS",
                             "Shift_JIS", "GBK", "Big5", "EUC-KR"}) {
        const std::optional<LegacyCodePage> codePage = LegacyCodePageNamed(name);
        ASSERT_TRUE(codePage) << name;
        std::string lower = name;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(LegacyCodePageName(*codePage), lower);
    }
    for (const char* name :
         {"", "cp125", "cp1249", "cp1259", "cp932", "latin1", "utf-8", "iso-8859-1", "koi8",
          "shift-jis", "sjis", "euc_kr", "cp1251 ", "cp1251\n"})
        EXPECT_FALSE(LegacyCodePageNamed(name)) << name;
    EXPECT_EQ(tagscope::LegacyCodePageNames(),
              "cp1250, cp1251, cp1252, cp1253, cp1254, cp1255, cp1256, cp1257, cp1258, koi8-r, "
              "koi8-u, shift_jis, gbk, big5, euc-kr");
}

// Every byte the code page leaves undefined stands for three bytes at most, whatever the length.
TEST(CodePages, OutputIsBoundedByTheInput) {
    const std::string bytes(1 << 20, '\x98');
    std::string out;
    AppendCodePage(out, bytes, LegacyCodePage::CP1251);
    EXPECT_EQ(out.size(), bytes.size() * 3);
    EXPECT_EQ(out.substr(0, 6), Replacement + Replacement);
    // A long valid text comes whole through the converter's buffer.
    std::string japanese;
    for (int i = 0; i < 5000; ++i) japanese += "\x93\xFA";
    out.clear();
    AppendCodePage(out, japanese, LegacyCodePage::ShiftJIS);
    ASSERT_EQ(out.size(), 5000u * 3);
    EXPECT_EQ(out.substr(out.size() - 3), "日");
}

// Decoders keep state between calls: threads that decode at once must not share one.
TEST(CodePages, DecodeOnManyThreadsAtOnce) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    threads.reserve(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 3000; ++i) {
                const bool vietnamese = (i + t) % 2 == 0;
                const std::string got =
                    vietnamese ? Decoded("Vi\xEA\xF2t Vi\xEA", LegacyCodePage::CP1258)
                               : Decoded("\x93\xFA\x96\x7B\x93", LegacyCodePage::ShiftJIS);
                if (got != (vietnamese ? "Vi\u1EC7t Viê" : "日本" + Replacement)) ++wrong;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}
