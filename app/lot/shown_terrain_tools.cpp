// The shown lot's level and sculpt tools: a dragged rectangle levelled to its anchor corner, the
// ground raised, lowered or smoothed under a brush while the button is held, both priced,
// refused in the game's words, kept as terrain steps that the buy hand undoes and redoes.

#include "app/lot/shown_lot.hpp"

#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/refusal_text.hpp"
#include "audio/system.hpp"
#include "content/lot.hpp"
#include "content/lot_layer_queries.hpp"
#include "content/ui_data.hpp"
#include "platform/platform_window.hpp"
#include "scene/assets.hpp"
#include "scene/effect_player.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace app {

namespace {

constexpr int kLevelTool = 9;
constexpr int kSculptTool = 10;
constexpr int kBuildMode = 2;
constexpr std::uint32_t kBuildTexts = 0x7FA7DC7C;
constexpr std::uint32_t kNotEnoughMoney = 22;
constexpr std::uint32_t kNotOnTheGround = 140;
// The least time in milliseconds between two dabs of a held brush.
constexpr std::uint64_t kDabMs = 100;
// Indexed by brush size, so that size has to stay within 0 to 2.
constexpr std::array<float, 3> kBrushEffectSizes{2.0f, 5.5f, 10.0f};
constexpr std::size_t kLevelSlot = kLevelTool - BuildTools::kFirstKind;
constexpr std::size_t kSculptSlot = kSculptTool - BuildTools::kFirstKind;

ts2::scene::EmitterPlace placeAt(const std::array<float, 3>& point, float scale = 1.0f) {
    ts2::scene::EmitterPlace place;
    place.position = {point[0], point[1], point[2]};
    place.scale = scale;
    return place;
}

// Takes the caller's pointer by reference and leaves it empty, so a later test of that pointer
// sees that no effect is playing. An empty pointer is accepted.
void stopEffect(std::shared_ptr<ts2::scene::PlayingEffect>& effect) {
    if (effect) effect->stopEmitting(true);
    effect.reset();
}

// The offset between world corners and the lot plane, as {x, y}. A lot without world bounds counts
// from zero.
std::array<int, 2> origin(const ts2::content::Lot& lot) {
    return lot.worldBounds ? std::array<int, 2>{lot.worldBounds->minX, lot.worldBounds->minY}
                           : std::array<int, 2>{0, 0};
}

// The sculpt tool's effect for an operation, a stroke and whether its last dab changed anything;
// empty for an operation that has none.
std::string sculptEffectName(std::uint32_t operation, bool stroke, bool refused) {
    // A refusal changes the name only during a stroke, and smoothing has no error variant.
    switch (operation) {
    case ts2::content::kSculptOther:
        return !stroke ? "terrainRaiseInactive" : refused ? "terrainRaiseError" : "terrainRaiseActive";
    case ts2::content::kSculptLower:
        return !stroke ? "terrainLowerInactive" : refused ? "terrainLowerError" : "terrainLowerActive";
    case ts2::content::kSculptSmooth: return stroke ? "smoothToolActive" : "smoothToolInactive";
    default: return {};
    }
}

// A lot-plane point far enough inside the range of tile numbers.
bool usablePlanePoint(const std::array<float, 2>& p) {
    // The limit keeps the later casts of floored coordinates to 32-bit tile numbers in range, and
    // the finite tests keep out values that have no tile.
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::fabs(p[0]) < 1e6f && std::fabs(p[1]) < 1e6f;
}

} // namespace

// --- shared by both tools

std::uint64_t ShownLot::terrainClockMs() const {
    const auto& clock = buildTools.terrain.clockMs;
    // A clock set in clockMs takes the place of the platform's. Otherwise nanoseconds are cut to
    // whole milliseconds, so 2,500,000 gives 2.
    return clock ? clock() : ts2::platform::ticksNs() / 1'000'000;
}

ts2::content::TerrainEdit ShownLot::levelEdit(ts2::content::TerrainChanges& changes) {
    // The edit below dereferences the wall manager, so it has to be started first. Callers that
    // only read heights or prices pass a throwaway TerrainChanges, while applyLevel and sculptDab
    // pass one that becomes an undo step.
    startWallManager();
    const std::shared_ptr<ts2::scene::Assets> assets = game.assets.get();
    // The simulation keeps no lot edge number for these lots.
    return ts2::content::TerrainEdit(
        editedLot(), *buildTools.wallManager, assets->buildScripts,
        [this](int x, int y, int level) { return terrainObjectsAt(x, y, level); }, changes, std::nullopt);
}

// Shared by new steps and by undo and redo. The simulation gets the lot last, once the walls have
// been written back.
void ShownLot::terrainChanged() {
    redrawTerrain();
    startWallManager();
    writeBackWalls();
    redrawAllFloors();
    handLotToSimulation();
}

// Takes over the changes, charges for them and redraws. The ground has already been altered by
// then, so this must be called once per edit.
void ShownLot::keepTerrainStep(ts2::content::TerrainChanges&& changes, std::int64_t cost) {
    auto& history = buildTools.terrain.history;
    history.push_back(std::move(changes));
    // The hand stores the position in the history, 0 for the first step, and applyTerrainStep
    // looks the step up by it. Entries must therefore not be moved or removed from the middle.
    buyHand.pushTerrainStep(static_cast<unsigned>(history.size() - 1), cost);
    // Without paying funds nothing is charged, yet the step is still kept and can be undone.
    if (const auto funds = toolsPayingFunds())
        ts2::sim::setFamilyFunds(lotLife->simulation().vm.globals, *funds - cost);
    if (cost != 0)
        costIndicator.show(static_cast<int>(std::clamp<std::int64_t>(cost, -1'000'000'000, 1'000'000'000)), uiPointer);
    terrainChanged();
}

void ShownLot::applyTerrainStep(unsigned index, bool) {
    if (!lot || index >= buildTools.terrain.history.size()) return;
    // A drag in progress holds a height read from the ground before this step, so it is dropped
    // before the ground changes.
    stopLevelTool();
    // The record swaps its before and after values: the same call undoes and redoes.
    buildTools.terrain.history[index].applyTo(editedLot());
    terrainChanged();
}

void ShownLot::installTerrainSteps() {
    auto& handler = buyHand.buildStepUndo[static_cast<std::size_t>(BuildTools::Terrain)];
    // The handler found in the slot is moved into the lambda and still runs first. Installing
    // twice would apply a step twice, and because a step swaps its values the second pass would
    // cancel the first.
    handler = [this, kept = std::move(handler)](unsigned step, bool undo) {
        if (kept) kept(step, undo);
        applyTerrainStep(step, !undo);
    };
}

// --- the level tool

void ShownLot::updateLevelTool(const std::vector<std::uint8_t>& shown, const std::optional<Ray>& ray) {
    TerrainTools& t = buildTools.terrain;
    if (!lotLife || !lot || toolKind != kLevelTool || game.lotUi.mode != kBuildMode) {
        // Tested so that frames spent in another tool do not clear the marks and hide the label
        // again and again.
        if (t.levelHover || t.anchorPostEffect) stopLevelTool();
        return;
    }
    if (!ray) return;
    const auto point =
        buyHand.floorPoint(game.scene, shown, picker, ray->from, ray->direction, game.storeys.storey, lot.get(), true);
    if (!point) return;
    const std::array<float, 2> p = lotLife->toLotPlane(point->point());
    if (!usablePlanePoint(p)) return;
    t.levelPoint = p;
    // Rounds down and not towards zero, so -0.3 belongs to tile -1. The picked level counts from
    // 1, the tool tile's from 0.
    const ts2::content::ToolTile hover{static_cast<std::int32_t>(std::floor(p[0])),
                                       static_cast<std::int32_t>(std::floor(p[1])), point->level - 1};
    // Marks, price and posts are worked out again only when the cursor enters another tile.
    if (t.levelHover == hover) return;
    t.levelHover = hover;
    if (!t.levelAnchor) {
        showLevelMarks(hover, hover, false);
        return;
    }
    const ts2::content::ToolTile anchor = *t.levelAnchor;
    // The hover is already stored, so a release over another level is noticed: levelCost then
    // gives 0 and applyLevel does nothing. Until then the marks and price of the last matching
    // tile stay up.
    if (anchor.level != hover.level) return;
    // Comes before the marks and the cost because it sets levelHeight, which both of them use.
    placeLevelPosts(p);
    showLevelMarks(anchor, hover, true);
    t.levelDragCost = levelCost(anchor, hover);
    // One is added to the upper ends so that both end tiles count: dragging from tile 3 to tile 5
    // measures 3 to 6, which is three tiles.
    t.levelSizeText = dragSizeText({std::min(anchor.t0, hover.t0), std::min(anchor.t1, hover.t1)},
                                   {std::max(anchor.t0, hover.t0) + 1, std::max(anchor.t1, hover.t1) + 1}, false);
    // The clamp only makes the number fit the label; whether it can be afforded is judged on the
    // full cost.
    const int shownCost = static_cast<int>(std::clamp<std::int64_t>(t.levelDragCost, 0, 1'000'000'000));
    t.priceLabel.show(game.screen, shownCost, !canAfford(lotLife.get(), t.levelDragCost), t.levelSizeText, uiPointer[0],
                      uiPointer[1]);
}

void ShownLot::levelButton(bool down) {
    if (!lotLife || !lot) return;
    TerrainTools& t = buildTools.terrain;
    if (down) {
        if (!t.levelHover || !t.levelPoint) return;
        const ts2::content::ToolTile hover = *t.levelHover;
        const ts2::content::WorldBounds b = lot->worldBounds.value_or(ts2::content::WorldBounds{});
        // The tile's second number goes with world x and its first with world y. With minX 10 and
        // maxX 20, a t1 of 4 gives 14 and may be an anchor, while 11 gives 21 and is refused. The
        // sum is made in 64 bits so it cannot overflow.
        const std::int64_t x = std::int64_t{hover.t1} + b.minX, y = std::int64_t{hover.t0} + b.minY;
        if (x < b.minX || x > b.maxX || y < b.minY || y > b.maxY) return;
        t.levelAnchor = hover;
        buildTools.dragging[kLevelSlot] = true;
        if (lotEffects) {
            t.anchorPostEffect = lotEffects->play("AnchorPost");
            t.levelActiveEffect = lotEffects->play("levelToolActive");
            for (const auto* effect : {&t.anchorPostEffect, &t.levelActiveEffect})
                if (*effect) (*effect)->startEmitting(false);
        }
        // Needs levelAnchor, set above, and fills levelHeight. A release without a drag therefore
        // already has the height to level to.
        placeLevelPosts(*t.levelPoint);
        showLevelMarks(hover, hover, false);
        t.levelDragCost = 0;
        playUi("ui_build_terrain_level_mdown");
        return;
    }
    buildTools.dragging[kLevelSlot] = false;
    if (!t.levelAnchor) return;
    const ts2::content::ToolTile start = *t.levelAnchor;
    // If no tile is hovered at release, the anchor tile alone is levelled.
    const ts2::content::ToolTile end = t.levelHover.value_or(start);
    // Priced again for the tiles at release, not taken from levelDragCost, which is not updated
    // while the cursor is on another level.
    const std::int64_t cost = levelCost(start, end);
    if (canAfford(lotLife.get(), cost)) {
        applyLevel(start, end, cost);
        playUi("ui_build_terrain_level_mup");
    } else {
        const std::string text = refusalText(
            [this](unsigned table, unsigned number) { return game.uiData.text(kBuildTexts, table << 16 | number, 1); },
            static_cast<int>(kNotEnoughMoney), 0, 0);
        if (!text.empty())
            game.showTip(text,
                         lotLife->worldPoint(static_cast<float>(end.t0), static_cast<float>(end.t1), end.level + 1));
    }
    // Runs whether the levelling was paid for or refused, since the drag is over either way.
    stopLevelTool();
}

std::int64_t ShownLot::levelCost(const ts2::content::ToolTile& start, const ts2::content::ToolTile& end) {
    if (start.level != end.level || buildIsFree() || !lot) return 0;
    ts2::content::TerrainChanges scratch;
    // The edit is constant and its changes are thrown away, so asking for a price leaves the
    // ground alone.
    const ts2::content::TerrainEdit edit = levelEdit(scratch);
    return ts2::content::levelCost(edit, start, end, buildTools.terrain.levelHeight, game.lotUi.levelToolPrice());
}

void ShownLot::applyLevel(const ts2::content::ToolTile& start, const ts2::content::ToolTile& end, std::int64_t cost) {
    if (start.level != end.level || !lot) return;
    ts2::content::TerrainChanges changes;
    {
        // The inner block ends the edit before the changes it wrote are tested and moved away.
        ts2::content::TerrainEdit edit = levelEdit(changes);
        ts2::content::levelTiles(edit, start, end, buildTools.terrain.levelHeight);
    }
    // Ground that was already level gives no step and costs nothing.
    if (changes.heights.empty() && changes.water.empty()) return;
    keepTerrainStep(std::move(changes), cost);
}

void ShownLot::showLevelMarks(const ts2::content::ToolTile& start, const ts2::content::ToolTile& end, bool dragging) {
    if (!lotLife || !lot) return;
    ts2::content::TerrainChanges scratch;
    const ts2::content::TerrainEdit edit = levelEdit(scratch);
    const float height = buildTools.terrain.levelHeight;
    const int ground = lot->groundLevelIndex();
    std::vector<LotLife::LevelTile> marks;
    // Taking the smaller and larger ends lets the drag run in any direction, and both end tiles
    // are included.
    for (int t0 = std::min(start.t0, end.t0); t0 <= std::max(start.t0, end.t0); ++t0)
        for (int t1 = std::min(start.t1, end.t1); t1 <= std::max(start.t1, end.t1); ++t1) {
            LotLife::LevelTile mark;
            mark.x = static_cast<float>(t0);
            mark.y = static_cast<float>(t1);
            const std::array<std::array<int, 2>, 4> corners{{{t0, t1}, {t0 + 1, t1}, {t0, t1 + 1}, {t0 + 1, t1 + 1}}};
            bool blocked = false;
            for (std::size_t k = 0; k < 4; ++k) {
                const auto corner =
                    ts2::content::toolCorner(corners[k][0], corners[k][1], start.level, lot->worldBounds);
                mark.corners[k] = edit.heightAt(corner);
                // Outside a drag there is no target height to test, so no tile is marked as
                // refused. During one, a single corner that cannot take the height refuses the
                // whole tile, and the loop still goes on to read the heights of the others.
                if (dragging &&
                    !edit.canSetHeight(corner, height, ts2::content::TerrainEdit::kSculptHeightFlags, nullptr))
                    blocked = true;
            }
            // Only a ground-level tile with four uncovered quarters counts as on the grid. The
            // lookup takes t1 before t0, in the order i and j have in the floor functions.
            bool bare = start.level == 0;
            for (int q = 0; q < 4 && bare; ++q)
                if (!ts2::content::floorCoveringAt(*lot, ground, t1, t0, q).empty()) bare = false;
            mark.onGrid = bare ? 1 : 0;
            mark.quarters = 15;
            mark.refused = blocked ? 1 : 0;
            marks.push_back(mark);
        }
    lotLife->levelTiles = std::move(marks);
    lotLife->levelTilesLevel = start.level + 1;
    lotLife->levellingAllowed = true;
    lotLife->levelTilesChanged = true;
}

void ShownLot::placeLevelPosts(const std::array<float, 2>& p) {
    TerrainTools& t = buildTools.terrain;
    if (!t.levelAnchor || !lotLife || !lot) return;
    const ts2::content::ToolTile a = *t.levelAnchor;
    // The anchored corner is the one away from the cursor, so the anchor tile stays inside the
    // rectangle. With the anchor at 4, a cursor at 6.3 is past 4.5 and gives corner 4, with the
    // far post at 7; a cursor at 2.3 gives corner 5, with the far post at 2.
    const bool far0 = p[0] > static_cast<float>(a.t0) + 0.5f, far1 = p[1] > static_cast<float>(a.t1) + 0.5f;
    const int c0 = far0 ? a.t0 : a.t0 + 1, c1 = far1 ? a.t1 : a.t1 + 1;
    {
        ts2::content::TerrainChanges scratch;
        // The target height is that of the anchored corner, so it may change when the cursor
        // crosses to the other side of the anchor tile.
        t.levelHeight = levelEdit(scratch).heightAt(ts2::content::toolCorner(c0, c1, a.level, lot->worldBounds));
    }
    if (t.anchorPostEffect)
        t.anchorPostEffect->place(
            placeAt(lotLife->worldPoint(static_cast<float>(c0), static_cast<float>(c1), a.level + 1)), {});
    if (t.levelActiveEffect && usablePlanePoint(p)) {
        const float d0 = std::floor(p[0]) + (far0 ? 1.0f : 0.0f), d1 = std::floor(p[1]) + (far1 ? 1.0f : 0.0f);
        t.levelActiveEffect->place(placeAt(lotLife->worldPoint(d0, d1, a.level + 1)), {});
    }
}

// May be called with no drag running. It ends effects, marks, price label and drag flag together,
// so callers need not know how far the drag had come.
void ShownLot::stopLevelTool() {
    TerrainTools& t = buildTools.terrain;
    stopEffect(t.anchorPostEffect);
    stopEffect(t.levelActiveEffect);
    t.levelHover.reset();
    t.levelAnchor.reset();
    buildTools.dragging[kLevelSlot] = false;
    t.priceLabel.hide(game.screen);
    if (lotLife) {
        lotLife->levelTiles.clear();
        lotLife->levelTilesLevel = 1;
        lotLife->levellingAllowed = true;
        lotLife->levelTilesChanged = true;
    }
}

// --- the sculpt tool

void ShownLot::updateSculptTool(const std::vector<std::uint8_t>& shown, const std::optional<Ray>& ray) {
    TerrainTools& t = buildTools.terrain;
    LotUi& ui = game.lotUi;
    const auto paint = ui.chosenTerrainPaint();
    if (!lotLife || !lot || toolKind != kSculptTool || ui.mode != kBuildMode || !paint || !paint->brush) {
        stopSculptTool();
        return;
    }
    // A fresh start goes back to the smallest brush. It is handled before the chosen size, so a
    // size picked in the same frame still takes effect.
    if (std::exchange(ui.terrainFreshStart, false)) {
        t.brushSize = 0;
        ui.selectBrushSize(0);
    }
    if (const auto chosen = std::exchange(ui.chosenBrushSize, std::nullopt)) t.brushSize = std::clamp(*chosen, 0, 2);
    // Shift turns raising into lowering and back; smoothing stays.
    std::uint32_t operation = paint->brush->operation;
    if (ts2::platform::isKeyDown(ts2::platform::Key::Shift) && operation != ts2::content::kSculptSmooth)
        operation = operation == ts2::content::kSculptOther ? ts2::content::kSculptLower : ts2::content::kSculptOther;
    // The brush is looked up again only when the operation differs from the held one. With Shift
    // down the other operation's brush comes from the paint whose id equals that operation, and if
    // there is none the tool has no brush and does nothing.
    if (!t.sculptBrush || t.sculptBrush->operation != operation) {
        if (paint->brush->operation == operation) t.sculptBrush = paint->brush;
        else if (const auto other = ui.terrainPaintById(static_cast<int>(operation)); other && other->brush)
            t.sculptBrush = other->brush;
        else t.sculptBrush.reset();
    }
    // Without a ray or a usable point the last place is kept, so a held stroke goes on there.
    if (ray)
        if (const auto point = buyHand.floorPoint(game.scene, shown, picker, ray->from, ray->direction,
                                                  game.storeys.storey, lot.get(), true)) {
            const std::array<float, 2> p = lotLife->toLotPlane(point->point());
            if (usablePlanePoint(p)) {
                t.sculptPoint = ts2::content::worldCornerPoint(p[0], p[1], lot->worldBounds);
                t.sculptLevel = point->level;
            }
        }
    if (t.sculptPoint && t.sculptBrush) {
        const std::string name = sculptEffectName(t.sculptBrush->operation, t.sculpting, t.sculptRefused);
        if (name.empty()) {
            stopEffect(t.sculptEffect);
            t.sculptEffectName.clear();
        } else if (name != t.sculptEffectName && lotEffects) {
            stopEffect(t.sculptEffect);
            t.sculptEffectName = name;
            t.sculptEffect = lotEffects->play(name);
            if (t.sculptEffect) t.sculptEffect->startEmitting(false);
        }
        if (t.sculptEffect) {
            const auto o = origin(*lot);
            const auto& c = *t.sculptPoint;
            const float size = kBrushEffectSizes[static_cast<std::size_t>(std::clamp(t.brushSize, 0, 2))];
            // World corners are {x, y}, while worldPoint takes the y part first. With an origin of
            // {10, 20} the point {13.2, 24.8} is rounded to {13, 25} and placed at (5, 3), so the
            // effect sits on a corner.
            t.sculptEffect->place(
                placeAt(lotLife->worldPoint(std::nearbyint(c[1]) - static_cast<float>(o[1]),
                                            std::nearbyint(c[0]) - static_cast<float>(o[0]), t.sculptLevel),
                        size),
                {});
        }
    }
    // Runs last, so the dab uses the brush and place found in this frame.
    if (t.sculpting && terrainClockMs() >= t.nextDabAt) sculptDab();
}

void ShownLot::stopSculptTool() {
    TerrainTools& t = buildTools.terrain;
    const bool stroke = t.sculpting;
    // Ends the stroke as a release would, so ground already sculpted is kept as a paid step. It
    // must come before the point and brush are dropped.
    if (stroke) sculptButton(false);
    // With nothing left to end, idle frames pass over this, and a tip is cleared only if this tool
    // put it up.
    if (t.sculptEffect || stroke || t.sculptBrush) {
        stopEffect(t.sculptEffect);
        t.sculptEffectName.clear();
        t.sculptPoint.reset();
        t.sculptBrush.reset();
        if (t.sculptTipShown) game.clearTip();
        t.sculptTipShown = false;
    }
}

void ShownLot::sculptButton(bool down) {
    if (!lotLife || !lot) return;
    TerrainTools& t = buildTools.terrain;
    if (down) {
        if (!t.sculptPoint || !t.sculptBrush) return;
        // This level keeps the picker's count, in which the ground is 1, unlike the tool tiles,
        // which count from 0.
        if (t.sculptLevel != 1) {
            sculptTip(kNotOnTheGround, *t.sculptPoint);
            return;
        }
        t.sculpting = true;
        buildTools.dragging[kSculptSlot] = true;
        // Changes and running cost start empty before the first dab, which follows at once so that
        // a short click also has an effect.
        t.strokeChanges = {};
        t.stroke = {};
        sculptDab();
        if (game.audio) t.sculptLoopVoice = game.audio->playUiSound("ui_build_terrain_lp");
        return;
    }
    if (!t.sculpting) return;
    t.sculpting = false;
    t.sculptRefused = false;
    buildTools.dragging[kSculptSlot] = false;
    if (t.sculptLoopVoice != 0 && game.audio) game.audio->stopVoice(t.sculptLoopVoice);
    t.sculptLoopVoice = 0;
    // A stroke in which nothing changed leaves no step and no charge.
    if (t.strokeChanges.heights.empty() && t.strokeChanges.water.empty()) return;
    ts2::content::TerrainChanges changes = std::exchange(t.strokeChanges, {});
    // However many dabs it took, the stroke becomes one step with its summed cost, and the funds
    // are charged here and not per dab.
    keepTerrainStep(std::move(changes), t.stroke.cost);
}

void ShownLot::sculptDab() {
    TerrainTools& t = buildTools.terrain;
    // Set before the checks, so a refused dab waits its turn as well. Counting from now means that
    // a long frame is followed by one dab and not by several to catch up.
    t.nextDabAt = terrainClockMs() + kDabMs;
    if (t.sculptTipShown) {
        game.clearTip();
        t.sculptTipShown = false;
    }
    if (!t.sculptPoint || !t.sculptBrush || !lot) return;
    if (t.sculptLevel != 1) {
        t.sculptRefused = true;
        sculptTip(kNotOnTheGround, *t.sculptPoint);
        return;
    }
    const std::uint32_t id = t.sculptBrush->profileTextureId;
    // A reference into the cache, so a profile read below is kept there for later dabs with the
    // same texture.
    auto& profile = t.profileCache[id];
    if (!profile) profile = ts2::content::readSculptProfile(game.lotUi.productFolders, id);
    if (!profile) return;
    const auto paint = game.lotUi.chosenTerrainPaint();
    // Each dab writes into the same strokeChanges, which is how the stroke can be undone as a
    // whole.
    ts2::content::TerrainEdit edit = levelEdit(t.strokeChanges);
    // The stroke so far goes in along with the funds because its cost has not been charged yet.
    const ts2::content::DabResult result =
        ts2::content::sculptDab(edit, *profile, t.sculptBrush->operation, t.sculptBrush->strength, t.brushSize,
                                *t.sculptPoint, paint ? paint->price : 0, toolsPayingFunds(), t.stroke);
    // Picks the error effect on the next update. During the stroke only the terrain is redrawn;
    // walls, floors and the simulation follow when the step is kept.
    t.sculptRefused = !result.changed;
    if (result.changed) redrawTerrain();
    // Lack of money is reported ahead of other reasons, and of those only the first is shown.
    if (!result.allowed) sculptTip(kNotEnoughMoney, *t.sculptPoint);
    else if (!result.changed && !result.refusals.empty())
        sculptTip(result.refusals.front().code, {result.refusals.front().x, result.refusals.front().y});
}

void ShownLot::sculptTip(std::uint32_t code, const std::array<float, 2>& point) {
    if (!lotLife || !lot) return;
    const std::string text = refusalText(
        [this](unsigned table, unsigned number) { return game.uiData.text(kBuildTexts, table << 16 | number, 1); },
        static_cast<int>(code), 0, 0);
    if (text.empty()) return;
    const auto o = origin(*lot);
    // Takes the point as a world corner {x, y}; subtracting the origin and swapping the two gives
    // the lot-plane order.
    game.showTip(text, lotLife->worldPoint(point[1] - static_cast<float>(o[1]), point[0] - static_cast<float>(o[0]),
                                           buildTools.terrain.sculptLevel));
    // Remembered so that the next dab or the end of the tool clears this tip and not one shown by
    // something else.
    buildTools.terrain.sculptTipShown = true;
}

} // namespace app
