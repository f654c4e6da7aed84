/*
 * Decides what kind of shadow an instance throws and lays out the sun shadow pictures of a whole
 * lot. makeLayout turns the sun's direction into a view basis, fits a projection to the turned box
 * of each mesh and facing, then gives each accepted instance a matrix, a ground rectangle and a
 * level. Objects refer to models by index, so the model list must keep its order. The masks come
 * last because they span the levels the objects ended up on. The kind rules, the tint, the blur
 * weights and the renderer's views depend on their arguments alone.
 */
#include "scene/object_shadow_picture.hpp"

#include "diagnostics/log.hpp"
#include "scene/object_lights.hpp"
#include "scene/placed_shadow.hpp"
#include "scene/scene.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <utility>

namespace ts2::scene::objectshadow {

namespace log = ts2::log;

namespace {

using Vec = std::array<float, 3>;

float dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float lengthOf(const Vec& v) { return std::sqrt(dot(v, v)); }
Vec scaled(const Vec& v, float s) { return {v[0] * s, v[1] * s, v[2] * s}; }

struct Basis {
    Vec R, U, F;
};

// Builds three unit axes at right angles for looking from the sun: F runs from the sun to the
// ground, U is the world's up with its share along F removed, and R is their cross product. A
// direction of (0, 3, 4) gives F = (0, -0.6, -0.8), U = (0, -0.8, 0.6) and R = (-1, 0, 0).
std::optional<Basis> lightBasis(const Vec& d) {
    const float len = lengthOf(d);
    if (!(len > 1e-6f) || !std::isfinite(len)) return std::nullopt;
    const float a = d[2] / len;
    // Here a is the sine of the sun's height. A sun at or below the horizon would throw endless
    // shadows, and one straight overhead leaves U without a direction, so h below would be zero.
    // The negated test turns NaN away too.
    if (!(a > 0.001f && a <= 0.999999f)) return std::nullopt;
    Basis b;
    b.F = scaled(d, -1.0f / len);
    const Vec u{-d[0] / len * a, -d[1] / len * a, 1 - a * a};
    const float h = lengthOf(u);
    b.U = scaled(u, 1.0f / h);
    b.R = cross(b.F, b.U);
    return b;
}

bool isTypedObject(const ShadowTraits& t) { return t.objectType >= 8 && t.objectType <= 12; }
bool flagged(const ShadowTraits& t) { return (t.flagsB & 0x3F) != 0 && (t.flagsA & 0x06) != 0; }

// Fits the light's view around a box whose part below z = 0 is cut off. Gives nothing for a box
// whose longest side is outside 0.15 to 10000, or one that is flat along R or F, since both
// extents are divided by below.
std::optional<Matrix> modelProjection(Vec lo, const Vec& hi, const Basis& b) {
    lo[2] = std::max(lo[2], 0.0f);
    const float e = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    if (!(e >= 0.15f && e <= 10000.0f)) return std::nullopt;
    constexpr float big = std::numeric_limits<float>::max();
    std::array<float, 3> mins{big, big, big}, maxs{-big, -big, -big};
    for (int i = 0; i < 8; ++i) {
        const Vec p{(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
        const std::array<float, 3> on{dot(p, b.R), dot(p, b.U), dot(p, b.F)};
        for (std::size_t k = 0; k < 3; ++k) {
            mins[k] = std::min(mins[k], on[k]);
            maxs[k] = std::max(maxs[k], on[k]);
        }
    }
    const float E = maxs[0] - mins[0], depth = maxs[2] - mins[2];
    if (!(E > 0.0001f) || !(depth > 0.0001f)) return std::nullopt;
    Matrix m{};
    const float s0 = 2 / (E + 1), s1 = 2 * E / ((E + 1) * depth), s2 = 1 / depth;
    for (std::size_t c = 0; c < 3; ++c) {
        m[c] = b.R[c] * s0;
        m[4 + c] = b.U[c] * s1;
        m[8 + c] = b.F[c] * s2;
    }
    // The 1 added to the width leaves half a unit free on either side: a model 3 wide is scaled by
    // 2 / 4, so its edges land at -0.75 and 0.75 of a picture running from -1 to 1.
    m[3] = -(mins[0] + maxs[0]) / (E + 1);
    m[7] = -(mins[1] + maxs[1]) / (maxs[1] - mins[1] + 1);
    // Depth runs from 0 at the corner nearest the sun to 1 at the farthest.
    m[11] = -mins[2] / depth;
    m[15] = 1;
    return m;
}

struct Bounds {
    Vec lo, hi;
};

// Bounds of all parts together, after turning their common box about the model's origin by
// `facing` eighths of a turn. Vertices with a non-finite coordinate are skipped; with no usable
// vertex there are no bounds.
std::optional<Bounds> modelBounds(const Mesh& mesh, int facing) {
    constexpr float big = std::numeric_limits<float>::max();
    Vec lo{big, big, big}, hi{-big, -big, -big};
    bool any = false;
    for (const auto& part : mesh.parts)
        for (std::size_t i = 0; i + 2 < part.positions.size(); i += 3) {
            const Vec p{part.positions[i], part.positions[i + 1], part.positions[i + 2]};
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
            any = true;
            for (std::size_t c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], p[c]);
                hi[c] = std::max(hi[c], p[c]);
            }
        }
    if (!any) return std::nullopt;
    const double angle = double(facing) * 3.14159265358979323846 / 4;
    const auto s = float(std::sin(angle)), c = float(std::cos(angle));
    const float cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2;
    const float hx = (hi[0] - lo[0]) / 2, hy = (hi[1] - lo[1]) / 2;
    // The centre is rotated, and the half sizes are combined through absolute sines and cosines,
    // which encloses the turned box without visiting its corners. A box with half sizes 2 and 1
    // becomes 1 and 2 at facing 2; at odd facings the result can be looser than the mesh itself.
    const float tx = c * cx - s * cy, ty = s * cx + c * cy;
    const float ax = std::abs(s) * hy + std::abs(c) * hx, ay = std::abs(c) * hy + std::abs(s) * hx;
    return Bounds{{tx - ax, ty - ay, lo[2]}, {tx + ax, ty + ay, hi[2]}};
}

// Row r of a 4 × 4 matrix times a 3 × 4 placement taken as 4 × 4.
Matrix timesPlacement(const Matrix& m, const Transform& q) {
    Matrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float v = 0;
            for (int k = 0; k < 3; ++k) v += m[std::size_t(4 * r + k)] * q.at(k, c);
            // The placement's implied last row is 0, 0, 0, 1, so the matrix's own translation
            // enters the last column only.
            if (c == 3) v += m[std::size_t(4 * r + 3)];
            out[std::size_t(4 * r + c)] = v;
        }
    return out;
}

// False for NaN and infinity as well, which lets one test catch both far-off and broken values.
bool within(float v) { return std::abs(v) <= 1000000.0f; }

} // namespace

// Without a usable sun the layout stays empty. An instance that cannot be laid out is skipped and
// the rest carry on; only reaching the object limit ends the loop early.
Layout makeLayout(const Scene& scene, const Vec& sun, const Transform& lotPlacement) {
    Layout layout;
    const auto basis = lightBasis(sun);
    if (!basis) return layout;
    const Transform Q = lotPlacement.inverse();
    // Remembers refusals too: an empty index means this mesh and facing has no picture, so its
    // bounds are not worked out again for every instance that uses it.
    std::map<std::pair<std::int32_t, std::int32_t>, std::optional<std::size_t>> models;
    const int lowest = scene.lowestLevel();
    for (const auto& inst : scene.instances) {
        if (inst.shadowKind != 2) continue;
        const Mesh* mesh = scene.meshAt(inst.mesh);
        if (!mesh) continue;
        const std::pair<std::int32_t, std::int32_t> key{inst.mesh, inst.shadowFacing & 7};
        auto found = models.find(key);
        if (found == models.end()) {
            std::optional<std::size_t> index;
            if (layout.models.size() >= kModelLimit) {
                log::warnOnce("object shadows: models past 256 cast no shadow", __FILE__, __LINE__);
            } else if (const auto bounds = modelBounds(*mesh, key.second)) {
                if (const auto projection = modelProjection(bounds->lo, bounds->hi, *basis)) {
                    ShadowModel model;
                    model.mesh = key.first;
                    model.facing = key.second;
                    model.projection = *projection;
                    // The size counts only what stands above z = 0, as the projection does, while
                    // boxMin keeps the uncut bottom. A longest side of 1.2 gives a picture size of
                    // 64, and one of exactly 1.5 gives 128.
                    const Vec lo{bounds->lo[0], bounds->lo[1], std::max(bounds->lo[2], 0.0f)};
                    const float size = std::max({bounds->hi[0] - lo[0], bounds->hi[1] - lo[1], bounds->hi[2] - lo[2]});
                    model.pictureSize = size < 0.5f ? 32 : size < 1.5f ? 64 : 128;
                    model.boxMin = bounds->lo;
                    model.boxMax = bounds->hi;
                    index = layout.models.size();
                    layout.models.push_back(model);
                }
            }
            found = models.emplace(key, index).first;
        }
        if (!found->second) continue;
        if (layout.objects.size() >= kObjectLimit) {
            log::warnOnce("object shadows: objects past 1024 cast no shadow", __FILE__, __LINE__);
            break;
        }
        const ShadowModel& model = layout.models[*found->second];
        const Transform P = Q.compose(inst.placement);
        const Vec t{P.at(0, 3), P.at(1, 3), P.at(2, 3)};
        Matrix local = model.projection;
        // Moves the projection to the object by subtracting each row's product with the object's
        // position. Only the position is taken from P, because the model's bounds already include
        // the facing. Multiplying by Q afterwards lets the matrix take scene points directly.
        for (std::size_t r = 0; r < 3; ++r)
            local[4 * r + 3] -= local[4 * r] * t[0] + local[4 * r + 1] * t[1] + local[4 * r + 2] * t[2];
        ShadowObject object;
        object.model = *found->second;
        object.matrix = timesPlacement(local, Q);

        constexpr float big = std::numeric_limits<float>::max();
        float x0 = big, x1 = -big, y0 = big, y1 = -big;
        std::array<Vec, 3> dirs{};
        std::array<float, 3> lengths{}, offsets{};
        // The rows of the projection are scaled copies of the right-angled axes R, U and F, so it
        // can be undone without a general inverse: remove a row's offset, divide by its length and
        // step that far along its direction.
        for (std::size_t r = 0; r < 3; ++r) {
            const Vec row{model.projection[4 * r], model.projection[4 * r + 1], model.projection[4 * r + 2]};
            lengths[r] = lengthOf(row);
            dirs[r] = lengths[r] > 0 ? scaled(row, 1 / lengths[r]) : Vec{0, 0, 0};
            offsets[r] = model.projection[4 * r + 3];
        }
        for (int i = 0; i < 8; ++i) {
            const std::array<float, 3> coords{(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : 0.0f};
            Vec p{0, 0, 0};
            for (std::size_t r = 0; r < 3; ++r) {
                const float along = lengths[r] > 0 ? (coords[r] - offsets[r]) / lengths[r] : 0;
                for (std::size_t c = 0; c < 3; ++c) p[c] += dirs[r][c] * along;
            }
            // Slides each corner of the picture's volume along the light until it meets the
            // object's own z = 0; the spread of these points is the ground the picture can reach.
            const float slide = basis->F[2] != 0 ? p[2] / basis->F[2] : 0;
            const float gx = p[0] - basis->F[0] * slide, gy = p[1] - basis->F[1] * slide;
            x0 = std::min(x0, gx), x1 = std::max(x1, gx), y0 = std::min(y0, gy), y1 = std::max(y1, gy);
        }
        // F points away from the sun, so with F[0] at or below zero the shadow falls towards
        // negative x. The rectangle is then stretched on the opposite, sunward side to take in the
        // model's box; y works likewise.
        if (basis->F[0] <= 0) x1 = std::max(x1, model.boxMax[0]);
        else x0 = std::min(x0, model.boxMin[0]);
        if (basis->F[1] <= 0) y1 = std::max(y1, model.boxMax[1]);
        else y0 = std::min(y0, model.boxMin[1]);
        float wx0 = big, wx1 = -big, wy0 = big, wy1 = -big;
        // All four corners go back through the lot's placement, since on a turned lot two opposite
        // corners would not give the full extent along the scene's axes.
        for (const auto& [cx, cy] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}}) {
            Vec p{cx + t[0], cy + t[1], 0};
            lotPlacement.apply(p, true);
            wx0 = std::min(wx0, p[0]), wx1 = std::max(wx1, p[0]), wy0 = std::min(wy0, p[1]), wy1 = std::max(wy1, p[1]);
        }
        object.groundRect = {wx0, wx1, wy0, wy1};
        const bool sane = std::all_of(object.groundRect.begin(), object.groundRect.end(), within) &&
                          std::all_of(object.matrix.begin(), object.matrix.end(), within);
        if (!sane) {
            log::warnOnce("object shadows: an object too far away or with a broken model casts none", __FILE__,
                          __LINE__);
            continue;
        }
        // The level handed over and the one returned count from the lowest level, which is added
        // back so that object.level uses the same numbering as inst.level.
        object.level = lowest + ts2::scene::levelOfPlacement(scene.floorHeight, P, inst.level - lowest);
        layout.objects.push_back(object);
    }

    // Set before the early returns below, so a layout without masks still carries the lot's
    // inverse. Those returns leave maskLevels at 0.
    std::copy(Q.m.begin(), Q.m.end(), layout.lotInverse.begin());
    if (!scene.roomAt || layout.objects.empty()) return layout;
    const float fa = std::ceil(scene.lotSize[0]), fb = std::ceil(scene.lotSize[1]);
    if (fa > 256 || fb > 256) {
        log::warnOnce("object shadows: a lot over 256 tiles across lays them on every floor", __FILE__, __LINE__);
        return layout;
    }
    // Written so that a NaN size, which passes the test against 256, stops here before the
    // conversion to int.
    if (!(fa >= 1) || !(fb >= 1)) return layout;
    const int a = int(fa), b = int(fb);
    int lo = layout.objects.front().level, hi = lo;
    for (const auto& o : layout.objects) lo = std::min(lo, o.level), hi = std::max(hi, o.level);
    if (std::int64_t(hi) - lo > 7) {
        log::warnOnce("object shadows: levels past 8 above the lowest shadow lay them on every floor", __FILE__,
                      __LINE__);
        hi = lo + 7;
    }
    layout.tilesX = a;
    layout.tilesY = b;
    layout.firstMaskLevel = lo;
    layout.maskLevels = hi - lo + 1;
    layout.masks.assign(std::size_t(layout.maskLevels) * std::size_t(a) * std::size_t(b), 0);
    // These are the centroids of the four triangles that a tile's two diagonals cut it into, so
    // each triangle gets its own bit. Bit m is set where the room at point m is 0.
    static constexpr std::array<std::array<float, 2>, 4> points{
        {{1.0f / 6, 0.5f}, {0.5f, 1.0f / 6}, {5.0f / 6, 0.5f}, {0.5f, 5.0f / 6}}};
    for (int level = 0; level < layout.maskLevels; ++level)
        for (int row = 0; row < b; ++row)
            for (int column = 0; column < a; ++column) {
                std::uint8_t bits = 0;
                for (std::size_t m = 0; m < 4; ++m)
                    if (scene.roomAt(lo + level - lowest, float(column) + points[m][0], float(row) + points[m][1]) == 0)
                        bits |= std::uint8_t(1u << m);
                // Masks are stored level by level, then row by row. With 10 columns and 5 rows,
                // level 1, row 2, column 3 is at (1 * 5 + 2) * 10 + 3 = 73.
                layout.masks[(std::size_t(level) * std::size_t(b) + std::size_t(row)) * std::size_t(a) +
                             std::size_t(column)] = bits;
            }
    return layout;
}

// The order of the tests matters: style 1 overrides everything, and object types 8 to 12 are
// settled by their shadow mesh before hasModel is looked at. Type 9 with a shadow mesh therefore
// gives 1 even when hasModel is 0.
std::uint8_t castKind(const ShadowTraits& t) {
    const auto style = std::uint16_t(t.style);
    if (style == 1) return 0;
    if (isTypedObject(t)) return t.hasShadowMesh != 0 ? 1 : 0;
    if (t.hasModel == 0) return 0;
    if (flagged(t) || style == 2) return 1;
    if (style == 3) return 3;
    return 2;
}

// Kinds other than 1 and 2 pass through unchanged. In the second line the whole chain of ors is
// the condition, so indoors kind 1 always stays 1.
std::uint8_t placedShadowKind(std::uint8_t kind, bool outdoors, const ShadowTraits& t) {
    if (kind == 2) return outdoors ? 2 : 1;
    if (kind == 1) return !outdoors || isTypedObject(t) || flagged(t) || t.style == 2 ? 1 : 4;
    return kind;
}

// The first step can turn 2 into 1, and the second must then see that result: with both switches
// off, a flagged object of kind 2 ends as 4.
std::uint8_t shownShadowKind(std::uint8_t kind, const ShadowTraits& t, bool objectShadows, bool shadowMeshes) {
    if (kind == 2 && !objectShadows) kind = isTypedObject(t) || flagged(t) ? 1 : 4;
    if ((kind == 0 || kind == 1) && !shadowMeshes) kind = 4;
    return kind;
}

std::array<float, 3> shadowTint(const lotlighting::Settings& settings, float strength) {
    const float s = std::isfinite(strength) ? strength : 1.0f;
    const Vec up{0, 0, 1};
    // Light on an upward surface from the first four lights, those below it counting nothing. The
    // skylight fills whatever weight they leave, so weakening the first light lets more skylight
    // in instead of simply darkening.
    const auto upLight = [&](float firstScale) {
        Vec sum{0, 0, 0};
        float weights = 0;
        for (std::size_t i = 0; i < settings.lights.size() && i < 4; ++i) {
            const auto& l = settings.lights[i];
            const float facing = dot(up, l.direction);
            const float w = facing >= 0 ? l.intensity * (i == 0 ? firstScale : 1.0f) * facing : 0.0f;
            weights += w;
            for (std::size_t c = 0; c < 3; ++c) sum[c] += l.color[c] * w;
        }
        Vec out{};
        for (std::size_t c = 0; c < 3; ++c)
            out[c] = (sum[c] + settings.skylightColor[c] * (1 - weights)) * settings.outdoorStrength;
        return out;
    };
    const Vec full = upLight(1.0f), shaded = upLight(std::max(0.0f, 1 - s));
    std::array<float, 3> out{};
    for (std::size_t c = 0; c < 3; ++c) {
        const float a = std::clamp(full[c], 0.0f, 1.0f), b = std::clamp(shaded[c], 0.0f, 1.0f);
        // With a white light of weight 0.6, a skylight of 0.5, outdoor strength 1 and `strength`
        // 1, full is 0.8 and shaded 0.5; the ratio 0.625 becomes 160 / 255. A ratio of 1 gives
        // 256, hence the cap at 255. A channel without light is left untinted.
        const float v = std::nearbyint(256.0f * (a > 0 ? b / a : 1.0f));
        out[c] = std::min(v, 255.0f) / 255.0f;
    }
    return out;
}

// Hands out 255 cell by cell, each taking the whole part of what is left divided by the cells
// remaining, so the last takes the remainder. Radius 1 gives six cells of 28 and then three of 29.
// At radius 8 the first 34 of 289 cells get 0 and the others 1.
int blurWeight(int dx, int dy, int radius) {
    const int r = std::clamp(radius, 0, 8);
    if (std::abs(dx) > r || std::abs(dy) > r) return 0;
    const int side = 2 * r + 1;
    const int cells = side * side;
    const int target = (dx + r) * side + (dy + r);
    int left = 255;
    for (int k = 0;; ++k) {
        const int w = left / (cells - k);
        if (k == target) return w;
        left -= w;
    }
}

namespace {

Vec unit(const Vec& v) {
    const float len = lengthOf(v);
    if (!(len > 1e-6f) || !std::isfinite(len)) return {0, 0, 1};
    return scaled(v, 1 / len);
}

std::array<float, 2> flatUnit(const std::array<float, 2>& d) {
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (!(len > 1e-6f) || !std::isfinite(len)) return {0, 1};
    return {d[0] / len, d[1] / len};
}

// Only the axis is multiplied by `scale`; the caller must pass a translation that is already
// scaled.
void setRow(Matrix& m, int r, const Vec& v, float scale, float translation) {
    for (int c = 0; c < 3; ++c) m[std::size_t(4 * r + c)] = v[std::size_t(c)] * scale;
    m[std::size_t(4 * r + 3)] = translation;
}

} // namespace

// Centres a view on p that reaches 0.7 to each side along R. With the sun overhead U has no
// direction of its own and stays (0, 1, 0).
Matrix sunShadowView(const Vec& direction, const Vec& p) {
    const Vec n = unit(direction);
    const Vec F = scaled(n, -1);
    const float e = std::sqrt(std::max(0.0f, 1 - n[2] * n[2]));
    Vec U{0, 1, 0};
    const Vec u{-n[2] * n[0], -n[2] * n[1], 1 - n[2] * n[2]};
    const float ul = lengthOf(u);
    if (e > 0.0001f && ul > 1e-6f && std::isfinite(ul)) U = scaled(u, 1 / ul);
    const Vec R = cross(F, U);
    Matrix m{};
    setRow(m, 0, R, 1 / 0.7f, -dot(R, p) / 0.7f);
    const float A = 0.7f * n[2];
    // The range along U covers ground offsets up to 0.7 and heights from 1 below p to 2 above it.
    // For e = 0.6 and n[2] = 0.8, A is 0.56, hi 1.76 and lo -1.16; row 1 maps these two to 1 and
    // -1.
    const float hi = std::max(2 * e + A, A - e), lo = std::min(2 * e - A, -e - A);
    const float span = std::max(0.001f, hi - lo);
    setRow(m, 1, U, 2 / span, -(hi + lo) / span - dot(U, p) * 2 / span);
    // Depth is 0 at 8 units from p towards the sun and 1 at 1 unit beyond p.
    setRow(m, 2, F, 1.0f / 9, 0.8888889f - dot(F, p) / 9);
    m[15] = 1;
    return m;
}

// Looks straight down from a point an eighth of a unit along `direction` and slightly raised.
// Depth runs from 0 at 8 units above that point to 1 at 1 unit below it.
Matrix wallShadowView(const std::array<float, 2>& direction, const Vec& p) {
    const auto [a, b] = flatUnit(direction);
    const Vec q{p[0] + a / 8, p[1] + b / 8, p[2] + 0.005f};
    Matrix m{};
    setRow(m, 0, {b, -a, 0}, 1 / 0.7f, -dot({b, -a, 0}, q) / 0.7f);
    setRow(m, 1, {a, b, 0}, 1 / 0.7f, -dot({a, b, 0}, q) / 0.7f);
    setRow(m, 2, {0, 0, -1.0f / 9}, 1, 0.8888889f + q[2] / 9);
    m[15] = 1;
    return m;
}

// Uses the same shifted point, but measures across the direction in plain units and along it by
// 1.6, so 0.625 units reach 1. The third row stays zero, and height has no effect.
Matrix wallShadowPlane(const std::array<float, 2>& direction, const Vec& p) {
    const auto [a, b] = flatUnit(direction);
    const Vec q{p[0] + a / 8, p[1] + b / 8, p[2]};
    Matrix m{};
    setRow(m, 0, {b, -a, 0}, 1, -dot({b, -a, 0}, q));
    setRow(m, 1, {a, b, 0}, 1.6f, -dot({a, b, 0}, q) * 1.6f);
    m[15] = 1;
    return m;
}

} // namespace ts2::scene::objectshadow
