#include "app/lot/load_simulation.hpp"

#include "diagnostics/log.hpp"

#include <exception>
#include <string>

namespace app {

LoadedSimulation loadSimulation(const std::filesystem::path& install, const std::filesystem::path& lotPackage,
                                std::optional<std::uint32_t> seed, std::optional<std::int16_t> global43) {
    LoadedSimulation loaded;
    try {
        loaded.simulation =
            std::make_unique<ts2::sim::LotSimulation>(install, lotPackage, nullptr, seed, global43, nullptr);
    } catch (const std::exception& e) {
        ts2::log::write(ts2::log::Level::error, std::string("the lot's Sims won't come to life: ") + e.what());
    }
    return loaded;
}

} // namespace app
