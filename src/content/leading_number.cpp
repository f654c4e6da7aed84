/*
 * Turns the start of a text into an integer or a float without ever failing loudly. Both readers
 * skip white space, take one sign and then the longest run that still forms a number. The integer
 * reader reports the sign, the size and overflow as separate fields, while the float reader folds
 * every outcome into one value.
 */
#include "content/leading_number.hpp"

#include <charconv>
#include <limits>
#include <system_error>

namespace ts2::content {
namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Above every usable base, so the caller's `d >= base` test ends the number here.
    return 99;
}

} // namespace

LeadingInteger leadingInteger(std::string_view text, int base) {
    LeadingInteger out;
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        out.negative = text[i] == '-';
        ++i;
    }
    if (base == 0) {
        if (i < text.size() && text[i] == '0') {
            // "0x" counts as a prefix only when a hexadecimal digit follows; else the 0 is the number.
            if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') && digitValue(text[i + 2]) < 16) {
                base = 16;
                i += 2;
            } else {
                base = 8;
            }
        } else {
            base = 10;
        }
    }
    const auto limit = std::numeric_limits<std::uint64_t>::max();
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i]);
        if (d >= base) break;
        out.hasDigits = true;
        const auto b = static_cast<std::uint64_t>(base);
        // Tests before multiplying, since unsigned arithmetic would wrap silently. In base 10 a
        // magnitude of 1844674407370955161 may still take a 5, which gives exactly the 64-bit
        // maximum, but not a 6.
        if (out.tooLarge || out.magnitude > (limit - static_cast<std::uint64_t>(d)) / b) {
            out.tooLarge = true;
            // The magnitude keeps the last prefix that fitted, so it means nothing once tooLarge
            // is set.
            continue;
        }
        out.magnitude = out.magnitude * b + static_cast<std::uint64_t>(d);
    }
    return out;
}

float leadingFloat(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // from_chars takes a sign of its own; a second one means no number.
    if (i >= text.size() || text[i] == '-' || text[i] == '+') return 0.0f;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::invalid_argument) return 0.0f;
    if (ec == std::errc::result_out_of_range) {
        // Overflow unless the exponent is negative or the digits are all below the point.
        const std::string_view matched(first, static_cast<std::size_t>(end - first));
        const auto e = matched.find_first_of("eE");
        bool underflow;
        if (e != std::string_view::npos) {
            underflow = e + 1 < matched.size() && matched[e + 1] == '-';
        } else {
            const auto mantissa = matched.substr(0, matched.find('.'));
            underflow = mantissa.find_first_not_of('0') == std::string_view::npos;
        }
        // 1e-50 becomes 0 through its exponent sign and 1e50 becomes infinity.
        value = underflow ? 0.0f : std::numeric_limits<float>::infinity();
    }
    // The sign goes on last, so a negative underflow gives -0.
    return negative ? -value : value;
}

} // namespace ts2::content
