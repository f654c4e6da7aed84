/*
 * Makes a lot's simulation and turns a std::exception thrown while it is built into a log line and
 * a null simulation. Both forms of loadSimulation first make the looks' state, then hand the
 * simulation's constructor the callback from lookSetUp. That callback installs a handler in the
 * simulation's world, which answers outfit questions through outfitPropertyOf. Handler and caller
 * share the looks' state, so what the first question loads stays alive as long as either holds it.
 */
#include "app/lot/load_simulation.hpp"

#include "diagnostics/log.hpp"
#include "scene/assets.hpp"
#include "scene/outfit_properties.hpp"

#include <exception>
#include <string>

namespace app {

namespace {

void logRefusal(const std::exception& e) {
    ts2::log::write(ts2::log::Level::error, std::string("the lot's Sims won't come to life: ") + e.what());
}

} // namespace

// Defined here and not in the header, because destroying the unique_ptr members needs the complete
// Assets and OutfitProperties, which the header only declares.
LoadLooks::LoadLooks() = default;
LoadLooks::~LoadLooks() = default;

std::optional<std::int16_t> outfitPropertyOf(ts2::sim::LotSimulation& simulation, ts2::scene::OutfitProperties& outfits,
                                             std::int16_t neighbor, std::int32_t outfit, std::uint16_t property) {
    // Only the low 16 bits of the outfit number count as the category: 65537 asks for category 1.
    const auto category = static_cast<std::uint16_t>(outfit);
    // A character file settles the answer, whatever value it gives; the group is tried only for a
    // neighbor without a file.
    if (const auto file = simulation.characterFileOf(neighbor))
        return static_cast<std::int16_t>(outfits.outfitProperty(*file, category, property));
    if (const auto group = simulation.neighborGroup(neighbor))
        return static_cast<std::int16_t>(outfits.outfitProperty(*group, category, property));
    return std::nullopt;
}

std::function<void(ts2::sim::LotSimulation&)> lookSetUp(const std::filesystem::path& install,
                                                        std::shared_ptr<LoadLooks> looks) {
    return [install, looks](ts2::sim::LotSimulation& simulation) {
        // The handler keeps a plain pointer, so it must not be called after the simulation is
        // gone. It captures the path and the looks by value, since it outlives this call.
        ts2::sim::LotSimulation* s = &simulation;
        simulation.world.outfitProperty = [install, looks, s](const std::map<std::string, std::string>&,
                                                              std::int16_t neighbor, std::int32_t outfit,
                                                              std::uint16_t property) -> std::optional<std::int16_t> {
            // The test is on the member made last: if making the outfit properties throws, the
            // next question makes both again. The assets come first because the properties are
            // built over them.
            if (!looks->outfits) {
                looks->assets = std::make_unique<ts2::scene::Assets>(install);
                looks->outfits = std::make_unique<ts2::scene::OutfitProperties>(*looks->assets);
            }
            return outfitPropertyOf(*s, *looks->outfits, neighbor, outfit, property);
        };
    };
}

LoadedSimulation loadSimulation(const std::filesystem::path& install, const std::filesystem::path& lotPackage,
                                std::optional<std::uint32_t> seed, std::optional<std::int16_t> global43) {
    LoadedSimulation loaded;
    loaded.looks = std::make_shared<LoadLooks>();
    try {
        // When the constructor throws, the assignment never happens and the simulation stays null.
        loaded.simulation = std::make_unique<ts2::sim::LotSimulation>(install, lotPackage, nullptr, seed, global43,
                                                                      lookSetUp(install, loaded.looks));
    } catch (const std::exception& e) {
        logRefusal(e);
    }
    return loaded;
}

LoadedSimulation loadSimulation(const std::filesystem::path& install, const std::filesystem::path& lotPackage,
                                std::shared_future<std::shared_ptr<const ts2::content::Lot>> lot,
                                std::optional<std::uint32_t> seed, std::optional<std::int16_t> global43) {
    LoadedSimulation loaded;
    loaded.looks = std::make_shared<LoadLooks>();
    try {
        loaded.simulation = std::make_unique<ts2::sim::LotSimulation>(install, lotPackage, lot, nullptr, seed, global43,
                                                                      lookSetUp(install, loaded.looks));
    } catch (const std::exception& e) {
        logRefusal(e);
    }
    return loaded;
}

} // namespace app
