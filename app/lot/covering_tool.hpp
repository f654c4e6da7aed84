#pragma once
// The wall covering tool's own rules, apart from the game that drives them: which wall sides take
// a covering, which side of a wall a hit point lies on, the run of a room's sides, painting with
// its price, taking a drag back, buying it and replaying a bought drag for undo and redo.

#include "content/layer_graph.hpp"
#include "formats/wall_graph.hpp"
#include "sim/rooms.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::content {
struct BuildCatalog;
struct Lot;
class WallManager;
} // namespace ts2::content
namespace ts2::scene {
struct FenceEntry;
}

namespace app {

// One painted side: the side as the wall store knows it, its covering before and the one put on it.
struct CoveringChange {
    ts2::content::WallSegment segment;
    std::string before, after;
    friend bool operator==(const CoveringChange&, const CoveringChange&) = default;
};

// What the tool paints with: the lot's wall store, the wall list, the fence entries of the shared
// assets and the coverings' prices (none for a covering the catalog does not price).
struct CoveringWalls {
    ts2::content::WallManager& walls;
    const ts2::content::BuildCatalog& catalog;
    std::function<const ts2::scene::FenceEntry*(std::uint32_t)> fence;
    std::function<std::optional<int>(std::string_view)> price;
};

// A side's segment for the wall store: the wall graph's own coordinates of its first and second
// node and the first node's level. Wall pieces keep the lot-plane order (y of the graph first),
// so this is the one place that turns them back.
ts2::content::WallSegment sideSegment(const ts2::sim::WallPiece& side);
// A wall piece of two wall graph nodes, in the lot-plane order the wall outline uses.
ts2::sim::WallPiece wallPieceOf(const ts2::lotrecords::WallGraph::Node& a, const ts2::lotrecords::WallGraph::Node& b,
                                std::uint32_t type);

// Whether sides of a wall type take coverings: a half-wall fence, or an ordinary wall of the wall
// list whose surface may change.
bool takesCovering(const CoveringWalls& walls, std::uint32_t type);
// The covering a wall type comes with: its "defaultPattern", else "blank".
std::string defaultCovering(const ts2::content::BuildCatalog& catalog, std::uint32_t type);

// The side of the wall between graph nodes a and b that a lot-plane hit point (p0, p1) lies on,
// none when the wall has no length or the point lies on its top (closer to its centre line than
// 0.8 of its half thickness).
std::optional<ts2::sim::WallPiece> sideOfHit(const ts2::lotrecords::WallGraph::Node& a,
                                             const ts2::lotrecords::WallGraph::Node& b, std::uint32_t type, float p0,
                                             float p1, float halfThickness);

// The outline whose faces are the rooms' runs of sides: every wall of the lot's wall layer but
// stage sides (300, 301) and arches.
ts2::sim::WallOutline coveringOutline(const ts2::content::Lot& lot, const ts2::content::BuildCatalog& catalog);

// Text comparison without regard to case: equal lengths and equal bytes after lower-casing.
bool sameCovering(std::string_view a, std::string_view b);

struct CoveringTool {
    bool buttonDown = false;
    std::vector<CoveringChange> pending; // painted since the last purchase or take-back, in order
    std::int64_t pendingCost = 0;        // negative for a refund
    std::string dragKey, modifierKey;    // the keys of the last frame that did work
    std::optional<ts2::sim::WallPiece> lastFace;
    std::optional<ts2::sim::WallOutline> outline;
    std::vector<std::vector<CoveringChange>> history; // one list per bought drag, never shortened

    // Paints one side; false when it takes no covering, has none, or already shows this one.
    bool paint(CoveringWalls& walls, const ts2::sim::WallPiece& side, const std::string& covering);
    // Every pending side gets its covering from before, last first; false when none was pending.
    bool takeBack(ts2::content::WallManager& walls);
    // One frame with the side under the cursor (none for none), Ctrl, Shift and the chosen
    // covering's key; true when the walls changed and are to be written back.
    bool frame(CoveringWalls& walls, const ts2::content::Lot& lot, const std::optional<ts2::sim::WallPiece>& face,
               bool ctrl, bool shift, const std::string& chosen);

    // The button released over a drag: with the money the household has (none when nobody pays
    // for building) the drag is bought, becoming a history entry, and the step and its charge are
    // given back; else it is taken back (the walls then want writing back) and none is given.
    struct Purchase {
        unsigned step = 0;
        std::int64_t charged = 0;
    };
    std::optional<Purchase> release(ts2::content::WallManager& walls, std::optional<std::int64_t> funds);
    // Redoes (every change in order gets its new covering) or undoes (in reverse, the covering
    // from before) one history entry; false for a step past the history's end.
    bool replay(ts2::content::WallManager& walls, unsigned step, bool redo) const;
    // Forgets the drag: pending changes (already taken back), cost, keys, side, button and outline.
    void clearDrag();
};

} // namespace app
