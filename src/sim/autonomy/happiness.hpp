#pragma once
// Happiness score curves: a piecewise-linear function per motive from the motive's value to a
// score, stored by the game as text like "(-100;-50)(0;0)(100;20)".

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ts2::sim {

class CodeSource;
struct SimObject;

struct CurvePoint {
    float x = 0;
    float y = 0;
};
using ScoreCurve = std::vector<CurvePoint>; // ascending x, at most 256 points
using CurveSet = std::array<ScoreCurve, 16>;
using MotiveVector = std::array<float, 16>;

ScoreCurve parseScoreCurve(std::string_view text);
float curveValue(const ScoreCurve& curve, float x);
// The score of a motive vector over a human's or a pet's motives, times 0.1.
float curveScore(const CurveSet& curves, const MotiveVector& motives, bool human);
// The Sim's sixteen score curves from the code's text lists; absent when one is missing
// (happiness_curves.cpp). `group` is the Sim object's own code group.
std::optional<CurveSet> motiveCurvesOf(CodeSource& code, const SimObject& sim, std::uint32_t group);
// The Sim's motives, motive 13 from person data 121 when that is set.
MotiveVector motivesOf(const SimObject& sim);

} // namespace ts2::sim
