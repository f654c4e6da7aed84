#pragma once
// The sampling, quaternion and vector operations every posing step shares: rotation channels
// sampled at the game's frame times (1/30 s apart) and blended, Euler angles in degrees turned
// into quaternions, samples mirrored, turned and stretched, and channel mask weights. All are
// pure functions; none throws.

#include "scene/rig.hpp"

#include <cmath>

namespace ts2::scene {

// 1 for channel -1 (or one outside the animation); else the channel's first curve at the time
// clamped to [0, 1], 0 when it is not finite.
float sampleChannelWeight(const anim::Animation& animation, std::int32_t channel, float timeMs);

// Rotation about X, then Y, then Z, angles in degrees.
Quaternion eulerToQuaternion(float x, float y, float z);
Quaternion sampleEulerRotation(const anim::Channel& channel, float timeMs);
// The Euler curves at the two frame times around the time, the quaternions blended between.
Quaternion sampleRotation(const anim::Channel& channel, float timeMs);
// The bone's orientation times the sampled rotation.
Quaternion boneRotationAt(const Bone& bone, const anim::Channel& channel, float timeMs);
// a x b: b is applied first.
Quaternion quaternionProduct(const Quaternion& a, const Quaternion& b);
// The rotation's angle scaled by s.
Quaternion scaleRotation(const Quaternion& q, float s);
Quaternion mirrorRotation(const Quaternion& q, std::int32_t axis);
// The rotation of `angle` radians about the axis, then q.
Quaternion turnRotation(const Quaternion& q, std::int32_t axis, float angle);
// Spherical between a and b by t (b is negated first, in place, when it points away from a);
// normalised, a when the result has no length.
Quaternion slerpQuaternion(const Quaternion& a, Quaternion& b, float t);

Vec3 mirrorTranslation(Vec3 v, std::int32_t axis);
Vec3 rotateAboutAxis(Vec3 v, std::int32_t axis, float angle);
// The neutral record for a bone outside the list.
TranslationScale translationScaleOf(const RigAnimation& rigAnimation, std::int32_t bone);
Vec3 stretchTranslation(const TranslationScale& scale, Vec3 v, float timeMs);

// A clip time that is not finite is taken as 0.
inline float finiteTime(float t) { return std::isfinite(t) ? t : 0.0f; }

namespace pose_detail {
inline constexpr float kDroppedWeight = 0.00075f;
inline constexpr std::uint32_t kAbsoluteFlag = 0x8000;
inline constexpr std::uint32_t kConstantFlag = 0x10000;
inline std::uint32_t channelKind(const anim::Channel& c) { return (c.flags >> 22) & 7u; }
inline std::uint32_t ikGroup(const anim::Channel& c) { return (c.flags >> 25) & 15u; }
inline bool isAbsolute(const anim::Channel& c) { return (c.flags & kAbsoluteFlag) != 0; }
// The channel at that index, or null.
inline const anim::Channel* channelAt(const anim::Animation& a, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < a.channels.size() ? &a.channels[std::size_t(index)]
                                                                             : nullptr;
}
// The animation's turn (radians), scale and root offset as its header gives them, with the
// reader's rules for values it could not use: turn 0 unless finite and at most 8 in size, scale
// 1 unless finite and above 0, root offset 0 unless finite.
inline float turnOf(const anim::Animation& a) {
    const float t = a.headerValues[0];
    return std::isfinite(t) && std::fabs(t) <= 8.0f ? t : 0.0f;
}
inline float scaleOf(const anim::Animation& a) {
    const float s = a.headerValues[6];
    return std::isfinite(s) && s > 0 ? s : 1.0f;
}
inline float rootOffsetOf(const anim::Animation& a) {
    const float o = a.headerValues[7];
    return std::isfinite(o) ? o : 0.0f;
}
// Curve `curve` of the channel at the time, 0 when the channel has no such curve.
float curveAt(const anim::Channel& channel, std::size_t curve, float timeMs);
Vec3 sampleVector(const anim::Channel& channel, float timeMs);
inline float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }
Quaternion normalizedOr(const Quaternion& q, const Quaternion& fallback);
Quaternion conjugate(const Quaternion& q);
float dot(const Quaternion& a, const Quaternion& b);
// A transform's rotation columns replaced, its translation kept.
void setRotation(Transform& t, const Quaternion& q);
void setRotation(Transform& t, const Matrix3& m);
Vec3 translationOf(const Transform& t);
Matrix3 rotationOf(const Transform& t);
Matrix3 matrixOf(const Quaternion& q);
bool finite(const Vec3& v);
bool finite(const Quaternion& q);
} // namespace pose_detail

} // namespace ts2::scene
