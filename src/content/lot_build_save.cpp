/*
 * Writes a lot's walls, floors, fences and patterns back into a package image. putLotBuildData
 * works in two phases: it first encodes every replacement and addition aside, using
 * reencodeBuildResource for the records already there, and only then moves them into the image. A
 * failure while encoding therefore leaves the image's records as they were and reaches the caller
 * as a SaveError. Records for which the encoder returns nothing keep their stored bytes.
 */
#include "content/lot_build_save.hpp"

#include "content/save_transaction.hpp"
#include "content/unpacked_bytes.hpp"
#include "formats/lot_grid.hpp"
#include "formats/lot_layers.hpp"
#include "formats/wall_graph.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace ts2::content {

namespace {

// The counted form of this tile grid is never rewritten.
constexpr std::uint32_t kCountedTileGrid = 23790;
constexpr std::uint32_t kAllGroups = 0xFFFFFFFF;

bool isWallLayerId(std::uint32_t instance) {
    return std::find(kWallLayerIds.begin(), kWallLayerIds.end(), instance) != kWallLayerIds.end();
}

} // namespace

// Reads the stored record again and swaps only its cells, so whatever else the record holds is
// kept. An unreadable record or a different cell size gives nothing, and the stored one stays.
std::optional<std::vector<std::byte>> reencodeGrid(const dbpf::PackageImage::Resource& resource,
                                                   std::span<const std::byte> cells) {
    const std::vector<std::byte> bytes = sim::unpackedBytes(resource);
    std::optional<lotrecords::GridBytes> grid = lotrecords::readGrid(bytes);
    if (!grid || grid->cells.size() != cells.size()) return std::nullopt;
    grid->cells.assign(cells.begin(), cells.end());
    return lotrecords::writeGrid(*grid);
}

// An empty result means "leave this record alone"; an exception stops the whole save.
std::optional<std::vector<std::byte>> reencodeBuildResource(const dbpf::PackageImage::Resource& resource,
                                                            const Lot& lot) {
    const std::uint32_t instance = resource.key.instance;
    switch (resource.key.type) {
    case lotrecords::kWallGraphType: {
        const auto it = lot.wallGraphs.find(instance);
        if (it != lot.wallGraphs.end()) return lotrecords::writeWallGraph(it->second);
        // A layer graph that is in the package but not in the lot can't be written again. Keeping
        // the old one beside newly written layers would mix two states of the walls, so the save
        // ends here. Graphs of other instances are simply left as stored.
        if (isWallLayerId(instance)) throw std::runtime_error(fmt::format("wall graph {} wasn't read", instance));
        return std::nullopt;
    }
    case lotrecords::kWallLayerType:
        // This record's wall ids refer to graph 24, so it takes the entries as read and not
        // `wallLayer`, whose ids were changed to those of graph 5.
        if (instance == 4) return lotrecords::writeWallLayer(lot.wallLayerAsRead);
        if (instance == 29) return lotrecords::writeWallLayer(lot.stageWallLayer);
        if (instance == 18) return lotrecords::writeWallLayer(lot.archWallLayer);
        return std::nullopt;
    case lotrecords::kStringMapType:
        if (instance == 30) return lotrecords::writeStringMap(lot.stagePatternMap);
        if (instance == 13) return lotrecords::writeStringMap(lot.wallPatternMap);
        if (instance == 14) return lotrecords::writeStringMap(lot.floorPatternMap);
        return std::nullopt;
    case lotrecords::kFencePostLayerType: return lotrecords::writeFencePostLayer(lot.fencePosts);
    case lotrecords::kLevelGridType: {
        const auto it = lot.levelGrids.find(instance);
        if (it == lot.levelGrids.end()) return std::nullopt;
        return reencodeGrid(resource, it->second.cells);
    }
    case lotrecords::kTileGridType: {
        if (instance == kCountedTileGrid) return std::nullopt;
        const auto it = lot.tileGrids.find(instance);
        if (it == lot.tileGrids.end()) return std::nullopt;
        return reencodeGrid(resource, it->second.cells);
    }
    default: return std::nullopt;
    }
}

// Returns how many records were replaced or added. A replacement counts even when its bytes came
// out the same.
unsigned putLotBuildData(dbpf::PackageImage& image, const Lot& lot) {
    std::vector<std::pair<std::size_t, dbpf::PackageImage::Resource>> replacements;
    std::vector<dbpf::PackageImage::Resource> additions;
    try {
        for (std::size_t i = 0; i < image.resources.size(); ++i) {
            // The position is kept with the new record; it stays valid because additions go only
            // at the end.
            if (auto bytes = reencodeBuildResource(image.resources[i], lot))
                replacements.emplace_back(i, dbpf::PackageImage::Resource(image.resources[i].key, std::move(*bytes)));
        }
        const auto has = [&](const dbpf::ResourceKey& key) {
            return std::any_of(image.resources.begin(), image.resources.end(),
                               [&](const auto& r) { return r.key == key; });
        };
        // `write` is called only when the key is missing, since a record that exists was already
        // handled by the loop above.
        const auto add = [&](const dbpf::ResourceKey& key, auto&& write) {
            if (!has(key)) additions.emplace_back(key, write());
        };
        for (const auto& entry : lot.wallGraphs)
            add({lotrecords::kWallGraphType, kAllGroups, entry.first, 0},
                [&] { return lotrecords::writeWallGraph(entry.second); });
        // The side records go with their graph: layer 18 is added only beside graph 19, and layer
        // 29 and string map 30 only beside graph 28.
        if (lot.wallGraphs.contains(19))
            add({lotrecords::kWallLayerType, kAllGroups, 18, 0},
                [&] { return lotrecords::writeWallLayer(lot.archWallLayer); });
        if (lot.wallGraphs.contains(28)) {
            add({lotrecords::kWallLayerType, kAllGroups, 29, 0},
                [&] { return lotrecords::writeWallLayer(lot.stageWallLayer); });
            add({lotrecords::kStringMapType, kAllGroups, 30, 0},
                [&] { return lotrecords::writeStringMap(lot.stagePatternMap); });
        }
        // Reserved while a failure can still be reported. The appends below then never need to
        // reallocate, which could otherwise throw with the image half changed.
        image.resources.reserve(image.resources.size() + additions.size());
        image.dataOrder.reserve(image.dataOrder.size() + additions.size());
    } catch (const std::exception& e) {
        throw SaveError(std::string("the lot's walls, floors and fences can't be saved: ") + e.what());
    }
    // Nothing below can fail: the image changes only once every record was written.
    for (auto& [index, resource] : replacements) image.resources[index] = std::move(resource);
    // The index is taken before the append, when the size equals the new record's position: with
    // 200 records the first addition gets 200, the next 201.
    for (auto& resource : additions) {
        image.dataOrder.push_back(image.resources.size());
        image.resources.push_back(std::move(resource));
    }
    return static_cast<unsigned>(replacements.size() + additions.size());
}

} // namespace ts2::content
