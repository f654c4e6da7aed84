#pragma once
// The small geometry of lamp lights: rotations and placements, the level a point stands on, a
// light's diffusion settings and the rectangular area light (`LightSource`) a placed light
// spreads over floors and walls; and the light code's own sine, cosine and power, which give
// the same bits on every platform.

#include "content/lighting.hpp"
#include "formats/scenegraph_node.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ts2::scene {

// The area light of a lamp, spread over the floors and walls of its room.
struct LightSource {
    std::array<float, 3> color{0, 0, 0}; // the diffusion colour times its intensity
    std::int32_t level = 0;
    std::int16_t room = 0; // 0 outside
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    float falloff = 1;
    float floorScale = 1;
    float wallScale = 1;
    float interFloorFalloff = 0.5f; // the fraction lost per level to a floor below
    bool directional = false;
    float heading = 0; // radians, the way the light faces in the lot plane
    float directionalFalloff = 0;
};

namespace lamplights {

using Vec3 = std::array<float, 3>;
using Rotation = std::array<float, 4>; // unit quaternion x, y, z, w

struct Placement {
    Vec3 position{0, 0, 0};
    Rotation rotation{0, 0, 0, 1};
};

// A stored part of an object, placed in place of the model's node of that name.
struct PartOverride {
    std::string name;
    Placement transform;
};

// A light of a model placed in the world.
struct PlacedLight {
    std::string name;
    Vec3 position{0, 0, 0};
    Rotation rotation{0, 0, 0, 1};
};

inline constexpr int kModelDepthLimit = 64;

// What a light's place on the lot is asked of.
struct LevelQueries {
    int lowestLevel = 0;
    int highestLevel = 0;
    std::function<float(int level, float x, float y)> heightAt;
    std::function<bool(int x, int y, int level)> inside;
    std::function<std::int16_t(float x, float y, int level)> roomAt; // may be empty
};

struct DiffusionSettings {
    float minX = -0.5f, minY = -0.5f, maxX = 0.5f, maxY = 0.5f;
    float intensity = 0;
    Vec3 color{1, 1, 1};
    bool directional = false;
    float falloff = 1;
    float directionalFalloff = 0;
    float wallIntensityScale = 1;
    float floorIntensityScale = 1;
    float interFloorFalloff = 0.5f;
};

// About the vertical axis for a facing in eighths of a turn; facing 2 is no turn.
Rotation facingRotation(std::int16_t facing);
Vec3 rotate(const Rotation& q, const Vec3& v);
// The parent placement followed by a local transform.
Placement compose(const Placement& parent, const Placement& local);
// The light reference nodes of the model, each node visited once, down to 64 levels deep.
std::vector<PlacedLight> placeLights(const scenegraph::ResourceNode& model, const Placement& placement,
                                     std::span<const PartOverride> overrides);
// The highest level (at most 64) whose floor lies below the point; else the lowest (at least -64).
int levelAt(const LevelQueries& queries, float x, float y, float z);
// A light's section of the lighting settings (may be none) read with the defaults.
DiffusionSettings diffusionSettings(const content::Lighting::AttribOverride* section);
// Intensity scaled by the modifier's second value and the factor, falloff by its fourth.
DiffusionSettings scaleDiffusion(DiffusionSettings settings, const std::array<float, 4>& modifier, float factor);
// The area light of a placed light; none for a dark light, one off the lot or a degenerate one.
std::optional<LightSource> makeLightSource(const DiffusionSettings& settings, const Vec3& position,
                                           const Rotation& rotation, const LevelQueries& queries);

double lightSin(double x);
double lightCos(double x);
double lightPow(double base, double exponent);

} // namespace lamplights

} // namespace ts2::scene
