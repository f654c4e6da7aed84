#pragma once
// Numbers as the interface shows them, and the game's "%s"/"%d" text placeholders.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::content {

// Each "%s" or "%d" takes the next unused argument as it is (nothing once they run out); every
// other byte is copied.
std::string fillPlaceholders(std::string_view format, const std::vector<std::string_view>& arguments);
// 1234567 -> "1,234,567".
std::string groupDigits(std::uint64_t value);
std::string signedGrouped(std::int64_t value);
// "§1,500", "-§20".
std::string moneyText(std::int64_t amount);
// "12 am" .. "11 pm"; any hour is taken modulo 24.
std::string hourText(std::int32_t hour);

} // namespace ts2::content
