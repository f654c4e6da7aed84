/*
 * Builds a small lot in memory and connects it to a wall manager and a terrain edit. The
 * constructor fills the grids and then calls open(), which makes the two working objects; a test
 * that replaces the bounds calls open() again. Edits made through the edit leave their records in
 * the shared change list, while the set functions write bytes straight into the grids, unseen by
 * undo. Level grids are addressed by world corner minus the lowest corner, but the water grid by
 * the world corner itself.
 */
#pragma once
// A small lot that is not square for terrain edits: a height grid of every level (a storey of
// 3.0 each), a dry pond water grid, empty wall layers with a wall manager, and objects per tile
// for the rules to ask about.

#include "content/terrain_edit.hpp"
#include "content/terrain_grids.hpp"
#include "lot_fixture.hpp"

#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace ts2::test {

inline constexpr std::uint32_t kSteepWall = 0x10000; // a stored type the slope check looks at
inline constexpr std::uint32_t kLooseWall = 5;       // needs no level ground at all

// The edit is declared last and so destroyed first, while the data it was given still exists. A
// lot must stay where it was built, because the object lookup made in open() keeps a pointer to
// it.
struct TerrainLot {
    content::Lot lot;
    content::BuildCatalog catalog = testCatalog();
    std::unique_ptr<content::WallManager> walls;
    content::TerrainChanges changes;
    // The key is x, y and level of a tile. The map is read at each question, so entries may be
    // added after open().
    std::map<std::tuple<int, int, int>, std::vector<content::TerrainObject>> objects;
    std::unique_ptr<content::TerrainEdit> edit;

    // Tiles minX .. minX + tilesX - 1 and likewise for y; levels minLevel .. maxLevel.
    TerrainLot(int tilesX = 8, int tilesY = 5, int minLevel = -1, int maxLevel = 2, int minX = 0, int minY = 0) {
        // The maximum is the last tile, not the last corner: 6 tiles from x = 2 give tiles 2..7
        // and corners 2..8.
        lot.worldBounds = content::WorldBounds{minX, minY, minLevel, minX + tilesX - 1, minY + tilesY - 1, maxLevel};
        const int levels = maxLevel - minLevel + 1;
        for (const std::uint32_t id : content::kWallLayerIds) {
            auto g = emptyWallGraph(tilesX, levels);
            g.tilesY = tilesY;
            g.lowestLevel = static_cast<std::int8_t>(minLevel);
            lot.wallGraphs[id] = g;
        }
        // This copy has to follow the loop, which fills the layer it is taken from.
        lot.wallGraph = lot.wallGraphs[content::kLotWallGraph];
        // Grids hold corners, so each side is one longer than the tiles. The helper takes a single
        // side length; the y size is set afterwards and the cells are sized again to match.
        const auto grid = [&](std::size_t bytes) {
            auto g = emptyLevelGrid(std::uint32_t(tilesX + 1), std::uint32_t(levels), bytes);
            g.sizeY = std::uint32_t(tilesY + 1);
            g.cells.assign(std::size_t(tilesX + 1) * std::size_t(tilesY + 1) * std::size_t(levels) * bytes,
                           std::byte{0});
            return g;
        };
        lot.levelGrids[content::grids::kHeightGrid] = grid(4);
        for (const std::uint32_t id : {9u, 10u, 11u}) lot.levelGrids[id] = grid(8);
        lot.levelGrids[content::grids::kPlatformGrid] = grid(16);
        // With all bytes 0xFF every 32-bit part of a platform cell reads -1.
        std::fill(lot.levelGrids[20].cells.begin(), lot.levelGrids[20].cells.end(), std::byte{0xFF});
        for (int l = minLevel; l <= maxLevel; ++l)
            for (int x = minX; x <= minX + tilesX; ++x)
                for (int y = minY; y <= minY + tilesY; ++y) setHeight(x, y, l, 3.0f * float(l));
        // The grid starts at world 0, so it also needs room for the columns before the lot: 6
        // tiles from x = 2 give a width of 9. A negative lowest corner would not fit.
        lotrecords::TileGrid water;
        water.width = std::uint32_t(minX + tilesX + 1);
        water.height = std::uint32_t(minY + tilesY + 1);
        water.bytesPerCell = 4;
        water.cells.assign(std::size_t(water.width) * water.height * 4, std::byte{0});
        lot.tileGrids[content::grids::kPondWaterGrid] = water;
        // At -5.0 the water lies under the ground at 0 and even under the basement at -3.0.
        for (int x = 0; x < int(water.width); ++x)
            for (int y = 0; y < int(water.height); ++y) setWater(x, y, -5.0f);
        catalog.wallStyles[kSteepWall] = {};
        content::WallStyle loose;
        loose.requiresFlatBottom = loose.requiresFlatTop = false;
        catalog.wallStyles[kLooseWall] = loose;
        open();
    }

    // The change list is kept, so earlier records survive a second call. The walls come first
    // because the edit is built on them.
    void open(std::optional<std::uint8_t> edge = std::nullopt) {
        walls = std::make_unique<content::WallManager>(lot.wallGraphs, lot.levelGrids, lot.wallLayerAsRead,
                                                       lot.wallPatternMap, lot.worldBounds, catalog);
        walls->fenceLookup = testFence;
        walls->fencePosts = &lot.fencePosts;
        walls->stageEntries = &lot.stageWallLayer;
        walls->archEntries = &lot.archWallLayer;
        walls->stagePatterns = &lot.stagePatternMap;
        edit = std::make_unique<content::TerrainEdit>(
            lot, *walls, catalog,
            [this](int x, int y, int level) {
                const auto it = objects.find({x, y, level});
                return it == objects.end() ? std::vector<content::TerrainObject>{} : it->second;
            },
            changes, edge);
    }

    // Takes world corners. The bounds and the height grid must exist, so this cannot be used after
    // a test has removed them.
    std::span<std::byte> heightCellAt(int x, int y, int level) {
        const auto& b = *lot.worldBounds;
        return lot.levelGrids.at(1).mutableCell(lot.levelIndex(level), x - b.minX, y - b.minY);
    }
    void setHeight(int x, int y, int level, float h) {
        const auto cell = heightCellAt(x, y, level);
        std::memcpy(cell.data(), &h, 4);
    }
    float height(int x, int y, int level) {
        float h;
        std::memcpy(&h, heightCellAt(x, y, level).data(), 4);
        return h;
    }
    // For a width of 9, corner (5, 3) starts at byte (3 * 9 + 5) * 4 = 128. The index is not
    // checked.
    void setWater(int x, int y, float w) {
        auto& g = lot.tileGrids.at(content::grids::kPondWaterGrid);
        std::memcpy(g.cells.data() + (std::size_t(y) * g.width + std::size_t(x)) * 4, &w, 4);
    }
    float water(int x, int y) {
        auto& g = lot.tileGrids.at(content::grids::kPondWaterGrid);
        float w;
        std::memcpy(&w, g.cells.data() + (std::size_t(y) * g.width + std::size_t(x)) * 4, 4);
        return w;
    }
    // Creates the grid with zeroed cells if the lot lacks it; the cell size matters just in that
    // case. The offset plus the value's size must stay within the cell.
    void setCell(std::uint32_t grid, std::size_t bytes, int x, int y, int level, std::size_t at, const void* value,
                 std::size_t size) {
        auto it = lot.levelGrids.find(grid);
        if (it == lot.levelGrids.end()) {
            const auto& b = *lot.worldBounds;
            auto g =
                emptyLevelGrid(std::uint32_t(b.maxX - b.minX + 2), std::uint32_t(b.maxLevel - b.minLevel + 1), bytes);
            g.sizeY = std::uint32_t(b.maxY - b.minY + 2);
            g.cells.assign(std::size_t(g.sizeX) * g.sizeY * g.levelCount * bytes, std::byte{0});
            it = lot.levelGrids.emplace(grid, g).first;
        }
        const auto& b = *lot.worldBounds;
        const auto cell = it->second.mutableCell(lot.levelIndex(level), x - b.minX, y - b.minY);
        std::memcpy(cell.data() + at, value, size);
    }
    void setPlatform(int x, int y, int level, std::int32_t value) {
        for (std::size_t q = 0; q < 4; ++q) setCell(20, 16, x, y, level, 4 * q, &value, 4);
    }

    // The bytes of every grid a terrain edit may touch.
    std::pair<std::vector<std::byte>, std::vector<std::byte>> snapshot() const {
        // Copies the bytes, so later edits do not alter a snapshot already taken.
        return {lot.levelGrids.at(1).cells, lot.tileGrids.at(content::grids::kPondWaterGrid).cells};
    }
};

// The list lives inside this call, so the check must not keep the pointer.
inline std::vector<content::BuildRefusal> refusalsOf(auto&& check) {
    std::vector<content::BuildRefusal> list;
    check(&list);
    return list;
}

} // namespace ts2::test
