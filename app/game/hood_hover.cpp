// The neighborhood's hover: the tip of the lot under the mouse and the lot cursor.

#include "app/game/game.hpp"

#include "app/camera/input.hpp"

#include <algorithm>

namespace app {

// The tip hangs from the middle of the lot's rectangle, 2 below `lot.z`. The result is in UI
// units, so a projected 300 pixels at a scale of 1.5 comes out as 200.
std::optional<std::array<int, 2>> lotTipPoint(const ts2::render::Camera& camera, int width, int height,
                                              const ts2::scene::NeighborhoodLotRect& lot, float uiScale) {
    const auto at = camera.project(width, height, {(lot.x0 + lot.x1) / 2, (lot.y0 + lot.y1) / 2, lot.z - 2});
    // Both coordinates must be negative to count as no point. A lot just past the left edge, say
    // at (-40, 300), still gets a place.
    if (at[0] < 0 && at[1] < 0) return std::nullopt;
    const auto ui = [uiScale](float v) {
        // Clamped before the cast, because converting a float beyond the range of int is
        // undefined.
        return static_cast<int>(std::clamp(v / uiScale, -1'000'000.0f, 1'000'000.0f));
    };
    return std::array<int, 2>{ui(at[0]), ui(at[1])};
}

void Game::hoverNeighborhoodLot() {
    if (mainMenuOverGame() || messageBox.isOpen()) return;
    // A hover position in the options replaces the mouse, each axis by itself; a negative value
    // leaves that axis to the pointer.
    const float x = options->hoverX >= 0 ? static_cast<float>(options->hoverX) : pointerX;
    const float y = options->hoverY >= 0 ? static_cast<float>(options->hoverY) : pointerY;
    const auto ui = [this](float v) { return static_cast<int>(std::clamp(v / uiScale, -1'000'000.0f, 1'000'000.0f)); };
    std::uint32_t id = 0;
    // While the left button is held or UI lies under the pointer, `id` stays 0, and the code below
    // then treats it as no lot: plain cursor, tip hidden.
    if ((heldButtons & 1) == 0 && !screen.isOverUi(ui(x), ui(y)))
        id = lotUnderPointer(orbit.view(), windowWidth, windowHeight, x, y, neighborhood.lotRects);
    const auto& lots = neighborhood.lotRects;
    const auto lot = std::find_if(lots.begin(), lots.end(), [id](const auto& r) { return r.id == id; });
    const bool over = id != 0 && lot != lots.end();
    // During a middle or right drag the cursor is left as it is.
    if (cursors && !middleDrag && !rightDrag) cursors->set(over ? 45 : 1);
    const auto place = over ? lotTipPoint(orbit.view(), windowWidth, windowHeight, *lot, uiScale) : std::nullopt;
    // The tip is measured again only when the lot changes; for the same lot it only moves.
    if (place) neighborhoodUi.showLotTip(id, (*place)[0], (*place)[1]);
    else if (neighborhoodUi.tipLot != 0) neighborhoodUi.showLotTip(0, 0, 0);
    // The callout's wedge follows the chosen lot as the camera moves.
    if (const std::uint32_t chosen = neighborhoodUi.chosenLotId; chosen != 0)
        if (const auto point = lotScreenPoint(chosen)) neighborhoodUi.setLotPoint((*point)[0], (*point)[1]);
}

std::optional<std::array<int, 2>> Game::lotScreenPoint(std::uint32_t lotId) const {
    const auto& rects = neighborhood.lotRects;
    const auto rect = std::find_if(rects.begin(), rects.end(), [&](const auto& r) { return r.id == lotId; });
    // A chosen lot without a rectangle gives no point, and the callout then keeps its last one.
    if (rect == rects.end()) return std::nullopt;
    return lotTipPoint(orbit.view(), windowWidth, windowHeight, *rect, uiScale);
}

} // namespace app
