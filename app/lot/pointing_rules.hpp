#pragma once
// The small rules of pointing in build mode: the rail or arch wall nearest to a point, the unit
// step of a wall piece under a point, the two rows that map a world point onto the highlight of a
// wall step or a floor tile, and the one hover highlight moved between scene instances.

#include "app/lot/wall_tool.hpp"
#include "formats/lot_layers.hpp"
#include "formats/wall_graph.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace ts2::render {
class IRenderer;
}
namespace ts2::scene {
struct Scene;
}

namespace app {

// A rail or arch wall: its two ends as wall tool corners (levels from 1) and its piece id.
struct RailOrArchHit {
    WallTool::Corner from, to;
    std::uint32_t type = 0;
    friend bool operator==(const RailOrArchHit&, const RailOrArchHit&) = default;
};

// Looks at the walls of one graph whose layer entry (a later entry for the same wall wins) has a
// type the test wants and whose level index (by `levelIndex` of the first node's floor) is
// `level`: a wall whose closest point to the lot-plane point lies no farther than `best` becomes
// the hit and its distance the new best, so a later wall wins a tie. Walls of no length are
// passed over.
void nearestRailOrArch(const ts2::lotrecords::WallGraph& graph,
                       std::span<const ts2::lotrecords::WallLayerEntry> entries,
                       const std::function<bool(std::uint32_t)>& wanted,
                       const std::function<int(std::int64_t)>& levelIndex, int level, const std::array<float, 2>& point,
                       float& best, std::optional<RailOrArchHit>& hit);

// The unit steps of a wall piece from e0 to e1 (lot-plane points) and the one under a point:
// none when the piece is shorter than half a step; a point beyond either end (or no number)
// gives the first or last step.
struct UnitStep {
    int count = 0;
    int index = 0;
    std::array<float, 2> step{0, 0};
    // The corners of the step, rounded to whole tiles.
    std::array<std::array<int, 2>, 2> corners(const std::array<float, 2>& e0) const;
};
std::optional<UnitStep> unitStepAt(const std::array<float, 2>& e0, const std::array<float, 2>& e1,
                                   const std::array<float, 2>& point);

// Two rows of four that map a world point (x, y, z, 1) onto the highlight's (u, v).
using SelectionRows = std::array<std::array<float, 4>, 2>;
// A wall step from world point p to q of height h: u 0 at p and 1 at q, v 0 at the wall's foot
// and 1 at its top; none for no height or no length.
std::optional<SelectionRows> wallSelectionRows(const std::array<float, 3>& p, const std::array<float, 3>& q, float h);
// A floor tile by its world corners p0, p1 (one step along the tile's second axis) and p2 (along
// its first): p0 (0, 0), p1 (1, 0), p2 (0, 1); none when the corners lie on a line.
std::optional<SelectionRows> floorSelectionRows(const std::array<float, 3>& p0, const std::array<float, 3>& p1,
                                                const std::array<float, 3>& p2);

// Moves the hover highlight (grey tint, mark 1) from the highlighted instance to the wanted one
// and tells the renderer; an instance index outside the scene is forgotten without a call.
void moveHighlight(ts2::scene::Scene& scene, ts2::render::IRenderer& renderer, std::optional<std::size_t>& highlighted,
                   std::optional<std::size_t> wanted);

} // namespace app
