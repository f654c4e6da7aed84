#pragma once
// Neighbor lots shown as real houses beside an entered lot: each is read from its own lot package,
// built and lit like the entered lot, set on the neighborhood ground and flattened into plain static
// instances that the lot view scene takes in. These run on the house jobs; they touch only what
// they are given.

#include "scene/painted_terrain.hpp"
#include "scene/scene.hpp"
#include "scene/transform.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ts2::scene {
class Assets;
}

namespace app {

// A neighbor lot's whole scene under the environment's light, its textures' names by index into
// `textureNames`. With a terrain its ground gets walls down to the neighborhood ground; the ground
// within `covering` (x0, y0, x1, y1 in the neighborhood) is cut away. Only what a view of the whole
// lot from above with its roofs shows is kept, as plain static instances joined in cells of 16.
ts2::scene::Scene buildHouseScene(ts2::scene::Assets& assets, const std::filesystem::path& lotPackage,
                                  const std::string& environment, std::vector<std::string>& textureNames,
                                  bool poolStylePonds, const ts2::scene::PaintedTerrain* terrain,
                                  const ts2::scene::Transform& placement,
                                  const std::vector<std::array<float, 4>>& covering);

// Closes the gap between the lot's ground (the instance "terrain") and the neighborhood terrain
// under its four edges with a band of two-sided quads, appended as a part of the ground's mesh.
void addLotEdgeWalls(ts2::scene::Scene& scene, const ts2::scene::PaintedTerrain& terrain,
                     const ts2::scene::Transform& placement);

// Drops the lot ground's triangles whose middle, placed in the neighborhood, lies strictly inside
// one of the rectangles (x0, y0, x1, y1).
void cutCoveredTerrain(ts2::scene::Scene& scene, const ts2::scene::Transform& placement,
                       const std::vector<std::array<float, 4>>& rectangles);

// The terrain grid's height at a neighborhood point, on the triangle of its cell that holds it;
// points off the grid take its edge. 0 for a grid too small to tell.
float terrainHeightAt(const ts2::scene::PaintedTerrain& terrain, float x, float y);

// For each of `count` images, the index of the image of its name in `known`, or -1.
std::vector<int> sharedImageIndices(const std::vector<std::string>& names,
                                    const std::map<std::string, std::uint64_t>& known, std::size_t count);

} // namespace app
