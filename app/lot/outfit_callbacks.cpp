/*
 * Fills two hooks of the simulation's world with lambdas that turn a neighbor into a key for the
 * outfit properties. They hold the simulation by reference, so they must not be called once it is
 * gone.
 */
#include "app/lot/outfit_callbacks.hpp"

#include "scene/outfit_properties.hpp"
#include "sim/lot_simulation.hpp"

#include <cstdint>
#include <optional>

namespace app {

void installOutfitCallbacks(ts2::sim::LotSimulation& simulation,
                            std::shared_ptr<ts2::scene::OutfitProperties> outfits) {
    simulation.world.ownsOutfit = [&simulation, outfits](const ts2::sim::SimObject& sim,
                                                         std::uint16_t category) -> std::optional<bool> {
        const std::int16_t neighbor = simulation.world.neighborIdOf(sim);
        // The file's answer is final, even a "no"; the neighbor's group is asked only when there
        // is no character file. With neither, the empty result tells the caller that nothing is
        // known.
        if (const auto file = simulation.characterFileOf(neighbor)) return outfits->hasOutfit(*file, category);
        if (const auto group = simulation.neighborGroup(neighbor)) return outfits->hasOutfit(*group, category);
        return std::nullopt;
    };
    simulation.world.outfitProperty = [&simulation, outfits](const std::map<std::string, std::string>&,
                                                             std::int16_t neighbor, std::int32_t outfit,
                                                             std::uint16_t property) -> std::optional<std::int16_t> {
        // Only the low 16 bits of the outfit number count as the category, so 0x10003 asks for
        // category 3.
        const auto category = static_cast<std::uint16_t>(outfit);
        if (const auto file = simulation.characterFileOf(neighbor))
            return static_cast<std::int16_t>(outfits->outfitProperty(*file, category, property));
        if (const auto group = simulation.neighborGroup(neighbor))
            return static_cast<std::int16_t>(outfits->outfitProperty(*group, category, property));
        return std::nullopt;
    };
}

} // namespace app
