/*
 * Converts between bytes and UTF-16 units, between numbers and text, and tests whether a path
 * names a file, without consulting the locale. The string conversions call the single-character
 * ones for each element, so both directions share one table for 0x80..0x9F and keep the length.
 * Parsing reports failure through its result, while formatting always yields a string. No function
 * keeps state between calls, so they need no particular order.
 */
#include "platform/Text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <sys/stat.h>

namespace tagscope {

namespace {

// Windows-1252 bytes 0x80..0x9F; the five unassigned ones stand for the C1 character of the
// same number.
constexpr std::array<char16_t, 32> Cp1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Returns -1 for anything but a hexadecimal digit, so the caller must test the sign before
// widening the result to unsigned.
int HexDigit(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    return -1;
}

}  // namespace

char16_t AnsiCharToWide(unsigned char C) {
    if (C >= 0x80 && C <= 0x9F) return Cp1252High[C - 0x80];
    return char16_t(C);
}

// Units 0x80..0x9F miss the direct range on purpose and go through the table: U+0081 is found
// there and gives byte 0x81, but U+0080 is not and gives '?'.
char WideCharToAnsi(char16_t C) {
    if (C < 0x80 || (C >= 0xA0 && C <= 0xFF)) return char(C);
    for (std::size_t i = 0; i < Cp1252High.size(); ++i)
        if (Cp1252High[i] == C) return char(0x80 + i);
    return '?';
}

std::u16string AnsiToWide(std::string_view S) {
    std::u16string result(S.size(), u'\0');
    for (std::size_t i = 0; i < S.size(); ++i)
        result[i] = AnsiCharToWide(static_cast<unsigned char>(S[i]));
    return result;
}

// One code unit gives one byte, so a surrogate pair becomes "??".
std::string WideToAnsi(std::u16string_view S) {
    std::string result(S.size(), '\0');
    for (std::size_t i = 0; i < S.size(); ++i) result[i] = WideCharToAnsi(S[i]);
    return result;
}

// Value is written only on success; after a failure the caller still has what it held before.
bool TryStrToInt(std::string_view S, std::int32_t& Value) {
    if (const auto nul = S.find('\0'); nul != std::string_view::npos) S = S.substr(0, nul);
    std::size_t i = 0;
    // Blanks are spaces only: a tab or line break before the number fails.
    while (i < S.size() && S[i] == ' ') ++i;
    if (i == S.size()) return false;

    bool hex = false;
    if (S[i] == '$' || S[i] == 'x' || S[i] == 'X') {
        hex = true;
        ++i;
    } else if (S[i] == '0' && i + 1 < S.size() && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (hex) {
        if (i == S.size()) return false;
        std::uint64_t v = 0;
        for (; i < S.size(); ++i) {
            const int d = HexDigit(S[i]);
            if (d < 0) return false;
            v = v * 16 + std::uint64_t(d);
            // Testing after each digit keeps v below 2^36, so even endless digits cannot overflow
            // the 64 bits, and leading zeros cost nothing.
            if (v > 0xFFFFFFFFu) return false;
        }
        Value = std::int32_t(std::uint32_t(v));  // above 7FFFFFFF wraps to negative
        return true;
    }

    bool negative = false;
    if (S[i] == '+' || S[i] == '-') {
        negative = S[i] == '-';
        ++i;
    }
    if (i == S.size()) return false;
    std::int64_t v = 0;
    // The magnitude is gathered before the sign is applied, so the negative limit is one larger:
    // "-2147483648" passes, "2147483648" fails.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    for (; i < S.size(); ++i) {
        if (S[i] < '0' || S[i] > '9') return false;
        v = v * 10 + (S[i] - '0');
        if (v > limit) return false;
    }
    Value = std::int32_t(negative ? -v : v);
    return true;
}

std::string FormatFloat000(double Value, char DecimalSeparator) {
    return FormatFloat000(Value, std::string_view(&DecimalSeparator, 1));
}

std::string FormatFloat000(double Value, std::string_view DecimalSeparator) {
    if (std::isnan(Value)) return "NAN";
    if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
    const bool negative = std::signbit(Value);

    // d.ddddddddddddddddde+XX: 18 significant digits, locale-free.
    char text[64];
    const auto res = std::to_chars(text, text + sizeof text, std::fabs(Value),
                                   std::chars_format::scientific, 17);
    const std::string_view sci(text, std::size_t(res.ptr - text));
    const std::size_t e = sci.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    int exponent = 0;
    // from_chars accepts a "-" but not a "+", so a plus sign is stepped over first.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);

    // Keep the digits down to the third decimal, rounding on the next digit.
    const long keep = long(exponent) + 1 + 3;
    std::string thousandths;  // the value times 1000, in decimal
    // From exponent 14 on, the third decimal lies at or past the last digit: 1e20 keeps 24 places,
    // its 18 digits and 6 zeros.
    if (keep >= long(digits.size())) {
        thousandths = digits + std::string(std::size_t(keep - long(digits.size())), '0');
    } else if (keep >= 0) {
        // For 0.0625 the exponent is -2 and keep is 2: "62" remains, the next digit 5 makes it
        // "63", and the result is ".063".
        thousandths = digits.substr(0, std::size_t(keep));
        if (digits[std::size_t(keep)] >= '5') {
            long i = keep - 1;
            for (; i >= 0; --i) {
                if (thousandths[std::size_t(i)] == '9') {
                    thousandths[std::size_t(i)] = '0';
                } else {
                    ++thousandths[std::size_t(i)];
                    break;
                }
            }
            // The carry ran through every kept digit, as 9.9996 turns "9999" into "0000" and then
            // "10000". With keep 0 the loop does not run, and 0.0009765625 becomes "1", hence
            // ".001". A negative keep means a value below 0.0001, which stays empty.
            if (i < 0) thousandths.insert(thousandths.begin(), '1');
        }
    }
    const std::size_t first = thousandths.find_first_not_of('0');
    thousandths = first == std::string::npos ? std::string() : thousandths.substr(first);

    const bool zero = thousandths.empty();
    // Padding to three digits guarantees that the size minus 3 below cannot wrap around; with
    // exactly three, nothing precedes the separator.
    if (thousandths.size() < 3) thousandths.insert(0, 3 - thousandths.size(), '0');
    std::string result;
    if (negative && !zero) result += '-';
    result.append(thousandths, 0, thousandths.size() - 3);
    result += DecimalSeparator;
    result.append(thousandths, thousandths.size() - 3, 3);
    return result;
}

std::string IntToStr(std::int64_t Value) {
    char text[24];
    const auto res = std::to_chars(text, text + sizeof text, Value);
    return std::string(text, res.ptr);
}

std::string IntToHex(std::uint32_t Value, int Digits) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    // The body runs before the test so that 0 gives "0" and not an empty string.
    do {
        result.insert(result.begin(), hex[Value & 0xF]);
        Value >>= 4;
    } while (Value != 0);
    // Compared as int, so a zero or negative Digits adds no padding; 255 with 4 gives "00FF".
    if (Digits > int(result.size()))
        result.insert(0, std::size_t(Digits - int(result.size())), '0');
    return result;
}

bool FileExists(const std::string& Path) {
    struct stat st;
    // stat follows symbolic links, so a link to a folder or a dangling one gives false, as does
    // any other failure of the call.
    return ::stat(Path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace tagscope
