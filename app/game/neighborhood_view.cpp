// The neighborhood's statistics from its terrain, and the game's neighborhood camera.

#include "app/game/neighborhood_view.hpp"

#include "formats/neighborhood_terrain.hpp"
#include "formats/package.hpp"
#include "scene/builder.hpp"

#include <algorithm>

namespace app {

namespace fs = std::filesystem;

ts2::scene::NeighborhoodSceneStats buildNeighborhood(ts2::scene::SceneBuilder&, const fs::path&, const fs::path& folder,
                                                     ts2::content::Effects&, std::optional<std::uint32_t>,
                                                     const fs::path&) {
    ts2::scene::NeighborhoodSceneStats stats;
    fs::path normal = folder.lexically_normal();
    if (normal.filename().empty()) normal = normal.parent_path();
    stats.name = normal.filename().string();
    const fs::path package = normal / (stats.name + "_Neighborhood.package");
    if (!fs::is_regular_file(package)) throw std::runtime_error("no neighborhood package in " + normal.string());
    ts2::dbpf::Package p(package);
    for (const auto& entry : p.entries) {
        if (entry.key.type != ts2::nhoodterrain::kType) continue;
        const auto terrain = ts2::nhoodterrain::readNeighborhoodTerrain(p.read(entry));
        stats.width = terrain.width;
        stats.height = terrain.height;
        break;
    }
    return stats;
}

void neighborhoodCamera(Orbit& orbit, const fs::path& install, const ts2::scene::NeighborhoodSceneStats&) {
    orbit.settings = ts2::content::readCameras(install, "Neighborhood");
    if (orbit.settings && !orbit.settings->zoomTable.empty()) {
        const auto row = static_cast<std::size_t>(std::clamp<std::int32_t>(
            orbit.settings->startZoomRow, 0, static_cast<std::int32_t>(orbit.settings->zoomTable.size()) - 1));
        orbit.setDistance(orbit.settings->zoomTable[row].zoom);
    }
    // The camera file's keyboard speeds and smoothing hold for the neighborhood as for a lot.
    orbit.applyTuning();
    orbit.gameKeys = true;
    orbit.goal = orbit.target;
    orbit.distanceTarget = orbit.distance;
}

} // namespace app
