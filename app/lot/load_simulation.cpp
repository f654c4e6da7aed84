#include "app/lot/load_simulation.hpp"

#include "diagnostics/log.hpp"

#include <exception>
#include <string>

namespace app {

namespace {

void logRefusal(const std::exception& e) {
    ts2::log::write(ts2::log::Level::error, std::string("the lot's Sims won't come to life: ") + e.what());
}

} // namespace

LoadedSimulation loadSimulation(const std::filesystem::path& install, const std::filesystem::path& lotPackage,
                                std::optional<std::uint32_t> seed, std::optional<std::int16_t> global43) {
    LoadedSimulation loaded;
    try {
        loaded.simulation =
            std::make_unique<ts2::sim::LotSimulation>(install, lotPackage, nullptr, seed, global43, nullptr);
    } catch (const std::exception& e) {
        logRefusal(e);
    }
    return loaded;
}

LoadedSimulation loadSimulation(const std::filesystem::path& install, const std::filesystem::path& lotPackage,
                                std::shared_future<std::shared_ptr<const ts2::content::Lot>> lot,
                                std::optional<std::uint32_t> seed, std::optional<std::int16_t> global43) {
    LoadedSimulation loaded;
    try {
        loaded.simulation =
            std::make_unique<ts2::sim::LotSimulation>(install, lotPackage, lot, nullptr, seed, global43, nullptr);
    } catch (const std::exception& e) {
        logRefusal(e);
    }
    return loaded;
}

} // namespace app
