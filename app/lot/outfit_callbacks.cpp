#include "app/lot/outfit_callbacks.hpp"

#include "app/lot/load_simulation.hpp"
#include "scene/outfit_properties.hpp"
#include "sim/lot_simulation.hpp"

#include <cstdint>
#include <optional>

namespace app {

namespace {

template <class Outfits>
void install(ts2::sim::LotSimulation& simulation, Outfits outfits) {
    ts2::sim::LotSimulation* s = &simulation;
    simulation.world.ownsOutfit = [s, outfits](const ts2::sim::SimObject& sim,
                                               std::uint16_t category) -> std::optional<bool> {
        const std::int16_t neighbor = s->world.neighborIdOf(sim);
        if (const auto file = s->characterFileOf(neighbor)) return (*outfits).hasOutfit(*file, category);
        if (const auto group = s->neighborGroup(neighbor)) return (*outfits).hasOutfit(*group, category);
        // A Sim no saved neighbor stands for has the outfits of its own definition's group.
        return (*outfits).hasOutfit(sim.groupId, category);
    };
    simulation.world.outfitProperty = [s, outfits](const std::map<std::string, std::string>&, std::int16_t neighbor,
                                                   std::int32_t outfit,
                                                   std::uint16_t property) -> std::optional<std::int16_t> {
        return outfitPropertyOf(*s, *outfits, neighbor, outfit, property);
    };
}

} // namespace

void installOutfitCallbacks(ts2::sim::LotSimulation& simulation,
                            std::shared_ptr<ts2::scene::OutfitProperties> outfits) {
    install(simulation, std::move(outfits));
}

void installOutfitCallbacks(ts2::sim::LotSimulation& simulation, ts2::scene::OutfitProperties& outfits) {
    install(simulation, &outfits);
}

} // namespace app
