/*
 * Turns floor numbers into level indices, tests points against bands along the world's edges, and
 * keeps the derived wall data of a lot in step with `wallGraphs`. The index functions measure from
 * the lowest level of `wallGraph`, so their results shift when that graph is replaced.
 * syncFromElements copies graphs out of the map and rebuilds `wallLayer` through carryWallLayer;
 * it has to run again after the map changes. withoutBasementLevels cuts a copy and leaves its
 * argument as it was.
 */
#include "content/lot.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace ts2::content {

namespace {

constexpr std::int64_t kLevelLimit = 1000;

int clampLevel(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, -kLevelLimit, kLevelLimit));
}

// The graph's lowest floor, read from a graph that may be absent.
std::int64_t lowestLevelOf(const std::optional<lotrecords::WallGraph>& graph) { return graph ? graph->lowestLevel : 0; }

const lotrecords::LevelGrid* referenceGrid(const Lot& lot) {
    const auto it = lot.levelGrids.find(kReferenceLevelGrid);
    return it == lot.levelGrids.end() ? nullptr : &it->second;
}

// False without a reference grid too, so callers then use their fallback: 0 for the ground level,
// -1 for the top one.
bool isStoredLevel(const Lot& lot, int index) {
    const auto* grid = referenceGrid(lot);
    return grid && index >= 0 && static_cast<std::uint32_t>(index) < grid->levelCount;
}

} // namespace

// `bands` is a set of bits, each choosing a strip by its distance from the edge: 4 is 12 to 20, 2
// is 8 to 12, 1 is 0 to 8. Edges 0 and 3 count back from the maximum, 1 and 2 up from coordinate
// 0. With maxX 127, edge 0 and bit 4, t is 128 - 12 = 116, so x from 108 to 116 passes.
bool WorldBounds::inEdgeBand(std::optional<std::uint8_t> edge, double x, double y, int bands) const {
    if (!edge || !std::isfinite(x) || !std::isfinite(y)) return false;
    if (x < minX || y < minY || x > double(maxX) + 1 || y > double(maxY) + 1) return false;
    const auto inBand = [&](double a, double b) {
        switch (*edge) {
        case 0: {
            const double t = std::trunc(double(maxX) + 1 - a);
            return t - b <= x && x <= t;
        }
        case 1: return a <= y && y <= a + b;
        case 2: return a <= x && x <= a + b;
        case 3: {
            const double t = std::trunc(double(maxY) + 1 - a);
            return t - b <= y && y <= t;
        }
        default: return false;
        }
    };
    // The last test runs with the band chosen last, which is (0, 0) when none was.
    double a = 0, b = 0;
    if (bands & 4) {
        a = 12, b = 8;
        if (inBand(a, b)) return true;
    }
    if (bands & 2) {
        a = 8, b = 4;
        if (inBand(a, b)) return true;
    }
    // With no bit set the strip has no width, and only a point exactly on the edge line passes.
    if (bands & 1) a = 0, b = 8;
    return inBand(a, b);
}

int Lot::levelIndex(std::int64_t floor) const {
    // Floors come from saved data; clamping before subtracting keeps this free of overflow.
    const std::int64_t f = std::clamp<std::int64_t>(floor, -(std::int64_t(1) << 40), std::int64_t(1) << 40);
    // With a lowest level of -2, floor 1 has index 3. Without a wall graph the lowest level counts
    // as 0.
    return clampLevel(f - lowestLevelOf(wallGraph));
}

int Lot::objectLevelIndex(int objectLevel) const {
    // Widened to 64 bits first, so the smallest int can't overflow. With a lowest level of -1,
    // object level 1 is floor 0 and gets index 1.
    return clampLevel(std::int64_t(objectLevel) - 1 - lowestLevelOf(wallGraph));
}

int Lot::groundLevelIndex() const {
    const int index = clampLevel(-lowestLevelOf(wallGraph));
    return isStoredLevel(*this, index) ? index : 0;
}

int Lot::storedLevelIndex() const {
    if (!worldBounds) return -1;
    const int index = levelIndex(worldBounds->maxLevel);
    return isStoredLevel(*this, index) ? index : -1;
}

// Without the lot's own graph nothing changes. It is copied first because carryWallLayer needs it
// as its target; any other graph missing from the map leaves the earlier copy in place.
void Lot::syncFromElements() {
    const auto lotGraph = wallGraphs.find(kLotWallGraph);
    if (lotGraph == wallGraphs.end()) return;
    wallGraph = lotGraph->second;
    for (const std::uint32_t instance : {7u, 6u}) {
        const auto it = wallGraphs.find(instance);
        if (it != wallGraphs.end()) roomWallGraphs[instance] = it->second;
    }
    // Starts from the entries as read, whose wall ids belong to this graph, and not from the last
    // result, so repeated calls don't lose entries.
    if (const auto all = wallGraphs.find(kAllWallsGraph); all != wallGraphs.end())
        wallLayer = carryWallLayer(wallLayerAsRead, all->second, *wallGraph);
    if (const auto stage = wallGraphs.find(kStageSideGraph); stage != wallGraphs.end()) stageWallGraph = stage->second;
}

void Lot::addMissingLayerWallGraphs(std::span<const std::uint32_t> failedInstances) {
    const auto all = wallGraphs.find(kAllWallsGraph);
    if (all == wallGraphs.end()) return;
    lotrecords::WallGraph empty = all->second;
    empty.lastWords = {0, 0};
    empty.nodes.clear();
    empty.values = {0};
    empty.walls.clear();
    for (const std::uint32_t id : kWallLayerIds) {
        if (wallGraphs.count(id)) continue;
        // A failed layer stays absent on purpose: reencodeBuildResource then refuses to save,
        // where an empty graph would replace the stored walls.
        if (std::find(failedInstances.begin(), failedInstances.end(), id) != failedInstances.end()) continue;
        wallGraphs.emplace(id, empty);
    }
}

// Wall ids differ between graphs, so entries are matched by place: an entry for source wall 7 that
// lies where target wall 3 does comes out as a copy with wallId 3. The result follows the order of
// the target's walls.
std::vector<lotrecords::WallLayerEntry> carryWallLayer(std::span<const lotrecords::WallLayerEntry> entries,
                                                       const lotrecords::WallGraph& source,
                                                       const lotrecords::WallGraph& target) {
    std::unordered_map<std::int32_t, const lotrecords::WallLayerEntry*> byWall;
    byWall.reserve(entries.size());
    for (const auto& entry : entries) byWall.emplace(entry.wallId, &entry); // the first one counts

    const auto sourceNodes = lotrecords::indexWallNodes(source);
    const auto targetNodes = lotrecords::indexWallNodes(target);

    std::map<lotrecords::WallKey, const lotrecords::WallLayerEntry*> byPlace;
    for (const auto& wall : source.walls) {
        const auto key = lotrecords::wallKey(wall, sourceNodes);
        if (!key) continue;
        const auto entry = byWall.find(wall.id);
        if (entry != byWall.end()) byPlace.emplace(*key, entry->second); // the first one stays
    }

    std::vector<lotrecords::WallLayerEntry> carried;
    for (const auto& wall : target.walls) {
        const auto key = lotrecords::wallKey(wall, targetNodes);
        if (!key) continue;
        const auto entry = byPlace.find(*key);
        if (entry == byPlace.end()) continue;
        carried.push_back(*entry->second);
        carried.back().wallId = wall.id;
    }
    return carried;
}

Lot withoutBasementLevels(const Lot& lot) {
    Lot copy = lot;
    const auto* reference = referenceGrid(lot);
    // The number of levels below floor 0. With a lowest level of -2 and 5 stored levels, 2 go and
    // 3 stay; a cut that would take none or all of them returns the plain copy.
    const std::int64_t d = clampLevel(-lowestLevelOf(lot.wallGraph));
    if (!reference || d <= 0 || d >= std::int64_t(reference->levelCount)) return copy;
    const std::uint32_t n = reference->levelCount;
    const auto cut = static_cast<std::size_t>(d);

    for (auto& [instance, grid] : copy.levelGrids) {
        if (grid.levelCount != n) continue;
        // Levels are stored from the lowest up, so the basement is at the front: 2 levels of 64 by
        // 64 cells at 4 bytes are 32768 bytes. The minimum keeps a short grid from being erased
        // past its end.
        const std::size_t bytes = std::min(grid.cells.size(), cut * grid.sizeX * grid.sizeY * grid.bytesPerCell);
        grid.cells.erase(grid.cells.begin(), grid.cells.begin() + static_cast<std::ptrdiff_t>(bytes));
        grid.levelCount = n - static_cast<std::uint32_t>(cut);
    }
    for (auto& [instance, grid] : copy.listGrids) {
        if (grid.levelCount != n) continue;
        const std::size_t lists = std::min(grid.lists.size(), cut * grid.sizeX * grid.sizeY);
        grid.lists.erase(grid.lists.begin(), grid.lists.begin() + static_cast<std::ptrdiff_t>(lists));
        grid.levelCount = n - static_cast<std::uint32_t>(cut);
    }
    // `wallGraphs` itself keeps its basement, so syncFromElements on the copy would bring the
    // uncut graphs back.
    if (copy.wallGraph) copy.wallGraph->dropBasementLevels();
    for (auto& [instance, graph] : copy.roomWallGraphs) graph.dropBasementLevels();
    if (copy.stageWallGraph) copy.stageWallGraph->dropBasementLevels();
    std::erase_if(copy.fencePosts, [](const lotrecords::FencePost& post) { return post.level < 0; });
    return copy;
}

} // namespace ts2::content
