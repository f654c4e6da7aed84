#pragma once
// A Sim's head look-at: eased turns toward a looked-at point and back, with a time limit and
// a blend weight, reporting every state change 9900..9906.

#include "content/head_place.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ts2::sim {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
};
using Vec3 = std::array<float, 3>;

struct WeightRamp {
    float from = 0;
    float to = 0;
    float delay = 0;    // ms after the target's start time
    float duration = 0; // ms
    float valueAt(float x) const;
};

class LookController {
public:
    struct Target {
        std::int32_t id = 0;
        double startTime = 0;
        float turnInSpeed = 0;  // radians per second
        float turnOutSpeed = 0; // radians per second
        std::uint8_t unlimited = 0;
        std::uint8_t holdsUnlimited = 0;
        float timeLimit = 0;
        std::uint8_t keepOutOfRange = 0;
        std::int32_t state = 9900;
        WeightRamp weightRamp;
        std::uint8_t rampActive = 0;
        float weight = 0;
    };
    struct Change {
        std::int32_t targetId = 0;
        std::int32_t state = 0;
        double time = 0;
        std::int32_t progress = 0;  // percent
        std::int32_t remaining = 0; // ms; -1 while the look holds without limit
    };

    std::optional<Target> firstTarget;
    std::optional<Target> secondTarget;
    std::vector<Change> pendingChanges;
    std::uint8_t initialized = 0;
    std::optional<double> lastTime;
    Quaternion orientation;
    Quaternion startOrientation;
    Quaternion restRotation;
    Vec3 angles{};
    std::uint8_t anglesValid = 0;
    float remainingEstimate = 0;
    float turnSpeed = 0;
    float turnInScale = 1.0f;
    float turnOutScale = 1.0f;
    float easeTime = 25.0f;
    float easeAngle = 0;
    Vec3 lookPoint{};
    Vec3 upPoint{};

    // Ignored unless both turn speeds are above 0 and finite.
    void setSecondTarget(const Target& target);
    void release(double time);
    void blendOut(double time, float turnOutSpeed);
    const Target* active() const;
    std::int32_t lookTarget() const;
    float weightAt(double time) const;
    // One frame of the head: turns toward `targetPoint`, holds, turns back, and reports state
    // changes into `changes`.
    void update(double time, const content::HeadPlace& place, const Vec3& targetPoint, std::vector<Change>& changes);
    void setState(Target& target, std::int32_t state, double time, std::vector<Change>& into);
};

// The Look At primitive's operand.
struct LookAtParams {
    std::uint8_t flags = 0;
    std::uint8_t turnOutSource = 0;
    std::uint8_t objectScope = 0;
    std::int16_t objectData = 0;
    std::uint8_t turnInSpeed = 0;  // half the speed in degrees per second
    std::uint8_t turnOutSpeed = 0; // half the speed in degrees per second
    std::int16_t timeLimit = 0;    // ms; -1 unlimited
    std::uint8_t requestLow = 0;
    std::uint8_t requestHigh = 0;
    std::int16_t eventTree = 0;
};
LookAtParams parseLookAt(std::span<const std::uint8_t> operand);
// A look speed operand (half degrees per second) in radians per second.
float lookSpeedRadians(std::uint8_t halfDegrees);

class World;
class Vm;
struct RunResult;

// Runs the look requests' event trees for the changes of one Sim's look, then drops the
// requests older than the look in force.
void tellLookChanges(World& world, Vm& vm, std::int16_t id, std::span<const LookController::Change> changes,
                     const std::function<void(const RunResult&)>& reporter);

// Quaternion helpers of the head.
Quaternion multiplyQuaternions(const Quaternion& a, const Quaternion& b);
Vec3 rotateVector(const Quaternion& q, const Vec3& v);
Quaternion anglesToQuaternion(const Vec3& angles);
Vec3 quaternionToAngles(const Quaternion& q);
// Clamps to the head's limits; true when an angle changed.
bool clampHeadAngles(Vec3& angles);
float angleBetween(const Quaternion& a, const Quaternion& b);
Quaternion slerpQuaternion(const Quaternion& a, const Quaternion& b, float t);
// The mean speed over dt of an eased turn: accelerate, cruise, slow down.
float easeTurnSpeed(float& speed, float top, float total, float remaining, float easeTime, float easeAngle,
                    float endZone, float dt);

// A look request of a Sim, as the Look At primitive leaves it.
struct LookRequest {
    std::int32_t id = 0;
    std::int16_t object = -1; // -1 for none
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    std::uint8_t flag = 0;
    std::int16_t eventTree = 0; // 0 none
    std::uint32_t group = 0;
    std::int16_t stackObject = 0;
};
inline constexpr std::size_t kMaxLookRequests = 8;

} // namespace ts2::sim
