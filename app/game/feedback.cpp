// The game's small reactions: the lot's day and night switch, the audio options, the pause and speed sounds and the
// hover tip.

#include "app/game/folders.hpp"
#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/shown_lot.hpp"

#include "audio/system.hpp"
#include "content/cameras.hpp"
#include "platform/platform_window.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace app {

namespace {

// The simulator's day period: 0 day, 1 evening, 2 night, 3 morning.
constexpr std::size_t kDayPeriodGlobal = 4;

} // namespace

// Changes the period in the running simulation's own globals through a reference; without a shown
// lot life there is nothing to switch.
void Game::toggleLotDayNight() {
    if (!shownLife()) return;
    auto& globals = shownLife()->simulation().vm.globals;
    globals[kDayPeriodGlobal] = toggledDayPeriod(globals[kDayPeriodGlobal]);
}

// Does its work once: a second call finds audio set and returns. With noAudio the pointer stays
// null, which the other sound methods here test for.
void Game::startAudio() {
    if (audio || options->noAudio) return;
    audio = std::make_unique<ts2::audio::System>();
    audio->loadSounds(installFolder);
    if (options->saveFolder && options->saveFolder->held)
        audio->setSettingsFolder(musicFolder(options->saveFolder->folder));
    if (options->mute) audio->setMuted(true);
    // Both option panels borrow a plain pointer to the system the game holds, so it must be set
    // anew if audio is ever replaced.
    lotUi.audioOptions.audio = neighborhoodUi.audioOptions.audio = audio.get();
    applyAudioOptions();
}

void Game::clickSound(int window) {
    if (audio) audio->playUiSoundId(screen.clickSound(window));
}

// The levels come from the panel of the view in front, lot or neighborhood, as it is at the time
// of the call.
void Game::applyAudioOptions() {
    if (!audio) return;
    const AudioLevels& options = onLot ? lotUi.audioOptions.levels : neighborhoodUi.audioOptions.levels;
    audio->setPerformanceLevel(audioPerformanceLevel(options.quality));
    applyAudioLevels(
        options, [this](std::int32_t group, float level) { audio->setGroupVolume(group, level); },
        [this](std::int32_t group, bool muted) { audio->setGroupMuted(group, muted); });
}

void Game::waitForSounds() {
    // At most 1500 rounds of 20 ms: 30 s, after which the game goes on without the late sounds.
    for (int round = 0; audio && !audio->soundsReady() && round < 1500; ++round) {
        // Timed from before the update, so an update of 5 ms is followed by a sleep of 15, and one
        // longer than 20 ms by none.
        const auto began = std::chrono::steady_clock::now();
        audio->update();
        std::this_thread::sleep_until(began + std::chrono::milliseconds(20));
    }
}

// Off the lot only the final update runs. On it, listener, pause, speed and object positions are
// set first, so that the update works with this moment's values.
void Game::updateAudio() {
    if (!audio) return;
    if (onLot && shownLife()) {
        const ts2::render::Camera camera = currentCamera();
        audio->setListener(camera.eye, camera.target, camera.up);
        audio->setPaused(shownLife()->paused());
        audio->setSimSpeed(shownLife()->speed());
        audio->updatePositions([this](std::int16_t id) -> std::optional<ts2::audio::Vec3> {
            // An object that has left the lot has its sounds stopped here, as it no longer has a
            // position to give.
            if (!shownLife()->object(id)) {
                audio->stopObjectSounds(id);
                return std::nullopt;
            }
            return shownLot->soundPosition(id);
        });
    }
    audio->update();
}

// Must be called after the action has taken effect: pausedBefore holds the old state, while pause
// and speed are read as they are now. A null name means no sound.
void Game::speedSound(LotUi::Action action, bool pausedBefore) {
    if (!audio || !shownLife()) return;
    const bool toggle = action == LotUi::TogglePause;
    if (!toggle && action != LotUi::SpeedNormal && action != LotUi::SpeedHigh && action != LotUi::SpeedUltra) return;
    if (const char* name = speedSoundName(toggle, pausedBefore, shownLife()->paused(), shownLife()->speed()))
        audio->playUiSound(name);
}

// Sets the text and the start time only; the balloon gets its place from the next placeTip.
void Game::showTip(const std::string& text, const std::array<float, 3>& point) {
    clearTip();
    tipAnchor = point;
    tipStart = ts2::platform::ticksNs();
    screen.setBalloonText(text);
}

void Game::placeTip(std::uint64_t now) {
    if (!tipStart) return;
    // The tip ends after 3 s, or at once in free camera. The first comparison keeps the unsigned
    // subtraction from wrapping when now is earlier than the start.
    if (freeCamera || (now > *tipStart && now - *tipStart >= 3'000'000'000ull)) {
        clearTip();
        return;
    }
    // Projected anew on each call, so the balloon follows its anchor as the camera moves and goes
    // away once the anchor leaves the window.
    const auto point = currentCamera().project(windowWidth, windowHeight, tipAnchor);
    if (point[0] < 0 || point[1] < 0 || point[0] >= static_cast<float>(windowWidth) ||
        point[1] >= static_cast<float>(windowHeight)) {
        clearTip();
        return;
    }
    // Window pixels to interface units: 600 at scale 1.5 gives 400. The clamp keeps the conversion
    // to int in range.
    const auto ui = [this](float v) { return static_cast<int>(std::clamp(v / uiScale, -1'000'000.0f, 1'000'000.0f)); };
    screen.setBalloonPlace(ui(point[0]), ui(point[1]));
}

// Resetting the start time is what makes placeTip do nothing until the next showTip.
void Game::clearTip() {
    tipStart.reset();
    screen.setBalloonText(std::string());
}

void Game::cameraButtonSounds(bool zoomIn, bool zoomOut, bool turning) {
    if (!audio) return;
    cameraSounds.step(
        zoomIn, zoomOut, turning, [this](const char* name) { return audio->playUiSound(name); },
        [this](std::int32_t voice) { audio->stopVoice(voice); });
}

// Buttons 1 and 2 turn, 3 zooms in and 4 zooms out. The sounds are stepped even when none is held,
// so that a release is noticed too.
void Game::cameraButtons() {
    const int held = onLot ? lotUi.heldCameraButton() : neighborhoodUi.heldCameraButton();
    const CameraButtonMotion motion = cameraButtonMotion(held, rotateCameraSims1Mode);
    orbit.rotateButton = motion.rotate;
    orbit.zoomButton = motion.zoom;
    cameraButtonSounds(held == 3, held == 4, held == 1 || held == 2);
}

} // namespace app
