#pragma once
// Where effect geometry stands (a rotation by rows, a uniform scale and a position) and the
// factors an effect player shares with everything it plays.

#include <array>
#include <cmath>
#include <cstdint>

namespace ts2::scene {

using Vec3 = std::array<float, 3>;

// Small vector sums of the effects.
namespace vec3 {
inline Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 mul(const Vec3& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
inline float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline float length(const Vec3& a) { return std::sqrt(dot(a, a)); }
} // namespace vec3

struct EmitterPlace {
    std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1}; // by rows
    float scale = 1;
    Vec3 position{0, 0, 0};

    // rotation x (scale x p) + position.
    Vec3 point(const Vec3& p) const {
        const Vec3 r = turn(p);
        return {r[0] * scale + position[0], r[1] * scale + position[1], r[2] * scale + position[2]};
    }
    // The rotation alone (velocities keep their length).
    Vec3 turn(const Vec3& v) const {
        return {rotation[0] * v[0] + rotation[1] * v[1] + rotation[2] * v[2],
                rotation[3] * v[0] + rotation[4] * v[1] + rotation[5] * v[2],
                rotation[6] * v[0] + rotation[7] * v[1] + rotation[8] * v[2]};
    }
    // This placement around a child placement: the child is applied first.
    EmitterPlace compose(const EmitterPlace& child) const {
        EmitterPlace out;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                out.rotation[r * 3 + c] = rotation[r * 3] * child.rotation[c] +
                                          rotation[r * 3 + 1] * child.rotation[3 + c] +
                                          rotation[r * 3 + 2] * child.rotation[6 + c];
            }
        }
        out.scale = scale * child.scale;
        out.position = point(child.position);
        return out;
    }
    // The inverse rotation of a vector, divided by the scale (a scale of 0 gives 0).
    Vec3 untiltVector(const Vec3& v) const {
        const Vec3 r{rotation[0] * v[0] + rotation[3] * v[1] + rotation[6] * v[2],
                     rotation[1] * v[0] + rotation[4] * v[1] + rotation[7] * v[2],
                     rotation[2] * v[0] + rotation[5] * v[1] + rotation[8] * v[2]};
        return scale == 0 ? Vec3{0, 0, 0} : Vec3{r[0] / scale, r[1] / scale, r[2] / scale};
    }
    // A world point back in this placement's frame.
    Vec3 unplacePoint(const Vec3& p) const {
        return untiltVector({p[0] - position[0], p[1] - position[1], p[2] - position[2]});
    }
    bool operator==(const EmitterPlace&) const = default;
};

// The rotation about +z by an angle in radians, by rows.
inline std::array<float, 9> turnAboutZ(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {c, -s, 0, s, c, 0, 0, 0, 1};
}
// a x b of rotations by rows.
inline std::array<float, 9> rotate(const std::array<float, 9>& a, const std::array<float, 9>& b) {
    std::array<float, 9> out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    return out;
}

struct EffectTerrain;

struct EffectFactors {
    float rateFactor = 1; // lowered when the player runs over its particle budget
    float sizeFactor = 1;
    Vec3 wind{0, 0, 0};
    const EffectTerrain* terrain = nullptr; // the ground meta-particles meet, when there is one
};

// The effects' random numbers: a 32-bit xorshift (13 left, 17 right, 5 left); a seed of 0 is 1.
struct EffectRandom {
    std::uint32_t state = 1;

    explicit EffectRandom(std::uint32_t seed = 1) : state(seed == 0 ? 1 : seed) {}
    // A value in [0, 1]: (state - 1) x 2^-32 after advancing.
    float draw() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(static_cast<std::uint32_t>(state - 1u)) * 2.3283064365386963e-10f;
    }
    float uniform(float low, float high) { return draw() * (high - low) + low; }
};

// One xorshift step of a bare state.
inline std::uint32_t xorshift(std::uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

} // namespace ts2::scene
