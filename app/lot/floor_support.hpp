#pragma once
// What the build tools ask about floors: which tiles of the lot can carry a floor (the lot's floor
// support, with the objects that carry floors as they stand now), which tile quarters a click, a
// drag or a fill of the floor tool covers, which of them would change, what laying or lifting
// them costs, and which quarters lie on a platform. Free functions that only read the lot, the
// shared assets and the world.

#include "sim/floor_support.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::content {
struct Lot;
}
namespace ts2::scene {
class Assets;
}
namespace ts2::sim {
class World;
}

namespace app {

// One quarter of one tile: level index, the tile's first and second grid index, and the quarter
// (0 low-i edge, 1 high-j, 2 high-i, 3 low-j).
struct FloorQuarter {
    std::int32_t level = 0;
    std::int32_t i = 0;
    std::int32_t j = 0;
    std::int32_t quarter = 0;
    friend bool operator==(const FloorQuarter&, const FloorQuarter&) = default;
};

// A quarter about to be laid with a covering, or lifted (empty covering).
struct FloorPiece {
    FloorQuarter quarter;
    std::string covering;
    bool flag = true;
    friend bool operator==(const FloorPiece&, const FloorPiece&) = default;
};

// Answers yes for the object ids the buy hand holds; empty when it holds nothing.
using HeldPieces = std::function<bool(std::uint16_t)>;

// The lot's floor support; with a world, the objects that carry floors are those standing now,
// the held pieces left out.
ts2::sim::FloorSupport floorSupport(const ts2::content::Lot& lot, ts2::scene::Assets& assets,
                                    const ts2::sim::World* world, const HeldPieces& held);
// The support value of a definition that carries the floor above (object type 5); none otherwise.
std::optional<std::uint16_t> supportObjectValue(ts2::scene::Assets& assets, std::uint32_t guid);
// The tiles (level index, i, j) of the world's objects that carry floors: off the whole-tile grid,
// or of support value 8.
std::vector<std::array<std::int32_t, 3>> supportingObjectTiles(const ts2::content::Lot& lot, ts2::scene::Assets& assets,
                                                               const ts2::sim::World& world, const HeldPieces& held);
// One record (level index, x, y) per placed object whose definition carries floors.
std::vector<std::array<std::int32_t, 3>> floorBearingTiles(const ts2::content::Lot& lot, ts2::scene::Assets& assets,
                                                           const ts2::sim::World& world, const HeldPieces& held);
// The ids of the world's objects not marked removed that have a place on the lot, in id order.
std::vector<std::int16_t> placedObjectIds(const ts2::sim::World& world);

// The floor supports the build tools keep: the floor drawing's and the floor tool preview's, with
// the floor bearers the drawing's was made with.
struct ToolFloorSupports {
    std::optional<ts2::sim::FloorSupport> draw, hand;
    std::vector<std::array<std::int32_t, 3>> bearers;
    // Both supports go when the floor bearers are no longer those kept; true then.
    bool watch(const std::vector<std::array<std::int32_t, 3>>& now);
};

// The quarter of the point (a, b) of a level: the nearest tile edge, the earlier one on a tie.
FloorQuarter floorQuarterAt(float a, float b, std::int32_t level);
// The quarter's area number (layer 9), none without the layer or outside it.
std::optional<std::int16_t> areaNumberAt(const ts2::content::Lot& lot, const FloorQuarter& quarter);
bool canFillFrom(const ts2::content::Lot& lot, const FloorQuarter& quarter);
// False only where layer 21 marks the quarter as taking no floor.
bool floorAllowedAt(const ts2::content::Lot& lot, const FloorQuarter& quarter);
// The platform kind under the quarter (layer 20): 3 to 5 on its level, 0 to 2 on the level below.
std::optional<std::uint32_t> platformKindAt(const ts2::content::Lot& lot, const FloorQuarter& quarter);
bool tileOnPlatform(const ts2::content::Lot& lot, std::int32_t level, std::int32_t i, std::int32_t j);

// The pieces a floor tool action lays (covering) or lifts (empty covering): a single quarter (mode
// low byte), a drag or a fill (high byte), less what may not or would not change.
std::vector<FloorPiece> planFloorPieces(const ts2::content::Lot& lot, const FloorQuarter& start,
                                        const FloorQuarter& end, const std::string& covering, std::uint16_t mode,
                                        const std::function<int(int, int, int)>& diagonal,
                                        const std::function<bool(int, int, int)>& supported);
// Lifts on platforms become the platform's covering, dropped where the quarter already shows it.
std::vector<FloorPiece> applyPlatformCoverings(const ts2::content::Lot& lot, std::vector<FloorPiece> pieces,
                                               const std::map<int, std::string>& platformCoverings);
// The money of laying (or lifting, a refund, negative) the pieces.
float floorPiecesCost(const ts2::content::Lot& lot, const std::vector<FloorPiece>& pieces, bool lifted,
                      const std::function<std::optional<int>(std::string_view)>& price);

} // namespace app
