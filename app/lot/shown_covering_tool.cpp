// The shown lot's wall covering tool, door and window wall masks and floor bearer watch, and the
// little of the build tools' shared services they need.

#include "app/lot/shown_lot.hpp"

#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"
#include "content/lot.hpp"
#include "platform/platform_window.hpp"
#include "scene/assets.hpp"
#include "scene/lot_scene.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"
#include "sim/world.hpp"

#include <algorithm>

namespace app {

namespace {

// updateCoveringTool works only while toolKind has this value and the mode is kBuildMode;
// otherwise it just takes back an open drag.
constexpr int kCoveringTool = 6;
constexpr int kBuildMode = 2;

// The hand's history gets a covering step: its number in the tool's history and what it charged,
// given back on undo and charged again on redo.
void recordCoveringHandStep(BuyHand& hand, unsigned step, std::int64_t amount) {
    hand.recordCoveringStep(step, amount);
}

} // namespace

// --- the build tools' shared services, as far as these tools use them

ts2::content::Lot& ShownLot::toolsLot() { return editedLot(); }

// editedLot is called for its effect, with its result dropped, before the wall manager is started;
// only then is the manager dereferenced.
ts2::content::WallManager& ShownLot::toolsWallStore() {
    editedLot();
    startWallManager();
    return *buildTools.wallManager;
}

// The covering tool's outline is dropped first, so none made before the change is carried over
// into the written-back walls.
void ShownLot::toolsWriteBackWalls() {
    buildTools.covering.outline.reset();
    startWallManager();
    writeBackWalls();
}

void ShownLot::toolsRedrawWalls() { redrawLotWalls(); }

void ShownLot::toolsRedrawFloors() {
    // The floors are drawn again by the scene rebuild with the drawing's support made here.
    auto& supports = buildTools.floorSupports;
    // Support that is already there is kept, so code that changed the floors must reset it first,
    // as finishFloorEdit does.
    if (supports.draw || !lot) return;
    const std::shared_ptr<ts2::scene::Assets> assets = game.assets.get();
    const ts2::sim::World* world = lotLife ? &lotLife->simulation().world : nullptr;
    supports.draw = floorSupport(*lot, *assets, world, toolsHeldPieces());
    supports.bearers = world ? floorBearingTiles(*lot, *assets, *world, toolsHeldPieces())
                             : std::vector<std::array<std::int32_t, 3>>{};
}

// Builds a test for the pieces that move with the hand: the held object itself and those sharing
// its lead. If 41 is held and its lead is 40, each id whose lead is 40 passes. An empty result
// means nothing is held. The test keeps a bare pointer to the lot life and must not outlive it.
HeldPieces ShownLot::toolsHeldPieces() const {
    if (!lotLife || buyHand.heldObject == 0) return {};
    const LotLife* life = lotLife.get();
    const std::int16_t held = buyHand.heldObject;
    const std::int16_t lead = life->leadObjectId(held);
    return [life, held, lead](std::uint16_t id) {
        const auto object = static_cast<std::int16_t>(id);
        return object == held || life->leadObjectId(object) == lead;
    };
}

// An empty result means that nobody pays, because no lot life exists or building is free. It is
// not the same as 0, which is a family without money.
std::optional<std::int64_t> ShownLot::toolsPayingFunds() const {
    if (!lotLife || buildIsFree()) return std::nullopt;
    return ts2::sim::familyFunds(lotLife->simulation().vm.globals);
}

CoveringWalls ShownLot::toolsCoveringWalls() {
    auto& walls = toolsWallStore();
    const std::shared_ptr<ts2::scene::Assets> assets = game.assets.get();
    // The catalog lookup holds its own share of the assets and keeps them alive, but the price
    // lookup captures this, so the result must not outlive the shown lot.
    return {walls, assets->buildScripts, [assets](std::uint32_t id) { return assets->catalogEntry(id); },
            [this](std::string_view key) { return game.lotUi.wallCoveringPrice(key); }};
}

// --- the wall covering tool

std::optional<ts2::sim::WallPiece> ShownLot::wallFaceAt(const Ray& ray) const {
    // Follows the ray to a wall piece, from its first wall record to the two nodes, from these to
    // the graph's wall and its layer entry, and last to the side that was hit. If a link in this
    // chain is missing, there is no face.
    if (!lotLife || !lot || !lot->wallGraph || !game.scene.walls) return std::nullopt;
    const auto hit = picker.pickFiltered(
        game.scene, shownInstances, ray.from, ray.direction, [](const ts2::scene::Instance& instance) {
            return instance.kind == ts2::scene::instance_kind::wallPiece && !instance.wallRecords.empty();
        });
    if (!hit || hit->instance >= game.scene.instances.size()) return std::nullopt;
    const auto& walls = *game.scene.walls;
    // Turns the scene-wide record number into an index: record 1205 with a base of 1200 is entry
    // 5. The subtraction runs in 64 bits, so a number below the base turns negative and is caught
    // by the range check.
    const std::int64_t record =
        std::int64_t{game.scene.instances[hit->instance].wallRecords.front()} - walls.recordBase;
    if (record < 0 || record >= static_cast<std::int64_t>(walls.records.size())) return std::nullopt;
    const auto& detail = walls.records[static_cast<std::size_t>(record)];
    const auto& graph = *lot->wallGraph;
    const auto n0 = static_cast<std::uint32_t>(detail.node0), n1 = static_cast<std::uint32_t>(detail.node1);
    // The record may name the wall's two nodes in the opposite order to the graph, so both orders
    // count as a match.
    const auto wall = std::find_if(graph.walls.begin(), graph.walls.end(), [&](const auto& w) {
        return (w.nodeA == n0 && w.nodeB == n1) || (w.nodeA == n1 && w.nodeB == n0);
    });
    const auto* a = graph.node(detail.node0);
    const auto* b = graph.node(detail.node1);
    if (wall == graph.walls.end() || !a || !b) return std::nullopt;
    const auto entry =
        std::find_if(lot->wallLayer.begin(), lot->wallLayer.end(), [&](const auto& e) { return e.wallId == wall->id; });
    if (entry == lot->wallLayer.end()) return std::nullopt;
    std::array<float, 3> point;
    // The hit point is the ray's start plus the distance times its direction, so the distance is
    // measured in lengths of that direction vector.
    for (std::size_t k = 0; k < 3; ++k) point[k] = ray.from[k] + hit->distance * ray.direction[k];
    const auto plane = lotLife->toLotPlane(point);
    return sideOfHit(*a, *b, static_cast<std::uint32_t>(entry->type), plane[0], plane[1], detail.halfThickness);
}

bool ShownLot::paintWallFace(const ts2::sim::WallPiece& side, const std::string& covering) {
    auto walls = toolsCoveringWalls();
    return buildTools.covering.paint(walls, side, covering);
}

void ShownLot::updateCoveringTool(const std::optional<Ray>& ray) {
    auto& tool = buildTools.covering;
    const auto chosen = game.lotUi.chosenWallCovering();
    if (!lotLife || !lot || !lot->wallGraph || toolKind != kCoveringTool || game.lotUi.mode != kBuildMode || !chosen) {
        // Runs each frame while the tool is not in use, so it cancels only if a face or unpaid
        // painting is left over; otherwise the walls would be written back for nothing.
        if (tool.lastFace || !tool.pending.empty()) cancelCoveringDrag();
        return;
    }
    auto walls = toolsCoveringWalls();
    const auto face = ray ? wallFaceAt(*ray) : std::nullopt;
    const bool ctrl = ts2::platform::ctrlDown();
    const bool shift = ts2::platform::isKeyDown(ts2::platform::Key::Shift);
    // Only a frame that changed something pays for the update, which goes in order from the wall
    // store to the lot's elements to the drawn walls.
    if (tool.frame(walls, toolsLot(), face, ctrl, shift, chosen->first)) {
        walls.walls.writeBack();
        toolsLot().syncFromElements();
        toolsRedrawWalls();
    }
}

// A press only starts a fresh drag; the purchase is made on release, and only if something is
// pending.
void ShownLot::coveringButton(bool down) {
    if (!lotLife || !lot) return;
    auto& tool = buildTools.covering;
    tool.buttonDown = down;
    tool.dragKey.clear();
    if (down || tool.pending.empty()) return;
    const auto funds = toolsPayingFunds();
    // The release gets the funds so it can refuse. An empty result means no purchase: the walls
    // are written back from the store, and no step or charge is recorded.
    const auto bought = tool.release(toolsWallStore(), funds);
    if (!bought) {
        toolsWriteBackWalls();
        playUi("ui_error");
        return;
    }
    recordCoveringHandStep(buyHand, bought->step, bought->charged);
    // The charge can be negative when the change gives money back: 1000 in funds and a charge of
    // -30 leave 1030, with the selling sound instead of the buying one. A charge of 0 shows no
    // cost and plays nothing.
    if (funds) ts2::sim::setFamilyFunds(lotLife->simulation().vm.globals, *funds - bought->charged);
    if (bought->charged != 0) {
        costIndicator.show(bought->charged, {static_cast<int>(game.pointerX), static_cast<int>(game.pointerY)});
        playUi(bought->charged > 0 ? "ui_object_buy" : "ui_object_sell");
    }
}

void ShownLot::cancelCoveringDrag() {
    auto& tool = buildTools.covering;
    // Looks at the manager directly instead of through toolsWallStore, so that cancelling never
    // starts one. The walls are written back only if takeBack undid something, but the drag is
    // cleared in either case.
    if (buildTools.wallManager && tool.takeBack(*buildTools.wallManager)) toolsWriteBackWalls();
    tool.clearDrag();
}

void ShownLot::applyCoveringStep(unsigned step, bool redo) {
    if (!lot || step >= buildTools.covering.history.size()) return;
    // An unfinished drag is taken back first, so the step is replayed on walls that hold finished
    // steps only.
    cancelCoveringDrag();
    buildTools.covering.replay(toolsWallStore(), step, redo);
    toolsWriteBackWalls();
}

void ShownLot::installCoveringSteps() {
    auto& handler = buyHand.buildStepUndo[static_cast<std::size_t>(BuildTools::WallCoverings)];
    // Wraps the handler that resetBuildTools put in this slot, which runs first, so the reset has
    // to come before. Installing twice without a reset would nest the wrappers and apply each step
    // twice. The history speaks of undo and the tool of redo, hence the negation.
    handler = [this, kept = std::move(handler)](unsigned step, bool undo) {
        if (kept) kept(step, undo);
        applyCoveringStep(step, !undo);
    };
}

// --- door and window wall masks, floor bearers

void ShownLot::refreshWallMasks() {
    if (!lotLife || !lot || !game.scene.walls) return;
    auto& state = buildTools.maskState;
    // The mask textures are made on the first call and kept in the state, so later calls do not
    // build them again.
    if (!state.textures) state.textures = ts2::scene::lotscene::wallMaskTextures(*game.assets.get());
    // The held object is passed on only while its placement is refused; 0 stands for no such
    // object.
    const std::int16_t held = buyHand.placeRefused ? buyHand.heldObject : std::int16_t{0};
    if (app::refreshWallMasks(
            state, game.scene, *lot, lotLife->simulation().world,
            [this](std::size_t instance) { return instanceObjectState(instance); }, held))
        toolsRedrawWalls();
}

void ShownLot::watchFloorBearers() {
    if (game.lotUi.mode != kBuildMode) return;
    std::vector<std::array<std::int32_t, 3>> bearers;
    // Without a lot the list stays empty and is still handed to the watch, so bearers known before
    // do not linger unnoticed.
    if (lotLife && lot)
        bearers = floorBearingTiles(*lot, *game.assets.get(), lotLife->simulation().world, toolsHeldPieces());
    if (buildTools.floorSupports.watch(bearers)) toolsRedrawFloors();
}

} // namespace app
