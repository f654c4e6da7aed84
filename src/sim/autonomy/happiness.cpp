/*
 * Turns motive values into one happiness score. parseScoreCurve reads text into points kept in
 * rising x with no x twice, and curveValue depends on that order for its binary search and its
 * division. curveScore adds up the curves that count for a human or a pet, and motivesOf supplies
 * the motive vector to feed it.
 */
#include "sim/autonomy/happiness.hpp"

#include "diagnostics/log.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>

namespace ts2::sim {

namespace {

constexpr std::size_t kMostPoints = 256;
constexpr std::size_t kMostPointText = 64;

// Reads one number of a point's text with the C conversion; nothing when no character
// was read.
bool readNumber(const char* begin, const char*& end, float& value) {
    char* stop = nullptr;
    value = std::strtof(begin, &stop);
    if (stop == begin) return false;
    end = stop;
    return true;
}

} // namespace

ScoreCurve parseScoreCurve(std::string_view text) {
    ScoreCurve curve;
    auto open = text.find('(');
    while (open != std::string_view::npos) {
        // Counts stored points, so malformed or repeated ones do not use up the limit.
        if (curve.size() >= kMostPoints) {
            log::warnOnce("happiness: a score curve past 256 points ignores the rest", "src/sim/happiness", __LINE__);
            break;
        }
        const auto close = text.find(')', open);
        if (close == std::string_view::npos) break;
        // The copy ends in a zero byte, which strtof needs and a string_view does not promise. It
        // also limits how far one point is read.
        const std::string point(text.substr(open, std::min(kMostPointText, close - open + 1)));
        const char* at = point.c_str() + 1;
        float x = 0;
        float y = 0;
        const char* end = nullptr;
        bool good = readNumber(at, end, x) && *end == ';';
        if (good) good = readNumber(end + 1, end, y);
        // A NaN x would have no place in the ordering that the search below relies on.
        if (good && std::isfinite(x) && std::isfinite(y)) {
            const auto place = std::lower_bound(curve.begin(), curve.end(), x,
                                                [](const CurvePoint& p, float value) { return p.x < value; });
            // When an x comes twice, the first point stays and the later one is dropped.
            if (place == curve.end() || place->x != x) curve.insert(place, CurvePoint{x, y});
        }
        open = text.find('(', close);
    }
    return curve;
}

float curveValue(const ScoreCurve& curve, float x) {
    if (curve.empty()) return 0;
    // Written as a negation so that a NaN x also returns the first value here and never reaches
    // the search.
    if (!(x > curve.front().x)) return curve.front().y;
    if (x >= curve.back().x) return curve.back().y;
    // The two end checks guarantee a point on each side of x, and distinct x values keep the
    // divisor above zero. With (0;0)(100;20) and x = 50, t is 0.5 and the result 10.
    const auto p1 =
        std::upper_bound(curve.begin(), curve.end(), x, [](float value, const CurvePoint& p) { return value < p.x; });
    const auto p0 = p1 - 1;
    const double t = (double(x) - p0->x) / (double(p1->x) - p0->x);
    return static_cast<float>(t * (double(p1->y) - p0->y) + p0->y);
}

float curveScore(const CurveSet& curves, const MotiveVector& motives, bool human) {
    // Each list has ten motives, so the factor 0.1 below makes the sum an average.
    static constexpr int kHuman[] = {0, 3, 5, 6, 7, 8, 9, 13, 14, 15};
    static constexpr int kPet[] = {0, 1, 3, 5, 6, 7, 8, 9, 14, 15};
    float sum = 0;
    for (const int i : human ? std::span<const int>(kHuman) : std::span<const int>(kPet))
        sum += curveValue(curves[static_cast<std::size_t>(i)], motives[static_cast<std::size_t>(i)]);
    return sum * 0.1f;
}

MotiveVector motivesOf(const SimObject& sim) {
    MotiveVector motives = sim.motives;
    // Zero means not set, so the override cannot express a hunger of zero. The change is made to a
    // copy, and the Sim keeps its own motives.
    if (const auto hunger = sim.personWord(person::hungerOverride); hunger != 0)
        motives[13] = static_cast<float>(hunger);
    return motives;
}

} // namespace ts2::sim
