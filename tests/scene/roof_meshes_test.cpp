/*
 * Checks the meshes built for roofs, from height grids to textured triangles. The first tests
 * build a grid for each roof kind, draw it into parts keyed by material, then weld the vertices
 * and compare triangle counts with the grid's rows and columns. Later ones pin down the texture
 * cell chosen for a triangle and the rules that hide one roof under another. The tests share no
 * state; the footprint and slope tables are constants, and the roofs and material slots come from
 * the fixture.
 */
#include "scene/lot_scene_roofs.hpp"

#include "roof_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

using namespace ts2::scene;
using namespace rooftest;

namespace {

// Whether the top, underside and strips, welded within 1e-5, use every edge exactly twice.
::testing::AssertionResult watertight(const RoofParts& parts) {
    // Each new position takes the next free number, so corners that coincide get the same id even
    // when they come from different materials. Without this welding each strip would look detached
    // from the surfaces it joins.
    std::map<std::tuple<long long, long long, long long>, int> ids;
    const auto id = [&](const float* p) {
        const auto key = std::make_tuple(std::llround(p[0] * 1e5), std::llround(p[1] * 1e5), std::llround(p[2] * 1e5));
        return ids.try_emplace(key, static_cast<int>(ids.size())).first->second;
    };
    std::map<std::pair<int, int>, int> edges;
    // A material with no part is skipped; if it should have closed the mesh, its neighbours' edges
    // then count 1 and the check fails below.
    for (const int m : {0, 1, 2, 3}) {
        const auto it = parts.find(m);
        if (it == parts.end()) continue;
        const MeshPart& part = it->second;
        for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3) {
            int v[3];
            for (int k = 0; k < 3; ++k) v[k] = id(&part.positions[part.indices[t + k] * 3]);
            for (int k = 0; k < 3; ++k) {
                const int a = v[k], b = v[(k + 1) % 3];
                // A triangle with two corners welded together would add an edge from a point to
                // itself and blur the counts, so it fails at once.
                if (a == b) return ::testing::AssertionFailure() << "degenerate triangle in material " << m;
                // The smaller id goes first, so both directions of an edge share one entry. The
                // check therefore finds holes and overlaps but not reversed winding.
                ++edges[{std::min(a, b), std::max(a, b)}];
            }
        }
    }
    for (const auto& [edge, count] : edges)
        if (count != 2) return ::testing::AssertionFailure() << "an edge used " << count << " times";
    // With no triangles the loop above has nothing to reject, so an empty mesh has to fail here.
    if (edges.empty()) return ::testing::AssertionFailure() << "no triangles";
    return ::testing::AssertionSuccess();
}

struct Footprint {
    float w, h;
};
constexpr Footprint kFootprints[] = {{1, 1}, {3, 2}, {2, 3}, {4, 4}, {5, 3}, {20, 20}};
constexpr float kSlopes[] = {0.0f, 0.3f, 0.5f, 1.0f};

} // namespace

// Tries every listed kind, footprint, corner order and slope, including slope 0, where the whole
// roof may be level.
TEST(RoofTables, AxisGridsAreWatertight) {
    const PagodaTuning tuning;
    for (const unsigned kind : {1u, 2u, 3u, 4u, 5u, 6u, 16u, 17u, 18u})
        for (const auto& f : kFootprints)
            for (const bool swapped : {false, true})
                for (const float slope : kSlopes) {
                    const float x1 = 3, y1 = 4, x2 = 3 + f.w, y2 = 4 + f.h;
                    // Swapping passes the far corner first; the grid must come out closed with the
                    // same count formulas either way.
                    const Roof roof =
                        swapped ? roofOf(kind, x2, y2, x1, y1, slope) : roofOf(kind, x1, y1, x2, y2, slope);
                    SCOPED_TRACE(::testing::Message() << "kind " << kind << " " << f.w << " x " << f.h << " slope "
                                                      << slope << (swapped ? " swapped" : ""));
                    const auto grid = roofGrid(roof, 3.0f, &tuning);
                    ASSERT_TRUE(grid);
                    RoofParts parts;
                    // The empty list means no other roof can hide triangles, so the exact counts
                    // below hold.
                    drawRoofGrid(parts, *grid, {}, kSlots);
                    EXPECT_TRUE(watertight(parts));
                    const std::size_t R = static_cast<std::size_t>(grid->rows),
                                      C = static_cast<std::size_t>(grid->columns);
                    // The border has one segment for each cell along its four sides. A grid of 4 x
                    // 4 cells has 16 segments.
                    std::size_t segments = 2 * (R - 1) + 2 * (C - 1);
                    // Kind 6 leaves out a level area in the middle, cap cells in from each side.
                    // With R = C = 41 and a cap of 7, the hole is 26 x 26 cells, so the top has
                    // 3200 - 1352 = 1848 triangles. The arithmetic is unsigned, so it needs 2k to
                    // be no more than R - 1 and C - 1.
                    if (kind == 6) {
                        const std::size_t k = static_cast<std::size_t>(grid->cap);
                        const std::size_t flat = 2 * (R - 1 - 2 * k) * (C - 1 - 2 * k);
                        EXPECT_EQ(triangles(parts, 0), 2 * (R - 1) * (C - 1) - flat);
                        // The hole has a rim of its own, closed by strips like the outer border.
                        // In the 41 x 41 example it adds 104 segments to the outer 160.
                        segments += 2 * (R - 1 - 2 * k) + 2 * (C - 1 - 2 * k);
                    } else {
                        EXPECT_EQ(triangles(parts, 0), 2 * (R - 1) * (C - 1));
                    }
                    EXPECT_EQ(triangles(parts, 1), triangles(parts, 0));
                    // Each segment takes four strip triangles. How they divide between materials 2
                    // and 3 is left open, so only the sum is compared.
                    EXPECT_EQ(triangles(parts, 2) + triangles(parts, 3), 4 * segments);
                }
}

TEST(RoofTables, DiagonalGridsAreWatertight) {
    const PagodaTuning tuning;
    // West corner, then a steps south-east and b steps north-east.
    const Footprint diagonal[] = {{1, 1}, {3, 2}, {2, 3}, {4, 4}, {5, 3}};
    for (const unsigned kind : {10u, 11u, 12u, 13u, 14u, 19u, 20u, 21u})
        for (const auto& f : diagonal)
            for (const bool swapped : {false, true})
                for (const float slope : kSlopes) {
                    // The two points are opposite corners of a rotated rectangle. For 3 x 2 steps
                    // they are (10, 12) and (15, 11); with equal sides both have the same y, so
                    // their bounding box has no height.
                    const float x1 = 10, y1 = 12, x2 = 10 + f.w + f.h, y2 = 12 - f.w + f.h;
                    const Roof roof =
                        swapped ? roofOf(kind, x2, y2, x1, y1, slope) : roofOf(kind, x1, y1, x2, y2, slope);
                    SCOPED_TRACE(::testing::Message() << "kind " << kind << " " << f.w << " x " << f.h << " slope "
                                                      << slope << (swapped ? " swapped" : ""));
                    const auto grid = diagonalRoofGrid(roof, 3.0f, tuning);
                    ASSERT_TRUE(grid);
                    RoofParts parts;
                    drawDiagonalRoofGrid(parts, *grid, kSlots);
                    EXPECT_TRUE(watertight(parts));
                    const std::size_t R = static_cast<std::size_t>(grid->rows),
                                      C = static_cast<std::size_t>(grid->columns);
                    EXPECT_EQ(triangles(parts, 0), 2 * (R - 1) * (C - 1));
                    EXPECT_EQ(triangles(parts, 1), triangles(parts, 0));
                    // No diagonal kind has a hole, so the outer border alone gives the strip
                    // count.
                    EXPECT_EQ(triangles(parts, 2) + triangles(parts, 3), 4 * (2 * (R - 1) + 2 * (C - 1)));
                }
}

// The counts follow from 4 x 4 cells: 2 x 16 = 32 triangles on top, the same beneath, and 4 x 16 =
// 64 in the strips.
TEST(RoofMeshes, OneTileGableCountsAndCells) {
    const auto grid = roofGrid(roofOf(4, 0, 0, 1, 1), 0, nullptr);
    RoofParts parts;
    drawRoofGrid(parts, *grid, {}, kSlots);
    EXPECT_EQ(triangles(parts, 0), 32u);
    EXPECT_EQ(triangles(parts, 1), 32u);
    EXPECT_EQ(triangles(parts, 2) + triangles(parts, 3), 64u);
    EXPECT_EQ(parts.at(0).material, 0);
    // Plain slopes take cell 60: its corners are codes 60, 61, 70, 71.
    const auto& top = parts.at(0);
    std::set<std::pair<float, float>> uvs;
    // Pairs are compared as exact floats, so the mesh must store precisely what roofAtlasUv
    // returns.
    for (std::size_t i = 0; i < top.uvs.size(); i += 2) uvs.insert({top.uvs[i], top.uvs[i + 1]});
    EXPECT_TRUE(uvs.count({roofAtlasUv(60)[0], roofAtlasUv(60)[1]}));
    EXPECT_TRUE(uvs.count({roofAtlasUv(4)[0], roofAtlasUv(4)[1]})); // the ridge cell
    // A slot below 0 draws nothing.
    RoofParts none;
    drawRoofGrid(none, *grid, {}, RoofMaterials{-1, -1, -1, -1, -1, -1, -1});
    // Not even an empty part may be left behind for a slot below 0.
    EXPECT_TRUE(none.empty());
}

TEST(RoofMeshes, AtlasUvTable) {
    EXPECT_EQ(roofAtlasUv(0), (std::array<float, 2>{0, 0}));
    // The units digit of a code sets u and the tens digit sets v. Code 71 gives 51/256 and
    // 204/256; code 99 gives 255/256 for both, just short of the texture's edge.
    EXPECT_EQ(roofAtlasUv(71), (std::array<float, 2>{0.19921875f, 0.796875f}));
    EXPECT_EQ(roofAtlasUv(99), (std::array<float, 2>{0.99609375f, 0.99609375f}));
}

// The code combines two choices: 2 or 1 for the low or high end of the first index, and 8 or 4 for
// the second. So (4, 0) gives 1 + 8 = 9 and (0, 4) gives 2 + 4 = 6, while a sample off both
// diagonals gives 0.
TEST(RoofMeshes, HipCodes) {
    // A 5 x 5 hip: corners of the diagonals get hip codes 10, 9, 6, 5.
    EXPECT_EQ(hipCode(0, 0, 5, 5), 10);
    EXPECT_EQ(hipCode(1, 1, 5, 5), 10);
    EXPECT_EQ(hipCode(4, 0, 5, 5), 9);
    EXPECT_EQ(hipCode(0, 4, 5, 5), 6);
    EXPECT_EQ(hipCode(4, 4, 5, 5), 5);
    EXPECT_EQ(hipCode(2, 0, 5, 5), 0);
    EXPECT_EQ(cappedHipCode(30, 30, 41, 41, 7), 0); // 5 only within 8 of the far corner
    // The last index is 40, so 34 lies 6 away and keeps its code, while 30 above lies 10 away and
    // loses it.
    EXPECT_EQ(cappedHipCode(34, 34, 41, 41, 7), 5);
}

TEST(RoofAtlas, Choices) {
    struct Case {
        int type;
        float dx, dy;
        int direction;
        // The order of the corners matters: a 2 on the second corner gives cell 2 unmirrored, and
        // the same 2 on the first gives cell 2 mirrored.
        std::array<int, 3> flags;
        // Both counts can change the cell by themselves: with flags 4, 0, 0 and one shared corner,
        // raising the other count from 1 to 2 turns mirrored cell 20 into plain cell 46.
        int shared, other;
        bool edge;
        int code;
        bool mirrored;
    } cases[] = {
        // Single roofs: plain slope, peak, one hip, two hips by slope.
        {0, 1, 0, 1, {0, 0, 0}, 0, 0, false, 60, false},
        {0, 1, 0, 1, {1, 0, 0}, 0, 0, false, 4, false},
        {1, 0, 1, 3, {0, 2, 0}, 0, 0, false, 2, false},
        {1, 0, 1, 3, {2, 0, 0}, 0, 0, false, 2, true},
        {1, 0, 1, 3, {3, 0, 0}, 0, 0, false, 66, true},
        {0, -1, 0, 0, {2, 2, 0}, 0, 0, false, 82, false},
        {0, 0, 1, 3, {2, 2, 0}, 0, 0, false, 0, false},
        // Thresholds are strict: 0.1 counts as level.
        {0, 0.1f, 0.1f, -1, {2, 2, 0}, 0, 0, false, 0, false},
        // Two hips, type 1 sloping toward -y, first two corners shared.
        {1, 0, -1, 2, {6, 6, 0}, 2, 0, false, 44, false},
        {1, 0, -1, 2, {6, 2, 0}, 1, 0, false, 8, true},
        // No-hip rule: edge flag with two peaks.
        {0, 1, 0, 1, {5, 5, 0}, 2, 0, true, 42, false},
        {1, -1, 0, 0, {4, 0, 0}, 1, 1, false, 20, true},
        {1, -1, 0, 0, {4, 0, 0}, 1, 2, false, 46, false},
        // One hip with shared corners: code A and E.
        {0, -1, 0, 0, {6, 0, 0}, 1, 1, false, 62, false},
        {0, -1, 0, 0, {6, 0, 4}, 2, 0, false, 24, false},
    };
    for (const auto& c : cases) {
        // A fresh input for each row keeps values of the previous case from leaking into the next.
        AtlasInput in;
        in.type = c.type;
        in.dx = c.dx;
        in.dy = c.dy;
        in.direction = c.direction;
        in.flags = c.flags;
        in.shared = c.shared;
        in.otherShared = c.other;
        in.edge = c.edge;
        const AtlasCell cell = roofAtlasCell(in);
        EXPECT_EQ(cell.code, c.code) << "type " << c.type << " flags " << c.flags[0] << c.flags[1] << c.flags[2];
        EXPECT_EQ(cell.mirrored, c.mirrored)
            << "type " << c.type << " flags " << c.flags[0] << c.flags[1] << c.flags[2];
    }
}

TEST(RoofOverlaps, IdenticalStackedGablesDrawPlainTrianglesOnce) {
    const auto a = roofGrid(roofOf(4, 0, 0, 3, 2, 0.5f, 7), 0, nullptr);
    const auto b = roofGrid(roofOf(4, 0, 0, 3, 2, 0.5f, 9), 0, nullptr);
    RoofParts pa, pb, alone;
    // Both roofs are drawn against the same list, which includes the roof itself. The one made
    // with 7 must keep its plain triangles and the one made with 9 must lose them, or the
    // coinciding surfaces would be drawn twice.
    drawRoofGrid(pa, *a, {&*a, &*b}, kSlots);
    drawRoofGrid(pb, *b, {&*a, &*b}, kSlots);
    drawRoofGrid(alone, *a, {}, kSlots);
    const auto plainCount = [](const RoofParts& parts) {
        // Plain triangles carry cell 60 (codes 60, 61, 70, 71 only).
        std::size_t n = 0;
        // at throws for a missing slot, so the second roof must still have a top part although its
        // plain triangles are gone.
        const auto& top = parts.at(0);
        // Only v is compared, which is enough to tell cell 60 from the ridge cell 4, whose corners
        // lie in the rows of codes 4 and 14.
        const auto v60 = roofAtlasUv(60)[1], v70 = roofAtlasUv(70)[1];
        for (std::size_t t = 0; t < top.indices.size(); t += 3) {
            bool plain = true;
            for (int k = 0; k < 3; ++k) {
                const float v = top.uvs[top.indices[t + k] * 2 + 1];
                plain = plain && (v == v60 || v == v70);
            }
            n += plain ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(plainCount(pa), plainCount(alone));
    EXPECT_EQ(plainCount(pb), 0u);
}

TEST(RoofOverlaps, HiddenUnderSteeperRoofAndAlignedEnds) {
    // A low flat-ish roof under a steep one on the same level: the steep roof's height is lowered
    // by this roof's slope before the comparison.
    const auto low = roofGrid(roofOf(5, 0, 0, 6, 6, 0.1f, 1), 0, nullptr);
    const auto steep = roofGrid(roofOf(5, 2, 2, 4, 4, 2.0f, 2), 0, nullptr);
    // The list holds the queried roof too, so the last check on the steep roof also shows that a
    // roof does not hide itself.
    const std::vector<const RoofGrid*> list{&*low, &*steep};
    EXPECT_TRUE(roofHiddenAt(*low, 3, 3, 0, list));
    // This point lies outside the steep roof's 2 to 4 square, so nothing covers it.
    EXPECT_FALSE(roofHiddenAt(*low, 0.5f, 0.5f, 0, list));
    EXPECT_FALSE(roofHiddenAt(*steep, 3, 3, 0, list));
    // Two parallel gables side by side with aligned ends, the second standing higher: a point of
    // the first under the second's eave is not hidden, except on the first roof's overhang beyond
    // the aligned end.
    const auto g1 = roofGrid(roofOf(4, 0, 0, 4, 2, 0.5f, 1), 0, nullptr);
    const auto g2 = roofGrid(roofOf(4, 0, 2, 4, 4, 0.5f, 2), 0.5f, nullptr);
    const std::vector<const RoofGrid*> pair{&*g1, &*g2};
    // The point lies 0.2 short of the shared edge at y = 2, where the second roof's overhang
    // reaches across.
    EXPECT_FALSE(roofHiddenAt(*g1, 2, 1.8f, 0, pair));
    EXPECT_FALSE(roofEndsMeet(*g1, *g2, 2, 1.8f));
    // x = 4.25 is a quarter tile past the end at x = 4 that both gables share. There the ends
    // meet, and the higher roof does hide the first.
    EXPECT_TRUE(roofEndsMeet(*g1, *g2, 4.25f, 1.8f));
    EXPECT_TRUE(roofHiddenAt(*g1, 4.25f, 1.8f, 0, pair));
}

TEST(RoofMeshes, CappedHipRimAndDiagonalDrawsAll) {
    // The cap shrinks with the roof: 7 cells on 20 tiles, but only 4 on a 4 tile roof. Both must
    // still weld shut.
    for (const auto& [size, cap] : {std::pair{20.0f, 7}, std::pair{4.0f, 4}}) {
        const auto g = roofGrid(roofOf(6, 0, 0, size, size), 0, nullptr);
        ASSERT_EQ(g->cap, cap);
        RoofParts parts;
        drawRoofGrid(parts, *g, {}, kSlots);
        EXPECT_TRUE(watertight(parts));
    }
    const auto d = diagonalRoofGrid(roofOf(12, 10, 12, 14, 12), 0, {});
    RoofParts parts;
    drawDiagonalRoofGrid(parts, *d, kSlots);
    // The corners lie two steps apart in each diagonal direction. The draw call takes no list of
    // other roofs, so all 288 triangles are expected.
    EXPECT_EQ(triangles(parts, 0), 2u * 12 * 12);
}

TEST(RoofMeshes, FlatRidgeTrianglesTakeOneCode) {
    // The ridge cells of a hip on 3 x 2.5 tiles (an even count of sample rows) are level: all three
    // corners share one code: 60 for types 0 and 1, the triangle's own cell for types 2 and 3.
    const auto grid = roofGrid(roofOf(5, 0, 0, 3, 2.5f), 0, nullptr);
    RoofParts parts;
    drawRoofGrid(parts, *grid, {}, kSlots);
    const auto& top = parts.at(0);
    const auto uv60 = roofAtlasUv(60);
    std::size_t flat = 0, with60 = 0;
    for (std::size_t t = 0; t < top.indices.size(); t += 3) {
        const auto z = [&](int k) { return top.positions[top.indices[t + k] * 3 + 2]; };
        // Heights are compared exactly, so only truly level triangles go on to the checks below.
        if (!(z(0) == z(1) && z(1) == z(2))) continue;
        ++flat;
        const auto uv = [&](int k) {
            return std::array<float, 2>{top.uvs[top.indices[t + k] * 2], top.uvs[top.indices[t + k] * 2 + 1]};
        };
        EXPECT_EQ(uv(0), uv(1));
        EXPECT_EQ(uv(1), uv(2));
        with60 += uv(0) == uv60 ? 1 : 0;
    }
    EXPECT_GT(flat, 0u);
    EXPECT_GT(with60, 0u);
    // Some level triangles must use code 60 and some must not, which proves that both groups of
    // types were met.
    EXPECT_LT(with60, flat);
}
