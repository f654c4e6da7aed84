/*
 * Searches the settings text line by line for the depth curve and turns its value into pairs of
 * numbers. readWaterLook finds the line and checks what stands before the equals sign; curveOf
 * parses what follows it. Failures of either kind end in nullopt, so a missing line and a bad one
 * look the same to the caller.
 */
#include "scene/water_look.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ts2::scene {

namespace {
constexpr std::string_view kKey = "AlphaVsDepthCurve";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && (isBlank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// Blanks and commas both separate and may repeat: "0, 0.1 2,,0.5" gives (0, 0.1) and (2, 0.5).
std::optional<std::vector<std::pair<float, float>>> curveOf(std::string_view value) {
    std::vector<float> numbers;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && (isBlank(value[i]) || value[i] == ',')) ++i;
        if (i == value.size()) break;
        std::size_t end = i;
        while (end < value.size() && !isBlank(value[end]) && value[end] != ',') ++end;
        const std::string_view token = value.substr(i, end - i);
        float number = 0;
        const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), number);
        // The whole token must be a number, so "1.5m" fails, and so do "inf" and "nan", which
        // from_chars itself accepts.
        if (ec != std::errc() || ptr != token.data() + token.size() || !std::isfinite(number)) return std::nullopt;
        numbers.push_back(number);
        if (numbers.size() > 128) return std::nullopt;
        i = end;
    }
    if (numbers.empty() || numbers.size() % 2 != 0) return std::nullopt;
    std::vector<std::pair<float, float>> points;
    for (std::size_t k = 0; k < numbers.size(); k += 2) {
        // Equal depths pass, so a curve may jump at one depth.
        if (!points.empty() && numbers[k] < points.back().first) return std::nullopt;
        points.emplace_back(numbers[k], numbers[k + 1]);
    }
    return points;
}
} // namespace

std::optional<std::vector<std::pair<float, float>>> readWaterLook(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.size() < kKey.size() || line.substr(0, kKey.size()) != kKey) {
            if (end == text.size()) break;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            if (end == text.size()) break;
            continue;
        }
        bool onlyBlanks = true;
        // Rejects longer names that start with the key, such as "AlphaVsDepthCurve2 = 1".
        for (std::size_t k = kKey.size(); k < equals; ++k) onlyBlanks = onlyBlanks && isBlank(line[k]);
        if (!onlyBlanks) {
            if (end == text.size()) break;
            continue;
        }
        // The first line with the key and an equals sign decides; if its value is bad, later lines
        // are not tried.
        return curveOf(line.substr(equals + 1));
    }
    return std::nullopt;
}

} // namespace ts2::scene
