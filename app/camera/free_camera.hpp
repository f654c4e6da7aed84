#pragma once
// The free camera that the player flies over the neighborhood or a lot, made from the game's
// camera tuning, and the floor probe: a grid over a scene's ground triangles in lot coordinates
// that tells how high the ground stands at a point.

#include "app/camera/orbit.hpp"
#include "app/camera/view_math.hpp"
#include "content/cameras.hpp"
#include "platform/platform_window.hpp"
#include "render/renderer.hpp"
#include "scene/transform.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ts2::scene {
struct Scene;
}

namespace app {

using Quat = std::array<float, 4>; // w, x, y, z

// Yaw about z after pitch about x, as (w, x, y, z).
Quat rotationOf(float yaw, float pitch);
// The rotation applied to (0, 1, 0).
std::array<float, 3> forwardOf(const Quat& q);

// (x, y, a cache of four heights, a counter) -> the ground height.
using GroundFunction = std::function<float(float, float, std::array<float, 4>&, unsigned&)>;
// Clamps a point in place.
using BoundsFunction = std::function<void(std::array<float, 3>&)>;

struct FreeCamera {
    struct Smoothing {
        float steps = 1;
        float minChange = 0;
    };

    explicit FreeCamera(const ts2::content::CameraSettings& settings);

    // The tuning.
    std::vector<float> fieldsOfView; // radians, never empty
    int zoomStep = 0;
    float nearClip = 0.15f;
    float farClip = 2000.0f;
    float headingSensitivity = 0.0045f;
    float pitchSensitivity = 0.001f;
    float upperPitchLimit = 0;
    float lowerPitchLimit = 0;
    float minHeight = 1.0f;
    float maxHeight = 100.0f;
    float speed = 10.0f;       // "maxvelocity"
    float slowFactor = 0.25f;  // "velocitysensitivitymin": the speed factor at the bottom of the height range
    float longestStep = 50.0f; // "ticklimit": the most milliseconds one step may move
    float constraintWidth = 0;
    Smoothing translationSmoothing, orientationSmoothing, velocitySmoothing, fovSmoothing;

    // The motion.
    std::array<float, 3> input{0, 0, 0}; // sideways, forward, up
    std::array<float, 3> position{0, 0, 0}, target{0, 0, 0};
    std::array<float, 3> velocity{0, 0, 0}, wantedVelocity{0, 0, 0};
    Quat orientation{1, 0, 0, 0}, wantedOrientation{1, 0, 0, 0};
    float yaw = 0, pitch = 0;
    float fieldOfView = 1.0471976f, wantedFieldOfView = 1.0471976f;
    float heightFraction = 1;
    std::array<float, 4> positionCache{-200, -200, -200, -200}, targetCache{-200, -200, -200, -200};
    unsigned counter = 0;
    std::array<float, 3> previousPosition{0, 0, 0};
    Quat previousOrientation{1, 0, 0, 0};
    float previousFieldOfView = 1.0471976f;
    bool blending = false;
    float blend = 1;
    float accumulator = 0;
    double msCarry = 0;
    float zoomValue = 0;

    // Puts the camera where the orbit camera's view is.
    void startFrom(const Orbit& orbit);
    // One fixed step of `ms` milliseconds.
    void step(unsigned ms, const GroundFunction& ground, const BoundsFunction& bounds);
    // Steps of 1/120 s for the frame's time (at most 0.1 s), the view blended between them.
    void advance(float seconds, const GroundFunction& ground, const BoundsFunction& bounds);
    // The key handling of the free camera: true when the key is one of its own.
    bool key(ts2::platform::Key physical, bool down);
    // Turns the camera by a pointer offset from the window's centre.
    void look(float dx, float dy);
    ts2::render::Camera view() const;
    // Places the lot's orbit camera looking from here along the line of sight.
    void handToOrbit(Orbit& orbit, const std::function<std::array<float, 3>(const std::array<float, 3>&)>& toLot,
                     const std::function<std::array<float, 3>(const std::array<float, 3>&)>& toWorld) const;

private:
    float limitPitch(float p) const;
};

// The ground of a lot's scene in lot coordinates, filed in a grid of one-unit cells.
struct FloorProbe {
    struct Triangle {
        std::array<std::array<float, 3>, 3> corners{};
        std::size_t instance = 0;
    };

    // The lot's base height, the ground storey's height at the lot's middle, taken as the index is
    // built (0 for a scene without lot heights): a lot's heights keep its neighborhood's terrain
    // height, and the probe's and the camera ground's limits and weights count from the base.
    float base = 0;
    // The camera ground's settings.
    float jitter = 1.0f;
    float sampleWeight = 0.5f;
    float heightRadius = 6.0f;
    float innerRadius = 2.0f;
    std::array<std::array<float, 4>, 2> orbitRings{{{-200, -200, -200, -200}, {-200, -200, -200, -200}}};
    unsigned sampleCount = 0;

    const ts2::scene::Scene* scene = nullptr;
    std::vector<Triangle> triangles;
    std::vector<std::vector<std::uint32_t>> cells;
    int originX = 0, originY = 0, width = 0, height = 0;

    void rebuild(const ts2::scene::Scene& scene, const ts2::scene::Transform& placement);
    std::optional<float> heightAt(const ts2::scene::Scene& scene, const std::vector<std::uint8_t>& shown,
                                  const ts2::scene::Transform& placement, float x, float y);
};

// What the ground probes answer where they find nothing, and what an empty ring place holds.
inline constexpr float kNoGround = -200.0f;

// The height the camera must stay above at the lot point (x, y): the probe's height there and a
// jittered second sample kept in the ring (the corner in turn by `counter`), raised by the lot's
// floors within the probe's radius. Limits and weights count from the probe's base, and the ring
// keeps heights over it. Empty when none of them gives a height.
std::optional<float> cameraGroundSample(FloorProbe& probe, const ts2::scene::Scene& scene,
                                        const std::vector<std::uint8_t>& shown, const ts2::scene::Transform& placement,
                                        int levels, float x, float y, std::array<float, 4>& ring, unsigned& counter);
// The same with the probe's own counter, 200 below the probe's base where nothing is found.
float cameraGround(FloorProbe& probe, const ts2::scene::Scene& scene, const std::vector<std::uint8_t>& shown,
                   const ts2::scene::Transform& placement, int levels, float x, float y, std::array<float, 4>& ring);
// The lot orbit's goal raised from the probe's base to the ground under it as the camera comes
// closer, and to the ground on its line of sight; left as it is where neither has ground. Runs before each fixed step
// of a following orbit with `--smooth-follow`.
void followGround(Orbit& orbit, FloorProbe& probe, const ts2::scene::Scene& scene,
                  const std::vector<std::uint8_t>& shown, const ts2::scene::Transform& placement, int levels);

} // namespace app
