// The neighborhood terrain under day or night: shaded again for the lighting state in use.

#include "app/menu.hpp"

#include "scene/terrain_shading.hpp"

namespace app {

void Game::shadeNeighborhoodTerrain(const NeighborhoodLightState& state) {
    if (!neighborhood.scene.terrain) return;
    ts2::scene::PaintedTerrain& terrain = *neighborhood.scene.terrain;
    if (terrain.width <= 1 || terrain.height <= 1) return;
    terrain.lightMap = ts2::scene::shadeTerrain(terrain.width, terrain.height, terrain.heights, terrain.normals,
                                                terrain.cellSize, state.terrain);
    renderer.setTerrainLightMap(terrain.lightMap);
    terrain.lightLevel = neighborhoodLighting.nightBrightness();
    renderer.setTerrainLightLevel(terrain.lightLevel);
}

} // namespace app
