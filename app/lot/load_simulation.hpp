#pragma once
// Builds a lot's simulation on the game controller's background job "lot's simulation", with the
// state its Sims' outfit questions are answered from while it loads.

#include "content/lot.hpp"
#include "sim/lot_simulation.hpp"

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>

namespace ts2::scene {
class Assets;
class OutfitProperties;
} // namespace ts2::scene

namespace app {

// What loading made for the Sims' looks: assets of the loading thread's own (made on the first
// outfit question) and the outfit properties over them.
struct LoadLooks {
    LoadLooks();
    LoadLooks(const LoadLooks&) = delete;
    LoadLooks& operator=(const LoadLooks&) = delete;
    ~LoadLooks();
    std::unique_ptr<ts2::scene::Assets> assets;
    std::unique_ptr<ts2::scene::OutfitProperties> outfits;
};

// The loaded simulation of a lot (null when loading failed) and the looks' state (always set).
struct LoadedSimulation {
    std::unique_ptr<ts2::sim::LotSimulation> simulation;
    std::shared_ptr<LoadLooks> looks;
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

// The set-up the simulation runs as it is made: the World's outfit questions answered from the
// looks' outfit properties, made over assets of their own on the first question.
std::function<void(ts2::sim::LotSimulation&)> lookSetUp(const std::filesystem::path& install,
                                                        std::shared_ptr<LoadLooks> looks);

// The outfit property of a neighbor's outfit from its character file, else from its neighbor
// record's character group; none with neither.
std::optional<std::int16_t> outfitPropertyOf(ts2::sim::LotSimulation& simulation, ts2::scene::OutfitProperties& outfits,
                                             std::int16_t neighbor, std::int32_t outfit, std::uint16_t property);

} // namespace app
