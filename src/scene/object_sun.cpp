/*
 * Gives the parts of an instance their sun values by looking up sample points in a shadow grid.
 * applyObjectSun builds one lookup with thingSun and runs it over the scene's instances; the
 * lookup takes its points from samplePoints, which may need worldBox. Points and values follow the
 * order of the mesh's parts, so that order must hold from end to end.
 */
#include "scene/object_sun.hpp"

#include "scene/lot_light_maps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ts2::scene::objectsun {

// Places the eight corners of the mesh's own box instead of every vertex, so a turned mesh can get
// a looser box. NaN coordinates fail both comparisons and are passed over; without usable vertices
// the box is returned before valid is set.
WorldBox worldBox(const Mesh& mesh, const Transform& placement) {
    constexpr float big = std::numeric_limits<float>::max();
    std::array<float, 3> lo{big, big, big}, hi{-big, -big, -big};
    for (const auto& part : mesh.parts)
        for (std::size_t i = 0; i + 2 < part.positions.size(); i += 3)
            for (std::size_t c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], part.positions[i + c]);
                hi[c] = std::max(hi[c], part.positions[i + c]);
            }
    WorldBox box;
    for (std::size_t c = 0; c < 3; ++c)
        if (hi[c] < lo[c]) return box;
    box.min = {big, big, big};
    box.max = {-big, -big, -big};
    for (int corner = 0; corner < 8; ++corner) {
        std::array<float, 3> p{(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1],
                               (corner & 4) ? hi[2] : lo[2]};
        placement.apply(p, true);
        for (std::size_t c = 0; c < 3; ++c) {
            box.min[c] = std::min(box.min[c], p[c]);
            box.max[c] = std::max(box.max[c], p[c]);
        }
    }
    box.valid = true;
    return box;
}

// Sampling 1 gives each part its own placed pivot. Otherwise all parts share one point: the box's
// centre, or for sampling 2 a point 0.1 above its top; the placement's origin serves when there is
// no box.
std::vector<std::array<float, 3>> samplePoints(const Scene& scene, const Instance& instance) {
    const Mesh* mesh = scene.meshAt(instance.mesh);
    if (!mesh) return {};
    std::vector<std::array<float, 3>> points;
    if (instance.sunSampling == 1) {
        for (const auto& part : mesh->parts) {
            std::array<float, 3> p = part.pivot;
            instance.placement.apply(p, true);
            points.push_back(p);
        }
        return points;
    }
    std::array<float, 3> point{instance.placement.at(0, 3), instance.placement.at(1, 3), instance.placement.at(2, 3)};
    const WorldBox box = worldBox(*mesh, instance.placement);
    if (box.valid)
        point = {(box.min[0] + box.max[0]) * 0.5f, (box.min[1] + box.max[1]) * 0.5f,
                 instance.sunSampling == 2 ? box.max[2] + 0.1f : (box.min[2] + box.max[2]) * 0.5f};
    points.assign(mesh->parts.size(), point);
    return points;
}

// The returned function shares ownership of the grid and so can outlive the caller's pointer. It
// is empty without a usable grid, so test it before calling.
SunFunction thingSun(std::shared_ptr<const lotshadow::Grid> grid, float k) {
    if (!grid || grid->width <= 0) return {};
    return [grid = std::move(grid), k](const Scene& scene, const Instance& instance) -> std::vector<float> {
        if (instance.sunSampling == 3) return {};
        if (instance.sunSampling == 4) {
            const Mesh* mesh = scene.meshAt(instance.mesh);
            return mesh ? std::vector<float>(mesh->parts.size(), 0.0f) : std::vector<float>{};
        }
        std::vector<float> values;
        for (const auto& [x, y, z] : samplePoints(scene, instance)) {
            float value = 1;
            // The grid has eight cells to a unit, so a width of 81 covers x from 0 to 10. Points
            // outside it, or with a broken coordinate, keep the value 1.
            if (8 * x >= 0 && 8 * y >= 0 && 8 * x <= float(grid->width - 1) && 8 * y <= float(grid->height - 1) &&
                std::isfinite(z)) {
                const float f = lotlightmaps::visibility(grid->shadeAt(x, y), z, k);
                value = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 1.0f;
            }
            values.push_back(value);
        }
        return values;
    };
}

void applyObjectSun(Scene& scene, const std::shared_ptr<const lotshadow::Grid>& grid, float k) {
    const SunFunction sun = thingSun(grid, k);
    for (auto& instance : scene.instances) {
        if (instance.kind != instance_kind::object && !instance.sunFlag) continue;
        // Without a grid the values are cleared, so none from an earlier light remain.
        instance.partValues = sun ? sun(scene, instance) : std::vector<float>{};
    }
}

} // namespace ts2::scene::objectsun
