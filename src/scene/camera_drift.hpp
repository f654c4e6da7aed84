#pragma once
// The free neighborhood camera's drift once the player leaves it alone: after a short delay and a
// random pause its point wanders under two random wobbles with drag and its heading turns along a
// curve, as the effects file's "nhoodcam" effect describes; one segment per start.

#include "formats/effect_fields.hpp"
#include "formats/effects.hpp"
#include "scene/effect_place.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ts2::scene {

class CameraDrift {
public:
    // What to apply to the camera after a step; all false when nothing.
    struct Step {
        bool segmentStarted = false;
        float yaw = 0; // radians
        bool hasYaw = false;
        Vec3 position{0, 0, 0};
        bool hasPosition = false;
    };
    struct WobbleState {
        float timer = 0, speed = 0;
        float angle = 0; // radians
    };

    // Reads "nhoodcam" and the effects it names; keeps nothing of the file.
    CameraDrift(const effects::EffectsFile& file, std::int32_t seed);

    // The drift starts over after the delay.
    void reset();
    // One step of `seconds` from the camera's point.
    Step step(const Vec3& point, float seconds);

    std::vector<std::pair<float, float>> pauses;
    float moveMin = 0, moveMax = 0;
    effects::MetaParticleFields block;
    std::uint32_t cameraFlags = 0;
    float cameraDuration = 0;
    std::array<effects::Curve, 9> curves;
    std::string cameraName;
    float waited = 0;
    bool started = false;
    bool segmentStarted = false;
    float pause = 0;
    float moveElapsed = 0, moveDuration = 0;
    float segmentElapsed = 0, segmentDuration = 0, progress = 0;
    Vec3 startPosition{0, 0, 0};
    Vec3 offset{0, 0, 0}, velocity{0, 0, 0};
    std::array<WobbleState, 2> wobbles{};
    std::int32_t random = 1;
    bool valid = false;

private:
    bool read(const effects::EffectsFile& file);
    bool check() const;
    double draw();
    float uniform(float low, float high);
    void beginSegment();
    void advance(float seconds);
    void fill(Step& out);
};

} // namespace ts2::scene
