#pragma once
// Builds a lot's simulation on the game controller's background job "lot's simulation".

#include "sim/lot_simulation.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace app {

// The simulation, or null (logged) when it can't be built; the lot is then shown without one.
std::unique_ptr<ts2::sim::LotSimulation> loadSimulation(const std::filesystem::path& install,
                                                        const std::filesystem::path& lotPackage,
                                                        std::optional<std::uint32_t> seed,
                                                        std::optional<std::int16_t> global43);

} // namespace app
