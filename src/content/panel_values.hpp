#pragma once
// What the lot-mode panels show for a Sim's numbers: motive trend arrows, meter values, which
// picture or text stands for a band of a value, bar lengths and the nearest of twelve profiles.

#include <cstdint>
#include <deque>
#include <utility>

namespace ts2::panel {

// The last ten values of one motive and the rounded running average after each push.
class TrendHistory {
public:
    static constexpr std::size_t kKept = 10;

    void push(int value);
    // -3..3: how far and which way the average moved over the kept pushes.
    int trend() const;
    void clear();

    const std::deque<int>& values() const { return values_; }
    const std::deque<int>& averages() const { return averages_; }
    int sum() const { return sum_; }

private:
    std::deque<int> values_;
    std::deque<int> averages_;
    int sum_ = 0;
};

struct BandText {
    std::uint16_t text = 0; // number of a text of the panel's list; 0 for none
    std::int32_t number = 0;
    bool operator==(const BandText&) const = default;
};

// first: a - b when a >= b, else 0; second: a + 1.
std::pair<std::uint32_t, std::uint32_t> overAndNext(std::uint16_t a, std::uint16_t b);
int bandOfFive(std::int16_t value);
int bandOfThree(std::int16_t value);
// Interface picture instance for the kind and the band of three of the value's low 16 bits.
std::uint32_t bandPicture(std::int16_t kind, int value);
BandText bandText(std::int16_t value, bool flag, std::uint16_t a, std::uint16_t b, std::int16_t extra);
BandText kindText(std::int16_t kind, std::int16_t value, std::uint16_t a, std::uint16_t b, std::int16_t extra);
// part / whole of full, truncated; 0 and full at the ends.
std::uint32_t scaledLength(int part, int whole, std::uint32_t full);
bool isHigh(int value);
int meterValue(int value, int other);
// 1..12: the profile nearest to the five values (0..1000 each, scaled by 0.01).
int nearestProfile(int v1, int v2, int v3, int v4, int v5);

} // namespace ts2::panel
