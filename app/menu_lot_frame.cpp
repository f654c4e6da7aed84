// One frame of an entered lot: the camera, the storey view and what the lot interface shows of
// it, the lot's life with its dialogs and daylight, the scene's pose and shading clock, and the
// frame's changes handed to the renderer.

#include "app/menu.hpp"

#include "app/view_math.hpp"
#include "app/viewer.hpp"
#include "scene/lot_levels.hpp"

#include <algorithm>
#include <cmath>

namespace app {

// The heading is a unit vector and the ceiling cut the eye's height in the lot's own space.
// updateLot refreshes both before this runs, or the scene would be filtered for the camera of the
// frame before.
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

// An offered action outranks the surface under the pointer. After that, a miss and an object
// without an action both give 46, so the name and kind tests see only pieces with object id 0.
int liveCursor(bool actionable, bool sim, const ts2::scene::Instance* hit) {
    if (actionable) return sim ? 44 : 45;
    if (!hit || hit->objectId != 0) return 46;
    if (hit->name == "pool water") return 45;
    if (hit->name == "terrain" || hit->kind == 2) return 43;
    return 46;
}

// Picks only after the mouse has moved and keeps the result in actionableObject for the frames
// between. While there is no lot life or the free camera is on, mouseMoved stays set, so the pick
// is made up for later.
void Game::hoverLot(std::uint64_t now) {
    if (lotUi.mode != 0) {
        actionableObject = 0;
        actionableIsSim = false;
    } else if (mouseMoved && lotLife && !freeCamera) {
        // Bounds and instances are matched by index, so a differing count means the bounds have to
        // be built again before picking.
        if (picker.bounds.size() != scene.instances.size()) picker.rebuild(scene);
        const ts2::render::Camera camera = currentCamera();
        auto direction = viewRay(camera, windowWidth, windowHeight, pointerX, pointerY);
        const float length =
            std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
        // With a unit direction the hit's distance can be multiplied straight back into
        // hoverPoint. A ray of length zero is not divided and picks nothing.
        if (length > 0)
            for (float& d : direction) d /= length;
        const auto hit = length > 0 ? picker.pick(scene, shownInstances, camera.eye, direction, &pose) : std::nullopt;
        const auto object = static_cast<std::int16_t>(hit ? hit->objectId : 0);
        actionableObject = object != 0 && lotLife->hasOfferedActions(object, shiftAtPress ? 1 : 0) ? object : 0;
        if (hit)
            for (int i = 0; i < 3; ++i) hoverPoint[i] = camera.eye[i] + direction[i] * hit->distance;
        actionableIsSim = actionableObject != 0 && lotLife->isPerson(actionableObject);
        const ts2::scene::Instance* instance =
            hit && hit->instance < scene.instances.size() ? &scene.instances[hit->instance] : nullptr;
        if (cursors) cursors->set(liveCursor(actionableObject != 0, actionableIsSim, instance));
        mouseMoved = false;
    }
    // Sent each frame because the pulse depends on the time. Sims get no highlight, and a negative
    // id becomes 0, since the unsigned cast would turn -1 into 4294967295.
    renderer.setHighlight(actionableIsSim ? 0u : static_cast<std::uint32_t>(std::max<std::int16_t>(actionableObject, 0)),
                          ts2::scene::highlightPulse(static_cast<double>(now) / 1e9));
}

// The order matters: the camera moves first, the storey view and the hover pick use its new
// position, then lot life advances, and the pose and the renderer's changes follow from that.
void Game::updateLot(std::uint64_t now) {
    // A clock that has not advanced gives 0 here; the unsigned subtraction would otherwise wrap to
    // a huge step.
    const std::uint64_t frameNs = now > lastFrameAt ? now - lastFrameAt : 0;
    // The camera and the shading step at most 0.1 s and lot life 100 ms; daylight takes the
    // whole frame.
    const float dt = static_cast<float>(std::min(static_cast<double>(frameNs) / 1e9, 0.1));
    const double lifeMs = std::min(static_cast<double>(frameNs) / 1e6, 100.0);
    // For a frame of 250 ms the camera steps 0.1 s, lot life 100 ms and daylight 0.25 s.
    const double seconds = static_cast<double>(frameNs) / 1e9;

    if (freeCamera) {
        stepFreeCamera(dt);
    } else {
        orbit.modalOpen = messageBox.isOpen() || savingWindow >= 0;
        orbit.displayScale = ts2::platform::displayScale();
        orbit.update(dt, windowWidth, windowHeight, [this] { lotGoalHeight(); });
    }
    const ts2::render::Camera camera = currentCamera();
    const float hx = camera.target[0] - camera.eye[0], hy = camera.target[1] - camera.eye[1];
    // Looking straight down leaves no horizontal part to normalise, so the last heading stays in
    // use.
    if (const float length = std::hypot(hx, hy); length > 0) storeys.heading = {hx / length, hy / length};
    std::array<float, 3> eye = camera.eye;
    lotPlacement.inverse().apply(eye, true);
    storeys.ceilingCut = eye[2];
    storeys.grid = lotUi.mode == 1 || lotUi.mode == 2;
    auto shown = ts2::scene::shownInstances(scene, levelViewOf(storeys));
    // The renderer hears of the shown set only when it differs. The member takes its copy first,
    // because the move empties the local one.
    if (shown != shownInstances) {
        shownInstances = shown;
        renderer.setShownInstances(std::move(shown));
    }
    lotUi.setWallView(storeys.walls());
    lotUi.setLevelButtons(storeys.storey < storeys.highest, storeys.storey > storeys.lowest);
    lotUi.setCeilingsButton(storeys.ceilings);
    hoverLot(now);

    // Lot life starts in a frame of its own, unless a picture is waited for.
    if (!lotLife && simulationJob.valid() && (!busyFrame || !options->shot.empty())) startLotLife();
    if (lotLife) {
        lotLife->eyePoint = camera.eye;
        lotLife->update(lifeMs, scene);
        // Once set, the mark stays set here: a later pause does not undo that the lot has already
        // run.
        lotChanged = lotChanged || !lotLife->paused();
        if (lotDaylight) {
            const std::shared_ptr<ts2::scene::Assets> shared = assets.get();
            for (const auto instance : lotDaylight->update(seconds, lotLife->simulation().vm.globals, *shared, scene,
                                                           renderer, *lotLife))
                renderer.updateInstanceLook(scene, instance);
        }
        updateBabyNames();
        updatePhoneBook();
        updateObjectTypePicker();
        updateChangeAppearance();
        updateSimDialog();
        showObjectError();
    }
    placeTip(now);
    updateLotEffects(dt);
    // The pose follows lot life's own time once that exists; until then it counts from the moment
    // the lot was shown.
    const double poseSeconds =
        lotLife ? lotLife->shownTimeMs() / 1000.0 : static_cast<double>(now - lotShownAt) / 1e9;
    updateScenePose(scene, poseSeconds, renderer, pose);
    // The clock stands still only for a paused lot life; it already runs before lot life has
    // started.
    if (!(lotLife && lotLife->paused())) shadingClock += static_cast<double>(dt);
    renderer.setClock(static_cast<float>(shadingClock));
    if (lotLife) pushLotChanges();
}

// Dereferences lotLife, so it may be called only once that exists.
void Game::pushLotChanges() {
    handOverChanges(renderer, scene, *lotLife);
    stepTvStations();
}

} // namespace app
