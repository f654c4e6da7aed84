#pragma once
// Moves a Sim's motives every tick: every 60 ticks the motives drift by the Sim's rates, a
// snapshot is taken and the mood is scored from score curves; every tick the motive changes
// behaviour code put in force step toward their limits.

#include "sim/autonomy/happiness.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace ts2::sim {

class CodeSource;
struct SimObject;

// The person-data word that holds a motive's rate; 0 for a motive without one.
int motiveRateWord(int motive);
void decayMotives(SimObject& sim);

class PersonUpdate {
public:
    PersonUpdate(CodeSource* code, bool capsEnabled) : code_(code), capsEnabled_(capsEnabled) {}

    void update(SimObject& sim, std::int64_t tick);
    void mood(SimObject& sim);
    const CurveSet* curvesFor(const SimObject& sim);

private:
    CodeSource* code_ = nullptr;
    bool capsEnabled_ = false;
    std::map<std::uint16_t, std::optional<CurveSet>> curveSets_;
    std::array<std::int16_t, 5> thresholds_{};
    std::array<std::int16_t, 5> caps_{};
    bool capsLoaded_ = false;
};

} // namespace ts2::sim
