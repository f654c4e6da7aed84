// Clicks in the world that need no panel: where a lot lies on the screen (for its tip), the
// camera centred on an object or following a Sim, and which of the box's buttons a window is.

#include "app/menu.hpp"

#include "app/input.hpp"
#include "app/view_math.hpp"

#include <algorithm>

namespace app {

// Projects the middle of the lot's rectangle to window pixels and divides by uiScale to get
// interface units: at a scale of 2, pixel 600 becomes 300. A lot without a rectangle gives no
// point.
std::optional<std::array<int, 2>> Game::lotScreenPoint(std::uint32_t lotId) const {
    const auto& rects = neighborhood.stats.lotRects;
    const auto rect = std::find_if(rects.begin(), rects.end(), [&](const auto& r) { return r.id == lotId; });
    if (rect == rects.end()) return std::nullopt;
    const std::array<float, 3> centre{(rect->x0 + rect->x1) / 2, (rect->y0 + rect->y1) / 2, rect->z - 2};
    const ts2::render::Camera camera = orbit.view();
    const auto p = camera.project(windowWidth, windowHeight, centre);
    // Clamped before the cast, because converting a float outside the range of int is undefined.
    const auto ui = [this](float v) { return static_cast<int>(std::clamp(v / uiScale, -1'000'000.0f, 1'000'000.0f)); };
    return std::array<int, 2>{ui(p[0]), ui(p[1])};
}

// On failure the camera and any following stay as they were. On success following ends, since it
// would compete with the new target. followedSim keeps its old value, which is why followSim also
// tests orbit.follow.
bool Game::centreOn(std::int32_t objectId) {
    if (objectId < 0) return false;
    const auto point = bonePosition(static_cast<std::uint32_t>(objectId), "root_trans");
    if (!point) return false;
    orbit.follow = nullptr;
    if (orbit.goal) {
        // A camera easing toward its goal is told where to go instead.
        orbit.goal = *point;
        if (orbit.onGoalChanged) orbit.onGoalChanged(*orbit.goal);
    } else {
        orbit.target = *point;
    }
    return true;
}

// The position is looked up anew at each call, so the camera keeps up with a moving Sim. The
// function captures this and must not outlive the game object.
std::function<std::optional<std::array<float, 3>>()> Game::trackSim(std::int16_t sim) {
    return [this, sim]() -> std::optional<std::array<float, 3>> {
        if (sim <= 0) return std::nullopt;
        return bonePosition(static_cast<std::uint32_t>(sim), "root_trans");
    };
}

// Asking for the Sim already followed switches following off. Otherwise centreOn has to come
// first, as it clears orbit.follow.
void Game::followSim(std::int16_t sim) {
    if (orbit.follow && followedSim == sim) {
        orbit.follow = nullptr;
        followedSim = 0;
        return;
    }
    if (!centreOn(sim)) return;
    followedSim = sim;
    orbit.follow = trackSim(sim);
}

// Accepts only direct children of the box's window whose id is among its buttons.
std::optional<std::uint32_t> MessageBox::buttonOf(const ts2::ui::Screen& screen, int clicked) const {
    if (!isOpen() || clicked < 0 || screen.parent(clicked) != window) return std::nullopt;
    const std::uint32_t id = screen.id(clicked);
    if (std::find(buttonIds.begin(), buttonIds.end(), id) == buttonIds.end()) return std::nullopt;
    return id;
}

} // namespace app

namespace app {

void Game::updateNeighborhoodHover(std::uint64_t now) {
    if (mainMenuOverGame() || messageBox.isOpen()) return;
    float x = pointerX, y = pointerY;
    if (options->hoverX >= 0 && options->hoverY >= 0) {
        x = static_cast<float>(options->hoverX);
        y = static_cast<float>(options->hoverY);
    }
    const std::uint32_t lotId =
        lotUnderPointer(orbit.view(), windowWidth, windowHeight, x, y, neighborhood.stats.lotRects);
    // The start time is taken only when the lot changes, so resting on one lot lets the delay run.
    // Moving straight from one lot to another leaves the old tip up until the new one replaces it.
    if (lotId == hoveredLot) return;
    if (lotId == 0 && tipLot != 0) {
        // Off every lot: the tip of the last one goes.
        neighborhoodUi.showLotTip(0, 0, 0);
        tipLot = 0;
    }
    hoveredLot = lotId;
    hoveredLotSince = now;
}

// tipLot is set only once the tip is really shown; after an early return hoverLots tries again on
// its next call.
void Game::showLotTip(std::uint32_t lotId) {
    if (mainMenuOverGame() || messageBox.isOpen()) return;
    const auto point = lotScreenPoint(lotId);
    if (!point) return;
    neighborhoodUi.showLotTip(lotId, static_cast<float>((*point)[0]), static_cast<float>((*point)[1]));
    tipLot = lotId;
}

void Game::hoverLots(std::uint64_t now) {
    if (!freeCamera) updateNeighborhoodHover(now);
    // The pointer has to rest for more than 0.25 s, and the comparison with tipLot keeps a tip
    // from being shown again each frame.
    if (hoveredLot != 0 && hoveredLot != tipLot && now - hoveredLotSince > 250'000'000ull) showLotTip(hoveredLot);
}

} // namespace app
