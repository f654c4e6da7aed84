// The platform tool's shapes: rectangles and diagonal areas with their corners, points, edge
// segments and quarters; outline walks with their column places; drag snapping, planned areas,
// plan prices and the platform grid, on a non-square grid.

#include "content/platform_area.hpp"

#include "content/lot.hpp"
#include "lot_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace ts2::content {
namespace {

using Points = std::vector<PlatformPoint>;

// A diagonal area is a rectangle in u = x + y and v = x - y. Here u runs from 0 to 6 and v from -2
// to 0, and solving for x and y gives the four corners in the order left, low y, high y, right.
TEST(PlatformArea, DiagonalCornersBoundsAndFrame) {
    const PlatformArea tall = PlatformArea::diagonalBetween({0, 0}, {2, 4});
    EXPECT_EQ(tall.corners(0), (std::array<PlatformPoint, 4>{{{-1, 1}, {0, 0}, {2, 4}, {3, 3}}}));
    EXPECT_EQ(tall.bounds(), (std::array<std::int32_t, 4>{-1, 0, 3, 4}));
    // The frame is an origin and two edge vectors, each written y before x. From (0, 0), the pair
    // (1, -1) leads to the left corner (-1, 1) and (3, 3) to the right corner.
    EXPECT_EQ(tall.frame(), (std::array<float, 6>{0, 0, 1, -1, 3, 3}));
    // Growing moves each corner outward along its own axis.
    EXPECT_EQ(tall.corners(2), (std::array<PlatformPoint, 4>{{{-3, 1}, {0, -2}, {2, 6}, {5, 3}}}));

    const PlatformArea wide = PlatformArea::diagonalBetween({0, 0}, {4, 2});
    // The left corner is stored with the x of the lowest and highest corners. The corners here are
    // (0, 0), (1, -1), (3, 3) and (4, 2), hence the turns at 1 and 3.
    EXPECT_EQ(wide.leftX, 0);
    EXPECT_EQ(wide.leftY, 0);
    EXPECT_EQ(wide.lowTurnX, 1);
    EXPECT_EQ(wide.highTurnX, 3);
    EXPECT_EQ(tall.leftX, -1);
    EXPECT_EQ(tall.leftY, 1);
    EXPECT_EQ(tall.lowTurnX, 0);
    EXPECT_EQ(tall.highTurnX, 2);

    const PlatformArea rect = PlatformArea::rectangle(2, 3, 5, 4);
    // Again y before x: the origin is y 3, x 2, one edge is 1 long in y and the other 3 long in x.
    EXPECT_EQ(rect.frame(), (std::array<float, 6>{3, 2, 1, 0, 0, 3}));
    EXPECT_EQ(rect.bounds(), (std::array<std::int32_t, 4>{2, 3, 5, 4}));
}

// One point tested against one area; x and y are in grid units and may fall between grid points.
struct ContainsCase {
    PlatformArea area;
    float x, y;
    bool inside;
};

TEST(PlatformArea, ContainsCountsTheBoundary) {
    const PlatformArea rect = PlatformArea::rectangle(2, 3, 5, 4);
    // Its bounding box is (-1, 0) to (3, 4). Those two box corners are among the cases and lie
    // outside the diamond, so testing the bounds alone would fail. The point (0.5, 0.5) lies
    // exactly on the edge v = 0.
    const PlatformArea diamond = PlatformArea::diagonalBetween({0, 0}, {2, 4});
    const ContainsCase cases[] = {
        {rect, 2, 3, true},       {rect, 5, 4, true},      {rect, 3.5f, 3.5f, true},    {rect, 5.01f, 4, false},
        {rect, 1.99f, 3, false},  {diamond, -1, 1, true},  {diamond, 0.5f, 0.5f, true}, {diamond, 1, 2, true},
        {diamond, 0, 1.5f, true}, {diamond, -1, 0, false}, {diamond, 3, 4, false},
    };
    for (const ContainsCase& c : cases) EXPECT_EQ(c.area.contains(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(PlatformArea, PointListsOfRectanglesAndDiamonds) {
    // A rectangle of no size is still one point, and its ring is that point with its eight
    // neighbours, listed column by column. The middle is part of the list.
    const Points ring = PlatformArea::rectangle(0, 0, 0, 0).ringPoints();
    ASSERT_EQ(ring.size(), 9u);
    EXPECT_EQ(ring.front(), (PlatformPoint{-1, -1}));
    EXPECT_EQ(ring.back(), (PlatformPoint{1, 1}));
    // For a rectangle the list holds every grid point from corner to corner, with y running
    // fastest and no growth.
    EXPECT_EQ(PlatformArea::rectangle(1, 2, 2, 4).cornerPoints(),
              (Points{{1, 2}, {1, 3}, {1, 4}, {2, 2}, {2, 3}, {2, 4}}));

    // For a diamond the corner points already reach one step out and the ring points two, unlike
    // the rectangle's none and one. The tips of the grown shape are left out in both.
    const PlatformArea diamond = PlatformArea::diagonalBetween({0, 0}, {2, 0});
    for (const int grow : {1, 2}) {
        const Points points = grow == 1 ? diamond.cornerPoints() : diamond.ringPoints();
        const auto corners = diamond.corners(grow);
        for (const PlatformPoint& c : corners)
            EXPECT_EQ(std::find(points.begin(), points.end(), c), points.end()) << "grow " << grow;
        for (const PlatformPoint& p : points) {
            // Inside the grown diamond, u and v each stay between -grow and 2 + grow, as both run
            // from 0 to 2 before growing.
            const int u = p.x + p.y, v = p.x - p.y;
            EXPECT_TRUE(u >= -grow && u <= 2 + grow && v >= -grow && v <= 2 + grow);
        }
    }
    // The diamond (0, 0), (1, -1), (1, 1), (2, 0) grown by one, less its grown corners.
    EXPECT_EQ(diamond.cornerPoints(),
              (Points{{0, -1}, {0, 0}, {0, 1}, {1, -1}, {1, 0}, {1, 1}, {2, -1}, {2, 0}, {2, 1}}));
}

TEST(PlatformArea, EdgeSegmentsAndQuarters) {
    // A flat rectangle: segments along x only, and no quarters.
    const PlatformArea flat = PlatformArea::rectangle(2, 3, 4, 3);
    // The low and high sides coincide when the rectangle has no depth, so each unit segment
    // appears twice. The sides along y have no length and add nothing.
    EXPECT_EQ(flat.edgeSegments(1),
              (std::vector<WallSegment>{{2, 3, 3, 3, 1}, {2, 3, 3, 3, 1}, {3, 3, 4, 3, 1}, {3, 3, 4, 3, 1}}));
    EXPECT_TRUE(flat.tileQuarters().empty());

    const PlatformArea rect = PlatformArea::rectangle(1, 2, 3, 3);
    // Two tiles wide and one deep: 2 * (2 + 1) = 6 unit edges, and 2 tiles of 4 quarters each.
    // Quarters are listed tile by tile, so index 4 begins the second tile.
    EXPECT_EQ(rect.edgeSegments(0).size(), 6u);
    const auto quarters = rect.tileQuarters();
    ASSERT_EQ(quarters.size(), 8u);
    EXPECT_EQ(quarters[4], (PlatformQuarter{2, 2, 0}));

    // The diamond between (0, 0) and (2, 0): a closed loop of four unit diagonals around half of
    // each of the four tiles it crosses.
    const PlatformArea diamond = PlatformArea::diagonalBetween({0, 0}, {2, 0});
    const auto edges = diamond.edgeSegments(7);
    ASSERT_EQ(edges.size(), 4u);
    // Counts how many segments end at each point. In a closed loop that is two everywhere; a gap
    // would leave a point with one.
    std::map<std::pair<float, float>, int> ends;
    for (const WallSegment& s : edges) {
        EXPECT_EQ(s.level, 7);
        EXPECT_EQ(std::fabs(s.x1 - s.x0), 1.0f);
        EXPECT_EQ(std::fabs(s.y1 - s.y0), 1.0f);
        ++ends[{s.x0, s.y0}];
        ++ends[{s.x1, s.y1}];
    }
    for (const auto& [point, count] : ends) EXPECT_EQ(count, 2) << point.first << "," << point.second;
    const auto diamondQuarters = diamond.tileQuarters();
    // The quarters are numbered 0 low x, 1 high y, 2 high x, 3 low y. Tile (0, 0) is cut by the
    // edge x = y, and the part with x above y is its quarters 2 and 3.
    EXPECT_EQ(diamondQuarters,
              (std::vector<PlatformQuarter>{
                  {0, -1, 1}, {0, -1, 2}, {0, 0, 2}, {0, 0, 3}, {1, -1, 0}, {1, -1, 1}, {1, 0, 0}, {1, 0, 3}}));
    std::set<std::tuple<int, int, int>> unique;
    for (const PlatformQuarter& q : diamondQuarters) unique.insert({q.x, q.y, q.quarter});
    EXPECT_EQ(unique.size(), diamondQuarters.size());
    // The tile centres lie exactly on the diamond's edges, for example (0.5, 0.5) on v = 0, so
    // this holds only because the boundary counts as inside.
    for (const PlatformQuarter& q : diamondQuarters)
        EXPECT_TRUE(diamond.contains(float(q.x) + 0.5f, float(q.y) + 0.5f)) << q.x << "," << q.y;
}

// A segment and the quarters touching it on both sides. Each mask has bit 1 << quarter set for the
// quarters in that tile.
struct BesideCase {
    WallSegment segment;
    std::array<QuarterMask, 2> beside;
};

TEST(PlatformArea, QuartersBesideASegment) {
    // A straight segment touches one quarter in each of two tiles, the lower tile first, whichever
    // way its ends are given. A diagonal splits a single tile: from (3, 5) to (4, 6) the mask 12
    // is quarters 2 and 3, and 3 is quarters 0 and 1.
    const BesideCase cases[] = {
        {{3, 5, 4, 5, 0}, {{{3, 4, 2}, {3, 5, 8}}}}, {{4, 5, 3, 5, 0}, {{{3, 4, 2}, {3, 5, 8}}}},
        {{3, 5, 3, 6, 0}, {{{2, 5, 4}, {3, 5, 1}}}}, {{3, 5, 4, 6, 0}, {{{3, 5, 12}, {3, 5, 3}}}},
        {{3, 6, 4, 5, 0}, {{{3, 5, 9}, {3, 5, 6}}}},
    };
    for (const BesideCase& c : cases) EXPECT_EQ(quartersBeside(c.segment), c.beside);
}

TEST(PlatformOutline, RectangleLoopAndItsFourCornerColumns) {
    // A 3 x 2 region at (4, 7): ten edges, counter-clockwise, from the one on the start segment.
    const auto region = [](int x, int y) { return x >= 4 && x < 7 && y >= 7 && y < 9; };
    // The start segment is given from high x to low x, yet the first edge runs towards +x. The
    // walk's direction doesn't depend on how the segment was drawn. Edges are a start point and a
    // unit step.
    const auto loop = traceRegionOutline(region, 5, 7, {6, 7, 5, 7, 0});
    ASSERT_EQ(loop.size(), 10u);
    EXPECT_EQ(loop.front(), (OutlineEdge{5, 7, 1, 0}));
    EXPECT_EQ(loop[1], (OutlineEdge{6, 7, 1, 0}));
    EXPECT_EQ(loop[2], (OutlineEdge{7, 7, 0, 1}));
    const ColumnPlaces places = columnPlaces(loop);
    EXPECT_EQ(places.edgeTiles.size(), 10u);
    EXPECT_EQ(places.edgeTiles.front(), (PlatformPoint{5, 7}));
    // Collected into a set because only the places matter here; the size check that follows shows
    // that no corner is listed twice.
    const std::set<std::pair<int, int>> turns = [&] {
        std::set<std::pair<int, int>> s;
        for (const PlatformPoint& p : places.turnTiles) s.insert({p.x, p.y});
        return s;
    }();
    EXPECT_EQ(turns, (std::set<std::pair<int, int>>{{4, 7}, {6, 7}, {6, 8}, {4, 8}}));
    EXPECT_EQ(places.turnTiles.size(), 4u);

    // A segment on no boundary edge gives nothing, and so does a start outside the region.
    EXPECT_TRUE(traceRegionOutline(region, 5, 7, {5, 8, 6, 8, 0}).empty());
    EXPECT_TRUE(traceRegionOutline(region, 0, 0, {0, 0, 1, 0, 0}).empty());
}

TEST(PlatformOutline, LShapeGetsAColumnAtEveryTurn) {
    // Tiles (0..1, 0) and (0, 1): six turns, the inner one at (0, 0).
    const auto region = [](int x, int y) { return (y == 0 && (x == 0 || x == 1)) || (x == 0 && y == 1); };
    const auto loop = traceRegionOutline(region, 0, 0, {0, 0, 1, 0, 0});
    // Three tiles have 12 sides, and the two shared borders remove two each, which leaves 8.
    ASSERT_EQ(loop.size(), 8u);
    const ColumnPlaces places = columnPlaces(loop);
    std::set<std::pair<int, int>> turns;
    for (const PlatformPoint& p : places.turnTiles) turns.insert({p.x, p.y});
    // Six turns fall on only three tiles, two on each: the inner turn belongs to tile (0, 0),
    // which also has an outer one. The list keeps such repeats, and the set merges them.
    EXPECT_EQ(places.turnTiles.size(), 6u);
    EXPECT_EQ(turns, (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}}));
}

TEST(PlatformOutline, HugeRegionsStopAtTheirCaps) {
    const auto everything = [](int, int) { return true; };
    // The fill stops at its tile cap; the walk then follows the taken tiles' boundary.
    const auto loop = traceRegionOutline(everything, 0, 0, {0, 0, 1, 0, 0});
    EXPECT_LE(loop.size(), kOutlineEdgeLimit + 1);
}

// The point where a drag began, the cursor in grid units, and the grid point it should snap to.
struct SnapCase {
    PlatformPoint anchor;
    float u, v;
    PlatformPoint snapped;
};

TEST(PlatformPlan, DiagonalSnapTakesTheEndOfTheAnchorsParity) {
    // The snapped point must have the same parity of x + y as the anchor, because otherwise the
    // diamond's other two corners would fall between grid points. The nearest edge of the tile
    // under the cursor has one end of each parity. For a negative odd sum the C++ remainder is -1,
    // which the last case covers.
    const SnapCase cases[] = {
        {{0, 0}, 3.2f, 5.6f, {3, 5}}, // low-x quarter: edge x = 3, ends (3, 5) and (3, 6)
        {{0, 1}, 3.2f, 5.6f, {3, 6}},    {{0, 0}, 3.4f, 5.9f, {4, 6}}, // high-y quarter: ends (3, 6) and (4, 6)
        {{0, 0}, 3.9f, 5.6f, {4, 6}},                                  // high-x quarter: ends (4, 5) and (4, 6)
        {{1, 0}, 3.6f, 5.1f, {4, 5}},                                  // low-y quarter: ends (3, 5) and (4, 5)
        {{-3, 0}, -0.4f, 0.2f, {-1, 0}},                               // negative coordinates keep their parity
    };
    for (const SnapCase& c : cases) EXPECT_EQ(snapDiagonalCorner(c.anchor, c.u, c.v), c.snapped) << c.u << "," << c.v;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A cursor that is not a number can't be turned into a tile, so the anchor comes back.
    EXPECT_EQ(snapDiagonalCorner({2, 3}, nan, 1), (PlatformPoint{2, 3}));
}

// The two ends of a drag, the mode, and the expected plan. The points a and b are expected even
// where there is no area.
struct AreaCase {
    PlatformPoint anchor, current;
    bool diagonal;
    bool hasArea;
    PlatformPoint a, b;
};

TEST(PlatformPlan, PlannedAreas) {
    // Straight drags sort x and y separately, so (5, 2) and (1, 6) become (1, 2) and (5, 6).
    // Diagonal drags keep their two points whole and only swap them: from (4, 4) to (0, 2) x
    // changes most, so the point with x = 0 leads.
    const AreaCase cases[] = {
        {{3, 5}, {3, 5}, false, false, {3, 5}, {3, 5}}, // a click spans nothing
        {{5, 2}, {1, 6}, false, true, {1, 2}, {5, 6}},
        {{5, 2}, {5, 6}, false, false, {5, 2}, {5, 6}},
        {{0, 0}, {3, 1}, true, true, {0, 0}, {3, 1}},
        {{4, 4}, {0, 2}, true, true, {0, 2}, {4, 4}},  // the point lower on the major axis leads
        {{0, 0}, {2, 1}, true, false, {0, 0}, {2, 1}}, // odd sum difference
        {{0, 0}, {2, 0}, true, true, {0, 0}, {2, 0}},
        {{0, 0}, {2, -2}, true, false, {0, 0}, {2, -2}}, // one anti-diagonal
        {{0, 0}, {0, 2}, true, true, {0, 0}, {0, 2}},
        {{1, 1}, {3, 3}, true, false, {1, 1}, {3, 3}} /* one diagonal */,
    };
    for (const AreaCase& c : cases) {
        const PlannedArea plan = planArea(c.anchor, c.current, c.diagonal);
        EXPECT_EQ(plan.area.has_value(), c.hasArea) << c.current.x << "," << c.current.y;
        EXPECT_EQ(plan.a, c.a);
        EXPECT_EQ(plan.b, c.b);
    }
}

// The types now on the quarters, with -1 for none, the type to build or nothing to demolish, and
// the total price. A negative price is a refund.
struct PriceCase {
    std::vector<std::int32_t> types;
    std::optional<std::int32_t> build;
    std::int64_t price;
};

TEST(PlatformPlan, PricesPerQuarter) {
    // A replaced quarter gives back 80 percent of its type's price, floored: 80 for type 1, 28 for
    // type 2 and 7 for type 3.
    const auto price = [](int type) { return type == 1 ? 100 : type == 2 ? 35 : type == 3 ? 9 : 0; };
    const std::vector<std::int32_t> empty16(16, -1), deck16(16, 1);
    const PriceCase cases[] = {
        {empty16, 1, 400},                         // a 2 x 2 deck on open ground
        {deck16, 1, 0},                            // over the same type costs nothing
        {std::vector<std::int32_t>(4, 2), 1, 72},  // (100 - floor(28)) / 4 per quarter
        {std::vector<std::int32_t>(4, 1), 2, -45}, // (35 - 80) / 4 a quarter, a refund
        {deck16, std::nullopt, -320},              // the 2 x 2 deck demolished
        {empty16, std::nullopt, 0},
        {{3, -1, -1}, 2, 24},    // (35 - 7) / 4 + 2 x 35 / 4 = 24.5
        {{3}, std::nullopt, -2}, // -floor(7.2) / 4 = -1.75, floored
    };
    // Rounding happens once, on the total: in the 24.5 case, flooring each quarter would give 7 +
    // 8 + 8 = 23. It goes down rather than towards zero, so -1.75 becomes -2.
    for (const PriceCase& c : cases) EXPECT_EQ(platformPlanPrice(c.types, c.build, price), c.price);
}

TEST(PlatformGrid, QuartersReadAndWrittenOnANonSquareGrid) {
    Lot lot;
    // The cells are filled again after the y size changes, as their number must match 5 * 3 tiles
    // on 2 levels. Bytes of 0xFF read back as type -1, an empty quarter.
    auto grid = test::emptyLevelGrid(5, 2, 16);
    grid.sizeY = 3;
    grid.cells.assign(5 * 3 * 2 * 16, std::byte{0xFF});
    lot.levelGrids[20] = grid;
    EXPECT_TRUE(hasPlatformGrid(lot));
    // Position (4, 2) fits a 5 by 3 grid, but (2, 4) doesn't, so swapping x and y anywhere in the
    // index shows up.
    EXPECT_EQ(platformTypeAt(lot, 1, 4, 2, 3), -1);
    EXPECT_TRUE(setPlatformType(lot, 1, 4, 2, 3, 7));
    EXPECT_EQ(platformTypeAt(lot, 1, 4, 2, 3), 7);
    EXPECT_EQ(platformTypeAt(lot, 0, 4, 2, 3), -1);
    // A tile has a type only when its four quarters agree; one quarter of type 7 beside three
    // empty ones gives -1.
    EXPECT_EQ(platformTileType(lot, 1, 4, 2), -1);
    for (int q = 0; q < 3; ++q) setPlatformType(lot, 1, 4, 2, q, 7);
    EXPECT_EQ(platformTileType(lot, 1, 4, 2), 7);
    // Outside the grid, or a quarter out of range: nothing read or written.
    EXPECT_FALSE(setPlatformType(lot, 1, 2, 4, 0, 7));
    EXPECT_FALSE(setPlatformType(lot, 2, 0, 0, 0, 7));
    EXPECT_FALSE(setPlatformType(lot, 1, 0, 0, 4, 7));
    EXPECT_EQ(platformTypeAt(lot, 1, -1, 0, 0), -1);
    EXPECT_TRUE(sameSide(5, 3));
    EXPECT_FALSE(sameSide(5, 1));
}

TEST(PlatformArea, DamagedLimitsStayBounded) {
    // The sides are 4000000000 long, more than a 32-bit integer holds, so the lengths need wider
    // arithmetic. The lists are then cut to 260 steps along an axis.
    const PlatformArea huge = PlatformArea::rectangle(-2000000000, -2000000000, 2000000000, 2000000000);
    EXPECT_LE(huge.tileQuarters().size(), 4u * 260 * 260);
    EXPECT_LE(huge.edgeSegments(0).size(), 4u * 260);
    const PlatformArea far = PlatformArea::diagonalBetween({-2000000000, 0}, {2000000000, 0});
    EXPECT_LE(far.edgeSegments(0).size(), 2u * (2 * 260 + 4));
}

} // namespace
} // namespace ts2::content
