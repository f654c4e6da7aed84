#pragma once
// The working context through which every build tool changes a lot's heights for one
// operation: it reads and writes the corner heights of the lot's height grid, keeps the
// floor levels around a moved corner apart and the pond water in step with the ground,
// records each value it changes for undo, and holds the rules that decide whether a
// corner may move and whether a wall may stand on a segment. Rules never change the lot.

#include "content/build_catalog.hpp"
#include "content/layer_graph.hpp"
#include "content/world_bounds.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace ts2::content {

struct Lot;
class WallManager;

// A corner of the terrain grid in world corner coordinates; level 0 is the ground.
struct TerrainCorner {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;
    friend bool operator==(const TerrainCorner&, const TerrainCorner&) = default;
};

// A tile by its lower corner and a mask of its quarters: 1 low-x, 2 high-y, 4 high-x, 8 low-y.
struct TileQuarter {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;
    std::uint8_t quarter = 0;
    friend bool operator==(const TileQuarter&, const TileQuarter&) = default;
};

// What a tool reports standing on a tile: objects, Sims and its own ghost pieces.
struct TerrainObject {
    std::uint8_t isPerson = 0;
    std::uint16_t word106 = 0;
    std::uint16_t word98 = 0;
    std::uint16_t word77 = 0;
    std::vector<std::array<float, 4>> footprint; // rectangles x0, y0, x1, y1 in world units
    std::uint8_t footprintFlag = 0;
    std::uint16_t objectType = 0; // 2 is a person
    float x = 0;
    float y = 0;
    std::int32_t facing = 0; // 0..7
    float base = 0;          // the height of the object's bottom
    std::uint8_t passOver = 0;
};

// Why and where a build change was refused.
struct BuildRefusal {
    std::uint32_t code = 0;
    float x = 0;
    float y = 0;
    std::int32_t level = 0;
    friend bool operator==(const BuildRefusal&, const BuildRefusal&) = default;
};

// A null list makes a check stop at its first refusal; a list makes every check run.
using BuildRefusals = std::vector<BuildRefusal>;

// What the wall tool makes of a wall id: 0 wall, 1 fence, 2 arch, 3 half wall, 4 the id 300,
// 5 the id 301 (a stage side), with the walls table's flags.
struct WallKind {
    std::int32_t kind = 0;
    bool mayPlaceDiagonal = true;
    bool submersible = true;
    bool requiresFlatBottom = true;
    bool requiresSupportUnderneath = true;
    bool blocksLocomotion = true;
};

struct HeightChange {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;
    float before = 0;
    float after = 0;
};

struct WaterChange {
    std::int32_t x = 0;
    std::int32_t y = 0;
    float before = 0;
    float after = 0;
};

// The record of one terrain edit. `before` is what the lot held before the first change of a
// key; later changes of that key only replace `after`.
struct TerrainChanges {
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, HeightChange> heights;
    std::map<std::pair<std::int32_t, std::int32_t>, WaterChange> water;

    void recordHeight(const TerrainCorner& c, float before, float after);
    void recordWater(std::int32_t x, std::int32_t y, float before, float after);
    // Writes every `before` into the lot and swaps `before` and `after`: once undoes the edit,
    // once more redoes it.
    void applyTo(Lot& lot);
};

// Whole tiles of a rectangle, with flags for the ends that cover less than half a tile.
struct TileRange {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool loX = false, loY = false, hiX = false, hiY = false;
};

TileRange tileRange(float ax, float ay, float bx, float by);
// Whether a footprint's rectangles cover a tile diagonal of direction 4 (rising) or 8 (falling).
bool footprintCut(const std::vector<std::array<float, 4>>& rectangles, std::uint32_t dir);
// Whether the segment runs along one of the object's sides that its word 77 marks.
bool onObjectSide(const TerrainObject& object, const WallSegment& s);

class TerrainEdit {
public:
    using ObjectsAt = std::function<std::vector<TerrainObject>(int x, int y, int level)>;

    static constexpr unsigned kHeightFlags = 11191;     // every check but the floor veto
    static constexpr unsigned kVetoHeightFlags = 11199; // with the tool's floor veto
    static constexpr unsigned kSculptHeightFlags = 11255;

    TerrainEdit(Lot& lot, WallManager& walls, const BuildCatalog& catalog, ObjectsAt objectsAt, TerrainChanges& changes,
                std::optional<std::uint8_t> edge);

    // Reading.
    float heightAt(const TerrainCorner& c) const;
    float heightAtPointWith(const TerrainCorner& c, float h, float px, float py, int level) const;
    bool inWorld(const TerrainCorner& c) const;
    bool tileInWorld(int x, int y, int level) const;
    bool needsLevelGround(int id, bool top) const;

    // Writing; every write is recorded into `changes`.
    void writeHeight(const TerrainCorner& c, float h);
    void keepLevelClearance(const TerrainCorner& c, float h);
    void setHeight(const TerrainCorner& c, float h, bool withFloorVeto);
    void setGroundHeight(const TerrainCorner& c, float h);
    void moveCornerWithUpperLevels(const TerrainCorner& c, float h, bool withFloorVeto);
    void settlePondWater(const TerrainCorner& g, float oldGround);
    bool trySetHeight(const TerrainCorner& c, float h, BuildRefusals* refusals);
    void setPlatformCornerHeight(const TerrainCorner& c, float h);
    void restoreFloorCorner(const TerrainCorner& c);
    bool platformNear(const TerrainCorner& c) const;
    bool levelForWall(const TerrainCorner& c, float h, int wallId, BuildRefusals* refusals);
    bool levelRectForWall(const TerrainCorner& c1, const TerrainCorner& c2, float h, int wallId,
                          BuildRefusals* refusals);
    bool levelDiagonalForWall(const TerrainCorner& c1, const TerrainCorner& c2, float h, int wallId,
                              BuildRefusals* refusals);
    bool levelSegmentForWall(const WallSegment& s, float h, int wallId, BuildRefusals* refusals);
    void levelRect(const TerrainCorner& c1, int x2, int y2, float h);

    // Rules.
    bool canSetHeight(const TerrainCorner& c, float h, unsigned flags, BuildRefusals* refusals) const;
    bool canPlaceWall(const WallSegment& s, const WallKind& k, BuildRefusals* refusals) const;
    bool lotRimCheck(const TerrainCorner& c, BuildRefusals* refusals) const;
    bool floorsAround(const TerrainCorner& c, BuildRefusals* refusals) const;
    bool objectsAround(const TerrainCorner& c, float h, BuildRefusals* refusals) const;
    bool wallsNeedingLevel(const TerrainCorner& c, BuildRefusals* refusals) const;
    bool platformBelow(const TerrainCorner& c) const;
    bool steepWalls(const TerrainCorner& c, float h, BuildRefusals* refusals) const;
    bool outsideTile(int x, int y, int level) const;
    bool underWater(int x, int y, int level) const;
    bool supported(const WallSegment& s) const;
    bool edgeOnPlatform(const TileEdge& e) const;
    bool wallThroughFootprint(const TerrainObject& object, int level) const;
    bool inEdgeBand(const TerrainCorner& c) const;
    std::int32_t wallKindOf(std::int32_t type) const;

    Lot& lot;
    WallManager& walls;
    const BuildCatalog& catalog;
    ObjectsAt objectsAt;
    std::function<bool(const TileQuarter&)> quarterSupported;
    std::function<bool(const TerrainCorner&)> tileHasFloor;
    TerrainChanges& changes;
    WorldBounds bounds;
    std::optional<std::uint8_t> edge;

private:
    bool cornerWithinBounds(std::int64_t x, std::int64_t y) const;
    std::optional<float> waterAt(std::int64_t x, std::int64_t y) const;
    void writeWater(std::int32_t x, std::int32_t y, float value);
    std::int32_t platformValue(int x, int y, int level, int quarterBit) const;
    std::int32_t firstWordOfGrid27(int x, int y, int level) const;
    bool tileStrictlyInside(int x, int y, int level) const;
};

} // namespace ts2::content
