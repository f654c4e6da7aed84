/*
 * Edits the walls, arches and stage sides of a lot on working graphs, one per layer, that the
 * constructor builds from the stored wall graphs. Adding or removing a wall first derives its kind
 * from the fence lookup or the catalog; the kind then decides which layers the edge enters or
 * leaves. An entry list ties the edge's id to its type and two pattern ids, and a counted name map
 * holds the names behind those ids. Entries and names belong to the caller and change at once,
 * while the graphs reach the caller only through writeBack. Because entries are found by edge id,
 * removal handles the entry first and the edge afterwards.
 */
#include "content/wall_manager.hpp"

#include "content/lot.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <set>

namespace ts2::content {

namespace {

// The layers of the editor, each tied to one of the lot's wall graphs (kWallLayerIds).
enum LayerIndex : int {
    // The values index Layers::graphs and, position by position, kWallLayerIds, so reordering one
    // without the other would load and save the wrong graphs. LightRooms to PlacementRooms must
    // stay consecutive, because a room grid's number is the layer index minus LightRooms.
    PartitionWalls = 0,
    LevelRoomWalls = 1,
    RoofWalls = 2,
    Arches = 3,
    LightRooms = 4,
    LoadRooms = 5,
    PlacementRooms = 6,
    AllWalls = 7,
    HalfWalls = 8,
    // No edit here inserts into this layer; remove only looks in it to decide whether a rendered
    // wall's light edge must stay.
    OtherLightWalls = 9,
    StageSides = 10,
    StageHalfWalls = 11,
};

// In the order of LightRooms, LoadRooms and PlacementRooms, so that grid g belongs to layer
// LightRooms + g.
constexpr std::array<std::uint32_t, 3> kRoomGridIds{11, 10, 9}; // light, load, placement
constexpr std::uint32_t kStageGridId = 20;
constexpr std::uint32_t kStageSideType = 301;
// Marks a side without a covering. It also ends the range of ids that addName hands out, so a new
// name never receives it.
constexpr std::uint16_t kNoPattern = 0xFFFF;
// Each new arch entry gets these two fixed ids. They aren't counted in a name map, so removing an
// arch releases nothing.
constexpr std::uint16_t kArchFrontPattern = 601;
constexpr std::uint16_t kArchBackPattern = 21600;
constexpr float kThird = 0.33333334f;

WallSegment reversed(const WallSegment& s) { return {s.x1, s.y1, s.x0, s.y0, s.level}; }

// ---- covering name maps

void addName(lotrecords::StringMap& map, const std::string& name) {
    if (name.empty()) return;
    // A name already in the map gains a use instead of a second id, so walls with the same
    // covering share one id.
    for (auto& [id, entry] : map)
        if (entry.name == name) {
            ++entry.useCount;
            return;
        }
    // Takes the lowest free id: with 0, 1 and 3 in use, the new name gets 2. When no id below
    // kNoPattern is free, nothing is added and idOfName then answers kNoPattern.
    for (std::uint32_t id = 0; id < kNoPattern; ++id)
        if (!map.count(static_cast<std::uint16_t>(id))) {
            map.emplace(static_cast<std::uint16_t>(id), lotrecords::StringMapEntry{name, 1});
            return;
        }
}

// Undoes one use of a name. The last use erases the entry, which frees the id for another name; an
// id missing from the map changes nothing.
void releaseId(lotrecords::StringMap& map, std::uint16_t id) {
    const auto it = map.find(id);
    if (it == map.end()) return;
    if (it->second.useCount < 2) map.erase(it);
    else --it->second.useCount;
}

// The map is keyed by id, so a name has to be searched for. An empty or unknown name gives
// kNoPattern.
std::uint16_t idOfName(const lotrecords::StringMap& map, const std::string& name) {
    if (name.empty()) return kNoPattern;
    for (const auto& [id, entry] : map)
        if (entry.name == name) return id;
    return kNoPattern;
}

// A name that comes back takes its old id when that is free.
std::uint16_t useName(lotrecords::StringMap& map, const std::string& name, std::uint16_t wanted = kNoPattern) {
    // The wanted id is taken only if the name is absent and the id is free. If 7 is wanted but now
    // holds another name, the name gets the lowest free id; if the name already exists under 3,
    // then 3 gains a use and is returned.
    if (!name.empty() && wanted != kNoPattern && idOfName(map, name) == kNoPattern && !map.count(wanted)) {
        map.emplace(wanted, lotrecords::StringMapEntry{name, 1});
        return wanted;
    }
    addName(map, name);
    return idOfName(map, name);
}

// An unknown id gives an empty name, which useName in turn maps to kNoPattern.
std::string nameOfId(const lotrecords::StringMap& map, std::uint16_t id) {
    const auto it = map.find(id);
    return it == map.end() ? std::string() : it->second.name;
}

// ---- wall layer entries, kept in the order of their wall ids read unsigned

void upsert(std::vector<lotrecords::WallLayerEntry>& entries, const lotrecords::WallLayerEntry& entry) {
    // Read unsigned, a negative id sorts after all the non-negative ones: -1 counts as 4294967295.
    // The search here must use the same order as byWallId, or later binary searches would miss
    // entries.
    const auto key = static_cast<std::uint32_t>(entry.wallId);
    const auto it = std::lower_bound(entries.begin(), entries.end(), key, [](const auto& e, std::uint32_t k) {
        return static_cast<std::uint32_t>(e.wallId) < k;
    });
    if (it != entries.end() && it->wallId == entry.wallId) *it = entry;
    else entries.insert(it, entry);
}

// Scans from the start, so it works on a list in any order. Callers must compare the result with
// end() before they use or erase it.
std::vector<lotrecords::WallLayerEntry>::iterator entryOf(std::vector<lotrecords::WallLayerEntry>& entries,
                                                          std::int32_t wallId) {
    return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.wallId == wallId; });
}

bool byWallId(const lotrecords::WallLayerEntry& a, const lotrecords::WallLayerEntry& b) {
    return static_cast<std::uint32_t>(a.wallId) < static_cast<std::uint32_t>(b.wallId);
}

// The first entry of the wall; a binary search when the entries are known to be in order.
const lotrecords::WallLayerEntry* findEntry(const std::vector<lotrecords::WallLayerEntry>* entries, std::int32_t wallId,
                                            bool sorted = false) {
    // -1 stands for an edge that the graph doesn't have, so it must not match an entry that
    // happens to carry that id. The list itself may be null, as archEntries is until it is set.
    if (!entries || wallId == -1) return nullptr;
    if (sorted) {
        // The probe entry carries only the id, which is all that byWallId compares.
        const auto it =
            std::lower_bound(entries->begin(), entries->end(), lotrecords::WallLayerEntry{wallId}, byWallId);
        return it != entries->end() && it->wallId == wallId ? &*it : nullptr;
    }
    for (const auto& e : *entries)
        if (e.wallId == wallId) return &e;
    return nullptr;
}

// Two coordinates count as equal when their orderedFloat values differ by at most 64 either way:
// 64 passes, 65 doesn't. Both coordinates must pass.
bool samePoint(float ax, float ay, float bx, float by) {
    const auto close = [](float a, float b) {
        const std::int64_t d = orderedFloat(a) - orderedFloat(b);
        return d >= -64 && d <= 64;
    };
    return close(ax, bx) && close(ay, by);
}

} // namespace

// A null graph or an empty grid means that the lot has no such layer; edits to it are then skipped
// and questions about it answer no.
struct WallManager::Layers {
    std::array<std::unique_ptr<LayerGraph>, 12> graphs;
    std::array<std::optional<RoomGrid>, 3> rooms;
};

// The graphs, entries, patterns and catalog are kept as pointers, so they must outlive the
// manager. The entries and patterns are changed in place through them.
WallManager::WallManager(std::map<std::uint32_t, lotrecords::WallGraph>& wallGraphs,
                         std::map<std::uint32_t, lotrecords::LevelGrid>& levelGrids,
                         std::vector<lotrecords::WallLayerEntry>& wallEntries, lotrecords::StringMap& wallPatterns,
                         const std::optional<WorldBounds>& lotBounds, const BuildCatalog& catalog)
    : wallGraphs(&wallGraphs), wallEntries(&wallEntries), wallPatterns(&wallPatterns),
      bounds(lotBounds.value_or(WorldBounds{})), catalog(&catalog), layers_(std::make_unique<Layers>()) {
    for (std::size_t i = 0; i < kWallLayerIds.size(); ++i) {
        const auto it = wallGraphs.find(kWallLayerIds[i]);
        if (it != wallGraphs.end()) layers_->graphs[i] = std::make_unique<LayerGraph>(it->second);
    }
    // Has to be set before the room grids below are built, since each of them receives it.
    // touchesStageQuarter also subtracts it to turn a lot level into a grid level.
    if (const auto it = wallGraphs.find(kLotWallGraph); it != wallGraphs.end()) lowestLevel_ = it->second.lowestLevel;
    // Upserts and erases keep an ordered list in order.
    wallEntriesSorted_ = std::is_sorted(wallEntries.begin(), wallEntries.end(), byWallId);
    // Points into the caller's map, so that grid must stay in place as long as the manager is
    // used.
    if (const auto it = levelGrids.find(kStageGridId); it != levelGrids.end()) stageGrid_ = &it->second;
    for (std::size_t g = 0; g < kRoomGridIds.size(); ++g) {
        const auto it = levelGrids.find(kRoomGridIds[g]);
        if (it != levelGrids.end()) layers_->rooms[g].emplace(it->second, lowestLevel_, bounds);
    }
}

WallManager::~WallManager() = default;

// Null covers both an index out of range and a layer the lot lacks, so callers need just one test.
const LayerGraph* WallManager::layer(int index) const {
    return index >= 0 && index < 12 ? layers_->graphs[static_cast<std::size_t>(index)].get() : nullptr;
}

// Unlike layer, this doesn't check the range: the index must be 0 to 11. The result can still be
// null.
LayerGraph* WallManager::mutableLayer(int index) { return layers_->graphs[static_cast<std::size_t>(index)].get(); }

const RoomGrid* WallManager::roomGrid(int g) const {
    if (g < 0 || g > 2) return nullptr;
    const auto& grid = layers_->rooms[static_cast<std::size_t>(g)];
    return grid ? &*grid : nullptr;
}

// Only the three room layers have a grid; LoadRooms (5) gives rooms[1]. The other layers get null,
// so their graph edits are passed no grid.
RoomGrid* WallManager::roomGridOf(int index) {
    if (index < LightRooms || index > PlacementRooms) return nullptr;
    auto& grid = layers_->rooms[static_cast<std::size_t>(index - LightRooms)];
    return grid ? &*grid : nullptr;
}

// The returned function holds this manager's address and looks the room up when it is called, so
// it must not outlive the manager. Layers without rooms get a function that answers 0.
RoomFunction WallManager::roomFunctionOf(int index) const {
    if (index < LightRooms || index > PlacementRooms) return [](const WallSegment&) { return 0; };
    const int g = index - LightRooms;
    return [this, g](const WallSegment& s) { return roomOfSide(s, g); };
}

// ---- kinds of walls

bool WallManager::isHalfWall(std::uint32_t id) const {
    // Without a fence lookup no id counts as a half wall.
    if (!fenceLookup) return false;
    const auto fence = fenceLookup(id);
    return fence && fence->isHalfWall;
}

std::optional<WallManager::WallKind> WallManager::wallKind(std::uint32_t id) const {
    if (fenceLookup) {
        // Fences are asked before the catalog, so an id known as a fence never gets a catalog
        // kind. A fence blocks placement but not light, goes into none of the rendered layers, and
        // bears load only as a greenhouse fence that isn't a half wall.
        if (const auto fence = fenceLookup(id))
            return WallKind{false, false, !fence->isHalfWall && fence->isGreenhouse, true, kDeletePartition};
    }
    // These two ids get no kind even if the catalog lists them, so add refuses them as walls.
    // Stage sides go through addStageSide instead.
    if (id == 300 || id == kStageSideType) return std::nullopt;
    const auto it = catalog->wallStyles.find(id);
    if (it == catalog->wallStyles.end() || it->second.specialKind != kOrdinaryWall) return std::nullopt;
    const WallStyle& style = it->second;
    // The catalog starts an entry with every delete tool (15); the wall editor takes an entry
    // that names none as a partition.
    const std::uint8_t deleteTool = style.deleteTool == 15 ? std::uint8_t(kDeletePartition) : style.deleteTool;
    return WallKind{style.rendered, style.blocksLight, style.bearsLoad, style.blocksPlacement, deleteTool};
}

// Direction matters: the same wall given from its other end is not the same segment. paintWall and
// patternOfSide rely on this to tell front from back.
bool WallManager::sameSegment(const WallSegment& a, const WallSegment& b) {
    return a.level == b.level && nearlyEqual(a.x0, b.x0) && nearlyEqual(a.y0, b.y0) && nearlyEqual(a.x1, b.x1) &&
           nearlyEqual(a.y1, b.y1);
}

// ---- places

bool WallManager::inside(const WallSegment& segment) const {
    // The test is on the tile that tileEdgeOf assigns to this direction of the segment, with both
    // limits included. The opposite direction can give another answer, so callers ask for both.
    const TileEdge t = tileEdgeOf(segment);
    return bounds.minX <= t.x && t.x <= bounds.maxX && bounds.minY <= t.y && t.y <= bounds.maxY &&
           bounds.minLevel <= t.level && t.level <= bounds.maxLevel;
}

// A wall runs between two distinct corners of the lot: both ends inside the box of tile
// corners, and far enough apart that no layer could take them for one vertex.
bool WallManager::canBeWall(const WallSegment& s) const {
    const auto onLot = [&](float x, float y) {
        // The bounds count tiles, and corners reach one further: tiles 0 to 63 have corners 0 to
        // 64. Adding the 1 in double avoids integer overflow and float rounding.
        return usableCoordinate(x) && usableCoordinate(y) && x >= float(bounds.minX) &&
               double(x) <= double(bounds.maxX) + 1 && y >= float(bounds.minY) && double(y) <= double(bounds.maxY) + 1;
    };
    return onLot(s.x0, s.y0) && onLot(s.x1, s.y1) && !samePoint(s.x0, s.y0, s.x1, s.y1);
}

// Finds the room beside the wall by stepping from the tile's centre a third of a tile towards the
// edge, then asking grid g for the quarter where that point lies.
int WallManager::roomOfSide(const WallSegment& segment, int g) const {
    const TileEdge t = tileEdgeOf(segment);
    float px = float(t.x) + 0.5f;
    float py = float(t.y) + 0.5f;
    // Bits 1 and 4 pull towards low and high x, bits 2 and 8 towards high and low y. Opposite bits
    // cancel out, which leaves the point in the middle on that axis.
    const bool low = t.code & 1, high = t.code & 4;
    if (low && !high) px -= kThird;
    else if (high && !low) px += kThird;
    const bool up = t.code & 2, down = t.code & 8;
    if (up && !down) py += kThird;
    else if (down && !up) py -= kThird;
    const float fx = px - std::floor(px);
    const float fy = py - std::floor(py);
    std::uint8_t quarter;
    // The tile's two diagonals divide it into four quarters. Code 4 on tile (3, 7) moves the point
    // to about (3.83, 7.5), so fx is 0.83 and fy 0.5: fy is below fx but above 1 - fx = 0.17,
    // which gives quarter 4.
    if (fy >= fx) quarter = fy >= 1 - fx ? 2 : 1;
    else quarter = fy >= 1 - fx ? 4 : 8;
    const TileEdge q{static_cast<std::int32_t>(std::floor(px)), static_cast<std::int32_t>(std::floor(py)), t.level,
                     quarter};

    const RoomGrid* placement = roomGrid(2);
    // For a wall of type 3 whose quarter has placement room 0, the light room is 0 too, whatever
    // the light grid holds. The type is tested last because it needs a search through graphs and
    // entries.
    if (g == 0 && placement && placement->roomAt(q) == 0 && wallType(segment) == 3) return 0;
    const RoomGrid* grid = roomGrid(g);
    return grid ? grid->roomAt(q) : kNoRoom;
}

bool WallManager::touchesStageQuarter(float x, float y, std::int32_t level) const {
    // The 16 bytes are four 32-bit values, one for each quarter of the tile. Unusable coordinates
    // must be refused before the casts below, as converting a float outside the integer's range is
    // undefined.
    if (!stageGrid_ || stageGrid_->bytesPerCell != 16 || !usableCoordinate(x) || !usableCoordinate(y)) return false;
    const auto X = static_cast<std::int32_t>(std::nearbyint(x)); // halves to even
    const auto Y = static_cast<std::int32_t>(std::nearbyint(y));
    // Grid levels count from the lot's lowest level: with a lowest level of -1, level 1 is grid
    // level 2. The 64-bit difference can't overflow, and the limit makes the later casts to int
    // exact.
    const std::int64_t gridLevel = std::int64_t(level) - lowestLevel_;
    if (level < bounds.minLevel || level > bounds.maxLevel || gridLevel < 0 || gridLevel > 1024) return false;
    // The four tiles that meet at corner (X, Y), each with the two quarters that touch it. For
    // tile (X - 1, Y - 1) the corner lies at high x and high y, hence quarters 4 and 2.
    const struct {
        std::int32_t x, y;
        std::uint8_t quarters[2];
    } corners[4] = {{X - 1, Y - 1, {2, 4}}, {X, Y - 1, {1, 2}}, {X, Y, {1, 8}}, {X - 1, Y, {4, 8}}};
    for (const auto& c : corners) {
        // Tiles outside the lot are passed over one by one, so a corner on the lot's border can
        // still match through its remaining tiles.
        if (c.x < bounds.minX || c.x > bounds.maxX || c.y < bounds.minY || c.y > bounds.maxY) continue;
        if (!stageGrid_->contains(static_cast<int>(gridLevel), c.x, c.y)) continue;
        for (const std::uint8_t bit : c.quarters) {
            // Turns the quarter's bit into its position in the cell: 1, 2, 4 and 8 become 0, 1, 2
            // and 3.
            const std::size_t index = std::countr_zero(static_cast<unsigned>(bit));
            if (stageGrid_->u32At(static_cast<int>(gridLevel), c.x, c.y, index) == 4) return true;
        }
    }
    return false;
}

// ---- layer edits

bool WallManager::addTo(int index, const WallSegment& segment, bool check, const Places* places) {
    // True only when the layer's graph took the edge; a missing layer counts as no change. With
    // check set, an edge that is already there is refused before insertEdge is called.
    LayerGraph* graph = mutableLayer(index);
    if (!graph || (check && graph->findEdge(segment))) return false;
    // The conditional yields a temporary copy, which this reference keeps alive until the function
    // returns, so the pointer passed below stays valid during the call.
    const auto& place = places ? places->layers[static_cast<std::size_t>(index)] : std::nullopt;
    return graph->insertEdge(segment, roomGridOf(index), roomFunctionOf(index), place ? &*place : nullptr);
}

void WallManager::removeFrom(int index, const WallSegment& segment) {
    if (LayerGraph* graph = mutableLayer(index)) graph->removeEdge(segment, roomGridOf(index), roomFunctionOf(index));
}

bool WallManager::add(std::uint32_t type, const std::string& frontName, const std::string& backName,
                      const WallSegment& segment, const Places* places) {
    const bool halfWall = isHalfWall(type);
    const bool isArch = catalog->fenceArchIds.count(type) > 0;
    const auto kind = wallKind(type);
    if (!kind && !isArch) return false;
    // A fence that isn't a half wall has no coverings: its entry keeps kNoPattern on both sides
    // and no name is counted. remove makes the same test, so that it releases only what was
    // counted here.
    const bool plainFence = fenceLookup && fenceLookup(type) && !halfWall;
    // One direction inside is enough, so a wall along the lot's border is allowed although its
    // other side may lie outside. addStageSide demands both.
    if (!inside(segment) && !inside(reversed(segment))) return false;
    if (!canBeWall(segment)) return false;
    // A segment holds one wall or one arch, never both through this method; the old one has to be
    // removed before another type can take its place.
    if (hasWall(segment) || hasArch(segment)) return false;

    if (isArch) {
        LayerGraph* arches = mutableLayer(Arches);
        if (!arches || !archEntries) return false;
        const auto& place = places ? places->layers[Arches] : std::nullopt;
        // The edge goes in before the entry, because the entry is stored under the id the edge
        // receives.
        if (!arches->insertEdge(segment, nullptr, roomFunctionOf(Arches), place ? &*place : nullptr)) return false;
        upsert(*archEntries,
               {arches->edgeId(segment), static_cast<std::int32_t>(type), kArchFrontPattern, kArchBackPattern});
        return true;
    }

    // The results are joined with |= so that each further layer is still tried after one has taken
    // the wall.
    bool changed = addTo(AllWalls, segment, false, places);
    // Checked first, because a stage side on the same segment may have put the placement edge
    // there already.
    if (kind->blocksPlacement) changed |= addTo(PlacementRooms, segment, true, places);
    if (halfWall) {
        // Both ends must touch a stage quarter; a half wall with just one end on the stage goes to
        // HalfWalls.
        const bool onStage = touchesStageQuarter(segment.x0, segment.y0, segment.level) &&
                             touchesStageQuarter(segment.x1, segment.y1, segment.level);
        changed |= addTo(onStage ? StageHalfWalls : HalfWalls, segment, false, places);
    }
    if (kind->bearsLoad) changed |= addTo(LoadRooms, segment, false, places);
    if (kind->blocksLight) changed |= addTo(LightRooms, segment, true, places);
    // A rendered wall enters at most one of these three layers, chosen by its delete tool; any
    // other tool value adds it to none of them.
    if (kind->rendered) {
        if (kind->deleteTool == kDeletePartition) changed |= addTo(PartitionWalls, segment, false, places);
        else if (kind->deleteTool == kDeleteRoof) changed |= addTo(RoofWalls, segment, false, places);
        else if (kind->deleteTool == kDeleteLevelRoom) changed |= addTo(LevelRoomWalls, segment, false, places);
    }
    if (!changed) return false; // no layer took the wall: nothing to name or count

    const LayerGraph* all = layer(AllWalls);
    // Entries are keyed by the AllWalls id, so without that layer the wall gets no entry and its
    // names aren't counted.
    if (const std::int32_t id = all ? all->edgeId(segment) : -1; id != -1) {
        lotrecords::WallLayerEntry entry{id, static_cast<std::int32_t>(type), kNoPattern, kNoPattern};
        if (!plainFence) {
            // When a wall is put back, places carries the pattern ids it had before, and useName
            // tries those first.
            entry.frontPattern = useName(*wallPatterns, frontName, places ? places->front : kNoPattern);
            entry.backPattern = useName(*wallPatterns, backName, places ? places->back : kNoPattern);
        }
        upsert(*wallEntries, entry);
    }
    return true;
}

bool WallManager::remove(const WallSegment& segment) {
    if (hasWall(segment)) {
        // Read before anything is taken away, since the type is found through the AllWalls edge
        // and its entry. If the type has no kind, the wall stays untouched.
        const auto type = static_cast<std::uint32_t>(wallType(segment));
        const bool halfWall = isHalfWall(type);
        const auto kind = wallKind(type);
        if (!kind) return false;
        const bool plainFence = fenceLookup && fenceLookup(type) && !halfWall;
        // Has to happen while the AllWalls edge still exists, as its id leads to the entry, and
        // the entry in turn holds the pattern ids to release.
        const auto entry = entryOf(*wallEntries, layer(AllWalls)->edgeId(segment));
        if (entry != wallEntries->end()) {
            if (!plainFence) {
                releaseId(*wallPatterns, entry->frontPattern);
                releaseId(*wallPatterns, entry->backPattern);
            }
            wallEntries->erase(entry);
        }
        removeFrom(AllWalls, segment);
        if (halfWall)
            removeFrom(layer(StageHalfWalls) && layer(StageHalfWalls)->findEdge(segment) ? StageHalfWalls : HalfWalls,
                       segment);
        // A stage side on the same segment shares the placement edge, so the edge stays for it.
        if (hasPlacementWall(segment) && !hasStageSide(segment)) removeFrom(PlacementRooms, segment);
        if (kind->bearsLoad) removeFrom(LoadRooms, segment);
        if (const LayerGraph* light = layer(LightRooms); light && light->findEdge(segment)) {
            const auto has = [&](int index) { return layer(index) && layer(index)->findEdge(segment); };
            // The light edge may serve another wall layer as well. For a rendered wall it stays
            // only if OtherLightWalls has the segment; for one that isn't rendered, it stays while
            // a partition or roof wall runs there.
            const bool keep = kind->rendered ? has(OtherLightWalls) : (has(PartitionWalls) || has(RoofWalls));
            if (!keep) removeFrom(LightRooms, segment);
        }
        if (kind->rendered) {
            if (kind->deleteTool == kDeletePartition) removeFrom(PartitionWalls, segment);
            else if (kind->deleteTool == kDeleteRoof) removeFrom(RoofWalls, segment);
            else if (kind->deleteTool == kDeleteLevelRoom) removeFrom(LevelRoomWalls, segment);
        }
        return true;
    }
    if (!hasArch(segment)) return false;
    if (archEntries) {
        const auto entry = entryOf(*archEntries, layer(Arches)->edgeId(segment));
        if (entry != archEntries->end()) archEntries->erase(entry);
    }
    mutableLayer(Arches)->removeEdge(segment, nullptr, roomFunctionOf(Arches));
    return true;
}

bool WallManager::addStageSide(const WallSegment& segment, const std::string& frontName, const std::string& backName) {
    LayerGraph* sides = mutableLayer(StageSides);
    if (!sides || !stageEntries || !stagePatterns || sides->findEdge(segment)) return false;
    // Stricter than add: both directions must lie inside, so a stage side can't run along the
    // lot's border with one side outside.
    if (!inside(segment) || !inside(reversed(segment)) || !canBeWall(segment)) return false;
    if (!sides->insertEdge(segment, nullptr, roomFunctionOf(StageSides))) return false;
    // The placement edge is shared with an ordinary wall on the same segment, so it is added only
    // when none is there.
    if (layer(PlacementRooms) && !hasPlacementWall(segment)) addTo(PlacementRooms, segment, false);
    // Names are counted only after the edge went in, so a refused stage side leaves the counts as
    // they were.
    const std::uint16_t front = useName(*stagePatterns, frontName);
    const std::uint16_t back = useName(*stagePatterns, backName);
    upsert(*stageEntries, {sides->edgeId(segment), static_cast<std::int32_t>(kStageSideType), front, back});
    return true;
}

std::optional<WallManager::Kept> WallManager::removeStageSide(const WallSegment& segment) {
    LayerGraph* sides = mutableLayer(StageSides);
    if (!sides) return std::nullopt;
    const auto found = sides->findEdge(segment);
    if (!found) return std::nullopt;
    // Copied out before removeEdge below, after which the found edge must no longer be used. The
    // segment is given in its stored direction.
    Kept kept{LayerGraph::segmentOf({found.edge, 0}), static_cast<std::int32_t>(kStageSideType), {}, {}};
    if (stageEntries && stagePatterns) {
        const auto entry = entryOf(*stageEntries, found.edge->id);
        if (entry != stageEntries->end()) {
            const std::string front = nameOfId(*stagePatterns, entry->frontPattern);
            const std::string back = nameOfId(*stagePatterns, entry->backPattern);
            const bool asStored = sameSegment(segment, kept.segment);
            kept.frontName = asStored ? front : back;
            kept.backName = asStored ? back : front;
            releaseId(*stagePatterns, entry->frontPattern);
            releaseId(*stagePatterns, entry->backPattern);
            stageEntries->erase(entry);
        }
    }
    sides->removeEdge(segment, nullptr, roomFunctionOf(StageSides));
    const auto has = [&](int index) { return layer(index) && layer(index)->findEdge(segment); };
    // The placement edge stays while a partition, roof or half wall still runs along the segment.
    if (has(PlacementRooms) && !has(PartitionWalls) && !has(RoofWalls) && !has(HalfWalls) && !has(StageHalfWalls))
        removeFrom(PlacementRooms, segment);
    return kept;
}

bool WallManager::paintWall(const WallSegment& segment, const std::string& name) {
    const LayerGraph* all = layer(AllWalls);
    if (!all) return false;
    const auto found = all->findEdge(segment);
    if (!found) return false;
    const auto entry = entryOf(*wallEntries, found.edge->id);
    if (entry == wallEntries->end()) return false;
    // The direction of the segment picks the side: as stored it paints the front, reversed it
    // paints the back.
    std::uint16_t& side =
        sameSegment(segment, LayerGraph::segmentOf({found.edge, 0})) ? entry->frontPattern : entry->backPattern;
    // Releasing first lets the new name reuse the id. Repainting with the same name can therefore
    // change the id: if its only use is under 5 while 2 is free, the name moves to 2.
    releaseId(*wallPatterns, side);
    side = useName(*wallPatterns, name);
    return true;
}

void WallManager::writeBack() {
    // Writes only the layers that were there at construction; a missing one isn't created.
    for (std::size_t i = 0; i < kWallLayerIds.size(); ++i)
        if (layers_->graphs[i]) (*wallGraphs)[kWallLayerIds[i]] = layers_->graphs[i]->toWallGraph();
}

// Has to be called before remove, while the edge and its entry still exist. Passing the result to
// add then offers each layer the old place and the name map the old pattern ids.
WallManager::Places WallManager::placesOf(const WallSegment& segment) const {
    Places places;
    for (std::size_t i = 0; i < layers_->graphs.size(); ++i)
        if (layers_->graphs[i]) places.layers[i] = layers_->graphs[i]->placeOf(segment);
    if (const auto& all = places.layers[AllWalls])
        if (const auto* entry = findEntry(wallEntries, all->id, wallEntriesSorted_)) {
            places.front = entry->frontPattern;
            places.back = entry->backPattern;
        }
    return places;
}

WallManager::Ids WallManager::ids() const {
    Ids ids;
    for (std::size_t i = 0; i < layers_->graphs.size(); ++i)
        if (layers_->graphs[i]) ids.layers[i] = layers_->graphs[i]->ids();
    return ids;
}

void WallManager::restoreIds(const Ids& ids) {
    // A layer is restored only when both the graph and its saved ids exist; the others keep their
    // present ids.
    for (std::size_t i = 0; i < layers_->graphs.size(); ++i)
        if (layers_->graphs[i] && ids.layers[i]) layers_->graphs[i]->restoreIds(*ids.layers[i]);
}

// ---- questions

bool WallManager::hasWall(const WallSegment& s) const { return layer(AllWalls) && layer(AllWalls)->findEdge(s); }
bool WallManager::hasStageSide(const WallSegment& s) const {
    return layer(StageSides) && layer(StageSides)->findEdge(s);
}
bool WallManager::hasArch(const WallSegment& s) const { return layer(Arches) && layer(Arches)->findEdge(s); }
bool WallManager::hasPlacementWall(const WallSegment& s) const {
    return layer(PlacementRooms) && layer(PlacementRooms)->findEdge(s);
}
bool WallManager::hasHalfWall(const WallSegment& s, bool onStage) const {
    const LayerGraph* graph = layer(onStage ? StageHalfWalls : HalfWalls);
    return graph && graph->findEdge(s);
}

// An ordinary wall's entry wins over an arch, and an arch over a stage side, so a stage side with
// a wall on it reports the wall's type. 0 means that nothing gave a type.
std::int32_t WallManager::wallType(const WallSegment& segment) const {
    if (const LayerGraph* all = layer(AllWalls))
        if (const auto* entry = findEntry(wallEntries, all->edgeId(segment), wallEntriesSorted_)) return entry->type;
    if (const LayerGraph* arches = layer(Arches))
        if (const auto* entry = findEntry(archEntries, arches->edgeId(segment))) return entry->type;
    if (hasStageSide(segment)) return static_cast<std::int32_t>(kStageSideType);
    return 0;
}

std::optional<std::int32_t> WallManager::wallAt(const WallSegment& segment) const {
    // Tells "no wall" apart from a wall whose type comes out as 0 because it has no entry.
    if (!hasWall(segment)) return std::nullopt;
    return wallType(segment);
}

std::vector<WallManager::TypedSegment> WallManager::wallsAround(float x, float y, std::int32_t level) const {
    std::vector<TypedSegment> out;
    if (const LayerGraph* all = layer(AllWalls))
        for (const auto& s : all->edgesAt(x, y, level)) out.push_back({s, wallType(s)});
    return out;
}

std::vector<WallSegment> WallManager::archesAt(float x, float y, std::int32_t level) const {
    const LayerGraph* arches = layer(Arches);
    return arches ? arches->edgesAt(x, y, level) : std::vector<WallSegment>{};
}

// The segment and names come back in the stored direction, whichever way the question was asked.
// Arches are found too, but with empty names.
std::optional<WallManager::Kept> WallManager::patternsAt(const WallSegment& segment) const {
    if (const LayerGraph* all = layer(AllWalls)) {
        if (const auto found = all->findEdge(segment)) {
            Kept kept{LayerGraph::segmentOf({found.edge, 0}), wallType(segment), {}, {}};
            if (const auto* entry = findEntry(wallEntries, found.edge->id, wallEntriesSorted_)) {
                kept.frontName = nameOfId(*wallPatterns, entry->frontPattern);
                kept.backName = nameOfId(*wallPatterns, entry->backPattern);
            }
            return kept;
        }
    }
    if (const LayerGraph* arches = layer(Arches))
        if (const auto found = arches->findEdge(segment))
            return Kept{LayerGraph::segmentOf({found.edge, 0}), wallType(segment), {}, {}};
    return std::nullopt;
}

std::optional<std::string> WallManager::patternOfSide(const WallSegment& segment) const {
    const auto kept = patternsAt(segment);
    if (!kept) return std::nullopt;
    // If the stored wall runs from (0, 0) to (1, 0), asking from (1, 0) to (0, 0) gives the back
    // name. An arch gives an empty name, while none means that there is neither wall nor arch.
    return sameSegment(segment, kept->segment) ? kept->frontName : kept->backName;
}

} // namespace ts2::content
