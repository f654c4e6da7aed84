#pragma once
// The seed of the main menu's choice of corner pictures.

#include "app/start_options.hpp"

#include <cstdint>

namespace app {

// The seed the main menu's corner pictures are chosen with: the run's --seed when given; for a
// scripted picture a fixed one, so that the same inputs draw the same picture; otherwise the low
// 32 bits of the clock, so that a player sees them change from run to run.
std::uint32_t cornerPictureSeed(const MenuOptions& options, std::uint64_t clockNs);

} // namespace app
