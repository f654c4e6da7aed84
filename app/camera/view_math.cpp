// World to window and back for the game's cameras.

#include "app/camera/view_math.hpp"

#include <cmath>

namespace app {

namespace {

using V = std::array<float, 3>;
// Forward has length 1 once unitVector has run on distinct eye and target, so dot products against
// it are plain distances.
V sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V cross(const V& a, const V& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Both half-extents are measured at depth 1, so a point at depth d touches the window's edge when
// it lies d * f along right.
struct Frame {
    V forward, right, up;
    float f = 0;  // horizontal half-extent
    float fy = 0; // vertical half-extent
};

// World up is z, which keeps right level. A positive horizontal angle wins; otherwise the vertical
// one is widened by the aspect: 90 degrees at 800 x 600 gives f 1.33 and fy 1.
Frame frameOf(const ts2::render::Camera& c, int width, int height) {
    Frame fr;
    fr.forward = unitVector(sub(c.target, c.eye));
    fr.right = unitVector(cross(fr.forward, {0, 0, 1}));
    fr.up = cross(fr.right, fr.forward);
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    fr.f = c.horizontalFov > 0 ? std::tan(c.horizontalFov / 2) : std::tan(c.verticalFov / 2) * aspect;
    fr.fy = fr.f / aspect;
    return fr;
}

} // namespace

std::array<float, 3> unitVector(std::array<float, 3> v) {
    const float l = std::sqrt(dot(v, v));
    if (l > 0)
        for (float& c : v) c /= l;
    return v;
}

std::optional<WindowPixel> windowPoint(const ts2::render::Camera& camera, int width, int height,
                                       const std::array<float, 3>& point) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const Frame fr = frameOf(camera, width, height);
    const V d = sub(point, camera.eye);
    const float depth = dot(d, fr.forward);
    // Stops before the division, which at negative depth would mirror points behind the eye into
    // the window.
    if (depth <= 0 || fr.f <= 0) return std::nullopt;
    // With width 800, depth 10 and f 1, a point 5 to the right gives (0.5 + 1) * 400 = 600.
    const float x = (dot(d, fr.right) / (depth * fr.f) + 1) * static_cast<float>(width) / 2;
    const float y = (1 - dot(d, fr.up) / (depth * fr.fy)) * static_cast<float>(height) / 2;
    // The bound keeps lround's result inside int. Points moderately outside the window still get a
    // pixel, so callers must test the edges themselves.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6f || std::fabs(y) > 1e6f) return std::nullopt;
    return WindowPixel{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

// Undoes windowPoint: column 600 of 800 gives nx 0.5. The part along forward stays 1, so
// multiplying the ray by a depth reaches the plane at that depth.
std::array<float, 3> viewRay(const ts2::render::Camera& camera, int width, int height, float px, float py) {
    const Frame fr = frameOf(camera, width, height);
    const float nx = 2 * px / static_cast<float>(width) - 1;
    const float ny = 1 - 2 * py / static_cast<float>(height);
    V r;
    for (int i = 0; i < 3; ++i) r[i] = fr.forward[i] + fr.right[i] * (nx * fr.f) + fr.up[i] * (ny * fr.fy);
    return r;
}

// Computes v + w * t + u x t with t = 2 * (u x v), without building a matrix. A quarter turn about
// z takes (1, 0, 0) to (0, 1, 0).
std::array<float, 3> rotateByQuaternion(const std::array<float, 4>& q, const std::array<float, 3>& v) {
    const V u{q[1], q[2], q[3]};
    V t = cross(u, v);
    for (float& c : t) c *= 2;
    const V ut = cross(u, t);
    return {v[0] + q[0] * t[0] + ut[0], v[1] + q[0] * t[1] + ut[1], v[2] + q[0] * t[2] + ut[2]};
}

std::pair<std::array<float, 3>, std::array<float, 3>> plumbobAxes(const ts2::render::Camera& camera) {
    const V forward = unitVector(sub(camera.target, camera.eye));
    V side = cross(forward, {0, 0, 1});
    // The squared length is the squared sine of the angle to the z axis, so this catches views too
    // near vertical for a stable right.
    if (dot(side, side) <= 1e-8f) side = cross(forward, {0, 1, 0});
    const V right = unitVector(side);
    return {right, cross(right, forward)};
}

void animatePlumbobs(const ts2::render::Camera& camera, double seconds, const AnimatePlumbobSet& animate,
                     PlumbobPlacements& changed, ts2::render::IRenderer& renderer) {
    const auto [right, up] = plumbobAxes(camera);
    changed.clear();
    if (animate) animate(seconds, right, up, changed);
    for (const auto& [instance, placement] : changed) renderer.setInstancePlacement(instance, placement);
}

} // namespace app
