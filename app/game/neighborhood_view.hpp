#pragma once
// The neighborhood as the lot viewer and the game open it. Until the neighborhood view is built
// it draws nothing: the statistics give the terrain's size and the folder's name.

#include "app/camera/orbit.hpp"
#include "content/cameras.hpp"
#include "scene/neighborhood_stats.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace ts2::scene {
class SceneBuilder;
}

namespace app {

ts2::scene::NeighborhoodSceneStats buildNeighborhood(ts2::scene::SceneBuilder& builder,
                                                     const std::filesystem::path& install,
                                                     const std::filesystem::path& folder,
                                                     ts2::content::Effects& effects, std::optional<std::uint32_t> seed,
                                                     const std::filesystem::path& unused = {});

// The game's "Neighborhood" camera on the orbit: its settings, the distance of its starting zoom
// row, its keyboard tuning, the game's keys and following mode.
void neighborhoodCamera(Orbit& orbit, const std::filesystem::path& install,
                        const ts2::scene::NeighborhoodSceneStats& stats);

} // namespace app
