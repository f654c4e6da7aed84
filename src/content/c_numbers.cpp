/*
 * Reads numbers from text as C's strto functions do, but with result widths that don't depend on
 * the platform's long. Leading whitespace is skipped and text after the number is ignored, so
 * "12abc" reads as 12. The plain readers return 0 when nothing converts, while the optional ones
 * return nullopt for that and for values out of range. The unsigned and optional readers share one
 * parse step that splits sign from magnitude, so each can apply its own 32-bit limit.
 */
#include "content/c_numbers.hpp"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace ts2::content {
namespace {

struct Parsed {
    bool digits = false; // anything was converted
    bool negative = false;
    bool overflow = false; // the magnitude didn't fit 64 bits
    unsigned long long magnitude = 0;
};

Parsed parse(std::string_view text, int base) {
    // strtoull needs a terminating null, which a string_view doesn't guarantee.
    const std::string copy(text);
    const char* start = copy.c_str();
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so an old ERANGE would look like a new
    // one.
    errno = 0;
    const unsigned long long value = std::strtoull(start, &end, base);
    Parsed p;
    p.digits = end != start;
    if (!p.digits) return p;
    p.overflow = errno == ERANGE;
    const char* s = start;
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    p.negative = *s == '-';
    // strtoull negates in 64 bits after a minus: "-5" comes back as 2^64 - 5, and subtracting that
    // from 0 restores 5. After an overflow the magnitude means nothing, so callers check that flag
    // too.
    p.magnitude = p.negative ? 0ULL - value : value;
    return p;
}

} // namespace

std::int64_t strtollOf(std::string_view text, int base) {
    const std::string copy(text);
    return std::strtoll(copy.c_str(), nullptr, base);
}

std::int32_t strtolOf(std::string_view text, int base) {
    const std::int64_t v = strtollOf(text, base);
    if (v < INT32_MIN) return INT32_MIN;
    if (v > INT32_MAX) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

std::uint32_t strtoulOf(std::string_view text, int base) {
    const Parsed p = parse(text, base);
    if (!p.digits) return 0;
    if (p.overflow || p.magnitude > 0xFFFFFFFFULL) return 0xFFFFFFFFu;
    const auto m = static_cast<std::uint32_t>(p.magnitude);
    // The minus wraps within 32 bits: "-1" gives 0xFFFFFFFF.
    return p.negative ? 0u - m : m;
}

float strtofOf(std::string_view text) {
    // strtof follows the process's C locale; the game's texts are always read as in "C".
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string_view rest = text.substr(i);
    // The sign is already consumed, and from_chars would accept a second minus, reading "+-5" as
    // -5.
    if (rest.starts_with('+') || rest.starts_with('-')) return 0;
    auto format = std::chars_format::general;
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(rest[2]))) {
        format = std::chars_format::hex;
        // from_chars takes hex digits without their "0x".
        rest.remove_prefix(2);
    } else if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') && rest[2] == '.' &&
               rest.size() > 3 && std::isxdigit(static_cast<unsigned char>(rest[3]))) {
        format = std::chars_format::hex;
        rest.remove_prefix(2);
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value, format);
    if (ec == std::errc::invalid_argument) return 0;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: infinity, or zero when the exponent is negative.
        const std::string_view used(rest.data(), static_cast<std::size_t>(end - rest.data()));
        const std::size_t mark = used.find_first_of(format == std::chars_format::hex ? "pP" : "eE");
        const bool tiny = mark != std::string_view::npos && mark + 1 < used.size() && used[mark + 1] == '-';
        // from_chars leaves the value untouched when out of range, so it is set here: "1e-400"
        // gives 0, "1e400" infinity.
        value = tiny ? 0.0 : HUGE_VAL;
    }
    const auto result = static_cast<float>(value);
    return negative ? -result : result;
}

std::optional<std::int32_t> cInt32(std::string_view text) {
    const Parsed p = parse(text, 0);
    if (!p.digits || p.overflow) return std::nullopt;
    if (p.negative ? p.magnitude > 0x80000000ULL : p.magnitude > 0x7FFFFFFFULL) return std::nullopt;
    // Negating in 64 bits keeps "-2147483648" valid, whose magnitude doesn't fit an int32.
    const auto m = static_cast<std::int64_t>(p.magnitude);
    return static_cast<std::int32_t>(p.negative ? -m : m);
}

std::optional<std::uint32_t> cUint32(std::string_view text) {
    const Parsed p = parse(text, 0);
    if (!p.digits || p.overflow || p.magnitude > 0xFFFFFFFFULL) return std::nullopt;
    const auto m = static_cast<std::uint32_t>(p.magnitude);
    return p.negative ? 0u - m : m;
}

} // namespace ts2::content
