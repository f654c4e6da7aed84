// Clicks in the world that need no panel: where a lot lies on the screen (for its tip), the
// camera centred on an object or following a Sim, and which of the box's buttons a window is.

#include "app/game/game.hpp"
#include "app/lot/shown_lot.hpp"

#include "app/camera/input.hpp"
#include "app/camera/view_math.hpp"

#include <algorithm>

namespace app {

std::optional<std::array<int, 2>> Game::lotScreenPoint(std::uint32_t lotId) const {
    const auto& rects = neighborhood.stats.lotRects;
    const auto rect = std::find_if(rects.begin(), rects.end(), [&](const auto& r) { return r.id == lotId; });
    if (rect == rects.end()) return std::nullopt;
    return lotTipPoint(orbit.view(), windowWidth, windowHeight, *rect, uiScale);
}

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

std::function<std::optional<std::array<float, 3>>()> ShownLot::trackSim(std::int16_t sim) {
    return [this, sim]() -> std::optional<std::array<float, 3>> {
        if (sim <= 0) return std::nullopt;
        return game.bonePosition(static_cast<std::uint32_t>(sim), "root_trans");
    };
}

void ShownLot::stopFollowingAndCentreOn(std::int32_t objectId) {
    game.orbit.follow = nullptr;
    followedSim = 0;
    centreOn(objectId);
}

void ShownLot::followSim(std::int16_t sim) {
    if (game.orbit.follow && followedSim == sim) {
        game.orbit.follow = nullptr;
        followedSim = 0;
        return;
    }
    if (!centreOn(sim)) return;
    followedSim = sim;
    game.orbit.follow = trackSim(sim);
}

std::optional<std::uint32_t> MessageBox::buttonOf(const ts2::ui::Screen& screen, int clicked) const {
    if (!isOpen() || clicked < 0 || screen.parent(clicked) != window) return std::nullopt;
    const std::uint32_t id = screen.id(clicked);
    if (std::find(buttonIds.begin(), buttonIds.end(), id) == buttonIds.end()) return std::nullopt;
    return id;
}

} // namespace app
