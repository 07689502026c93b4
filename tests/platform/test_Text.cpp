/*
 * Pins down the text helpers byte for byte: number formatting and parsing, ASCII case folding,
 * Windows-1252 conversion, and which paths count as files. Most tests walk a table of inputs and
 * expected results, and the loops over numbers and bytes add the input to the failure message,
 * because the line number alone would not tell which row failed. The tests share no state and can
 * run in any order; the last one alone touches the disk, inside its own temporary folder.
 */
#include "platform/Text.h"
#include "support/TempFile.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>

using tagscope::AnsiCharToWide;
using tagscope::AnsiToWide;
using tagscope::FileExists;
using tagscope::FormatFloat000;
using tagscope::IntToHex;
using tagscope::IntToStr;
using tagscope::TryStrToInt;
using tagscope::WideCharToAnsi;
using tagscope::WideToAnsi;

using namespace std::string_literals;

// A whole part of zero is left out, so 0.5 gives ".500". The sign is settled after rounding: -1/75
// is -0.01333 and keeps its minus as "-.013", while -0.0004 rounds to zero and loses it.
TEST(FormatFloat000, ThreeDecimalsRoundedHalfAwayFromZero) {
    const struct {
        double value;
        std::string text;
    } cases[] = {
        {0.5, ".500"},
        {0.0, ".000"},
        {180.0, "180.000"},
        {2865.4667, "2865.467"},
        {0.9996, "1.000"},
        {-1.0 / 75, "-.013"},
        {-0.0004, ".000"},
        {-0.0, ".000"},
        {0.0261224489795918, ".026"},
        {180.2448979591837, "180.245"},
        {13500 / 75.0, "180.000"},
        {60 / 75.0, ".800"},
        {150 / 75.0, "2.000"},
        {440.0, "440.000"},
        {0.0005, ".001"},
        {-0.0005, "-.001"},
        {0.00049, ".000"},
        {0.0006, ".001"},
        {999.9995, "1000.000"},
        {-999.9996, "-1000.000"},
        {1.0 / 75, ".013"},
        {2147483647 / 75.0, "28633115.293"},
        {-2147483648 / 75.0, "-28633115.307"},
        {1e-300, ".000"},
        {123456789012.0, "123456789012.000"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatFloat000(value, '.'), text) << ::testing::PrintToString(value);
}

TEST(FormatFloat000, WritesTheGivenSeparator) {
    EXPECT_EQ(FormatFloat000(0.5, ','), ",500");
    EXPECT_EQ(FormatFloat000(2865.4667, ','), "2865,467");
    EXPECT_EQ(FormatFloat000(-1.0 / 75, ','), "-,013");
    // A separator of several bytes (UTF-8) stands whole; the words around a number have none.
    EXPECT_EQ(FormatFloat000(2865.4667, "\u066B"), "2865\u066B467");
    EXPECT_EQ(FormatFloat000(std::nan(""), "\u066B"), "NAN");
}

// Only A..Z and a..z fold: letters of Windows-1252 and UTF-8 keep their case, whatever the
// locale says, so "\xC9" (E acute) and "\xE9" (e acute) are different names.
TEST(AsciiCase, OnlyAsciiLettersFold) {
    struct Case {
        std::string_view A, B;
        bool Equal;
    };
    // '@' and '`', like '[' and '{', differ by 0x20 just as 'A' and 'a' do, so a fold that merely
    // sets that bit would wrongly make them equal. "Titl" guards against accepting a prefix.
    for (const Case& c :
         {Case{"Cover Art (Front)", "COVER ART (front)", true}, Case{"Title", "Titl", false},
          Case{"[@`{", "[@`{", true}, Case{"@", "`", false}, Case{"[", "{", false},
          Case{"\xC9t\xC9", "\xE9T\xE9", false}, Case{"\xC3\x89", "\xC3\xA9", false},
          Case{"", "", true}})
        EXPECT_EQ(tagscope::EqualNoCaseAscii(c.A, c.B), c.Equal) << c.A << " / " << c.B;
    // Evaluated at compile time, so LowerAscii has to stay constexpr.
    static_assert(tagscope::LowerAscii('Z') == 'z' && tagscope::LowerAscii('\xC9') == '\xC9');
}

TEST(FormatFloat000, HugeAndNonFiniteValuesGiveAText) {
    const std::string huge = FormatFloat000(1e300, '.');
    // 10^300 has 301 digits before the separator; ".000" adds four. The middle digits go
    // unchecked, since the nearest double is not exactly that power of ten.
    EXPECT_EQ(huge.size(), 301u + 4u);
    EXPECT_EQ(huge.substr(0, 2), "10");
    EXPECT_EQ(huge.substr(huge.size() - 4), ".000");
    EXPECT_EQ(FormatFloat000(-std::numeric_limits<double>::max(), '.').substr(0, 2), "-1");
    EXPECT_EQ(FormatFloat000(std::numeric_limits<double>::quiet_NaN(), '.'), "NAN");
    EXPECT_EQ(FormatFloat000(std::numeric_limits<double>::infinity(), '.'), "INF");
    EXPECT_EQ(FormatFloat000(-std::numeric_limits<double>::infinity(), '.'), "-INF");
}

// Leading blanks are skipped, but tabs, line feeds and trailing blanks fail. Hex digits fill 32
// bits that are then read as signed, so "$FFFFFFFF" is -1; leading zeros are free, but
// "$100000000" needs a 33rd bit and fails. A sign before a hex prefix fails. A NUL ends the text:
// "12\0abc" gives 12, while a NUL in front leaves nothing to convert.
TEST(TryStrToInt, ConvertsAsThePlatformDoes) {
    const struct {
        // A std::string, so that rows with the s suffix keep their embedded NULs. "\0" and "12"
        // are separate literals because "\012" would be a single octal escape.
        std::string text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"12", true, 12},
        {"  12", true, 12},
        {"+7", true, 7},
        {"-1", true, -1},
        {"-0", true, 0},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"$1F", true, 31},
        {"$ff", true, 255},
        {"x10", true, 16},
        {"X10", true, 16},
        {"0x10", true, 16},
        {"0X7fffffff", true, 2147483647},
        {"$FFFFFFFF", true, -1},
        {"$80000000", true, -2147483647 - 1},
        {"$000000001", true, 1},
        {"$100000000", false, 0},
        {"  $A", true, 10},
        {"", false, 0},
        {" ", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"x", false, 0},
        {"-$1", false, 0},
        {"+0x1", false, 0},
        {"12 ", false, 0},
        {"1 2", false, 0},
        {"\t12", false, 0},
        {"\n12", false, 0},
        {"12a", false, 0},
        {"$G", false, 0},
        {"1.5", false, 0},
        {"12\0abc"s, true, 12},
        {"\0"
         "12"s,
         false, 0},
        {"0x1\0"
         "Z"s,
         true, 1},
        {"١٢", false, 0},
    };
    for (const auto& [text, ok, value] : cases) {
        // No row expects 12345, so a call that reports success without storing a number is caught.
        std::int32_t result = 12345;
        EXPECT_EQ(TryStrToInt(text, result), ok) << ::testing::PrintToString(text);
        // After a failure the output is left unchecked; the zeros in those rows are only fillers.
        if (ok) {
            EXPECT_EQ(result, value) << ::testing::PrintToString(text);
        }
    }
}

TEST(IntText, DecimalAndUpperCaseHex) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(65535), "65535");
    EXPECT_EQ(IntToStr(-42), "-42");
    // The smallest value has no positive counterpart in 64 bits, so negating it first would
    // overflow.
    EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    const struct {
        std::uint32_t value;
        // A minimum, not a width: 0xAB with 4 is padded to "00AB", 0xA1B2C3 with 2 keeps all six
        // digits, and zero with 0 still gives one digit.
        int digits;
        std::string text;
    } cases[] = {
        {0, 2, "00"},
        {9, 2, "09"},
        {10, 2, "0A"},
        {0xA1B2C3, 2, "A1B2C3"},
        {0x1A2B3C4D, 2, "1A2B3C4D"},
        {0xFFFFFFFF, 2, "FFFFFFFF"},
        {0x80000001, 2, "80000001"},
        {0xAB, 4, "00AB"},
        {0xAB, 0, "AB"},
        {0, 0, "0"},
    };
    for (const auto& [value, digits, text] : cases) EXPECT_EQ(IntToHex(value, digits), text);
}

TEST(CodePage, EveryByteRoundTrips) {
    std::string all;
    // The counter is an int because an unsigned char would wrap before reaching 256. Byte 0 comes
    // first, so a conversion that stopped at a NUL would return nothing.
    for (int c = 0; c < 256; ++c) all += char(c);
    const std::u16string wide = AnsiToWide(all);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(WideToAnsi(wide), all);
}

// Windows-1252 assigns no character to 0x81, 0x8D, 0x8F, 0x90 and 0x9D; each maps to the control
// character of the same number, which keeps the round trip lossless.
TEST(CodePage, Windows1252WithC1ForItsGaps) {
    const struct {
        unsigned char byte;
        char16_t wide;
    } cases[] = {
        {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081},
        {0x82, 0x201A}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090},
        {0x91, 0x2018}, {0x96, 0x2013}, {0x99, 0x2122}, {0x9D, 0x009D}, {0x9F, 0x0178},
        {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const auto& [byte, wide] : cases) {
        EXPECT_EQ(AnsiCharToWide(byte), wide) << int(byte);
        // Where char is signed, byte 0x80 would compare as -128 without the cast.
        EXPECT_EQ(static_cast<unsigned char>(WideCharToAnsi(wide)), byte) << int(byte);
    }
}

// U+0080, U+0085 and U+009F fail although U+0081 converts: their bytes already stand for other
// characters, 0x80 for the euro sign.
TEST(CodePage, CharactersItLacksBecomeQuestionMarks) {
    for (char16_t c :
         {u'\u0080', u'\u0085', u'\u009F', u'\u0100', u'\u4E2D', u'\uFFFD', char16_t(0xD83D)})
        EXPECT_EQ(WideCharToAnsi(c), '?') << int(c);
    // Conversion goes by UTF-16 unit: the emoji is a surrogate pair and gives two question marks,
    // the Chinese character one, hence three.
    EXPECT_EQ(WideToAnsi(u"caf\u00e9 \u20ac \u4e2d\U0001F600"), "caf\xE9 \x80 ???");
    EXPECT_EQ(WideToAnsi(u"a\0b"s), "a\0b"s);
}

TEST(FileExists, FilesYesFoldersNo) {
    TempDir dir;
    const std::string file = dir.write("a.cda", Str("x"));
    const std::string fifo = dir.file("fifo");
    // Nothing ever writes to this FIFO, so a check that opened it for reading in blocking mode
    // would hang here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("sub"));
    std::filesystem::create_symlink(file, dir.file("link"));
    std::filesystem::create_symlink(dir.file("sub"), dir.file("dirlink"));
    // The target is never created; a symbolic link can be made without one.
    std::filesystem::create_symlink(dir.file("gone"), dir.file("dangling"));
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(dir.write("empty", {})));
    EXPECT_TRUE(FileExists(fifo));
    // Links are followed and the target decides: a file counts, a folder or a missing target does
    // not.
    EXPECT_TRUE(FileExists(dir.file("link")));
    // A device counts too, so the rule is "exists and is no folder", not "is a regular file".
    EXPECT_TRUE(FileExists("/dev/null"));
    EXPECT_FALSE(FileExists(dir.file("sub")));
    EXPECT_FALSE(FileExists(dir.file("dirlink")));
    EXPECT_FALSE(FileExists(dir.file("dangling")));
    EXPECT_FALSE(FileExists(dir.file("missing")));
    EXPECT_FALSE(FileExists(""));
}
