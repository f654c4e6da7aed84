#pragma once
// The wall tool of build mode: its corners and plans, the state it keeps for a shown lot, the
// live preview that really puts planned walls (or takes demolished ones) into the lot's wall
// store, the commit of a preview as a step and the undo and redo of such steps.
//
// The tool's corners keep the lot-plane axes in the order the lot life's `toLotPlane` gives, the
// reverse of the wall store's point order: a corner (x, y, level) is the store's point (y, x) on
// level index level - 1.

#include "content/layer_graph.hpp"
#include "content/terrain_edit.hpp"
#include "content/wall_manager.hpp"
#include "formats/lot_layers.hpp"
#include "formats/scenegraph_node.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ts2::content {
struct Lot;
struct BuildCatalog;
} // namespace ts2::content
namespace ts2::scene {
class Assets;
class PlayingEffect;
struct FenceEntry;
} // namespace ts2::scene
namespace ts2::sim {
struct SimObject;
}

namespace app {

class LotLife;

// What the content rules make of a wall piece: its kind and five flags.
using WallPieceRule = ts2::content::WallKind;

// The rule of a wall, fence, half wall or arch id.
WallPieceRule wallPieceRule(const ts2::scene::Assets& assets, const ts2::content::BuildCatalog& catalog,
                            std::uint32_t id);
// The same for the id's fence catalog entry (null when it has none).
WallPieceRule wallPieceRule(const ts2::scene::FenceEntry* entry, const ts2::content::BuildCatalog& catalog,
                            std::uint32_t id);

struct WallTool {
    struct Corner {
        int x = 0;
        int y = 0;
        int level = 1; // as the lot's objects count it: 1 is the ground floor
        friend bool operator==(const Corner&, const Corner&) = default;
    };
    using Segment = std::array<Corner, 2>;

    struct Plan {
        Corner end;
        std::vector<Segment> segments;
        bool diagonal = false;
        int kind = 0; // 0 a run of walls, 1 a room, 2 a diagonal room, 3 a room stamp
        friend bool operator==(const Plan&, const Plan&) = default;
    };

    enum Mode : int { Walls = 0, Demolish = 1, Room = 2, DiagonalRoom = 3, RoomStamp = 4 };

    struct PlacedWall {
        ts2::content::WallSegment segment;
        std::uint32_t type = 0;
        std::string pattern, pattern2;
        // Its ids and order in the store's graphs, so that it comes back as it stood.
        ts2::content::WallManager::Places places;
        friend bool operator==(const PlacedWall&, const PlacedWall&) = default;
    };
    struct PostChange {
        ts2::lotrecords::FencePost before, after;
        friend bool operator==(const PostChange&, const PostChange&) = default;
    };
    struct Step {
        std::vector<PlacedWall> walls;
        ts2::content::TerrainChanges terrain;
        bool removed = false;
        std::vector<std::pair<std::int32_t, std::int32_t>> sold;
        std::vector<ts2::lotrecords::FencePost> addedPosts;
        std::vector<ts2::lotrecords::FencePost> removedPosts;
        std::vector<PostChange> changedPosts;
        // The store's id counters before and after the step: undo and redo leave them as they
        // were, so the graphs' bytes come back too.
        ts2::content::WallManager::Ids idsBefore, idsAfter;
    };

    // Modes and plans.
    static int modeOfKeys(bool ctrl, bool alt, bool shift, int pieceMode);
    static int modeOfPiece(std::optional<int> toolKind);
    static Corner snapCorner(float px, float py, int level);
    static Plan linePlan(const Corner& anchor, const std::array<float, 2>& point);
    static void appendUnitSegments(std::vector<Segment>& out, const Corner& a, const Corner& b);
    static std::vector<Segment> outlineSegments(const std::vector<Corner>& corners);
    static Plan roomPlan(const Corner& anchor, const std::array<float, 2>& point);
    static Plan diagonalRoomPlan(const Corner& anchor, const std::array<float, 2>& point);
    static Plan roomStampPlan(const Corner& anchor, int size, int turn);
    // A plan segment as the wall store takes it.
    static ts2::content::WallSegment segmentOf(const Segment& s);
    // The plan of the current drag for a mode; the empty plan without an anchor.
    Plan currentPlan(int forMode) const;

    // The tool's state (the pointer and the press).
    std::optional<std::array<float, 2>> pointer;
    std::array<float, 2> cursor{0, 0};
    std::optional<Corner> hover;
    std::optional<Corner> anchor;
    std::optional<Plan> stamp;
    int stampSize = 3;
    int stampTurn = 0;
    int mode = Walls;
    int shownMode = Walls;
    std::shared_ptr<ts2::scene::PlayingEffect> toolEffect;
    std::string toolEffectName;

    // The build preview.
    std::vector<PlacedWall> placedWalls;
    std::vector<ts2::lotrecords::FencePost> addedPosts;
    std::vector<PostChange> changedPosts;
    std::optional<ts2::content::WallManager::Ids> previewIds; // the counters before the preview's walls
    std::vector<ts2::content::WallSegment> lastSegments;
    ts2::content::TerrainChanges terrainChanges;
    bool planValid = true;

    // The demolish preview.
    std::vector<PlacedWall> removedWalls;
    std::vector<std::pair<std::int32_t, std::int32_t>> soldObjects;
    std::vector<ts2::lotrecords::FencePost> demolishAddedPosts, demolishRemovedPosts;
    std::vector<PostChange> demolishChangedPosts;
    std::vector<ts2::content::WallSegment> lastDemolishSegments;
    bool demolishValid = true;
    std::int32_t refund = 0;

    // The committed steps, indexed by the buy hand's history.
    std::vector<Step> steps;

    // The size and turn keys (the platform's codes of minus, equals, comma and period): true when
    // the key was used; turning is only used in stamp mode.
    bool key(int code);

    // The wall store was made again: what the previews hold refers to the old one.
    void forgetPreviews();
};

// What the wall edits need of the shown lot: its model and wall store, its content, its life
// (none before the simulation runs) and what the game does around an edit.
struct WallSite {
    ts2::content::Lot* lot = nullptr;
    ts2::content::WallManager* walls = nullptr; // started by the caller
    const ts2::content::BuildCatalog* catalog = nullptr;
    // The fence catalog entry of an id (null for none) and the floor test of the wall preview.
    std::function<const ts2::scene::FenceEntry*(std::uint32_t)> fenceEntry;
    std::function<bool(const ts2::content::TileQuarter&)> quarterSupported;
    LotLife* life = nullptr;
    // The chosen piece's id and price, none without a chosen piece.
    std::optional<std::uint32_t> piece;
    std::int64_t piecePrice = 0;
    // The scene has walls and a light-map block to draw them with.
    bool canDraw = true;
    std::optional<std::uint8_t> edge;

    ts2::content::TerrainEdit::ObjectsAt objectsAt;
    std::function<void()> writeBackWalls;
    std::function<void()> redrawTerrain;
    std::function<void()> redrawAllFloors;
    std::function<void()> handLotToSimulation;
    std::function<void()> finishWallEdit;
    // A refusal code shown as a tip at a lot-plane point (x, y) of a level (from 1).
    std::function<void(int code, float x, float y, int level)> refuse;
    std::function<void(const char*)> play;
    // Money: whether building is free now, whether the household can pay an amount, the
    // charge, the step recorded in the buy hand's history, the cost shown at the pointer.
    std::function<bool()> buildIsFree;
    std::function<bool(std::int64_t)> canAfford;
    std::function<void(std::int64_t)> charge;
    std::function<void(unsigned, std::int64_t)> recordWallStep;
    std::function<void(std::int64_t)> showCost;
    // The price of a catalog id as the lot interface lists it.
    std::function<int(std::uint32_t)> catalogPrice;
};

// True for an amount of 0 or less, on a lot nobody pays for, or when the household's funds reach it.
bool canAfford(const LotLife* life, std::int64_t amount);

// The preview of a build plan; an empty plan takes the preview away.
void showPlannedWalls(WallTool& tool, WallSite& site, const WallTool::Plan& plan);
void takeBackPlannedWalls(WallTool& tool, ts2::content::WallManager& walls);
// The button's release: the preview becomes a step, or goes.
void placeWalls(WallTool& tool, WallSite& site);
// The preview of a demolition of unit segments; an empty list takes it away.
void showDemolishPlan(WallTool& tool, WallSite& site, const std::vector<WallTool::Segment>& segments);
bool demolishWalls(WallTool& tool, WallSite& site);
// Undo (redo false) or redo of one committed step.
void applyWallStep(WallTool& tool, WallSite& site, unsigned index, bool redo);

// The objects fixed to a wall segment (their lead ids, repeats possible) and the codes of what
// forbids taking the wall away (27 an object, 75 a Sim), ascending.
std::vector<int> objectsOnWall(LotLife* life, const ts2::content::WallSegment& segment, std::vector<int>& objects);
// Sells an object fixed to a wall for nothing and answers its value.
std::optional<std::int32_t> wallObjectRefund(LotLife* life, std::int16_t id);
// Whether a model's resource nodes, or those they name, hold a "post_trans" node. A name is read
// once per walk at its smallest depth, so names that refer to each other cost one read each.
class PostTest {
public:
    // The resource node of a "_cres" name, none when it cannot be read.
    using Read = std::function<std::optional<ts2::scenegraph::ResourceNode>(const std::string& cresName)>;
    bool operator()(const std::string& model, const Read& read);
    void clear() { known_.clear(); }
    std::uint64_t reads = 0;

private:
    std::map<std::string, bool> known_;
};

} // namespace app
