// The lot's cameras: the live, build and ceiling cameras, each kept as it was left, and the
// camera centred on an object or following a Sim.

#include "app/game/game.hpp"
#include "app/lot/shown_lot.hpp"

#include "app/camera/input.hpp"
#include "app/camera/view_math.hpp"

#include <algorithm>

namespace app {

namespace {

float settingsValue(const ts2::content::CameraSettings& settings, const char* key) { return settings.param(key, 0.0f); }

} // namespace

// Returns false with the camera as it was when the id is negative or the object has no
// "root_trans" position. Following is dropped only once the position is known, and followSim
// relies on that.
bool ShownLot::centreOn(std::int32_t objectId) {
    if (objectId < 0) return false;
    const auto point = game.bonePosition(static_cast<std::uint32_t>(objectId), "root_trans");
    if (!point) return false;
    game.orbit.follow = nullptr;
    if (game.orbit.goal) {
        // A camera easing toward its goal is told where to go instead.
        game.orbit.goal = *point;
        if (game.orbit.onGoalChanged) game.orbit.onGoalChanged(*game.orbit.goal);
    } else {
        game.orbit.target = *point;
    }
    return true;
}

// The returned function looks the position up afresh at each call, so it tracks a moving Sim. It
// holds this object's pointer and must not be called after the object is gone. Ids of zero or less
// give no position.
std::function<std::optional<std::array<float, 3>>()> ShownLot::trackSim(std::int16_t sim) {
    return [this, sim]() -> std::optional<std::array<float, 3>> {
        if (sim <= 0) return std::nullopt;
        return game.bonePosition(static_cast<std::uint32_t>(sim), "root_trans");
    };
}

// Unlike a bare centreOn, this ends the following even when the object has no position to centre
// on.
void ShownLot::stopFollowingAndCentreOn(std::int32_t objectId) {
    game.orbit.follow = nullptr;
    followedSim = 0;
    centreOn(objectId);
}

// Works as a toggle: a second call for the Sim already followed stops following and leaves the
// view where it is.
void ShownLot::followSim(std::int16_t sim) {
    if (game.orbit.follow && followedSim == sim) {
        game.orbit.follow = nullptr;
        followedSim = 0;
        return;
    }
    // centreOn clears the follow function, so the new one has to be set after it. When it fails, a
    // Sim followed before stays followed.
    if (!centreOn(sim)) return;
    followedSim = sim;
    game.orbit.follow = trackSim(sim);
}

// Accepts only direct children of the open message window whose ids are among its buttons, so
// clicks on the text or on other windows give none.
std::optional<std::uint32_t> MessageBox::buttonOf(const ts2::ui::Screen& screen, int clicked) const {
    if (!isOpen() || clicked < 0 || screen.parent(clicked) != window) return std::nullopt;
    const std::uint32_t id = screen.id(clicked);
    if (std::find(buttonIds.begin(), buttonIds.end(), id) == buttonIds.end()) return std::nullopt;
    return id;
}

// switchCamera can refuse without a word, so the wanted kind changes only when the camera really
// became the next one.
void ShownLot::cameraButton(int kind) {
    const int next = cameraKindAfterButton(cameraKind, kind);
    switchCamera(next);
    if (cameraKind == next) wantedCameraKind = next;
}

// Stores the orbit's values in the record of the camera in use, then loads the record of the new
// kind. An unknown kind, the current kind or an orbit without settings changes nothing.
void ShownLot::switchCamera(int kind) {
    if (kind < 0 || kind > 2 || kind == cameraKind || !game.orbit.settings) return;
    auto& current = cameraRecords[static_cast<std::size_t>(cameraKind)];
    current.settings = game.orbit.settings;
    current.distance = game.orbit.distance;
    current.distanceTarget = game.orbit.distanceTarget;
    current.nearest = game.orbit.minDistance;
    current.farthest = game.orbit.maxDistance;
    current.minFar = game.orbit.minFar;
    current.tiltTarget = game.orbit.tiltTarget;
    current.pivotHeight = game.orbit.heightOffset;
    current.saved = true;

    auto& record = cameraRecords[static_cast<std::size_t>(kind)];
    // The first use of kind 1 or 2 fills its record from the named camera settings: the first zoom
    // table entry is the farthest distance, the last the nearest, and the camera starts at the
    // farthest. Kind 0 has no name to load, so it needs a record saved by an earlier switch.
    if (!record.saved) {
        const char* name = kind == 1 ? "Build" : kind == 2 ? "Ceiling" : nullptr;
        if (!name) return;
        record.settings =
            game.cameraByName ? game.cameraByName(name) : ts2::content::readCameras(game.installFolder, name);
        if (record.settings && !record.settings->zoomTable.empty()) {
            record.farthest = record.settings->zoomTable.front().zoom;
            record.nearest = record.settings->zoomTable.back().zoom;
            record.pivotHeight = settingsValue(*record.settings, "pivotheightabovefloor");
            record.distance = record.distanceTarget = record.farthest;
            record.minFar = game.orbit.minFar;
            record.tiltTarget = game.orbit.tiltTarget;
        }
        // Set even when no settings were found, so that later presses don't read them again.
        record.saved = true;
    }
    if (!record.settings || record.settings->zoomTable.empty()) return;
    // The build camera heads for its first zoom entry at each switch, while the others resume the
    // target they were left with.
    if (kind == 1) record.distanceTarget = record.settings->zoomTable.front().zoom;
    game.orbit.settings = record.settings;
    game.orbit.minDistance = std::min(record.nearest, record.farthest);
    game.orbit.maxDistance = std::max(record.nearest, record.farthest);
    game.orbit.minFar = record.minFar;
    game.orbit.tiltTarget = record.tiltTarget;
    game.orbit.heightOffset = record.pivotHeight;
    game.orbit.setDistance(record.distance);
    game.orbit.distanceTarget = record.distanceTarget;
    game.orbit.applyTuning();
    game.orbit.constraint = game.keepNearLot(record.settings->param("constraintwidth", 0.0f));
    cameraKind = kind;
}

} // namespace app
