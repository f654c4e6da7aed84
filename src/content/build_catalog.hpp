#pragma once
// The build catalog read from the install's catalog scripts: what the wall editor
// needs of it for now (the wall styles of "walls.txt" and the fence arch ids of
// "fencearches.txt"), and the fence entries the fence catalog starts from.

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace ts2::content {

// What kind of deletion tool removes a wall ("deleteTool" in "walls.txt").
enum DeleteTool : std::uint8_t {
    kDeletePartition = 1,
    kDeleteRoof = 2,
    kDeleteLevelRoom = 4,
    kDeleteModularStairs = 8,
};

// Walls that the wall editor never builds itself.
enum WallSpecialKind : std::uint32_t {
    kOrdinaryWall = 0,
    kInvisibleLightBlockingWall = 1,
    kStageWall = 2,
};

// One entry of "walls.txt", keyed by the number after "wall".
struct WallStyle {
    bool rendered = true; // "notRendered" clears it
    bool blocksLight = true;
    bool bearsLoad = true;
    bool blocksPlacement = true;
    std::uint8_t deleteTool = kDeletePartition; // partition unless the entry names another
    std::uint32_t specialKind = kOrdinaryWall;
};

struct BuildCatalog {
    std::map<std::uint32_t, WallStyle> wallStyles;
    std::set<std::uint32_t> fenceArchIds;
};

// One fence or half wall of the build catalog scripts, as the fence catalog takes it.
struct CatalogFence {
    std::uint32_t guid = 0;
    std::string name;
    std::string description;
    int price = 0;
    bool shown = false;
};

} // namespace ts2::content
