#include "render/object_shadow_kind.hpp"

namespace ts2::scene::objectshadow {

std::uint8_t drawnKind(std::uint8_t shadowKind, const ShadowTraits& shape, const render::ShadowSettings& settings) {
    std::uint8_t kind = shadowKind;
    if (kind == 2 && !settings.objectShadows) {
        const bool typed = shape.objectType >= 8 && shape.objectType <= 12;
        const bool styled = (shape.style & 0x3F) != 0 && (shape.flagsA != 0 || shape.flagsB != 0);
        kind = (typed || styled) ? 1 : 4;
    }
    if ((kind == 0 || kind == 1) && !settings.guob) kind = 4;
    return kind;
}

} // namespace ts2::scene::objectshadow

#include <cmath>

namespace ts2::scene {

std::array<std::array<float, 16>, 3> actorShadowProjections(const render::GroundSun& sun,
                                                            const render::ActorShadow& actor) {
    auto norm = [](std::array<float, 3> v) {
        float const l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return l > 1e-12f ? std::array<float, 3>{v[0] / l, v[1] / l, v[2] / l} : std::array<float, 3>{0, 0, 1};
    };
    auto cross = [](std::array<float, 3> a, std::array<float, 3> b) {
        return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto dot = [](std::array<float, 3> a, std::array<float, 3> b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const std::array<float, 3> d = norm(sun.direction);
    const std::array<float, 3> up =
        std::abs(d[2]) > 0.99f ? std::array<float, 3>{0, 1, 0} : std::array<float, 3>{0, 0, 1};
    const std::array<float, 3> x = norm(cross(up, d));
    const std::array<float, 3> y = cross(d, x);
    const float s = 1.0f / 1.5f;
    const float depth = 0.05f;
    const std::array<float, 16> m{x[0] * s,
                                  x[1] * s,
                                  x[2] * s,
                                  -dot(x, actor.root) * s,
                                  y[0] * s,
                                  y[1] * s,
                                  y[2] * s,
                                  -dot(y, actor.root) * s,
                                  d[0] * depth,
                                  d[1] * depth,
                                  d[2] * depth,
                                  0.5f - dot(d, actor.root) * depth,
                                  0,
                                  0,
                                  0,
                                  1};
    return {m, m, m};
}

} // namespace ts2::scene
