#pragma once
// The floor tool of build mode: floors laid or lifted by the quarter, by a drag over tiles or by
// a fill of the room (Shift), shown on the lot as a live preview with its price beside the
// cursor, bought on release as a step of the buy hand's history, and undone or redone from it.
//
// The preview is really applied to the lot while it is shown; the list of what it displaced is
// the only record of the lot before it, so every path that ends a preview either keeps it as a
// step or applies that list back.

#include "app/lot/floor_support.hpp"
#include "content/lot_layer_queries.hpp"
#include "content/terrain_edit.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ts2::content {
struct Lot;
struct BuildCatalog;
class WallManager;
} // namespace ts2::content
namespace ts2::scene {
struct LotWalls;
}

namespace app {

// Quarters as the lot holds them: covering and the quarter's 4-bit value.
using FloorPieces = std::vector<ts2::content::QuarterCovering>;

// One bought floor edit: the quarters before (A) and after (B), the upper-level corner heights
// before (C) and after (D), and the ground flattened under it.
struct FloorStep {
    FloorPieces before, after;
    std::vector<ts2::content::HeightCell> heightsBefore, heightsAfter;
    ts2::content::TerrainChanges terrain;
};

// 64-bit FNV-1a over a tile's three words (level index, i, j).
struct TileHash {
    std::size_t operator()(const std::array<std::int32_t, 3>& tile) const noexcept {
        std::uint64_t h = 0xCBF29CE484222325ull;
        for (const std::int32_t w : tile) {
            h ^= static_cast<std::uint32_t>(w);
            h *= 0x100000001B3ull;
        }
        return static_cast<std::size_t>(h);
    }
};

struct FloorTool {
    std::optional<FloorQuarter> hover, dragStart;
    FloorPieces preview, replaced;
    std::set<std::int32_t> previewLevels;
    float dragPrice = 0;
    std::string stateKey;
    bool tipShown = false;
    bool quarterMode = false;
    std::unordered_map<std::array<std::int32_t, 3>, bool, TileHash> blocked; // looked up, never walked
    std::vector<FloorStep> steps;
};

// The keys the tool reads each frame.
struct FloorKeys {
    bool ctrl = false;  // lifts
    bool shift = false; // fills the room
};

// What the floor edits need of the shown lot and the game around them.
struct FloorSite {
    ts2::content::Lot* lot = nullptr;
    // The wall store over the lot, started on first use, and the catalog for the terrain edit.
    std::function<ts2::content::WallManager&()> walls;
    const ts2::content::BuildCatalog* catalog = nullptr;
    std::optional<std::uint8_t> edge;
    ts2::content::TerrainEdit::ObjectsAt objectsAt; // x, y, level above the ground level
    // Whether the preview's floor support carries a tile (level index, i, j); the diagonal wall
    // kind of a tile (0, 1 rising, 2 falling).
    std::function<bool(int, int, int)> supported;
    std::function<int(int, int, int)> diagonal;
    std::map<int, std::string> platformCoverings;
    std::function<std::optional<int>(std::string_view)> price;
    // The household's money when someone pays for building; none when building is free.
    std::optional<std::int64_t> funds;
    std::int64_t money = 0; // the household's money as the lot holds it, payer or not

    std::function<void(const std::set<std::int32_t>&)> redrawFloors;
    std::function<void()> redrawTerrain;
    std::function<void()> finishFloorEdit;
    std::function<void()> handLotToSimulation;
    // The preview's floor support dropped after a purchase; both supports after a cancel.
    std::function<void()> dropHandSupport, dropSupports;
    std::function<void(const char*)> play;
    // The refusal tip of a text code at a quarter's tile centre, and its clearing.
    std::function<void(int code, const FloorQuarter&)> showTip;
    std::function<void()> clearTip;
    // Money: the step kept in the hand's history with its charge, the household's new funds,
    // the cost shown at the pointer and the price label beside it.
    std::function<void(unsigned, std::int64_t)> recordStep;
    std::function<void(std::int64_t)> setFunds;
    std::function<void(std::int64_t)> showCost;
    std::function<void(int amount, bool cannotAfford, const std::string& size)> showPrice;
    std::function<void()> hidePrice;
};

// The quarter of a lot-plane point (its first coordinate along j) on a level; none for a point
// that is not finite or lies farther than any lot reaches.
std::optional<FloorQuarter> floorQuarterOfPoint(const std::array<float, 2>& plane, int level);
// The quarter held to the tiles of the lot's floor grid, so that a drag past its rim plans the
// rim's tiles only.
FloorQuarter withinFloors(const ts2::content::Lot& lot, FloorQuarter q);
// The quarters of the plan as the lot takes them.
FloorPieces asQuarters(std::vector<FloorPiece> pieces);
// The size note of the preview: "1 x 1" in quarter mode, the tiles of a fill ("{}" or "{:g}"),
// else the drag's "{} x {}".
std::string floorSizeText(const FloorTool& tool, const FloorQuarter& corner, const FloorQuarter& hover, bool shift);
// Whether a quarter had a floor before the preview.
bool hadFloor(const FloorTool& tool, const ts2::content::Lot& lot, const FloorQuarter& q);
// The diagonal wall of a tile on a level of the drawn walls: 1 when both coordinates grow
// together, 2 when they don't, 0 without one.
int diagonalWallAt(const ts2::scene::LotWalls* walls, int level, int i, int j);
// Objects that stand on the tile, or a low ceiling over objects below, keep floors off it.
bool floorBlocked(FloorTool& tool, FloorSite& site, int level, int i, int j);
// Where the ray meets the plane of a level's tile under the guess, following the tile under
// the hit at most four times; `worldPoint` gives a lot-plane point's world point on the level
// and `toLotPlane` the way back.
std::optional<std::array<float, 2>>
levelPlaneHit(const std::function<std::array<float, 3>(float, float)>& worldPoint,
              const std::function<std::array<float, 2>(const std::array<float, 3>&)>& toLotPlane,
              const std::array<float, 3>& eye, const std::array<float, 3>& ray, std::array<float, 2> guess);

// The hover's preview planned again when its inputs changed, its tip and its price label.
void updateFloorPreview(FloorTool& tool, FloorSite& site, const FloorKeys& keys, const std::string& covering);
// Makes the pieces the preview: the lot is put back, then the pieces applied and their levels drawn.
void setFloorPreview(FloorTool& tool, FloorSite& site, FloorPieces pieces);
void floorButtonDown(FloorTool& tool);
// The release of a drag: the preview bought as a step, or taken off when it cannot be paid.
void releaseFloorDrag(FloorTool& tool, FloorSite& site, const FloorKeys& keys);
// Pays and records the last step, then shows the change to the simulation.
void commitFloorEdit(FloorTool& tool, FloorSite& site, std::int64_t price, const char* sound);
// Undo (redo false) or redo of a bought step; nothing for an index past the history.
void applyFloorStep(FloorTool& tool, FloorSite& site, unsigned index, bool redo);
// Puts back what the preview displaced and forgets the drag.
void cancelFloorTool(FloorTool& tool, FloorSite& site);

} // namespace app
