// Cones, domes and tents: stacks of rings, the lowest two forming the roof's edge band.

#include "scene/round_roofs.hpp"

#include "diagnostics/log.hpp"
#include "scene/builder.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ts2::scene {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr float kUScale = 0.19960861f; // 102 / 511
constexpr float kVSpan = 0.0665362f;   // 34 / 511
constexpr double kMaxVertices = 1048576.0;

// W is the extent along x and is used for the tent's outline only. The radius r is half the
// diagonal of the footprint, so the circle passes through its corners.
struct Size {
    float cx = 0, cy = 0, W = 0, r = 0, h = 0, z0 = 0, slope = 0.5f;
    int segments = 48;
};

Size sizeOf(const lotrecords::Roof& roof, float base, float xLimit, float yLimit) {
    float xmin = std::min(roof.x1, roof.x2), xmax = std::max(roof.x1, roof.x2);
    float ymin = std::min(roof.y1, roof.y2), ymax = std::max(roof.y1, roof.y2);
    // Kind 9 grows by one on each side but stops at the limits, which can shift its centre: x from
    // 0 to 4 becomes 0 to 5, with cx at 2.5 instead of 2.
    if (roof.kind == 9) {
        xmin = std::max(xmin - 1, 0.0f);
        ymin = std::max(ymin - 1, 0.0f);
        xmax = std::min(xmax + 1, xLimit);
        ymax = std::min(ymax + 1, yLimit);
    }
    // A roof from (2,2) to (6,6) of kind 7 now spans 1.5 to 6.5, so W is 5 and r about 3.54. At
    // slope 0.5 its height is about 1.77.
    xmin -= 0.5f, ymin -= 0.5f, xmax += 0.5f, ymax += 0.5f;
    Size s;
    s.cx = (xmin + xmax) / 2;
    s.cy = (ymin + ymax) / 2;
    s.W = xmax - xmin;
    s.r = std::hypot(xmax - xmin, ymax - ymin) / 2;
    s.slope = roof.slope > 0 ? roof.slope : 0.5f;
    s.h = s.r * s.slope;
    s.z0 = base - 0.42f;
    // About one segment per unit of circumference, but at least 48: a radius of 10 gives 63. No
    // segment's arc is then longer than 1, which the texture wrapping in drawRings relies on.
    const double around = std::ceil(kTwoPi * s.r);
    s.segments = around >= 49 ? static_cast<int>(around) : 48;
    return s;
}

bool tooLarge(const Size& s) {
    const double around = std::max(48.0, std::ceil(kTwoPi * s.r));
    // Cone rings grow with h and dome rings with r, so the larger one bounds both. The second test
    // below bounds the number of pieces in the tent's hip strips. Both are written as a negated <=
    // so that NaN counts as too large.
    const double rings = std::max(static_cast<double>(s.h), static_cast<double>(s.r)) * 5 + 3;
    return !(rings * around <= kMaxVertices) || !(static_cast<double>(s.h) * s.slope <= kMaxVertices);
}

struct V {
    float p[3];
    float n[3];
    float uv[2];
};

bool samePlace(const V& a, const V& b) { return a.p[0] == b.p[0] && a.p[1] == b.p[1] && a.p[2] == b.p[2]; }

void triangle(RoofParts& parts, int material, const V& a, const V& b, const V& c) {
    if (material < 0) return;
    // The comparison is exact. It drops the triangles that collapse where a ring shrinks to a
    // point, so such rings must have truly identical positions.
    if (samePlace(a, b) || samePlace(b, c) || samePlace(a, c)) return; // a repeated vertex
    MeshPart& part = partOfMaterial(parts, material);
    addCorner(part, a.p, a.n, a.uv);
    addCorner(part, b.p, b.n, b.uv);
    addCorner(part, c.p, c.n, c.uv);
}

// Slots 2 and 3 cover the two edge bands and slot 0 the slope above them. Elsewhere, slot 1 is
// used for the underside and slot 6 for the tent's hip strips.
int bandMaterial(const RoofMaterials& m, int ring) { return ring == 0 ? m[2] : ring == 1 ? m[3] : m[0]; }

// From ring 3 on, the start runs 510, 476, 442 over 511 and then repeats. Each band spans 34 of
// those steps, so three bands in a row join without a jump.
float bandV(int ring) { return ring < 2 ? 510.0f / 511.0f : (510.0f - 34.0f * static_cast<float>(ring % 3)) / 511.0f; }

// Rings of equal vertex counts, closed around; the texture runs along each ring in arc lengths.
struct Ring {
    std::vector<V> v;
    float radius = 0;
    int index = 0;
};

// A ring of S vertices around the roof, each made from its angle.
template <class F>
Ring makeRing(int index, float radius, int S, const F& vertexAt) {
    Ring ring;
    ring.index = index;
    ring.radius = radius;
    ring.v.resize(static_cast<std::size_t>(S));
    // The first vertex is not repeated at the end, so drawRings closes the ring by taking k + 1
    // modulo S.
    for (int k = 0; k < S; ++k) ring.v[static_cast<std::size_t>(k)] = vertexAt(static_cast<float>(k * kTwoPi / S));
    return ring;
}

// Joins each ring to the one above with two triangles per segment. Rings must come lowest first
// and hold S vertices each, since vertex k of one is paired with vertex k of the next.
void drawRings(RoofParts& parts, const RoofMaterials& m, const std::vector<Ring>& rings, int S) {
    for (std::size_t j = 0; j + 1 < rings.size(); ++j) {
        const Ring& lo = rings[j];
        const Ring& hi = rings[j + 1];
        const int material = bandMaterial(m, lo.index);
        // Arc length of a segment on the lower ring. The upper edge reuses the same u range
        // although its own arc may be shorter.
        const float D = static_cast<float>(kTwoPi / S) * lo.radius;
        float U = 0;
        const float v0 = bandV(lo.index), v1 = v0 - kVSpan;
        for (int k = 0; k < S; ++k) {
            const int k1 = (k + 1) % S;
            float u = U;
            // A segment that would pass 1 is pulled back to end at 1, and the next starts at 0.
            // With D at 0.4 the segments cover 0 to 0.4, 0.4 to 0.8, 0.6 to 1, then 0 to 0.4
            // again.
            if (U + D > 1) u = 1 - D;
            U = U + D > 1 ? 0 : U + D;
            // Copies, because a ring serves as the top of one band and the bottom of the next with
            // different texture coordinates.
            V a = lo.v[static_cast<std::size_t>(k)], b = lo.v[static_cast<std::size_t>(k1)];
            V c = hi.v[static_cast<std::size_t>(k1)], d = hi.v[static_cast<std::size_t>(k)];
            a.uv[0] = u * kUScale, a.uv[1] = v0;
            b.uv[0] = (u + D) * kUScale, b.uv[1] = v0;
            c.uv[0] = (u + D) * kUScale, c.uv[1] = v1;
            d.uv[0] = u * kUScale, d.uv[1] = v1;
            triangle(parts, material, a, b, c);
            triangle(parts, material, a, c, d);
        }
    }
    // The underside is a fan from the first vertex of the last ring to the lowest ring. Taking k +
    // 1 before k winds it opposite to the outer faces.
    if (m[1] >= 0 && !rings.empty()) {
        const V& top = rings.back().v.front();
        for (int k = 0; k < S; ++k) {
            V a = top, b = rings.front().v[static_cast<std::size_t>((k + 1) % S)],
              c = rings.front().v[static_cast<std::size_t>(k)];
            for (V* x : {&b, &c}) std::copy(top.n, top.n + 3, x->n);
            triangle(parts, m[1], a, b, c);
        }
    }
}

} // namespace

bool drawRoundRoof(RoofParts& parts, const lotrecords::Roof& roof, float base, const RoofMaterials& materials,
                   float xLimit, float yLimit) {
    // False means only that the kind is not a round one. Invalid numbers or an excessive size
    // still return true, with nothing drawn.
    if (roof.kind != 7 && roof.kind != 8 && roof.kind != 9) return false;
    if (!roofNumbersValid(roof) || !std::isfinite(base)) return true;
    // Checked here to log the omission. The three draw functions repeat the test silently before
    // they allocate rings or points, which also covers direct calls.
    if (tooLarge(sizeOf(roof, base, xLimit, yLimit))) {
        log::warnOnce("round roofs: a round roof needing more than 1048576 vertices is left out",
                      "src/scene/round_roofs", 251);
        return true;
    }
    if (roof.kind == 7) drawConeRoof(parts, roof, base, materials, xLimit, yLimit);
    else if (roof.kind == 8) drawDomeRoof(parts, roof, base, materials, xLimit, yLimit);
    else drawTentRoof(parts, roof, base, materials, xLimit, yLimit);
    return true;
}

void drawConeRoof(RoofParts& parts, const lotrecords::Roof& roof, float base, const RoofMaterials& materials,
                  float xLimit, float yLimit) {
    const Size s = sizeOf(roof, base, xLimit, yLimit);
    if (tooLarge(s)) return;
    const int S = s.segments;
    // Two edge rings, one at the foot of the slope, then one per 0.2 of height. A height of 1.77
    // gives 12 rings, the last offset being cut from 1.8 to 1.77.
    const int R = static_cast<int>(std::ceil(s.h * 5)) + 3;
    const float L = std::hypot(s.h, s.r);
    std::vector<Ring> rings(static_cast<std::size_t>(R));
    for (int i = 0; i < R; ++i) {
        const float o = i <= 2 ? 0.0f : std::min(0.2f * static_cast<float>(i - 2), s.h);
        const float z = i == 0 ? s.z0 - 0.25f : i == 1 ? s.z0 - 0.0875f : s.z0 + o;
        // Shrinks in a straight line and is exactly 0 once o equals h, so the top ring collapses
        // to a point. The test on h avoids dividing by zero.
        const float radius = i < 2 || s.h <= 0 ? s.r : (s.h - o) * s.r / s.h;
        rings[static_cast<std::size_t>(i)] = makeRing(i, radius, S, [&](float a) {
            // The normal (h cos a, h sin a, r) / L is perpendicular to the slope line, which goes
            // r inwards for h upwards. A cone of no size points straight up.
            return V{{s.cx + radius * std::cos(a), s.cy + radius * std::sin(a), z},
                     {L > 0 ? std::cos(a) * s.h / L : 0, L > 0 ? std::sin(a) * s.h / L : 0, L > 0 ? s.r / L : 1},
                     {0, 0}};
        });
    }
    drawRings(parts, materials, rings, S);
}

void drawDomeRoof(RoofParts& parts, const lotrecords::Roof& roof, float base, const RoofMaterials& materials,
                  float xLimit, float yLimit) {
    const Size s = sizeOf(roof, base, xLimit, yLimit);
    if (tooLarge(s)) return;
    const int S = s.segments;
    // Rings are spaced by angle, from the horizon to the top. A radius of 3.54 gives n = 18, so
    // steps of 5 degrees and 21 rings. The dome rises by r, so the roof's slope does not shape it.
    const int n = std::max(static_cast<int>(std::ceil(s.r * 5)), 1);
    const int R = n + 3;
    std::vector<Ring> rings(static_cast<std::size_t>(R));
    const double halfPi = std::numbers::pi / 2;
    for (int i = 0; i < R; ++i) {
        const float p = static_cast<float>(i < 2 ? halfPi : halfPi - (i - 2) * halfPi / n);
        const float offset = i == 0 ? -0.25f : i == 1 ? -0.0875f : 0.0f;
        // The last ring gets exact values because rounding could leave it a tiny radius, and
        // triangle() drops only corners that match exactly.
        const float sp = i == R - 1 ? 0.0f : std::sin(p), cp = i == R - 1 ? 1.0f : std::cos(p);
        rings[static_cast<std::size_t>(i)] = makeRing(i, s.r * sp, S, [&](float a) {
            return V{{s.cx + s.r * sp * std::cos(a), s.cy + s.r * sp * std::sin(a), s.z0 + s.r * cp + offset},
                     {sp * std::cos(a), sp * std::sin(a), cp},
                     {0, 0}};
        });
    }
    drawRings(parts, materials, rings, S);
}

void drawTentRoof(RoofParts& parts, const lotrecords::Roof& roof, float base, const RoofMaterials& materials,
                  float xLimit, float yLimit) {
    const Size s = sizeOf(roof, base, xLimit, yLimit);
    if (tooLarge(s)) return;
    const float a = (s.W - 1) / 2;
    // The octagon's corners lie at (g, a) and its mirrored forms. With W = 7, a is 3 and g is 1.
    // With W = 3 both are 1, so the octagon becomes a square and four of its sides have no length.
    const float g = ((s.W - 1) - 2 * std::floor((s.W - 1) / 3)) / 2;
    const float L = std::hypot(g, a);
    // Pushes each corner out by 0.5 along its line from the centre: for (1, 3) the distance grows
    // from about 3.16 to 3.66.
    const float scale = L > 0 ? (L + 0.5f) / L : 1.0f;
    const float G = g * scale, A = a * scale;
    const float corners[8][2] = {{G, -A}, {A, -G}, {A, G}, {G, A}, {-G, A}, {-A, G}, {-A, -G}, {-G, -A}};
    const int N = static_cast<int>(std::ceil(s.h * 5));

    // Fractions of the points along each side, and each side's normal and texture width.
    std::vector<float> fractions[8];
    float normals[8][3];
    float widths[8];
    for (int k = 0; k < 8; ++k) {
        const float* p = corners[k];
        const float* q = corners[(k + 1) % 8];
        const float dx = q[0] - p[0], dy = q[1] - p[1];
        const float len = std::hypot(dx, dy);
        // Points lie one unit apart, with the last one clamped to the corner: a side of 2.3 gets
        // fractions 0, 0.43, 0.87 and 1. A side of no length gets a single point and therefore
        // draws no strips.
        const int count = static_cast<int>(std::ceil(len)) + 1;
        for (int i = 0; i < count; ++i)
            fractions[k].push_back(len > 0 ? std::min(static_cast<float>(i) / len, 1.0f) : 0);
        // Cross product of the side's edge with the line from p to the apex, so one flat normal
        // holds for the whole side.
        float n[3] = {dy * s.h, -dx * s.h, p[0] * q[1] - p[1] * q[0]};
        const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int c = 0; c < 3; ++c) normals[k][c] = nl > 0 ? n[c] / nl : (c == 2 ? 1.0f : 0.0f);
        widths[k] = std::min(1.0f, len);
    }
    const auto ringScale = [&](int j) {
        // Rings 0 to 2 keep the full outline. Above them it shrinks by 1/(N - 1) per ring, leaving
        // that same fraction at ring N for the apex to close.
        return j < 2 ? 1.0f : 1.0f - static_cast<float>(j - 2) / static_cast<float>(std::max(N - 1, 1));
    };
    const auto ringZ = [&](int j) {
        return j == 0 ? s.z0 - 0.25f : j == 1 ? s.z0 - 0.0875f : s.z0 + std::min(0.2f * static_cast<float>(j - 2), s.h);
    };
    const auto pointOf = [&](int side, std::size_t i, int j, float u, float v) {
        const float* p = corners[side];
        const float* q = corners[(side + 1) % 8];
        const float f = fractions[side][i];
        const float sc = ringScale(j);
        V out{{s.cx + (p[0] + f * (q[0] - p[0])) * sc, s.cy + (p[1] + f * (q[1] - p[1])) * sc, ringZ(j)},
              {normals[side][0], normals[side][1], normals[side][2]},
              {u, v}};
        return out;
    };
    const V apex{{s.cx, s.cy, s.z0 + s.h}, {0, 0, 1}, {0, 0}};
    for (int j = 0; j <= N; ++j) {
        const int material = bandMaterial(materials, j);
        const float v0 = bandV(j), v1 = v0 - kVSpan;
        for (int side = 0; side < 8; ++side) {
            const float width = widths[side] * kUScale * ringScale(j);
            for (std::size_t i = 0; i + 1 < fractions[side].size(); ++i) {
                // Every strip starts again at 0, so the texture repeats per strip rather than
                // running along the side.
                const float u0 = 0, u1 = width;
                const V p0 = pointOf(side, i, j, u0, v0), p1 = pointOf(side, i + 1, j, u1, v0);
                if (j < N) {
                    const V q1 = pointOf(side, i + 1, j + 1, u1, v1), q0 = pointOf(side, i, j + 1, u0, v1);
                    triangle(parts, material, p0, p1, q1);
                    triangle(parts, material, p0, q1, q0);
                } else {
                    // The last row ends in one triangle per strip. The apex takes the side's
                    // normal here to keep the side flat-shaded.
                    V top = apex;
                    std::copy(normals[side], normals[side] + 3, top.n);
                    top.uv[0] = width / 2, top.uv[1] = v1;
                    triangle(parts, material, p0, p1, top);
                }
            }
        }
    }
    if (materials[1] >= 0) {
        // Unlike the cone and dome, the tent gets a level underside at its lowest ring. Passing p1
        // before p0 below turns the triangles downwards, matching the normals.
        const V centre{{s.cx, s.cy, s.z0 - 0.25f}, {0, 0, -1}, {0.5f * kUScale, 510.0f / 511.0f}};
        for (int side = 0; side < 8; ++side)
            for (std::size_t i = 0; i + 1 < fractions[side].size(); ++i) {
                V p0 = pointOf(side, i, 0, 0, 510.0f / 511.0f), p1 = pointOf(side, i + 1, 0, kUScale, 510.0f / 511.0f);
                p0.n[0] = p1.n[0] = 0, p0.n[1] = p1.n[1] = 0, p0.n[2] = p1.n[2] = -1;
                triangle(parts, materials[1], centre, p1, p0);
            }
    }
    // Hip strips along the eight hip lines.
    if (materials[6] >= 0) {
        // Number of pieces along a hip: a height of 2.475 at slope 0.5 gives 2. This is the count
        // that the second test in tooLarge keeps bounded.
        const int n = static_cast<int>(std::ceil(s.h * s.slope));
        for (int side = 0; side < 8 && n > 0; ++side) {
            const float* p = corners[side];
            const float* q = corners[(side + 1) % 8];
            const float dx = q[0] - p[0], dy = q[1] - p[1];
            const float len = std::hypot(dx, dy);
            const float ux = len > 0 ? dx / len : 0, uy = len > 0 ? dy / len : 0;
            for (int end = 0; end < 2; ++end) {
                const float* c = end == 0 ? p : q;
                // The strip's other edge lies 0.1 along the side, away from the corner. Each side
                // draws a strip at both of its ends, so a hip gets one from either neighbouring
                // side.
                const float ox = (end == 0 ? ux : -ux) * 0.1f, oy = (end == 0 ? uy : -uy) * 0.1f;
                const float hipLen = std::sqrt(c[0] * c[0] + c[1] * c[1] + s.h * s.h);
                // Ends the strip 0.25 short of the apex, measured along the hip: a length of 4
                // stops at 0.9375.
                const float stop = hipLen > 0 ? std::max(0.0f, 1 - 0.25f / hipLen) : 0;
                const auto at = [&](int k, bool parallel) {
                    const float f = std::min(stop, static_cast<float>(k) / static_cast<float>(n));
                    // Scaling the offset by 1 - f as well narrows the strip towards the apex and
                    // keeps it in the plane of its side.
                    const float bx = c[0] * (1 - f) + (parallel ? ox * (1 - f) : 0);
                    const float by = c[1] * (1 - f) + (parallel ? oy * (1 - f) : 0);
                    return V{{s.cx + bx, s.cy + by, s.z0 + f * s.h},
                             {normals[side][0], normals[side][1], normals[side][2]},
                             {parallel ? kUScale : 0, 1 - f}};
                };
                // Pieces that lie wholly beyond the stop have both ends clamped to the same
                // points, and triangle() discards them.
                for (int k = 0; k < n; ++k) {
                    const V a0 = at(k, false), b0 = at(k, true), a1 = at(k + 1, false), b1 = at(k + 1, true);
                    triangle(parts, materials[6], a0, b0, b1);
                    triangle(parts, materials[6], a0, b1, a1);
                }
            }
        }
    }
}

} // namespace ts2::scene
