#pragma once
// The camera that turns around a point on the ground: the lot viewer's, the neighborhood's and an
// entered lot's. Direct mode (no goal) moves at once by keys, mouse and wheel; following mode
// (a goal) runs fixed steps of 1/120 s that ease toward the goal, and draws between the last two.

#include "content/camera_settings.hpp"
#include "render/renderer.hpp"
#include "scene/camera_drift.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace ts2::platform {
struct Event;
enum class Key : std::uint8_t;
} // namespace ts2::platform
namespace ts2::scene {
struct Scene;
}

namespace app {

using Vec3f = std::array<float, 3>;

// Eases a value toward its goal by a share of the difference per millisecond, never by less than
// the minimum step, snapping to the goal when it would pass it.
void stepTowardValue(float& value, float goal, unsigned milliseconds, float steps, float minimum);
void stepToward(Vec3f& value, const Vec3f& goal, unsigned milliseconds, float steps, float minimum);

// An angle brought into [0, 2 pi); not finite, or 2 pi after wrapping, gives 0.
float wrapAngle(float angle);

class Orbit {
public:
    Vec3f target{0, 0, 0};
    float distance = 30;
    float yaw = -0.7853982f;
    float pitch = 0.7f;
    float yawTarget = -0.7853982f;
    float minDistance = 1;
    float maxDistance = 300;
    float minFar = 500;
    std::optional<ts2::content::CameraSettings> settings;
    std::optional<Vec3f> goal;
    double msRemainder = 0;
    std::array<float, 2> panStep{0, 0};
    Vec3f keyPanVelocity{0, 0, 0};
    bool keyPanActive = false;
    std::array<float, 2> keyAxis{0, 0};
    std::array<bool, 8> keyHeld{};
    float displayScale = 1;
    bool keysEnabled = true;
    bool textHasKeys = false;
    bool modalOpen = false;
    float tilt = 0;
    float tiltTarget = 0;
    float heightOffset = 0;
    std::array<float, 2> dragPixels{0, 0};
    std::array<float, 2> dragSteps{0, 0};
    std::array<float, 2> dragRate{0, 0};
    std::array<float, 2> dragTaken{0, 0};
    bool dragApplied = false;
    float prevFromYaw = 0;
    std::array<float, 8> frameTimes{1.0f / 60, 1.0f / 60, 1.0f / 60, 1.0f / 60,
                                    1.0f / 60, 1.0f / 60, 1.0f / 60, 1.0f / 60};
    std::uint64_t frameTimeIndex = 0;
    float yawOffset = 0;
    float distanceTarget = 30;
    bool zoomMoved = false;
    bool gameKeys = false;
    bool keypadZoomKeys = false;
    int rotateInput = 0;
    float rotationRate = 0;
    int zoomButton = 0;
    float zoomScale = 0.04f;
    int rotateButton = 0;
    float rotationSpeed = 200;
    float rotationLerpSteps = 1;
    float rotationLerpMinChange = 0.5f;
    float defaultMinChange = 0.02f;
    float translationLerpSteps = 1;
    float translationLerpMinChange = 0.001f;
    float translationSpeed = 50;
    std::function<void(const Vec3f&)> onGoalChanged;
    std::array<float, 6> from{0, 0, 0, 0, 0, 0};
    bool blending = false;
    float blend = 1;
    float stepTime = 0;
    std::function<std::optional<Vec3f>()> follow;
    // Keeps the goal where the camera may look, in place: on a lot, near the lot; each fixed step
    // of the following mode holds the goal to it before the camera eases toward it.
    std::function<void(Vec3f&)> constraint;
    bool followTight = false;
    // On a lot: the goal's height follows the floors under it (`--smooth-follow`).
    bool smoothFollow = false;

    ts2::render::Camera view() const;
    // Once a frame; `beforeStep` runs before each fixed step of the following mode.
    void update(float seconds, int width, int height, const std::function<void()>& beforeStep = {});
    void setDistance(float d);
    // Takes the keyboard tuning from the orbit's camera settings; nothing without settings.
    void applyTuning();
    void pan(float sideways, float forward);
    bool handleEvent(const ts2::platform::Event& event);
    void dragPan(float dx, float dy, int width, int height);
    // A step of the neighborhood camera's drift: a new segment folds the last heading offset into
    // the angles, the step's heading becomes the offset and its point the goal being followed.
    void applyDrift(const ts2::scene::CameraDrift::Step& step);

    // Whether a key is held; the platform's by default, replaceable for tests.
    std::function<bool(ts2::platform::Key)> keyDown;

private:
    bool held(ts2::platform::Key key) const;
    void fixedStep(unsigned ms, int width, int height);
};

// Aims the orbit at every drawn instance of the scene but its terrain and water; a lot's scene
// (one with a lot size) at the middle of the lot, far enough to show all of it.
void frameScene(const ts2::scene::Scene& scene, Orbit& orbit);

} // namespace app
