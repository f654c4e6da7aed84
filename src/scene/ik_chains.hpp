#pragma once
// The IK chains of the clips that play on a rig: their goals gathered, blended by layer and
// weight, each chain solved as a two-segment limb (with twist bones for chains of five) and
// its end turned to the blended rotation. Also the IK amounts the clip blending uses. Pure
// computation on the caller's data with per-thread scratch; nothing throws.

#include "scene/rig.hpp"

#include <span>
#include <utility>

namespace ts2::scene {

// One playing clip as the IK step sees it.
struct IkClip {
    const anim::Animation* animation = nullptr;
    const std::vector<IkChain>* chains = nullptr;
    float timeMs = 0;
    float weight = 0;
    float turnAngle = 0;
    std::int32_t layer = 0;
    double start = 0;
    std::optional<Transform> objectFrame;
    Transform placement; // the clip's root space in the posed rig's space
    ObjectResolver objectResolver;
};

// One goal, pole or chain that takes part in a blend.
struct IkContribution {
    std::int32_t layer = 0;
    double start = 0;
    float weight = 0;
    float rest = 0; // the part of the clip's weight the chain does not claim
    std::size_t clip = 0;
    std::size_t chain = 0;
    std::size_t target = 0;
    float final = 0;
};

void solveIkChains(const Rig& rig, std::span<const IkClip> clips, std::vector<Transform>& locals,
                   std::vector<Transform>& worlds, std::vector<float>* boneAmounts);
// Recomposes the worlds of the chain's bones and everything below them.
void refreshWorlds(const Rig& rig, const IkChain& chain, const std::vector<Transform>& locals,
                   std::vector<Transform>& worlds);
void addPlainChainOffsets(const std::vector<Transform>& worlds, const anim::Animation& animation, const IkChain& chain,
                          float timeMs, float weight, float turnAngle, Vec3& targetOffset, Vec3& poleOffset,
                          Quaternion& rotationOffset);
// Sorts by layer (highest first) and start (latest first) and gives each its blended weight.
void weighContributions(std::vector<IkContribution>& list);
Vec3 sampleTranslation(const anim::Animation& animation, std::int32_t channel, float timeMs, std::int32_t mirror,
                       std::int32_t turnAxis, float turnAngle);
Matrix3 sampleRotationMatrix(const anim::Animation& animation, std::int32_t channel, float timeMs, std::int32_t mirror,
                             std::int32_t turnAxis, float turnAngle);
Quaternion quaternionFromMatrix(const Matrix3& m);
Quaternion quaternionOf(const Transform& t);
Matrix3 multiply3x3(const Matrix3& a, const Matrix3& b);
Vec3 normalized(const Vec3& v);

// A chain whose goals all are relative translations: it only shifts the goals of other chains.
bool isPlainChain(const anim::Animation& animation, const IkChain& chain);
// The target and pole weights of the chain's bone at `position`.
std::pair<float, float> chainBoneWeights(const anim::Animation& animation, const IkChain& chain, std::size_t position,
                                         float timeMs);
// Shares of layers of (value weight, target weight, pole weight), highest layer first.
float layerShares(std::span<const std::array<float, 3>> layers, std::span<float> shares);
float ikShare(float ik, float other);

} // namespace ts2::scene
