/*
 * Turns a byte string into a lot, with a wall manager and a terrain editor that work on it. Input
 * hands out the bytes one by one, and BuildLot's constructor takes them in a fixed order: size,
 * levels and options, then grid writes, walls and objects. Places are reduced to a small range
 * that reaches a little past the lot, so its edges and the outside come up often. The editor finds
 * objects through a lookup into the objects map, and snapshot() gives the grid bytes to compare
 * around an edit.
 */
#pragma once
// A small lot for the build rules' fuzz targets, made from the input: its size and levels, which
// grids it has (some with cells of the wrong size), corner heights and pond water, walls, fences
// and arches through the wall manager, and objects on tiles.

#include "content/build_catalog.hpp"
#include "content/lot.hpp"
#include "content/terrain_edit.hpp"
#include "content/wall_manager.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace fuzzlot {

using namespace ts2;

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    // Past the end each byte is 0, so a lot can be built from any input, even an empty one.
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    bool done() const { return at >= size; }
    float raw() {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= std::uint32_t(byte()) << (8 * i);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Mostly quarter steps around the ground; 0xFF reads four raw bytes (no numbers, far values).
    float height() {
        const std::uint8_t b = byte();
        // Byte 144 gives 4.0; the range is -32.0 to 31.5.
        return b == 0xFF ? raw() : (float(b) - 128.0f) / 4.0f;
    }
    float coordinate() {
        const std::uint8_t b = byte();
        // From -2 to 11, while the lot's corners end at 9 at most, so both sides can be missed.
        return b == 0xFF ? raw() : float(b % 14) - 2.0f;
    }
    std::int32_t corner() { return std::int32_t(byte() % 14) - 2; }
    // From -2 to 3; the lot's own levels lie within -1 to 2.
    std::int32_t level() { return std::int32_t(byte() % 6) - 2; }
};

inline lotrecords::LevelGrid levelGrid(std::uint32_t sx, std::uint32_t sy, std::uint32_t levels, std::size_t bytes) {
    lotrecords::LevelGrid g;
    g.sizeX = sx;
    g.sizeY = sy;
    g.levelCount = levels;
    g.bytesPerCell = bytes;
    // The first factor is widened so that the whole product is computed in size_t.
    g.cells.assign(std::size_t(sx) * sy * levels * bytes, std::byte{0});
    return g;
}

// Ids 100 and 104 are the only fences; any other id gives nullopt.
inline std::optional<content::WallManager::Fence> fence(std::uint32_t id) {
    if (id == 100) return content::WallManager::Fence{false, 2, 1.0f, false, false};
    if (id == 104) return content::WallManager::Fence{true, 0, 1.0f, true, false};
    return std::nullopt;
}

// Must stay where it was built: walls holds pointers into lot, and the editor's lookup captures
// this. The member order matters too, as edit and walls are destroyed before the lot they use.
struct BuildLot {
    content::Lot lot;
    content::BuildCatalog catalog;
    std::unique_ptr<content::WallManager> walls;
    content::TerrainChanges changes;
    std::map<std::tuple<int, int, int>, std::vector<content::TerrainObject>> objects;
    std::unique_ptr<content::TerrainEdit> edit;

    explicit BuildLot(Input& in) {
        // 2 to 9 tiles a side.
        const int tx = 2 + in.byte() % 8, ty = 2 + in.byte() % 8;
        const int minLevel = -(in.byte() % 2), maxLevel = in.byte() % 3;
        const std::uint8_t grids = in.byte(), options = in.byte();
        lot.worldBounds = content::WorldBounds{0, 0, minLevel, tx - 1, ty - 1, maxLevel};
        if (options & 1) lot.worldBounds.reset();
        const auto levels = std::uint32_t(maxLevel - minLevel + 1);
        // Grids hold corners, one more a side than tiles: 2 by 3 tiles on two levels need 3 * 4 *
        // 2 = 24 cells.
        const auto sx = std::uint32_t(tx + 1), sy = std::uint32_t(ty + 1);
        for (const std::uint32_t id : content::kWallLayerIds) {
            lotrecords::WallGraph g;
            g.typeId = lotrecords::kWallGraphType;
            g.version = 3;
            g.className = "cWallGraph";
            g.tilesX = tx;
            g.tilesY = ty;
            g.levelCount = std::int32_t(levels);
            g.lowestLevel = static_cast<std::int8_t>(minLevel);
            g.values = {0};
            lot.wallGraphs[id] = g;
        }
        // A copy made before any wall is added; the wall manager is given wallGraphs, not this.
        lot.wallGraph = lot.wallGraphs[content::kLotWallGraph];
        // Bit 7 gives the grids of bits 0..3 a cell size of their own, which turns their rules off.
        const std::size_t wrong = (grids & 0x80) ? 3 : 0;
        if (grids & 1) lot.levelGrids[1] = levelGrid(sx, sy, levels, wrong ? wrong : 4);
        if (grids & 2) lot.levelGrids[0] = levelGrid(sx, sy, levels, wrong ? wrong : 8);
        if (grids & 4) lot.levelGrids[20] = levelGrid(sx, sy, levels, wrong ? wrong : 16);
        // One byte a cell whatever the value of wrong, unlike the three grids above.
        if (grids & 8) lot.levelGrids[3] = levelGrid(sx, sy, levels, 1);
        if (grids & 16) lot.levelGrids[21] = levelGrid(sx, sy, levels, 4);
        if (grids & 32) lot.levelGrids[27] = levelGrid(sx, sy, levels, 8);
        if (grids & 64) {
            lotrecords::TileGrid water;
            water.width = sx;
            water.height = sy;
            water.bytesPerCell = 4;
            water.cells.assign(std::size_t(sx) * sy * 4, std::byte{0});
            lot.tileGrids[15222] = water;
        }
        for (const std::uint32_t id : {9u, 10u, 11u}) lot.levelGrids[id] = levelGrid(sx, sy, levels, 8);
        // Heights and grid bytes: a count of (grid, cell, byte values) runs.
        const int writes = in.byte();
        for (int k = 0; k < writes && !in.done(); ++k) {
            const std::uint8_t which = in.byte();
            const std::size_t cell = in.byte();
            if (which % 3 == 0) {
                auto it = lot.levelGrids.find(1);
                // Leaves before the height is read, so a skipped run takes two bytes and the next
                // one starts at what would have been its height.
                if (it == lot.levelGrids.end() || it->second.bytesPerCell != 4) continue;
                const float h = in.height();
                // Drops cells past the end: a grid of 9 cells has 36 bytes, so cell 8 fits and
                // cell 9 does not.
                if ((cell + 1) * 4 <= it->second.cells.size()) std::memcpy(it->second.cells.data() + cell * 4, &h, 4);
            } else if (which % 3 == 1) {
                auto it = lot.tileGrids.find(15222);
                if (it == lot.tileGrids.end()) continue;
                const float w = in.height();
                if ((cell + 1) * 4 <= it->second.cells.size()) std::memcpy(it->second.cells.data() + cell * 4, &w, 4);
            } else {
                static constexpr std::uint32_t kIds[] = {0, 3, 20, 21, 27};
                auto it = lot.levelGrids.find(kIds[(which / 3) % 5]);
                // Read before the grid is checked, so this kind of run takes three bytes either
                // way.
                const std::uint8_t value = in.byte();
                if (it == lot.levelGrids.end()) continue;
                // With which 50 and cell 10 the grid is kIds[1], that is 3, and the byte is 10 * 3
                // + 3 = 33.
                const std::size_t at = cell * 3 + (which / 16);
                if (at < it->second.cells.size()) it->second.cells[at] = std::byte{value};
            }
        }
        catalog.wallStyles[1] = {};
        content::WallStyle loose;
        loose.requiresFlatBottom = loose.requiresFlatTop = false;
        catalog.wallStyles[5] = loose;
        catalog.wallStyles[0x10000] = {};
        catalog.fenceArchIds.insert(200);
        walls = std::make_unique<content::WallManager>(lot.wallGraphs, lot.levelGrids, lot.wallLayerAsRead,
                                                       lot.wallPatternMap, lot.worldBounds, catalog);
        // The fence lookup and the lists are connected before the first add below, so all walls
        // are added with them in place.
        walls->fenceLookup = fence;
        walls->fencePosts = &lot.fencePosts;
        walls->stageEntries = &lot.stageWallLayer;
        walls->archEntries = &lot.archWallLayer;
        walls->stagePatterns = &lot.stagePatternMap;
        // Three wall styles, the two ids fence() knows, and the arch id put in the catalog above.
        static constexpr std::uint32_t kTypes[] = {1, 5, 0x10000, 100, 104, 200};
        const int wallCount = in.byte() % 16;
        for (int k = 0; k < wallCount && !in.done(); ++k) {
            const std::uint32_t type = kTypes[in.byte() % 6];
            // Braces fix the reading order from left to right, so the same input gives the same
            // wall with any compiler.
            const content::WallSegment s{in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(),
                                         in.level()};
            walls->add(type, "a", "b", s);
        }
        const int objectCount = in.byte() % 8;
        for (int k = 0; k < objectCount && !in.done(); ++k) {
            content::TerrainObject o;
            const int x = in.corner(), y = in.corner(), level = in.level();
            o.isPerson = in.byte() & 1;
            o.word106 = std::uint16_t(in.byte() << 5);
            o.word98 = in.byte() & 1;
            o.word77 = std::uint16_t(in.byte() << 4);
            o.footprintFlag = in.byte() & 1;
            o.objectType = in.byte() % 13;
            // Adds 0 to 0.75, so the object stays on the tile it is stored under: x 3 with byte 6
            // gives 3.5.
            o.x = float(x) + float(in.byte() % 4) / 4.0f;
            o.y = float(y) + float(in.byte() % 4) / 4.0f;
            o.facing = in.byte() % 8;
            o.base = in.height();
            o.passOver = in.byte() & 1;
            const int rects = in.byte() % 3;
            for (int r = 0; r < rects; ++r)
                o.footprint.push_back({in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()});
            objects[{x, y, level}].push_back(o);
        }
        std::optional<std::uint8_t> edge;
        // These bits overlap those tested below: options 18 gives edge 4 and also sets
        // quarterSupported.
        if (options & 2) edge = std::uint8_t((options >> 2) % 5);
        edit = std::make_unique<content::TerrainEdit>(
            lot, *walls, catalog,
            [this](int x, int y, int level) {
                // Uses find, so asking about an empty tile does not add an entry to the map.
                const auto it = objects.find({x, y, level});
                return it == objects.end() ? std::vector<content::TerrainObject>{} : it->second;
            },
            changes, edge);
        if (options & 16) edit->quarterSupported = [](const content::TileQuarter& q) { return (q.x + q.y) % 2 == 0; };
        if (options & 32) edit->tileHasFloor = [](const content::TerrainCorner& c) { return c.x == c.y; };
    }

    // The bytes every edit may touch.
    std::vector<std::byte> snapshot() const {
        // Holds neither ids nor sizes, so two snapshots compare cell by cell only while no grid is
        // added, removed or resized. Walls are not part of it.
        std::vector<std::byte> out;
        for (const auto& [id, g] : lot.levelGrids) out.insert(out.end(), g.cells.begin(), g.cells.end());
        for (const auto& [id, g] : lot.tileGrids) out.insert(out.end(), g.cells.begin(), g.cells.end());
        return out;
    }
};

} // namespace fuzzlot
