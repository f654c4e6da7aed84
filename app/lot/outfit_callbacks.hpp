#pragma once
// The simulation's questions about the Sims' outfits, answered from their looks: whether a Sim
// owns an outfit of a category (Get Outfits Information) and a numbered outfit property of a
// category (CachedNeighbor:getOutfitProperty), each from the Sim's character file, else from the
// code group of its neighbor record.

#include <memory>

namespace ts2::scene {
class OutfitProperties;
}
namespace ts2::sim {
class LotSimulation;
}

namespace app {

// Installs both callbacks in the simulation's world; they keep the outfit properties alive.
void installOutfitCallbacks(ts2::sim::LotSimulation& simulation, std::shared_ptr<ts2::scene::OutfitProperties> outfits);

} // namespace app
