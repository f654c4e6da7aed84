/*
 * Builds interface text from numbers and fills placeholders in format strings. The signed and
 * money forms write the sign themselves and group the digits of the unsigned magnitude.
 */
#include "content/text_format.hpp"

namespace ts2::content {

namespace {

std::uint64_t magnitude(std::int64_t value) {
    // Subtracting as unsigned also handles the smallest int64, whose positive value doesn't fit in
    // int64.
    return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

} // namespace

std::string fillPlaceholders(std::string_view format, const std::vector<std::string_view>& arguments) {
    std::string out;
    out.reserve(format.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd')) {
            // Arguments go straight to the output, so a "%s" inside one isn't filled again. "%s of
            // %d" with the single argument "3" gives "3 of ".
            if (next < arguments.size()) out.append(arguments[next++]);
            ++i;
            continue;
        }
        out.push_back(format[i]);
    }
    return out;
}

std::string groupDigits(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits left are a multiple of three: for 1234567, before
        // the 2 and the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// Built by appending: g++ 12 warns falsely (-Wrestrict) on "literal" + std::string.
std::string signedGrouped(std::int64_t value) {
    std::string out = value < 0 ? std::string(1, '-') : std::string();
    return out.append(groupDigits(magnitude(value)));
}

std::string moneyText(std::int64_t amount) {
    std::string out = amount < 0 ? std::string(1, '-') : std::string();
    return out.append("\xC2\xA7").append(groupDigits(magnitude(amount)));
}

std::string hourText(std::int32_t hour) {
    // % keeps the sign, so 24 is added: -1 becomes 23, shown as "11 pm".
    const int h = ((hour % 24) + 24) % 24;
    const int shown = h % 12 == 0 ? 12 : h % 12;
    return std::to_string(shown) + (h < 12 ? " am" : " pm");
}

} // namespace ts2::content
