// The shown lot's stairs tool: its frame with the delayed preview, its button that places or
// (with Ctrl) sells a staircase, and the hand's undo and redo of its records.

#include "app/lot/shown_lot.hpp"

#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/refusal_text.hpp"
#include "app/lot/wall_tool.hpp"
#include "content/lot.hpp"
#include "content/ui_data.hpp"
#include "platform/platform_window.hpp"
#include "scene/assets.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/world.hpp"

#include <utility>

namespace app {

namespace {

constexpr int kStairsTool = 7;
constexpr int kBuildMode = 2;
constexpr std::uint32_t kBuildTexts = 0x7FA7DC7C;
} // namespace

// Empty when no stair is chosen, the assets are missing or the id is not among the modular stairs.
// Callers use that as their test for whether the tool can act at all.
std::optional<ts2::content::StairStyle> ShownLot::chosenStairStyle() const {
    const int id = game.lotUi.chosenStair;
    if (id < 0) return std::nullopt;
    const std::shared_ptr<ts2::scene::Assets> assets = game.assets.get();
    if (!assets) return std::nullopt;
    const auto& stairs = assets->buildScripts.modularStairs;
    const auto entry = stairs.find(id);
    if (entry == stairs.end()) return std::nullopt;
    const auto& s = entry->second;
    ts2::content::StairStyle style{s.landing, s.placeholder, s.step, s.topstep, s.bottomstep, 0};
    // The step price stays 0 when building is free, and also when the catalogue has no price for
    // the id.
    if (!buildIsFree()) style.stepPrice = game.lotUi.catalogIdPrice(id).value_or(0);
    return style;
}

// Bundles pointers to things owned elsewhere, so a site is made afresh for each operation and not
// stored. Without a lot it comes back with nothing filled in, which is why callers test lot and
// lotLife first.
StairSite ShownLot::stairSite() {
    StairSite site;
    if (!lot || !lotLife) return site;
    // Has to run before buildTools.wallManager is read below.
    startWallManager();
    site.life = lotLife.get();
    site.lot = &editedLot();
    site.walls = buildTools.wallManager.get();
    site.catalog = &game.assets.get()->buildScripts;
    site.objectsAt = [this](int x, int y, int level) { return terrainObjectsAt(x, y, level); };
    site.buildIsFree = buildIsFree();
    return site;
}

void ShownLot::clearStairPreview() {
    auto& tool = buildTools.stairs;
    if (lotLife) lotLife->modelPreviews.clear();
    stairPriceLabel.hide(game.screen);
    tool.previewShown = false;
}

void ShownLot::updateStairsTool(const std::optional<Ray>& ray) {
    auto& tool = buildTools.stairs;
    // Cleared on each update and set again only by a hit, so a press while the cursor is off the
    // floor finds no point to build on.
    tool.floorPoint.reset();
    if (!lotLife || !lot || toolKind != kStairsTool || game.lotUi.mode != kBuildMode || !chosenStairStyle()) {
        if (tool.previewShown) clearStairPreview();
        tool.pending = false;
        return;
    }
    // The stair point's level counts from the lot's lowest level, whatever storey is shown: a run
    // starts on the floor the cursor is on, a deck's top included.
    if (ray)
        if (const auto point = buyHand.floorPoint(game.scene, shownInstances, picker, ray->from, ray->direction,
                                                  game.scene.lowestLevel(), lot.get(), true)) {
            const auto plane = lotLife->toLotPlane(point->point());
            // The picked level counts from 1 and the stair point's from 0; the refusal tip in
            // placeStairsAt adds the 1 back.
            tool.floorPoint = ts2::content::StairPoint{plane[0], plane[1], point->level - 1};
        }
    // The moved flag is used up even when there is no floor point, because the exchange is
    // evaluated before the test of floorPoint.
    if (stairPreviewDue(tool, std::exchange(buildTools.stairsMoved, false)) && tool.floorPoint)
        previewStairs(*tool.floorPoint);
}

// The markers are shown for a refused run as well, but the price label is left hidden unless the
// run is good.
void ShownLot::previewStairs(const ts2::content::StairPoint& point) {
    clearStairPreview();
    const auto style = chosenStairStyle();
    if (!style || !lotLife || !lot) return;
    auto& tool = buildTools.stairs;
    const StairPreview preview = previewStairRun(stairSite(), *style, point);
    std::vector<LotLife::ModelPreview> markers;
    for (const StairMarker& m : preview.markers) markers.push_back({m.name, m.x, m.y, m.level, m.elevation, m.facing});
    lotLife->modelPreviews = std::move(markers);
    tool.previewShown = true;
    if (takeGreenTarget(tool, preview.good, preview.target)) playUi("ui_build_stair_green");
    if (!preview.good) return;
    stairPriceLabel.show(game.screen, static_cast<int>(preview.price), !canAfford(lotLife.get(), preview.price), "",
                         uiPointer[0], uiPointer[1]);
}

// Handles press and release, each with and without Ctrl. A press only notes what was under the
// cursor; selling or placing happens on release.
void ShownLot::stairsButton(bool down) {
    auto& tool = buildTools.stairs;
    if (!lotLife || !lot) return;
    const auto groupUnderCursor = [&]() -> std::pair<std::optional<std::int32_t>, std::int32_t> {
        const auto pick = pickAt(game.pointerX, game.pointerY);
        // World objects are looked up by a signed 16-bit id. A larger value would change in the
        // cast, 40000 turning into -25536, so it is refused first.
        if (!pick || pick->hit.objectId <= 0 || pick->hit.objectId > 0x7FFF) return {std::nullopt, 0};
        const auto* o = lotLife->simulation().world.object(static_cast<std::int16_t>(pick->hit.objectId));
        if (!o || o->staircase < 0) return {std::nullopt, 0};
        return {o->staircase, o->id};
    };
    const auto tools = static_cast<std::size_t>(kStairsTool - BuildTools::kFirstKind);
    if (ts2::platform::ctrlDown()) {
        if (down) {
            clearStairPreview();
            const auto [group, object] = groupUnderCursor();
            tool.ctrlGroup = group;
            tool.ctrlObject = object;
            tool.held = true;
            buildTools.dragging[tools] = true;
            return;
        }
        tool.held = false;
        buildTools.dragging[tools] = false;
        const auto [group, object] = groupUnderCursor();
        // The sale needs press and release over the same staircase, so sliding off it cancels. The
        // test of group comes first because two empty optionals would compare equal.
        if (group && group == tool.ctrlGroup) sellStairs(object, true);
        tool.ctrlGroup.reset();
        return;
    }
    if (down) {
        clearStairPreview();
        // A press without a floor point is not held, and its release then does nothing.
        tool.held = tool.floorPoint.has_value();
        buildTools.dragging[tools] = tool.held;
        tool.captured = tool.floorPoint;
        return;
    }
    const bool wasHeld = std::exchange(tool.held, false);
    buildTools.dragging[tools] = false;
    // The staircase goes where the button was pressed, not where it is released. Held and captured
    // state are cleared before the checks, so no return leaves them set for the next press.
    const auto captured = std::exchange(tool.captured, std::nullopt);
    if (!wasHeld || !captured || !chosenStairStyle()) return;
    placeStairsAt(*captured);
}

void ShownLot::placeStairsAt(const ts2::content::StairPoint& point) {
    const auto style = chosenStairStyle();
    if (!style || !lotLife || !lot) return;
    auto& tool = buildTools.stairs;
    const StairPlacement placed = placeStairRun(stairSite(), tool, *style, point);
    if (!placed.placed) {
        if (placed.refusal) {
            const auto& r = *placed.refusal;
            // The text number packs the table into the high 16 bits: table 2, number 5 asks for
            // 0x20005.
            const std::string text =
                refusalText([this](unsigned table,
                                   unsigned number) { return game.uiData.text(kBuildTexts, table << 16 | number, 1); },
                            static_cast<int>(r.code), 0, 0);
            if (!text.empty()) game.showTip(text, lotLife->worldPoint(r.x, r.y, r.level + 1));
        }
        playUi("ui_error");
        return;
    }
    // The walls are written back before the simulation is handed the lot, so that it receives the
    // edited ones.
    if (placed.terrainChanged) {
        writeBackWalls();
        handLotToSimulation();
        redrawTerrain();
    }
    lotChanged = true;
    // The hand keeps the record's index and gives it back to applyStairsRecord on undo or redo. A
    // negative cost means money returned, hence the choice of sound below.
    buyHand.pushStairStep(static_cast<unsigned>(placed.record), placed.cost);
    playUi("ui_build_stair_plop");
    if (placed.cost != 0) {
        costIndicator.show(placed.cost, uiPointer);
        playUi(placed.cost > 0 ? "ui_object_buy" : "ui_object_sell");
    }
}

// The false result matters to smashAt, which goes on to rails, walls and floors when the object
// was no staircase. The sum paid out is pushed as a negative cost, so a sale for 300 becomes a
// step of -300.
bool ShownLot::sellStairs(std::int32_t objectId, bool plop) {
    if (!lotLife || !lot) return false;
    const auto sale = sellStairGroup(stairSite(), buildTools.stairs, objectId);
    if (!sale) return false;
    lotChanged = true;
    buyHand.pushStairStep(static_cast<unsigned>(sale->record), -sale->paid);
    if (plop) playUi("ui_build_stair_plop");
    if (sale->paid != 0) {
        costIndicator.show(-sale->paid, uiPointer);
        playUi("ui_object_sell");
    }
    return true;
}

void ShownLot::applyStairsRecord(std::size_t index, bool redo) {
    if (!lotLife || !lot || index >= buildTools.stairs.records.size()) return;
    // The preview was worked out for the lot as it stood before this step, so it goes first.
    clearStairPreview();
    if (applyStairRecord(stairSite(), buildTools.stairs, index, redo)) {
        writeBackWalls();
        handLotToSimulation();
        redrawTerrain();
    }
    lotChanged = true;
}

// Wraps the handler already in the slot: the old one is moved into the lambda and runs first. Call
// this once, since a second call would wrap this handler too and run each record twice.
void ShownLot::installStairsSteps() {
    auto& handler = buyHand.buildStepUndo[static_cast<std::size_t>(BuildTools::Stairs)];
    handler = [this, kept = std::move(handler)](unsigned step, bool undo) {
        if (kept) kept(step, undo);
        // The hand says whether to undo, while the record wants to know whether to redo, so the
        // flag is inverted.
        applyStairsRecord(step, !undo);
    };
}

} // namespace app
