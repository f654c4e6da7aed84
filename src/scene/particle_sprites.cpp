/*
 * Turns an emitter's live particles into textured, coloured triangles and works out the layer
 * number a block's sprites draw at. The block's facing mode first gives two axes shared by the
 * whole emitter. Each particle then reads its curves at the share of its life already gone, builds
 * two edge vectors from the axes by stretch, size, aspect and rotation in that order, and hangs
 * them on its pivot. Six vertices per particle go to the end of the caller's list, and the emitter
 * itself is only read.
 */
#include "scene/particle_emitter.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ts2::scene {
namespace {

constexpr float kTurn = 6.2831853071795864769f;

Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 mul(const Vec3& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A list of three-float values sampled evenly over 0..1.
Vec3 sample(const std::vector<Vec3>& list, float t, const Vec3& fallback) {
    if (list.empty()) return fallback;
    // With three entries, t = 0.75 gives x = 1.5, halfway between the second and third. At t = 1
    // the fraction is 0, so the last entry returns without a read past it.
    const float x = std::clamp(t, 0.0f, 1.0f) * static_cast<float>(list.size() - 1);
    const std::size_t i = std::min(static_cast<std::size_t>(x), list.size() - 1);
    const float f = x - static_cast<float>(i);
    if (f > 0 && i + 1 < list.size()) return add(list[i], mul(sub(list[i + 1], list[i]), f));
    return list[i];
}

// v x 256 rounded to the nearest integer (halves away from zero) within 0..255.
std::uint8_t toByte(float v) {
    const float x = v * 256.0f;
    // Written as a negated test so that NaN also gives 0 and never reaches the cast to int.
    if (!(x > 0)) return 0;
    if (x >= 255.0f) return 255;
    const int whole = static_cast<int>(x);
    return static_cast<std::uint8_t>(x - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole);
}

// Atlas sides come as powers of two; anything else is taken at the power of two below it (0 as 1)
// so that the masks below stay inside the atlas.
std::uint32_t atlasSide(std::uint8_t side) { return std::bit_floor(std::max<std::uint32_t>(side, 1)); }

std::uint32_t frameAt(double value) {
    // Values a 64-bit cast could not hold, and NaN, become frame 0. Passing through 64 bits lets a
    // large frame wrap at 32 bits, where a direct cast from double would be undefined.
    if (!(value >= 0) || value >= 1.8e19) return 0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
}

} // namespace

std::int32_t drawLayer(const effects::ParticleFields& block) {
    const float layer = std::isfinite(block.layer) ? block.layer : 0.0f;
    std::int32_t l = static_cast<std::int32_t>(std::lround(std::clamp(layer, -100000.0f, 100000.0f)));
    if (!((block.flags >> 31) & 1u)) l = l * 8 + 7;
    // The raise tests the converted number: layer 0 without the flag becomes 7 and then 17, while
    // layer -1 becomes -1 and stays there.
    if (l > 0) l += 10;
    return l;
}

void appendParticleSprites(const effects::ParticleFields& b, const ParticleEmitter& e, const EmitterPlace& world,
                           const ParticleView& view, std::vector<ParticleVertex>& out) {
    if (e.particles.empty()) return;
    Vec3 first, second;
    const Vec3 centre = mul(add(b.directionMin, b.directionMax), 0.5f);
    // Keeps only the xy part of a direction: `c` runs along it and `a` is `c` turned a quarter
    // clockwise. A part too short to divide by falls back to the x and y axes.
    auto flatAxes = [](float x, float y, Vec3& a, Vec3& c) {
        const float d = std::sqrt(x * x + y * y);
        if (d <= 0.0001f) {
            a = {1, 0, 0};
            c = {0, 1, 0};
        } else {
            c = {x / d, y / d, 0};
            a = {y / d, -x / d, 0};
        }
    };
    switch (b.facing) {
    case 1: {
        // The mean direction is turned into the world before it is flattened, so the sprite lies
        // in the world's xy plane.
        const Vec3 d = world.turn(e.place.turn(centre));
        flatAxes(d[0], d[1], first, second);
        break;
    }
    case 5:
        // Flattened first and turned afterwards, so the sprite lies in the emitter's own xy plane
        // and tilts with it.
        flatAxes(centre[0], centre[1], first, second);
        first = world.turn(e.place.turn(first));
        second = world.turn(e.place.turn(second));
        break;
    case 6: {
        second = world.turn(e.place.turn({0, 0, 1}));
        const Vec3 c = cross(view.forward, second);
        // The 0.1 avoids a division by zero when the camera looks along the axis. It also narrows
        // the sprite smoothly to nothing there; seen square on, a unit cross product gives a width
        // of 1 / 1.1, about 0.91.
        first = mul(c, 1.0f / (std::sqrt(dot(c, c)) + 0.1f));
        break;
    }
    default:
        first = view.right;
        // The absolute height keeps the sprites' vertical axis from pointing down when the
        // camera's does.
        second = {view.up[0], view.up[1], std::fabs(view.up[2])};
        break;
    }

    const bool edgeFade = b.edgeAlphaSlope != 0 || b.edgeSizeSlope != 0;
    const std::uint32_t columns = atlasSide(b.atlasColumns);
    const std::uint32_t rows = atlasSide(b.atlasRows);
    const bool atlas = columns > 1 || rows > 1;
    // With a power of two as the column count, this shift divides a frame by it and the masks
    // below take remainders.
    const int columnShift = std::countr_zero(columns);
    const float du = 1.0f / static_cast<float>(columns);
    const float dv = 1.0f / static_cast<float>(rows);
    const auto& m = view.viewProjection;

    // Written in place: building each vertex apart and copying it in costs more than the maths.
    std::size_t at = out.size();
    // The loop must put exactly six vertices for each particle; skipping one would leave default
    // vertices at the end of the list.
    out.resize(at + e.particles.size() * 6);
    auto put = [&out, &at](const Vec3& position, float u, float v, const std::array<std::uint8_t, 4>& colour) {
        ParticleVertex& x = out[at++];
        x.position = position;
        x.uv[0] = u;
        x.uv[1] = v;
        x.color = colour;
    };
    for (const Particle& p : e.particles) {
        const float t = p.age / p.life;
        const Vec3 w = world.point(p.position);
        float s = b.sizeCurve.at(t) * e.drawSizeMultiplier * world.scale * p.size;
        float a = b.alphaCurve.at(t) * e.alphaScale * p.alpha;
        if (edgeFade) {
            const float x = m[0] * w[0] + m[1] * w[1] + m[2] * w[2] + m[3];
            const float y = m[4] * w[0] + m[5] * w[1] + m[6] * w[2] + m[7];
            const float cw = m[12] * w[0] + m[13] * w[1] + m[14] * w[2] + m[15];
            // 1 at the middle of the screen, 0 at its border and negative outside: x / cw = 0.75
            // with a smaller y gives 0.25.
            const float edge = 1 - std::max(std::fabs(x / cw), std::fabs(y / cw));
            constexpr float step = 16.0f / 255.0f;
            if (edge > 0) {
                // An edge of 0.25 with slope 30 and floor 15 gives 120/255 + 15/255, about 0.53.
                a *= std::min(1.0f, edge * b.edgeAlphaSlope * step + b.edgeAlphaFloor / 255.0f);
                s *= std::min(1.0f, edge * b.edgeSizeSlope * step + b.edgeSizeFloor / 255.0f);
            } else {
                a *= b.edgeAlphaFloor / 255.0f;
                s *= b.edgeSizeFloor / 255.0f;
            }
        }
        Vec3 vertical = second, horizontal = first;
        if (b.stretchLimit != 0) {
            const float pv = dot(first, p.velocity), qv = dot(second, p.velocity);
            const float n = std::sqrt(pv * pv + qv * qv);
            if (n > 0.000001f) {
                // The vertical axis follows the velocity as seen in the sprite's plane, and the
                // horizontal stays square to it. Length grows only beyond the limit: speed 6 with
                // limit 2 makes the sprite three times as long.
                vertical = mul(add(mul(first, pv), mul(second, qv)), 1.0f / n);
                horizontal = mul(sub(mul(first, qv), mul(second, pv)), 1.0f / n);
                if (n > b.stretchLimit) vertical = mul(vertical, n / b.stretchLimit);
            }
        }
        vertical = mul(vertical, s);
        horizontal = mul(horizontal, s);
        const float r = b.aspectCurve.at(t) * p.aspect;
        const float turns = b.rotationCurve.at(t) * p.spin + b.rotationOffset;
        // Scaled before the turn, the aspect stays along the unturned horizontal axis and slanted
        // angles shear the sprite. Scaled after it, the sprite keeps its shape and the long side
        // turns with it.
        const bool aspectAfter = (b.flags >> 32) & 1u;
        if (!aspectAfter) horizontal = mul(horizontal, r);
        if (std::fabs(turns) > 0.000001f) {
            const float c = std::cos(turns * kTurn), sn = std::sin(turns * kTurn);
            const Vec3 v2 = sub(mul(vertical, c), mul(horizontal, sn));
            horizontal = add(mul(horizontal, c), mul(vertical, sn));
            vertical = v2;
        }
        if (aspectAfter) horizontal = mul(horizontal, r);
        const Vec3 pivotShift = sample(b.pivotCurve, t, {0, 0, 0});
        const float px = pivotShift[0] + p.pivot[0], py = pivotShift[1] + p.pivot[1];
        // A pivot of 0.5, 0.5 centres the sprite on the particle; 0, 0 puts this corner on it.
        const Vec3 corner = sub(sub(w, mul(horizontal, px)), mul(vertical, py));

        float u0 = 0, v0 = 0, uw = 1, vh = 1;
        if (atlas) {
            std::uint32_t frame = frameAt(static_cast<double>(b.framesPerSecond * p.age + p.firstFrame));
            // Loops within the block's frames: first frame 4, count 3 and frame 9 give 4 + 5 % 3 =
            // 6. In an atlas of four columns that is column 2, row 1.
            if (b.frameCount > 0) frame = e.firstFrame + (frame - e.firstFrame) % b.frameCount;
            const std::uint32_t column = frame & (columns - 1);
            const std::uint32_t row = (frame >> columnShift) & (rows - 1);
            uw = du;
            vh = dv;
            u0 = static_cast<float>(column) * du;
            v0 = static_cast<float>(row) * dv;
        }
        const Vec3 k = sample(b.colourCurve, t, {1, 1, 1});
        const std::array<std::uint8_t, 4> colour{toByte(k[0] * p.colour[0] * e.tint[0]),
                                                 toByte(k[1] * p.colour[1] * e.tint[1]),
                                                 toByte(k[2] * p.colour[2] * e.tint[2]), toByte(a)};
        const Vec3 top = add(corner, vertical);
        const Vec3 right = add(corner, horizontal);
        const Vec3 far = add(top, horizontal);
        // Texture v grows from the top edge towards `corner`, and both triangles share the
        // diagonal from `top` to `right`.
        put(top, u0, v0, colour);
        put(corner, u0, v0 + vh, colour);
        put(right, u0 + uw, v0 + vh, colour);
        put(top, u0, v0, colour);
        put(right, u0 + uw, v0 + vh, colour);
        put(far, u0 + uw, v0, colour);
    }
}

} // namespace ts2::scene
