// Axis-aligned roof grids: the half-tile samples of the plain and pagoda kinds, and the heights
// the lot simulation, the lot shadow and the roof meshes read from them.

#include "content/roof_shapes.hpp"
#include "content/roof_math.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::content {

using namespace roofmath;

namespace {

bool finiteWithin(float v) { return std::isfinite(v) && std::fabs(v) <= 256.0f; }

} // namespace

// The bound also limits the grid: with half-tile eaves a side from -256 to 256 gives at most (513
// * 2) + 1 = 1027 samples. The negated tests further on don't have to deal with NaN corners for
// this reason.
bool roofNumbersValid(const Roof& roof) {
    return finiteWithin(roof.x1) && finiteWithin(roof.y1) && finiteWithin(roof.x2) && finiteWithin(roof.y2) &&
           finiteWithin(roof.slope);
}

// Builds the samples in steps of one per half tile; RoofGrid::height turns them into heights
// later. Gives nothing for an unknown kind, a pagoda kind without tuning, numbers out of bounds or
// a grid without a single cell.
std::optional<RoofGrid> roofGrid(const Roof& roof, float base, const PagodaTuning* tuning) {
    RoofGrid g;
    switch (roof.kind) {
    case 3:
    case 4:
    case 17: g.rule = 0; break;
    case 5:
    case 16: g.rule = 1; break;
    case 2: g.rule = 2; break;
    case 1:
    case 18: g.rule = 3; break;
    case 6: g.rule = 4; break;
    default: return std::nullopt;
    }
    const bool pagoda = roof.kind >= 16;
    if (pagoda && tuning == nullptr) return std::nullopt;
    if (!roofNumbersValid(roof)) return std::nullopt;
    g.kind = static_cast<int>(roof.kind);
    g.recordId = roof.id;
    g.level = roof.level;
    g.minX = std::min(roof.x1, roof.x2);
    g.maxX = std::max(roof.x1, roof.x2);
    g.minY = std::min(roof.y1, roof.y2);
    g.maxY = std::max(roof.y1, roof.y2);
    const float dx = std::fabs(roof.x2 - roof.x1);
    const float dy = std::fabs(roof.y2 - roof.y1);
    // True when the ridge of a two-sided roof runs along x. On a roof 6 wide in x and 4 in y, kind
    // 4 gets its ridge along x, the longer side, and kind 3 along y.
    g.alongX = roof.kind == 3 ? dx < dy : dx >= dy;
    const bool oneSided = g.rule == 2 || g.rule == 3;
    if (oneSided) {
        g.longerY = dx < dy;
        // The side the roof rises to: 0 min x, 1 max x, 2 min y, 3 max y. It rises across the
        // shorter side, from the first corner towards the second; a square roof rises along y.
        g.direction = g.longerY ? (roof.x2 >= roof.x1 ? 1 : 0) : (roof.y2 >= roof.y1 ? 3 : 2);
    } else {
        g.longerY = g.alongX;
        g.direction = -1;
    }

    float ex = 0.5f, ey = 0.5f;
    if (pagoda) {
        ex = tuning->pagodaEaveX.value_or(1.5f);
        ey = tuning->pagodaEaveY.value_or(1.5f);
    }
    g.originX = g.minX - ex;
    g.originY = g.minY - ey;
    // The high side has no eave. The origin already includes the eave on the low end, so clearing
    // ex or ey now removes just the one at the far end. For x from 2 to 6 and direction 1 the grid
    // runs from 1.5 to 6, which is 10 columns.
    switch (g.direction) {
    case 0: g.originX = g.minX; break;
    case 1: ex = 0; break;
    case 2: g.originY = g.minY; break;
    case 3: ey = 0; break;
    default: break;
    }
    const long columns = std::lround((g.maxX + ex - g.originX) * 2.0f) + 1;
    const long rows = std::lround((g.maxY + ey - g.originY) * 2.0f) + 1;
    if (columns < 2 || rows < 2) return std::nullopt;
    g.columns = static_cast<int>(columns);
    g.rows = static_cast<int>(rows);
    // Kind 6 is cut flat at this step count, kept within 1 to 7. With 11 rows and 15 columns it is
    // 5 - 1 = 4, one step below the peak of 5 that a full hip would reach.
    g.cap = std::max(std::min(std::min(g.rows / 2, g.columns / 2) - 1, 7), 1);
    g.slope = roof.slope > 0 ? roof.slope : 0.5f;
    g.base = base;

    const int C = g.columns, R = g.rows;
    g.samples.resize(static_cast<std::size_t>(C) * static_cast<std::size_t>(R));
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            // Steps from the low edge: counted from one side when the roof rises along this axis,
            // else from the nearer of both sides. The minimum of acrossX and acrossY below then
            // forms the hips where two slopes meet.
            const int acrossX = g.direction == 0 ? C - 1 - j : g.direction == 1 ? j : std::min(j, C - 1 - j);
            const int acrossY = g.direction == 2 ? R - 1 - i : g.direction == 3 ? i : std::min(i, R - 1 - i);
            float v = 0;
            switch (g.rule) {
            case 0: v = static_cast<float>(g.alongX ? acrossY : acrossX); break;
            case 1:
            case 2: v = static_cast<float>(std::min(acrossX, acrossY)); break;
            case 4: v = static_cast<float>(std::min({acrossX, acrossY, g.cap})); break;
            default: {
                const int steps = g.direction == 0   ? C - 1 - j
                                  : g.direction == 1 ? j
                                  : g.direction == 2 ? R - 1 - i
                                                     : i;
                v = 0.08f + static_cast<float>(steps);
                break;
            }
            }
            g.samples[static_cast<std::size_t>(i) * C + j] = v;
        }
    g.topSample = 0;
    for (const float v : g.samples) g.topSample = std::max(g.topSample, v);

    if (pagoda) {
        // The plain step counts are kept beside the curved profile that replaces them, and
        // topSample has to be found anew because the profile has other values.
        g.linearSamples = std::move(g.samples);
        if (roof.kind == 16) g.samples = pagodaHipProfile(C, R, false, *tuning);
        else if (roof.kind == 17) g.samples = pagodaGableProfile(C, R, g.alongX, false, *tuning);
        else g.samples = pagodaShedProfile(C, R, !g.longerY, g.direction == 1, g.direction == 3, false, *tuning);
        g.topSample = 0;
        for (const float v : g.samples) g.topSample = std::max(g.topSample, v);
    }
    return g;
}

float RoofGrid::height(int row, int column, int layer) const {
    // With a half-tile eave sample 1 lies over the wall line. At slope 0.3 the lift is 0.2, so
    // that sample stands 0.3 + 0.2 = 0.5 above the base, the same as at slope 0.5. The layer must
    // be a valid index of kRoofLayerDepth.
    return slope * sample(row, column) + roofLift(slope) + base - kRoofLayerDepth[static_cast<std::size_t>(layer)];
}

bool RoofGrid::contains(float x, float y) const { return originX <= x && x <= farX() && originY <= y && y <= farY(); }

bool RoofGrid::onEave(float x, float y) const {
    return contains(x, y) && !(minX <= x && x <= maxX && minY <= y && y <= maxY);
}

float RoofGrid::heightAt(float x, float y, int fromLevel) const {
    // From a lower level the outer half tile of the grid doesn't count. The negated test below
    // also sends NaN to kRoofOutside before the casts to int.
    const float m = fromLevel < level ? 0.5f : 0.0f;
    if (!(x >= originX + m && x <= farX() - m && y >= originY + m && y <= farY() - m)) return kRoofOutside;
    const float X = (x - originX) * 2.0f, Y = (y - originY) * 2.0f;
    const float fc = std::floor(X), fr = std::floor(Y);
    const int col = static_cast<int>(fc), row = static_cast<int>(fr);
    // A point on the last row or column has the fraction 0 there, so the 0 given for a neighbour
    // past the grid carries no weight.
    const auto h = [&](int r, int c) { return r >= 0 && r < rows && c >= 0 && c < columns ? height(r, c, 0) : 0.0f; };
    return interpolateCell(h, row, col, X - fc, Y - fr, ((row + col) & 1) != 0);
}

// Has a height for points outside too: the cell is clamped but the fractions are not, so the slope
// of the edge cell runs on. X = -2 uses cell 0 with the fraction -2.
float RoofGrid::heightClamped(float x, float y) const {
    const float X = (x - originX) * 2.0f, Y = (y - originY) * 2.0f;
    // Far outside points only need a finite cell before the clamp.
    const int col = clampedCell(X, columns);
    const int row = clampedCell(Y, rows);
    const auto h = [&](int r, int c) { return height(r, c, 0); };
    // Adding the doubled origin ties the diagonal pattern to the lot and not to the grid's corner,
    // so for origins on half tiles a lot cell is split the same way in each grid. heightAt counts
    // from the grid's corner instead.
    const long parity = row + col + std::lround(2.0f * originX) + std::lround(2.0f * originY);
    return interpolateCell(h, row, col, X - static_cast<float>(col), Y - static_cast<float>(row), (parity & 1) != 0);
}

// Lists the upright sides with their outward directions: the high side of a one-sided roof, also
// both flanks for rule 3, and the two ridge ends for rule 0. Rules 1 and 4 slope on all sides and
// get none. The rise is per tile, two samples, hence twice the slope.
RoofShape roofShapeFromGrid(float base, const Roof& roof, RoofGrid grid) {
    (void)roof;
    RoofShape shape;
    shape.base = base;
    shape.rise = grid.slope * 2.0f;
    shape.thickness = grid.height(0, 0, 0) - grid.height(0, 0, 2);
    const float x0 = grid.minX, x1 = grid.maxX, y0 = grid.minY, y1 = grid.maxY;
    const GableEdge sideMinX{x0, y0, x0, y1, -1, 0}, sideMaxX{x1, y0, x1, y1, 1, 0};
    const GableEdge sideMinY{x0, y0, x1, y0, 0, -1}, sideMaxY{x0, y1, x1, y1, 0, 1};
    auto& edges = shape.gableEdges;
    if (grid.rule == 2 || grid.rule == 3) {
        switch (grid.direction) {
        case 0: edges.push_back(sideMinX); break;
        case 1: edges.push_back(sideMaxX); break;
        case 2: edges.push_back(sideMinY); break;
        default: edges.push_back(sideMaxY); break;
        }
    }
    if (grid.rule == 3) {
        if (grid.direction == 2 || grid.direction == 3) {
            edges.push_back(sideMinX);
            edges.push_back(sideMaxX);
        } else {
            edges.push_back(sideMinY);
            edges.push_back(sideMaxY);
        }
    } else if (grid.rule == 0) {
        if (grid.alongX) {
            edges.push_back(sideMinX);
            edges.push_back(sideMaxX);
        } else {
            edges.push_back(sideMinY);
            edges.push_back(sideMaxY);
        }
    }
    // Moved last, since the lines above still read the grid.
    shape.grid = std::move(grid);
    return shape;
}

// The two operations every roof shape offers: the top at a point and the split points of a segment.

float RoofShape::topAt(float x, float y) const {
    if (grid) return grid->heightClamped(x, y);
    if (diagonal) return diagonal->heightClamped(x, y);
    if (planes.empty()) return 1e9f;
    float lowest = 0;
    bool first = true;
    // Each plane rises from its own edge, and the lowest one is the surface. With planes rising by
    // 1 per tile inwards from x = 0 and x = 4, the point x = 1 gets 1 and 3, so the top is 1.
    for (const RoofPlane& p : planes) {
        const float h = base + rise * ((x - p.px) * p.nx + (y - p.py) * p.ny);
        if (first || h < lowest) lowest = h;
        first = false;
    }
    return lowest;
}

// The points are fractions of the way from a to b, sorted, with 0 and 1 included. Equal values are
// not merged: a segment through a grid corner can list the same fraction for both axes.
std::vector<float> RoofShape::splitPoints(std::array<float, 2> a, std::array<float, 2> b) const {
    if (diagonal) return diagonal->splitPoints({a[0], a[1]}, {b[0], b[1]});
    std::vector<float> out{0.0f, 1.0f};
    const auto add = [&](float t) {
        if (t > 0.0001f && t < 0.9999f) out.push_back(t);
    };
    if (grid) {
        for (int axis = 0; axis < 2; ++axis) {
            const float from = a[static_cast<std::size_t>(axis)], to = b[static_cast<std::size_t>(axis)];
            if (!(std::fabs(to - from) >= 1e-6f)) continue;
            const float origin = axis == 0 ? grid->originX : grid->originY;
            const float lo = std::min(from, to), hi = std::max(from, to);
            // Numbers of the first and last sample line between the ends. From 2.2 to 3.1 with
            // origin 1.5 they are 2 and 3, the lines at 2.5 and 3.0, which give the fractions 0.33
            // and 0.89.
            const float kLo = std::ceil((lo - origin) * 2), kHi = std::floor((hi - origin) * 2);
            if (!(kHi - kLo <= 65536)) continue;
            for (float k = kLo; k <= kHi; k += 1) add((origin + k * 0.5f - from) / (to - from));
        }
    } else {
        for (std::size_t i = 0; i < planes.size(); ++i)
            for (std::size_t j = i + 1; j < planes.size(); ++j) {
                const auto h = [&](const RoofPlane& p, std::array<float, 2> q) {
                    return base + rise * ((q[0] - p.px) * p.nx + (q[1] - p.py) * p.ny);
                };
                const float dA = h(planes[i], a) - h(planes[j], a), dB = h(planes[i], b) - h(planes[j], b);
                if (!(std::fabs(dB - dA) > 1e-6f)) continue;
                // The height difference of two planes changes evenly along the segment, so it is
                // zero at dA / (dA - dB): 1 at a and -3 at b give 0.25. With equal signs the
                // result lies outside 0 to 1 and add drops it.
                add(dA / (dA - dB));
            }
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace ts2::content
