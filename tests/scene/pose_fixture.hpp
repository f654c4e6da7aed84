#pragma once
// Small hand-made rigs and animations for the posing tests: channels of constant or keyed
// curves, and a rig of named bones along +Y.

#include "formats/anim.hpp"
#include "formats/resource_key.hpp"
#include "scene/rig.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace posetest {

using ts2::scene::Bone;
using ts2::scene::Quaternion;
using ts2::scene::Rig;
using ts2::scene::Transform;
using ts2::scene::Vec3;

inline constexpr std::uint32_t kAbsolute = 0x8000;
inline constexpr std::uint32_t kScalar = 0, kRotation = 3, kTranslation = 4;

inline ts2::anim::Curve curve(std::vector<std::pair<float, float>> keys) {
    ts2::anim::Curve c;
    for (const auto& [t, v] : keys) c.keys.push_back({t, v, 0, 0});
    return c;
}
inline ts2::anim::Curve constant(float v) { return curve({{0, v}}); }

// A channel of a kind, absolute unless said, in IK group `group` (15: none).
inline ts2::anim::Channel channel(std::string name, std::uint32_t kind, std::vector<ts2::anim::Curve> curves,
                                  bool absolute = true, std::uint32_t group = 15) {
    return {std::move(name), (absolute ? kAbsolute : 0u) | (group << 25) | (kind << 22), std::move(curves)};
}
inline ts2::anim::Channel rotation(std::string name, float x, float y, float z, bool absolute = true) {
    return channel(std::move(name), kRotation, {constant(x), constant(y), constant(z)}, absolute);
}
inline ts2::anim::Channel translation(std::string name, Vec3 v, bool absolute = true, std::uint32_t group = 15) {
    return channel(std::move(name), kTranslation, {constant(v[0]), constant(v[1]), constant(v[2])}, absolute, group);
}
inline ts2::anim::Channel scalar(std::string name, float v, bool absolute = true) {
    return channel(std::move(name), kScalar, {constant(v)}, absolute);
}

inline std::shared_ptr<ts2::anim::Animation> animation(std::vector<ts2::anim::Channel> channels, float length = 1000) {
    auto a = std::make_shared<ts2::anim::Animation>();
    a->name = "test_anim";
    a->length = length;
    a->headerValues = {0, 0, 0, 0, 0, 0, 1, 0};
    a->channels = std::move(channels);
    return a;
}

inline Bone bone(std::string name, std::int32_t parent, Vec3 t = {0, 0, 0}, Quaternion r = {0, 0, 0, 1}) {
    Bone b;
    b.name = std::move(name);
    b.parent = parent;
    b.translation = t;
    b.rotation = r;
    return b;
}

inline Quaternion turnAbout(int axis, float degrees) {
    const float h = degrees * 0.008726646f;
    Quaternion q{0, 0, 0, std::cos(h)};
    q[std::size_t(axis)] = std::sin(h);
    return q;
}

// An IK record of the limb kind from bone and channel names (mirrored names the same unless given).
inline ts2::anim::ExtraRecord limbRecord(const std::string& first, const std::string& last, const std::string& pole,
                                         const std::string& poleSpace, const std::string& weight,
                                         std::vector<ts2::anim::ExtraItem> targets, std::string mirroredFirst = "",
                                         std::string mirroredLast = "") {
    const auto h = [](const std::string& s) { return s.empty() ? 0u : ts2::dbpf::crc32(s); };
    ts2::anim::ExtraRecord r;
    r.values = {0x48EE7A41,
                h(first),
                h(mirroredFirst.empty() ? first : mirroredFirst),
                h(last),
                h(mirroredLast.empty() ? last : mirroredLast),
                h(pole),
                h(poleSpace),
                h(poleSpace),
                0,
                0,
                h(weight)};
    r.items = std::move(targets);
    return r;
}
// A target: kind 0 root space, 1 a bone's space, 2 an object's.
inline ts2::anim::ExtraItem target(std::uint8_t kind, const std::string& boneOrObject, const std::string& translation,
                                   const std::string& rotation = "", const std::string& weight = "",
                                   std::uint32_t objectHash = 0) {
    const auto h = [](const std::string& s) { return s.empty() ? 0u : ts2::dbpf::crc32(s); };
    ts2::anim::ExtraItem item;
    item.value = kind;
    const std::uint32_t b = objectHash ? objectHash : h(boneOrObject);
    item.values = {b, b, h(rotation), 0, h(translation), h(weight)};
    return item;
}

inline Vec3 positionOf(const Transform& t) { return {t.m[3], t.m[7], t.m[11]}; }
inline float distance(const Vec3& a, const Vec3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// A three-bone arm along +Y: shoulder at the origin, elbow 0.3 and hand 0.25 further, under a
// root; bone 0 is the root, 1 "upper", 2 "lower", 3 "hand".
inline Rig armRig() {
    Rig rig;
    rig.bones = {bone("root", -1), bone("upper", 0), bone("lower", 1, {0, 0.3f, 0}), bone("hand", 2, {0, 0.25f, 0})};
    return rig;
}

} // namespace posetest
