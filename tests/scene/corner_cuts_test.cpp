/*
 * Checks how floor polygons are cut where a corner is rounded off by a disc of radius 2, which is
 * treated as a polygon of 64 sides. cutCorners takes a polygon and a list of cuts and returns the
 * pieces outside the discs, while cutsByTile sorts cuts by the tiles they touch. The main test is
 * a balance of areas: what is left and what lies inside the disc, measured separately by
 * clipHalfPlane, must make up the whole tile.
 */
#include "scene/corner_cuts.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2::scene;

namespace {

// polygonArea may be negative depending on the winding, so sizes are compared without the sign.
double area(const CutPolygon& p) { return std::fabs(polygonArea(p)); }

double total(const std::vector<CutPolygon>& pieces) {
    double s = 0;
    for (const auto& p : pieces) s += area(p);
    return s;
}

// The area of the 64-gon of radius 2 inside the polygon, by clipping the polygon to every chord.
double insideDisc(CutPolygon p, std::array<float, 2> c) {
    for (int k = 0; k < 64; ++k) {
        // 0.015625 is 1/64, so each pass takes one chord, running anticlockwise.
        const float a0 = static_cast<float>(k) * 6.2831855f * 0.015625f,
                    a1 = static_cast<float>(k + 1) * 6.2831855f * 0.015625f;
        // Passing true keeps the side to the left of the line from the first point to the second,
        // which is the inside of an anticlockwise disc.
        p = clipHalfPlane(p, {c[0] + 2 * std::cos(a0), c[1] + 2 * std::sin(a0)},
                          {c[0] + 2 * std::cos(a1), c[1] + 2 * std::sin(a1)}, true);
    }
    // Fewer than three corners means the clipping left nothing.
    return p.size() >= 3 ? area(p) : 0;
}

CornerCut cutAt(std::uint32_t x, std::uint32_t y, std::uint32_t d) {
    CornerCut c;
    c.x = x, c.y = y, c.direction = d;
    return c;
}

const CutPolygon kUnit{{0, 0}, {1, 0}, {1, 1}, {0, 1}};

} // namespace

TEST(CornerCuts, HalfPlanes) {
    // The line runs upwards at x = 0.5, so true keeps the left half and false the right half.
    EXPECT_EQ(clipHalfPlane(kUnit, {0.5f, -1}, {0.5f, 2}, true), (CutPolygon{{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}}));
    EXPECT_EQ(clipHalfPlane(kUnit, {0.5f, -1}, {0.5f, 2}, false), (CutPolygon{{0.5f, 0}, {1, 0}, {1, 1}, {0.5f, 1}}));
    EXPECT_TRUE(clipHalfPlane(kUnit, {5, -1}, {5, 2}, false).empty());
}

TEST(CornerCuts, TileAtCutCornerKeepsOutsideArea) {
    for (const std::uint32_t d : {0u, 2u, 4u, 6u}) {
        const CornerCut cut = cutAt(5, 7, d);
        const auto c = cutCentre(cut);
        // The four tiles around the corner.
        for (const auto& [tx, ty] : {std::pair{4, 6}, std::pair{4, 7}, std::pair{5, 6}, std::pair{5, 7}}) {
            const float x = static_cast<float>(tx), y = static_cast<float>(ty);
            const CutPolygon tile{{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
            const auto pieces = cutCorners(tile, {cut});
            EXPECT_NEAR(total(pieces) + insideDisc(tile, c), 1.0, 1e-5) << d << " " << tx << " " << ty;
            for (const auto& piece : pieces) {
                EXPECT_GE(piece.size(), 3u);
                EXPECT_GT(area(piece), 1e-7);
                // The nearest a corner may come to the centre is the middle of a chord, 2 * cos(pi
                // / 64) or about 1.9976, and not the full radius 2.
                for (const auto& p : piece)
                    EXPECT_GE(std::hypot(p[0] - c[0], p[1] - c[1]), 2 * std::cos(3.1415927 / 64) - 1e-5);
            }
        }
    }
}

TEST(CornerCuts, InsideOutsideAndOverlaps) {
    // Wholly inside the disc: nothing left; far away: unchanged.
    const CutPolygon inner{{4, 6}, {4.5f, 6}, {4.5f, 6.5f}};
    EXPECT_TRUE(cutCorners(inner, {cutAt(5, 7, 0)}).empty());
    const CutPolygon far{{20, 20}, {21, 20}, {21, 21}, {20, 21}};
    const auto same = cutCorners(far, {cutAt(5, 7, 0)});
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0], far);
    // Two overlapping discs: the pieces of the first are cut again by the second.
    const CutPolygon tile{{5, 7}, {6, 7}, {6, 8}, {5, 8}};
    const auto one = cutCorners(tile, {cutAt(5, 7, 0)});
    const auto two = cutCorners(tile, {cutAt(5, 7, 0), cutAt(6, 7, 0)});
    EXPECT_GT(total(one), 0.1);
    EXPECT_LT(total(two), total(one) - 0.01);
    EXPECT_GT(two.size(), 0u);
    // Degenerate polygons clip to nothing.
    EXPECT_TRUE(cutDisc({{4, 6}, {4, 6}, {4, 6}}, {4, 6}).empty());
    EXPECT_TRUE(cutCorners({{20, 20}, {21, 21}, {22, 22}}, {cutAt(5, 7, 0)}).empty());
    // A single point gives nothing even when there are no cuts to apply.
    EXPECT_TRUE(cutCorners({{20, 20}}, {}).empty());
}

TEST(CornerCuts, ByTileAndIdenticalCutsKeptOnce) {
    const auto tiles = cutsByTile({cutAt(5, 7, 2)});
    ASSERT_EQ(tiles.size(), 4u);
    // A cut at (5, 7) reaches the tiles on either side of that corner, from x - 1 to x and from y
    // - 1 to y.
    for (const auto& key : {std::pair{4, 6}, std::pair{4, 7}, std::pair{5, 6}, std::pair{5, 7}}) {
        ASSERT_TRUE(tiles.count(key));
        EXPECT_EQ(tiles.at(key).size(), 1u);
    }
    // 16384 equal cuts and one with another direction must shrink to two, or each tile would be
    // cut thousands of times.
    std::vector<CornerCut> damaged(16384, cutAt(5, 7, 2));
    damaged.push_back(cutAt(5, 7, 4));
    const auto deduped = cutsByTile(damaged);
    EXPECT_EQ(deduped.at({5, 7}).size(), 2u);
    const CutPolygon tile{{5, 7}, {6, 7}, {6, 8}, {5, 8}};
    // Dropping repeats is harmless because a second cut by the same disc removes no more area.
    EXPECT_NEAR(total(cutCorners(tile, deduped.at({5, 7}))),
                total(cutCorners(tile, {cutAt(5, 7, 2), cutAt(5, 7, 2), cutAt(5, 7, 4)})), 1e-6);
}

TEST(CornerCuts, EdgesAndAngles) {
    EXPECT_EQ(cutEdge(cutAt(5, 7, 0)), (std::array<float, 4>{5, 8, 6, 8}));
    EXPECT_EQ(cutEdge(cutAt(5, 7, 2)), (std::array<float, 4>{4, 7, 4, 8}));
    EXPECT_EQ(cutEdge(cutAt(5, 7, 4)), (std::array<float, 4>{5, 6, 4, 6}));
    EXPECT_EQ(cutEdge(cutAt(5, 7, 6)), (std::array<float, 4>{6, 7, 6, 6}));
    // Odd directions still give a result: 3 yields the same edge as 6.
    EXPECT_EQ(cutEdge(cutAt(5, 7, 3)), cutEdge(cutAt(5, 7, 6)));
    EXPECT_EQ(cutCentre(cutAt(5, 7, 9)), (std::array<float, 2>{4, 8}));
    // The angle starts at 0 for direction 2 and grows by a quarter turn for every two steps: 4 is
    // 90 degrees, 6 is 180 and 0, as the last, is 270.
    EXPECT_FLOAT_EQ(cutAngle(cutAt(1, 1, 0)), 4.712389f);
    EXPECT_FLOAT_EQ(cutAngle(cutAt(1, 1, 2)), 0.0f);
    EXPECT_FLOAT_EQ(cutAngle(cutAt(1, 1, 4)), 1.5707964f);
    EXPECT_FLOAT_EQ(cutAngle(cutAt(1, 1, 6)), 3.1415927f);
}
