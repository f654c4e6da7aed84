// Curved slopes and upturned corners of the pagoda roof kinds. The curve arithmetic runs in double
// in the order written and the samples are stored as floats, so the heights match the game's.

#include "content/roof_shapes.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::content {

namespace {

// n must be at least 1, or the bounds given to std::clamp would be reversed; the callers ensure
// this when they size their profiles.
int clampIndex(long long value, int n) { return static_cast<int>(std::clamp<long long>(value, 0, n - 1)); }

// Samples are stored row by row: with 5 columns, row 2 and column 3 give index 13. Widening before
// the multiplication avoids int overflow.
std::size_t at(int columns, int row, int column) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
}

// Writes one value to a sample and its three mirror positions.
void writeMirrored(std::vector<float>& s, int columns, int rows, int i, int j, float value) {
    // On the middle line of an odd count the mirror positions coincide and the same sample is
    // simply written again.
    s[at(columns, i, j)] = value;
    s[at(columns, i, columns - 1 - j)] = value;
    s[at(columns, rows - 1 - i, j)] = value;
    s[at(columns, rows - 1 - i, columns - 1 - j)] = value;
}

} // namespace

// Computes the slope once as a profile over the distance from the eave, then gives each sample the
// height for its distance to the nearer of two opposite edges. The opposite edges are the first
// and last row when acrossRows is set, otherwise the first and last column.
std::vector<float> pagodaGableProfile(int columns, int rows, bool acrossRows, bool diagonal,
                                      const PagodaTuning& tuning) {
    // Negative sizes count as 0 and give an empty result, which also keeps the divisions by half
    // below away from zero.
    std::vector<float> samples(static_cast<std::size_t>(std::max(columns, 0)) *
                               static_cast<std::size_t>(std::max(rows, 0)));
    if (samples.empty()) return samples;
    const double half = static_cast<double>(acrossRows ? rows : columns) * 0.5;
    // Rounding up gives an odd width its middle line: 5 columns have half 2.5 and n 3, for
    // distances 0, 1 and 2.
    const int n = std::max(static_cast<int>(std::ceil(half)), 1);
    const double control = half - static_cast<double>(tuning.pagodaSlopeControlY) * half;
    // A quadratic Bezier curve from 0 at the eave to half at the ridge. A slope control of 0.5
    // makes it straight and a larger one makes it sag: half 4 with 0.75 gives control 1, and the
    // steps 0 to 3 rise 0, 0.625, 1.5 and 2.625.
    const auto q = [&](double t) { return (half - 2 * control) * t * t + 2 * control * t; };
    const double e = tuning.pagodaEaveY ? static_cast<double>(*tuning.pagodaEaveY) : 3.0;
    const double u = diagonal ? e / half : 2 * e / half;
    // Moves the curve so that it passes height 1 at 2 * e samples from the eave, or 1.4 at e
    // samples on a diagonal roof. With half 12, e 3 and a straight slope, q(0.5) is 6, the shift
    // is -5 and step 6 lands on 1.
    const double shift = (diagonal ? 1.4 : 1.0) - q(u);
    std::vector<double> profile(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) profile[static_cast<std::size_t>(k)] = q(k / half) + shift;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            const int d = acrossRows ? std::min(i, rows - 1 - i) : std::min(j, columns - 1 - j);
            samples[at(columns, i, j)] = static_cast<float>(profile[static_cast<std::size_t>(clampIndex(d, n))]);
        }
    return samples;
}

// Each sample takes its height from the distance to the nearest of all four edges. The corners are
// then raised, and finally the whole roof is shifted. One quarter is computed and mirrored to the
// others.
std::vector<float> pagodaHipProfile(int columns, int rows, bool diagonal, const PagodaTuning& tuning) {
    std::vector<float> s(static_cast<std::size_t>(std::max(columns, 0)) * static_cast<std::size_t>(std::max(rows, 0)));
    if (s.empty()) return s;
    const double half = static_cast<double>(std::min(columns, rows)) * 0.5;
    const int n = std::max(static_cast<int>(std::ceil(half)), 1);
    // The curve runs from 1 at the edge to half at the top. Adding and subtracting 1 rounds in
    // double, so simplifying it away could change the last bits of the heights.
    const double control2 = 2 * ((half - static_cast<double>(tuning.pagodaSlopeControlY) * half + 1) - 1);
    std::vector<double> profile(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double r = k / half;
        profile[static_cast<std::size_t>(k)] = (half - 1 - control2) * r * r + control2 * r + 1;
    }
    const int halfRows = rows / 2, halfColumns = columns / 2;
    // With an even count the loop goes one line past the middle: in a 6 by 6 roof row 3 mirrors
    // onto row 2, and clamping the distance to 2 gives both the same height.
    for (int i = 0; i <= halfRows; ++i)
        for (int j = 0; j <= halfColumns; ++j)
            writeMirrored(s, columns, rows, i, j,
                          static_cast<float>(profile[static_cast<std::size_t>(clampIndex(std::min(i, j), n))]));

    // The corners turn up over the first few steps.
    if (rows > 2 || columns > 2) {
        const double x = half > 19.5 ? 19.5 : half - 6.5;
        // For half 10, x is 3.5, reach is about 2.23 and steps about 4.46, so four profile entries
        // are replaced. The plain slope is already in the samples, so the profile can be reused
        // here.
        const double reach = std::min((0.25 - x * 0.07692307978868484 * 0.1) * half, 4.0);
        const double steps = std::min(2 * reach, 7.0);
        const int flared = std::min(static_cast<int>(steps), n);
        for (int k = 0; k < flared; ++k) {
            const double v = k / steps;
            profile[static_cast<std::size_t>(k)] = (reach - 1 - control2) * v * v + control2 * v + 1;
        }
        for (int k = 0; k <= halfRows && k < steps; ++k)
            for (int l = 0; l <= halfColumns && l < steps; ++l) {
                // The replaced profile is read backwards, highest at the corner itself. With steps
                // 4.46 the corner reads entry 3, and a distance of 4 gives -0.54, which truncates
                // to 0.
                const double value = profile[static_cast<std::size_t>(
                    clampIndex(static_cast<long long>(steps - std::max(k, l) - 1), n))];
                const double current = s[at(columns, k, l)];
                // The flare raises the roof where it is higher and otherwise leaves it alone,
                // except close to the seam: a flare of 1.95 against a roof of 2.0 is blended to
                // 1.975.
                if (value >= current) writeMirrored(s, columns, rows, k, l, static_cast<float>(value));
                else if (current - value < 0.1)
                    writeMirrored(s, columns, rows, k, l, static_cast<float>((value + current) / 2));
            }
    }

    // The eave is lifted so that the roof meets its walls at the usual height.
    const double e = tuning.pagodaEaveX ? static_cast<double>(*tuning.pagodaEaveX) : 3.0;
    const long long total = static_cast<long long>(columns) * rows;
    // Picks the sample 2 * e columns into the middle row: 24 by 24 with e 3 gives 288 + 6 = 294.
    // On a narrow roof the index can run into later rows, and the clamp keeps it inside the array.
    const double eaveSample = s[static_cast<std::size_t>(
        std::clamp<long long>(static_cast<long long>(2 * e + static_cast<double>(columns) * halfRows), 0, total - 1))];
    double shift = diagonal ? 1 - 0.35 * eaveSample : 1 - eaveSample;
    if (!diagonal) {
        const float edge = s[at(columns, halfRows, 0)];
        if (edge < 0) shift = -static_cast<double>(edge);
    }
    for (float& value : s) value = static_cast<float>(value + shift);
    return s;
}

// One slope rises across the full width instead of half of it, so the distance is counted from the
// low side alone.
std::vector<float> pagodaShedProfile(int columns, int rows, bool acrossRows, bool highAtFarColumn, bool highAtFarRow,
                                     bool diagonal, const PagodaTuning& tuning) {
    std::vector<float> s(static_cast<std::size_t>(std::max(columns, 0)) * static_cast<std::size_t>(std::max(rows, 0)));
    if (s.empty()) return s;
    const int n = std::max(acrossRows ? rows : columns, 1);
    const double nd = n;
    const double control = nd - static_cast<double>(tuning.pagodaSlopeControlY) * nd;
    const auto q = [&](double t) { return (nd - 2 * control) * t * t + 2 * control * t; };
    const double e = tuning.pagodaEaveY ? static_cast<double>(*tuning.pagodaEaveY) : 3.0;
    // The straight roof again passes height 1 at 2 * e samples; the diagonal one starts at 1.5,
    // because q(0) is 0.
    const double shift = diagonal ? 1.5 : 1 - q(2 * e / nd);
    std::vector<double> profile(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) profile[static_cast<std::size_t>(k)] = q(k / nd) + shift;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            // Only the flag for the chosen direction is read. With 4 columns and the high side at
            // column 0, that column gets distance 3.
            const int d = acrossRows ? (highAtFarRow ? i : rows - 1 - i) : (highAtFarColumn ? j : columns - 1 - j);
            s[at(columns, i, j)] = static_cast<float>(profile[static_cast<std::size_t>(clampIndex(d, n))]);
        }
    return s;
}

} // namespace ts2::content
