/*
 * Turns raw numbers into what panels show: trends, text and picture numbers, bar lengths, meter
 * values and the closest of twelve profiles. Only TrendHistory keeps state between calls; the
 * other functions depend on their arguments alone. bandText has the same cutoffs as bandOfFive,
 * and kindText the same as bandOfThree, but each spells them out itself, so a changed cutoff has
 * to be changed in both.
 */
#include "content/panel_values.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace ts2::panel {

namespace {

// nearestProfile returns a row's position plus 1, so reordering the rows changes its results.
constexpr std::array<std::array<int, 5>, 12> kProfiles{{
    {8, 3, 3, 5, 6},
    {5, 4, 8, 5, 3},
    {7, 3, 3, 4, 8},
    {3, 6, 4, 6, 6},
    {10, 3, 4, 4, 4},
    {2, 5, 3, 9, 6},
    {8, 7, 6, 2, 2},
    {5, 3, 3, 6, 8},
    {3, 4, 7, 2, 9},
    {4, 5, 8, 7, 1},
    {4, 6, 7, 4, 4},
    {3, 7, 3, 5, 7},
}};

// Stops at 0 instead of wrapping: 3 over 5 gives 0, not 65534.
std::uint16_t over(std::uint16_t a, std::uint16_t b) { return a >= b ? static_cast<std::uint16_t>(a - b) : 0; }

std::int16_t near(std::uint16_t a, std::uint16_t b) { return static_cast<std::int16_t>(std::min(a, b) + 1); }

// The difference is read as a signed 16-bit number before the addition, so 40000 counts as -25536.
std::int32_t overPlus(std::uint16_t a, std::uint16_t b, std::int16_t extra) {
    return std::int32_t{static_cast<std::int16_t>(over(a, b))} + extra;
}

} // namespace

// Keeps a running sum so that an average needs no loop. Once kKept values are held, the oldest
// value and the oldest average leave together, which keeps both queues the same length.
void TrendHistory::push(int value) {
    if (values_.size() >= kKept) {
        sum_ -= values_.front();
        values_.pop_front();
        if (!averages_.empty()) averages_.pop_front();
    }
    values_.push_back(value);
    sum_ += value;
    const double average = static_cast<double>(sum_) / static_cast<double>(values_.size());
    // Rounds halves away from zero, since the cast truncates: 1.5 becomes 2 and -1.5 becomes -2.
    averages_.push_back(static_cast<int>(average + (average < 0 ? -0.5 : 0.5)));
}

int TrendHistory::trend() const {
    if (averages_.empty() || averages_.back() == averages_.front()) return 0;
    const int d = averages_.back() - averages_.front();
    // Compares the newest average with the oldest one kept: a change of 1 or 2 gives 1, 3 or 4
    // gives 2, and more gives 3, with the sign of the change.
    const int size = std::abs(d) <= 2 ? 1 : std::abs(d) <= 4 ? 2 : 3;
    return d < 0 ? -size : size;
}

void TrendHistory::clear() {
    values_.clear();
    averages_.clear();
    // The sum has to go with the values, or the next average would still contain them.
    sum_ = 0;
}

std::pair<std::uint32_t, std::uint32_t> overAndNext(std::uint16_t a, std::uint16_t b) {
    // Widened before adding, so 65535 is followed by 65536 and not 0.
    return {over(a, b), std::uint32_t{a} + 1};
}

int bandOfFive(std::int16_t value) {
    if (value <= 1) return -1;
    if (value == 2) return 0;
    if (value <= 15) return 1;
    if (value <= 18) return 2;
    if (value <= 50) return 3;
    return 4;
}

int bandOfThree(std::int16_t value) { return value <= 18 ? 0 : value <= 50 ? 1 : 2; }

std::uint32_t bandPicture(std::int16_t kind, int value) {
    static constexpr std::array<std::uint32_t, 3> kPeople{0xBD8A9F0B, 0xBD8A9F0E, 0xBD8A9F0F};
    static constexpr std::array<std::uint32_t, 3> kThird{0xAD8A9F0B, 0xAD8A9F0E, 0xAD8A9F0F};
    // Only the low 16 bits count, read as signed: 65535 becomes -1 and falls into the lowest band.
    const int band = bandOfThree(static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF)));
    if (kind == 1 || kind == 2) return kPeople[static_cast<std::size_t>(band)];
    if (kind == 3) return kThird[static_cast<std::size_t>(band)];
    return 0;
}

BandText bandText(std::int16_t value, bool flag, std::uint16_t a, std::uint16_t b, std::int16_t extra) {
    const std::int16_t n = near(a, b);
    // Picks the first number when the count is exactly 1, which happens when a or b is 0.
    const auto pick = [n](std::uint16_t one, std::uint16_t many) { return BandText{n == 1 ? one : many, n}; };
    if (value <= 1) return {};
    if (value == 2) return flag ? pick(63, 62) : pick(51, 47);
    if (value <= 15) return pick(50, 46);
    if (value <= 18) return pick(49, 45);
    if (value <= 50) return pick(48, 44);
    // Above 50 the count is no longer n but the excess of a over b plus extra: 7, 4 and 2 give 5.
    return {52, overPlus(a, b, extra)};
}

BandText kindText(std::int16_t kind, std::int16_t value, std::uint16_t a, std::uint16_t b, std::int16_t extra) {
    // Any other kind gets a default BandText. Kinds 1 and 2 share their texts; kind 3 differs only
    // up to value 18.
    if (kind < 1 || kind > 3) return {};
    const std::int16_t n = near(a, b);
    const auto pick = [n](std::uint16_t one, std::uint16_t many) { return BandText{n == 1 ? one : many, n}; };
    if (value <= 18) return kind == 3 ? pick(57, 55) : pick(56, 54);
    if (value <= 50) return pick(59, 58);
    return {61, overPlus(a, b, extra)};
}

std::uint32_t scaledLength(int part, int whole, std::uint32_t full) {
    if (whole <= 0 || part <= 0) return 0;
    if (part >= whole) return full;
    // Multiplies in 64 bits and rounds down: 3 of 8 on a length of 100 gives 37. The checks above
    // rule out division by zero and results beyond full.
    return static_cast<std::uint32_t>(std::int64_t{part} * std::int64_t{full} / whole);
}

bool isHigh(int value) { return value >= 75; }

// A high second value overrides the first completely; otherwise the first is limited to -100 to
// 100.
int meterValue(int value, int other) { return other >= 75 ? 100 : std::clamp(value, -100, 100); }

int nearestProfile(int v1, int v2, int v3, int v4, int v5) {
    // Inputs are in hundredths of the table's units: 800, 300, 300, 500, 600 matches the first row
    // exactly and returns 1.
    const std::array<double, 5> v{v1 * 0.01, v2 * 0.01, v3 * 0.01, v4 * 0.01, v5 * 0.01};
    int best = 1;
    double bestDistance = 0;
    for (std::size_t p = 0; p < kProfiles.size(); ++p) {
        double distance = 0;
        for (std::size_t c = 0; c < 5; ++c) {
            const double d = v[c] - kProfiles[p][c];
            distance += d * d;
        }
        // Squared distances order the rows just as real ones would, so no root is taken. On a tie
        // the lower number stays.
        if (p == 0 || distance < bestDistance) {
            best = static_cast<int>(p) + 1;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace ts2::panel
