/*
 * Removes discs from floor polygons by repeated half-plane clipping. cutCorners takes one cut
 * after another, finds its disc with cutCentre, and passes each piece the disc may reach to
 * cutDisc, which slices along the chords of a 64-sided ring; the resulting pieces are the input
 * for the next cut. cutsByTile sorts cuts by the tiles around them, while cutEdge and cutAngle
 * derive a segment and a turn from the same corner and direction.
 */
#include "scene/corner_cuts.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene {

namespace {

// The factor 0.015625 is 1/64 of a full turn. Corners run counter-clockwise as k grows, so the
// disc lies to the left of the chord from k to k + 1; cutDisc depends on this.
std::array<float, 2> ringCorner(std::array<float, 2> centre, int k) {
    const float a = static_cast<float>(k) * 6.2831855f * 0.015625f;
    return {centre[0] + 2 * std::cos(a), centre[1] + 2 * std::sin(a)};
}

// Reads the stored unsigned value as signed, so 0xFFFFFFFF becomes -1.
int signedOf(std::uint32_t v) { return static_cast<int>(v); }

} // namespace

double polygonArea(const CutPolygon& p) {
    double s = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        s += static_cast<double>(a[0]) * b[1] - static_cast<double>(b[0]) * a[1];
    }
    return s / 2;
}

CutPolygon clipHalfPlane(const CutPolygon& polygon, std::array<float, 2> a, std::array<float, 2> b, bool keepLeft) {
    CutPolygon out;
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const auto side = [&](const std::array<float, 2>& p) {
        const float s = dx * (p[1] - a[1]) - dy * (p[0] - a[0]);
        return keepLeft ? s : -s;
    };
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& p = polygon[i];
        const auto& q = polygon[(i + 1) % n];
        const float sp = side(p), sq = side(q);
        if (sp >= 0) out.push_back(p);
        // The edge crosses the line only if its ends are on different sides, which also keeps the
        // divisor from being zero. With sp = 1 and sq = -3, t is 0.25, a quarter of the way from p
        // to q. Points on the line count as kept.
        if ((sp >= 0) != (sq >= 0)) {
            const float t = sp / (sp - sq);
            out.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
        }
    }
    return out;
}

std::vector<CutPolygon> cutDisc(const CutPolygon& polygon, std::array<float, 2> centre) {
    std::vector<CutPolygon> out;
    CutPolygon remaining = polygon;
    for (int k = 0; k < 64 && remaining.size() >= 3; ++k) {
        const auto a = ringCorner(centre, k), b = ringCorner(centre, k + 1);
        // What lies outside this chord is finished and becomes a piece; only the part inside goes
        // on to the next chord, so pieces do not overlap. What remains after the last chord is
        // inside the disc and is dropped.
        CutPolygon outside = clipHalfPlane(remaining, a, b, false);
        // Slivers with next to no area, left where a chord only grazes the polygon, are thrown
        // away.
        if (outside.size() >= 3 && std::fabs(polygonArea(outside)) > 1e-7) out.push_back(std::move(outside));
        remaining = clipHalfPlane(remaining, a, b, true);
    }
    return out;
}

std::array<float, 2> cutCentre(const CornerCut& cut) {
    const float x = static_cast<float>(signedOf(cut.x)), y = static_cast<float>(signedOf(cut.y));
    switch (signedOf(cut.direction)) {
    case 0: return {x - 1, y - 1};
    case 2: return {x + 1, y - 1};
    case 4: return {x + 1, y + 1};
    default: return {x - 1, y + 1};
    }
}

std::vector<CutPolygon> cutCorners(const CutPolygon& polygon, const std::vector<CornerCut>& cuts) {
    // A degenerate polygon (fewer than three corners, no area) has nothing to cut.
    if (polygon.size() < 3 || !(std::fabs(polygonArea(polygon)) > 1e-7)) return {};
    std::vector<CutPolygon> work{polygon};
    for (const CornerCut& cut : cuts) {
        const auto c = cutCentre(cut);
        std::vector<CutPolygon> next;
        next.reserve(work.size());
        for (CutPolygon& p : work) {
            float minX = p[0][0], maxX = p[0][0], minY = p[0][1], maxY = p[0][1];
            for (const auto& q : p) {
                minX = std::min(minX, q[0]), maxX = std::max(maxX, q[0]);
                minY = std::min(minY, q[1]), maxY = std::max(maxY, q[1]);
            }
            // Vector from the centre to the nearest point of the piece's bounding box. For centre
            // (0, 0) and a box from (1, 1) to (2, 2) the squared distance is 2, below the squared
            // radius 4, so it is cut. A piece out of reach is kept whole, as cutDisc would split
            // it along chords for nothing.
            const float nx = std::clamp(c[0], minX, maxX) - c[0], ny = std::clamp(c[1], minY, maxY) - c[1];
            if (nx * nx + ny * ny < 4) {
                for (auto& piece : cutDisc(p, c)) next.push_back(std::move(piece));
            } else {
                next.push_back(std::move(p));
            }
        }
        work = std::move(next);
        if (work.empty()) break;
    }
    return work;
}

std::map<std::pair<int, int>, std::vector<CornerCut>> cutsByTile(const std::vector<CornerCut>& cuts) {
    std::map<std::pair<int, int>, std::vector<CornerCut>> out;
    for (const CornerCut& cut : cuts) {
        const int x = signedOf(cut.x), y = signedOf(cut.y);
        // A damaged lot may repeat a cut thousands of times; cutting again removes nothing more.
        const auto first = out.find({x, y});
        if (first != out.end() && std::find(first->second.begin(), first->second.end(), cut) != first->second.end())
            continue;
        for (const auto& tile : {std::pair{x - 1, y - 1}, std::pair{x - 1, y}, std::pair{x, y - 1}, std::pair{x, y}})
            out[tile].push_back(cut);
    }
    return out;
}

// For a cut at (5, 5) with direction 0 the segment runs from (5, 6) to (6, 6), while the disc's
// centre is (4, 4).
std::array<float, 4> cutEdge(const CornerCut& cut) {
    const float x = static_cast<float>(signedOf(cut.x)), y = static_cast<float>(signedOf(cut.y));
    switch (signedOf(cut.direction)) {
    case 0: return {x, y + 1, x + 1, y + 1};
    case 2: return {x - 1, y, x - 1, y + 1};
    case 4: return {x, y - 1, x - 1, y - 1};
    default: return {x + 1, y, x + 1, y - 1};
    }
}

float cutAngle(const CornerCut& cut) {
    const int d = signedOf(cut.direction);
    // Eighths of a turn: direction 0 gives 6, or 270 degrees, 2 gives 0, 4 gives 90 and 6 gives
    // 180. The wider type keeps the addition from overflowing for large stored values.
    return static_cast<float>((static_cast<long long>(d) + 6) % 8) * 3.1415927f * 0.25f;
}

} // namespace ts2::scene
