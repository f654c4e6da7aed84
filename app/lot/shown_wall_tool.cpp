// The wall tool on the shown lot: its frame with the looping tool effect and the drag's sounds,
// its button and keys, and what the wall edits reach of the lot, its life and the game.

#include "app/game/game.hpp"
#include "app/lot/floor_support.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/lot_light.hpp"
#include "app/lot/refusal_text.hpp"
#include "app/lot/shown_lot.hpp"

#include "audio/system.hpp"
#include "content/lot.hpp"
#include "content/ui_data.hpp"
#include "formats/object_data.hpp"
#include "platform/platform_window.hpp"
#include "scene/assets.hpp"
#include "scene/effect_player.hpp"
#include "scene/lot_heights.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/world.hpp"

#include <algorithm>

namespace app {

namespace {

constexpr std::uint32_t kBuildTexts = 0x7FA7DC7C;
constexpr std::uint32_t kResourceNodeType = 0xE519C933;

ts2::scene::EmitterPlace placeAt(const std::array<float, 3>& point) {
    ts2::scene::EmitterPlace place;
    place.position = {point[0], point[1], point[2]};
    return place;
}

} // namespace

// Makes the private copy on the first call and returns that same lot on later ones. `lot` is
// dereferenced without a check, so callers must make sure a lot is present first.
ts2::content::Lot& ShownLot::editedLot() {
    if (!editableLot) {
        // Jobs that read the lot as shown keep their copy; the tools edit a lot of their own.
        editableLot = std::make_shared<ts2::content::Lot>(*lot);
        // From here `lot` and `editableLot` share one object, so whatever reads through `lot` sees
        // the edits, while holders of the earlier pointer keep the unedited lot alive.
        lot = editableLot;
    }
    return *editableLot;
}

// Runs its body once per manager: a later call returns at the first test, and so does one without
// a lot. The manager receives pointers into the edited lot's own members, so that lot must stay
// alive and in place as long as the manager is used.
void ShownLot::startWallManager() {
    if (buildTools.wallManager || !lot) return;
    ts2::content::Lot& model = editedLot();
    std::shared_ptr<ts2::scene::Assets> assets = game.assets.get();
    auto walls =
        std::make_unique<ts2::content::WallManager>(model.wallGraphs, model.levelGrids, model.wallLayerAsRead,
                                                    model.wallPatternMap, model.worldBounds, assets->buildScripts);
    fenceHeights.clear();
    // The lookup captures the assets pointer by value, which keeps the catalog alive with the
    // manager. An id the catalog does not know gives an empty result, and a fence without a post
    // model gets a post spacing of 0.
    walls->fenceLookup = [this, assets](std::uint32_t id) -> std::optional<ts2::content::WallManager::Fence> {
        const ts2::scene::FenceEntry* entry = assets->catalogEntry(id);
        if (!entry) return std::nullopt;
        return ts2::content::WallManager::Fence{
            entry->isHalfWall, entry->post.empty() ? 0 : static_cast<std::int32_t>(entry->postTileSpacing),
            fenceHeight(id, *entry), entry->bearsLoad, entry->isGreenhouse};
    };
    walls->fencePosts = &model.fencePosts;
    walls->stageEntries = &model.stageWallLayer;
    walls->archEntries = &model.archWallLayer;
    walls->stagePatterns = &model.stagePatternMap;
    buildTools.wallManager = std::move(walls);
    buildTools.walls.forgetPreviews();
}

// The order matters: the manager first writes its walls out, then the lot syncs from its elements,
// and only then is the redraw asked for, so that it draws the new state. Without a manager there
// is nothing to write.
void ShownLot::writeBackWalls() {
    if (!buildTools.wallManager) return;
    buildTools.wallManager->writeBack();
    editedLot().syncFromElements();
    lotChanged = true;
    redrawLotWalls();
}

// Passes the edited shape on to the scene's heights, the running simulation and the daylight. The
// last two are skipped when they do not exist; the heights need only a lot.
void ShownLot::handLotToSimulation() {
    if (!lot) return;
    ts2::scene::setLotHeights(game.scene, *lot);
    if (lotLife) lotLife->simulation().retakeLotShape(*lot);
    if (lotDaylight) lotDaylight->retakeLot(*game.assets.get(), game.scene, *lot);
}

// Building costs nothing only while the lot's life is present, has no household family and no sim
// is selected. A lot without life answers false.
bool ShownLot::buildIsFree() const {
    if (!lotLife) return false;
    return !lotLife->simulation().world.householdFamily() && lotLife->selectedSim() == 0;
}

// Gives `postTest` a loader that reads resource nodes by name. A missing resource and one that
// fails to parse look the same to it: both come back empty, so a bad file does not stop a wall
// edit.
bool ShownLot::modelHasPostTransform(const std::string& model) {
    std::shared_ptr<ts2::scene::Assets> assets = game.assets.get();
    return postTest(model, [&assets](const std::string& name) -> std::optional<ts2::scenegraph::ResourceNode> {
        const auto bytes = assets->readNamed(kResourceNodeType, name);
        if (!bytes) return std::nullopt;
        try {
            return ts2::scenegraph::readResourceNode(*bytes);
        } catch (const std::exception&) {
            return std::nullopt; // an unreadable resource is passed over
        }
    });
}

// Collects the objects standing on one tile in the form the wall code takes. The simulation's axes
// are swapped against the tool's: the tool's x is the object's y and the other way round, and the
// positions are 16.16 fixed point.
std::vector<ts2::content::TerrainObject> ShownLot::terrainObjectsAt(int x, int y, int level) {
    std::vector<ts2::content::TerrainObject> out;
    if (!lotLife) return out;
    namespace dw = ts2::xobj::dataWord;
    const auto data = [](const ts2::sim::SimObject& o, int word) {
        return static_cast<std::uint16_t>(o.objectData[static_cast<std::size_t>(ts2::xobj::objectDataIndex(word))]);
    };
    for (const auto& [id, owned] : lotLife->simulation().world.objects) {
        const ts2::sim::SimObject* o = owned.get();
        // Object levels count one higher than the level asked for, so an object with level 1
        // matches level 0. Removed objects and those without a place are passed over.
        if (!o || o->removed || o->x == ts2::sim::kNoPlace || o->level - 1 != level) continue;
        // The shift drops the fraction: an object y of 0x00058000 lies on tile x 5, and `t.x`
        // below becomes 5.5.
        if ((o->y >> 16) != x || (o->x >> 16) != y) continue;
        ts2::content::TerrainObject t;
        t.isPerson = o->isPerson();
        t.word106 = data(*o, dw::surfaceFlags);
        t.word98 = data(*o, dw::lookFlags);
        t.word77 = data(*o, dw::placementFlags);
        const auto& words = o->type.words;
        // The first test that holds decides: a nonzero word 10 gives 0, else a nonzero word 78
        // gives 1, else the flag is set only when word 9 is 8 and word 77 has a bit of 0x50. The
        // size tests come first because the word list may be shorter than the index.
        if (words.size() > 10 && words[10] != 0) t.footprintFlag = 0;
        else if (words.size() > 78 && words[78] != 0) t.footprintFlag = 1;
        else t.footprintFlag = words.size() > 9 && words[9] == 8 && (t.word77 & 0x50) != 0;
        t.objectType = o->type.word(9);
        t.x = static_cast<float>(o->y) / 65536.0f;
        t.y = static_cast<float>(o->x) / 65536.0f;
        // Turns the facing into the swapped axes, in eighths of a turn: 0 becomes 2, 2 becomes 0,
        // and 3 gives -1, which the mask wraps to 7.
        t.facing = (2 - static_cast<std::int16_t>(data(*o, dw::facing))) & 7;
        // Word 15 is the high half and word 14 the low half: 0 and 0x07C4 give 0x000007C4, one of
        // the ids listed below.
        const std::uint32_t guid = static_cast<std::uint32_t>(o->type.word(15)) << 16 | o->type.word(14);
        static constexpr std::uint32_t kPostGuids[] = {0x4C859106, 0xACC53DFF, 0xEC85F0F3,
                                                       0x000007C4, 0xECFEDB37, 0x6CD4A8BC};
        // The id list is asked first, so the model's resources are read only for objects that are
        // not on it and that name a model.
        if (std::find(std::begin(kPostGuids), std::end(kPostGuids), guid) != std::end(kPostGuids)) t.passOver = 1;
        else if (!o->modelText.empty()) t.passOver = modelHasPostTransform(o->modelText);
        out.push_back(std::move(t));
    }
    return out;
}

// Bundles what the wall functions need from the lot, the game and the interface, so that they can
// work without knowing this class. The callbacks hold `this` and raw pointers, so a site is built
// for each use and must not outlive the shown lot. Without a lot it comes back with its defaults.
WallSite ShownLot::wallSite() {
    WallSite site;
    if (!lot) return site;
    // Must come before the manager's pointer is taken, and it also makes `lot` the editable copy
    // that the support test captures further down.
    startWallManager();
    std::shared_ptr<ts2::scene::Assets> assets = game.assets.get();
    site.lot = &editedLot();
    site.walls = buildTools.wallManager.get();
    site.catalog = &assets->buildScripts;
    site.fenceEntry = [assets](std::uint32_t id) { return assets->catalogEntry(id); };
    // The preview asks the lot's own support, without the world: a floor over a wall placed
    // by the preview itself is carried.
    auto support = std::make_shared<std::optional<ts2::sim::FloorSupport>>();
    // The support is computed on the first question and then kept behind a shared pointer, so
    // copies of this callback use one result. It stays fixed for the site's life; a new site
    // computes it afresh.
    site.quarterSupported = [support, assets, model = lot](const ts2::content::TileQuarter& q) {
        if (!*support) support->emplace(floorSupport(*model, *assets, nullptr, {}));
        const int index = model->levelIndex(q.level);
        // Ground level and anything below it needs nothing underneath, so the support is not
        // searched for it.
        if (index <= (*support)->ground) return true;
        const auto& bounds = model->worldBounds;
        // Only the lowest quarter bit set is asked about: a mask of 12 fails on 1 and 2 and stops
        // at 4. An empty mask ends at 16.
        unsigned lowest = 1;
        while (lowest < 16 && (q.quarter & lowest) == 0) lowest <<= 1;
        // World tiles become grid indexes by subtracting the lot's minimum, y before x: with
        // `minY` at -3, a y of 2 becomes 5. Without bounds the coordinates pass unchanged.
        return (*support)->floorUnder(index, q.y - (bounds ? bounds->minY : 0), q.x - (bounds ? bounds->minX : 0),
                                      lowest);
    };
    site.life = lotLife.get();
    const LotUi& ui = game.lotUi;
    // The piece chosen in the wall tool's catalog; the picked flag is the catalog's one-shot news
    // of a choice, gone by the time the tool builds.
    if (ui.chosenWallTool < ui.wallTools.size()) {
        // Reached only when the chosen index lies within the list; otherwise piece and price keep
        // the site's defaults.
        site.piece = static_cast<std::uint32_t>(ui.wallTools[ui.chosenWallTool].key);
        site.piecePrice = ui.wallTools[ui.chosenWallTool].price;
    }
    site.objectsAt = [this](int x, int y, int level) { return terrainObjectsAt(x, y, level); };
    site.writeBackWalls = [this] { writeBackWalls(); };
    site.handLotToSimulation = [this] { handLotToSimulation(); };
    site.finishWallEdit = [this] { finishWallEdit(); };
    // Shows the reason for a refused edit at the given lot point. The text's id holds the table in
    // its upper 16 bits and the number in the lower, so table 2, number 5 is 0x00020005. A code
    // without text shows nothing.
    site.refuse = [this](int code, float x, float y, int level) {
        if (!lotLife) return;
        const std::string text = refusalText(
            [this](unsigned table, unsigned number) { return game.uiData.text(kBuildTexts, table << 16 | number, 1); },
            code, 0, 0);
        if (!text.empty()) game.showTip(text, lotLife->worldPoint(x, y, level));
    };
    site.play = [this](const char* name) { playUi(name); };
    site.buildIsFree = [this] { return buildIsFree(); };
    site.canAfford = [this](std::int64_t amount) { return canAfford(lotLife.get(), amount); };
    // Takes a positive amount as a cost and adds its negative to the funds. Nothing is taken where
    // building is free.
    site.charge = [this](std::int64_t amount) {
        if (lotLife && !buildIsFree()) lotLife->addFunds(-amount);
    };
    site.recordWallStep = [this](unsigned step, std::int64_t amount) {
        // The hand keeps the step with its amount; its undo reaches applyBuildStep and gives the
        // amount back, its redo charges it again.
        buyHand.recordWallStep(step, amount);
    };
    site.showCost = [this](std::int64_t amount) { costIndicator.show(amount, uiPointer); };
    site.catalogPrice = [this](std::uint32_t id) { return game.lotUi.catalogPrice(id); };
    return site;
}

// The puff is placed at the drag's anchor, so the anchor must still be set when this runs;
// `wallButton` clears it only after `placeWalls` returns. Without an anchor only the sound plays.
void ShownLot::finishWallEdit() {
    const auto& anchor = buildTools.walls.anchor;
    if (lotEffects && anchor && lotLife) {
        if (auto poof = lotEffects->play("build_mode_tool_poof")) {
            poof->place(placeAt(lotLife->worldPoint(static_cast<float>(anchor->x), static_cast<float>(anchor->y),
                                                    anchor->level)),
                        ts2::scene::EmitterPlace{});
            // The list keeps the effect alive after this function ends; `updateWallTool` drops it
            // once its emission is over.
            oneShotEffects.push_back(std::move(poof));
        }
    }
    playUi("ui_build_wall_mup");
}

// Entry for undo and redo of a step that `recordWallStep` gave to the hand; `redo` picks the
// direction.
void ShownLot::applyBuildStep(unsigned step, bool redo) {
    WallSite site = wallSite();
    applyWallStep(buildTools.walls, site, step, redo);
}

// Called on each update with the wanted name, so an unchanged name returns at once and the loop is
// not restarted. The name is stored even if the effect cannot be played, which keeps a failed one
// from being tried again each time.
void ShownLot::setWallToolEffect(const std::string& name) {
    WallTool& tool = buildTools.walls;
    if (!lotEffects || name == tool.toolEffectName) return;
    if (tool.toolEffect) tool.toolEffect->stopEmitting(true);
    tool.toolEffectName = name;
    tool.toolEffect = lotEffects->play(name);
    if (tool.toolEffect) tool.toolEffect->startEmitting(false);
}

// Puts the tool back to rest. Clearing the effect's name matters as much as dropping the effect:
// with the old name left, `setWallToolEffect` would take it as still playing and start nothing on
// return.
void ShownLot::leaveWallTool() {
    WallTool& tool = buildTools.walls;
    if (tool.toolEffect) tool.toolEffect->stopEmitting(true);
    tool.toolEffect.reset();
    tool.toolEffectName.clear();
    // Empty plans take the previews off the lot. The site is built only when a preview was left to
    // clear.
    if (lot && (!tool.lastSegments.empty() || !tool.lastDemolishSegments.empty())) {
        WallSite site = wallSite();
        showPlannedWalls(tool, site, {});
        showDemolishPlan(tool, site, {});
    }
    tool.anchor.reset();
    tool.hover.reset();
    tool.stamp.reset();
}

// Follows the pointer for one update: it reads the mode from the keys, finds the corner under the
// ray, picks and places the looping effect, and during a drag shows the plan. It builds nothing;
// that waits for `wallButton`.
void ShownLot::updateWallTool(const std::vector<std::uint8_t>& shown, const std::optional<Ray>& ray) {
    // Comes before the early return so that finished puffs are dropped even after the tool has
    // been left.
    std::erase_if(oneShotEffects, [](const auto& effect) { return !effect || effect->emissionOver; });
    WallTool& tool = buildTools.walls;
    if (!lotLife || toolKind != 4 || game.lotUi.mode != 2) {
        if (tool.anchor || tool.hover || tool.toolEffect) leaveWallTool();
        return;
    }
    WallSite site = wallSite();
    tool.mode = WallTool::modeOfKeys(ts2::platform::ctrlDown(), ts2::platform::altDown(),
                                     ts2::platform::isKeyDown(ts2::platform::Key::Shift), WallTool::modeOfPiece({}));
    if (ray)
        if (const auto point = buyHand.floorPoint(game.scene, shown, picker, ray->from, ray->direction,
                                                  game.storeys.storey, lot.get(), true)) {
            tool.cursor = lotLife->toLotPlane(point->point());
            // A drag stays on the level where it began, whatever floor the pointer now meets.
            const int level = tool.anchor ? tool.anchor->level : static_cast<int>(point->level);
            const WallTool::Corner corner = WallTool::snapCorner(tool.cursor[0], tool.cursor[1], level);
            // The section sound plays only when a drag reaches a new corner, not on each update.
            // Demolishing also needs a wall at that corner.
            if (tool.anchor && tool.hover && corner != *tool.hover) {
                if (tool.mode != WallTool::Demolish) playUi("ui_build_wall_section");
                else if (!site.walls->wallsAround(static_cast<float>(corner.y), static_cast<float>(corner.x), level - 1)
                              .empty())
                    playUi("ui_build_walldelete_section");
            }
            tool.hover = corner;
        }
    // With no ray or no floor hit the last corner stays in use, so this returns only when none has
    // been found yet.
    if (!tool.hover) return;
    const ts2::scene::FenceEntry* entry = site.piece ? site.fenceEntry(*site.piece) : nullptr;
    const bool arch = site.piece && site.catalog->fenceArchIds.count(*site.piece) != 0;
    std::string name;
    if (tool.mode == WallTool::Demolish)
        name = entry && entry->isHalfWall ? "halfwalldrawdemolish"
               : (entry || arch)          ? "fencedrawdemolish"
                                          : "walldrawdemolish";
    else if (tool.mode != WallTool::Walls) name = "roomdrawcreate";
    else if (entry)
        name = entry->isHalfWall     ? "halfwalldrawcreate"
               : entry->isGreenhouse ? "glasswalldrawcreate"
                                     : "fencedrawcreate";
    else name = arch ? "fencedrawcreate" : "walldrawcreate";
    // The suffix selects the effect for a running drag: demolishing with a half wall chosen gives
    // "halfwalldrawdemolish" before the press and "halfwalldrawdemolishactive" after it.
    if (tool.anchor) name += "active";
    setWallToolEffect(name);
    const auto placeEffect = [&](const WallTool::Corner& c) {
        if (tool.toolEffect)
            tool.toolEffect->place(
                placeAt(lotLife->worldPoint(static_cast<float>(c.x), static_cast<float>(c.y), c.level)),
                ts2::scene::EmitterPlace{});
    };
    // At rest the effect sits on the hovered corner; during a drag it is moved again below to the
    // end of the plan, which can differ from that corner.
    placeEffect(*tool.hover);
    if (!tool.anchor) return;
    if (tool.mode == WallTool::Demolish) {
        const WallTool::Plan line = WallTool::linePlan(*tool.anchor, tool.cursor);
        placeEffect(line.end);
        tool.shownMode = WallTool::Demolish;
        // The mode can change with the keys in mid-drag, so each branch clears the other's preview
        // before showing its own.
        showPlannedWalls(tool, site, {});
        showDemolishPlan(tool, site, line.segments);
        return;
    }
    showDemolishPlan(tool, site, {});
    // A stamp is planned at the press, so switching to this mode during another drag leaves
    // nothing to show.
    if (tool.mode == WallTool::RoomStamp && !tool.stamp) return;
    const WallTool::Plan plan = tool.currentPlan(tool.mode);
    placeEffect(plan.end);
    tool.shownMode = tool.mode;
    showPlannedWalls(tool, site, plan);
}

// The press fixes the anchor and the release builds. A press needs a corner already found by
// `updateWallTool`.
void ShownLot::wallButton(bool down) {
    WallTool& tool = buildTools.walls;
    if (!down) {
        WallSite site = wallSite();
        placeWalls(tool, site);
        // Cleared only after `placeWalls`, which is handed the tool with the anchor and stamp
        // still in it.
        tool.anchor.reset();
        tool.stamp.reset();
        return;
    }
    if (!tool.hover || !lotLife) return;
    tool.anchor = tool.hover;
    tool.stamp.reset();
    if (tool.mode == WallTool::RoomStamp)
        tool.stamp = WallTool::roomStampPlan(*tool.anchor, tool.stampSize, tool.stampTurn);
    if (lotEffects)
        if (auto poof = lotEffects->play("build_mode_tool_poof")) {
            poof->startEmitting(false);
            poof->place(placeAt(lotLife->worldPoint(static_cast<float>(tool.anchor->x),
                                                    static_cast<float>(tool.anchor->y), tool.anchor->level)),
                        ts2::scene::EmitterPlace{});
            oneShotEffects.push_back(std::move(poof));
        }
    playUi(tool.mode == WallTool::Demolish ? "ui_build_walldelete_mdown" : "ui_build_wall_mdown");
}

// Returns true only when the tool took the key, so that others can be offered it.
bool ShownLot::wallToolKey(int key) {
    if (toolKind != 4 || game.lotUi.mode != 2) return false;
    WallTool& tool = buildTools.walls;
    if (!tool.key(key)) return false;
    // Repeats the press so that the stamp is planned again from the current size and turn, at the
    // corner now hovered.
    if (tool.mode == WallTool::RoomStamp) wallButton(true);
    return true;
}

} // namespace app
