#pragma once
// Everything the system knows about one lot after reading its lot package: bounds,
// objects, grids, wall graphs and layers, patterns, terrain, relationships and the
// simulator state, plus the parts that could not be read.

#include "content/world_bounds.hpp"
#include "formats/cobject.hpp"
#include "formats/data_tables.hpp"
#include "formats/lot_grid.hpp"
#include "formats/lot_layers.hpp"
#include "formats/neighbor_remap.hpp"
#include "formats/object_module.hpp"
#include "formats/relationship.hpp"
#include "formats/roofs.hpp"
#include "formats/wall_graph.hpp"
#include "formats/xobj.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ts2::content {

struct LotObject {
    std::uint32_t id = 0;         // the object id, the instance of its records
    std::uint32_t recordType = 0; // "XOBJ", "XMTO" or "PERS"
    std::optional<objt::ObjectTypeTable::Entry> typeEntry;
    xobj::ObjectRecord record;
};

struct LotProblem {
    std::uint32_t id = 0; // the resource's instance or the object id
    std::string text;
    friend bool operator==(const LotProblem&, const LotProblem&) = default;
};

struct CurvedPoolWall {
    std::uint32_t x = 0;         // 1 to 255
    std::uint32_t y = 0;         // 1 to 255
    std::uint32_t direction = 0; // 0, 2, 4 or 6
    friend bool operator==(const CurvedPoolWall&, const CurvedPoolWall&) = default;
};

// The wall graph instances the wall editor keeps one layer of each, in layer order.
inline constexpr std::array<std::uint32_t, 12> kWallLayerIds{22, 8, 23, 19, 7, 6, 5, 24, 25, 26, 28, 31};

inline constexpr std::uint32_t kLotWallGraph = 5;   // the placement rooms: the lot's own wall graph
inline constexpr std::uint32_t kAllWallsGraph = 24; // every wall; the wall layer refers to it
inline constexpr std::uint32_t kStageSideGraph = 28;
inline constexpr std::uint32_t kReferenceLevelGrid = 0; // its level count is the lot's stored levels

struct Lot {
    std::optional<WorldBounds> worldBounds;
    objt::ObjectTypeTable objectTypes;
    ObjectModule objectModule;
    ObjectModuleGroups objectGroups;
    std::vector<LotObject> objects;
    std::vector<LotProblem> problems;
    std::uint64_t skippedRecords = 0;
    std::optional<lotrecords::WallGraph> wallGraph;
    std::map<std::uint32_t, lotrecords::WallGraph> roomWallGraphs;
    std::map<std::uint32_t, lotrecords::LevelGrid> levelGrids;
    std::map<std::uint32_t, lotrecords::ListGrid> listGrids;
    lotrecords::StringMap floorPatternMap;
    lotrecords::StringMap wallPatternMap;
    std::vector<lotrecords::WallLayerEntry> wallLayer; // refers to the walls of `wallGraph`
    std::map<std::uint32_t, lotrecords::WallGraph> wallGraphs;
    std::vector<lotrecords::WallLayerEntry> wallLayerAsRead; // refers to the walls of graph 24
    std::optional<lotrecords::WallGraph> stageWallGraph;
    std::vector<lotrecords::WallLayerEntry> stageWallLayer;
    std::vector<lotrecords::WallLayerEntry> archWallLayer;
    lotrecords::StringMap stagePatternMap;
    std::vector<lotrecords::FencePost> fencePosts;
    std::vector<lotrecords::Roof> roofs;
    std::vector<CurvedPoolWall> curvedPoolWalls;
    std::optional<lotrecords::LotTexturePaints> texturePaints;
    std::map<std::uint32_t, lotrecords::TileGrid> tileGrids;
    std::map<std::uint32_t, std::string> objectNames;
    std::map<std::uint32_t, std::vector<cobject::AnimationSummary>> objectAnimations;
    std::map<std::uint32_t, std::vector<cobject::PosedJoint>> objectJoints;
    std::map<std::uint32_t, std::vector<cobject::TextLink>> objectTextLinks;
    std::map<std::uint32_t, std::array<float, 3>> objectPositions;
    std::map<std::uint32_t, datatables::DataTables> dataTables;
    std::map<std::pair<std::uint16_t, std::uint16_t>, srel::Relationship> relationships;
    std::vector<std::int16_t> simulatorGlobals;
    std::optional<std::uint32_t> randomSeed;
    std::optional<lotrecords::NeighborRemap> neighborRemap;
    bool neighborRemapUnreadable = false;

    // Level indices of the grids, which store the levels from the lowest one up; every
    // result lies in -1000..1000.
    int levelIndex(std::int64_t floor) const;
    int objectLevelIndex(int objectLevel) const; // object levels count floors from 1
    int groundLevelIndex() const;                // 0 when floor 0 is not a stored level
    int storedLevelIndex() const;                // the top level's index, or -1

    // Brings `wallGraph`, `roomWallGraphs`, `wallLayer` and `stageWallGraph` up to date
    // after the wall editor wrote its layers back into `wallGraphs`.
    void syncFromElements();
    // Gives every layer without a wall graph an empty one, except the instances that
    // failed to read; needs a graph of instance 24 to copy the header from.
    void addMissingLayerWallGraphs(std::span<const std::uint32_t> failedInstances);
};

// Moves wall layer entries from the walls of one graph to the walls at the same places
// in another; entries whose wall has no match are left out.
std::vector<lotrecords::WallLayerEntry> carryWallLayer(std::span<const lotrecords::WallLayerEntry> entries,
                                                       const lotrecords::WallGraph& source,
                                                       const lotrecords::WallGraph& target);

// A copy of the lot without its levels below floor 0.
Lot withoutBasementLevels(const Lot& lot);

} // namespace ts2::content
