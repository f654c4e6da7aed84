// The platform tool on the shown lot: its frame with the cursor's corner, the effect that follows
// it and the drag's sounds, its button, the plan's previews, price label and tips, the edits the
// hand's history replays, and the sledgehammer's smash of a deck or foundation.

#include "app/game/game.hpp"
#include "app/lot/floor_support.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/platform_tool.hpp"
#include "app/lot/refusal_text.hpp"
#include "app/lot/shown_lot.hpp"

#include "content/build_scripts.hpp"
#include "content/lot.hpp"
#include "content/ui_data.hpp"
#include "platform/platform_window.hpp"
#include "scene/assets.hpp"
#include "scene/effect_player.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

constexpr int kPlatformTool = 8;
constexpr int kBuildMode = 2;
constexpr std::uint32_t kBuildTexts = 0x7FA7DC7C;

ts2::scene::EmitterPlace placeAt(const std::array<float, 3>& point) {
    ts2::scene::EmitterPlace place;
    place.position = {point[0], point[1], point[2]};
    return place;
}

// The plan's tiles handed to lot life's level tiles, which draw them.
void showPlatformTiles(LotLife& life, std::vector<LotLife::LevelTile> tiles, int level, bool valid) {
    // An empty list is valid and is how endPlatformDrag removes the preview. The changed flag has
    // to be set for that case too.
    life.levelTiles = std::move(tiles);
    life.levelTilesLevel = level;
    life.levellingAllowed = valid;
    life.levelTilesChanged = true;
}

// The text of a refusal code, from the game's build-mode texts.
std::string buildRefusalText(Game& game, int code) {
    return refusalText(
        [&game](unsigned table, unsigned number) { return game.uiData.text(kBuildTexts, table << 16 | number, 1); },
        code, 0, 0);
}

} // namespace

// Gathers what the platform functions need: pointers into this lot and callbacks that return to
// it. It is built anew for each operation and must not outlive this object or its lot. Without a
// lot it comes back in its default state.
PlatformSite ShownLot::platformSite() {
    PlatformSite site;
    if (!lot) return site;
    // Must come before the wall manager's pointer is read a few lines below.
    startWallManager();
    const std::shared_ptr<ts2::scene::Assets> assets = game.assets.get();
    site.lot = &editedLot();
    site.walls = buildTools.wallManager.get();
    site.catalog = &assets->buildScripts;
    site.life = lotLife.get();
    site.records = &buildTools.platforms.records;
    // The callback holds its own reference to the assets, so they stay loaded while it exists.
    site.fenceEntry = [assets](std::uint32_t id) { return assets->catalogEntry(id); };
    site.objectsAt = [this](int x, int y, int level) { return terrainObjectsAt(x, y, level); };
    // Both supports are made on first use, after the edit has written what they rest on; the
    // ground level carries anything.
    using SupportTest = bool (*)(const ts2::sim::FloorSupport&, int index, int i, int j, int quarter);
    // Builds one support test. The support data sits behind a shared pointer, so copies of the
    // callback share a single computation instead of each making its own. Since the result is
    // kept, a site made before one edit should not be used to judge the next.
    const auto carried = [assets, model = site.lot](const ts2::sim::World* world, HeldPieces held, SupportTest test) {
        return [=, support = std::make_shared<std::optional<ts2::sim::FloorSupport>>()](int index, int i, int j,
                                                                                        int quarter) {
            // Levels up to the ground return before any support is computed, so a plan that stays
            // on the ground never pays for it.
            if (index <= model->groundLevelIndex()) return true;
            if (!*support) support->emplace(floorSupport(*model, *assets, world, held));
            return test(**support, index, i, j, quarter);
        };
    };
    site.carriedWithoutWorld =
        carried(nullptr, {}, [](const ts2::sim::FloorSupport& s, int index, int i, int j, int quarter) {
            // floorUnder takes j before i and a bit mask instead of a quarter number: quarter 2
            // becomes 1 << 2, that is 4.
            return s.floorUnder(index, j, i, 1u << quarter);
        });
    // A new platform's top is laid where a floor may stand, as the floor tool and the floor redraw
    // decide it: a deck's floor rests on the deck's own sides, and its columns are set only after
    // the floor, so a floor under it would never be found.
    site.carriedWithWorld = carried(
        lotLife ? &lotLife->simulation().world : nullptr, toolsHeldPieces(),
        [](const ts2::sim::FloorSupport& s, int index, int i, int j, int) { return s.isSupported(index, i, j); });
    site.platformPrice = [this](int type) { return game.lotUi.platformPrice(type); };
    site.floorCoveringPrice = [this](std::string_view key) { return game.lotUi.floorCoveringPrice(key); };
    site.catalogPrice = [this](std::uint32_t id) { return game.lotUi.catalogPrice(id); };
    site.buildIsFree = [this] { return buildIsFree(); };
    site.canAfford = [this](std::int64_t amount) { return canAfford(lotLife.get(), amount); };
    site.charge = [this](std::int64_t amount) {
        // The amount is a cost, so its sign is turned: 250 takes 250 from the funds, and a
        // negative amount pays money back. Nothing moves while building is free.
        if (lotLife && !buildIsFree()) lotLife->addFunds(-amount);
    };
    site.recordStep = [this](unsigned step, std::int64_t amount) { buyHand.recordPlatformStep(step, amount); };
    site.showCost = [this](std::int64_t amount) { costIndicator.show(amount, uiPointer); };
    site.dropFloorPreview = [this] { dropFloorPreview(); };
    site.writeBackWalls = [this] { writeBackWalls(); };
    // Runs after the lot has been changed. Terrain and floors are redrawn first, and the edited
    // lot is then handed to the simulation.
    site.afterEdit = [this] {
        redrawTerrain();
        redrawAllFloors();
        handLotToSimulation();
    };
    return site;
}

void ShownLot::setPlatformEffect(const std::string& name) {
    PlatformTool& tool = buildTools.platforms;
    // An unchanged name returns early. Without this test updatePlatformTool, which asks for its
    // effect on each pass, would restart it every time.
    if (!lotEffects || name == tool.effectName) return;
    if (tool.effect) tool.effect->stopEmitting(true);
    // The name is stored even if play returns nothing, so a missing effect is not looked up again
    // until the name changes.
    tool.effectName = name;
    tool.effect = lotEffects->play(name);
    if (tool.effect) tool.effect->startEmitting(false);
}

// Drops the anchor, the plan and everything drawn for them. The current corner and its effect
// stay, so the tool can go straight on to the next drag.
void ShownLot::endPlatformDrag() {
    PlatformTool& tool = buildTools.platforms;
    tool.anchor.reset();
    tool.planned.reset();
    tool.area.reset();
    if (tool.labelShown) tool.priceLabel.hide(game.screen);
    tool.labelShown = false;
    if (lotLife) {
        lotLife->deckPreview.shown = false;
        showPlatformTiles(*lotLife, {}, 1, true);
    }
    // The tip is cleared only if this tool showed it, which leaves other tips alone.
    if (tool.tipShown) game.clearTip();
    tool.tipShown = false;
}

void ShownLot::leavePlatformTool() {
    PlatformTool& tool = buildTools.platforms;
    if (tool.effect) tool.effect->stopEmitting(true);
    tool.effect.reset();
    // With the name cleared, setPlatformEffect starts the effect afresh when the tool is taken up
    // again. Otherwise it would take the same name for an effect still running.
    tool.effectName.clear();
    tool.current.reset();
    endPlatformDrag();
}

// One pass of the tool: find the corner under the pointer, move the effect to it and, during a
// drag, renew the plan and its price label. The button itself is handled in platformButton.
void ShownLot::updatePlatformTool(const std::vector<std::uint8_t>& shown, const std::optional<Ray>& ray) {
    PlatformTool& tool = buildTools.platforms;
    const auto chosen = game.lotUi.chosenPlatform();
    if (!lotLife || !lot || game.lotUi.mode != kBuildMode || toolKind != kPlatformTool || !chosen) {
        // Tears down only if something is left over, so passes with another tool in hand do no
        // work here.
        if (tool.current || tool.anchor || tool.effect || tool.labelShown || tool.tipShown) leavePlatformTool();
        return;
    }
    // Without a ray, or with a dialog open, the last corner is kept and the preview stays where it
    // was.
    if (ray && !game.dialogOpen())
        if (const auto point = buyHand.floorPoint(game.scene, shown, picker, ray->from, ray->direction,
                                                  game.storeys.storey, lot.get(), true)) {
            const auto plane = lotLife->toLotPlane(point->point());
            // Converting NaN, infinity or a value too large for int is undefined, so such points
            // are dropped before the casts below.
            if (std::isfinite(plane[0]) && std::isfinite(plane[1]) && std::fabs(plane[0]) < 1e6f &&
                std::fabs(plane[1]) < 1e6f) {
                // Rounds to the nearest corner, also below zero: 3.4 gives 3, 3.5 gives 4 and -1.2
                // gives -1. During a drag the level is held at the anchor's, whatever lies under
                // the pointer.
                PlatformCorner corner{static_cast<int>(std::floor(plane[0] + 0.5f)),
                                      static_cast<int>(std::floor(plane[1] + 0.5f)),
                                      tool.anchor ? tool.anchor->level : static_cast<int>(point->level) - 1};
                if (tool.anchor && chosen->group != 0) {
                    // For a choice with a nonzero group the corner is snapped relative to the
                    // anchor, using the unrounded pointer position and not the corner rounded
                    // above.
                    const auto snapped =
                        ts2::content::snapDiagonalCorner({tool.anchor->x, tool.anchor->y}, plane[0], plane[1]);
                    corner = {snapped.x, snapped.y, tool.anchor->level};
                }
                // Compared before current is overwritten, so the sound plays once for each change
                // of corner and not while the pointer rests.
                if (tool.anchor && tool.current && corner != *tool.current) playUi("ui_build_deck_section");
                tool.current = corner;
            }
        }
    if (!tool.current) return;
    // Ctrl is read only before the drag starts. Pressing or releasing it later does not turn
    // building into demolishing.
    if (!tool.anchor) tool.demolish = ts2::platform::ctrlDown();
    std::string name = tool.demolish ? "deckDrawDemolish" : "deckDrawCreate";
    if (tool.anchor) name += "Active";
    setPlatformEffect(name);
    const int level = tool.anchor ? tool.anchor->level : tool.current->level;
    // The effect sits one level above the corner's own. Before a drag this cancels the 1 taken off
    // above: a point on level 2 gives a corner of level 1 and an effect at 2.
    if (tool.effect)
        tool.effect->place(placeAt(lotLife->worldPoint(static_cast<float>(tool.current->x),
                                                       static_cast<float>(tool.current->y), level + 1)),
                           ts2::scene::EmitterPlace{});
    if (!tool.anchor) {
        if (tool.labelShown) tool.priceLabel.hide(game.screen);
        tool.labelShown = false;
        return;
    }
    // Planning is repeated only when the corner has changed or platformButton has cleared the last
    // plan.
    if (!tool.planned || *tool.planned != *tool.current) planPlatform();
    // The label takes an int, so a price of 5,000,000,000 is shown as 2,147,483,647. Whether it
    // can be afforded is still judged on the full price.
    tool.priceLabel.show(game.screen, static_cast<int>(std::clamp<std::int64_t>(tool.planPrice, INT32_MIN, INT32_MAX)),
                         !canAfford(lotLife.get(), tool.planPrice), tool.sizeText, uiPointer[0], uiPointer[1]);
    tool.labelShown = true;
}

void ShownLot::planPlatform() {
    PlatformTool& tool = buildTools.platforms;
    // Noted before the early return, so a corner that cannot be planned is not tried again on each
    // pass. The area is cleared with it, which stops platformButton from building an older one.
    tool.planned = tool.current;
    tool.area.reset();
    const auto chosen = game.lotUi.chosenPlatform();
    if (!chosen || !tool.anchor || !tool.current || !lotLife || !lot) return;
    PlatformSite site = platformSite();
    const PlatformChoice choice{chosen->id, chosen->kind, chosen->group != 0};
    // The prefix is needed because the method's own name hides the free function. The far corner
    // takes the anchor's level, so a plan never slopes between levels.
    PlatformPlan plan = app::planPlatform(site, choice, *tool.anchor,
                                          {tool.current->x, tool.current->y, tool.anchor->level}, tool.demolish);
    tool.height = plan.height;
    tool.planValid = plan.valid();
    tool.planPrice = plan.price;
    tool.sizeText = plan.sizeText;
    tool.area = plan.area;
    lotLife->deckPreview = plan.outline;
    showPlatformTiles(*lotLife, std::move(plan.tiles), plan.tilesLevel, plan.valid());
    // Code 129 is refused without a tip and falls to the branch below, which also takes down a tip
    // left from an earlier corner.
    if (plan.refusal && plan.refusal->code != 129) {
        const std::string text = buildRefusalText(game, plan.refusal->code);
        if (!text.empty()) {
            // The refusal's y is passed first and its x second, the reverse of the order used for
            // corners.
            game.showTip(text, lotLife->worldPoint(static_cast<float>(plan.refusal->y),
                                                   static_cast<float>(plan.refusal->x), plan.refusal->level + 1));
            tool.tipShown = true;
        }
    } else if (tool.tipShown) {
        game.clearTip();
        tool.tipShown = false;
    }
}

// A press sets the anchor and a release carries out the plan. Between the two, updatePlatformTool
// keeps the preview current.
void ShownLot::platformButton(bool down) {
    PlatformTool& tool = buildTools.platforms;
    const auto chosen = game.lotUi.chosenPlatform();
    const bool stage = chosen && chosen->kind == ts2::content::kStage;
    const auto poof = [this](const PlatformCorner& at, int level) {
        if (!lotEffects || !lotLife) return;
        if (auto effect = lotEffects->play("build_mode_tool_poof")) {
            effect->startEmitting(false);
            effect->place(placeAt(lotLife->worldPoint(static_cast<float>(at.x), static_cast<float>(at.y), level)),
                          ts2::scene::EmitterPlace{});
            // The list takes over the effect; if it stayed in the local variable it would be
            // released as soon as the lambda returned.
            oneShotEffects.push_back(std::move(effect));
        }
    };
    if (down) {
        if (!lotLife || !lot || !tool.current) return;
        // A stage keeps the level of the corner. Other kinds start one level lower but not below
        // 0: corner level 2 gives 1, and both 1 and 0 give 0.
        const int level = stage ? tool.current->level : std::max(0, tool.current->level - 1);
        tool.anchor = tool.current = PlatformCorner{tool.current->x, tool.current->y, level};
        // Makes room for the level above the anchor: with lowest 0 and level 1, highest becomes at
        // least 2. It is never lowered here.
        game.storeys.highest = std::max(game.storeys.highest, game.storeys.lowest + level + 1);
        // Clearing the plan forces a new one even if the pointer has not left the corner it was
        // last planned for.
        tool.planned.reset();
        poof(*tool.anchor, level + 1);
        playUi("ui_build_deck_mdown");
        return;
    }
    // A release with no drag under way is ignored, for example after the tool was left while the
    // button was down.
    if (!tool.anchor || !tool.current) return;
    // The release may come before an update has planned the latest corner, so the plan is brought
    // up to date before it is carried out.
    if (!tool.planned || *tool.planned != *tool.current) planPlatform();
    // Read now because endPlatformDrag clears the anchor, while the level is still needed for the
    // tip afterwards.
    const int level = tool.anchor->level;
    const PlatformCorner at = *tool.current;
    const bool affordable = canAfford(lotLife.get(), tool.planPrice);
    bool done = false;
    if (chosen && tool.planValid && affordable && tool.area) {
        // Copied so that the edit works on a fixed area even if the tool's state changes
        // meanwhile.
        const ts2::content::PlatformArea area = *tool.area;
        if (tool.demolish) {
            demolishPlatform(area, level, stage);
        } else {
            buildPlatform(chosen->id, area, level, tool.height, tool.planPrice);
            // Moves the view up to the new platform, but not past the highest storey. With lowest
            // 0 and highest 3, level 0 aims at storey 1 and level 2 at storey 2. The view never
            // moves down, and a stage leaves it alone.
            const int goal = std::min(game.storeys.highest, game.storeys.lowest + std::max(level, 1));
            if (!stage && game.storeys.storey < goal) game.storeys.step(goal - game.storeys.storey, game.orbit);
        }
        done = true;
    }
    // The puff appears for a refused release as well; only the sound on the next line depends on
    // success.
    poof(at, level + 1);
    if (done) playUi("ui_build_deck_mup");
    const bool refusedForMoney = tool.planValid && !affordable;
    endPlatformDrag();
    // The tip comes after endPlatformDrag, which would otherwise clear it if a planning tip was
    // still up.
    if (refusedForMoney && lotLife) {
        const std::string text = buildRefusalText(game, 22);
        if (!text.empty())
            game.showTip(text, lotLife->worldPoint(static_cast<float>(at.x), static_cast<float>(at.y), level + 1));
    }
}

void ShownLot::buildPlatform(int type, const ts2::content::PlatformArea& area, int level, float height,
                             std::int64_t price) {
    PlatformSite site = platformSite();
    app::buildPlatform(site, type, area, level, height, price);
}

std::optional<int> ShownLot::demolishPlatform(const ts2::content::PlatformArea& area, int level, bool stage) {
    PlatformSite site = platformSite();
    return app::demolishPlatform(site, area, level, stage);
}

void ShownLot::replayPlatform(unsigned index, bool redo) {
    PlatformSite site = platformSite();
    app::replayPlatform(site, index, redo);
}

void ShownLot::installPlatformSteps() {
    // The build tools' record of the request is kept, as the other tools keep it.
    auto& handler = buyHand.buildStepUndo[static_cast<std::size_t>(BuildTools::Platforms)];
    // The old handler is moved into the lambda before the new one is assigned, so it still runs
    // first. Calling this method twice would wrap the wrapper and replay each step twice.
    handler = [this, kept = std::move(handler)](unsigned step, bool undo) {
        if (kept) kept(step, undo);
        // The history says whether to undo, while replayPlatform asks whether to redo, so the flag
        // is turned round.
        replayPlatform(step, !undo);
    };
}

// The result says whether a platform was dealt with at this tile, not whether it was removed: a
// refused smash also returns true. Here a counts levels from the bottom of the lot, not from the
// ground.
bool ShownLot::smashPlatform(int a, int x, int y) {
    if (!lot || !lotLife) return false;
    PlatformSite site = platformSite();
    const PlatformSmash smash = smashPlatformTile(site, a, x, y);
    if (!smash.handled) return false;
    if (smash.refusal) {
        const std::string text = buildRefusalText(game, *smash.refusal);
        // Points at the middle of the tile with y first: tile x 4, y 7 gives 7.5, 4.5. Taking off
        // the ground's index turns a into a level relative to the ground, so 3 with ground index 1
        // becomes 2.
        if (!text.empty())
            game.showTip(text, lotLife->worldPoint(static_cast<float>(y) + 0.5f, static_cast<float>(x) + 0.5f,
                                                   a - lot->groundLevelIndex()));
        playUi("ui_error");
    } else {
        playUi("ui_object_sell");
    }
    return true;
}

// Lets a hit on a platform's side wall count as a hit on the platform: it looks at the tiles on
// both sides of the wall for a foundation or deck and smashes the first one found.
bool ShownLot::smashPlatformSide(const ts2::content::WallSegment& segment) {
    if (!lot || !lotLife) return false;
    const PlatformSite site = platformSite();
    const auto type = site.walls->wallAt(segment);
    if (!type || (*type != 23 && *type != 16) || !ts2::content::hasPlatformGrid(*site.lot)) return false;
    // A segment's level counts from the ground and the platform grid from the bottom: level 0 with
    // ground index 1 gives 1.
    const int g = segment.level + site.lot->groundLevelIndex();
    for (const ts2::content::QuarterMask& side : ts2::content::quartersBeside(segment)) {
        // Finds the lowest quarter set in the mask, so 0b0100 gives 2. The search stops at 3,
        // which keeps the quarter within its four values whatever the mask holds.
        int quarter = 0;
        while (quarter < 3 && (side.mask & (1u << quarter)) == 0) ++quarter;
        const std::int32_t t = ts2::content::platformTypeAt(*site.lot, g, side.x, side.y, quarter);
        const auto entry = site.catalog->deckFoundations.find(t);
        // No known platform on this side of the wall, so the other side is still tried.
        if (entry == site.catalog->deckFoundations.end()) continue;
        if (entry->second.kind != ts2::content::kFoundation && entry->second.kind != ts2::content::kDeck) continue;
        // The sides stand on level g and the platform's top lies one above, which is the level
        // smashPlatform expects. Its result is not needed: the wall belongs to a platform, so the
        // hit is used up even if the smash is refused.
        smashPlatform(g + 1, side.x, side.y);
        return true;
    }
    return false;
}

} // namespace app
