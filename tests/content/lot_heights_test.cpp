#include "content/lot_heights.hpp"

#include "../scene/lot_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace ts2;
using content::Heights;

namespace {

// Heights on levels 0 and 1 of a 5 × 4 corner grid, sloped along both axes.
std::shared_ptr<const lotrecords::LevelGrid> slopedGrid() {
    return std::make_shared<const lotrecords::LevelGrid>(lotmodel::heightGrid(
        5, 4, 2, [](int l, int x, int y) { return float(l) * 3.0f + 0.25f * float(x) + 0.125f * float(y); }));
}

} // namespace

TEST(LotHeights, CornersAndTheStoreyRule) {
    const Heights heights(slopedGrid());
    struct Case {
        int level, x, y;
        float height;
        bool exact;
    } const cases[] = {
        {0, 0, 0, 0.0f, true},
        {1, 4, 3, 3.0f + 1.0f + 0.375f, true},
        {3, 2, 1, 3.0f + 0.5f + 0.125f + 6.0f, false}, // two storeys above the top stored level
        {1, 5, 0, 3.0f, false},                        // outside on a stored level: no neighbour's height
        {0, -1, 0, 0.0f, false},
        {-2, 1, 1, -6.0f, false},
        {4, 7, 7, 12.0f, false},
    };
    for (const auto& c : cases) {
        bool exact = !c.exact;
        EXPECT_EQ(heights.at(c.level, c.x, c.y, exact), c.height) << c.level << " " << c.x << " " << c.y;
        EXPECT_EQ(exact, c.exact) << c.level << " " << c.x << " " << c.y;
    }
    bool exact = true;
    EXPECT_EQ(Heights().at(2, 0, 0, exact), 6.0f);
    EXPECT_FALSE(exact);
    // A grid under key 1 whose cells are not one float holds no heights.
    const Heights wrongCells(std::make_shared<const lotrecords::LevelGrid>(lotmodel::levelGrid(3, 3, 1, 8)));
    EXPECT_EQ(wrongCells.grid(), nullptr);
    EXPECT_EQ(wrongCells.at(1, 1, 1), 3.0f);
}

TEST(LotHeights, NearestAndInterpolated) {
    const Heights heights(slopedGrid());
    EXPECT_EQ(heights.nearest(0, 1.6f, 2.4f), heights.at(0, 2, 2));
    EXPECT_FLOAT_EQ(heights.interpolated(0, 1.5f, 2.5f), 0.25f * 1.5f + 0.125f * 2.5f);
    // Past the grid's last corner the fallback heights take part.
    EXPECT_FLOAT_EQ(heights.interpolated(0, 4.5f, 0.0f), 0.5f * 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(heights.interpolated(1, nan, 0.0f), 3.0f);
    EXPECT_EQ(heights.nearest(1, 1e30f, 0.0f), 3.0f);
    EXPECT_EQ(heights.blended(1, 0.0f, -nan), 3.0f);
}

TEST(LotHeights, BlendedUsesOnlyExactCorners) {
    // Level 0 of a 2 × 2 grid: the point (0.5, 1.25) has corners (0, 1) and (1, 1) exact, (0, 2)
    // and (1, 2) outside.
    const Heights heights(std::make_shared<const lotrecords::LevelGrid>(
        lotmodel::heightGrid(2, 2, 1, [](int, int x, int y) { return 1.0f + float(x) + 2.0f * float(y); })));
    EXPECT_FLOAT_EQ(heights.blended(0, 0.5f, 1.25f), (3.0f + 4.0f) / 2.0f);
    EXPECT_FLOAT_EQ(heights.blended(0, 0.25f, 0.0f), 1.25f);
    // On the grid's far edge only weightless corners are exact: the mean of the exact ones.
    EXPECT_FLOAT_EQ(heights.blended(0, 2.0f, 0.5f), 0.0f); // none exact around (2, 0): storey rule
    EXPECT_FLOAT_EQ(heights.blended(0, 1.0f, 1.0f), 4.0f);
    EXPECT_EQ(heights.blended(2, 0.5f, 0.5f), 6.0f);
}

TEST(LotHeights, SubdividedIsBilinear) {
    const Heights heights(std::make_shared<const lotrecords::LevelGrid>(
        lotmodel::heightGrid(65, 65, 1, [](int, int x, int y) { return float((x * 7 + y * 3) % 5) * 0.5f; })));
    const auto samples = heights.subdivided(0, 4, std::nullopt);
    ASSERT_EQ(samples.size(), 257u * 257u);
    for (int i : {0, 1, 5, 130, 255, 256})
        for (int j : {0, 3, 77, 256})
            EXPECT_EQ(samples[std::size_t(i) * 257 + std::size_t(j)],
                      heights.interpolated(0, float(i) / 4.0f, float(j) / 4.0f))
                << i << " " << j;
    EXPECT_TRUE(heights.subdivided(0, 0, std::nullopt).empty());
    EXPECT_TRUE(Heights().subdivided(0, 4, std::nullopt).empty());
    EXPECT_TRUE(Heights(std::make_shared<const lotrecords::LevelGrid>(lotmodel::levelGrid(1, 9, 1, 4)))
                    .subdivided(0, 4, std::nullopt)
                    .empty());
}

TEST(LotHeights, SmoothingBelowTheWaterLine) {
    // A 5 × 5 grid at 1.0 with one corner raised: with water at 0.5, samples at 1.0 (0.5 above)
    // are smoothed, the raised one at 1.2 (0.7 above) and the border keep their heights.
    const Heights heights(std::make_shared<const lotrecords::LevelGrid>(lotmodel::heightGrid(
        5, 5, 1, [](int, int x, int y) { return x == 2 && y == 2 ? 1.2f : (x == 1 && y == 1 ? 0.0f : 1.0f); })));
    const auto plain = heights.subdivided(0, 1, std::nullopt);
    const auto smoothed = heights.subdivided(0, 1, 0.5f);
    ASSERT_EQ(smoothed.size(), 25u);
    EXPECT_EQ(smoothed[2 * 5 + 2], 1.2f);
    EXPECT_NE(smoothed[1 * 5 + 2], plain[1 * 5 + 2]);
    EXPECT_GT(smoothed[1 * 5 + 1], 0.0f);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(smoothed[std::size_t(k)], plain[std::size_t(k)]);
        EXPECT_EQ(smoothed[std::size_t(k) * 5 + 4], plain[std::size_t(k) * 5 + 4]);
    }
}
