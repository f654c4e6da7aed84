/*
 * Checks how object footprints are read, turned and classed for routing. Footprints come from
 * bitmaps in a model's data, looked up by variant and tile, or from packed nibbles or a box when a
 * part carries those. The resulting rectangles are in tiles around the part's centre and are then
 * snapped, turned and moved to the object's place. Several steps flip the second axis, so the
 * expected numbers here fix its direction. Limits on distance and tile count are checked through
 * the results and the log.
 */
#include "sim/route/object_footprint.hpp"

#include "../geometry_test_support.hpp"

#include <gtest/gtest.h>

#include <random>

namespace ts2::sim {
namespace {

// Rows are stored low byte first, so 0x1234 becomes 0x34, 0x12, and sixteen rows take 32 bytes.
scenegraph::DataValue bitmapTile(const std::string& name, const std::array<std::uint16_t, 16>& rows) {
    scenegraph::DataValue tile;
    tile.name = name;
    for (const auto row : rows) {
        tile.bytes.push_back(static_cast<std::byte>(row & 0xFF));
        tile.bytes.push_back(static_cast<std::byte>(row >> 8));
    }
    return tile;
}

// The tree has three levels: a root, a variant node named by letter, and the tiles beneath it.
scenegraph::DataValue footprintData(std::vector<scenegraph::DataValue> tiles, const std::string& variant = "a") {
    scenegraph::DataValue node;
    node.kind = 7;
    node.name = variant;
    node.children = std::move(tiles);
    scenegraph::DataValue root;
    root.children.push_back(std::move(node));
    return root;
}

void expectRect(const FootprintRect& got, const FootprintRect& want) {
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << i;
}

TEST(Footprints, BitmapsBecomeRectangles) {
    std::array<std::uint16_t, 16> full;
    full.fill(0xFFFF);
    std::array<std::uint16_t, 16> corner{};
    corner[0] = 1;
    const auto data = footprintData({bitmapTile("(0,0)", full), bitmapTile("(1,-2)", corner)});
    auto rects = partFootprint(data, 0, 0, 0);
    ASSERT_EQ(rects.size(), 1u);
    // A filled tile is drawn in by 0.01 on each side, so it ends at 0.49 rather than 0.5.
    expectRect(rects[0], {-0.49f, -0.49f, 0.49f, 0.49f});
    // The tile named (1,-2) is found as part (1, 2), its second number negated. Its single bit
    // fills a whole cell of 1/8 tile: -0.5 to -0.375 across and 0.375 to 0.5 in the second axis,
    // less 0.01 at each edge.
    rects = partFootprint(data, 0, 1, 2);
    ASSERT_EQ(rects.size(), 1u);
    expectRect(rects[0], {-0.49f, 0.385f, -0.385f, 0.49f});
    EXPECT_TRUE(partFootprint(data, 0, 3, 3).empty());
    EXPECT_TRUE(partFootprint(data, 0, 65, 0).empty());
    EXPECT_TRUE(test::logMentions("footprints: an object part more than 64 tiles from its lead gets no footprint"));
    EXPECT_EQ(modelFootprintTiles(data, 0), (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}, {1, 2}}));
    EXPECT_TRUE(modelFootprintTiles(data, 4).empty());
}

TEST(Footprints, TwoRunsInOneRowAndGroupedRows) {
    std::array<std::uint16_t, 16> rows{};
    for (int r = 0; r < 8; ++r) rows[static_cast<std::size_t>(r)] = 0x0F0F; // cells 0-1 and 4-5 in rows 0..3
    // Equal runs in neighbouring rows join into one rectangle. Two bits make a cell, so bits 0-3
    // span -0.5 to -0.25, and bits 8-11 span 0 to 0.25.
    const auto rects = partFootprint(footprintData({bitmapTile("(0,0)", rows)}), 0, 0, 0);
    ASSERT_EQ(rects.size(), 2u);
    expectRect(rects[0], {-0.49f, 0.01f, -0.26f, 0.49f});
    expectRect(rects[1], {0.01f, 0.01f, 0.24f, 0.49f});
}

TEST(Footprints, ModelsNamingTooManyTilesAreCut) {
    std::vector<scenegraph::DataValue> tiles;
    std::array<std::uint16_t, 16> full;
    full.fill(0xFFFF);
    // This names 20 * 14 = 280 tiles, 24 above the limit of 256.
    for (int a = 0; a < 20; ++a)
        for (int b = 0; b < 14; ++b)
            tiles.push_back(bitmapTile("(" + std::to_string(a) + "," + std::to_string(b) + ")", full));
    EXPECT_EQ(modelFootprintTiles(footprintData(tiles), 0).size(), 256u);
    EXPECT_TRUE(test::logMentions("footprints: a model names more than 256 footprint tiles, the rest are left out"));
}

TEST(Footprints, TilePairNames) {
    EXPECT_EQ(parseTilePair("(3,-2)"), (std::pair<std::int32_t, std::int32_t>{3, -2}));
    EXPECT_EQ(parseTilePair("(-64,64)"), (std::pair<std::int32_t, std::int32_t>{-64, 64}));
    // Refused are a missing number, a plus sign, a space, a missing bracket, a value one above the
    // 32-bit maximum, a third number, a lone minus and empty text.
    for (const char* bad : {"(3,)", "(+3,2)", "( 3,2)", "(3,2", "(2147483648,0)", "(1,2,3)", "(-,1)", ""})
        EXPECT_FALSE(parseTilePair(bad)) << bad;
    // The fixed seed gives the same 2000 texts on each run, of 0 to 11 characters.
    std::mt19937 random(3);
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        const int length = static_cast<int>(random() % 12);
        for (int k = 0; k < length; ++k) text.push_back("(),-0123456789 +x"[random() % 17]);
        if (const auto pair = parseTilePair(text)) EXPECT_EQ(text.front(), '(');
    }
}

TEST(Footprints, VariantsFindTheirNode) {
    auto data = footprintData({}, "b");
    scenegraph::DataValue first;
    first.kind = 7;
    first.name = "a";
    data.children.push_back(first);
    scenegraph::DataValue numbered;
    numbered.name = "2";
    data.children.push_back(numbered);
    // Variant 0 is found by its name "a" although that node is not the first child. Variant 2
    // matches a node named by number, and variant 3 has neither.
    EXPECT_EQ(footprintNode(data, 0)->name, "a");
    EXPECT_EQ(footprintNode(data, 2)->name, "2");
    EXPECT_EQ(footprintNode(data, 3), nullptr);
}

TEST(Footprints, PackedBoxedAndOffsetParts) {
    FootprintPart part;
    part.packed = true;
    part.size = 1;
    expectRect(footprintFromNibbles(part).at(0), {-0.5f, -0.5f, 0.5f, 0.5f});
    // Each nibble cuts sixteenths off one side, giving -0.375, -0.4375, 0.25 and 0.3125. With all
    // nibbles zero the full tile remains, without the 0.01 margin.
    part.nibbles = 0x4321; // t0 1, t1 2, t2 3, t3 4
    expectRect(footprintFromNibbles(part).at(0),
               {2 / 16.0f - 0.5f, 1 / 16.0f - 0.5f, 0.5f - 4 / 16.0f, 0.5f - 3 / 16.0f});
    part = {};
    part.hasBox = true;
    part.box = {-0.3f, -0.2f, 1.4f, 0.1f};
    part.tileX = 1;
    // The box is moved back by one tile, so -0.3 to 1.4 becomes -1.3 to 0.4 and is cut at -0.5.
    // The second axis is negated: -0.2 to 0.1 becomes -0.1 to 0.2.
    expectRect(footprintFromNibbles(part).at(0), {-0.5f, -0.1f, 0.4f, 0.2f});
    part.hasBox = false;
    EXPECT_TRUE(footprintFromNibbles(part).empty());

    // Starting from 9 shows that both offsets are written, even on failure, where they become 0.
    int dx = 9, dy = 9;
    EXPECT_TRUE(partOffset(3, 3, 2, 5, 3, dx, dy));
    EXPECT_EQ(std::pair(dx, dy), std::pair(0, -2));
    EXPECT_FALSE(partOffset(0, 0, 0, 65, 0, dx, dy));
    EXPECT_EQ(std::pair(dx, dy), std::pair(0, 0));
    EXPECT_FALSE(partOffset(0, 0, 0, std::nanf(""), 0, dx, dy));
}

TEST(Footprints, TurningSnapsToEighths) {
    auto rects = rotatedRects({{0.1f, 0.1f, 0.12f, 0.3f}}, 0, 0, 0);
    ASSERT_EQ(rects.size(), 1u);
    // 0.1 and 0.12 both snap to 0.125, which would leave no width, so the rectangle is widened to
    // one eighth. After the 0.01 margin it runs from 0.135 to 0.24.
    expectRect(rects[0], {0.135f, 0.135f, 0.135f + 0.105f, 0.24f});
    rects = rotatedRects({{-0.49f, -0.49f, 0.49f, 0.49f}}, 10, 20, 2);
    expectRect(rects.at(0), {9.51f, 19.51f, 10.49f, 20.49f});
    rects = rotatedRects({{0, 0, 1, 0.5f}}, 10, 20, 2);
    // Facing 2 is a quarter turn that takes (x, y) to (-y, x): the 1 x 0.5 rectangle becomes 0.5
    // wide and 1 long.
    expectRect(rects.at(0), {9.51f, 20.01f, 9.99f, 20.99f});
    EXPECT_TRUE(rotatedRects({{0, 0, std::numeric_limits<float>::infinity(), 1}}, 0, 0, 0).empty());
    // placedRects negates the second axis before turning, so 0 to 0.5 lands below 20 here.
    const auto placed = placedRects({{0, 0, 1, 0.5f}}, 10, 20, 0);
    expectRect(placed.at(0), {10.01f, 19.51f, 10.99f, 19.99f});
    expectRect(placedRects({{0, 0, 1, 0.5f}}, 10, 20, 2).at(0), {10.01f, 20.01f, 10.49f, 20.99f});
}

TEST(Footprints, RouteBlockingClasses) {
    const auto walkOver = routeBlockOf(0x10, 20, 0, 4, 0);
    EXPECT_EQ(walkOver.costs, 1);
    EXPECT_FLOAT_EQ(walkOver.costFactor, 1.2f);
    EXPECT_EQ(routeBlockOf(0x4, 0, 0, 4, 0).blocks, 0);
    EXPECT_EQ(routeBlockOf(0x4, 0, 0, 9, 0).routeClass, 11);
    // Flag 0x1 outranks the last argument: the class is 3 here, but 5 when that argument is set
    // without the flag.
    EXPECT_EQ(routeBlockOf(0x1, 0, 0, 4, 1).routeClass, 3);
    EXPECT_EQ(routeBlockOf(0, 0, 0x1000, 4, 0).routeClass, 9);
    EXPECT_EQ(routeBlockOf(0, 0, 0, 4, 1).routeClass, 5);
    EXPECT_EQ(routeBlockOf(0, 0, 0, 4, 1).catalogFlag, 1);
}

} // namespace
} // namespace ts2::sim
