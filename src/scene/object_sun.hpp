#pragma once
// The sun on the things of a lit lot: one value per mesh part, 1 in full sun, 0 in the shadow of
// walls and roofs, between in the shadow's soft edge, from the lot shadow's shade heights at each
// instance's sample points.

#include "scene/lot_shadow.hpp"
#include "scene/scene.hpp"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace ts2::scene::objectsun {

using SunFunction = std::function<std::vector<float>(const Scene&, const Instance&)>;

struct WorldBox {
    std::array<float, 3> min{0, 0, 0};
    std::array<float, 3> max{0, 0, 0};
    bool valid = false;
};

WorldBox worldBox(const Mesh& mesh, const Transform& placement);
// One point per part of the instance's mesh; none when its mesh index is outside the scene's meshes.
std::vector<std::array<float, 3>> samplePoints(const Scene& scene, const Instance& instance);
// Empty when the grid is missing or has no width. `k`: the shadow's transition factor.
SunFunction thingSun(std::shared_ptr<const lotshadow::Grid> grid, float k);
// Sets the sun values of the scene's objects and of the instances that want them.
void applyObjectSun(Scene& scene, const std::shared_ptr<const lotshadow::Grid>& grid, float k);

} // namespace ts2::scene::objectsun
