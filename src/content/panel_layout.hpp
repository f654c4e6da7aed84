#pragma once
// Small layout helpers of the lot-mode panels over the constants of their interface scripts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::content {

struct RowPlace {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool lifted = false;
    bool linked = false;
};

// x0, y0, width, gap, step, drop.
struct RowLayout {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t width = 0;
    std::int32_t gap = 0;
    std::int32_t step = 0;
    std::int32_t drop = 0;
};

// The value of the first entry "name=value"; nothing unless that value is a plain decimal int32.
std::optional<std::int32_t> namedInteger(const std::vector<std::string>& entries, std::string_view name);
// Items in a row, the flagged ones lifted into a column below the row's start.
std::vector<RowPlace> rowLayout(const std::vector<bool>& flags, const RowLayout& layout);
// current moved toward target: 1/steps of the distance per 50 ms, at least minStep, never past it.
float stepToward(float current, float target, double elapsedMs, std::int32_t steps, float minStep);

} // namespace ts2::content
