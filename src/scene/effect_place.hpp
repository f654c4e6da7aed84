#pragma once
// Where effect geometry stands (a rotation by rows, a uniform scale and a position) and the
// factors an effect player shares with everything it plays.

#include <array>
#include <cstdint>

namespace ts2::scene {

using Vec3 = std::array<float, 3>;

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
    bool operator==(const EmitterPlace&) const = default;
};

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

} // namespace ts2::scene
