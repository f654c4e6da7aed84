/*
 * Turns the curves of an animation channel into rotations, weights and offsets that can be
 * combined with a bone. A rotation goes from three Euler curves through eulerToQuaternion at two
 * neighbouring frame times, is blended into a unit quaternion and is then joined with the bone's
 * orientation. The mirror, turn, scale and stretch helpers work on such samples afterwards and
 * hand their input back when the axis is outside 0..2. No state is kept between calls, but
 * slerpQuaternion may flip the sign of its second argument.
 */
#include "scene/pose_maths.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene {

using namespace pose_detail;

namespace pose_detail {

float curveAt(const anim::Channel& channel, std::size_t curve, float timeMs) {
    return curve < channel.curves.size() ? anim::sampleCurve(channel.curves[curve], timeMs) : 0.0f;
}

Vec3 sampleVector(const anim::Channel& channel, float timeMs) {
    return {curveAt(channel, 0, timeMs), curveAt(channel, 1, timeMs), curveAt(channel, 2, timeMs)};
}

float dot(const Quaternion& a, const Quaternion& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

// The negated comparison also catches a NaN length, which a plain "length <= 1e-6f" would let
// through to the divisions.
Quaternion normalizedOr(const Quaternion& q, const Quaternion& fallback) {
    const float length = std::sqrt(dot(q, q));
    if (!(length > 1e-6f) || !std::isfinite(length)) return fallback;
    return {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
}

// This is the inverse rotation only while q has unit length.
Quaternion conjugate(const Quaternion& q) { return {-q[0], -q[1], -q[2], q[3]}; }

Matrix3 matrixOf(const Quaternion& q) {
    const Transform t = Transform::fromPositionRotation({0, 0, 0}, q);
    return rotationOf(t);
}

// The transform holds rows of four with the translation in elements 3, 7 and 11, so row 1, column
// 2 goes from r[5] to m[6] and the translation stays untouched.
void setRotation(Transform& t, const Matrix3& r) {
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) t.m[std::size_t(row * 4 + c)] = r[std::size_t(row * 3 + c)];
}

void setRotation(Transform& t, const Quaternion& q) { setRotation(t, matrixOf(q)); }

Vec3 translationOf(const Transform& t) { return {t.m[3], t.m[7], t.m[11]}; }

Matrix3 rotationOf(const Transform& t) {
    return {t.m[0], t.m[1], t.m[2], t.m[4], t.m[5], t.m[6], t.m[8], t.m[9], t.m[10]};
}

bool finite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
bool finite(const Quaternion& q) {
    return std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]) && std::isfinite(q[3]);
}

} // namespace pose_detail

// Channels in group 15, or in a group without an entry, are unmasked and weigh 1. For the others
// the group's scalar is inverted: a sampled 0.25 leaves the channel 0.75.
float RigAnimation::channelWeight(std::int32_t channel, float timeMs) const {
    if (!animation) return 1.0f;
    const anim::Channel* c = channelAt(*animation, channel);
    if (!c) return 1.0f;
    const std::uint32_t g = ikGroup(*c);
    if (g == 15 || g >= groupWeights.size()) return 1.0f;
    // Has to come before the sampling: sampleChannelWeight answers 1 for a negative index, which
    // would turn the "not applied" mark into an ordinary weight of 0.
    if (groupWeights[g] == -1) return -1.0f;
    return 1.0f - sampleChannelWeight(*animation, groupWeights[g], timeMs);
}

float sampleChannelWeight(const anim::Animation& animation, std::int32_t channel, float timeMs) {
    if (channel < 0) return 1.0f;
    const anim::Channel* c = channelAt(animation, channel);
    if (!c) return 1.0f;
    const float v = curveAt(*c, 0, finiteTime(timeMs));
    // clamp01 alone would turn positive infinity into 1.
    if (!std::isfinite(v)) return 0.0f;
    return clamp01(v);
}

Quaternion eulerToQuaternion(float x, float y, float z) {
    // The factor turns degrees into half angles in radians: x = 90 gives hx = 0.785 and, with y
    // and z at 0, the quaternion (0.707, 0, 0, 0.707).
    const float hx = x * 0.008726646f, hy = y * 0.008726646f, hz = z * 0.008726646f;
    const float cx = std::cos(hx), sx = std::sin(hx);
    const float cy = std::cos(hy), sy = std::sin(hy);
    const float cz = std::cos(hz), sz = std::sin(hz);
    return {cz * cy * sx - sz * sy * cx, sz * cy * sx + cz * sy * cx, sz * cy * cx - cz * sy * sx,
            sz * sy * sx + cz * cy * cx};
}

Quaternion sampleEulerRotation(const anim::Channel& channel, float timeMs) {
    const Vec3 angles = sampleVector(channel, timeMs);
    return eulerToQuaternion(angles[0], angles[1], angles[2]);
}

Quaternion sampleRotation(const anim::Channel& channel, float timeMs) {
    const float t = finiteTime(timeMs);
    // Frame numbers stay floats: a time beyond any int still has two frames around it.
    const float a = std::trunc(std::max(t, 0.0f) * 0.03f);
    // The small addend keeps truncation from losing a millisecond: frame 3 gives 99.999 + 0.1667,
    // hence 100 and not 99. For a time of 50 the frame is 1, b is 33, c is 66 and f becomes 17 /
    // 33, about 0.52.
    const float b = std::trunc(a * 33.333f + 0.1667f);
    const float c = std::trunc((a + 1.0f) * 33.333f + 0.1667f);
    const Quaternion q1 = sampleEulerRotation(channel, b);
    Quaternion q2 = sampleEulerRotation(channel, c);
    const float span = c - b;
    // For huge times a + 1 rounds back to a, so both frames coincide; the test avoids dividing by
    // zero.
    const float f = span > 0 ? clamp01((t - b) / span) : 0.0f;
    float d = dot(q1, q2);
    // q and -q are the same rotation; flipping one makes the blend take the shorter way round.
    if (d < 0) {
        q2 = {-q2[0], -q2[1], -q2[2], -q2[3]};
        d = -d;
    }
    float wa = 1 - f, wb = f;
    // Closer quaternions are blended linearly, which keeps s well above 0; the normalisation below
    // restores the length that a linear blend loses.
    if (d < 0.95f) {
        const float angle = std::acos(d);
        const float s = std::sin(angle);
        wa = std::sin((1 - f) * angle) / s;
        wb = std::sin(f * angle) / s;
    }
    const Quaternion r{wa * q1[0] + wb * q2[0], wa * q1[1] + wb * q2[1], wa * q1[2] + wb * q2[2],
                       wa * q1[3] + wb * q2[3]};
    return normalizedOr(r, q1);
}

Quaternion boneRotationAt(const Bone& bone, const anim::Channel& channel, float timeMs) {
    return quaternionProduct(bone.orientation, sampleRotation(channel, timeMs));
}

Quaternion quaternionProduct(const Quaternion& a, const Quaternion& b) {
    return {
        a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
        a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

Quaternion scaleRotation(const Quaternion& q, float s) {
    // q[3] is the cosine of half the rotation's angle. A quarter turn has 0.707, so angle is
    // 0.785; with s = 0.5 the new w is cos(0.393) = 0.924, an eighth turn. A w of 1 or beyond, or
    // NaN, gives angle 0 and so the identity.
    const float angle = q[3] > -1.0f && q[3] < 1.0f ? std::acos(q[3]) : 0.0f;
    const float sine = std::sin(angle);
    const float k = sine != 0 ? std::sin(angle * s) / sine : 0.0f;
    return {k * q[0], k * q[1], k * q[2], std::cos(angle * s)};
}

// Mirroring along an axis keeps the quaternion's component on that axis and reverses the other
// two, so axis 0 gives (x, -y, -z, w).
Quaternion mirrorRotation(const Quaternion& q, std::int32_t axis) {
    if (axis < 0 || axis > 2) return q;
    Quaternion r = q;
    for (std::int32_t i = 0; i < 3; ++i)
        if (i != axis) r[std::size_t(i)] = -r[std::size_t(i)];
    return r;
}

Quaternion turnRotation(const Quaternion& q, std::int32_t axis, float angle) {
    if (axis < 0 || axis > 2 || angle == 0) return q;
    Quaternion turn{0, 0, 0, std::cos(angle * 0.5f)};
    turn[std::size_t(axis)] = std::sin(angle * 0.5f);
    return quaternionProduct(turn, q);
}

Quaternion slerpQuaternion(const Quaternion& a, Quaternion& b, float t) {
    float d = dot(a, b);
    if (d < 0) {
        b = {-b[0], -b[1], -b[2], -b[3]};
        d = -d;
    }
    float wa = 1 - t, wb = t;
    // Nearly equal inputs use the linear weights, because the sine they would be divided by goes
    // to 0.
    if (d < 0.9995f) {
        const float theta = std::acos(d);
        const float s = std::sin(theta);
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    const Quaternion r{wa * a[0] + wb * b[0], wa * a[1] + wb * b[1], wa * a[2] + wb * b[2], wa * a[3] + wb * b[3]};
    const float length = std::sqrt(dot(r, r));
    if (!(length > 0)) return a;
    return {r[0] / length, r[1] / length, r[2] / length, r[3] / length};
}

Vec3 mirrorTranslation(Vec3 v, std::int32_t axis) {
    if (axis >= 0 && axis <= 2) v[std::size_t(axis)] = -v[std::size_t(axis)];
    return v;
}

Vec3 rotateAboutAxis(Vec3 v, std::int32_t axis, float angle) {
    if (axis < 0 || axis > 2 || angle == 0) return v;
    // Taking the other two axes in cyclic order gives the same turning sense for each axis: with
    // axis 2 and a quarter turn, (1, 0, 0) becomes (0, 1, 0).
    const auto i = std::size_t((axis + 1) % 3), j = std::size_t((axis + 2) % 3);
    const float c = std::cos(angle), s = std::sin(angle);
    // Both old values are needed for both results, so they are read before v[i] is overwritten.
    const float vi = v[i], vj = v[j];
    v[i] = vi * c - vj * s;
    v[j] = vj * c + vi * s;
    return v;
}

TranslationScale translationScaleOf(const RigAnimation& rigAnimation, std::int32_t bone) {
    if (bone < 0 || static_cast<std::size_t>(bone) >= rigAnimation.translationScales.size()) return {};
    return rigAnimation.translationScales[std::size_t(bone)];
}

// The fade curve draws the scale back towards 1: scale 1.5 with a fade of 0.5 works as 1.25, and a
// fade of 1 leaves the vector unchanged.
Vec3 stretchTranslation(const TranslationScale& scale, Vec3 v, float timeMs) {
    if (scale.axis < 0 || scale.axis > 2) return v;
    float s = scale.scale;
    if (scale.fade && !scale.fade->empty())
        s = (1 - clamp01(anim::sampleCurve(scale.fade->front(), finiteTime(timeMs)))) * (s - 1) + 1;
    float& c = v[std::size_t(scale.axis)];
    // A component on the same side of zero as the offset is shifted by a fixed amount, otherwise
    // it is multiplied. With s = 1.2 and offset 10, 4 becomes 6 while -4 becomes -4.8.
    c = scale.offset * c > 0 ? (s - 1) * scale.offset + c : c * s;
    return v;
}

} // namespace ts2::scene
