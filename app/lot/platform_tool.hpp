#pragma once
// The platform tool of build mode (foundations, decks and stages): the plan of a drag with its
// price, refusal and previews, the build and the demolition that write a plan into the lot, the
// columns under a deck, the sledgehammer's smash of one platform tile, and the record of each
// edit that the buy hand's undo and redo replay.
//
// The tool works in the lot's grid order (first, second); the lot-plane point (x, y) is the grid
// tile (y, x). Terrain corners are grid positions plus the lot's world-bounds origin.

#include "app/lot/buy_hand.hpp"
#include "app/lot/lot_life.hpp"
#include "content/lot_layer_queries.hpp"
#include "content/platform_area.hpp"
#include "content/terrain_edit.hpp"
#include "content/wall_manager.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::scene {
class PlayingEffect;
struct FenceEntry;
} // namespace ts2::scene

namespace app {

// One platform edit (a build, a demolition or a smash), as undo and redo replay it.
struct SmashedPlatform {
    struct GridChange {
        std::int32_t gridLevel = 0, x = 0, y = 0, quarter = 0, oldType = -1, newType = -1;
        friend bool operator==(const GridChange&, const GridChange&) = default;
    };
    std::vector<GridChange> gridChanges;
    std::vector<ts2::content::QuarterCovering> previousFloors, newFloors;
    std::vector<ts2::content::WallManager::Kept> removedWalls, addedWalls, removedStageSides, addedStageSides;
    std::vector<std::pair<std::int32_t, std::int32_t>> soldObjects; // object id, value it sold for
    std::vector<std::int32_t> columns;
    ts2::content::TerrainChanges terrain;
};

// A drag corner and its level (0 the ground), in lot-plane order.
struct PlatformCorner {
    int x = 0, y = 0, level = 0;
    friend bool operator==(const PlatformCorner&, const PlatformCorner&) = default;
};

struct PlatformRefusal {
    int code = 0;
    int x = 0, y = 0; // grid order
    int level = 0;
    friend bool operator==(const PlatformRefusal&, const PlatformRefusal&) = default;
};

// The chosen catalog entry: the type written and priced, its kind and whether it is diagonal.
struct PlatformChoice {
    int type = 0;
    int kind = 0;
    bool diagonal = false;
};

// What a plan gives: the area, the top height, the price, the first refusal and both previews.
struct PlatformPlan {
    std::optional<ts2::content::PlatformArea> area;
    ts2::content::PlatformPoint a, b; // grid order
    float height = 0, base = 0;
    int floorLevel = 0;
    std::int64_t price = 0;
    std::optional<PlatformRefusal> refusal;
    bool valid() const { return !refusal; }
    LotLife::DeckPreview outline;
    std::vector<LotLife::LevelTile> tiles;
    int tilesLevel = 1; // counted from 1; no tiles outside the lot's levels
    std::string sizeText;
};

// What the platform edits reach of the shown lot and the game.
struct PlatformSite {
    ts2::content::Lot* lot = nullptr;
    ts2::content::WallManager* walls = nullptr; // started by the caller
    const ts2::content::BuildCatalog* catalog = nullptr;
    LotLife* life = nullptr;
    std::vector<SmashedPlatform>* records = nullptr;
    std::function<const ts2::scene::FenceEntry*(std::uint32_t)> fenceEntry;
    ts2::content::TerrainEdit::ObjectsAt objectsAt;
    std::optional<std::uint8_t> edge;
    // The floor support over a tile quarter (grid level, first, second, quarter 0..3): with the
    // world's floor bearers, whether a floor may stand there (building); without, whether the level
    // below carries it (demolishing and planning).
    std::function<bool(int, int, int, int)> carriedWithWorld, carriedWithoutWorld;
    // Prices: a platform type's per tile, a floor covering's by key, a catalog id's.
    std::function<int(int)> platformPrice;
    std::function<std::optional<int>(std::string_view)> floorCoveringPrice;
    std::function<int(std::uint32_t)> catalogPrice;
    // Money and the hand's history.
    std::function<bool()> buildIsFree;
    std::function<bool(std::int64_t)> canAfford;
    std::function<void(std::int64_t)> charge;
    std::function<void(unsigned, std::int64_t)> recordStep;
    std::function<void(std::int64_t)> showCost;
    // Around an edit: the floor tool's preview dropped before, the walls written back into the
    // lot, and the walls, floors and ground drawn again with the simulation taking the lot after.
    std::function<void()> dropFloorPreview;
    std::function<void()> writeBackWalls;
    std::function<void()> afterEdit;
};

// The tool's state for a shown lot.
struct PlatformTool {
    std::optional<PlatformCorner> current, anchor, planned;
    bool demolish = false;
    float height = 0;
    std::optional<ts2::content::PlatformArea> area;
    bool planValid = false;
    std::int64_t planPrice = 0;
    std::string sizeText;
    bool tipShown = false;
    std::shared_ptr<ts2::scene::PlayingEffect> effect;
    std::string effectName;
    PriceLabel priceLabel;
    bool labelShown = false;
    std::vector<SmashedPlatform> records;
};

// A column (object type 5) placed on a tile (grid order) of a level (0 the ground).
std::optional<std::int16_t> columnOn(const ts2::sim::World& world, int x, int y, int level);
// Whether an object may stand under a platform.
bool mayStandUnderPlatform(const ts2::sim::SimObject& object);

// The plan of a drag from the anchor to the current point (lot-plane order, the anchor's level).
PlatformPlan planPlatform(PlatformSite& site, const PlatformChoice& choice, const PlatformCorner& anchor,
                          const PlatformCorner& current, bool demolish);
// Sells the columns along the outline's platform regions and puts new ones at their corners.
void relayColumns(PlatformSite& site, const std::vector<ts2::content::WallSegment>& outline, int gridLevel,
                  SmashedPlatform& record);
void buildPlatform(PlatformSite& site, int type, const ts2::content::PlatformArea& area, int level, float height,
                   std::int64_t price);
// The refusal code of what stopped the demolition, none when it went ahead.
std::optional<int> demolishPlatform(PlatformSite& site, const ts2::content::PlatformArea& area, int level, bool stage);
void replayPlatform(PlatformSite& site, unsigned index, bool redo);
// One deck or foundation tile smashed (a = grid level + 1, tile in grid order): whether the tile
// was such a platform, and the refusal code when its demolition stopped.
struct PlatformSmash {
    bool handled = false;
    std::optional<int> refusal;
};
PlatformSmash smashPlatformTile(PlatformSite& site, int a, int x, int y);

} // namespace app
