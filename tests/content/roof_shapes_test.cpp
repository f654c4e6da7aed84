#include "content/roof_shapes.hpp"

#include "roof_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ts2::content;
using namespace rooftest;

namespace {} // namespace

TEST(RoofNumbers, FiniteWithinLimit) {
    Roof r = roofOf(4, 0, 0, 1, 1);
    EXPECT_TRUE(roofNumbersValid(r));
    r.x2 = -256;
    EXPECT_TRUE(roofNumbersValid(r));
    r.x2 = 256.5f;
    EXPECT_FALSE(roofNumbersValid(r));
    r.x2 = 1;
    r.slope = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(roofNumbersValid(r));
    r.slope = 0.5f;
    r.y1 = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(roofNumbersValid(r));
}

TEST(RoofGrid, OneTileGable) {
    for (const float slope : {0.5f, 0.3f}) {
        const auto g = roofGrid(roofOf(4, 2, 3, 3, 4, slope), 10.0f, nullptr);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->rule, 0);
        EXPECT_EQ(g->columns, 5);
        EXPECT_EQ(g->rows, 5);
        EXPECT_FLOAT_EQ(g->originX, 1.5f);
        EXPECT_FLOAT_EQ(g->originY, 2.5f);
        EXPECT_TRUE(g->alongX);
        const float expected[5] = {0, 1, 2, 1, 0};
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) EXPECT_EQ(g->sample(i, j), expected[i]);
        EXPECT_EQ(g->topSample, 2.0f);
        // One step in, on the wall line, the top stands 0.08 above the base.
        EXPECT_NEAR(g->height(1, 1, 0), 10.08f, 1e-5f);
        EXPECT_NEAR(g->heightAt(2.5f, 3.0f, 0), 10.08f, 1e-5f);
        EXPECT_NEAR(g->heightClamped(2.5f, 3.0f), 10.08f, 1e-5f);
        const auto shape = roofShapeFromGrid(10.0f, roofOf(4, 2, 3, 3, 4, slope), *g);
        EXPECT_NEAR(shape.thickness, 0.25f, 1e-6f);
        ASSERT_EQ(shape.gableEdges.size(), 2u);
        EXPECT_EQ(shape.gableEdges[0].x1, 2.0f);
        EXPECT_EQ(shape.gableEdges[0].dx, -1.0f);
        EXPECT_EQ(shape.gableEdges[1].x1, 3.0f);
    }
}

TEST(RoofGrid, HeightInterpolationAndOutside) {
    const auto g = roofGrid(roofOf(5, 0, 0, 3, 2), 0.0f, nullptr);
    ASSERT_TRUE(g);
    // Samples give the heights at the lattice points and interpolate linearly between them.
    for (int r = 0; r < g->rows; ++r)
        for (int c = 0; c < g->columns; ++c)
            EXPECT_FLOAT_EQ(g->heightAt(g->originX + 0.5f * c, g->originY + 0.5f * r, 0), g->height(r, c, 0));
    EXPECT_EQ(g->heightAt(-0.6f, 1, 0), kRoofOutside);
    EXPECT_EQ(g->heightAt(std::numeric_limits<float>::quiet_NaN(), 1, 0), kRoofOutside);
    // From a lower level the eave is not part of the roof.
    const auto up = roofGrid(roofOf(5, 0, 0, 3, 2, 0.5f, 1, 1), 0.0f, nullptr);
    EXPECT_EQ(up->heightAt(-0.25f, 1, 0), kRoofOutside);
    EXPECT_NE(up->heightAt(-0.25f, 1, 1), kRoofOutside);
    EXPECT_TRUE(up->contains(-0.5f, -0.5f));
    EXPECT_TRUE(up->onEave(-0.25f, 1));
    EXPECT_FALSE(up->onEave(0, 1));
    // The clamped height extrapolates instead of giving the outside value.
    EXPECT_GT(g->heightClamped(-100, -100), -1e6f);
    (void)g->heightClamped(1e30f, std::numeric_limits<float>::quiet_NaN()); // no crash on wild input
}

TEST(RoofGrid, ShedRisesTowardSecondPoint) {
    // Longer in y, second point at larger x: high side at maxX without an eave.
    const auto g = roofGrid(roofOf(1, 0, 0, 2, 5), 0.0f, nullptr);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->direction, 1);
    EXPECT_TRUE(g->longerY);
    EXPECT_FLOAT_EQ(g->originX, -0.5f);
    EXPECT_FLOAT_EQ(g->farX(), 2.0f);
    EXPECT_FLOAT_EQ(g->sample(0, 0), 0.08f);
    EXPECT_FLOAT_EQ(g->sample(3, 1), 1.08f);
    EXPECT_FLOAT_EQ(g->sample(0, g->columns - 1), 0.08f + static_cast<float>(g->columns - 1));
    const auto shape = roofShapeFromGrid(0, roofOf(1, 0, 0, 2, 5), *g);
    ASSERT_EQ(shape.gableEdges.size(), 3u);
    EXPECT_EQ(shape.gableEdges[0].dx, 1.0f); // the high side first
    EXPECT_EQ(shape.gableEdges[1].dy, -1.0f);
    EXPECT_EQ(shape.gableEdges[2].dy, 1.0f);
    // The other corner order puts the high side at minX, with the origin on it.
    const auto other = roofGrid(roofOf(1, 2, 5, 0, 0), 0.0f, nullptr);
    EXPECT_EQ(other->direction, 0);
    EXPECT_FLOAT_EQ(other->originX, 0.0f);
}

TEST(RoofGrid, KindsAndRefusals) {
    struct Case {
        unsigned kind;
        int rule;
    } cases[] = {{1, 3}, {2, 2}, {3, 0}, {4, 0}, {5, 1}, {6, 4}};
    for (const auto& c : cases) {
        const auto g = roofGrid(roofOf(c.kind, 0, 0, 4, 3), 0, nullptr);
        ASSERT_TRUE(g) << c.kind;
        EXPECT_EQ(g->rule, c.rule) << c.kind;
    }
    EXPECT_FALSE(roofGrid(roofOf(3, 0, 0, 4, 3), 0, nullptr)->alongX);
    EXPECT_TRUE(roofGrid(roofOf(4, 0, 0, 4, 3), 0, nullptr)->alongX);
    for (const unsigned kind : {0u, 7u, 10u, 15u, 19u, 22u})
        EXPECT_FALSE(roofGrid(roofOf(kind, 0, 0, 4, 3), 0, nullptr));
    EXPECT_FALSE(roofGrid(roofOf(17, 0, 0, 4, 3), 0, nullptr));
    PagodaTuning tuning;
    EXPECT_TRUE(roofGrid(roofOf(17, 0, 0, 4, 3), 0, &tuning));
    // A sliver: the eaves still give two samples each way.
    EXPECT_TRUE(roofGrid(roofOf(4, 0, 0, 0, 0), 0, nullptr));
}

TEST(RoofGrid, CappedHipIsFlatAtCap) {
    const auto g = roofGrid(roofOf(6, 0, 0, 20, 20), 0, nullptr);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->cap, 7);
    EXPECT_EQ(g->topSample, 7.0f);
    EXPECT_EQ(g->sample(g->rows / 2, g->columns / 2), 7.0f);
    EXPECT_EQ(g->sample(7, 20), 7.0f);
    EXPECT_EQ(g->sample(6, 20), 6.0f);
    const auto small = roofGrid(roofOf(6, 0, 0, 4, 4), 0, nullptr);
    EXPECT_EQ(small->cap, 4);
}

TEST(RoofGrid, PagodaEaves) {
    PagodaTuning tuning;
    const auto g = roofGrid(roofOf(17, 0, 0, 4, 2), 0, &tuning);
    ASSERT_TRUE(g);
    EXPECT_FLOAT_EQ(g->originX, -1.5f);
    EXPECT_FLOAT_EQ(g->originY, -1.5f);
    EXPECT_EQ(g->columns, 15);
    EXPECT_EQ(g->rows, 11);
    ASSERT_EQ(g->linearSamples.size(), g->samples.size());
    EXPECT_EQ(g->samples, pagodaGableProfile(15, 11, true, false, tuning));
    tuning.pagodaEaveX = 0.5f;
    EXPECT_EQ(roofGrid(roofOf(17, 0, 0, 4, 2), 0, &tuning)->columns, 11);
}

TEST(PagodaProfile, StraightWithHalfControl) {
    PagodaTuning tuning;
    tuning.pagodaSlopeControlY = 0.5f;
    const auto gable = pagodaGableProfile(3, 9, true, false, tuning);
    // half 4.5: q(t) = 4.5 t, shift 1 - 6 = -5: the samples step by one.
    EXPECT_FLOAT_EQ(gable[0], -5.0f);
    EXPECT_FLOAT_EQ(gable[3 * 1], -4.0f);
    EXPECT_FLOAT_EQ(gable[3 * 4], -1.0f);
    EXPECT_FLOAT_EQ(gable[3 * 8], -5.0f);
    const auto shed = pagodaShedProfile(6, 2, false, true, false, true, tuning);
    for (int j = 0; j < 6; ++j) EXPECT_FLOAT_EQ(shed[j], 1.5f + static_cast<float>(j));
    const auto shedLow = pagodaShedProfile(6, 2, false, false, false, true, tuning);
    EXPECT_FLOAT_EQ(shedLow[0], 6.5f);
    // Missing eave options count as 3.0: q(6 / 6) = 6 on the axis grid.
    const auto axisShed = pagodaShedProfile(6, 2, false, true, false, false, tuning);
    EXPECT_FLOAT_EQ(axisShed[0], -5.0f);
}

TEST(PagodaProfile, HipFlareAndShift) {
    PagodaTuning tuning;
    const auto s = pagodaHipProfile(5, 5, false, tuning);
    ASSERT_EQ(s.size(), 25u);
    // Symmetric by the four mirrors.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            EXPECT_EQ(s[i * 5 + j], s[i * 5 + 4 - j]);
            EXPECT_EQ(s[i * 5 + j], s[(4 - i) * 5 + j]);
        }
    // By hand: half 2.5, control2 0, reach (0.25 + 4 * 0.0769... * 0.1) * 2.5, steps 2 * reach (< 7).
    const double reach = (0.25 + 4 * 0.07692307978868484 * 0.1) * 2.5;
    const double steps = 2 * reach;
    double profile[3];
    for (int k = 0; k < 3; ++k) profile[k] = (2.5 - 1) * (k / 2.5) * (k / 2.5) + 1;
    for (int k = 0; k < std::min(static_cast<int>(steps), 3); ++k)
        profile[k] = (reach - 1) * (k / steps) * (k / steps) + 1;
    EXPECT_GT(steps, 1.0);
    // The centre keeps the plain profile at index 2 unless the flare reached it; the eave sample
    // (row 2, column 6 clamped to the grid) lands on index 16: row 3, column 1.
    const double shift = 1 - static_cast<double>(static_cast<float>(profile[1]));
    EXPECT_NEAR(s[2 * 5 + 2], static_cast<float>(static_cast<float>(profile[2]) + shift), 1e-5f);
    // A big hip takes x = 19.5 in its flare and stays finite.
    const auto big = pagodaHipProfile(41, 45, true, tuning);
    for (const float v : big) EXPECT_TRUE(std::isfinite(v));
}

TEST(DiagonalRoofGrid, GableCornersAndSamples) {
    const auto g = diagonalRoofGrid(roofOf(10, 10, 12, 14, 12), 3.0f, PagodaTuning{});
    ASSERT_TRUE(g);
    EXPECT_FLOAT_EQ(g->westBefore.x, 10);
    EXPECT_FLOAT_EQ(g->southBefore.x, 12);
    EXPECT_FLOAT_EQ(g->southBefore.y, 10);
    EXPECT_FLOAT_EQ(g->northBefore.y, 14);
    EXPECT_FLOAT_EQ(g->west.x, 9);
    EXPECT_FLOAT_EQ(g->south.y, 9);
    EXPECT_FLOAT_EQ(g->east.x, 15);
    EXPECT_FLOAT_EQ(g->north.y, 15);
    EXPECT_EQ(g->columns, 13);
    EXPECT_EQ(g->rows, 13);
    EXPECT_TRUE(g->alongColumns);
    EXPECT_EQ(g->sample(0, 6), 6.0f);
    EXPECT_EQ(g->sample(5, 6), 6.0f);
    EXPECT_EQ(g->sample(5, 12), 0.0f);
    // Samples stand at south + 0.25 (c - r, c + r).
    EXPECT_NEAR(g->heightAt(12 + 0.25f * (3 - 6), 9 + 0.25f * (3 + 6)), 3.0f - 0.42f + 0.70710677f * 0.5f * 6.0f,
                1e-5f);
    EXPECT_NEAR(g->heightClamped(12, 12), g->height(6, 6, 0), 1e-5f);
    EXPECT_EQ(g->heightAt(9.5f, 9.5f), kRoofOutside);
    EXPECT_NE(g->heightAt(9 - 0.01f, 12), kRoofOutside);
    EXPECT_EQ(g->heightAt(9 - 0.02f, 12), kRoofOutside);
    EXPECT_FALSE(g->coveredTiles.empty());
    const auto shape = roofShapeFromDiagonal(3.0f, *g);
    EXPECT_EQ(shape.gableEdges.size(), 2u);
    EXPECT_NEAR(shape.thickness, 0.25f, 1e-6f);
    const auto split = g->splitPoints({9, 12}, {15, 12});
    EXPECT_EQ(split.front(), 0.0f);
    EXPECT_EQ(split.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(split.begin(), split.end()));
    EXPECT_GT(split.size(), 2u);
}

TEST(DiagonalRoofGrid, KindsEavesAndRefusals) {
    EXPECT_FALSE(diagonalRoofGrid(roofOf(4, 10, 12, 14, 12), 0, {}));
    EXPECT_FALSE(diagonalRoofGrid(roofOf(15, 10, 12, 14, 12), 0, {}));
    const auto shed = diagonalRoofGrid(roofOf(21, 10, 12, 14, 12), 0, {});
    ASSERT_TRUE(shed);
    // towardNorthEast and towardNorthWest from the first to the second point; moves 1.5 and 3.0.
    EXPECT_TRUE(shed->towardNorthEast);
    EXPECT_FALSE(shed->towardNorthWest);
    EXPECT_TRUE(shed->alongColumns);
    EXPECT_FLOAT_EQ(shed->west.x, 10 - 3.0f);
    EXPECT_FLOAT_EQ(shed->south.x, 12 - 1.5f);
    EXPECT_FLOAT_EQ(shed->south.y, 10 - 1.5f);
    EXPECT_FLOAT_EQ(shed->north.y, 14 + 3.0f);
    EXPECT_EQ(shed->linearSamples.size(), shed->samples.size());
    for (const unsigned kind : {10u, 11u, 12u, 13u, 14u, 19u, 20u, 21u})
        EXPECT_TRUE(diagonalRoofGrid(roofOf(kind, 0, 0, 256, 100), 0, {})) << kind;
    // A side beyond 1024 steps makes no grid.
    PagodaTuning far;
    far.diagonalPagodaEaveX = 1000.0f;
    EXPECT_FALSE(diagonalRoofGrid(roofOf(19, 0, 0, 200, 0), 0, far));
}
