/*
 * Builds lot packages in memory from lot structures, for tests that read or save them. The record
 * functions turn one structure into record bytes, LotPackage collects them in order, and the list
 * then goes to buildPackage, either directly or through write(), which puts the result into a
 * file. Nothing is checked or merged on the way, so tests can add broken, duplicate or unrelated
 * records next to good ones.
 */
#pragma once
// Lot packages built in tests from the record writers, written to a temporary folder.

#include "content/lot.hpp"
#include "content/lot_reader.hpp"
#include "formats/lot_grid.hpp"
#include "formats/lot_layers.hpp"
#include "formats/object_module.hpp"
#include "formats/wall_graph.hpp"
#include "support/package_builder.hpp"
#include "support/temp_folder.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace ts2::test {

// The header takes 64 + 4 + 4 + 1 + 8 = 81 bytes, where the 8 is the length of the name, and six
// 4-byte numbers follow, 105 bytes in all. Both minimums and the lowest level come before the
// maximums. Tests cut and patch the record at fixed offsets, so a layout change breaks them.
inline std::vector<std::byte> worldBoundsRecord(const content::WorldBounds& b) {
    ByteBuilder r;
    r.zeros(64).u32(content::kWorldBoundsType).u32(1).u8(8).raw("cWorldDB");
    r.i32(b.minX).i32(b.minY).i32(b.minLevel).i32(b.maxX).i32(b.maxY).i32(b.maxLevel);
    return r.bytes;
}

// bytesPerCell isn't passed on; the record is made from the three sizes and the raw cells.
inline std::vector<std::byte> levelGridRecord(const lotrecords::LevelGrid& g) {
    return lotrecords::writeGrid({true, g.sizeX, g.sizeY, g.levelCount, g.cells});
}

struct LotPackage {
    std::vector<RawResource> resources;

    // Appends without looking for an equal key, so a second put leaves both records in the package
    // in call order. Returns the package for chaining.
    LotPackage& put(std::uint32_t type, std::uint32_t instance, std::vector<std::byte> bytes) {
        resources.push_back({{type, 0xFFFFFFFF, instance, 0}, std::move(bytes)});
        return *this;
    }

    // Every record of the lot's build state that the wall editor changes.
    LotPackage& putBuildState(const content::Lot& lot) {
        // World bounds are written only when set, while the layers, maps and fence posts below go
        // in even when empty. An emptyLot therefore gives 1 + 12 + 5 + 3 + 3 + 1 = 25 records.
        if (lot.worldBounds) put(content::kWorldBoundsType, 1, worldBoundsRecord(*lot.worldBounds));
        for (const auto& [id, graph] : lot.wallGraphs)
            put(lotrecords::kWallGraphType, id, lotrecords::writeWallGraph(graph));
        for (const auto& [id, grid] : lot.levelGrids) put(lotrecords::kLevelGridType, id, levelGridRecord(grid));
        put(lotrecords::kWallLayerType, 4, lotrecords::writeWallLayer(lot.wallLayerAsRead));
        put(lotrecords::kWallLayerType, 18, lotrecords::writeWallLayer(lot.archWallLayer));
        put(lotrecords::kWallLayerType, 29, lotrecords::writeWallLayer(lot.stageWallLayer));
        put(lotrecords::kStringMapType, 13, lotrecords::writeStringMap(lot.wallPatternMap));
        put(lotrecords::kStringMapType, 14, lotrecords::writeStringMap(lot.floorPatternMap));
        put(lotrecords::kStringMapType, 30, lotrecords::writeStringMap(lot.stagePatternMap));
        put(lotrecords::kFencePostLayerType, 1, lotrecords::writeFencePostLayer(lot.fencePosts));
        return *this;
    }

    // Leaves the package unchanged, so a test can add records and write it again under another
    // name.
    std::filesystem::path write(const TempFolder& folder, const std::string& name = "N001_Lot1.package") const {
        const auto path = folder / name;
        writeFile(path, buildPackage(resources));
        return path;
    }
};

} // namespace ts2::test
