/*
 * Answers questions about a lot point by finding its half-tile cell in a built LitGround; the
 * colour and the indoor flag both come from that one lookup. The bounce-light switch is separate,
 * an atomic flag that threads may read and write without a lock.
 */
#include "scene/lit_ground.hpp"

#include <atomic>
#include <cmath>

namespace ts2::scene {

namespace {
std::atomic<bool> bounceLightFlag{false};

// The ground cell under a lot point: the highest level whose floor lies at most 0.05 above it.
const std::array<float, 4>* groundCellAt(const LitGround& lit, float x, float y, float z) {
    // The index is checked against direct but used to read ground, so both must have the same
    // size.
    if (lit.direct.size() != lit.ground.size() || lit.width <= 0 || lit.height <= 0) return nullptr;
    const float fc = std::floor(2.0f * x), fr = std::floor(2.0f * y);
    // Checked as floats, so negative, huge or NaN positions never reach the integer casts.
    if (!(fc >= 0) || !(fr >= 0) || fc >= static_cast<float>(lit.width) || fr >= static_cast<float>(lit.height))
        return nullptr;
    const auto c = static_cast<std::size_t>(fc), r = static_cast<std::size_t>(fr);
    const auto w = static_cast<std::size_t>(lit.width), h = static_cast<std::size_t>(lit.height);
    for (std::int32_t level = lit.levels - 1; level >= 0; --level) {
        const std::size_t cell = static_cast<std::size_t>(level) * w * h + r * w + c;
        if (cell >= lit.direct.size()) continue;
        // A height of -10000 marks a cell without a floor, and the search goes on below it.
        const float floor = lit.direct[cell][3];
        if (floor > -10000.0f && z + 0.05f >= floor) return &lit.ground[cell];
    }
    return nullptr;
}
} // namespace

bool LitGround::indoorAt(float x, float y, float z) const {
    const auto* cell = groundCellAt(*this, x, y, z);
    return cell && (*cell)[3] > 0.5f;
}

std::array<float, 3> groundColorAt(const LitGround& lit, float x, float y, float z) {
    const auto* cell = groundCellAt(lit, x, y, z);
    if (!cell) return {0, 0, 0};
    return {(*cell)[0], (*cell)[1], (*cell)[2]};
}

void setBounceLight(bool on) { bounceLightFlag.store(on); }
bool bounceLight() { return bounceLightFlag.load(); }

} // namespace ts2::scene
