#pragma once
// Numbers read from the start of a text the way the game's tools read them: leading white
// space and a sign allowed, the longest part that forms a number taken, the rest ignored.
// Always the "C" conventions (a '.' decimal point), whatever the process locale says.

#include <cstdint>
#include <string_view>

namespace ts2::content {

// What an integer at the start of a text holds.
struct LeadingInteger {
    bool hasDigits = false; // false: no number at all
    bool negative = false;
    bool tooLarge = false; // the digits run past 64 bits
    std::uint64_t magnitude = 0;
};

// base 10, or 0 for automatic: "0x"/"0X" hexadecimal, a leading "0" octal, else decimal.
LeadingInteger leadingInteger(std::string_view text, int base);

// The longest leading decimal floating-point number (also inf, infinity and nan); 0 when none;
// overflow gives an infinity, underflow 0.
float leadingFloat(std::string_view text);

// White space as the C library's isspace sees it in the "C" locale.
constexpr bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

} // namespace ts2::content
