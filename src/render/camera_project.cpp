// A world point to a window pixel with a camera's view.

#include "render/renderer.hpp"

#include <cmath>

namespace ts2::render {

namespace {

using V = std::array<float, 3>;
V sub(V const& a, V const& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(V const& a, V const& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V cross(V const& a, V const& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// A zero vector comes back unchanged instead of being divided by zero.
V unit(V v) {
    const float l = std::sqrt(dot(v, v));
    if (l > 0)
        for (float& c : v) c /= l;
    return v;
}

} // namespace

std::array<float, 2> Camera::project(int width, int height, const std::array<float, 3>& point) const {
    const V f = unit(sub(target, eye));
    const V r = unit({f[1], -f[0], 0});
    const V u = cross(r, f);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The tangent of half the horizontal angle; without a horizontal angle it comes from the
    // vertical one. At 1600 by 800 a vertical tangent of 0.5 gives 1.0, and dividing by the aspect
    // below gives 0.5 back.
    const float half = horizontalFov > 0 ? std::tan(horizontalFov / 2) : (w / h) * std::tan(verticalFov / 2);
    const V d = sub(point, eye);
    const float z = dot(d, f);
    // Points at or behind the eye have no pixel and give {-1, -1}.
    if (z <= 0.000001f) return {-1, -1};
    return {(dot(d, r) / z / half + 1) * 0.5f * w, (1 - dot(d, u) / z / (half / (w / h))) * 0.5f * h};
}

} // namespace ts2::render
