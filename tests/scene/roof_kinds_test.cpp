/*
 * Checks the geometry built for the roof kinds: placed greenhouse pieces, round roofs, and plane
 * roofs with their faces, gables and joins. Triangles are collected in RoofParts by material slot,
 * and kSlots numbers the slots 0 to 6 so that a test can count each one separately. The last test
 * runs the builders as a chain, in which one that does not handle a kind leaves it to the next.
 */
#include "diagnostics/log.hpp"
#include "scene/corner_cuts.hpp"
#include "scene/greenhouse_roofs.hpp"
#include "scene/lot_scene_roofs.hpp"
#include "scene/round_roofs.hpp"

#include "roof_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

using namespace ts2::scene;
using namespace rooftest;

namespace {

// The sign of polygonArea is dropped, so the winding of a face does not matter to the sums.
double faceArea(const RoofFace& f) { return std::fabs(polygonArea(f.polygon)); }

} // namespace

TEST(GreenhouseRoofs, FiveByThree) {
    Roof r = roofOf(15, 0, 0, 5, 3);
    const auto pieces = greenhousePieces(r, 2.0f);
    // Three rows of five make 15, the outer rows add two caps each and the middle row four end
    // pieces: 15 + 2 + 4 + 2 = 23. The indices below follow this row order.
    ASSERT_EQ(pieces.size(), 23u);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(pieces[static_cast<std::size_t>(k)].name, "greenhouseRoofRepeatGreen");
        // Pieces stand on tile centres, from 0.5 to 4.5, and the caps half a tile outside at -0.5
        // and 5.5.
        EXPECT_FLOAT_EQ(pieces[static_cast<std::size_t>(k)].x, 0.5f + static_cast<float>(k));
        EXPECT_FLOAT_EQ(pieces[static_cast<std::size_t>(k)].y, 0.5f);
        EXPECT_FLOAT_EQ(pieces[static_cast<std::size_t>(k)].z, 2.0f);
    }
    EXPECT_EQ(pieces[5].name, "greenhouseRoofRepeatCapGreen");
    EXPECT_FLOAT_EQ(pieces[5].x, -0.5f);
    EXPECT_FLOAT_EQ(pieces[6].x, 5.5f);
    EXPECT_FLOAT_EQ(pieces[6].y, 2.5f);
    EXPECT_FLOAT_EQ(pieces[6].yaw, 3.1415927f);
    for (int k = 7; k < 12; ++k) {
        EXPECT_EQ(pieces[static_cast<std::size_t>(k)].name, "greenhouseRoofSpineOddGreen");
        // The middle row of an odd depth is a single spine, one unit above the outer rows.
        EXPECT_FLOAT_EQ(pieces[static_cast<std::size_t>(k)].z, 3.0f);
    }
    EXPECT_EQ(pieces[12].name, "greenhouseRoofEndRepeatGreen");
    EXPECT_FLOAT_EQ(pieces[12].z, 2.0f);
    EXPECT_EQ(pieces[14].name, "greenhouseRoofOddCapGreen");
    EXPECT_FLOAT_EQ(pieces[15].z, 3.0f);
    EXPECT_EQ(pieces[16].name, "greenhouseRoofRepeatGreen");
    EXPECT_FLOAT_EQ(pieces[16].yaw, 3.1415927f);
    EXPECT_EQ(pieces[21].name, "greenhouseRoofRepeatCapMGreen");
    // Either corner order gives the same pieces; fractions are dropped.
    const auto swapped = greenhousePieces(roofOf(15, 5, 3, 0, 0), 2.0f);
    ASSERT_EQ(swapped.size(), pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(swapped[i].name, pieces[i].name);
    // The corners 2.7 and 6.2 become 2 and 6, so the roof is 4 wide: 12 tiles and 8 end pieces.
    EXPECT_EQ(greenhousePieces(roofOf(15, 2.7f, 0, 6.2f, 3), 0).size(), 3u * 4 + 2 * (1 + 2 + 1));
}

TEST(GreenhouseRoofs, SquareColoursAndEmpty) {
    Roof r = roofOf(15, 0, 0, 4, 4);
    r.style = 25;
    const auto pieces = greenhousePieces(r, 0);
    // An even depth has two spine rows, each with four end pieces, so 16 + 12 = 28.
    ASSERT_EQ(pieces.size(), 16u + 2 * (1 + 2 + 2 + 1));
    EXPECT_EQ(pieces[0].name, "greenhouseRoofRepeatWhite");
    // Rows 1 and 2 are spines, row 2 turned by pi against row 1.
    const auto& row1 = pieces[4 + 2];
    EXPECT_EQ(row1.name, "greenhouseRoofSpineEvenWhite");
    EXPECT_FLOAT_EQ(row1.yaw, -1.5707964f);
    // Row 1 starts at index 6; its four tiles and four end pieces put the start of row 2 at 14.
    EXPECT_EQ(pieces[4 + 2 + 4 + 4].name, "greenhouseRoofSpineEvenWhite");
    EXPECT_FLOAT_EQ(pieces[4 + 2 + 4 + 4].yaw, -1.5707964f + 3.1415927f);
    r.style = 24;
    EXPECT_EQ(greenhousePieces(r, 0)[0].name, "greenhouseRoofRepeatMetal");
    // A roof of no width gives no pieces.
    EXPECT_TRUE(greenhousePieces(roofOf(15, 3, 0, 3, 5), 0).empty());
}

TEST(RoundRoofs, ConeSizeAndRefusal) {
    RoofParts parts;
    // False means that the kind is not a round one, and the parts stay untouched so that another
    // builder can use them.
    EXPECT_FALSE(drawRoundRoof(parts, roofOf(1, 0, 0, 4, 4), 0, kSlots, 1e9f, 1e9f));
    EXPECT_TRUE(parts.empty());
    ASSERT_TRUE(drawRoundRoof(parts, roofOf(7, 0, 0, 4, 4), 0, kSlots, 1e9f, 1e9f));
    // 48 segments, 12 rings: 11 bands, the top band closing on the apex.
    EXPECT_EQ(triangles(parts, 2), 96u);
    EXPECT_EQ(triangles(parts, 3), 96u);
    // Slots 2 and 3 take one band each, 48 * 2 = 96 triangles. The other eight full bands and the
    // 48 triangles at the apex stay here: 768 + 48 = 816.
    EXPECT_EQ(triangles(parts, 0), 48u * 2 * 8 + 48u);
    EXPECT_EQ(triangles(parts, 1), 48u);
    // A slope of 0 counts as 0.5.
    RoofParts zero;
    drawRoundRoof(zero, roofOf(7, 0, 0, 4, 4, 0), 0, kSlots, 1e9f, 1e9f);
    EXPECT_EQ(triangles(zero, 0), triangles(parts, 0));
    // Too large: handled, nothing drawn.
    RoofParts big;
    // The result is still true, because the kind is a round one; false would send the roof on to
    // the next builder.
    EXPECT_TRUE(drawRoundRoof(big, roofOf(7, 0, 0, 28, 28, 256), 0, kSlots, 1e9f, 1e9f));
    EXPECT_TRUE(big.empty());
    std::string recent(ts2::log::kRecentLinesBufferSize, '\0');
    // The buffer is made as large as the log can need, then cut to the length actually copied.
    recent.resize(ts2::log::copyRecentLines(recent.data(), recent.size()));
    EXPECT_NE(recent.find("round roofs: a round roof needing more than 1048576 vertices is left out"),
              std::string::npos);
}

TEST(RoundRoofs, DomeAndTent) {
    RoofParts dome;
    ASSERT_TRUE(drawRoundRoof(dome, roofOf(8, 0, 0, 2, 2), 1, kSlots, 1e9f, 1e9f));
    EXPECT_GT(triangles(dome, 0), 0u);
    // Normals are stored as three floats per vertex, hence the step of 3.
    for (std::size_t i = 0; i < dome.at(0).normals.size(); i += 3) {
        const auto& n = dome.at(0).normals;
        EXPECT_NEAR(std::hypot(n[i], n[i + 1], n[i + 2]), 1.0f, 1e-4f);
    }
    RoofParts tent, edge;
    ASSERT_TRUE(drawRoundRoof(tent, roofOf(9, 4, 4, 8, 8), 0, kSlots, 1e9f, 1e9f));
    EXPECT_GT(triangles(tent, 0), 0u);
    EXPECT_GT(triangles(tent, 6), 0u);
    // At the lot's edge the grown rectangle stays within 0 and the limits.
    ASSERT_TRUE(drawRoundRoof(edge, roofOf(9, 0, 0, 4, 4), 0, kSlots, 4, 4));
    for (const auto& [m, part] : edge)
        for (std::size_t i = 0; i < part.positions.size(); i += 3) {
            // The step of 3 visits x only. Two units of overhang are allowed on either side of the
            // 0 to 4 lot.
            EXPECT_GE(part.positions[i], -2.0f);
            EXPECT_LE(part.positions[i], 6.0f);
        }
}

TEST(PlaneRoofs, HipFacesPartitionTheEavedRectangle) {
    for (const auto& [w, h] : {std::pair{4.0f, 4.0f}, std::pair{4.0f, 2.0f}}) {
        RoofShape shape;
        RoofParts parts;
        planeRoof(shape, parts, roofOf(5, 0, 0, w, h), 1.0f, 1.0f, kSlots);
        ASSERT_EQ(shape.faces.size(), 4u);
        double total = 0;
        for (const auto& f : shape.faces) total += faceArea(f);
        // The eaves add half a unit on each side: 25 for the 4 by 4 roof and 15 for 4 by 2. An
        // overlap or a gap between faces would change the sum.
        EXPECT_NEAR(total, (w + 1) * (h + 1), 1e-3);
        std::size_t triangleFaces = 0;
        for (const auto& f : shape.faces) {
            // Rounding along the ridge may leave a sliver corner; count distinct corners.
            std::size_t corners = 0;
            for (std::size_t i = 0; i < f.polygon.size(); ++i) {
                const auto& a = f.polygon[i];
                const auto& b = f.polygon[(i + 1) % f.polygon.size()];
                corners += std::hypot(a[0] - b[0], a[1] - b[1]) > 1e-3f ? 1 : 0;
            }
            triangleFaces += corners == 3 ? 1 : 0;
        }
        // On a square all four faces meet in one point. On 4 by 2 the ends are triangles and the
        // long sides have four corners, two of them on the ridge.
        EXPECT_EQ(triangleFaces, w == h ? 4u : 2u);
        EXPECT_GT(triangles(parts, 4), 0u); // hip trims
        EXPECT_TRUE(shape.gableEdges.empty());
        // The shorter side sets the height: 1 + 2 + 0.5 = 3.5 for 4 by 4, but 2.5 for 4 by 2.
        EXPECT_NEAR(shape.topAt(w / 2, h / 2), 1.0f + std::min(w, h) / 2 + 0.5f, 1e-4f);
    }
}

TEST(PlaneRoofs, GablesShedsAndGreenhouse) {
    RoofShape g3, g4, shed, glass;
    RoofParts parts;
    planeRoof(g3, parts, roofOf(3, 0, 0, 4, 2), 0, 1, kSlots);
    ASSERT_EQ(g3.planes.size(), 2u);
    EXPECT_EQ(g3.planes[0].nx, 1.0f); // sides 0 and 1: ridge along y
    ASSERT_EQ(g3.gableEdges.size(), 2u);
    EXPECT_EQ(g3.gableEdges[0].dy, -1.0f);
    planeRoof(g4, parts, roofOf(4, 0, 0, 4, 2), 0, 1, kSlots);
    EXPECT_EQ(g4.planes[0].ny, 1.0f);
    planeRoof(shed, parts, roofOf(1, 0, 0, 4, 2), 0, 1, kSlots);
    ASSERT_EQ(shed.planes.size(), 1u);
    EXPECT_EQ(shed.planes[0].ny, 1.0f); // rises from side 2 toward side 3
    EXPECT_EQ(shed.gableEdges.size(), 2u);
    planeRoof(glass, parts, roofOf(15, 1, 1, 5, 3), 0, 1, kSlots);
    double total = 0;
    for (const auto& f : glass.faces) total += faceArea(f);
    // The area is the bare 4 by 2 rectangle; with eaves like those of the hip roof it would be 15.
    EXPECT_NEAR(total, 8.0, 1e-3);
    // A shape without planes answers with a huge height, so a comparison against it finds nothing
    // above the roof.
    EXPECT_EQ(RoofShape{}.topAt(0, 0), 1e9f);
    // A segment along one plane splits nowhere; across the ridge once.
    EXPECT_EQ(g4.splitPoints({0.5f, 0.2f}, {3.5f, 0.2f}), (std::vector<float>{0, 1}));
    // The ridge lies at y = 1, halfway along this segment, so the list holds both ends and one
    // crossing.
    EXPECT_EQ(g4.splitPoints({1, 0}, {1, 2}).size(), 3u);
}

TEST(PlaneRoofs, JoinsAndClip) {
    const Polygon2 square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The part where nx * x + ny * y + d is not positive is kept, here x up to 0.5. With d = 5 the
    // sum is positive on the whole square and nothing remains.
    const auto left = clipBelowLine(square, 1, 0, -0.5f);
    ASSERT_EQ(left.size(), 4u);
    EXPECT_FLOAT_EQ(left[1][0], 0.5f);
    EXPECT_TRUE(clipBelowLine(square, 1, 0, 5).empty());
    RoofShape a, b;
    RoofParts parts, joins;
    planeRoof(a, parts, roofOf(5, 0, 0, 4, 4), 0, 1, kSlots);
    planeRoof(b, parts, roofOf(4, 2, 1, 8, 3), 0, 1, kSlots);
    // Slot 9 lies outside kSlots, and the joins go into their own parts, so the count holds
    // nothing but joins.
    drawRoofJoins(joins, a, b, 9);
    EXPECT_GT(triangles(joins, 9), 0u);
    RoofParts none;
    drawRoofJoins(none, a, a, -1);
    EXPECT_TRUE(none.empty());
}

TEST(RoofTables, EveryKindBuilds) {
    const PagodaTuning tuning;
    // The sizes include a single tile and both orientations of 3 by 2, and the slopes include 0,
    // where a roof could collapse to nothing.
    for (unsigned kind = 1; kind <= 21; ++kind)
        for (const auto& [w, h] :
             {std::pair{1.0f, 1.0f}, {3.0f, 2.0f}, {2.0f, 3.0f}, {4.0f, 4.0f}, {5.0f, 3.0f}, {20.0f, 20.0f}})
            for (const float slope : {0.0f, 0.3f, 0.5f, 1.0f}) {
                const Roof roof = roofOf(kind, 2, 2, 2 + w, 2 + h, slope);
                RoofParts parts;
                RoofShape shape;
                // The branch is empty because drawRoundRoof has already filled parts. The grid
                // builders return an optional that is drawn separately, and planeRoof takes
                // whatever is left.
                if (drawRoundRoof(parts, roof, 0, kSlots, 64, 64)) {
                } else if (auto g = roofGrid(roof, 0, &tuning)) {
                    drawRoofGrid(parts, *g, {}, kSlots);
                } else if (auto d = diagonalRoofGrid(roof, 0, tuning)) {
                    drawDiagonalRoofGrid(parts, *d, kSlots);
                } else {
                    planeRoof(shape, parts, roof, 0, 1, kSlots);
                }
                // Whichever builder took the roof, slot 0 must hold at least one triangle.
                EXPECT_GT(triangles(parts, 0), 0u) << "kind " << kind << " " << w << " x " << h;
            }
}
