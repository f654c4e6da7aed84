/*
 * Builds small lots by hand and checks which tiles can carry a floor. Each test finishes its lot
 * first, then constructs a FloorSupport from it with two queries, one for what a wall or post
 * supports and one for an object's value. Tiles are given as level, y, x, and an empty query
 * leaves that kind of support out.
 */
#include "sim/floor_support.hpp"

#include "content/lot.hpp"
#include "geometry_test_support.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace ts2::sim {
namespace {

lotrecords::LevelGrid gridOf(std::size_t bytesPerCell, std::uint32_t size = 10, std::uint32_t levels = 2) {
    lotrecords::LevelGrid grid;
    grid.sizeX = grid.sizeY = size;
    grid.levelCount = levels;
    grid.bytesPerCell = bytesPerCell;
    // The cast comes first so that the product is worked out in size_t; the default size with 8
    // bytes per cell gives 10 x 10 x 2 x 8 = 1600 zero bytes.
    grid.cells.assign(static_cast<std::size_t>(size) * size * levels * bytesPerCell, std::byte{0});
    return grid;
}

// A 10 x 10 lot of two levels with a supporting wall along y = 4 from x = 3 to 6 below and a
// post at (7, 7).
content::Lot lotWithWall() {
    content::Lot lot;
    lot.levelGrids[0] = gridOf(8);
    // Four bytes per cell hold one float, the height of a corner; all zeros make the lot flat.
    lot.levelGrids[1] = gridOf(4);
    lot.wallGraph = test::wallGraphOf(10, 10, {{4, 3, 4, 6, 1, 0}});
    // Links wall 1 of the graph to the value 77, which partitions() recognises, as it does the
    // post's 88.
    lot.wallLayer = {{1, 77}};
    lot.fencePosts = {{0, 7, 7, 88}};
    return lot;
}

FloorSupport::PartitionQuery partitions() {
    return [](std::uint32_t value) -> std::optional<PartitionSupport> {
        if (value == 77) return PartitionSupport{1, 0};
        if (value == 88) return PartitionSupport{1, 1};
        return std::nullopt;
    };
}

void setFloor(content::Lot& lot, int level, int y, int x) {
    auto cell = lot.levelGrids[0].mutableCell(level, y, x);
    std::memset(cell.data(), 1, cell.size());
}

TEST(FloorSupport, WallsPostsAndTheGround) {
    auto lot = lotWithWall();
    const FloorSupport support(lot, partitions(), {});
    EXPECT_EQ(support.ground, 0);
    EXPECT_TRUE(support.isSupported(0, -5, 300)); // the ground, even off the lot
    EXPECT_TRUE(support.isSupported(1, 4, 4));    // over the wall
    EXPECT_TRUE(support.isSupported(1, 3, 4));    // the wall runs along its far edge
    EXPECT_TRUE(support.isSupported(1, 6, 6));    // the post at its corner
    EXPECT_FALSE(support.isSupported(1, 1, 1));
    EXPECT_FALSE(support.isSupported(1, 0, 4)); // the first row never
    EXPECT_FALSE(support.isSupported(1, 4, 9)); // the last column never
}

TEST(FloorSupport, UnevenCornersAreNeverSupported) {
    auto lot = lotWithWall();
    const float raised = 0.25f;
    // Raises corner (5, 5), which belongs to tile (4, 4) but not to (4, 3), whose corners have x 3
    // and 4. Both tiles lie over the wall, so only the height tells them apart.
    std::memcpy(lot.levelGrids[1].mutableCell(1, 5, 5).data(), &raised, 4);
    const FloorSupport support(lot, partitions(), {});
    EXPECT_FALSE(support.isSupported(1, 4, 4));
    EXPECT_TRUE(support.isSupported(1, 4, 3));
}

TEST(FloorSupport, FloorsHangFromNearSupport) {
    auto lot = lotWithWall();
    setFloor(lot, 1, 2, 2);
    // Without a partition query the wall and post carry nothing, which leaves the floors as the
    // only source of support.
    FloorSupport support(lot, {}, {});
    EXPECT_FALSE(support.isSupported(1, 2, 3)); // a floored neighbour, nothing near
    support.setFloors({{0, 2, 5}});
    EXPECT_TRUE(support.isSupported(1, 2, 3));  // two tiles from a carried tile
    EXPECT_FALSE(support.isSupported(1, 6, 3)); // no floored neighbour
}

TEST(FloorSupport, ObjectsOnACornerCarryOnlyWithValueEight) {
    auto lot = lotWithWall();
    content::LotObject object;
    object.typeEntry = objt::ObjectTypeTable::Entry{};
    object.typeEntry->definitionId = 5;
    object.record.reals1[0] = 3;
    object.record.reals1[1] = 3;
    object.record.number1 = 1;
    lot.objects.push_back(object);
    std::uint16_t value = 1;
    // Reads value through a reference, so changing it alters the answer for the next FloorSupport
    // built.
    const auto objects = [&](std::uint32_t) { return std::optional<std::uint16_t>(value); };
    EXPECT_FALSE(FloorSupport(lot, {}, objects).floorUnder(1, 3, 3, 0xF));
    value = 8;
    EXPECT_TRUE(FloorSupport(lot, {}, objects).floorUnder(1, 3, 3, 0xF));
    value = 1;
    // Moves the object off the whole-number corner to 3.5, where the value 1 is enough.
    lot.objects[0].record.reals1[0] = 3.5f;
    EXPECT_TRUE(FloorSupport(lot, {}, objects).floorUnder(1, 3, 3, 0xF));
}

TEST(FloorSupport, OversizedLotsGetAnEmptySupport) {
    content::Lot lot;
    // With 300 cells a side the support keeps a size of 0, yet the ground level still answers true
    // and the level above false.
    lot.levelGrids[0] = gridOf(8, 300, 1);
    const FloorSupport support(lot, {}, {});
    EXPECT_EQ(support.ySize, 0);
    EXPECT_TRUE(support.isSupported(0, 3, 3));
    EXPECT_FALSE(support.isSupported(1, 3, 3));
}

} // namespace
} // namespace ts2::sim
