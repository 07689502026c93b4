#pragma once
// Text and number conversions of the desktop platform, locale-free.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tagscope {

// The system's 8-bit code page is Windows-1252; its five unassigned bytes map to the C1
// characters of the same number. A character it lacks becomes '?'.
char16_t AnsiCharToWide(unsigned char C);
char WideCharToAnsi(char16_t C);
std::u16string AnsiToWide(std::string_view S);
std::string WideToAnsi(std::u16string_view S);

// ASCII case: only A..Z and a..z change, every other byte (those of UTF-8 and Windows-1252
// letters too) stays as it is, so names compare alike in every locale.
constexpr char LowerAscii(char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; }
constexpr bool EqualNoCaseAscii(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (std::size_t i = 0; i < A.size(); ++i)
        if (LowerAscii(A[i]) != LowerAscii(B[i])) return false;
    return true;
}

// The standard integer conversion: leading blanks (spaces only) skipped, then an optional sign
// and decimal digits, or, without a sign, a "$", "x", "X", "0x" or "0X" prefix and hexadecimal
// digits; hexadecimal above 7FFFFFFF wraps to a negative value. The text ends at its first NUL. Fails (returns false) on an empty text, any other
// character, a decimal value outside the signed 32-bit range or more than 32 bits of hex.
bool TryStrToInt(std::string_view S, std::int32_t& Value);

// The number picture ".000": three decimals, rounded half away from zero on the value's
// 18-significant-digit decimal form; no digit before the separator when the integer part is
// 0; "-" only when the rounded value is not zero. NaN and infinities give "NAN", "INF", "-INF".
// The separator may be a character of several bytes (UTF-8).
std::string FormatFloat000(double Value, char DecimalSeparator);
std::string FormatFloat000(double Value, std::string_view DecimalSeparator);

std::string IntToStr(std::int64_t Value);
// Upper-case hexadecimal, at least Digits digits.
std::string IntToHex(std::uint32_t Value, int Digits);

// True when Path names an existing file that is not a folder (a FIFO or device counts as a
// file here; opening it for reading is what fails).
bool FileExists(const std::string& Path);

}  // namespace tagscope
