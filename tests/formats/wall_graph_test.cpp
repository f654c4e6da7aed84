/*
 * Builds wall graph records byte by byte, reads them and checks the fields, the bytes written back
 * and the error texts. graphHead makes the fixed front part, and each test appends the three
 * counted lists of nodes, values and walls in that order. The later tests work on graphs in
 * memory: node lookup, removal of basement levels, and the keys by which walls are compared.
 */
#include "formats/wall_graph.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace ts2::lotrecords;
using ts2::test::ByteBuilder;
using ts2::test::errorOf;

namespace {

// The 10 is the length byte of the class name. The eight numbers after the name are two plain
// words, the lowest level, the tiles in x and y, the level count and two more words.
ByteBuilder graphHead(std::uint32_t type = kWallGraphType, std::uint32_t version = 3) {
    ByteBuilder b;
    b.zeros(64).u32(type).u32(version).u8(10).raw("cWallGraph");
    b.i32(11).i32(12).i32(-1).i32(40).i32(30).i32(3).i32(100).i32(200);
    return b;
}

ByteBuilder sampleGraph() {
    auto b = graphHead(0x12345678, 2);
    b.bytes[5] = std::byte{9}; // reserved bytes are not looked at
    // A node is id, x, y and level, so nodes 1, 2 and 3 sit on levels 0, -1 and 1. In the walls
    // below, wall 7 joins nodes 1 and 2, and wall 8 joins nodes 1 and 3.
    b.i32(3).u32(1).f32(1).f32(2).i32(0).u32(2).f32(3).f32(2).i32(-1).u32(3).f32(3).f32(5).i32(1);
    b.i32(2).i32(0).i32(4);
    b.i32(2).i32(7).u32(1).i32(4).u32(2).i32(0).i32(8).u32(1).i32(0).u32(3).i32(4);
    return b;
}

TEST(WallGraph, ReadsEveryFieldAndWritesTheWrittenForm) {
    const auto b = sampleGraph();
    const WallGraph g = readWallGraph(b.span());
    EXPECT_EQ(g.typeId, 0x12345678u);
    EXPECT_EQ(g.version, 2u);
    EXPECT_EQ(g.className, "cWallGraph");
    EXPECT_EQ(g.firstWords, (std::array<std::int32_t, 2>{11, 12}));
    EXPECT_EQ(g.lowestLevel, -1);
    EXPECT_EQ(g.tilesX, 40);
    EXPECT_EQ(g.tilesY, 30);
    EXPECT_EQ(g.levelCount, 3);
    EXPECT_EQ(g.lastWords, (std::array<std::int32_t, 2>{100, 200}));
    ASSERT_EQ(g.nodes.size(), 3u);
    EXPECT_EQ(g.nodes[1].id, 2u);
    EXPECT_EQ(g.nodes[1].x, 3.0f);
    EXPECT_EQ(g.nodes[1].level, -1);
    EXPECT_EQ(g.values, (std::vector<std::int32_t>{0, 4}));
    ASSERT_EQ(g.walls.size(), 2u);
    EXPECT_EQ(g.walls[1].id, 8);
    EXPECT_EQ(g.walls[1].nodeB, 3u);
    EXPECT_EQ(g.walls[1].valueB, 4);

    // Written back: header of the written form, the body unchanged.
    const auto written = writeWallGraph(g);
    // The writer zeroes the 64 reserved bytes and puts in its own type and version 3, so bytes 0
    // to 71 are replaced here and the rest must match the input.
    auto expected = b.bytes;
    std::fill(expected.begin(), expected.begin() + 64, std::byte{0});
    const std::vector<std::byte> head = ByteBuilder{}.u32(kWallGraphType).u32(3).bytes;
    std::copy(head.begin(), head.end(), expected.begin() + 64);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(writeWallGraph(readWallGraph(written)), written);
}

TEST(WallGraph, EmptyGraphRoundTrips) {
    auto b = graphHead().i32(0).i32(0).i32(0);
    EXPECT_EQ(writeWallGraph(readWallGraph(b.span())), b.bytes);
}

TEST(WallGraph, ReadFailures) {
    // Two nodes of 16 bytes need 32, but only 16 + 4 + 4 = 24 bytes follow, so the count is
    // refused before a node is read.
    EXPECT_EQ(errorOf([] { readWallGraph(graphHead().i32(2).zeros(16).i32(0).i32(0).span()); }),
              "BinaryReader: bad count 2");
    // Counts are signed, so the top bit makes this one negative.
    EXPECT_EQ(errorOf([] { readWallGraph(graphHead().u32(0x80000000u).zeros(16).span()); }),
              "BinaryReader: bad count -2147483648");
    EXPECT_EQ(errorOf([] { readWallGraph(graphHead().i32(0).i32(0).i32(0).u8(0).span()); }),
              "cWallGraph: data left after the walls");
    EXPECT_EQ(errorOf([] { readWallGraph(graphHead().i32(0).i32(0).span()); }), "BinaryReader: unexpected end of data");
    EXPECT_EQ(errorOf([] { readWallGraph(ByteBuilder{}.zeros(64).u32(0).u32(0).u8(9).raw("cWallGrap").span()); }),
              "cWallGraph: unexpected class name");
    EXPECT_EQ(errorOf([] { readWallGraph(ByteBuilder{}.zeros(63).span()); }), "BinaryReader: unexpected end of data");
}

TEST(WallGraph, NodeLookupKeepsTheFirstOfASharedId) {
    WallGraph g;
    g.nodes = {{5, 1, 1, 0}, {6, 2, 2, 0}, {5, 9, 9, 0}};
    ASSERT_NE(g.node(5), nullptr);
    EXPECT_EQ(g.node(5)->x, 1.0f);
    EXPECT_EQ(g.node(7), nullptr);
    // The index holds pointers into g.nodes, so the nodes must stay in place while it is used.
    const auto index = indexWallNodes(g);
    EXPECT_EQ(findWallNode(index, 5), &g.nodes[0]);
    EXPECT_EQ(findWallNode(index, 8), nullptr);
}

TEST(WallGraph, DropBasementLevels) {
    WallGraph g = readWallGraph(sampleGraph().span());
    // Level -1 goes, which leaves 3 - 1 = 2 levels. Node 2 goes with it, and so does wall 7, which
    // ends there; the values list is left alone.
    g.dropBasementLevels();
    EXPECT_EQ(g.lowestLevel, 0);
    EXPECT_EQ(g.levelCount, 2);
    ASSERT_EQ(g.nodes.size(), 2u);
    EXPECT_EQ(g.nodes[0].id, 1u);
    EXPECT_EQ(g.nodes[1].id, 3u);
    ASSERT_EQ(g.walls.size(), 1u);
    EXPECT_EQ(g.walls[0].id, 8);
    EXPECT_EQ(g.values.size(), 2u);

    WallGraph noBasement;
    noBasement.levelCount = 2;
    // Nodes are dropped by their own level, even when the level count has nothing to lose.
    noBasement.nodes = {{1, 0, 0, 0}, {2, 0, 0, -2}};
    noBasement.walls = {{1, 1, 0, 1, 0}};
    noBasement.dropBasementLevels();
    EXPECT_EQ(noBasement.levelCount, 2);
    EXPECT_EQ(noBasement.nodes.size(), 1u);
    EXPECT_EQ(noBasement.walls.size(), 1u);

    WallGraph deep;
    deep.lowestLevel = -4;
    deep.levelCount = 2;
    // 2 - 4 would be -2, so the count stops at 0.
    deep.dropBasementLevels();
    EXPECT_EQ(deep.levelCount, 0);
}

TEST(WallGraph, WallKeysMatchEitherDirection) {
    WallGraph g;
    g.nodes = {{1, 1, 2, 1},
               {2, 3, 2, 1},
               {3, 2.25f, 0, 1},
               {4, 1e7f, 0, 1},
               {5, std::numeric_limits<float>::quiet_NaN(), 0, 1},
               {6, -0.25f, 0, 2}};
    const auto index = indexWallNodes(g);
    const auto forward = wallKey({1, 1, 0, 2, 0}, index);
    const auto backward = wallKey({2, 2, 0, 1, 0}, index);
    ASSERT_TRUE(forward && backward);
    EXPECT_EQ(*forward, *backward);
    // Coordinates are doubled and rounded, so (3, 2) becomes 6, 4 and (1, 2) becomes 2, 4. The end
    // with the larger x comes first, which makes both directions equal.
    EXPECT_EQ(*forward, (WallKey{6, 4, 2, 4, 1}));
    EXPECT_EQ(wallKey({3, 3, 0, 1, 0}, index)->x1, 5);    // 4.5 rounds away from zero
    EXPECT_EQ(wallKey({3, 6, 0, 1, 0}, index)->x2, -1);   // -0.5 too
    // Node 6 is named first by the wall but stands second in the key; its level still counts.
    EXPECT_EQ(wallKey({3, 6, 0, 1, 0}, index)->level, 2); // the level of the first node
    // A coordinate too large, one that is not a number, and a node id not in the index each give
    // no key.
    EXPECT_FALSE(wallKey({4, 4, 0, 1, 0}, index));
    EXPECT_FALSE(wallKey({5, 5, 0, 1, 0}, index));
    EXPECT_FALSE(wallKey({6, 1, 0, 9, 0}, index));
}

} // namespace
