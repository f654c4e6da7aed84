#pragma once
// Builds a lot's simulation on the game controller's background job "lot's simulation".

#include "content/lot.hpp"
#include "sim/lot_simulation.hpp"

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>

namespace app {

// The loaded simulation of a lot; null when loading failed.
struct LoadedSimulation {
    std::unique_ptr<ts2::sim::LotSimulation> simulation;
};

// Never throws: a simulation that can't be built is logged and left out; the lot is then shown
// without one. This one reads the lot package itself.
LoadedSimulation loadSimulation(const std::filesystem::path& install, const std::filesystem::path& lotPackage,
                                std::optional<std::uint32_t> seed, std::optional<std::int16_t> global43);
// The same over the lot as another job reads it from `lotPackage`: the simulation waits for that
// read when it needs the lot, and a read that failed is logged as any other failure.
LoadedSimulation loadSimulation(const std::filesystem::path& install, const std::filesystem::path& lotPackage,
                                std::shared_future<std::shared_ptr<const ts2::content::Lot>> lot,
                                std::optional<std::uint32_t> seed, std::optional<std::int16_t> global43);

} // namespace app
