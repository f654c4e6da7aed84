/*
 * Works on plain grids of pixels or terrain vertices along three separate paths that share no
 * state. The first turns brightness differences in 2 by 2 pixel blocks into a half-size normal
 * map, in integer arithmetic that saturates instead of wrapping. The second derives vertex
 * normals, spreads distances from the water and from roads, then lets slope, height and those
 * distances choose ground paints, which compete for three slots per vertex. The third finds the
 * terrain cells under a turned rectangle by clipping their triangles, and emits those cells whole
 * with the decal's texture coordinates.
 */
#include "scene/incidence_paint.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ts2::scene {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A scale near 0 or a huge one in the lighting settings makes numbers past any integer: they stop
// at the ends of 64 bits, where every comparison below still answers as it would unbounded.
std::int64_t saturated(double v) {
    // Converting a double outside the 64-bit range to an integer is undefined, so both ends are
    // caught first. The bound is 2 to the power 63, since the largest 64-bit integer has no exact
    // double.
    if (std::isnan(v)) return 0;
    if (v >= 9.2233720368547758e18) return kMax;
    if (v <= -9.2233720368547758e18) return kMin;
    return std::int64_t(v);
}

std::int64_t roundSaturated(double v) { return saturated(std::nearbyint(v)); }

std::int64_t mulSaturated(std::int64_t a, std::int64_t b) {
    std::int64_t out;
    // An overflowing product has two non-zero factors, so their signs alone tell which end was
    // passed.
    if (__builtin_mul_overflow(a, b, &out)) return (a < 0) != (b < 0) ? kMin : kMax;
    return out;
}

std::int64_t addSaturated(std::int64_t a, std::int64_t b) {
    std::int64_t out;
    // A sum overflows only when both terms have the same sign, so the sign of b gives the
    // direction.
    if (__builtin_add_overflow(a, b, &out)) return b < 0 ? kMin : kMax;
    return out;
}

std::int64_t subSaturated(std::int64_t a, std::int64_t b) {
    std::int64_t out;
    if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? kMax : kMin;
    return out;
}

// Maps a fixed-point slope with 16 fraction bits to a byte where 128 is level. 8388608 is 128 ×
// 65536: a product one below it shifts to 127 and gives 255, and -8388608 shifts to -128 and gives
// 0.
std::uint8_t gradientByte(std::int64_t product) {
    if (product >= 8388608) return 255;
    if (product < -8388608) return 0;
    return std::uint8_t((product >> 16) + 128);
}

} // namespace

Image incidenceMap(const Image& picture, float strength, float bias) {
    Image out;
    if (picture.width <= 1 || picture.height <= 1 || !(strength > 0) || !std::isfinite(strength) ||
        !std::isfinite(bias) || !picture.hasPixels())
        return out;
    const double A = 2.0 / double(strength);
    const std::int64_t base = roundSaturated((1.0 - double(bias)) * A * 255.0);
    const double c = (A * 255.0) * (A * 255.0);
    const double base2 = double(base) * double(base);
    std::vector<std::int64_t> t1(16384), t2(16384);
    for (std::size_t i = 0; i < t1.size(); ++i) {
        // i stands for (gx² + gy²) / 131072, so 8 × i is the squared brightness step (g / 128)²,
        // and e is the length of the normal (step x, step y, A × 255). 65280 is 255 × 256, which
        // makes gx × t1 >> 16 come to 127.5 times the unit normal's x.
        const double e = std::sqrt(8.0 * double(i) + c);
        t1[i] = roundSaturated(65280.0 / e);
        t2[i] = roundSaturated(base2 * 2.00784325 / e);
    }
    out.width = picture.width / 2;
    out.height = picture.height / 2;
    // Filling with 255 also sets the alpha bytes, which the loop below leaves alone.
    out.pixels.assign(std::size_t(out.width) * out.height * 4, 255);
    const std::size_t stride = std::size_t(picture.width) * 4;
    const auto weighted = [&](std::size_t at) {
        const std::uint8_t* p = picture.pixels.data() + at;
        // The factors add up to 64, so the result runs from 0 to 16320; the fourth byte has no
        // part in it.
        return 19 * std::int64_t(p[0]) + 38 * std::int64_t(p[1]) + 7 * std::int64_t(p[2]);
    };
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::size_t topLeft = std::size_t(2 * y) * stride + std::size_t(2 * x) * 4;
            const std::int64_t a = weighted(topLeft), b = weighted(topLeft + 4);
            const std::int64_t cc = weighted(topLeft + stride), d = weighted(topLeft + stride + 4);
            // Right column minus left, and below it lower row minus upper, each at most 2 × 16320
            // = 32640 in size. Even with both at that limit the shifted sum of squares is 16256,
            // inside the tables.
            const std::int64_t gx = std::clamp<std::int64_t>((b - a) + (d - cc), -32768, 32767);
            const std::int64_t gy = std::clamp<std::int64_t>((cc - a) + (d - b), -32768, 32767);
            const std::size_t i = std::size_t((gx * gx + gy * gy) >> 17);
            std::uint8_t* o = out.pixels.data() + (std::size_t(y) * out.width + x) * 4;
            // With strength 2, gx = 1000 and gy = 0 give i = 7 and t1 = 256; 256000 >> 16 is 3, so
            // red is 131 and green stays 128.
            o[0] = gradientByte(mulSaturated(gx, t1[i]));
            o[1] = gradientByte(mulSaturated(gy, t1[i]));
            // With strength 2 and bias 0, base is 255 and t2[0] is 512, so a flat block gets 128 -
            // 255 + 383 = 256, clamped to 255.
            o[2] = std::uint8_t(std::clamp<std::int64_t>(addSaturated(subSaturated(t2[i] >> 2, base), 383), 0, 255));
        }
    return out;
}

// Slots fill from the front and the search ends at the first empty id, so filled slots must stay
// contiguous. A paint already present keeps the larger weight; the two are not added up. When
// three other paints hold the slots, the weakest gives way only to a strictly larger weight, so on
// a tie the earlier paint stays.
void addLayer(PaintLayers& layers, std::uint8_t id, float weight) {
    // Weight 1 becomes 256 and 0.5 becomes 128; the added 1 keeps a tiny positive weight from
    // ending as 0.
    const double scaled = std::floor(double(weight) * 255.0 + 1.0);
    const std::uint16_t w = std::uint16_t(std::isnan(scaled) ? 0 : std::clamp(scaled, 0.0, 65535.0));
    for (std::size_t s = 0; s < 3; ++s) {
        if (layers.ids[s] == 0) {
            layers.ids[s] = id;
            layers.weights[s] = w;
            return;
        }
        if (layers.ids[s] == id) {
            layers.weights[s] = std::max(layers.weights[s], w);
            return;
        }
    }
    std::size_t weakest = layers.weights[1] < layers.weights[0] ? 1 : 0;
    if (layers.weights[2] < layers.weights[weakest]) weakest = 2;
    if (layers.weights[weakest] < w) {
        layers.ids[weakest] = id;
        layers.weights[weakest] = w;
    }
}

// s is the distance between neighbouring vertices in the unit of the heights. Each cell is split
// along the diagonal from (x, y) to (x + 1, y + 1), and a vertex sums the unit normals of the
// triangles that touch it, so a steep triangle counts no more than a flat one. With too few
// heights the normals stay zero.
std::vector<float> vertexNormals(const HeightGrid& grid, float s) {
    const std::size_t w = grid.width, h = grid.height;
    std::vector<float> normals(w * h * 3, 0.0f);
    if (w == 0 || h == 0 || grid.heights.size() < w * h) return normals;
    using N = std::array<float, 3>;
    const auto unit = [](N n) {
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (l > 0)
            for (float& v : n) v /= l;
        return n;
    };
    const std::size_t qw = w > 1 ? w - 1 : 0, qh = h > 1 ? h - 1 : 0;
    std::vector<N> na(qw * qh), nb(qw * qh);
    for (std::size_t y = 0; y < qh; ++y)
        for (std::size_t x = 0; x < qw; ++x) {
            const float h00 = grid.heights[y * w + x], h10 = grid.heights[y * w + x + 1];
            const float h01 = grid.heights[(y + 1) * w + x], h11 = grid.heights[(y + 1) * w + x + 1];
            // na belongs to the half through (x, y + 1), nb to the half through (x + 1, y). Both
            // are cross products of cell edges, ordered so that z is s × s and never points down.
            na[y * qw + x] = unit({s * (h01 - h00) - s * (h11 - h00), -s * (h01 - h00), s * s});
            nb[y * qw + x] = unit({-s * (h10 - h00), s * (h10 - h00) - s * (h11 - h00), s * s});
        }
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            N sum{0, 0, 0};
            const auto add = [&](const N& n) {
                for (std::size_t k = 0; k < 3; ++k) sum[k] += n[k];
            };
            // In the cell to the left the vertex is a corner of nb only, and in the cell at y - 1
            // of na only. In the other two cells the diagonal ends at the vertex, so both halves
            // count; an inner vertex sums six normals.
            const bool left = x >= 1 && x - 1 < qw, here = x < qw, up = y >= 1 && y - 1 < qh, row = y < qh;
            if (left && row) add(nb[y * qw + x - 1]);
            if (left && up) {
                add(na[(y - 1) * qw + x - 1]);
                add(nb[(y - 1) * qw + x - 1]);
            }
            if (here && row) {
                add(na[y * qw + x]);
                add(nb[y * qw + x]);
            }
            if (here && up) add(na[(y - 1) * qw + x]);
            // A grid one vertex wide or high has no triangles, so the sum is still zero here; the
            // substitute ends as about 0.577 on each axis.
            if (sum[0] == 0 && sum[1] == 0 && sum[2] == 0) sum = {1, 1, 1};
            sum = unit(sum);
            for (std::size_t k = 0; k < 3; ++k) normals[(y * w + x) * 3 + k] = sum[k];
        }
    return normals;
}

namespace {

// Distances from the seeded vertices (value 0), each step to the four neighbours one more, up to
// the cap.
void spreadDistances(std::vector<std::int32_t>& d, std::size_t w, std::size_t h, std::int32_t cap) {
    // Pass i reads only vertices holding i and writes only i + 1, so the scan order does not
    // matter. Farther vertices keep their start value: with cap 12 the last pass is 9, written
    // distances end at 10, and a vertex 11 steps away still holds 12.
    for (std::int32_t i = 0;; ++i) {
        bool lowered = false;
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                if (d[y * w + x] != i) continue;
                // At a border the index falls back to the vertex itself, which holds i and so is
                // not lowered.
                const std::size_t xs[4] = {x > 0 ? x - 1 : x, x + 1 < w ? x + 1 : x, x, x};
                const std::size_t ys[4] = {y, y, y > 0 ? y - 1 : y, y + 1 < h ? y + 1 : y};
                for (std::size_t k = 0; k < 4; ++k) {
                    std::int32_t& n = d[ys[k] * w + xs[k]];
                    if (n > i + 1) {
                        n = i + 1;
                        lowered = true;
                    }
                }
            }
        if (!lowered || !(i + 3 < cap)) break;
    }
}

double curveAt(const content::PaintInfo& paint, double x) { return content::curveValueAt(paint, float(x)); }

} // namespace

// Normals are set before the checks, so an unknown terrain type or a grid without cells still
// returns them, with the paint slots empty. The given normals are used only when there are exactly
// three floats per vertex.
PaintWeights paintWeights(const PaintTerrain& terrain, const content::TerrainTunables& rules, float heightScale,
                          const std::vector<std::uint8_t>& mask, const std::vector<float>& givenNormals) {
    const HeightGrid& grid = terrain.grid;
    PaintWeights out;
    out.width = grid.width;
    out.height = grid.height;
    const std::size_t w = grid.width, h = grid.height, count = w * h;
    out.layers.assign(count, PaintLayers{});
    out.normals = givenNormals.size() == 3 * count ? givenNormals : vertexNormals(grid, heightScale);
    const auto type = rules.terrainTypes.find(terrain.type);
    if (type == rules.terrainTypes.end() || w <= 1 || h <= 1 || grid.heights.size() < count) return out;
    const auto& heights = grid.heights;
    const float water = terrain.waterLevel;

    const std::int32_t beach = std::clamp(rules.maxBeachWidthInCells, 0, 255);
    std::vector<std::int32_t> shore(count);
    // Vertices under water are the seeds. Starting the rest at beach + 2 lets any value above
    // beach mean too far from the shore to be beach.
    for (std::size_t i = 0; i < count; ++i) shore[i] = heights[i] >= water ? beach + 2 : 0;
    spreadDistances(shore, w, h, beach + 2);

    const std::int32_t fill = std::clamp(rules.maxRoadProximityValue, 0, 255);
    std::vector<std::int32_t> road(count, fill);
    if (mask.size() == (w - 1) * (h - 1))
        for (std::size_t y = 0; y + 1 < h; ++y)
            for (std::size_t x = 0; x + 1 < w; ++x)
                if (mask[y * (w - 1) + x]) road[y * w + x] = 0;
    spreadDistances(road, w, h, fill);
    // Turns the distance into a paint map column from 0 to 15: with fill 32, a distance of 8 gives
    // 4, and 32 gives 16, cut to 15.
    for (auto& v : road) v = fill > 0 ? std::min(std::int32_t(std::floor(16.0 / fill * v)), 15) : 0;

    // Slopes are compared by the normal's z, which falls as the ground gets steeper, so u is
    // normally the larger. If it is not, q is 0 but has no effect: an nz below u is then below v
    // too and takes full strength.
    const double u = std::cos(rules.cliffAngleMin * 3.14 / 180), v = std::cos(rules.cliffAngleMax * 3.14 / 180);
    const double q = u > v ? 1 / (u - v) : 0;
    const float maxDepth = rules.waterDepthThresholdForPaint, beachHeight = rules.maxBeachAltitude;
    const float band = rules.heightRangeForTemperatureDistribution;

    // Paints the surroundings of a vertex with a weight read from the paint's curve, whose last x
    // is the reach. Reach 25 searches ceil(2.5) = 3 vertices each way; at heightScale 10 a vertex
    // 2 away lies at distance 20 and can be painted, while one 3 away lies at 30 and is passed
    // over. An empty curve has reach 0 and paints nothing.
    const auto spread = [&](std::size_t x, std::size_t y, std::uint8_t id, bool depthTest) {
        const auto paint = rules.paints.find(id);
        if (paint == rules.paints.end()) return;
        const double e = paint->second.curve.empty() ? 0.0 : double(paint->second.curve.back().x);
        const double reach = std::isfinite(e) ? e : 0.0;
        const std::int64_t r =
            std::min<std::int64_t>(std::int64_t(std::max(w, h)), std::int64_t(std::ceil(std::max(reach, 0.0) * 0.1)));
        for (std::int64_t yy = std::int64_t(y) - r; yy <= std::int64_t(y) + r; ++yy)
            for (std::int64_t xx = std::int64_t(x) - r; xx <= std::int64_t(x) + r; ++xx) {
                if (xx < 0 || yy < 0 || xx >= std::int64_t(w) || yy >= std::int64_t(h)) continue;
                const std::size_t at = std::size_t(yy) * w + std::size_t(xx);
                const float z = heights[at];
                if (depthTest && water - z > maxDepth) continue;
                // Dry, low vertices near the shore are passed over, so paint from inland does not
                // run onto the beach.
                if (!(z > water + beachHeight) && shore[at] <= beach && !(z < water)) continue;
                const double dx = double(xx) - double(x), dy = double(yy) - double(y);
                const double d = std::sqrt(dx * dx + dy * dy) * heightScale;
                if (reach <= d) continue;
                const double weight = paint->second.strength * curveAt(paint->second, d);
                if (weight > 0) addLayer(out.layers[at], id, float(weight));
            }
    };

    // The second pass adds onto weights the first has already scaled down. A paint turned away
    // from a full vertex the first time may therefore displace a weaker one now, so dropping a
    // pass can change the result.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                const std::size_t at = y * w + x;
                const float z = heights[at];
                const double nz = std::fabs(out.normals[at * 3 + 2]);
                if (water - z > maxDepth) continue;
                if (u <= nz) {
                    if (shore[at] > beach || z > water + beachHeight) {
                        // Height above water picks the row, from 31 at the water to 0 at the top:
                        // 50 above water with band 310 gives 5 and row 26. Clamping comes before
                        // the integer conversion because a band of 0 gives infinity or NaN.
                        const double b = std::floor(double(z - water) * 31 / band);
                        const std::int32_t bandIndex = std::isnan(b) ? 0 : std::int32_t(std::clamp(b, 0.0, 32.0));
                        const std::int32_t row = std::max(31 - bandIndex, 0);
                        spread(x, y, type->second.paintMap[std::size_t(row)][std::size_t(road[at])], true);
                    } else {
                        const std::uint8_t id = type->second.beachPaint;
                        // spread passes over dry beach vertices, this one included, so the paint
                        // is added directly here. The spread that follows skips the depth test and
                        // can carry it into deeper water.
                        if (rules.paints.count(id)) addLayer(out.layers[at], id, 1.0f);
                        spread(x, y, id, false);
                    }
                } else {
                    const std::uint8_t id = type->second.cliffPaint;
                    const auto paint = rules.paints.find(id);
                    if (paint == rules.paints.end()) continue;
                    // Strength ramps up between the two angles: with 30 and 60 degrees u is about
                    // 0.866 and v about 0.5, so an nz of 0.683 gives about half.
                    const double m = (nz < v ? 1.0 : (u - nz) * q) * paint->second.strength;
                    if (m > 0) addLayer(out.layers[at], id, float(m));
                }
            }
        for (auto& layers : out.layers) {
            std::uint32_t sum = 0;
            std::size_t n = 0;
            while (n < 3 && layers.ids[n] != 0) sum += layers.weights[n++];
            // Scales the weights to a sum of at most 250, rounding down: 256 and 128 become 166
            // and 83.
            if (sum > 0)
                for (std::size_t k = 0; k < n; ++k) layers.weights[k] = std::uint16_t(layers.weights[k] * 250u / sum);
        }
    }
    return out;
}

namespace {

using Point = std::array<double, 3>;

// Keeps the part of the polygon where a·x + b·y <= d.
std::vector<Point> clip(const std::vector<Point>& polygon, double a, double b, double d) {
    // Keeps inside corners and adds a point wherever an edge crosses the line, with its height
    // interpolated. Each cut adds at most one corner to a convex polygon, so a triangle has at
    // most 7 after four cuts, within the limit of 8.
    std::vector<Point> out;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n && out.size() < 8; ++i) {
        const Point& p = polygon[i];
        const Point& q = polygon[(i + 1) % n];
        const double fp = a * p[0] + b * p[1] - d, fq = a * q[0] + b * q[1] - d;
        if (fp <= 0) out.push_back(p);
        if ((fp <= 0) != (fq <= 0) && out.size() < 8) {
            // p and q lie on different sides, so the divisor is not zero; fp = -1 and fq = 3 give
            // t = 0.25.
            const double t = fp / (fp - fq);
            out.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]), p[2] + t * (q[2] - p[2])});
        }
    }
    return out;
}

double twiceArea(const std::vector<Point>& polygon) {
    double area = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point& p = polygon[i];
        const Point& q = polygon[(i + 1) % polygon.size()];
        area += p[0] * q[1] - q[0] * p[1];
    }
    return std::fabs(area);
}

} // namespace

// Clipping only decides whether a cell is touched; the mesh gets both full triangles of each such
// cell, so it follows the terrain exactly but reaches past the decal's edges. Unusable input gives
// a mesh with the id and no vertices.
DecalMesh decalMesh(const HeightGrid& grid, float cx, float cy, float width, float turn, std::uint32_t id,
                    float aspect) {
    DecalMesh mesh;
    mesh.id = id;
    const std::uint32_t gw = grid.width, gh = grid.height;
    const double c = grid.cellSize;
    if (gw < 2 || gh < 2 || grid.heights.size() < std::size_t(gw) * gh || !(c > 0)) return mesh;
    const double extent = double(std::max(gw, gh)) * c;
    // The range tests are written negated so that NaN, which fails every comparison, is refused
    // too.
    if (!std::isfinite(extent) || !(width >= 0.01f && width <= 1280) || !std::isfinite(turn) ||
        !(aspect >= 0.01f && aspect <= 100) || !(width * aspect >= 0.01f && width * aspect <= 1280) ||
        !(std::fabs(cx) < 2 * extent) || !(std::fabs(cy) < 2 * extent))
        return mesh;
    const double hw = width / 2.0, hl = hw * aspect, angle = double(turn) * 2 * 3.14159265358979323846;
    const double cs = std::cos(angle), sn = std::sin(angle);
    // Half the diagonal is at most 1.415 times the longer half side, so 1.5 covers the rectangle
    // at any turn.
    const double o = 1.5 * std::max(hw, hl);
    const auto cellRange = [&](double centre, std::uint32_t size) {
        // The upper end may drop to -1, which leaves the loop empty for a decal wholly before the
        // grid. Clamping first keeps the integer conversion in range.
        const double lo = std::floor((centre - o) / c), hi = std::floor((centre + o) / c);
        return std::array<std::int64_t, 2>{std::int64_t(std::clamp(lo, 0.0, double(size - 2))),
                                           std::int64_t(std::clamp(hi, -1.0, double(size - 2)))};
    };
    const auto xs = cellRange(cx, gw), ys = cellRange(cy, gh);
    // The centre measured along the width axis (cs, sn) and the length axis (-sn, cs). The four
    // cuts keep points within hw of M and within hl of N.
    const double M = cy * sn + cx * cs, N = cy * cs - cx * sn;
    const auto corner = [&](std::int64_t i, std::int64_t j) {
        return Point{double(i) * c, double(j) * c, double(grid.heights[std::size_t(j) * gw + std::size_t(i)])};
    };
    const auto clipped = [&](std::vector<Point> p) {
        p = clip(p, cs, sn, M + hw);
        p = clip(p, -cs, -sn, -(M - hw));
        p = clip(p, -sn, cs, N + hl);
        p = clip(p, sn, -cs, -(N - hl));
        return p;
    };
    for (std::int64_t j = ys[0]; j <= ys[1]; ++j)
        for (std::int64_t i = xs[0]; i <= xs[1]; ++i) {
            const Point a = corner(i, j), b = corner(i + 1, j), d = corner(i + 1, j + 1), e = corner(i, j + 1);
            const auto first = clipped({a, b, d}), second = clipped({a, d, e});
            // A cell met only along an edge or at a corner leaves a sliver of almost no area and
            // is not counted.
            const double least = c * c * 0.000001;
            const bool hit =
                (first.size() >= 3 && twiceArea(first) > least) || (second.size() >= 3 && twiceArea(second) > least);
            if (!hit) continue;
            for (const Point& p : {a, b, d, a, d, e}) {
                mesh.indices.push_back(std::uint32_t(mesh.positions.size() / 3));
                mesh.positions.insert(mesh.positions.end(), {float(p[0]), float(p[1]), float(p[2])});
                mesh.normals.insert(mesh.normals.end(), {0.0f, 0.0f, 1.0f});
                const double dx = p[0] - cx, dy = p[1] - cy;
                // Measures the offset along the decal's own axes: with width 4 and no turn, a
                // vertex 2 right of the centre gets u = 1, and one 3 right gets 1.25, outside the
                // picture.
                mesh.uvs.push_back(float((dx * cs + dy * sn) / (2 * hw) + 0.5));
                mesh.uvs.push_back(float((-dx * sn + dy * cs) / (2 * hl) + 0.5));
            }
        }
    return mesh;
}

} // namespace ts2::scene
