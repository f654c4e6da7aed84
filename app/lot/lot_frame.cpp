// One frame of an entered lot: the camera, the storey view and what the lot interface shows of
// it, the hover, cursor and name label, the build and buy tools with the hand, the household
// portraits, the lot's life with its dialogs and daylight, the scene's pose and shading clock,
// and the frame's changes handed to the renderer.

#include "app/lot/shown_lot.hpp"

#include "app/game/game.hpp"

#include "app/camera/view_math.hpp"
#include "app/lot/lot_life.hpp"
#include "app/viewer.hpp"
#include "scene/lot_levels.hpp"
#include "sim/sim_clock.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace app {

namespace {

// Steps a lot through one frame in a fixed order, with small helpers that decide cursors, times,
// visible actors and storeys from their arguments alone. The camera comes first, since the storey
// view, the shown instances and the pointer's rays depend on it. Hover results, the current tool
// and the hand then settle the cursor, tips and highlights; the mouse-moved flag keeps picking to
// frames where the mouse moved. Lot life runs after that, and the pose, effects and renderer
// changes follow from its new state.
constexpr std::uint64_t kLabelNs = 3'000'000'000ull;

using V = std::array<float, 3>;

V sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V cross(const V& a, const V& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

} // namespace

ts2::scene::LevelView levelViewOf(const StoreyView& storeys) {
    ts2::scene::LevelView view;
    view.wallMode = storeys.wallsCode;
    view.level = storeys.storey;
    view.viewX = storeys.heading[0];
    view.viewY = storeys.heading[1];
    view.roofs = storeys.roofs;
    view.ceilings = storeys.ceilings;
    view.grid = storeys.grid;
    view.ceilingCutHeight = storeys.ceilingCut;
    return view;
}

int liveCursor(bool actionable, bool sim, const ts2::scene::Instance* hit) {
    if (actionable) return sim ? 44 : 45;
    // The object test comes before the names, so an object without actions gets 46 whatever its
    // instance is called.
    if (!hit || hit->objectId != 0) return 46;
    if (hit->name == "pool water") return 45;
    if (hit->name == "terrain" || hit->kind == ts2::scene::instance_kind::floor) return 43;
    return 46;
}

// Pointing at the same object again changes nothing, so the time shown is not restarted. Hiding
// the label leaves the object set, and a Sim's label therefore returns only after the mouse has
// pointed at something else.
bool NameLabel::pointAt(std::int16_t hit, bool sim, const std::array<float, 3>& at, std::uint64_t now) {
    if (hit == object) return false;
    object = hit;
    point = at;
    if (sim) shownSince = now;
    else shownSince.reset();
    return true;
}

bool NameLabel::expired(std::uint64_t now, bool freeCamera) const {
    // The times are unsigned: without the first comparison, an earlier now would wrap to a huge
    // difference and expire the label.
    return shownSince && (freeCamera || (now >= *shownSince && now - *shownSince >= kLabelNs));
}

// While something is held the cursor is 26 whatever lies below; choosing a portal comes before
// that.
int handCursor(bool pickingPortal, bool holds, bool overObject) {
    if (pickingPortal) return overObject ? 21 : 1;
    if (!holds) return overObject ? 25 : 1;
    return 26;
}

LotFrameTimes lotFrameTimes(std::uint64_t previous, std::uint64_t now) {
    // A clock that stood still or ran back gives a frame of no time. A frame of 250 ms gives the
    // camera 0.1 s, lot life 100 ms and the rest 0.25 s.
    const double ns = now > previous ? static_cast<double>(now - previous) : 0.0;
    return {static_cast<float>(std::min(ns / 1e9, 0.1)), std::min(ns / 1e6, 100.0), ns / 1e9};
}

const std::vector<std::int16_t>& actorsInView(const ts2::scene::Scene& scene, const ts2::render::Camera& camera,
                                              int width, int height) {
    // The caller gets a reference to this list, so the next call on the same thread empties what
    // it holds.
    thread_local std::vector<std::int16_t> ids;
    ids.clear();
    if (width <= 0 || height <= 0) return ids;
    const V forward = unitVector(sub(camera.target, camera.eye));
    // Right is the view direction turned in the ground plane, so the view has no roll. Looking
    // along (0, 1, 0), right is (1, 0, 0) and up comes out as (0, 0, 1).
    const V right = unitVector({forward[1], -forward[0], 0});
    const V up = cross(right, forward);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float halfV = camera.verticalFov / 2;
    // A camera without a horizontal angle gets the vertical one times the aspect: 0.6 rad in a
    // 1600 by 800 window gives 1.2, so 0.6 to either side.
    const float halfH = (camera.horizontalFov != 0 ? camera.horizontalFov : camera.verticalFov * aspect) / 2;
    for (const ts2::scene::Actor& actor : scene.actors) {
        // Actors with id 0 stand for no object and are left out.
        if (actor.id == 0) continue;
        const V point{actor.placement.at(0, 3), actor.placement.at(1, 3), actor.placement.at(2, 3) + 0.8f};
        const V d = sub(point, camera.eye);
        const float depth = dot(d, forward);
        // Written as a negation so that a depth that is not a number is turned away as well.
        if (!(depth > 0)) continue;
        // The angle off the view axis is compared per direction, so an actor counts by this one
        // point and not by its extent.
        if (std::atan2(std::fabs(dot(d, right)), depth) > halfH) continue;
        if (std::atan2(std::fabs(dot(d, up)), depth) > halfV) continue;
        ids.push_back(static_cast<std::int16_t>(actor.id));
    }
    return ids;
}

int simStoreySteps(int current, int lowest, const ts2::sim::SimObject& sim, const ts2::sim::RoomMap& rooms) {
    if (sim.level < 1 || sim.x == ts2::sim::kNoPlace || sim.y == ts2::sim::kNoPlace) return 0;
    // A Sim's level counts from 1 at the lowest storey: level 3 with a lowest storey of -1 is
    // storey 1.
    const int target = lowest + sim.level - 1;
    // Places are fixed-point numbers; dividing by kFixedOne gives whole units with their fraction.
    const float x = static_cast<float>(sim.x) / static_cast<float>(ts2::sim::kFixedOne);
    const float y = static_cast<float>(sim.y) / static_cast<float>(ts2::sim::kFixedOne);
    // The room map counts levels from 0 and takes y before x.
    const int room = rooms.roomAtPoint(sim.level - 1, y, x);
    // The room record's fifth value (the first layer region) asks the view to come down with the Sim.
    const ts2::sim::RoomMap::Room* record = room >= 0 ? rooms.room(room) : nullptr;
    // Here the difference may be negative, which steps the view down; without such a room the view
    // only ever goes up.
    if (record && record->layerRegion[0] > 0) return target - current;
    return current < target ? target - current : 0;
}

// The kinds from 4 up need build mode and their own part of the catalog. Kind 9 and anything above
// it share the last case.
bool toolFits(int kind, int mode, const BuildCatalogState& catalog) {
    if (kind < 4) return true;
    if (mode != 2) return false;
    switch (kind) {
    case 4: return catalog.category == 0 || catalog.wallToolChosen();
    case 5: return catalog.category == 3;
    case 6: return catalog.category == 4;
    case 7: return catalog.stairsChosen();
    case 8: return catalog.selector == 6;
    default: return catalog.selector == 7;
    }
}

std::array<int, 2> ShownLot::toUiPoint(float x, float y) const { return {game.uiCoordinate(x), game.uiCoordinate(y)}; }

std::optional<Ray> rayThrough(const ts2::render::Camera& camera, int width, int height, float x, float y) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const V direction = viewRay(camera, width, height, x, y);
    // A direction of no length, or one that is not a number, can't be made a unit vector and gives
    // no ray.
    if (!(dot(direction, direction) > 0)) return std::nullopt;
    return Ray{camera.eye, unitVector(direction)};
}

std::optional<Ray> ShownLot::rayThrough(float x, float y) const {
    // The namespace is spelled out because the member of the same name would otherwise hide the
    // free function.
    return app::rayThrough(game.currentCamera(), game.windowWidth, game.windowHeight, x, y);
}

// Live mode's hover: the object under the mouse that offers the selected Sim an action, the
// cursor for what lies there and the name label of a Sim.
void ShownLot::hoverLot(std::uint64_t now) {
    // The picker keeps one box per instance, so a differing count means its boxes are out of date.
    // Changes that keep the count are followed in pushLotChanges.
    if (picker.bounds.size() != game.scene.instances.size()) picker.rebuild(game.scene);
    const auto ray = rayThrough(game.pointerX, game.pointerY);
    const auto hit = ray ? picker.pick(game.scene, shownInstances, ray->from, ray->direction, &pose) : std::nullopt;
    const auto object = static_cast<std::int16_t>(hit ? hit->objectId : 0);
    // An object without offered actions is no target for a click, but below it still counts for
    // the name label.
    actionableObject = object != 0 && lotLife->hasOfferedActions(object, game.shiftAtPress ? 1 : 0) ? object : 0;
    // With no hit the last hover point stays as it was.
    if (hit)
        for (int i = 0; i < 3; ++i) hoverPoint[i] = ray->from[i] + ray->direction[i] * hit->distance;
    actionableIsSim = actionableObject != 0 && lotLife->isPerson(actionableObject);
    const ts2::scene::Instance* instance =
        hit && hit->instance < game.scene.instances.size() ? &game.scene.instances[hit->instance] : nullptr;
    setCursor(liveCursor(actionableObject != 0, actionableIsSim, instance));
    const bool sim = object != 0 && lotLife->isPerson(object);
    // The label text is built only when the pointed object changes, not at each mouse move.
    if (nameLabel.pointAt(object, sim, hoverPoint, now))
        game.screen.setHoverLabel(sim ? game.lotUi.simLabel(*lotLife, object) : "");
    // The move is used up here; hovering is worked out again at the next one.
    game.mouseMoved = false;
}

// Buy and build mode's hover: what the hand or the current tool would act on under the mouse.
void ShownLot::hoverTools(bool railTest) {
    if (picker.bounds.size() != game.scene.instances.size()) picker.rebuild(game.scene);
    const auto ray = rayThrough(game.pointerX, game.pointerY);
    const auto hit = ray ? picker.pick(game.scene, shownInstances, ray->from, ray->direction, &pose) : std::nullopt;
    const auto object = static_cast<std::int16_t>(hit ? hit->objectId : 0);
    // Cleared first, so a branch that finds nothing leaves no old object behind.
    hoverObject = 0;
    const bool buyOrBuild = game.lotUi.mode == 1 || game.lotUi.mode == 2;
    if (buyHand.pickingPortal) {
        if (const auto value = object != 0 ? lotLife->objectValue(object) : std::nullopt;
            value && lotLife->isPortalGuid(value->guid))
            hoverObject = object;
    } else if (buyHand.holds()) {
        // The held object follows the floor under the mouse, kept at its grab offset.
        const auto handRay =
            handDragOffset ? rayThrough(game.pointerX + dragOffset[0], game.pointerY + dragOffset[1]) : ray;
        // While the object is being turned it stays in place, and with no floor under the ray it
        // keeps its last one.
        if (!dragTurning && handRay)
            if (const auto found = buyHand.floorPoint(game.scene, shownInstances, picker, handRay->from,
                                                      handRay->direction, game.scene.lowestLevel(), nullptr, false)) {
                buyHand.moveTo(*lotLife, *found);
                const std::array<float, 3> point = found->point();
                heldObjectPoint = point;
                if (handDragOffset && grabPoint) {
                    const ts2::render::Camera camera = game.currentCamera();
                    const auto floor = camera.project(game.windowWidth, game.windowHeight, point);
                    const auto grab = camera.project(
                        game.windowWidth, game.windowHeight,
                        {point[0] + (*grabPoint)[0], point[1] + (*grabPoint)[1], point[2] + (*grabPoint)[2]});
                    // The offset leads from the grabbed point to the object's floor point in
                    // pixels, and is worked out again after each move because perspective changes
                    // it. With the floor point at (400, 300) and the grab at (410, 260) it is
                    // (-10, 40), so a mouse at the grab looks for floor at (400, 300).
                    dragOffset = {floor[0] - grab[0], floor[1] - grab[1]};
                }
            }
    } else if (toolKind >= 4) {
        // These tools find their own target from the ray updateLot gives them, so only the object
        // highlight is dropped here.
        lotLife->highlightedObject = 0;
    } else if (toolKind >= 1) {
        const ts2::sim::SimObject* target = object != 0 ? lotLife->object(object) : nullptr;
        const int type = target ? target->type.word(9) : 0;
        const bool buildType = type == 11 || type == 12;
        // Kind 1 wants design choices and kinds 2 and 3 a build type, but an object that may be
        // sold is enough for any of the three.
        const bool usable = target && ((toolKind == 1 && lotLife->hasDesignChoices(object)) ||
                                       (toolKind != 1 && buildType) || lotLife->maySell(object, toolKind == 3));
        lotLife->highlightedObject = usable ? object : 0;
        buildSelection.shown = false;
        std::string tip;
        std::array<float, 3> point{};
        if (hit)
            point = {ray->from[0] + ray->direction[0] * hit->distance, ray->from[1] + ray->direction[1] * hit->distance,
                     ray->from[2] + ray->direction[2] * hit->distance};
        // Only what lies under the cursor now is named and highlighted.
        railOrArch.present = false;
        railHighlight.reset();
        // Building parts are looked for only when the mouse hit something that is not an object.
        if (hit && !target) {
            if (toolKind == 3 && game.lotUi.mode == 2)
                if (const auto selection = showBuildSelection(hit->instance, point)) buildSelection = *selection;
            // The shared assets have no wall-piece map yet: any piece the wall tool finds counts.
            if (railTest)
                if (const RailOrArch piece = railOrArchAt(hit->instance, point); piece.present) railOrArch = piece;
        }
        // The first match names the tip: a build object, another usable object, a rail or arch,
        // then the covering, which is also marked as the selection.
        if (toolKind == 2 && buyOrBuild && hit) {
            if (target && buildType) tip = lotLife->definitionName(ts2::sim::definitionGuid(target->type.words));
            else if (usable) {
                if (const auto guid = lotLife->catalogGuid(object)) tip = lotLife->definitionName(*guid);
            } else if (railOrArch.present) tip = game.lotUi.wallPieceName(railOrArch.id);
            else if (const auto covering = coveringAt(hit->instance, point)) {
                buildSelection = covering->selection;
                tip = covering->name;
            }
        }
        setHoverTip(tip, point);
    } else if (object != 0 && !lotLife->pickUpRefusal(object)) {
        // With no tool, an object counts as hovered only if nothing refuses its being picked up.
        hoverObject = object;
    }
}

void ShownLot::setHoverTip(const std::string& text, const std::array<float, 3>& point) {
    // The same text at a new point leaves the tip where it is, which also makes it cheap to clear
    // the tip in each frame.
    if (text == hoverTipText) return;
    hoverTipText = text;
    if (text.empty()) game.clearTip();
    else game.showTip(text, point);
}

// Advances the whole lot by one frame. The order of the numbered steps matters, as later ones read
// what earlier ones stored.
void ShownLot::updateLot(std::uint64_t now) {
    const LotFrameTimes times = lotFrameTimes(game.lastFrameAt, now);

    // 1-5: the camera, the storey view and the control panel.
    if (game.freeCamera) {
        game.stepFreeCamera(times.camera);
    } else {
        game.cameraButtons();
        // Set before the orbit is updated, so an open box or saving window is known to this
        // frame's camera step.
        game.orbit.modalOpen = game.messageBox.isOpen() || game.savingWindow >= 0;
        game.orbit.displayScale = ts2::platform::displayScale();
        game.orbit.update(times.camera, game.windowWidth, game.windowHeight, [this] { game.lotGoalHeight(); });
    }
    const ts2::render::Camera camera = game.currentCamera();
    const float hx = camera.target[0] - camera.eye[0], hy = camera.target[1] - camera.eye[1];
    // Only the ground direction counts: (3, 4) becomes (0.6, 0.8). A camera looking straight down
    // has none, and the last heading stays.
    if (const float length = std::hypot(hx, hy); length > 0) game.storeys.heading = {hx / length, hy / length};
    game.lotUi.setSelectedSim(game.orbit.follow ? followedSim : 0);
    std::array<float, 3> eye = camera.eye;
    // The eye is brought into the lot's own coordinates, which the fading and the ceiling cut use;
    // the world eye stays in the camera.
    lotPlacement.inverse().apply(eye, true);
    fadeInstances(eye);
    game.storeys.ceilingCut = eye[2];
    const int mode = game.lotUi.mode;
    const bool buyOrBuild = mode == 1 || mode == 2;
    // Set before the visibility is worked out, so the grid follows a mode change in the same
    // frame.
    game.storeys.grid = buyOrBuild;
    auto shown = instanceVisibility();
    // The renderer is told only of a changed visibility. The lot's copy is taken first because the
    // list is then moved away.
    if (shown != shownInstances) {
        shownInstances = shown;
        game.renderer.setShownInstances(std::move(shown));
    }
    game.lotUi.setWallView(game.storeys.walls());
    game.lotUi.setLevelButtons(game.storeys.storey<game.storeys.highest, game.storeys.storey> game.storeys.lowest);
    game.lotUi.setCeilingsButton(game.storeys.ceilings);

    // 6: the cheat console's testing cheats reach the interface and the simulation every frame.
    const bool testingCheats = cheatBoolProp(game.cheatProps, "testingCheatsEnabled");
    game.lotUi.testingCheats = testingCheats;
    if (lotLife) lotLife->simulation().world.testingCheats = testingCheats ? 1 : 0;

    // 7-12: the hand and the build and buy tools.
    const bool stays = buyOrBuild && mode == previousMode;
    previousMode = mode;
    // The grab offset holds only as long as the held object has been moved.
    if (!buyHand.holdsMoved()) handDragOffset = false;
    if (stays && lotLife && !dragTurning) buyHand.park(*lotLife, ts2::platform::ctrlDown());
    const bool railTest = (toolKind == 3 && mode == 2) || toolKind == 2;
    if (!(stays && railTest && !buyHand.holds() && !buyHand.pickingPortal && !game.freeCamera)) {
        buildSelection.shown = false;
        railOrArch.present = false;
    }
    // This also runs in each live and options frame, so no tool, hover or cursor override outlives
    // buy and build mode.
    if (!stays) {
        hoverObject = 0;
        toolKind = 0;
        dragTurning = pressNotTurned = false;
        cursorOverride.reset();
        settleHand(mode != 0, mode == 3);
    } else if (game.mouseMoved && lotLife && !game.freeCamera) {
        hoverTools(railTest);
    }
    if (!(toolKind == 2 && buyOrBuild)) setHoverTip("", {});
    game.renderer.setBuildSelection(buildSelection.shown ? std::optional(buildSelection.selection) : std::nullopt);
    setHighlightedInstance(railOrArch.present ? railHighlight : std::nullopt);
    // Only the tool of the current kind gets a ray. The others are still called, with none, so
    // they hear that they are not pointing.
    const auto toolRay = [&](int kind) {
        return toolKind == kind ? rayThrough(game.pointerX, game.pointerY) : std::nullopt;
    };
    updateWallTool(shownInstances, toolRay(4));
    updateFloorTool(shownInstances, toolRay(5));
    updateCoveringTool(toolRay(6));
    updateStairsTool(toolRay(7));
    updatePlatformTool(shownInstances, toolRay(8));
    updateLevelTool(shownInstances, toolRay(9));
    updateSculptTool(shownInstances, toolRay(10));

    // 13-18: cursor, hover, name label, tip and highlight.
    const auto hideLabel = [this] {
        game.screen.setHoverLabel("");
        nameLabel.shownSince.reset();
    };
    if (mode != 0) {
        actionableObject = 0;
        actionableIsSim = false;
        // Chosen after hovering, since the hand's cursor depends on the object just found; an
        // override comes before the tool's cursor.
        currentCursor = cursorOverride  ? *cursorOverride
                        : toolKind != 0 ? toolCursor()
                                        : handCursor(buyHand.pickingPortal, buyHand.holds(), hoverObject != 0);
        if (game.mouseMoved) {
            if (game.cursors) game.cursors->set(currentCursor);
            // hoverTools leaves the flag set, so it is cleared here once the cursor is out.
            game.mouseMoved = false;
        }
        if (nameLabel.object != 0) hideLabel();
    } else if (game.mouseMoved && lotLife && !game.freeCamera) {
        hoverLot(now);
    }
    if (nameLabel.expired(now, game.freeCamera.has_value())) hideLabel();
    game.placeTip(now);
    // The label is tied to a point in the lot, so it is placed anew each frame as the camera
    // moves, and hidden once the point leaves the window.
    if (nameLabel.shownSince) {
        const auto point = windowPoint(camera, game.windowWidth, game.windowHeight, nameLabel.point);
        if (point && point->x >= 0 && point->y >= 0 && point->x < game.windowWidth && point->y < game.windowHeight) {
            const auto ui = toUiPoint(static_cast<float>(point->x), static_cast<float>(point->y));
            game.screen.labelX = ui[0];
            game.screen.labelY = ui[1];
        } else {
            hideLabel();
        }
    }
    // A Sim gets no highlight. Negative ids are raised to 0 first, as they would turn into large
    // unsigned numbers.
    game.renderer.setHighlight(
        actionableIsSim ? 0u : static_cast<std::uint32_t>(std::max<std::int16_t>(actionableObject, 0)),
        ts2::scene::highlightPulse(static_cast<double>(now) / 1e9));

    // 19-21: lot life starts in a frame of its own, unless a picture is waited for; then the
    // household's portraits.
    if (!lotLife && game.simulationJob.valid() && (!game.busyFrame || !game.options->shot.empty())) game.startLotLife();
    updatePortraits(now);

    // 22: the lot's life.
    if (lotLife) {
        // The actors in view are stamped before lot life runs, so the simulation steps with this
        // frame's view.
        lotLife->simulation().stampObjects(actorsInView(game.scene, camera, game.windowWidth, game.windowHeight));
        lotLife->eyePoint = camera.eye;
        lotLife->update(times.lifeMs, game.scene);
        const bool holding = buyHand.holds();
        const bool released = handHeldLastFrame && !holding;
        handHeldLastFrame = holding;
        // Reads the flag and clears it in one go, so a change is handled once.
        const bool changed = std::exchange(handChanged, false);
        // The cutouts follow the object while it is held, and are refreshed once more in the frame
        // after it was let go.
        if (changed || holding || released) {
            refreshCutouts();
            if (changed) dropFloorPreview();
        }
        // Once the lot has run unpaused it stays marked as changed.
        lotChanged = lotChanged || !lotLife->paused();
        if (lotDaylight) {
            const std::shared_ptr<ts2::scene::Assets> shared = game.assets.get();
            for (const auto instance : lotDaylight->update(times.seconds, lotLife->simulation().vm.globals, *shared,
                                                           game.scene, game.renderer, *lotLife))
                game.renderer.updateInstanceLook(game.scene, instance);
        }
        updateLotTools(mode, buyOrBuild);
        costIndicator.update(times.seconds);
        game.lotUi.showLife(*lotLife);
        drawInterfacePicture();
        game.lotUi.showNotifications(*lotLife, times.seconds);
        updateBabyNames();
        updatePhoneBook();
        updateObjectTypePicker();
        updateChangeAppearance();
        updateSimDialog();
        showObjectError();
        // Comes after lot life, so the view follows the storey the Sim has reached in this frame.
        if (game.orbit.follow && followedSim != 0)
            if (const ts2::sim::SimObject* sim = lotLife->object(followedSim)) followSimStorey(*sim);
    }
    liveModeLastFrame = mode == 0;
    buyBuildLastFrame = buyOrBuild;

    // 23-26: pose, effects, shading clock and the renderer's changes.
    updateLotEffects(times.camera);
    // Until lot life exists the pose runs on the time since the lot was shown; after that it
    // follows the lot's own time.
    const double poseSeconds = lotLife ? lotLife->shownTimeMs() / 1000.0 : static_cast<double>(now - lotShownAt) / 1e9;
    updateScenePose(game.scene, poseSeconds, game.renderer, pose);
    // Stands still while the lot is paused, and otherwise grows by the capped step, so a long
    // frame moves it by 0.1 s at most.
    if (!(lotLife && lotLife->paused())) shadingClock += static_cast<double>(times.camera);
    game.renderer.setClock(static_cast<float>(shadingClock));
    // Comes last, so the renderer gets the changes of the whole frame together.
    if (lotLife) pushLotChanges();
}

// Hands lot life's changes to the renderer and then reads the same lists again to keep picking in
// step. It needs lot life to exist.
void ShownLot::pushLotChanges() {
    handOverChanges(game.renderer, game.scene, *lotLife);
    // Picking sees the instances lot life put or moved this frame where they now stand: an
    // object made in a freed slot or put down would keep the box of what stood there before.
    if (picker.bounds.size() != game.scene.instances.size()) {
        picker.rebuild(game.scene);
    } else {
        for (const auto instance : lotLife->changedInstances) picker.updateInstance(game.scene, instance);
        for (const auto& moved : lotLife->movedInstances) picker.updateInstance(game.scene, moved.first);
    }
    stepTvStations();
}

} // namespace app
