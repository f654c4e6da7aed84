// Roofs on a rectangle turned by 45 degrees: their corners, quarter-step samples, covered tiles
// and heights.

#include "content/roof_math.hpp"
#include "content/roof_shapes.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::content {

using namespace roofmath;

namespace {

// One over the square root of two. It turns the length of a 45-degree edge into whole diagonal
// steps: an edge from (0, 0) to (4, 4) gives 4.
constexpr float kStep = 0.70710677f;
constexpr std::size_t kMaxCoveredTiles = 65536;

float roundEven(float v) { return std::nearbyint(v); } // the default rounding mode: ties to even

float distance(float ax, float ay, float bx, float by) { return std::hypot(bx - ax, by - ay); }

// Kinds 19 to 21 share the orientation rules and the straight-sided samples of the plain kind
// returned here; their curved profile is applied afterwards.
int baseKind(int kind) {
    switch (kind) {
    case 19: return 12;
    case 20: return 10;
    case 21: return 13;
    default: return kind;
    }
}

} // namespace

// Finds the four corners from two opposite ones, decides which way the ridge or slope runs, pushes
// the corners out for the eaves, then fills the samples and lists the tiles. Gives none for kinds
// it doesn't handle, invalid numbers or an oversized roof.
std::optional<DiagonalRoofGrid> diagonalRoofGrid(const Roof& roof, float base, const PagodaTuning& tuning) {
    const int kind = static_cast<int>(roof.kind);
    if (!((kind >= 10 && kind <= 14) || (kind >= 19 && kind <= 21))) return std::nullopt;
    if (!roofNumbersValid(roof)) return std::nullopt;
    const int plain = baseKind(kind);
    using P = DiagonalRoofGrid::Point;

    // The low point comes first along the axis of the larger difference; on a tie the second is low.
    const P first{roof.x1, roof.y1}, second{roof.x2, roof.y2};
    const bool alongXAxis = std::fabs(roof.x2 - roof.x1) >= std::fabs(roof.y2 - roof.y1);
    const bool firstLow = alongXAxis ? roof.x1 < roof.x2 : roof.y1 < roof.y2;
    const P low = firstLow ? first : second;
    const P high = firstLow ? second : first;
    const float a = low.x, b = low.y, c = high.x, d = high.y;
    // The other two corners lie where the 45-degree lines through low and high cross. Low (0, 0)
    // and high (4, 2) give p3 = (1, -1) and p4 = (3, 3).
    const P p3{(a + b + c - d) / 2, (a + b - c + d) / 2};
    const P p4{(a - b + c + d) / 2, (b - a + c + d) / 2};
    DiagonalRoofGrid g;
    g.kind = kind;
    g.recordId = roof.id;
    g.level = roof.level;
    g.base = base;
    g.slope = roof.slope > 0 ? roof.slope : 0.5f;
    P west, south, east, north;
    // The given corners are west and east when they differ more in x, otherwise south and north.
    // The computed pair is then sorted into the two remaining places.
    if (c - a >= d - b) {
        west = low;
        east = high;
        south = p3.y <= p4.y ? p3 : p4;
        north = p3.y <= p4.y ? p4 : p3;
    } else {
        south = low;
        north = high;
        west = p3.x <= p4.x ? p3 : p4;
        east = p3.x <= p4.x ? p4 : p3;
    }
    // Kept from before the eaves are added, because roofShapeFromDiagonal() puts the gable edges
    // on these corners.
    g.westBefore = west;
    g.southBefore = south;
    g.eastBefore = east;
    g.northBefore = north;

    // Side lengths in diagonal steps, measured with each corner one tile further out. For the
    // corners (0, 0), (1, -1), (4, 2) and (3, 3), se is 4 and sw is 2.
    const float se = roundEven(kStep * distance(south.x, south.y - 1, east.x + 1, east.y));
    const float sw = roundEven(kStep * distance(south.x, south.y - 1, west.x - 1, west.y));
    // Kinds 11 and 14 run along the shorter side, the others along the longer one. On a tie the
    // others run along the columns.
    g.alongColumns = (plain == 11 || plain == 14) ? se < sw : se >= sw;
    // These use the roof's points in their given order, not low and high, so swapping the two
    // points turns a one-sided slope round.
    g.towardNorthEast = ((roof.y2 - roof.y1) + (roof.x2 - roof.x1)) / 2 >= 0;
    g.towardNorthWest = ((roof.y2 - roof.y1) - (roof.x2 - roof.x1)) / 2 >= 0;

    if (kind <= 14) {
        west.x -= 1;
        east.x += 1;
        south.y -= 1;
        north.y += 1;
    } else if (kind == 19 || kind == 20) {
        const float v = 2 * tuning.diagonalPagodaEaveX.value_or(1.5f);
        const float w = 2 * tuning.diagonalPagodaEaveY.value_or(1.5f);
        west.x -= v;
        east.x += v;
        south.y -= w;
        north.y += w;
    } else {
        // A one-sided slope gets eaves on three sides only. When both eave values are equal, the
        // corners of the high edge just slide along its own line: in the first case west moves by
        // (-U, -U) and north by (V, V), so that edge gets longer but no further out.
        const float U = tuning.diagonalPagodaEaveX.value_or(1.5f);
        const float V = tuning.diagonalPagodaEaveY.value_or(1.5f);
        if (g.alongColumns && g.towardNorthWest) {
            west.x -= U, west.y -= U;
            south.y -= 2 * V;
            east.x += 2 * U;
            north.x += V, north.y += V;
        } else if (g.alongColumns) {
            west.x -= 2 * U;
            south.x -= U, south.y -= V;
            east.x += U, east.y += V;
            north.y += 2 * V;
        } else if (g.towardNorthEast) {
            west.x -= 2 * U;
            south.y -= 2 * V;
            east.x += U, east.y -= V;
            north.x -= U, north.y += V;
        } else {
            west.x -= U, west.y += V;
            south.x += U, south.y -= V;
            east.x += 2 * U;
            north.y += 2 * V;
        }
    }
    g.west = west;
    g.south = south;
    g.east = east;
    g.north = north;

    const float W = roundEven(kStep * distance(south.x, south.y, east.x, east.y));
    const float B = roundEven(kStep * distance(south.x, south.y, west.x, west.y));
    // Written as a negated range so that a NaN is refused too, before the casts to int and the
    // allocation.
    if (!(W >= 0 && W <= 1024 && B >= 0 && B <= 1024)) return std::nullopt;
    // Four samples to a diagonal step plus the closing one: W = 4 gives 17 columns.
    g.columns = 4 * static_cast<int>(W) + 1;
    g.rows = 4 * static_cast<int>(B) + 1;

    const int C = g.columns, R = g.rows;
    g.samples.resize(static_cast<std::size_t>(C) * static_cast<std::size_t>(R));
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) {
            // i and j count samples from the south-east and south-west edges, X and Y from the
            // opposite ones. A minimum of these is the distance to the nearest eave: with 9 rows,
            // min(i, X) climbs from 0 to 4 at row 4 and falls back to 0.
            const int X = R - 1 - i, Y = C - 1 - j;
            float v = 0;
            switch (plain) {
            case 10:
            case 11: v = static_cast<float>(g.alongColumns ? std::min(i, X) : std::min(j, Y)); break;
            case 12: v = static_cast<float>(std::min({i, X, j, Y})); break;
            case 13:
                v = 0.08f +
                    static_cast<float>(g.alongColumns ? (g.towardNorthWest ? i : X) : (g.towardNorthEast ? j : Y));
                break;
            default:
                v = static_cast<float>(g.alongColumns ? std::min({i, X, g.towardNorthEast ? j : Y})
                                                      : std::min({j, Y, g.towardNorthWest ? i : X}));
                break;
            }
            g.samples[static_cast<std::size_t>(i) * C + j] = v;
        }
    if (kind >= 19) {
        // The straight samples are kept aside before the curved profile replaces them.
        g.linearSamples = std::move(g.samples);
        if (kind == 19) g.samples = pagodaHipProfile(C, R, true, tuning);
        else if (kind == 20) g.samples = pagodaGableProfile(C, R, g.alongColumns, true, tuning);
        else g.samples = pagodaShedProfile(C, R, g.alongColumns, g.towardNorthEast, g.towardNorthWest, true, tuning);
    }

    // The tiles under the roof, column by column.
    const float t = kind >= 19 ? 0.5f : 0.0f;
    // The tiles come from the two given corners, not from the ones pushed out for the eaves.
    const long hx = static_cast<long>(high.x - t), hy = static_cast<long>(high.y - t);
    const long lx = static_cast<long>(low.x + t), ly = static_cast<long>(low.y + t);
    // Halves go to the even neighbour: half(5) is 2 and half(7) is 4.
    const auto half = [](long v) { return static_cast<long>(std::nearbyint(static_cast<double>(v) / 2)); };
    long x = 0, startY = 0, topTurn = 0, bottomTurn = 0;
    if (hx - lx < hy - ly) {
        x = half(ly + hx + lx - hy);
        startY = half(hy + ly + lx - hx);
        topTurn = hx;
        bottomTurn = lx;
    } else {
        x = lx;
        startY = ly;
        topTurn = half(hx + hy + lx - ly);
        bottomTurn = half(ly + hx + lx - hy);
    }
    // Sweeps columns from the west corner. The top rises until the north corner's column and then
    // falls; the bottom does the reverse at the south corner, and the sweep ends once they cross.
    // Low (0, 0) and high (4, 2) turn at 3 and 1 and give columns of 1, 3, 3, 3 and 1 tiles.
    long top = startY, bottom = startY;
    while (bottom <= top && g.coveredTiles.size() < kMaxCoveredTiles) {
        for (long y = bottom; y <= top && g.coveredTiles.size() < kMaxCoveredTiles; ++y)
            g.coveredTiles.push_back({static_cast<int>(x), static_cast<int>(y)});
        ++x;
        top += x <= topTurn ? 1 : -1;
        bottom += x <= bottomTurn ? -1 : 1;
    }
    return g;
}

float DiagonalRoofGrid::height(int column, int row, int layer) const {
    if (column < 0 || row < 0 || column >= columns || row >= rows) return 0;
    // One sample step spans half of kStep in tiles and lifts the roof by kStep * slope, so the
    // roof rises 2 * slope per tile.
    return base + kStep * slope * sample(column, row) - kRoofLayerDepth[static_cast<std::size_t>(layer)];
}

float DiagonalRoofGrid::heightAt(float x, float y) const {
    // Inside the quadrilateral west - south - east - north, each corner pushed out by 0.01.
    const double px = x, py = y;
    const double q[4][2] = {
        {west.x - 0.01f, west.y}, {south.x, south.y - 0.01f}, {east.x + 0.01f, east.y}, {north.x, north.y + 0.01f}};
    for (int k = 0; k < 4; ++k) {
        const double* p0 = q[k];
        const double* p1 = q[(k + 1) % 4];
        const double cross = (p1[0] - p0[0]) * (py - p0[1]) - (p1[1] - p0[1]) * (px - p0[0]);
        if (!(cross >= 0)) return kRoofOutside; // the corners run counter-clockwise
    }
    // Turns the point into sample coordinates: U counts columns from the south corner towards
    // east, V rows towards west. A step of (0.25, 0.25) in tiles is one column.
    const float U = 2 * ((x - south.x) + (y - south.y));
    const float V = 2 * ((y - south.y) - (x - south.x));
    const float fc = std::floor(U), fr = std::floor(V);
    const int col = static_cast<int>(fc), row = static_cast<int>(fr);
    const float lift = roofLift(slope);
    const auto h = [&](int r, int c) {
        if (r < 0 || c < 0 || r >= rows || c >= columns) return 0.0f;
        return base - 0.42f + kStep * slope * sample(c, r) + lift;
    };
    return interpolateCell(h, row, col, U - fc, V - fr, ((col + row) & 1) != 0);
}

// Unlike heightAt(), this gives a height for points outside the roof as well. A grid less than two
// samples wide or deep has no cell to interpolate in, so its first sample stands for all.
float DiagonalRoofGrid::heightClamped(float x, float y) const {
    if (columns < 1 || rows < 1 || samples.empty()) return 0;
    if (columns < 2 || rows < 2) return height(0, 0, 0);
    const float U = 2 * ((x - south.x) + (y - south.y));
    const float V = 2 * ((y - south.y) - (x - south.x));
    const int col = clampedCell(U, columns), row = clampedCell(V, rows);
    const auto h = [&](int r, int c) { return height(c, r, 0); };
    return interpolateCell(h, row, col, U - static_cast<float>(col), V - static_cast<float>(row),
                           ((col + row) & 1) != 0);
}

// Returns the sorted fractions along a to b where the line crosses a cell edge or a cell diagonal.
// From the south corner to one tile east of it, the result is 0, 0.25, 0.5, 0.5, 0.5, 0.75 and 1;
// repeated values stay in.
std::vector<float> DiagonalRoofGrid::splitPoints(Point a, Point b) const {
    std::vector<float> out{0.0f, 1.0f};
    const auto quantities = [&](Point p) {
        const float sx = p.x - south.x, sy = p.y - south.y;
        // The first two are the column and row coordinates. Their sum and difference, 4 * sy and 4
        // * sx, are whole numbers along the cell diagonals.
        return std::array<float, 4>{2 * (sy + sx), 2 * (sy - sx), 4 * sy, 4 * sx};
    };
    const auto qa = quantities(a), qb = quantities(b);
    for (int k = 0; k < 4; ++k) {
        const float change = std::fabs(qb[k] - qa[k]);
        // Skips a quantity that hardly changes, which would make the division below blow up, and
        // one whose change is huge or NaN, which bounds the loop.
        if (!(change >= 1e-6f && change <= 4096.0f)) continue;
        const float lo = std::min(qa[k], qb[k]), hi = std::max(qa[k], qb[k]);
        for (float n = std::floor(lo) + 1; n < hi; n += 1) {
            const float t = (n - qa[k]) / (qb[k] - qa[k]);
            if (t > 1e-4f && t < 0.9999f) out.push_back(t);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

RoofShape roofShapeFromDiagonal(float base, DiagonalRoofGrid grid) {
    RoofShape shape;
    shape.base = base;
    shape.rise = grid.slope * 2;
    // Base and sample cancel out, leaving the difference between the depths of layers 2 and 0.
    shape.thickness = grid.height(0, 0, 0) - grid.height(0, 0, 2);
    using P = DiagonalRoofGrid::Point;
    const P w = grid.westBefore, s = grid.southBefore, e = grid.eastBefore, n = grid.northBefore;
    const float cx = (e.x + w.x) / 2, cy = (n.y + s.y) / 2;
    // Adds an edge with its outward unit direction. In a rectangle the line from the centre to the
    // middle of a side is perpendicular to that side, so no winding order is needed.
    const auto edge = [&](P p, P q) {
        float dx = (p.x + q.x) / 2 - cx, dy = (p.y + q.y) / 2 - cy;
        const float len = std::hypot(dx, dy);
        if (len > 0) dx /= len, dy /= len;
        shape.gableEdges.push_back({p.x, p.y, q.x, q.y, dx, dy});
    };
    const int plain = baseKind(grid.kind);
    // The sides across the run of the ridge or slope are open ends. Kind 12 slopes on all four
    // sides and gets none.
    if (plain == 10 || plain == 11 || plain == 13) {
        if (grid.alongColumns) edge(s, w), edge(e, n);
        else edge(s, e), edge(w, n);
    }
    // A one-sided slope is also open along its high edge, the one opposite the edge where the
    // samples start.
    if (plain == 13) {
        if (grid.alongColumns) grid.towardNorthWest ? edge(w, n) : edge(s, e);
        else grid.towardNorthEast ? edge(e, n) : edge(s, w);
    } else if (plain == 14) {
        if (grid.columns < grid.rows) grid.towardNorthEast ? edge(e, n) : edge(s, w);
        else grid.towardNorthWest ? edge(w, n) : edge(s, e);
    }
    // Moved last, since everything above still reads the grid.
    shape.diagonal = std::move(grid);
    return shape;
}

} // namespace ts2::content
