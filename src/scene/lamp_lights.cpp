/*
 * Finds the lights in a model's node tree, places them in the world and turns each, with its
 * diffusion settings, into a light source with level, room, heading and ground rectangle. The tree
 * walk composes placements from the root down, and part overrides can replace a node's own
 * transform. Settings are read from the lighting section, may be scaled, and then go to the source
 * builder, which asks the caller's level, room and bounds queries and returns nothing for a light
 * it cannot use. Sine, cosine and power are computed here from polynomial kernels after range
 * reduction.
 */
#include "scene/lamp_lights.hpp"

#include "diagnostics/log.hpp"
#include "platform/lowercase.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ts2::scene::lamplights {

namespace {

// The coefficients of the classic freely distributable math library's kernels.
constexpr double kS1 = -1.66666666666666324348e-01;
constexpr double kS2 = 8.33333333332248946124e-03;
constexpr double kS3 = -1.98412698298579493134e-04;
constexpr double kS4 = 2.75573137070700676789e-06;
constexpr double kS5 = -2.50507602534068634195e-08;
constexpr double kS6 = 1.58969099521155010221e-10;
constexpr double kC1 = 4.16666666666666019037e-02;
constexpr double kC2 = -1.38888888888741095749e-03;
constexpr double kC3 = 2.48015872894767294178e-05;
constexpr double kC4 = -2.75573143513906633035e-07;
constexpr double kC5 = 2.08757232129817482790e-09;
constexpr double kC6 = -1.13596475577881948265e-11;
// Pi / 2 in three parts, the first two with their low bits zero so that k times them is exact.
constexpr double kPio2_1 = 1.5707963267341256;
constexpr double kPio2_2 = 6.077100506303966e-11;
constexpr double kPio2_2t = 2.0222662487111665e-21;
// 2 / Pi, which turns an angle into a count of quarter turns.
constexpr double kInvPio2 = 6.36619772367581382433e-01;

// The kLg terms serve logOf and the kP terms expOf. Ln 2 is split so that the high part has zero
// low bits and its product with a binary exponent is exact; the low part restores the rest.
constexpr double kLg1 = 6.666666666666735130e-01;
constexpr double kLg2 = 3.999999999940941908e-01;
constexpr double kLg3 = 2.857142874366239149e-01;
constexpr double kLg4 = 2.222219843214978396e-01;
constexpr double kLg5 = 1.818357216161805012e-01;
constexpr double kLg6 = 1.531383769920937332e-01;
constexpr double kLg7 = 1.479819860511658591e-01;
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kP1 = 1.66666666666666019037e-01;
constexpr double kP2 = -2.77777777770155933842e-03;
constexpr double kP3 = 6.61375632143793436117e-05;
constexpr double kP4 = -1.65339022054652515390e-06;
constexpr double kP5 = 4.13813679705723846039e-08;

double kernelSin(double x) {
    // The polynomial holds only for about -Pi / 4 to Pi / 4, so an angle must go through reduce
    // first; the same goes for kernelCos.
    const double z = x * x;
    const double v = z * x;
    const double r = kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)));
    return x + v * (kS1 + z * r);
}

double kernelCos(double x) {
    const double z = x * x;
    const double r = z * (kC1 + z * (kC2 + z * (kC3 + z * (kC4 + z * (kC5 + z * kC6)))));
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    // (1.0 - w) - hz is the rounding error made in forming w; adding it back keeps the last bits
    // right.
    return w + (((1.0 - w) - hz) + z * r);
}

// The quadrant k (mod 4) and the remainder of x after taking k quarter turns off.
struct Reduced {
    long long quadrant = 0;
    double r = 0;
};

// Rounds x to the nearest quarter turn: x = 3 gives k = 2 and r = 3 - Pi, about -0.1416, so the
// sine is -kernelSin(r), about 0.1411. A negative k still maps to 0 to 3, as -1 & 3 is 3. Very
// large angles are first cut to one turn, which keeps k small enough for the exact products.
Reduced reduce(double x) {
    if (std::fabs(x) > 1000000.0) x = std::fmod(x, 6.283185307179586);
    const double k = std::floor(x * kInvPio2 + 0.5);
    const double r = ((x - k * kPio2_1) - k * kPio2_2) - k * kPio2_2t;
    return {static_cast<long long>(k) & 3, r};
}

// Needs a finite a above 0. Splits it into m × 2^e with m between about 0.707 and 1.414, where the
// series converges fast: 8 comes from frexp as 0.5 and 4, is moved to 1 and 3, and gives 3 × ln 2.
double logOf(double a) {
    int e = 0;
    double m = std::frexp(a, &e);
    if (m < 0.70710678118654752440) {
        m *= 2;
        --e;
    }
    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double r = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7))) + w * (kLg2 + w * (kLg4 + w * kLg6));
    const double h = 0.5 * f * f;
    const double de = e;
    return de * kLn2Hi - ((h - (s * (h + r) + de * kLn2Lo)) - f);
}

// Takes k times ln 2 off y, leaving at most about 0.347 either way for the polynomial, and puts it
// back as a power of two: y = 1 gives k = 1, a remainder of 0.307 and 2 × 1.359. lightPow bounds y
// beforehand.
double expOf(double y) {
    const double k = std::floor(y * kInvLn2 + 0.5);
    const double hi = y - k * kLn2Hi;
    const double lo = k * kLn2Lo;
    const double r = hi - lo;
    const double t = r * r;
    const double c = r - t * (kP1 + t * (kP2 + t * (kP3 + t * (kP4 + t * kP5))));
    return std::ldexp(1.0 - ((lo - (r * c) / (2.0 - c)) - hi), static_cast<int>(k));
}

bool finite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

bool finite(const Placement& p) {
    return finite(p.position) && std::isfinite(p.rotation[0]) && std::isfinite(p.rotation[1]) &&
           std::isfinite(p.rotation[2]) && std::isfinite(p.rotation[3]);
}

struct LightWalk {
    const scenegraph::ResourceNode& model;
    std::span<const PartOverride> overrides;
    std::vector<bool> visited;
    std::vector<PlacedLight> lights;

    // The first override that matches the name without regard to case and has finite numbers
    // replaces the node's transform entirely; it is not added to it. One with a NaN or infinity is
    // passed over and a later match can still apply.
    Placement localOf(const scenegraph::SceneNode& node) const {
        if (!node.name.empty()) {
            const std::string name = lowercase(node.name);
            for (const PartOverride& o : overrides)
                if (o.name.size() == node.name.size() && lowercase(o.name) == name && finite(o.transform))
                    return o.transform;
        }
        return {node.translation, node.rotation};
    }

    // Walks depth first, so lights come out with parents before children. The visited marks end
    // cycles and place a shared node only under the parent that reaches it first.
    void visit(std::uint32_t index, int depth, const Placement& parent) {
        if (index >= model.nodes.size() || visited[index]) return;
        // Returns before the node is marked, so a shorter path can still reach it later.
        if (depth > kModelDepthLimit) {
            log::warnOnce("lamp lights: lights nested deeper than 64 levels in a model are dropped", __FILE__,
                          __LINE__);
            return;
        }
        visited[index] = true;
        const scenegraph::SceneNode& node = model.nodes[index];
        const Placement world = compose(parent, localOf(node));
        // A light without a name is not listed, but its children are still walked.
        if (node.kind == scenegraph::NodeKind::lightReference && !node.name.empty())
            lights.push_back({node.name, world.position, world.rotation});
        for (const std::uint32_t child : node.children) visit(child, depth + 1, world);
    }
};

} // namespace

double lightSin(double x) {
    if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
    const Reduced q = reduce(x);
    switch (q.quadrant) {
    case 0: return kernelSin(q.r);
    case 1: return kernelCos(q.r);
    case 2: return -kernelSin(q.r);
    default: return -kernelCos(q.r);
    }
}

double lightCos(double x) {
    if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
    const Reduced q = reduce(x);
    switch (q.quadrant) {
    case 0: return kernelCos(q.r);
    case 1: return -kernelSin(q.r);
    case 2: return -kernelCos(q.r);
    default: return kernelSin(q.r);
    }
}

double lightPow(double a, double b) {
    if (std::isnan(a) || std::isnan(b) || a < 0) return std::numeric_limits<double>::quiet_NaN();
    // These cases come before the logarithm: b = 0 gives 1 even for an infinite a, and logOf
    // cannot take 0.
    if (b == 0 || a == 1) return 1;
    if (a == 0) return b > 0 ? 0.0 : std::numeric_limits<double>::infinity();
    const double ln = std::isinf(a) ? std::numeric_limits<double>::infinity() : logOf(a);
    const double y = b * ln;
    if (std::isnan(y)) return std::numeric_limits<double>::quiet_NaN(); // an infinite logarithm times 0
    // Beyond these two limits the result is past the largest double or below the smallest, so
    // expOf is not asked.
    if (y > 709.782712893384) return std::numeric_limits<double>::infinity();
    if (y < -745.1332191019411) return 0;
    return expOf(y);
}

std::vector<PlacedLight> placeLights(const scenegraph::ResourceNode& model, const Placement& placement,
                                     std::span<const PartOverride> overrides) {
    LightWalk walk{model, overrides, std::vector<bool>(model.nodes.size(), false), {}};
    // Node 0 is the root. Sending the placement through compose divides its rotation by its
    // length, as rotate expects a unit quaternion.
    if (!model.nodes.empty()) walk.visit(0, 0, compose(Placement{}, placement));
    // lights is a member of a local, so without the move it would be copied.
    return std::move(walk.lights);
}

// A facing step is an eighth of a turn and 2 means no rotation. Facing 0 gives 90 degrees, hence a
// half angle of 45 and z = w = 0.707; facing 4 gives -90, which the added full turn makes 270.
Rotation facingRotation(std::int16_t facing) {
    const float turn = float((2 - int(facing)) * 0.7853981852531433);
    const double angle = std::fmod(double(turn) + 6.2831854820251465, 6.2831854820251465);
    const double half = angle * 0.5;
    return {0, 0, float(lightSin(half)), float(lightCos(half))};
}

Vec3 rotate(const Rotation& q, const Vec3& v) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    return {(1 - 2 * y * y - 2 * z * z) * v[0] + (2 * x * y - 2 * w * z) * v[1] + (2 * w * y + 2 * z * x) * v[2],
            (2 * x * y + 2 * w * z) * v[0] + (1 - 2 * x * x - 2 * z * z) * v[1] + (2 * z * y - 2 * w * x) * v[2],
            (2 * z * x - 2 * w * y) * v[0] + (2 * w * x + 2 * z * y) * v[1] + (1 - 2 * x * x - 2 * y * y) * v[2]};
}

// Turns the local position by the parent before adding it, and multiplies parent by local rotation
// in that order, since quaternion products do not commute. Dividing by the length stops rounding
// errors from growing down a deep tree.
Placement compose(const Placement& parent, const Placement& local) {
    Placement out;
    const Vec3 moved = rotate(parent.rotation, local.position);
    for (std::size_t i = 0; i < 3; ++i) out.position[i] = parent.position[i] + moved[i];
    const auto& [ax, ay, az, aw] = parent.rotation;
    const auto& [bx, by, bz, bw] = local.rotation;
    Rotation r{aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
               aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz};
    const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
    for (float& c : r) c /= length;
    out.rotation = r;
    return out;
}

// Searches from the top for the first level whose floor is not above z, with 0.01 of slack: with
// floors at 0 and 3, z = 2.995 is on the upper level and 2.98 on the lower. A point below all
// floors gets the lowest level.
int levelAt(const LevelQueries& queries, float x, float y, float z) {
    const int lowest = std::max(queries.lowestLevel, -64);
    if (!queries.heightAt) return lowest;
    for (int level = std::min(queries.highestLevel, 64); level >= lowest; --level)
        if (double(z) + double(0.01f) > double(queries.heightAt(level, x, y))) return level;
    return lowest;
}

// Values absent from the section keep their defaults, and a null section gives the defaults alone.
DiffusionSettings diffusionSettings(const content::Lighting::AttribOverride* section) {
    DiffusionSettings s;
    if (!section) return s;
    if (section->diffusionSourceMin) {
        s.minX = (*section->diffusionSourceMin)[0];
        s.minY = (*section->diffusionSourceMin)[1];
    }
    if (section->diffusionSourceMax) {
        s.maxX = (*section->diffusionSourceMax)[0];
        s.maxY = (*section->diffusionSourceMax)[1];
    }
    s.intensity = section->diffusionSourceIntensity.value_or(s.intensity);
    if (section->diffusionSourceColor) {
        const auto& c = *section->diffusionSourceColor;
        s.color = {c.x, c.y, c.z};
    }
    s.directional = section->diffusionSourceIsDirectional.value_or(s.directional);
    s.falloff = section->diffusionSourceFalloff.value_or(s.falloff);
    s.directionalFalloff = section->diffusionSourceDirectionalFalloff.value_or(s.directionalFalloff);
    s.wallIntensityScale = section->diffusionSourceWallIntensityScale.value_or(s.wallIntensityScale);
    s.floorIntensityScale = section->diffusionSourceFloorIntensityScale.value_or(s.floorIntensityScale);
    s.interFloorFalloff = section->diffusionSourceInterFloorFalloff.value_or(s.interFloorFalloff);
    return s;
}

DiffusionSettings scaleDiffusion(DiffusionSettings settings, const std::array<float, 4>& modifier, float factor) {
    // Element 1 scales intensity and element 3 falloff; the factor touches intensity alone.
    settings.intensity = modifier[1] * settings.intensity * factor;
    settings.falloff = modifier[3] * settings.falloff;
    return settings;
}

std::optional<LightSource> makeLightSource(const DiffusionSettings& s, const Vec3& p, const Rotation& q,
                                           const LevelQueries& queries) {
    LightSource out;
    for (std::size_t i = 0; i < 3; ++i) out.color[i] = float(double(s.intensity) * double(s.color[i]));
    // Drops a light whose three channels are all practically zero. The test uses magnitudes, so
    // negative colours are kept.
    constexpr float dark = 32 * std::numeric_limits<float>::denorm_min();
    if (std::fabs(out.color[0]) <= dark && std::fabs(out.color[1]) <= dark && std::fabs(out.color[2]) <= dark)
        return std::nullopt;
    // The bound also keeps the conversion of x and y to int below within range.
    if (!finite(p) || std::fabs(p[0]) > 1000000.0f || std::fabs(p[1]) > 1000000.0f) return std::nullopt;
    out.level = levelAt(queries, p[0], p[1], p[2]);
    if (!queries.inside || !queries.inside(int(std::trunc(p[0])), int(std::trunc(p[1])), out.level))
        return std::nullopt;
    out.falloff = s.falloff;
    out.directionalFalloff = s.directionalFalloff;
    out.wallScale = s.wallIntensityScale;
    out.floorScale = s.floorIntensityScale;
    out.interFloorFalloff = s.interFloorFalloff;
    out.directional = s.directional;

    Vec3 d = rotate(q, {-0.0f, -0.0f, -1.0f});
    // A light pointing within about 8 degrees of straight up or down has no useful horizontal
    // direction, so its local y axis gives the heading instead.
    if (d[2] < -0.99f || d[2] > 0.99f) d = rotate(q, {0, 1, 0});
    out.heading = std::atan2(d[1], d[0]);
    // The room is looked up ahead of the lamp, not at it: with a level d of length 1 and minY 0.5,
    // the point lies half a tile along d. A negative minY leaves it at the lamp.
    const double t = double(std::max(s.minY, 0.0f)) / (double(d[0]) * d[0] + double(d[1]) * d[1]);
    double sx = p[0] + t * d[0];
    double sy = p[1] + t * d[1];
    if (!std::isfinite(sx) || !std::isfinite(sy)) {
        sx = p[0];
        sy = p[1];
    }
    if (queries.roomAt) {
        const float fx = float(sx), fy = float(sy);
        out.room = queries.roomAt(fx, fy, levelAt(queries, fx, fy, p[2]));
    }
    // The rectangle's y axis is to point along the heading, so a heading of a quarter turn leaves
    // it as it is.
    const double a = double(out.heading) - 1.5707963705062866;
    const double sn = lightSin(a), cs = lightCos(a);
    // Turns the two opposite corners and sorts them again per axis, because a turn can swap them:
    // (-1, 0) and (1, 3) turned by 90 degrees become (0, -1) and (-3, 1), so x runs from -3 to 0
    // and y from -1 to 1.
    const double ax = cs * s.minX - sn * s.minY, ay = sn * s.minX + cs * s.minY;
    const double bx = cs * s.maxX - sn * s.maxY, by = sn * s.maxX + cs * s.maxY;
    out.minX = float(std::min(ax, bx) + p[0]);
    out.maxX = float(std::max(ax, bx) + p[0]);
    out.minY = float(std::min(ay, by) + p[1]);
    out.maxY = float(std::max(ay, by) + p[1]);
    // Catches what the position check cannot, such as a NaN from a bad rotation or settings too
    // large for a float.
    if (!std::isfinite(out.heading) || !std::isfinite(out.minX) || !std::isfinite(out.maxX) ||
        !std::isfinite(out.minY) || !std::isfinite(out.maxY))
        return std::nullopt;
    return out;
}

} // namespace ts2::scene::lamplights
