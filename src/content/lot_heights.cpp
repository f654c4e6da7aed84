/*
 * Answers height queries over a lot's corner grid: at whole corners, between them and as a finer
 * sample mesh. The other queries all end in at, which reads a stored corner or works one out from
 * the storey rule and tells its caller which it was. blended uses that answer to leave worked-out
 * corners aside, while nearest, interpolated and subdivided take both kinds. A Heights made from a
 * shared pointer owns its grid, but one from fromLot only points into the lot.
 */
#include "content/lot_heights.hpp"

#include "content/lot.hpp"
#include "diagnostics/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ts2::content {

namespace {

// Points this far out lie on no lot; keeping them out keeps the corner arithmetic in int range.
constexpr float kFarAway = 1.0e7f;

// NaN fails this comparison as infinity does, so neither reaches the float to int conversions,
// which are undefined for them.
bool usableCoordinate(float v) { return std::fabs(v) < kFarAway; }

// More samples than this would be a damaged grid, never a lot.
constexpr std::uint64_t kMaxSubdividedSamples = std::uint64_t(1) << 26;

const lotrecords::LevelGrid* asHeightGrid(const lotrecords::LevelGrid* grid) {
    return grid != nullptr && grid->bytesPerCell == 4 ? grid : nullptr;
}

} // namespace

// owner_ is declared before grid_ and so is set first; with the members swapped, grid_ would be
// taken from a still empty pointer. A grid with another cell size stays owned but leaves grid_
// null.
Heights::Heights(std::shared_ptr<const lotrecords::LevelGrid> grid)
    : owner_(std::move(grid)), grid_(asHeightGrid(owner_.get())) {}

const lotrecords::LevelGrid* heightGridOf(const Lot& lot) {
    const auto it = lot.levelGrids.find(kHeightGridKey);
    return it == lot.levelGrids.end() ? nullptr : asHeightGrid(&it->second);
}

Heights Heights::fromLot(const Lot& lot) {
    Heights heights;
    heights.grid_ = heightGridOf(lot);
    return heights;
}

float Heights::at(int level, int x, int y, bool& exact) const {
    if (grid_ != nullptr && grid_->contains(level, x, y)) {
        exact = true;
        return grid_->floatAt(level, x, y, 0);
    }
    exact = false;
    // Only levels above the top one build on stored heights: with levels 0 to 2 stored and 5.5 at
    // the top corner, level 4 gives 5.5 + 2 * 3.0 = 11.5. A corner outside the grid falls through
    // to the flat level * 3.0.
    if (grid_ != nullptr && grid_->levelCount > 0) {
        const int top = int(grid_->levelCount - 1);
        if (level > top && grid_->contains(top, x, y))
            return grid_->floatAt(top, x, y, 0) + float(level - top) * kStoreyHeight;
    }
    return float(level) * kStoreyHeight;
}

float Heights::nearest(int level, float x, float y) const {
    if (!usableCoordinate(x) || !usableCoordinate(y)) return float(level) * kStoreyHeight;
    return at(level, int(std::lround(x)), int(std::lround(y)));
}

float Heights::interpolated(int level, float x, float y) const {
    if (!usableCoordinate(x) || !usableCoordinate(y)) return float(level) * kStoreyHeight;
    // floor, unlike a cast, keeps the fraction between 0 and 1 left of zero too: x = -0.25 gives
    // x0 = -1 and fx = 0.75.
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const int x0 = int(fx0);
    const int y0 = int(fy0);
    const float fx = x - fx0;
    const float fy = y - fy0;
    const float h00 = at(level, x0, y0);
    const float h10 = at(level, x0 + 1, y0);
    const float h01 = at(level, x0, y0 + 1);
    const float h11 = at(level, x0 + 1, y0 + 1);
    return (1.0f - fy) * ((1.0f - fx) * h00 + fx * h10) + fy * ((1.0f - fx) * h01 + fx * h11);
}

float Heights::blended(int level, float x, float y) const {
    if (!usableCoordinate(x) || !usableCoordinate(y)) return float(level) * kStoreyHeight;
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const int x0 = int(fx0);
    const int y0 = int(fy0);
    const float fx = x - fx0;
    const float fy = y - fy0;
    float sum = 0.0f;
    float weights = 0.0f;
    for (int dx = 0; dx < 2; ++dx) {
        for (int dy = 0; dy < 2; ++dy) {
            bool exact = false;
            const float h = at(level, x0 + dx, y0 + dy, exact);
            if (!exact) continue;
            const float w = (dx != 0 ? fx : 1.0f - fx) * (dy != 0 ? fy : 1.0f - fy);
            if (w > 0.0f) {
                sum += w * h;
                weights += w;
            }
        }
    }
    // Dividing by the weights found keeps the height undiluted where corners are missing: at fx =
    // 0.25 and fy = 0 with just the dx = 0 corners stored, 0.75 * h / 0.75 gives h.
    if (weights > 0.0f) return sum / weights;
    // Reached when no stored corner has weight. Truncation moves toward zero, so x = -1.5 now
    // tries columns -1 and 0 where floor tried -2 and -1; the stored corners count equally.
    const int tx = int(std::trunc(x));
    const int ty = int(std::trunc(y));
    float total = 0.0f;
    int count = 0;
    for (int dx = 0; dx < 2; ++dx) {
        for (int dy = 0; dy < 2; ++dy) {
            bool exact = false;
            const float h = at(level, tx + dx, ty + dy, exact);
            if (exact) {
                total += h;
                ++count;
            }
        }
    }
    return count > 0 ? total / float(count) : float(level) * kStoreyHeight;
}

std::vector<float> Heights::subdivided(int level, unsigned n, std::optional<float> waterLevel) const {
    if (grid_ == nullptr || grid_->sizeX <= 1 || grid_->sizeY <= 1 || n == 0) return {};
    const std::uint64_t w = grid_->sizeX;
    const std::uint64_t h = grid_->sizeY;
    const std::uint64_t sx = std::uint64_t(n) * (w - 1) + 1;
    const std::uint64_t sy = std::uint64_t(n) * (h - 1) + 1;
    if (sx * sy > kMaxSubdividedSamples) {
        log::warnOnce(fmt::format("lot heights: a grid of {} x {} samples is too large to draw", sx, sy), __FILE__,
                      __LINE__);
        return {};
    }
    const std::size_t X = std::size_t(sx);
    const std::size_t Y = std::size_t(sy);
    const int lastX = int(w - 1);
    const int lastY = int(h - 1);
    std::vector<float> out(X * Y);
    for (std::size_t i = 0; i < X; ++i) {
        const int c = int(i / n);
        const float u = float(i % n) / float(n);
        const int c0 = std::min(c, lastX);
        const int c1 = std::min(c + 1, lastX);
        for (std::size_t j = 0; j < Y; ++j) {
            const int r = int(j / n);
            const float v = float(j % n) / float(n);
            const int r0 = std::min(r, lastY);
            const int r1 = std::min(r + 1, lastY);
            const float h00 = at(level, c0, r0);
            const float h10 = at(level, c1, r0);
            const float h01 = at(level, c0, r1);
            const float h11 = at(level, c1, r1);
            out[i * Y + j] = (1.0f - v) * ((1.0f - u) * h00 + u * h10) + v * ((1.0f - u) * h01 + u * h11);
        }
    }
    if (!waterLevel || X < 3 || Y < 3) return out;

    const float limit = *waterLevel + 0.6f;
    std::vector<std::size_t> marked;
    // Border samples are never marked, so the 3 x 3 neighbourhood read below stays inside the
    // array. The choice is made once, from the heights before smoothing.
    for (std::size_t i = 1; i + 1 < X; ++i)
        for (std::size_t j = 1; j + 1 < Y; ++j)
            if (limit > out[i * Y + j]) marked.push_back(i * Y + j);
    if (marked.empty()) return out;
    std::vector<float> before = out;
    for (int pass = 0; pass < 24; ++pass) {
        // Each pass averages from a copy of the previous one, so the order of marked does not
        // matter. Unmarked samples keep their height and anchor the slope around them.
        before = out;
        for (const std::size_t k : marked) {
            float sum = 0.0f;
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj)
                    sum += before[std::size_t(std::ptrdiff_t(k) + di * std::ptrdiff_t(Y) + dj)];
            out[k] = sum / 9.0f;
        }
    }
    return out;
}

} // namespace ts2::content
