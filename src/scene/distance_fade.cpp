/*
 * Computes fade factors from squared distances between boxes and the camera, and tests where boxes
 * stand. instanceFade and boxFade measure a box, such as meshWorldBox makes, through the shared
 * helpers inside and horizontal, then hand the result to fadeFalloff. tileRect and nearLotArea are
 * apart from the fade and work on tile rectangles.
 */
#include "scene/distance_fade.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

namespace ts2::scene {

namespace {
bool inside(const Bounds& box, const std::array<float, 3>& p) {
    for (int c = 0; c < 3; ++c)
        if (!(box.min[c] <= p[c] && p[c] <= box.max[c])) return false;
    return true;
}

// Strictly between the edges the eye is its own reference; otherwise the middle of the range is,
// not the nearest edge. For 0 to 10, an eye at 9 gives 9 and one at 12 gives 5.
float reference(float eye, float min, float max) { return (min < eye && eye < max) ? eye : min + (max - min) * 0.5f; }

float horizontal(const Bounds& box, const std::array<float, 3>& eye) {
    const float rx = reference(eye[0], box.min[0], box.max[0]);
    const float ry = reference(eye[1], box.min[1], box.max[1]);
    return (ry - eye[1]) * (ry - eye[1]) + (rx - eye[0]) * (rx - eye[0]);
}
} // namespace

float fadeFalloff(float v, float nearLimit, float farLimit, double power) {
    // A NaN distance ends here too. Below both limits, 50 of 100 with power 2 gives 0.25.
    if (!(v < nearLimit)) return 1.0f;
    float r = 1.0f;
    if (v < farLimit) r = static_cast<float>(std::pow(static_cast<double>(v / farLimit), power));
    const auto bits = [](float f) {
        // Maps float bits to integers in numeric order, so a difference counts the representable
        // values between two floats; results within about 32 of 1 become exactly 1.
        const auto u = std::bit_cast<std::int32_t>(f);
        return u < 0 ? static_cast<std::int64_t>(INT32_MIN) - u : static_cast<std::int64_t>(u);
    };
    const std::int64_t diff = bits(r) - bits(1.0f);
    if (diff >= -32 && diff <= 31) return 1.0f;
    return r;
}

std::optional<float> distanceOutsideRect(const std::array<float, 3>& p, const std::array<float, 2>& size) {
    if (0 <= p[0] && p[0] <= size[0] && 0 <= p[1] && p[1] <= size[1]) return std::nullopt;
    const float rx = (0 < p[0] && p[0] < size[0]) ? p[0] : size[0] / 2;
    const float ry = (0 < p[1] && p[1] < size[1]) ? p[1] : size[1] / 2;
    return (ry - p[1]) * (ry - p[1]) + (rx - p[0]) * (rx - p[0]);
}

std::optional<float> instanceFade(const Bounds& box, const std::array<float, 3>& eye, float nearLimit, float farLimit) {
    if (box.max[2] < 0) return std::nullopt;
    float v = 0;
    if (!inside(box, eye)) {
        v = horizontal(box, eye);
        // The square keeps its sign: an eye 20 above a low box's top adds 400, an eye 6 below it
        // takes away 36.
        if (box.max[2] < 20) v -= std::fabs(box.max[2] - eye[2]) * (box.max[2] - eye[2]);
    }
    return fadeFalloff(v, nearLimit, farLimit, 4);
}

float boxFade(const Bounds& box, const std::array<float, 3>& eye, float nearLimit, float farLimit) {
    if (inside(box, eye)) return fadeFalloff(0, nearLimit, farLimit, 2);
    const float v = horizontal(box, eye) + eye[2] * eye[2] - std::fabs(box.max[2] - eye[2]) * (box.max[2] - eye[2]);
    return fadeFalloff(v, nearLimit, farLimit, 2);
}

std::optional<Bounds> meshWorldBox(const Mesh& mesh, const Transform& placement) {
    std::array<float, 3> min{FLT_MAX, FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool any = false;
    for (const auto& part : mesh.parts)
        for (std::size_t i = 0; i + 3 <= part.positions.size(); i += 3)
            for (std::size_t c = 0; c < 3; ++c) {
                const float v = part.positions[i + c];
                if (!std::isfinite(v)) continue;
                min[c] = std::min(min[c], v);
                max[c] = std::max(max[c], v);
                any = true;
            }
    // An axis without a finite value still has min above max.
    if (!any || min[0] > max[0] || min[1] > max[1] || min[2] > max[2]) return std::nullopt;
    std::array<float, 3> centre{}, half{};
    for (int c = 0; c < 3; ++c) {
        centre[c] = (min[c] + max[c]) * 0.5f;
        half[c] = (max[c] - min[c]) * 0.5f;
    }
    placement.apply(centre, true);
    Bounds out;
    for (int r = 0; r < 3; ++r) {
        // Absolute matrix entries give the half extents of the upright box that encloses the
        // turned one.
        const float h = std::fabs(placement.at(r, 0)) * half[0] + std::fabs(placement.at(r, 1)) * half[1] +
                        std::fabs(placement.at(r, 2)) * half[2];
        out.min[r] = centre[r] - h;
        out.max[r] = centre[r] + h;
    }
    return out;
}

std::array<int, 4> tileRect(const std::array<float, 4>& footprint) {
    std::array<int, 4> out{};
    for (int i = 0; i < 4; ++i) {
        double t = static_cast<double>(footprint[i] * 0.1f);
        if (!std::isfinite(t)) {
            out[i] = 0;
            continue;
        }
        t = std::clamp(t, -1048576.0, 1048576.0);
        // Low edges round down and high edges up, but an overlap under 0.07 tile is dropped: a low
        // edge of 1.95 gives 2, and a high edge of 2.05 also gives 2.
        if (i < 2) {
            const double f = std::floor(t);
            out[i] = static_cast<int>(f) + (t - f > 0.93 ? 1 : 0);
        } else {
            const double c = std::ceil(t);
            out[i] = static_cast<int>(c) - (c - t > 0.93 ? 1 : 0);
        }
    }
    return out;
}

bool nearLotArea(const Bounds& box, const std::array<int, 4>& f, const std::array<int, 4>& lot) {
    // Tall boxes count wherever they stand.
    if (box.max[2] > 15) return true;
    return f[2] >= lot[0] - 3 && f[0] <= lot[2] + 3 && f[3] >= lot[1] - 3 && f[1] <= lot[3] + 3;
}

} // namespace ts2::scene
