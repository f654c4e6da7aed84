/*
 * Pins the number rules behind the panel: a short history with a trend arrow, the choice of texts
 * and pictures by value band, and the scaling of bars and meters. Except for TrendHistory, the
 * functions depend on their arguments alone. Several work on 16-bit numbers, so many cases sit at
 * band edges or where such a number wraps.
 */
#include "content/panel_values.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ts2::panel;

TEST(PanelTrend, AveragesAndArrows) {
    TrendHistory h;
    EXPECT_EQ(h.trend(), 0);
    for (int i = 0; i < 10; ++i) h.push(0);
    EXPECT_EQ(h.trend(), 0);
    h.push(100);
    // Ten values are kept, so the eleventh push drops the oldest 0.
    EXPECT_EQ(h.values(), (std::deque<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 100}));
    // Each average is taken over the values held at the time of its push; the last one is 100 / 10
    // = 10.
    EXPECT_EQ(h.averages(), (std::deque<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 10}));
    EXPECT_EQ(h.sum(), 100);
    EXPECT_EQ(h.trend(), 3);
    h.clear();
    EXPECT_EQ(h.sum(), 0);
    EXPECT_TRUE(h.values().empty());
    h.push(-3);
    h.push(-4);
    // The average of -3 and -4 is -3.5 and becomes -4, where plain integer division would give -3.
    EXPECT_EQ(h.averages(), (std::deque<int>{-3, -4}));
    EXPECT_EQ(h.trend(), -1);
    h.clear();
    for (int v : {0, 6, 6}) h.push(v); // averages 0, 3, 4
    EXPECT_EQ(h.trend(), 2);
}

TEST(PanelBands, TextsAndPictures) {
    // The second number is the count still to reach, 3 + 1 = 4. In the next case a count of 0
    // selects another text, 48 instead of 44.
    EXPECT_EQ(bandText(30, false, 3, 7, 0), (BandText{44, 4}));
    EXPECT_EQ(bandText(30, false, 0, 5, 0), (BandText{48, 1}));
    // In the top band the number is the surplus plus the last argument: 9 - 4 + 2 = 7. With 4 and
    // 9 the surplus stops at 0, which leaves just the -2.
    EXPECT_EQ(bandText(60, false, 9, 4, 2), (BandText{52, 7}));
    EXPECT_EQ(bandText(60, false, 4, 9, -2), (BandText{52, -2}));
    // The surplus is narrowed to a signed 16-bit number, so 40000 turns negative.
    EXPECT_EQ(bandText(60, false, 40000, 0, 0), (BandText{52, 40000 - 65536}));
    EXPECT_EQ(bandText(1, true, 3, 3, 0), (BandText{0, 0}));
    EXPECT_EQ(bandText(2, true, 0, 0, 0), (BandText{63, 1}));
    EXPECT_EQ(bandText(2, true, 1, 1, 0), (BandText{62, 2}));
    EXPECT_EQ(bandText(2, false, 0, 0, 0), (BandText{51, 1}));
    EXPECT_EQ(bandText(15, false, 2, 2, 0), (BandText{46, 3}));
    EXPECT_EQ(bandText(18, false, 0, 2, 0), (BandText{49, 1}));
    EXPECT_EQ(bandText(30, false, 65535, 65535, 0), (BandText{44, 0})); // near wraps as 16 bits

    // Kinds 0 and 4 have no text, whatever the value.
    EXPECT_EQ(kindText(4, 30, 1, 1, 0), (BandText{0, 0}));
    EXPECT_EQ(kindText(0, 60, 1, 1, 0), (BandText{0, 0}));
    EXPECT_EQ(kindText(3, 10, 0, 0, 0), (BandText{57, 1}));
    EXPECT_EQ(kindText(1, 10, 0, 0, 0), (BandText{56, 1}));
    EXPECT_EQ(kindText(3, 10, 2, 2, 0), (BandText{55, 3}));
    EXPECT_EQ(kindText(2, 18, 2, 2, 0), (BandText{54, 3}));
    EXPECT_EQ(kindText(2, 19, 0, 2, 0), (BandText{59, 1}));
    EXPECT_EQ(kindText(2, 50, 1, 2, 0), (BandText{58, 2}));
    // Kind texts follow the same surplus rule from 51 up: 5 - 2 + 1 = 4.
    EXPECT_EQ(kindText(1, 51, 5, 2, 1), (BandText{61, 4}));

    // First the surplus, never below 0, then the first argument plus 1. Here 65535 goes on to
    // 65536, as these are 32-bit results that don't wrap like the band texts.
    EXPECT_EQ(overAndNext(5, 2), (std::pair<std::uint32_t, std::uint32_t>{3, 6}));
    EXPECT_EQ(overAndNext(2, 5), (std::pair<std::uint32_t, std::uint32_t>{0, 3}));
    EXPECT_EQ(overAndNext(65535, 0), (std::pair<std::uint32_t, std::uint32_t>{65535, 65536}));

    // Pairs on both sides of each edge: up to 1 is -1, 2 alone is 0, 3 to 15 is 1, 16 to 18 is 2,
    // 19 to 50 is 3, and anything above is 4.
    const std::vector<std::pair<int, int>> five{{-5, -1}, {1, -1}, {2, 0},  {3, 1},  {15, 1},   {16, 2},
                                                {18, 2},  {19, 3}, {50, 3}, {51, 4}, {32767, 4}};
    for (auto [value, band] : five) EXPECT_EQ(bandOfFive(static_cast<std::int16_t>(value)), band) << value;
    EXPECT_EQ(bandOfThree(18), 0);
    EXPECT_EQ(bandOfThree(19), 1);
    EXPECT_EQ(bandOfThree(51), 2);
    EXPECT_EQ(bandPicture(1, 0), 0xBD8A9F0Bu);
    EXPECT_EQ(bandPicture(2, 30), 0xBD8A9F0Eu);
    EXPECT_EQ(bandPicture(3, 60), 0xAD8A9F0Fu);
    EXPECT_EQ(bandPicture(3, 0x10000 + 30), 0xAD8A9F0Eu); // only the low 16 bits count
    EXPECT_EQ(bandPicture(1, 0xFFFF), 0xBD8A9F0Bu);       // -1 as 16 bits
    // An unknown kind gives 0 instead of a picture number.
    EXPECT_EQ(bandPicture(4, 30), 0u);
}

TEST(PanelValues, LengthsMetersProfiles) {
    EXPECT_EQ(scaledLength(5, 10, 100), 50u);
    EXPECT_EQ(scaledLength(10, 10, 100), 100u);
    // A value beyond the total fills the bar and goes no further.
    EXPECT_EQ(scaledLength(20, 10, 100), 100u);
    EXPECT_EQ(scaledLength(0, 10, 100), 0u);
    // A total of 0 gives an empty bar; the check has to come before the division.
    EXPECT_EQ(scaledLength(5, 0, 100), 0u);
    // The product needs 64 bits. The exact result is just under 4294967293 and is cut, not
    // rounded.
    EXPECT_EQ(scaledLength(2147483646, 2147483647, 4294967295u), 4294967292u);
    EXPECT_TRUE(isHigh(75));
    EXPECT_FALSE(isHigh(74));
    EXPECT_EQ(meterValue(150, 0), 100);
    EXPECT_EQ(meterValue(-150, 0), -100);
    // A second value of 75 or more counts as high and fills the meter, even though the first is
    // negative. With 74 the first value is shown as it is.
    EXPECT_EQ(meterValue(-50, 80), 100);
    EXPECT_EQ(meterValue(42, 74), 42);
    EXPECT_EQ(nearestProfile(800, 300, 300, 500, 600), 1);
    // Five zeros still give a profile, so callers get a number for any player of the meter values,
    // even an empty set.
    EXPECT_EQ(nearestProfile(0, 0, 0, 0, 0), 4);
    EXPECT_EQ(nearestProfile(300, 700, 300, 500, 700), 12);
    EXPECT_EQ(nearestProfile(1000, 300, 400, 400, 400), 5);
}

} // namespace
