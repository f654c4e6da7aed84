#pragma once
// One neighborhood of the save folder as scene content: its painted terrain (heights, paint
// layers and textures, shading, water, sky, roads), the footprints of its lots, the imposters of
// the lots that have packages with their larger objects, and its bridges, plants and decorations.
// Runs on the job that builds the neighborhood, with a builder of its own.

#include "content/nhood_catalog.hpp"
#include "content/terrain_tunables.hpp"
#include "formats/neighborhood_terrain.hpp"
#include "scene/builder.hpp"
#include "scene/image.hpp"
#include "scene/neighborhood_stats.hpp"
#include "scene/object_lighting.hpp"
#include "scene/terrain_shading.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ts2::scene {

// The light of one time of day: how the terrain is shaded (sun, light-map tint, strengths and the
// light-map picture), the sun and fill lights of the scene, the environment colour and the sky.
struct TerrainLight {
    TerrainLighting shading;
    std::optional<ObjectLighting> sceneLighting;
    std::array<float, 3> environment{1, 1, 1};
    std::vector<Image> skyCube; // six faces, or none
};

inline constexpr std::uint32_t kMostPaintTextures = 256;
inline constexpr std::uint32_t kLargestNeighborhoodSide = 1025;

// Throws "the neighborhood has no terrain", "the neighborhood's terrain is too large", the
// package's and the records' read errors and a file-system error ("status") on a lot package.
// A lot that fails otherwise is left without its imposter, with a line in the assets' notes.
NeighborhoodSceneStats addNeighborhood(SceneBuilder& builder, const std::filesystem::path& folder,
                                       const content::TerrainTunables& tunables, const TerrainLight& light,
                                       const std::map<std::string, std::string>& roadMaterials, float imposterZOffset,
                                       const content::NeighborhoodObjects& catalog, std::optional<std::uint32_t> seed,
                                       const std::filesystem::path& imposterCacheFolder);

// Plants or decorations of the objects record as model instances; the number made.
std::size_t placeNeighborhoodObjects(const content::NeighborhoodObjects& catalog, NeighborhoodSceneStats& stats,
                                     SceneBuilder& builder, const std::vector<nhoodobjects::PlacedItem>& entries,
                                     bool decorations);
// Bridge pieces as instances of the "%04x-bridge" models; the number made.
std::size_t placeNeighborhoodBridges(SceneBuilder& builder, const std::vector<nhoodobjects::BridgePiece>& pieces);

// The linear congruential step of the variant picks: a number below n.
std::uint32_t nextRandom(std::uint32_t& state, std::uint32_t n);
// The smallest power of two greater than v.
std::uint32_t powerOfTwoAbove(std::uint32_t v);
// The picture resampled to that size, nearest pixel; no mip levels.
Image resampleNearest(const Image& picture, std::uint32_t width, std::uint32_t height);

// A lot package of the neighborhood: folder / "Lots" / (name + "_Lot" + id + ".package").
std::filesystem::path neighborhoodLotPackage(const std::filesystem::path& folder, std::uint32_t lot);
// The lot's footprint on the terrain from its description (without the imposter's part).
LotFootprint lotFootprint(const lotdesc::LotDescription& lot);

} // namespace ts2::scene
