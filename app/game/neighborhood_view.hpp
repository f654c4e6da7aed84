#pragma once
// The neighborhood as the game and the lot viewer open it: its build (the install's neighborhood
// settings and lighting, the scene, the decorations' effects, the sky, the sea and the ponds), its
// camera, the plumbobs over its lots and a few small questions about it (its identity, whether it
// shows at night, the lived-in lots and the families' whereabouts, the lot skirt size).

#include "app/camera/orbit.hpp"
#include "app/game/neighborhood_lighting.hpp"
#include "content/cameras.hpp"
#include "content/install_products.hpp"
#include "content/lighting.hpp"
#include "scene/neighborhood_plumbobs.hpp"
#include "scene/neighborhood_scene.hpp"
#include "scene/neighborhood_stats.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ts2::scene {
class SceneBuilder;
}

namespace app {

// Throws "NeighborhoodTerrain.ini was not found", "the neighborhood light map image was not found",
// "invalid stof argument", "stof argument out of range" and what the scene build throws.
ts2::scene::NeighborhoodSceneStats buildNeighborhood(ts2::scene::SceneBuilder& builder,
                                                     const std::filesystem::path& install,
                                                     const std::filesystem::path& folder,
                                                     ts2::content::Effects& effects, std::optional<std::uint32_t> seed,
                                                     NeighborhoodLighting* lighting = nullptr,
                                                     const std::filesystem::path& imposterCacheFolder = {});

// The light of the lighting state of that name over the defaults; none without the state, its
// light map id or its light-map picture.
std::optional<ts2::scene::TerrainLight>
neighborhoodLightState(const ts2::content::Lighting& lighting,
                       const std::vector<ts2::content::InstallProduct>& products, const std::string& name,
                       const ts2::scene::TerrainLight& defaults);

// The lift of lot imposters over the ground: the last "ImposterZOffset=" line of the install's
// "Sys/Neighborhood.ini", 0 without one; throws "invalid stof argument" and "stof argument out of
// range" for a value that is no number.
float neighborhoodImposterZOffset(const std::vector<ts2::content::InstallProduct>& products);
std::optional<std::uint32_t> neighborhoodIdentity(const std::filesystem::path& folder);
bool neighborhoodShowsAtNight(const std::filesystem::path& folder);
// The six faces of the sky the "neighborhoodfxdaynight" effect names by day or at night; none
// without the effect or its texture.
std::vector<ts2::scene::Image> neighborhoodSkyCube(ts2::scene::SceneBuilder& builder, ts2::content::Effects& effects,
                                                   bool night);
std::string skyCubeTextureName(const ts2::effects::EffectsFile& effects, const std::string& effect,
                               std::uint32_t conditions, int depth);
// 0x2801 by day, 0x2800 at night.
std::uint32_t neighborhoodEffectConditions(bool night);
// The install's "lotSkirtSizeIncrease", at least 1; 9 without it.
std::uint32_t lotSkirtSize(const std::filesystem::path& install);

// The decal effects of the decorations whose catalog entry is an effect, into the scene.
void addDecorationEffects(ts2::scene::SceneBuilder& builder, ts2::content::Effects& effects,
                          ts2::scene::NeighborhoodSceneStats& stats, std::optional<std::uint32_t> seed);

// The game's "Neighborhood" camera on the orbit: the zoom range, the saved view or the middle of
// the neighborhood, the keyboard tuning and the margins; throws "the game's Neighborhood camera
// was not found".
void neighborhoodCamera(Orbit& orbit, const std::filesystem::path& install,
                        const ts2::scene::NeighborhoodSceneStats& stats);

// The plumbobs over the lots shown by imposters: lived-in lots by whether their household is at
// home, apartment lots by whether any of theirs is.
void addLotPlumbobs(ts2::scene::SceneBuilder& builder, ts2::content::Effects& effects,
                    const std::filesystem::path& folder, const ts2::scene::NeighborhoodSceneStats& stats,
                    ts2::scene::NeighborhoodPlumbobs& plumbobs);
void addPlumbobEffect(ts2::scene::SceneBuilder& builder, ts2::content::Effects& effects,
                      ts2::scene::NeighborhoodPlumbobs& plumbobs, const std::string& name,
                      const std::vector<std::array<float, 3>>& places);
// The home lots of the families of the package with members (instances below 0x7FE0).
std::vector<std::uint32_t> livedInLots(const std::filesystem::path& folder);
// Home lot to the lot its family is on; the first family read for a home lot counts.
std::map<std::uint32_t, std::int32_t> familyWhereabouts(const std::filesystem::path& folder);

// The lots' rectangles at their ground height, in the footprints' order: what the pointer picks.
// The ground is the terrain's under each lot's middle; without a terrain grid, the lot's elevation.
std::vector<ts2::scene::NeighborhoodLotRect> lotRects(const std::vector<ts2::scene::LotFootprint>& lots,
                                                      const ts2::scene::PaintedTerrain* terrain);

} // namespace app
