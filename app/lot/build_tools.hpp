#pragma once
// What the build tools keep of the lot they edit, as far as the game empties it for a newly shown
// lot, and their undo of a build step that the buy hand's history calls. Until the tools are
// built their lists stay empty and undoing a step only keeps the request.

#include "app/lot/covering_tool.hpp"
#include "app/lot/floor_support.hpp"
#include "app/lot/floor_tool.hpp"
#include "app/lot/platform_tool.hpp"
#include "app/lot/stairs_tool.hpp"
#include "app/lot/terrain_tools.hpp"
#include "app/lot/wall_masks.hpp"
#include "app/lot/wall_tool.hpp"
#include "content/lot.hpp"
#include "content/lot_layer_queries.hpp"
#include "content/wall_manager.hpp"
#include "scene/builder.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace app {

// A wall as the tools key it: twice its midpoint (x, y) and its level index.
using WallKey = std::array<std::int32_t, 3>;
// A tile of a level: x, y, level index.
using TileKey = std::array<std::int32_t, 3>;

struct BuildTools {
    // The tools whose build steps the buy hand's history undoes, in the hand's order.
    enum Tool : int { Walls = 0, Floors, Platforms, Terrain, WallCoverings, Stairs, ToolCount };

    // The lot's walls opened for editing, and the builders that draw walls and floors again.
    std::unique_ptr<ts2::content::WallManager> wallManager;
    std::unique_ptr<ts2::scene::SceneBuilder> wallBuilder, floorBuilder;
    // Instances the tools marked under the mouse.
    std::set<std::uint64_t> hoverMarks;

    // [floor: floor tool state]
    // Floor tool: its hover, drag and preview over the lot, and the steps it sold.
    FloorTool floor;
    // [floor: end]
    // Covering tool: its drag and the history of the drags it sold.
    CoveringTool covering;
    // [platform: platform tool state]
    // Platform tool: its drag, its plan and the records of the platform edits made on this lot.
    PlatformTool platforms;
    // [platform: end]
    // [terrain: level and sculpt tool state]
    std::vector<TileKey> terrainChanges;
    // Level and sculpt tools: their drags, strokes and the terrain history.
    TerrainTools terrain;
    // [terrain: end]
    // [stairs: stairs tool state]
    // Stairs tool: the point under the cursor, the preview's delay, the click, the Ctrl sale and
    // the records of its placements and sales.
    StairsToolState stairs;
    // [stairs: end]
    // [point: sledgehammer state]
    // [point: end]
    std::map<WallKey, std::uint32_t> wallMasks;
    std::optional<std::map<WallKey, std::uint32_t>> wallMaskPreview;
    std::map<WallKey, std::uint32_t> pickedWalls;
    // The pointer of each build tool (tool kinds 4 to 10: walls, floors, wall coverings, stairs,
    // platforms, level, sculpt) while it follows the pointer, in window pixels, and whether the
    // tool drags; the stairs tool also notes that the pointer moved since its press.
    static constexpr int kFirstKind = 4;
    std::array<std::optional<std::array<float, 2>>, 7> toolPointer{};
    std::array<bool, 7> dragging{};
    bool stairsMoved = false;

    // The build steps undone (true) or redone (false), as asked.
    struct StepUndo {
        int tool = 0;
        unsigned step = 0;
        bool undo = false;
        friend bool operator==(const StepUndo&, const StepUndo&) = default;
    };
    std::vector<StepUndo> undoneSteps;

    // Wall tool: its drag, its previews and its committed steps.
    WallTool walls;
    // Covering tool, wall masks and floor support: the doors' and windows' masks and points, and
    // the floor supports of the floor drawing and of the floor tool's preview with the floor
    // bearers they were made with.
    WallMaskState maskState;
    ToolFloorSupports floorSupports;

    // Forgets the walls and builders and empties every tool's per-lot state; the wall tool's
    // stamp size and turn last as long as the game.
    void resetForLot() {
        const int size = walls.stampSize, turn = walls.stampTurn;
        *this = BuildTools{};
        walls.stampSize = size;
        walls.stampTurn = turn;
    }
    // One tool's undo (or redo) of one of its build steps.
    void undoStep(Tool tool, unsigned step, bool undo) { undoneSteps.push_back({tool, step, undo}); }
};

} // namespace app
