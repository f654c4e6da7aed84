// The water switches changed while the game runs: what is on screen is built again for them.

#include "app/menu.hpp"

namespace app {

void Game::refreshSkirtSource() {
    // A shown lot keeps the skirt it was entered with: the lot view has no skirt source to
    // rebuild yet, and leaving the lot brings the neighborhood up to the switches.
    if (neighborhoodShown && !onLot &&
        (neighborhood.seaPoolStyle != poolStyleSea || neighborhood.pondsPoolStyle != poolStylePonds))
        rebuildForWater();
}

} // namespace app
