/*
 * Feeds fixed inputs to the functions that turn stored text into UTF-8, shorten it, split number
 * pairs and name genres, and compares the exact results. The tests share no state, so each can run
 * alone. Damaged text is expected to yield replacement characters, while a number that can't be
 * read is expected to be absent rather than zero.
 */
#include "readers/StandardText.h"

#include <gtest/gtest.h>

#include <string>

#include "readers/ID3v1.h"
#include "readers/UTF8.h"

using namespace std::string_literals;
using namespace tagscope;

// The number of marks matters: neither byte of C0 AF can belong to a sequence, so it gives two,
// while E2 82 is a valid beginning and gives one. Literals are split after an escape because
// "\xFFb" would read b as another hex digit.
TEST(StandardText, MalformedUTF8BecomesReplacementCharacters) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Bj\xC3\xB6rk", "Bj\xC3\xB6rk"},
        {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},  // outside the BMP, kept whole
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC3", "\xEF\xBF\xBD"},                  // cut-off sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD"},          // a surrogate
        {"\xE2\x82"
         "A",
         "\xEF\xBF\xBD"
         "A"},  // one mark for the broken part
        {"a\0b"s, "a\0b"s},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CleanUTF8(in), out) << ::testing::PrintToString(in);
}

TEST(StandardText, UTF16InBothByteOrders) {
    EXPECT_EQ(UTF16ToUTF8("\x1F\x04\x40\x04"s, false), "\xD0\x9F\xD1\x80");  // "Пр"
    EXPECT_EQ(UTF16ToUTF8("\x04\x1F\x04\x40"s, true), "\xD0\x9F\xD1\x80");
    // Little-endian units D83C and DFB5 combine as 0x10000 + (0x3C << 10) + 0x3B5 = 0x1F3B5.
    EXPECT_EQ(UTF16ToUTF8("\x3C\xD8\xB5\xDF"s, false), "\xF0\x9F\x8E\xB5");  // a surrogate pair
    // The unit after the lone lead must not be swallowed with it, so "A" survives.
    EXPECT_EQ(UTF16ToUTF8("\x3C\xD8"
                          "A\0"s,
                          false),
              "\xEF\xBF\xBD"
              "A");                                           // a lone lead
    EXPECT_EQ(UTF16ToUTF8("A\0B"s, false), "A\xEF\xBF\xBD");  // an odd last byte
}

TEST(StandardText, CodePagesToUTF8) {
    EXPECT_EQ(Latin1ToUTF8("Caf\xE9\x80"), "Caf\xC3\xA9\xC2\x80");
    // Windows-1252 has its own characters at 0x80..0x9F; its unassigned bytes stay C1 codes.
    EXPECT_EQ(Windows1252ToUTF8("\x80\x93q\x94\x81"),
              "\xE2\x82\xAC\xE2\x80\x9Cq\xE2\x80\x9D\xC2\x81");
}

TEST(StandardText, CutsAtACharacterBoundary) {
    const struct {
        std::string in;
        std::size_t limit;
        std::string out;
        bool cut;
    } cases[] = {
        {"abc", 3, "abc", false},
        {"abcd", 3, "abc", true},
        {"a\xC3\xB6", 2, "a", true},  // "ö" would be split
        {"\xF0\x9F\x8E\xB5"
         "x",
         3, "", true},
        {"\xF0\x9F\x8E\xB5"
         "x",
         4, "\xF0\x9F\x8E\xB5", true},
    };
    for (const auto& [in, limit, out, cut] : cases) {
        // CutUTF8 shortens its argument in place, so each case works on a copy. The limit counts
        // bytes, not characters.
        std::string s = in;
        EXPECT_EQ(CutUTF8(s, limit), cut) << in;
        EXPECT_EQ(s, out) << in;
    }
}

TEST(StandardText, NumberPairs) {
    const struct {
        std::string in;
        std::optional<std::uint32_t> number, total;
    } cases[] = {
        {"3/12", 3, 12},
        {"03/12", 3, 12},
        {"300", 300, std::nullopt},
        {" 7", 7, std::nullopt},
        {"A7", std::nullopt, std::nullopt},
        {"/12", std::nullopt, 12},
        {"4/", 4, std::nullopt},
        {"4294967295", 4294967295u, std::nullopt},
        {"4294967296", std::nullopt, std::nullopt},  // beyond 32 bits
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& [in, number, total] : cases) {
        const NumberPair n = ParseNumberPair(in);
        EXPECT_EQ(n.Number, number) << in;
        EXPECT_EQ(n.Total, total) << in;
    }
}

TEST(StandardText, GenreNamesExtendTheExactTable) {
    // Inside the table both sources must agree; the indexes below test names past it and the empty
    // result outside the range.
    for (int i = 0; i < GenreCount; ++i) EXPECT_EQ(GenreName(i), GenreTable[std::size_t(i)]);
    EXPECT_EQ(GenreName(148), "Abstract");
    EXPECT_EQ(GenreName(183), "Audiobook");
    EXPECT_EQ(GenreName(191), "Psybient");
    EXPECT_EQ(GenreName(192), "");
    EXPECT_EQ(GenreName(255), "");
    EXPECT_EQ(GenreName(-1), "");
}
