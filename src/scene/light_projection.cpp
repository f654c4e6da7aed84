/*
 * Builds a right-angled frame from the light's direction, projects the box's eight corners onto
 * its axes, and turns the smallest and largest values into the rows of a matrix. The direction
 * points towards the light, so it is negated to give the way the light travels. An unusable
 * direction or box returns nothing before any matrix is built.
 */
#include "scene/light_projection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ts2::scene::objectshadow {

namespace {

using V3 = std::array<float, 3>;

float dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The light's frame: F the way it travels, U the box's up as the light sees it, R across.
struct LightBasis {
    V3 f, u, r;
};

std::optional<LightBasis> lightBasis(const V3& d) {
    const float len = std::sqrt(dot(d, d));
    // Negated comparisons, here and below, also turn away NaN, which fails every ordinary
    // comparison.
    if (!(len > 1e-6f) || !std::isfinite(len)) return std::nullopt;
    const float a = d[2] / len;
    // Too low a light, or one straight above, gives no picture shadows.
    if (!(a > 0.001f && a <= 0.999999f)) return std::nullopt;
    LightBasis b;
    b.f = {-d[0] / len, -d[1] / len, -d[2] / len};
    // The z axis less its part along the light. Its length shrinks to zero as a nears 1, hence the
    // upper limit above. For d = (3, 0, 4), a is 0.8, up is (-0.48, 0, 0.36), h is 0.6 and u is
    // (-0.8, 0, 0.6).
    const V3 up{-d[0] / len * a, -d[1] / len * a, 1 - a * a};
    const float h = std::sqrt(dot(up, up));
    b.u = {up[0] / h, up[1] / h, up[2] / h};
    b.r = cross(b.f, b.u);
    return b;
}

} // namespace

std::optional<std::array<float, 16>> lightProjection(const std::array<float, 3>& min, const std::array<float, 3>& max,
                                                     const std::array<float, 3>& direction) {
    const auto basis = lightBasis(direction);
    if (!basis) return std::nullopt;
    V3 lo = min;
    lo[2] = std::max(lo[2], 0.0f);
    const float e = std::max({max[0] - lo[0], max[1] - lo[1], max[2] - lo[2]});
    if (!(e >= 0.15f && e <= 10000.0f)) return std::nullopt;
    float minR = std::numeric_limits<float>::max(), maxR = -minR, minU = minR, maxU = -minR, minF = minR, maxF = -minR;
    for (int corner = 0; corner < 8; ++corner) {
        const V3 p{corner & 1 ? max[0] : lo[0], corner & 2 ? max[1] : lo[1], corner & 4 ? max[2] : lo[2]};
        const float r = dot(p, basis->r), u = dot(p, basis->u), f = dot(p, basis->f);
        minR = std::min(minR, r);
        maxR = std::max(maxR, r);
        minU = std::min(minU, u);
        maxU = std::max(maxU, u);
        minF = std::min(minF, f);
        maxF = std::max(maxF, f);
    }
    const float across = maxR - minR, depth = maxF - minF;
    if (!(across > 0.0001f && depth > 0.0001f)) return std::nullopt;
    // A box from 2 to 5 along R gives sx = 0.5 and m[3] = -1.75, so its edges land at -0.75 and
    // 0.75.
    const float sx = 2 / (across + 1);
    const float sy = 2 * across / ((across + 1) * depth);
    std::array<float, 16> m{};
    for (std::size_t k = 0; k < 3; ++k) {
        m[k] = basis->r[k] * sx;
        m[4 + k] = basis->u[k] * sy;
        m[8 + k] = basis->f[k] / depth;
    }
    m[3] = -(minR + maxR) / (across + 1);
    m[7] = -(minU + maxU) / (maxU - minU + 1);
    m[11] = -minF / depth;
    m[15] = 1;
    return m;
}

} // namespace ts2::scene::objectshadow
