// Pointer rays and the neighborhood lot under the pointer.

#include "app/camera/input.hpp"

#include <cmath>

namespace app {

namespace {

using V = std::array<float, 3>;
// A zero vector comes back as it is, so an eye that sits on its target causes no division by zero.
V unit(V v) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0)
        for (float& c : v) c /= l;
    return v;
}

} // namespace

std::array<float, 3> pointerRay(const ts2::render::Camera& camera, int width, int height, float x, float y) {
    const V f =
        unit({camera.target[0] - camera.eye[0], camera.target[1] - camera.eye[1], camera.target[2] - camera.eye[2]});
    // This is the view direction crossed with the z axis, which keeps the window's sideways
    // direction level; it needs a view that is not straight up or down.
    const V r = unit({f[1], -f[0], 0});
    const V u{r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    const float w = static_cast<float>(width > 0 ? width : 1), h = static_cast<float>(height > 0 ? height : 1);
    // Half the view's width at distance one. With a 1600 by 800 window and a half of 1, sx runs
    // from -1 to 1 and sy from 0.5 at the top to -0.5.
    const float half =
        camera.horizontalFov > 0 ? std::tan(camera.horizontalFov / 2) : (w / h) * std::tan(camera.verticalFov / 2);
    const float sx = (x / w * 2 - 1) * half;
    const float sy = (1 - y / h * 2) * (half / (w / h));
    return {f[0] + r[0] * sx + u[0] * sy, f[1] + r[1] * sx + u[1] * sy, f[2] + r[2] * sx + u[2] * sy};
}

std::uint32_t lotUnderPointer(const ts2::render::Camera& camera, int width, int height, float x, float y,
                              const std::vector<ts2::scene::NeighborhoodLotRect>& lots) {
    const V ray = pointerRay(camera, width, height, x, y);
    if (std::fabs(ray[2]) < 0.000001f) return 0;
    float best = 1e30f;
    std::uint32_t id = 0;
    for (const auto& lot : lots) {
        const float t = (lot.z - camera.eye[2]) / ray[2];
        // Drops planes behind the eye and those no nearer than the best so far; on equal distance
        // the earlier lot stays.
        if (!(t > 0) || !(t < best)) continue;
        const float px = camera.eye[0] + ray[0] * t, py = camera.eye[1] + ray[1] * t;
        if (px < lot.x0 || px >= lot.x1 || py < lot.y0 || py >= lot.y1) continue;
        best = t;
        id = lot.id;
    }
    return id;
}

} // namespace app
