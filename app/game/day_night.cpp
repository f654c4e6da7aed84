// The neighborhood under day or night: its terrain shaded again for the lighting state in use; and
// its plumbobs turned to the camera.

#include "app/game/game.hpp"

#include "app/camera/view_math.hpp"
#include "scene/terrain_shading.hpp"

#include <algorithm>

namespace app {

void Game::shadeNeighborhoodTerrain(const ts2::scene::TerrainLight& state) {
    if (!neighborhood.scene.terrain) return;
    ts2::scene::PaintedTerrain& terrain = *neighborhood.scene.terrain;
    if (terrain.width <= 1 || terrain.height <= 1) return;
    terrain.lightMap = ts2::scene::shadeTerrain(terrain.width, terrain.height, terrain.heights, terrain.normals,
                                                terrain.cellSize, state.shading);
    renderer.setTerrainLightMap(terrain.lightMap);
    terrain.lightLevel = neighborhoodLighting.nightBrightness();
    renderer.setTerrainLightLevel(terrain.lightLevel);
}

} // namespace app

namespace app {

void Game::animatePlumbobs(std::uint64_t now) {
    if (neighborhood.plumbobs.empty()) return;
    const double seconds = static_cast<double>(now - std::min(now, neighborhoodShownAt)) / 1e9;
    app::animatePlumbobs(
        orbit.view(), seconds,
        [this](double s, const std::array<float, 3>& right, const std::array<float, 3>& up,
               PlumbobPlacements& changed) { neighborhood.plumbobs.animate(s, right, up, changed); },
        plumbobChanges, renderer);
}

} // namespace app
