#pragma once
// Numbers in the game's script and tuning texts, read the way the C library's conversions read
// them where the game's own longs are 32 bits wide: leading white space and a sign allowed, the
// leading digits count, base 0 meaning "0x" hexadecimal, a leading 0 octal, else decimal.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ts2::content {

// Like strtoll: 0 without digits, saturated at the 64-bit range.
std::int64_t strtollOf(std::string_view text, int base);
// Like a 32-bit strtol: 0 without digits, saturated at the 32-bit range.
std::int32_t strtolOf(std::string_view text, int base);
// Like a 32-bit strtoul: 0 without digits, 0xFFFFFFFF past the range, a negative value wrapped.
std::uint32_t strtoulOf(std::string_view text, int base);
// Like strtof ("C" locale): 0 without a number.
float strtofOf(std::string_view text);

// A base-0 number that must have digits and fit the type (a negative unsigned one wraps, as the
// standard conversion does); nothing otherwise.
std::optional<std::int32_t> cInt32(std::string_view text);
std::optional<std::uint32_t> cUint32(std::string_view text);

} // namespace ts2::content
