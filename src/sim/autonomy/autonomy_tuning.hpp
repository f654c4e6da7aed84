#pragma once
// The numbers that steer autonomy, read once per machine from the game's tuning file, and the
// machine's lasting record of which check trees may change an advertisement.

#include <cstdint>
#include <map>
#include <utility>

namespace ts2::fcns {
struct Constants;
}

namespace ts2::sim {

class CodeSource;

struct AutonomyTuning {
    float minScoreFamily = 0.2f;
    float minScoreVisitors = 0.05f;
    float minScoreSitting = 0.1f;
    std::int32_t randomSelectionCount = 10;
    std::int32_t randomWorstMotiveCount = 3;
    std::int32_t maxCheckTreeCount = 200;
    float floorToFloorCost = 10.0f;
    float lowAttenuation = 0.002f;
    float moderateAttenuation = 0.02f;
    float highAttenuation = 0.1f;
    float visitorLowAttenuation = 0.002f;
    float visitorModerateAttenuation = 0.02f;
    float visitorHighAttenuation = 0.1f;
    std::int32_t memoryCount = 7;
    std::int32_t memoryDuration = 3600; // ticks
    bool deactivateBias = false;
    float biasPositive = 4.0f;
    float biasNegative = 4.0f;
    float furiousOverall = 1.0f;
    float furiousStart = 1.0f;
    float furiousEnd = 4.0f;
    float furiousPreferred = 2.0f;
    float attractionOverall = 1.0f;
    float attractionStart = 1.0f;
    float attractionEnd = 4.0f;
};

AutonomyTuning readAutonomyTuning(const fcns::Constants* file);
float attenuationOf(std::uint32_t code, float value, const AutonomyTuning& tuning, bool visitor);

// Whether a check tree, or a tree it calls, may change an advertisement: then autonomy must run
// it before scoring. Answers are kept for the machine's lifetime.
class CheckTreeEffects {
public:
    CodeSource* code = nullptr;
    std::map<std::pair<std::uint32_t, std::uint16_t>, bool> answers;

    bool touchesAdvertisement(std::uint32_t objectGroup, std::uint16_t treeId, int depth);
};

} // namespace ts2::sim
