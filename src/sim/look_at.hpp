#pragma once
// A Sim's head look-at: eased turns toward a looked-at point and back, with a time limit and
// a blend weight, reporting every state change 9900..9906.

#include <array>
#include <cstdint>
#include <optional>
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
};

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
