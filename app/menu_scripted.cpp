// The scripted click of a visit's command line: the lot under a window point of the neighborhood.

#include "app/input.hpp"
#include "app/menu.hpp"

#include "diagnostics/log.hpp"

#include <fmt/format.h>

namespace app {

void Game::scriptedLotClick() {
    const std::uint32_t id =
        lotUnderPointer(orbit.view(), windowWidth, windowHeight, static_cast<float>(options->clickX),
                        static_cast<float>(options->clickY), neighborhood.stats.lotRects);
    ts2::log::write(ts2::log::Level::step, fmt::format("clicked lot {}", id));
    if (id != 0) {
        enterLot(id);
        return;
    }
    // A picture that waits for a lot would wait forever.
    if (!options->shot.empty())
        throw std::runtime_error(fmt::format("the click at ({}, {}) hit no lot", options->clickX, options->clickY));
}

} // namespace app
