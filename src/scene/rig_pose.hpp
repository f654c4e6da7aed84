#pragma once
// The pose of one actor at one moment (Rig::pose): what every layer says about every bone
// (absolute channels, relative channels, held poses) blended layer by layer, the IK chains
// solved, the head turned to what the actor looks at, and the local pose kept for a later
// held-joints layer. Per-thread scratch; nothing throws.

#include "scene/rig.hpp"

#include <optional>
#include <span>
#include <utility>

namespace ts2::scene {

// One layer's say about one bone.
struct BoneSample {
    std::int32_t layer = 0;
    double start = 0;
    float weight = 0;
    std::array<float, 4> value{0, 0, 0, 1}; // a translation (x, y, z, 0) or a rotation
    float share = 1;                        // an absolute sample's channel mask weight
    bool hasValue = true;                   // false: the sample carries IK weights only
    float ikTarget = 0;
    float ikPole = 0;
};

// The placement of a clip turned into the root bones' frames.
struct RootCorrection {
    Transform transform;
    Quaternion rotation{0, 0, 0, 1};
};

bool blendTranslations(std::vector<BoneSample>& samples, Vec3& value);
bool blendRotations(std::vector<BoneSample>& samples, Quaternion& value);
// Also writes the bone's IK amount: the share of the solved rotation that stays.
bool blendIkRotations(std::vector<BoneSample>& samples, Quaternion& value, float& amount);
bool applyRelativeRotations(std::span<const BoneSample> samples, Quaternion& value);
void rootCorrections(const Rig& rig, std::span<const LayeredClip> clips, std::int32_t rootTrans,
                     std::vector<std::optional<RootCorrection>>& out);
// The frame that maps a clip's root space into the posed rig's space.
Transform clipPlacement(const Rig& rig, const LayeredClip& clip, std::int32_t rootTrans,
                        const std::vector<Transform>& bones);
// The bone's local transform from the clip's absolute channels alone.
Transform clipBoneLocal(const Rig& rig, const LayeredClip& clip, std::int32_t bone);
std::optional<HeadPlace> headPlace(const Rig& rig, std::pair<std::int32_t, std::int32_t> headBones,
                                   const std::vector<Transform>& bones);
// Turns the head so that it faces `target` with its up axis towards `up`; false, changing
// nothing, when it can't.
bool aimHead(const Rig& rig, std::pair<std::int32_t, std::int32_t> headBones, const Vec3& target, const Vec3& up,
             std::vector<Transform>& locals, const std::vector<Transform>& bones);

} // namespace ts2::scene
