#pragma once
// Small arithmetic shared by the roof grids; internal to the roof sources.

#include <algorithm>
#include <cmath>

namespace ts2::content::roofmath {

// Interpolates inside one grid cell split along its anti-diagonal (odd) or main diagonal (even).
template <class H>
float interpolateCell(const H& h, int row, int col, float fx, float fy, bool odd) {
    if (odd) {
        if (fx + fy <= 1.0f) {
            const float h00 = h(row, col);
            return h00 + fx * (h(row, col + 1) - h00) + fy * (h(row + 1, col) - h00);
        }
        const float h11 = h(row + 1, col + 1);
        return h11 + (1.0f - fx) * (h(row + 1, col) - h11) + (1.0f - fy) * (h(row, col + 1) - h11);
    }
    const float h00 = h(row, col);
    if (fx <= fy) {
        const float h10 = h(row + 1, col);
        return h00 + fy * (h10 - h00) + fx * (h(row + 1, col + 1) - h10);
    }
    const float h01 = h(row, col + 1);
    return h00 + fx * (h01 - h00) + fy * (h(row + 1, col + 1) - h01);
}

inline float roofLift(float slope) { return slope < 0.499f ? 0.5f - slope : 0.0f; }

// The cell index of a grid coordinate clamped to 0 .. count - 2; a NaN counts as 0.
inline int clampedCell(float v, int count) {
    if (!(v == v)) return 0;
    const float f = std::clamp(std::floor(v), -1.0e6f, 1.0e6f);
    return std::clamp(static_cast<int>(f), 0, std::max(count - 2, 0));
}

} // namespace ts2::content::roofmath
