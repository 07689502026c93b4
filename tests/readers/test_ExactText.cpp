#include "readers/ExactText.h"

#include <gtest/gtest.h>

#include <string>

using tagscope::TrackNumber;
using tagscope::Trim;

using namespace std::string_literals;

TEST(Trim, RemovesCodes0To32AtBothEndsOnly) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"  ab  ", "ab"},
        {"\0ab\t"s, "ab"},
        {"a\0b"s, "a\0b"s},             // an inner zero is data
        {"\x01\x1F a \x20\0\0"s, "a"},  // every control code goes
        {"\x21x\x21", "\x21x\x21"},     // 33 is kept
        {"\xFF\xFE"
         "a\xA0",
         "\xFF\xFE"
         "a\xA0"},  // bytes above 127 are not blanks
        {"", ""},
        {std::string(250, '\0'), ""},
        {" \0 \x7F"s, "\x7F"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Trim(in), out) << ::testing::PrintToString(in);
}

TEST(TrackNumber, TextBeforeFirstSlashLow8Bits) {
    const struct {
        std::string in;
        int track;
    } cases[] = {
        {"7/12", 7},
        {"12", 12},
        {"03/12", 3},
        {"7 / 12", 0},  // a blank behind the number does not convert
        {" 7/12", 7},   // leading blanks are skipped
        {"A7", 0},
        {"", 0},
        {"/12", 0},
        {"300", 44},
        {"256", 0},
        {"-1", 255},
        {"+5", 5},
        {"$1F", 31},
        {"0x10/2", 16},
        {"x10", 16},
        {"-0x10", 0},  // no sign before a hexadecimal prefix
        {"7\0"
         "9"s,
         7},  // the text ends at its first zero byte
        {"2147483647", 255},
        {"2147483648", 0},  // beyond the signed 32-bit range
        {"-2147483648", 0},
        {"0xFFFFFFFF", 255},
        {"0x100000000", 0},  // more than 32 bits
        {"7/1/2", 7},
    };
    for (const auto& [in, track] : cases)
        EXPECT_EQ(TrackNumber(in), track) << ::testing::PrintToString(in);
}
