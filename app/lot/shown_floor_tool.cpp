// The floor tool on the shown lot: the quarter under the cursor on the shown storeys, the ground
// or the basements, its button and its key, and what its edits reach of the lot, its life and
// the game.

#include "app/game/game.hpp"
#include "app/lot/floor_tool.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/refusal_text.hpp"
#include "app/lot/shown_lot.hpp"

#include "content/lot.hpp"
#include "content/ui_data.hpp"
#include "platform/platform_window.hpp"
#include "scene/assets.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"
#include "sim/world.hpp"

namespace app {

namespace {

constexpr int kFloorTool = 5;
constexpr int kBuildMode = 2;
constexpr std::uint32_t kBuildTexts = 0x7FA7DC7C;

} // namespace

// Gathers what the floor tool's free functions may read and do into one bundle of values and
// callbacks. It is built anew for each action, since funds, money and beach edge are read here
// once and would go stale. Without a lot it comes back bare, so callers check for a lot first. The
// callbacks capture this and must not outlive it.
FloorSite ShownLot::floorSite() {
    FloorSite site;
    if (!lot) return site;
    std::shared_ptr<ts2::scene::Assets> assets = game.assets.get();
    site.lot = &editedLot();
    site.walls = [this]() -> ts2::content::WallManager& { return toolsWallStore(); };
    site.catalog = &assets->buildScripts;
    if (lotLife) site.edge = lotLife->simulation().world.beachEdge;
    site.objectsAt = [this](int x, int y, int level) { return terrainObjectsAt(x, y, level); };
    // The support is worked out on the first question and kept in the build tools, not in the
    // site, so later sites share it until dropHandSupport or dropSupports clears it. The assets
    // are captured by value to stay alive.
    site.supported = [this, assets](int level, int i, int j) {
        auto& supports = buildTools.floorSupports;
        if (!supports.hand) {
            const ts2::sim::World* world = lotLife ? &lotLife->simulation().world : nullptr;
            supports.hand = floorSupport(*lot, *assets, world, toolsHeldPieces());
        }
        return supports.hand->isSupported(level, i, j);
    };
    site.diagonal = [this](int level, int i, int j) { return diagonalWallAt(game.scene.walls.get(), level, i, j); };
    for (const auto& [kind, pattern] : assets->buildScripts.deckFloorPatterns) site.platformCoverings[kind] = pattern;
    site.price = [this](std::string_view key) { return game.lotUi.floorCoveringPrice(key); };
    // The funds are empty when building is free, whereas the money below is set whenever there is
    // a lot life and so still tells what the family has.
    site.funds = toolsPayingFunds();
    if (lotLife) site.money = ts2::sim::familyFunds(lotLife->simulation().vm.globals);
    site.redrawFloors = [this](const std::set<std::int32_t>& levels) { redrawFloors(levels); };
    site.redrawTerrain = [this] { redrawTerrain(); };
    site.finishFloorEdit = [this] { finishFloorEdit(); };
    site.handLotToSimulation = [this] {
        lotChanged = true;
        handLotToSimulation();
    };
    site.dropHandSupport = [this] { buildTools.floorSupports.hand.reset(); };
    site.dropSupports = [this] {
        buildTools.floorSupports.hand.reset();
        buildTools.floorSupports.draw.reset();
    };
    site.play = [this](const char* name) { playUi(name); };
    site.showTip = [this](int code, const FloorQuarter& q) {
        if (!lotLife || !lot) return;
        // Table and number are packed into one text id, the table in the upper 16 bits: table 2
        // and number 5 give 0x20005.
        const std::string text = refusalText(
            [this](unsigned table, unsigned number) { return game.uiData.text(kBuildTexts, table << 16 | number, 1); },
            code, 0, 0);
        if (text.empty()) return;
        // Storeys are numbered from 1 at the ground: with the ground at level 2, level 3 is number
        // 2 and level 1 is number 0. Adding a half below puts the tip in the middle of the tile,
        // with j along x and i along y.
        const int number = q.level - lot->groundLevelIndex() + 1;
        game.showTip(text, lotLife->worldPoint(static_cast<float>(q.j) + 0.5f, static_cast<float>(q.i) + 0.5f, number,
                                               game.scene));
    };
    site.clearTip = [this] { game.clearTip(); };
    site.recordStep = [this](unsigned step, std::int64_t amount) { buyHand.recordFloorStep(step, amount); };
    // The amount is clamped before it is narrowed to 32 bits, so 3000000000 becomes 2147483647
    // instead of wrapping to a negative sum.
    site.setFunds = [this](std::int64_t funds) {
        if (lotLife)
            ts2::sim::setFamilyFunds(lotLife->simulation().vm.globals,
                                     static_cast<std::int32_t>(std::clamp<std::int64_t>(funds, INT32_MIN, INT32_MAX)));
    };
    site.showCost = [this](std::int64_t amount) { costIndicator.show(amount, uiPointer); };
    site.showPrice = [this](int amount, bool cannotAfford, const std::string& size) {
        floorPriceLabel.show(game.screen, amount, cannotAfford, size, uiPointer[0], uiPointer[1]);
    };
    site.hidePrice = [this] { floorPriceLabel.hide(game.screen); };
    return site;
}

// The drawing's support is dropped before the redraw, as toolsRedrawFloors would otherwise keep
// the one made for the old floors. The simulation gets the lot last, with lotChanged already set.
void ShownLot::finishFloorEdit() {
    buildTools.floorSupports.draw.reset();
    redrawFloors({});
    lotChanged = true;
    handLotToSimulation();
}

void ShownLot::cancelFloorTool() {
    FloorSite site = floorSite();
    app::cancelFloorTool(buildTools.floor, site);
}

void ShownLot::applyFloorStep(unsigned step, bool redo) {
    FloorSite site = floorSite();
    app::applyFloorStep(buildTools.floor, site, step, redo);
}

void ShownLot::installFloorSteps() {
    auto& handler = buyHand.buildStepUndo[static_cast<std::size_t>(BuildTools::Floors)];
    // The handler from resetBuildTools is moved into the new one and still runs first, so this
    // must follow that reset, once for each reset.
    handler = [this, kept = std::move(handler)](unsigned step, bool undo) {
        if (kept) kept(step, undo);
        applyFloorStep(step, !undo);
    };
}

// Needs both the lot and its life, which updateFloorTool checks before calling. It tries the
// storeys above ground from the top down, then the terrain, then the basements, and the first
// quarter that fits wins, so an upper floor hides what lies beneath it.
std::optional<FloorQuarter> ShownLot::floorQuarterUnder(const Ray& ray) {
    FloorTool& tool = buildTools.floor;
    const int g = lot->groundLevelIndex();
    // The search for the plane hit starts from the middle of the tile last hovered, or of tile 0,
    // 0 when there is none.
    const std::array<float, 2> guess =
        tool.hover ? std::array{static_cast<float>(tool.hover->j) + 0.5f, static_cast<float>(tool.hover->i) + 0.5f}
                   : std::array{0.5f, 0.5f};
    const auto toPlane = [this](const std::array<float, 3>& p) { return lotLife->toLotPlane(p); };
    const auto planeQuarter = [&](int level) -> std::optional<FloorQuarter> {
        const int number = level - g + 1;
        const auto hit = levelPlaneHit([&](float x, float y) { return lotLife->worldPoint(x, y, number, game.scene); },
                                       toPlane, ray.from, ray.direction, guess);
        if (!hit) return std::nullopt;
        return floorQuarterOfPoint(*hit, level);
    };
    FloorSite site = floorSite();
    // A drag tries the level it began on before anything else, so storeys above cannot catch the
    // cursor halfway through.
    if (tool.dragStart) {
        if (const auto q = planeQuarter(tool.dragStart->level)) return q;
    } else {
        const auto floors = lot->levelGrids.find(0);
        const int levels = floors == lot->levelGrids.end() ? g + 1 : static_cast<int>(floors->second.levelCount);
        // Stops at the highest storey shown or the highest that exists, whichever is lower: storey
        // 2 with lowest 0 and five levels gives min(2, 4) = 2, and a ground level of 0 then has
        // level 2 tried before level 1.
        const int shown = std::min(game.storeys.storey - game.storeys.lowest, levels - 1);
        // Passing the plane is not enough up here: the quarter must be allowed, and it must either
        // have had a floor or be supported, or the search goes on one level down.
        for (int level = shown; level >= g + 1; --level)
            if (const auto q = planeQuarter(level);
                q && floorAllowedAt(*lot, *q) && (hadFloor(tool, *lot, *q) || site.supported(level, q->i, q->j)))
                return q;
    }
    if (const auto d = BuyHand::terrainHit(game.scene, *lot, ray.from, ray.direction, false)) {
        const std::array<float, 3> at{ray.from[0] + *d * ray.direction[0], ray.from[1] + *d * ray.direction[1],
                                      ray.from[2] + *d * ray.direction[2]};
        const auto q = floorQuarterOfPoint(lotLife->toLotPlane(at), g);
        if (q && floorAllowedAt(*lot, *q)) return q;
    }
    // Below ground only quarters that had a floor count, so the cursor does not catch on basement
    // levels that are not dug out there.
    for (int level = g - 1; level >= 0; --level)
        if (const auto q = planeQuarter(level); q && hadFloor(tool, *lot, *q)) return q;
    return std::nullopt;
}

void ShownLot::updateFloorTool(const std::vector<std::uint8_t>&, const std::optional<Ray>& ray) {
    FloorTool& tool = buildTools.floor;
    const auto chosen = game.lotUi.chosenFloorCovering();
    if (!lotLife || !lot || toolKind != kFloorTool || game.lotUi.mode != kBuildMode || !chosen) {
        if (tool.hover || !tool.replaced.empty()) cancelFloorTool();
        return;
    }
    // If the ray finds no quarter, or the camera is free, the last hover stays and the preview
    // goes on there.
    if (ray && !game.freeCamera)
        if (const auto q = floorQuarterUnder(*ray)) tool.hover = q;
    if (!tool.hover) return;
    FloorSite site = floorSite();
    const FloorKeys keys{ts2::platform::ctrlDown(), ts2::platform::isKeyDown(ts2::platform::Key::Shift)};
    updateFloorPreview(tool, site, keys, chosen->first);
}

void ShownLot::floorButton(bool down) {
    FloorTool& tool = buildTools.floor;
    if (down) {
        floorButtonDown(tool);
        return;
    }
    // The modifier keys are read at the moment of release, so what is held then decides, not what
    // was held at the press.
    FloorSite site = floorSite();
    const FloorKeys keys{ts2::platform::ctrlDown(), ts2::platform::isKeyDown(ts2::platform::Key::Shift)};
    releaseFloorDrag(tool, site, keys);
}

// Returns true only if the key was used, here to switch between whole tiles and quarters; on false
// nothing has changed. Ctrl must be the only modifier held.
bool ShownLot::floorToolKey(int key, bool ctrl, bool shift, bool alt) {
    if (key != static_cast<int>(ts2::platform::Key::F) || !ctrl || shift || alt) return false;
    if (!lotLife || (game.lotUi.mode != 1 && game.lotUi.mode != kBuildMode) || lotDialogOpen()) return false;
    buildTools.floor.quarterMode = !buildTools.floor.quarterMode;
    return true;
}

} // namespace app
