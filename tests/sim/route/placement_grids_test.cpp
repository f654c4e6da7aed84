/*
 * Checks two views of a lot: PlacementGrids, whose tileRefusal gives a refusal code or nullopt
 * when a tile may be used, and WallEdgeGrid, which records the walls on tile edges and answers
 * questions about them. The placement cases start from flatLot, change one input and call fromLot
 * again before asking, so that the answer reflects the change. The wall cases share the three
 * walls of lotWithWalls and read them as edge bits, as adjacency refusals and as walls inside a
 * rectangle.
 */
#include "sim/route/placement_grids.hpp"
#include "sim/route/wall_edge_grid.hpp"

#include "../geometry_test_support.hpp"
#include "content/lot.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace ts2::sim {
namespace {

lotrecords::LevelGrid gridOf(std::size_t bytes, std::uint32_t size, std::uint32_t levels) {
    lotrecords::LevelGrid grid;
    grid.sizeX = grid.sizeY = size;
    grid.levelCount = levels;
    grid.bytesPerCell = bytes;
    grid.cells.assign(static_cast<std::size_t>(size) * size * levels * bytes, std::byte{0});
    return grid;
}

// Sets each byte of the cell to the value, whatever the cell holds. In the 8-byte cells of grid 0
// a value of 1 therefore reads as 0x0101 in 16-bit steps.
void fill(lotrecords::LevelGrid& grid, int level, int i, int j, std::uint8_t value) {
    auto cell = grid.mutableCell(level, i, j);
    std::memset(cell.data(), value, cell.size());
}
void setFloat(lotrecords::LevelGrid& grid, int level, int i, int j, float value) {
    std::memcpy(grid.mutableCell(level, i, j).data(), &value, 4);
}

// A 10 x 10 lot of two levels: floors everywhere on the ground, heights 0 below and 3 above.
content::Lot flatLot() {
    content::Lot lot;
    // The bounds name the last tile, so 0 to 9 means 10 tiles and the far edge lies at 10. The
    // grids have 11 entries per axis so that the last tile also has its far corners.
    lot.worldBounds = content::WorldBounds{0, 0, 0, 9, 9, 1};
    // Stays zero here; cases that need this grid filled do it themselves.
    lot.levelGrids[0] = gridOf(8, 11, 2);
    lot.levelGrids[1] = gridOf(4, 11, 2);
    lot.levelGrids[20] = gridOf(16, 11, 2);
    lot.levelGrids[21] = gridOf(4, 11, 2);
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j) {
            setFloat(lot.levelGrids[1], 1, i, j, 3.0f);
            fill(lot.levelGrids[21], 0, i, j, 1);
        }
    return lot;
}

PlacementFlags groundObject() {
    PlacementFlags flags;
    flags.od42 = 1; // may stand where there is floor
    return flags;
}

TEST(PlacementGrids, OneTileRefusals) {
    auto lot = flatLot();
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j) fill(lot.levelGrids[0], 0, i, j, 1);
    auto grids = PlacementGrids::fromLot(lot);
    const auto flags = groundObject();
    EXPECT_EQ(grids.tileRefusal(flags, 3.5f, 3.5f, 0, {}, {}), std::nullopt);
    // Compares with the off-lot code alone. The far edge itself, 9 + 1 = 10, still belongs to the
    // lot, and 10.001 does not.
    EXPECT_NE(grids.tileRefusal(flags, 3.5f, 10.0f, 0, {}, {}), std::int16_t{2}); // x = j1 + 1 is on the lot
    EXPECT_EQ(grids.tileRefusal(flags, 3.5f, 10.001f, 0, {}, {}), std::int16_t{2});
    // The lot has levels 0 and 1, so level 2 is the first one that does not exist.
    EXPECT_EQ(grids.tileRefusal(flags, 3.5f, 3.5f, 2, {}, {}), std::int16_t{3});
    // Nothing carries the upper tile: 143, unless a floor object does.
    EXPECT_EQ(grids.tileRefusal(flags, 3.5f, 3.5f, 1, {}, {}), std::int16_t{143});
    // Claims a carrying object on whatever tile is asked about. The check that follows is that 143
    // goes away, not that the tile becomes free.
    const auto carried = [](int, int, int) { return true; };
    EXPECT_NE(grids.tileRefusal(flags, 3.5f, 3.5f, 1, carried, {}), std::int16_t{143});

    // An uneven tile: 18; -0.0 and 0.0 are equal.
    setFloat(lot.levelGrids[1], 0, 4, 4, -0.0f);
    EXPECT_EQ(PlacementGrids::fromLot(lot).tileRefusal(flags, 3.5f, 3.5f, 0, {}, {}), std::nullopt);
    // Point (3.5, 3.5) lies in tile (3, 3), whose corners run from 3 to 4 on both axes. Raising
    // corner (4, 4) by 0.01 is enough to make that tile uneven.
    setFloat(lot.levelGrids[1], 0, 4, 4, 0.01f);
    EXPECT_EQ(PlacementGrids::fromLot(lot).tileRefusal(flags, 3.5f, 3.5f, 0, {}, {}), std::int16_t{18});
    auto noHeights = lot;
    noHeights.levelGrids.erase(1);
    // With no height grid, evenness cannot be shown, and the answer is the same 18.
    EXPECT_EQ(PlacementGrids::fromLot(noHeights).tileRefusal(flags, 5.5f, 5.5f, 0, {}, {}), std::int16_t{18});

    // A platform value 3 on all quarters: 144.
    auto platform = lot;
    fill(platform.levelGrids[20], 0, 6, 6, 0);
    // Bytes 0, 4, 8 and 12 are the low bytes of the four 32-bit quarter values, so each quarter
    // reads 3 on a little-endian machine.
    for (std::size_t k = 0; k < 4; ++k) platform.levelGrids[20].mutableCell(0, 6, 6)[4 * k] = std::byte{3};
    EXPECT_EQ(PlacementGrids::fromLot(platform).tileRefusal(flags, 6.5f, 6.5f, 0, {}, {}), std::int16_t{144});

    // A submerged corner: 145 unless od42 has bit 2.
    auto water = lot;
    lotrecords::TileGrid surface;
    surface.width = surface.height = 11;
    surface.bytesPerCell = 4;
    surface.cells.assign(11 * 11 * 4, std::byte{0});
    const float level = 0.5f;
    // Corner (7, 7) is entry 7 * 11 + 7 = 84. It is the far corner of tile (6, 6), and its surface
    // at 0.5 stands above the ground height of 0, so one wet corner is enough.
    std::memcpy(surface.cells.data() + (7 * 11 + 7) * 4, &level, 4);
    water.tileGrids[15222] = surface;
    const auto grids2 = PlacementGrids::fromLot(water);
    EXPECT_EQ(grids2.tileRefusal(flags, 6.5f, 6.5f, 0, {}, {}), std::int16_t{145});
    auto swimmer = flags;
    // Bit 0 stays set, so od42 becomes 5 and the floor rule still holds for this object.
    swimmer.od42 |= 1 << 2;
    EXPECT_EQ(grids2.tileRefusal(swimmer, 6.5f, 6.5f, 0, {}, {}), std::nullopt);
}

TEST(PlacementGrids, HeadroomAndEdgeBands) {
    auto lot = flatLot();
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j) {
            fill(lot.levelGrids[0], 0, i, j, 1);
            fill(lot.levelGrids[0], 1, i, j, 1);
            fill(lot.levelGrids[21], 1, i, j, 1);
        }
    auto flags = groundObject();
    EXPECT_EQ(PlacementGrids::fromLot(lot).tileRefusal(flags, 3.5f, 3.5f, 0, {}, {}), std::nullopt);
    // Sets the upper height over the four corners of tile (3, 3). A gap of 2.99 is refused with
    // 47, while 2.9995 passes, so a shortfall of half a thousandth is tolerated but a hundredth is
    // not.
    for (const auto& [gap, code] : std::vector<std::pair<float, std::optional<std::int16_t>>>{
             {2.99f, 47}, {2.9995f, std::nullopt}, {3.0f, std::nullopt}}) {
        for (int i = 3; i <= 4; ++i)
            for (int j = 3; j <= 4; ++j) setFloat(lot.levelGrids[1], 1, i, j, gap);
        EXPECT_EQ(PlacementGrids::fromLot(lot).tileRefusal(flags, 3.5f, 3.5f, 0, {}, {}), code) << gap;
    }
    flags.od82 = 1 << 5;
    EXPECT_EQ(PlacementGrids::fromLot(lot).tileRefusal(flags, 3.5f, 3.5f, 0, {}, {}), std::nullopt);

    // The band 12..20 tiles in from the lot's edge.
    auto wide = flatLot();
    wide.worldBounds = content::WorldBounds{0, 0, 0, 29, 9, 1};
    // Thirty tiles along i need 31 entries. The new grids come back zeroed, so the ground floor
    // has to be filled again below.
    wide.levelGrids[0] = gridOf(8, 31, 2);
    wide.levelGrids[1] = gridOf(4, 31, 2);
    wide.levelGrids[21] = gridOf(4, 31, 2);
    for (int i = 0; i < 31; ++i)
        for (int j = 0; j < 11; ++j) {
            fill(wide.levelGrids[0], 0, i, j, 1);
            fill(wide.levelGrids[21], 0, i, j, 1);
        }
    const auto grids = PlacementGrids::fromLot(wide);
    std::set<std::int16_t> codes;
    // Tries the middles 0.5 to 29.5 of a whole row with each of the four edge values, 120
    // questions in all, and collects the codes. The case passes if 159 turns up at least once,
    // without fixing which edge or tile gives it.
    for (int edge = 0; edge < 4; ++edge)
        for (float i = 0.5f; i < 30; i += 1)
            if (auto code = grids.tileRefusal(groundObject(), i, 5.5f, 0, {}, static_cast<std::uint8_t>(edge)))
                codes.insert(*code);
    EXPECT_TRUE(codes.contains(159));
}

content::Lot lotWithWalls() {
    content::Lot lot;
    lot.wallGraph = test::wallGraphOf(8, 8, {{2, 2, 2, 4, 0, 0}, {5, 1, 6, 2, 0, 0}, {3, 6, 5, 6, 0, 0}});
    // The keys count the walls from 1 in the order above. The first wall gets the small value 12,
    // the third gets a fence id, and the diagonal second wall has no entry, which is why its
    // layered edge reads 0 later.
    lot.wallLayer = {{1, 12}, {3, static_cast<std::int32_t>(0x0ABC0000)}};
    return lot;
}

TEST(WallEdgeGrid, EdgesOfWallsAndFences) {
    const auto grid = WallEdgeGrid::fromLot(lotWithWalls());
    // Bit 1 is a wall on the tile's low-i side, 2 one on its low-j side and 4 a diagonal. The wall
    // from (2, 2) to (2, 4) thus marks tiles (2, 2) and (2, 3).
    EXPECT_EQ(grid.edgesAt(grid.allEdges, 0, 2, 2), 1);
    EXPECT_EQ(grid.edgesAt(grid.allEdges, 0, 2, 3), 1);
    EXPECT_EQ(grid.edgesAt(grid.lowValueEdges, 0, 2, 3), 1);
    EXPECT_EQ(grid.edgesAt(grid.allEdges, 0, 5, 1), 4);
    EXPECT_EQ(grid.edgesAt(grid.layeredEdges, 0, 5, 1), 0);
    EXPECT_EQ(grid.edgesAt(grid.allEdges, 0, 4, 6), 2);
    EXPECT_EQ(grid.edgesAt(grid.lowValueEdges, 0, 4, 6), 0);
    // Fences are keyed by level, i, j and edge bit, and hold the layer value as unsigned.
    EXPECT_EQ(grid.fences.at({0, 4, 6, 2}), 0x0ABC0000u);
    // Index 40 is far outside the 8 tiles and reads as no edge.
    EXPECT_EQ(grid.edgesAt(grid.allEdges, 0, 40, 6), 0);
    EXPECT_TRUE(WallEdgeGrid::fromLot(content::Lot{}).allEdges.empty());
}

TEST(WallEdgeGrid, AdjacencyAndWallsInside) {
    const auto grid = WallEdgeGrid::fromLot(lotWithWalls());
    // Need bit 1 names the tile's low-i side at rotation 2, another side at rotation 0.
    EXPECT_EQ(grid.adjacencyRefusal(1, 2, 2, 0, 2, false, false, {}), std::nullopt);
    const auto other = grid.adjacencyRefusal(1, 2, 2, 0, 0, false, false, {});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->first, 7);
    EXPECT_EQ(grid.adjacencyRefusal(1, 3, 3, 0, 2, true, false, {})->first, 1);
    // A side that must stay free of walls: 8.
    EXPECT_EQ(grid.adjacencyRefusal(0x100, 2, 2, 0, 2, false, false, {})->first, 8);
    // Fence mode: the needed fence must pass the fence test.
    const auto fence = grid.adjacencyRefusal(0x1000 | 8, 4, 6, 0, 2, false, false,
                                             [](std::uint32_t guid) { return guid == 0x0ABC0000u; });
    const auto lowFence =
        grid.adjacencyRefusal(0x1000 | 8, 4, 6, 0, 2, false, false, [](std::uint32_t) { return false; });
    // The two calls differ in the fence test alone: one accepts the id of the fence on tile (4,
    // 6), the other rejects everything. Exactly one of them must be refused.
    EXPECT_NE(fence.has_value(), lowFence.has_value());

    // The wall at i = 2 crosses the rectangle from j 2.2 to 2.8, and the answer is the middle of
    // that stretch, (2, 2.5).
    EXPECT_EQ(grid.wallInside({1.5f, 2.2f, 2.5f, 2.8f}, 0, false), (std::pair<float, float>{2, 2.5f}));
    EXPECT_FALSE(grid.wallInside({2.0f, 2.0f, 3.0f, 3.0f}, 0, false)); // lies on the edge only
    EXPECT_FALSE(grid.wallInside({1.5f, 2.2f, 2.5f, 2.8f}, 1, false));
    EXPECT_EQ(adjacentEdges(1, 2, 2, 2), (std::vector<std::array<int, 4>>{{2, 2, 2, 3}}));
}

} // namespace
} // namespace ts2::sim
