/*
 * Three independent helpers without shared state: one reads an integer out of "name=value"
 * entries, one places a row of items whose flagged members move into a column, and one eases a
 * number toward a target over time.
 */
#include "content/panel_layout.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::content {

std::optional<std::int32_t> namedInteger(const std::vector<std::string>& entries, std::string_view name) {
    for (const std::string& entry : entries) {
        const std::string_view e(entry);
        // Requiring "=" right after the name keeps "width" from matching "widths=3". The first
        // match decides: if its value is malformed, later entries are not tried.
        if (e.size() <= name.size() || !e.starts_with(name) || e[name.size()] != '=') continue;
        std::string_view rest = e.substr(name.size() + 1);
        const bool negative = !rest.empty() && rest.front() == '-';
        if (negative) rest.remove_prefix(1);
        if (rest.empty()) return std::nullopt;
        std::int64_t value = 0;
        for (char c : rest) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
            // Stopping here keeps long digit strings from overflowing and still admits 2147483648,
            // which is valid only with a minus.
            if (value > 2147483648LL) return std::nullopt;
        }
        if (negative) value = -value;
        if (value > 2147483647LL) return std::nullopt;
        return static_cast<std::int32_t>(value);
    }
    return std::nullopt;
}

std::vector<RowPlace> rowLayout(const std::vector<bool>& flags, const RowLayout& layout) {
    const auto n = static_cast<std::int64_t>(std::count(flags.begin(), flags.end(), true));
    std::vector<RowPlace> places;
    places.reserve(flags.size());
    std::int64_t i = 0;
    std::int64_t j = 0;
    // Sums wrap as the panels' 32-bit arithmetic does.
    const auto wrap = [](std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
    for (const bool lifted : flags) {
        RowPlace place;
        place.lifted = lifted;
        if (lifted) {
            ++j;
            place.x = layout.x0;
            // j is raised first, so with y0 10, drop 5 and step 20 the lifted items sit at 35, 55
            // and so on.
            place.y = wrap(std::int64_t{layout.y0} + layout.drop + std::int64_t{layout.step} * j);
            // False for the last lifted item only.
            place.linked = j < n;
        } else {
            // i counts only the items left in the row, so lifted ones leave no gap.
            place.x = wrap(std::int64_t{layout.x0} + i * (std::int64_t{layout.width} + layout.gap));
            place.y = layout.y0;
            place.linked = i == 0 && n > 0;
            ++i;
        }
        places.push_back(place);
    }
    return places;
}

float stepToward(float current, float target, double elapsedMs, std::int32_t steps, float minStep) {
    const float d = target - current;
    // 50 ms with 5 steps and a distance of 10 moves by 2. Step counts below 1 are treated as 1.
    const float g = static_cast<float>(elapsedMs * d * 0.02 / std::max(steps, 1));
    // Only the size of minStep matters; the direction comes from d. A distance no longer than the
    // minimum step ends exactly on the target.
    if (std::fabs(minStep) > std::fabs(g)) {
        if (std::fabs(minStep) >= std::fabs(d)) return target;
        return current + std::copysign(std::fabs(minStep), d);
    }
    if (std::fabs(g) > std::fabs(d)) return target;
    return current + g;
}

} // namespace ts2::content
