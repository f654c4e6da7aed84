#pragma once
// A small lot for wall editing tests: every wall layer graph empty, the room grids of
// the light, load and placement layers, a stage grid, and a catalog of a few walls.

#include "content/build_catalog.hpp"
#include "content/lot.hpp"
#include "content/wall_manager.hpp"
#include "formats/lot_grid.hpp"
#include "formats/wall_graph.hpp"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace ts2::test {

inline constexpr std::uint32_t kPlainWall = 1;      // every flag, partition
inline constexpr std::uint32_t kRoofWall = 2;       // deleted by the roof tool
inline constexpr std::uint32_t kUnrenderedWall = 3; // not drawn, blocks nothing but placement
inline constexpr std::uint32_t kStageWall = 4;      // a "stageWall" the editor never builds
inline constexpr std::uint32_t kFence = 100;        // post every 2 tiles, height 1
inline constexpr std::uint32_t kTallFence = 101;    // post every tile, height 2
inline constexpr std::uint32_t kLowFence = 102;     // no spacing, height 0.5
inline constexpr std::uint32_t kGreenhouse = 103;
inline constexpr std::uint32_t kHalfWall = 104;
inline constexpr std::uint32_t kArch = 200;

inline lotrecords::WallGraph emptyWallGraph(std::int32_t tiles, std::int32_t levels = 1) {
    lotrecords::WallGraph g;
    g.typeId = lotrecords::kWallGraphType;
    g.version = 3;
    g.className = "cWallGraph";
    g.tilesX = tiles;
    g.tilesY = tiles;
    g.levelCount = levels;
    g.values = {0};
    return g;
}

inline lotrecords::LevelGrid emptyLevelGrid(std::uint32_t tiles, std::uint32_t levels, std::size_t bytesPerCell) {
    lotrecords::LevelGrid g;
    g.typeId = lotrecords::kLevelGridType;
    g.version = 1;
    g.sizeX = g.sizeY = tiles;
    g.levelCount = levels;
    g.bytesPerCell = bytesPerCell;
    g.cells.assign(std::size_t(tiles) * tiles * levels * bytesPerCell, std::byte{0});
    return g;
}

// A lot of tiles × tiles on one level: tiles 0..tiles-1 lie inside its bounds.
inline content::Lot emptyLot(std::int32_t tiles) {
    content::Lot lot;
    lot.worldBounds = content::WorldBounds{0, 0, 0, tiles - 1, tiles - 1, 0};
    for (const std::uint32_t id : content::kWallLayerIds) lot.wallGraphs[id] = emptyWallGraph(tiles);
    lot.wallGraph = lot.wallGraphs[content::kLotWallGraph];
    const auto side = static_cast<std::uint32_t>(tiles + 1);
    lot.levelGrids[0] = emptyLevelGrid(side, 1, 4);
    for (const std::uint32_t id : {9u, 10u, 11u}) lot.levelGrids[id] = emptyLevelGrid(side, 1, 8);
    lot.levelGrids[20] = emptyLevelGrid(side, 1, 16);
    return lot;
}

inline content::BuildCatalog testCatalog() {
    content::BuildCatalog catalog;
    catalog.wallStyles[kPlainWall] = {};
    content::WallStyle roof;
    roof.deleteTool = content::kDeleteRoof;
    catalog.wallStyles[kRoofWall] = roof;
    content::WallStyle unrendered;
    unrendered.rendered = unrendered.blocksLight = unrendered.bearsLoad = false;
    catalog.wallStyles[kUnrenderedWall] = unrendered;
    content::WallStyle stage;
    stage.specialKind = content::kStageWall;
    catalog.wallStyles[kStageWall] = stage;
    catalog.wallStyles[301] = {};
    catalog.fenceArchIds.insert(kArch);
    return catalog;
}

inline std::optional<content::WallManager::Fence> testFence(std::uint32_t id) {
    switch (id) {
    case kFence: return content::WallManager::Fence{false, 2, 1.0f, false, false};
    case kTallFence: return content::WallManager::Fence{false, 1, 2.0f, false, false};
    case kLowFence: return content::WallManager::Fence{false, 0, 0.5f, false, false};
    case kGreenhouse: return content::WallManager::Fence{false, 0, 1.0f, false, true};
    case kHalfWall: return content::WallManager::Fence{true, 0, 1.0f, false, false};
    default: return std::nullopt;
    }
}

// The lot, its catalog and a wall manager over them with every optional member set.
struct EditedLot {
    content::Lot lot;
    content::BuildCatalog catalog = testCatalog();
    std::unique_ptr<content::WallManager> walls;

    explicit EditedLot(content::Lot from) : lot(std::move(from)) { open(); }

    void open() {
        walls = std::make_unique<content::WallManager>(lot.wallGraphs, lot.levelGrids, lot.wallLayerAsRead,
                                                       lot.wallPatternMap, lot.worldBounds, catalog);
        walls->fenceLookup = testFence;
        walls->fencePosts = &lot.fencePosts;
        walls->stageEntries = &lot.stageWallLayer;
        walls->archEntries = &lot.archWallLayer;
        walls->stagePatterns = &lot.stagePatternMap;
    }

    // The room held by a room grid (11 light, 10 load, 9 placement) at a quarter of a tile.
    std::uint16_t room(std::uint32_t grid, int x, int y, int quarter) const {
        const int index = quarter == 1 ? 0 : quarter == 2 ? 1 : quarter == 4 ? 2 : 3;
        return lot.levelGrids.at(grid).u16At(0, x, y, static_cast<std::size_t>(index));
    }

    void setStageQuarter(int x, int y, int quarterIndex) {
        auto cell = lot.levelGrids.at(20).mutableCell(0, x, y);
        const std::uint32_t four = 4;
        std::memcpy(cell.data() + 4 * quarterIndex, &four, 4);
    }
};

inline content::WallSegment seg(float x0, float y0, float x1, float y1, std::int32_t level = 0) {
    return {x0, y0, x1, y1, level};
}

// The unit segments of a closed loop through the given corners, in order.
inline std::vector<content::WallSegment> loop(std::initializer_list<std::pair<int, int>> corners) {
    std::vector<std::pair<int, int>> c(corners);
    std::vector<content::WallSegment> out;
    for (std::size_t i = 0; i < c.size(); ++i) {
        auto [x0, y0] = c[i];
        const auto [x1, y1] = c[(i + 1) % c.size()];
        const int dx = (x1 > x0) - (x1 < x0), dy = (y1 > y0) - (y1 < y0);
        while (x0 != x1 || y0 != y1) {
            out.push_back(seg(float(x0), float(y0), float(x0 + dx), float(y0 + dy)));
            x0 += dx;
            y0 += dy;
        }
    }
    return out;
}

} // namespace ts2::test
