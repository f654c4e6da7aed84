/*
 * Turns a stack of weighted clips into one transform per bone. Rig::pose gathers samples bone by
 * bone, lets the blend functions settle each local translation and rotation, and composes the rig
 * once every bone is done. IK solving and then head aiming edit those locals, and the head step
 * composes the rig again after its edits. The order matters: IK placement measures against
 * composed bones, and the head look callback is handed the posed head. Pose and blendIkRotations
 * work in the same per-thread scratch but in different fields of it.
 */
#include "scene/rig_pose.hpp"

#include "scene/clip_sampling.hpp"
#include "scene/ik_chains.hpp"
#include "scene/pose_maths.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene {

using namespace pose_detail;

namespace {

// The head look joins the head bone's blend as a sample on this layer, so it sorts behind clips on
// layer 9 and up and ahead of those below 8. Clips on layer 8 itself fall into the same group.
constexpr std::int32_t kHeadLookLayer = 8;

// Buffers keep their capacity from call to call. The sample lists are refilled for each bone,
// while headAbsolute and headRelative keep the head's samples for a second blend after IK. The
// pointers in ikClips borrow from the caller's clips and must not be used after pose returns.
struct PoseScratch {
    std::vector<Transform> locals;
    std::vector<BoneSample> absoluteTranslations, absoluteRotations, relativeTranslations, relativeRotations;
    std::vector<BoneSample> headAbsolute, headRelative;
    std::vector<float> amounts;
    std::vector<std::uint8_t> ikBones;
    std::vector<std::optional<RootCorrection>> corrections;
    std::vector<IkClip> ikClips;
    // One entry per layer in sorted order: summed rotation weight, IK target weight and IK pole
    // weight.
    std::vector<std::array<float, 3>> layerTriples;
    std::vector<float> layerShareList;
    // For each sorted sample, the index of its layer in layerTriples and layerShareList.
    std::vector<std::size_t> sampleLayers;
};

// Everything on a thread gets the same object, so a head look callback that called Rig::pose on
// that thread would overwrite locals and head samples still in use.
PoseScratch& scratch() {
    thread_local PoseScratch s;
    return s;
}

// Highest layer first, the order within a layer kept; no scratch memory.
void sortByLayer(std::vector<BoneSample>& samples) {
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const BoneSample item = samples[i];
        std::size_t j = i;
        while (j > 0 && item.layer > samples[j - 1].layer) {
            samples[j] = samples[j - 1];
            --j;
        }
        samples[j] = item;
    }
}

template <std::size_t N>
bool blendValues(std::vector<BoneSample>& samples, std::array<float, N>& value, bool rotation) {
    sortByLayer(samples);
    float remaining = 1, sum = 0;
    std::array<float, 4> acc{0, 0, 0, 0};
    for (std::size_t begin = 0; begin < samples.size();) {
        std::size_t end = begin;
        float total = 0;
        while (end < samples.size() && samples[end].layer == samples[begin].layer) {
            total += samples[end].share * samples[end].weight;
            ++end;
        }
        for (std::size_t i = begin; i < end; ++i) {
            const BoneSample& s = samples[i];
            // A layer is scaled down only when its weights add up to 1 or more; below that the
            // weights stand as they are and the rest passes to lower layers.
            const float c = s.share * s.weight * (total >= 1 ? remaining / total : remaining);
            if (!(c > kDroppedWeight)) continue;
            // q and -q are the same rotation, so a sample on the opposite side of the running sum
            // is negated; otherwise the two would cancel out. The first sample meets a zero sum
            // and keeps its sign.
            const float sign = rotation && dot(s.value, acc) < 0 ? -1.0f : 1.0f;
            for (std::size_t k = 0; k < N; ++k) acc[k] += sign * c * s.value[k];
            sum += c;
        }
        begin = end;
        if (begin < samples.size()) {
            // Once a layer's total reaches 1 nothing remains, and lower layers are not looked at.
            remaining *= 1 - std::min(1.0f, total);
            if (!(remaining > 0)) break;
        }
    }
    if (!(sum > 0)) return false;
    // Dividing by the weight actually used means a lone sample of weight 0.3 gives its full value,
    // not a mix with the fallback. A rotation is not unit length here; pose normalizes it later.
    for (std::size_t k = 0; k < N; ++k) value[k] = acc[k] / sum;
    return true;
}

bool validBone(std::int32_t b, std::size_t n) { return b >= 0 && static_cast<std::size_t>(b) < n; }

// Held joints count only when there is one for each bone. With any other size the clip is treated
// as an ordinary animation clip.
bool isHeldLayer(const LayeredClip& clip, std::size_t bones) {
    return clip.heldJoints && clip.heldJoints->size() == bones;
}

// Decides whether a clip takes part at all; the passes in pose must agree on it. Writing the test
// as !(weight > 0) also rejects a NaN weight. When a previous pose is available, clips on negative
// layers drop out and that pose serves as the fallback instead.
bool eligible(const LayeredClip& clip, std::size_t bones, bool heldValid) {
    const bool held = isHeldLayer(clip, bones);
    if (!held && !(clip.animation && clip.animation->animation)) return false;
    if (!(clip.weight > 0)) return false;
    return !heldValid || clip.layer >= 0;
}

HeldJoint heldOf(const Transform& local, const Bone& bone) {
    HeldJoint joint{translationOf(local), quaternionOf(local)};
    // One bad component resets both halves to the bind pose, so a NaN can't be carried into later
    // poses through the held joints.
    if (!finite(joint.translation) || !finite(joint.rotation)) joint = {bone.translation, bone.rotation};
    return joint;
}

// The translation a clip samples for a bone, stretched, mirrored and turned.
Vec3 clipTranslation(const RigAnimation& ra, const anim::Channel& channel, const Bone& bone, std::int32_t k,
                     const LayeredClip& clip) {
    Vec3 v = sampleVector(channel, finiteTime(clip.timeMs));
    // The stretch comes before mirroring and turning, so it acts along the axes the channel was
    // sampled in.
    v = stretchTranslation(translationScaleOf(ra, k), v, clip.timeMs);
    if (ra.mirrored) v = mirrorTranslation(v, bone.mirrorAxis);
    return rotateAboutAxis(v, bone.turnAxis, clip.turnAngle);
}

Quaternion clipRotation(const RigAnimation& ra, const anim::Channel& channel, const Bone& bone,
                        const LayeredClip& clip) {
    Quaternion q = boneRotationAt(bone, channel, clip.timeMs);
    if (ra.mirrored) q = mirrorRotation(q, bone.mirrorAxis);
    return turnRotation(q, bone.turnAxis, clip.turnAngle);
}

} // namespace

bool blendTranslations(std::vector<BoneSample>& samples, Vec3& value) { return blendValues(samples, value, false); }

bool blendRotations(std::vector<BoneSample>& samples, Quaternion& value) { return blendValues(samples, value, true); }

// Works like blendRotations, but the layer shares also take the IK weights into account. It needs
// two passes: the first totals each layer, and only then can layerShares say how much each sample
// counts. A sample without a value adds IK weight but no rotation.
bool blendIkRotations(std::vector<BoneSample>& samples, Quaternion& value, float& amount) {
    PoseScratch& s = scratch();
    sortByLayer(samples);
    s.layerTriples.clear();
    s.sampleLayers.clear();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i == 0 || samples[i].layer != samples[i - 1].layer) s.layerTriples.push_back({0, 0, 0});
        auto& triple = s.layerTriples.back();
        const BoneSample& b = samples[i];
        // The mask share scales the rotation only; the IK weights below use the clip weight alone,
        // so a masked-out rotation channel doesn't weaken the chain.
        triple[0] += b.hasValue ? b.share * b.weight : 0.0f;
        triple[1] += b.ikTarget * b.weight;
        triple[2] += b.ikPole * b.weight;
        s.sampleLayers.push_back(s.layerTriples.size() - 1);
    }
    s.layerShareList.assign(s.layerTriples.size(), 0.0f);
    const float ikSum = layerShares(s.layerTriples, s.layerShareList);
    std::array<float, 4> acc{0, 0, 0, 0};
    float total = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const BoneSample& b = samples[i];
        const float w = b.hasValue ? b.share * b.weight : 0.0f;
        const float c = s.layerShareList[s.sampleLayers[i]] * w;
        if (!(c > kDroppedWeight)) continue;
        const float sign = dot(b.value, acc) < 0 ? -1.0f : 1.0f;
        for (std::size_t k = 0; k < 4; ++k) acc[k] += sign * c * b.value[k];
        total += c;
    }
    // Written before the early return, so amount is set even when no rotation was blended and
    // value stays as it was.
    amount = ikShare(ikSum, total);
    if (!(total > 0)) return false;
    for (std::size_t k = 0; k < 4; ++k) value[k] = acc[k] / total;
    return true;
}

// Chains the weighted rotations in clip order, not layer order, and multiplies the result onto the
// right of value. The product isn't commutative, so reordering samples changes the pose.
bool applyRelativeRotations(std::span<const BoneSample> samples, Quaternion& value) {
    Quaternion acc{0, 0, 0, 1};
    bool any = false;
    for (const BoneSample& s : samples) {
        if (!(s.weight > kDroppedWeight)) continue;
        acc = quaternionProduct(acc, scaleRotation(s.value, s.weight));
        any = true;
    }
    if (any) value = quaternionProduct(value, acc);
    return any;
}

void rootCorrections(const Rig& rig, std::span<const LayeredClip> clips, std::int32_t rootTrans,
                     std::vector<std::optional<RootCorrection>>& out) {
    out.assign(clips.size(), std::nullopt);
    if (!validBone(rootTrans, rig.bones.size())) return;
    Transform b;
    // Builds the bind transform of everything above rootTrans by putting each ancestor in front.
    // The test a < child relies on parents being stored before their children, and it also keeps a
    // bad parent index from looping forever.
    for (std::int32_t a = rig.bones[std::size_t(rootTrans)].parent, child = rootTrans; a >= 0 && a < child;
         child = a, a = rig.bones[std::size_t(a)].parent) {
        const Bone& ancestor = rig.bones[std::size_t(a)];
        b = Transform::fromPositionRotation(ancestor.translation, ancestor.rotation).compose(b);
    }
    const Quaternion bind = rig.bones[std::size_t(rootTrans)].rotation;
    const Quaternion inverseBind = conjugate(bind);
    const Transform inverseB = b.inverse();
    for (std::size_t i = 0; i < clips.size(); ++i) {
        if (!clips[i].placement) continue;
        RootCorrection c;
        // With B as the ancestors' bind and P as the placement, B * (inverse(B) * P * B) equals P
        // * B. Applying this to a root local therefore has the same effect as placing the whole
        // rig by P.
        c.transform = inverseB.compose(*clips[i].placement).compose(b);
        // The same change of frame once more, through rootTrans's own bind rotation, so that the
        // correction can be multiplied in front of a sampled rotation.
        c.rotation = quaternionProduct(quaternionProduct(inverseBind, quaternionOf(c.transform)), bind);
        out[i] = c;
    }
}

Transform clipBoneLocal(const Rig& rig, const LayeredClip& clip, std::int32_t bone) {
    if (!validBone(bone, rig.bones.size())) return {};
    const Bone& b = rig.bones[std::size_t(bone)];
    // Bind values stay in place for whichever half has no absolute channel; relative channels are
    // ignored because they are no pose by themselves.
    Vec3 translation = b.translation;
    Quaternion rotation = b.rotation;
    if (clip.animation && clip.animation->animation) {
        const RigAnimation& ra = *clip.animation;
        const anim::Animation& a = *ra.animation;
        const auto k = std::size_t(bone);
        if (k < ra.translationChannels.size())
            if (const anim::Channel* c = channelAt(a, ra.translationChannels[k]); c && isAbsolute(*c))
                translation = clipTranslation(ra, *c, b, bone, clip);
        if (k < ra.rotationChannels.size())
            if (const anim::Channel* c = channelAt(a, ra.rotationChannels[k]); c && isAbsolute(*c))
                rotation = clipRotation(ra, *c, b, clip);
    }
    return Transform::fromPositionRotation(translation, rotation);
}

// An explicit placement wins. Otherwise only a clip whose root translation was left out of the
// blend needs one: the offset from where its own root would be to where the posed root is. A clip
// root at (0, 10, 0) with the posed root at (5, 10, 0) gives (5, 0, 0). The bones must already be
// composed.
Transform clipPlacement(const Rig& rig, const LayeredClip& clip, std::int32_t rootTrans,
                        const std::vector<Transform>& bones) {
    if (clip.placement) return *clip.placement;
    if (!clip.skipRootTranslation || !validBone(rootTrans, std::min(rig.bones.size(), bones.size()))) return {};
    const std::int32_t parent = rig.bones[std::size_t(rootTrans)].parent;
    if (!validBone(parent, bones.size()) || !clip.animation) return {};
    const auto& channels = clip.animation->translationChannels;
    if (std::size_t(rootTrans) >= channels.size() || channels[std::size_t(rootTrans)] < 0) return {};
    // The clip's root is hung under the posed parent, so both positions are in the same space
    // before they are subtracted.
    const Transform w = bones[std::size_t(parent)].compose(clipBoneLocal(rig, clip, rootTrans));
    const Vec3 posed = translationOf(bones[std::size_t(rootTrans)]);
    const Vec3 own = translationOf(w);
    Transform placement;
    placement.m[3] = posed[0] - own[0];
    placement.m[7] = posed[1] - own[1];
    placement.m[11] = posed[2] - own[2];
    return placement;
}

// Gives both indices or {-1, -1}. The grip must be a direct child of the head, because aimHead
// uses its local translation as an offset in the head's frame.
std::pair<std::int32_t, std::int32_t> Rig::headBones() const {
    const std::int32_t head = boneIndex("head"), grip = boneIndex("head_grip");
    if (head < 0 || grip < 0 || bones[std::size_t(grip)].parent != head) return {-1, -1};
    return {head, grip};
}

std::optional<HeadPlace> headPlace(const Rig& rig, std::pair<std::int32_t, std::int32_t> headBones,
                                   const std::vector<Transform>& bones) {
    const auto [head, grip] = headBones;
    const std::size_t n = std::min(rig.bones.size(), bones.size());
    if (head < 0 || grip < 0 || !validBone(head, n) || !validBone(grip, rig.bones.size())) return std::nullopt;
    const std::int32_t parent = rig.bones[std::size_t(head)].parent;
    if (!validBone(parent, n)) return std::nullopt;
    const Transform& p = bones[std::size_t(parent)];
    const Transform& h = bones[std::size_t(head)];
    HeadPlace place;
    place.parentRotation = quaternionOf(p);
    place.headPosition = translationOf(h);
    place.gripOffset = rig.bones[std::size_t(grip)].translation;
    // Relative to the posed parent, the same frame as bindRotation, so the two can be compared
    // directly.
    place.headRotation = quaternionOf(p.inverse().compose(h));
    place.bindRotation = rig.bones[std::size_t(head)].rotation;
    return place;
}

// Works in the parent's frame and writes only the head's entry in locals; the caller must compose
// the rig again for bones to follow.
bool aimHead(const Rig& rig, std::pair<std::int32_t, std::int32_t> headBones, const Vec3& target, const Vec3& up,
             std::vector<Transform>& locals, const std::vector<Transform>& bones) {
    const auto [head, grip] = headBones;
    const std::size_t n = rig.bones.size();
    if (head < 0 || grip < 0 || locals.size() != n || bones.size() != n || !validBone(head, n) || !validBone(grip, n))
        return false;
    const std::int32_t parent = rig.bones[std::size_t(head)].parent;
    const Matrix3 p =
        validBone(parent, n) ? rotationOf(bones[std::size_t(parent)]) : Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1};
    const Vec3 o = translationOf(bones[std::size_t(head)]);
    const auto local = [&](const Vec3& point) {
        // Subtracts the head position and multiplies by the transposed parent rotation, which is
        // its inverse. Both target and up go through this, so up is a point in space, not a
        // direction.
        const Vec3 d{point[0] - o[0], point[1] - o[1], point[2] - o[2]};
        return Vec3{p[0] * d[0] + p[3] * d[1] + p[6] * d[2], p[1] * d[0] + p[4] * d[1] + p[7] * d[2],
                    p[2] * d[0] + p[5] * d[1] + p[8] * d[2]};
    };
    const Vec3 v = local(target), w = local(up);
    const float d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float f = locals[std::size_t(grip)].m[7];
    // The sight line starts at the grip's height f on the head's y axis, so a target no farther
    // away than that can't be faced. NaN fails here too.
    if (!(d * d - f * f > 0)) return false;
    const Vec3 wv{w[1] * v[2] - w[2] * v[1], w[2] * v[0] - w[0] * v[2], w[0] * v[1] - w[1] * v[0]};
    const Vec3 a = normalized(wv);
    // The side axis vanishes when target and up lie on one line through the head, which leaves the
    // roll undefined.
    if (a == Vec3{0, 0, 0}) return false;
    const Vec3 b = normalized({v[1] * a[2] - v[2] * a[1], v[2] * a[0] - v[0] * a[2], v[0] * a[1] - v[1] * a[0]});
    const float ratio = f / d;
    // Tilts the head so that its z axis, starting at height f, passes through the target. With f =
    // 3 and d = 5 the cosine is 0.6 and the sine 0.8, and 3y + 4z lands exactly on the target. A
    // zero or negative f uses a right angle, so z points straight along v.
    const float theta = ratio > 0 ? std::acos(std::min(1.0f, ratio)) : 1.5707964f;
    const float c = std::cos(theta), s = std::sin(theta);
    Vec3 y{}, z{};
    for (std::size_t i = 0; i < 3; ++i) {
        y[i] = c * v[i] / d + s * b[i];
        z[i] = s * v[i] / d - c * b[i];
    }
    // The axes a, y and z are the columns of a row-major matrix and form a right-handed set.
    const Matrix3 m{a[0], y[0], z[0], a[1], y[1], z[1], a[2], y[2], z[2]};
    setRotation(locals[std::size_t(head)], m);
    return true;
}

void Rig::pose(std::span<const LayeredClip> clips, std::vector<Transform>& out, std::vector<HeldJoint>* poseStates,
               const HeadLookFunction* headLook) const {
    PoseScratch& s = scratch();
    const std::size_t n = bones.size();
    out.resize(n);
    // Taken before poseStates is resized below, so a first call with an empty vector falls back to
    // the bind pose and not to default joints.
    const bool heldValid = poseStates && poseStates->size() == n;
    s.locals.assign(n, Transform{});
    s.amounts.assign(n, 1.0f);
    s.ikBones.assign(n, 0);

    // Marks the bones that any taking-part clip drives through a non-plain chain. They need the
    // IK-aware blend even for clips that have no such chain, since all clips on a bone are blended
    // together.
    for (const LayeredClip& clip : clips) {
        if (!eligible(clip, n, heldValid) || isHeldLayer(clip, n)) continue;
        for (const IkChain& chain : clip.animation->ikChains) {
            if (isPlainChain(*clip.animation->animation, chain)) continue;
            for (const std::int32_t b : chain.bones)
                if (validBone(b, n)) s.ikBones[std::size_t(b)] = 1;
        }
    }
    const std::pair<std::int32_t, std::int32_t> head =
        headLook && *headLook ? headBones() : std::pair<std::int32_t, std::int32_t>{-1, -1};
    const std::int32_t rootTrans = boneIndex("root_trans"), rootRot = boneIndex("root_rot");
    rootCorrections(*this, clips, rootTrans, s.corrections);
    Quaternion headBase{0, 0, 0, 1};

    for (std::size_t k = 0; k < n; ++k) {
        const Bone& bone = bones[k];
        const auto kk = static_cast<std::int32_t>(k);
        const bool isRoot = kk == rootTrans || kk == rootRot;
        s.absoluteTranslations.clear();
        s.absoluteRotations.clear();
        s.relativeTranslations.clear();
        s.relativeRotations.clear();
        for (std::size_t c = 0; c < clips.size(); ++c) {
            const LayeredClip& clip = clips[c];
            if (!eligible(clip, n, heldValid) || (isRoot && clip.skipRootBones)) continue;
            const RootCorrection* x = isRoot && s.corrections[c] ? &*s.corrections[c] : nullptr;
            if (isHeldLayer(clip, n)) {
                HeldJoint joint = (*clip.heldJoints)[k];
                if (x && kk == rootTrans) x->transform.apply(joint.translation, true);
                if (x && kk == rootRot) joint.rotation = quaternionProduct(x->rotation, joint.rotation);
                const auto& t = joint.translation;
                s.absoluteTranslations.push_back({clip.layer, clip.start, clip.weight, {t[0], t[1], t[2], 0}, 1});
                s.absoluteRotations.push_back({clip.layer, clip.start, clip.weight, joint.rotation, 1});
                continue;
            }
            const RigAnimation& ra = *clip.animation;
            const anim::Animation& a = *ra.animation;
            float ikTarget = 0, ikPole = 0;
            bool hasIk = false;
            if (s.ikBones[k])
                for (const IkChain& chain : ra.ikChains) {
                    // The first non-plain chain that contains the bone supplies its weights; later
                    // ones are ignored.
                    const auto at = std::find(chain.bones.begin(), chain.bones.end(), kk);
                    if (at == chain.bones.end() || isPlainChain(a, chain)) continue;
                    const auto w = chainBoneWeights(a, chain, std::size_t(at - chain.bones.begin()), clip.timeMs);
                    ikTarget = w.first;
                    ikPole = w.second;
                    hasIk = true;
                    break;
                }
            if (k < ra.translationChannels.size() && !(clip.skipRootTranslation && kk == rootTrans)) {
                const std::int32_t ch = ra.translationChannels[k];
                const anim::Channel* channel = channelAt(a, ch);
                const float m = ra.channelWeight(ch, clip.timeMs);
                // A negative channel weight leaves the sample out entirely.
                if (channel && m >= 0) {
                    Vec3 v = clipTranslation(ra, *channel, bone, kk, clip);
                    const bool absolute = isAbsolute(*channel);
                    if (x && absolute) x->transform.apply(v, true);
                    // The mask weight goes into share for an absolute sample, which keeps it apart
                    // from the clip weight, but is multiplied straight into the weight of a
                    // relative one, where no layer shares are worked out.
                    if (absolute)
                        s.absoluteTranslations.push_back(
                            {clip.layer, clip.start, clip.weight, {v[0], v[1], v[2], 0}, m});
                    else
                        s.relativeTranslations.push_back(
                            {clip.layer, clip.start, clip.weight * m, {v[0], v[1], v[2], 0}, 1});
                }
            }
            bool addedRotation = false;
            if (k < ra.rotationChannels.size()) {
                const std::int32_t ch = ra.rotationChannels[k];
                const anim::Channel* channel = channelAt(a, ch);
                const float m = ra.channelWeight(ch, clip.timeMs);
                if (channel && m >= 0) {
                    if (isAbsolute(*channel)) {
                        Quaternion q = clipRotation(ra, *channel, bone, clip);
                        if (x) q = quaternionProduct(x->rotation, q);
                        s.absoluteRotations.push_back(
                            {clip.layer, clip.start, clip.weight, q, m, true, ikTarget, ikPole});
                        addedRotation = true;
                    } else {
                        Quaternion q = sampleRotation(*channel, clip.timeMs);
                        if (ra.mirrored) q = mirrorRotation(q, bone.mirrorAxis);
                        s.relativeRotations.push_back({clip.layer, clip.start, clip.weight * m, q, 1});
                    }
                }
            }
            // Without an absolute rotation the clip must still report its IK weights, or the
            // solver's amount for this bone would ignore it.
            if (hasIk && !addedRotation)
                s.absoluteRotations.push_back(
                    {clip.layer, clip.start, clip.weight, {0, 0, 0, 1}, 1, false, ikTarget, ikPole});
        }

        Vec3 t = heldValid ? (*poseStates)[k].translation : bone.translation;
        Quaternion q = heldValid ? (*poseStates)[k].rotation : bone.rotation;
        if (kk == head.first) {
            // Copied because these lists are cleared for the next bone, while the head is blended
            // again after IK with one more sample.
            s.headAbsolute = s.absoluteRotations;
            s.headRelative = s.relativeRotations;
            headBase = q;
        }
        // Relative offsets are added only on top of a blended absolute value; weight 0.5 with (0,
        // 2, 0) raises y by 1. Added to a fallback from poseStates, they would pile up with each
        // call, since the result is stored back there.
        if (blendTranslations(s.absoluteTranslations, t))
            for (const BoneSample& r : s.relativeTranslations)
                if (r.weight > kDroppedWeight)
                    for (std::size_t i = 0; i < 3; ++i) t[i] += r.value[i] * r.weight;
        const bool blended = s.ikBones[k] ? blendIkRotations(s.absoluteRotations, q, s.amounts[k])
                                          : blendRotations(s.absoluteRotations, q);
        if (blended) {
            applyRelativeRotations(s.relativeRotations, q);
            // A weighted sum of quaternions is generally shorter than unit length, so it is
            // normalized, with the bind rotation as the fallback.
            q = normalizedOr(q, bone.rotation);
        }
        s.locals[k] = Transform::fromPositionRotation(t, q);
        if (poseStates) {
            poseStates->resize(n);
            (*poseStates)[k] = finite(t) && finite(q) ? HeldJoint{t, q} : HeldJoint{bone.translation, bone.rotation};
        }
    }
    composeRig(*this, s.locals, out);

    s.ikClips.clear();
    for (std::size_t c = 0; c < clips.size(); ++c) {
        const LayeredClip& clip = clips[c];
        if (!eligible(clip, n, heldValid) || isHeldLayer(clip, n) || !(clip.weight > kDroppedWeight) ||
            clip.animation->ikChains.empty())
            continue;
        IkClip& ik = s.ikClips.emplace_back();
        // Borrowed pointers: the clips must stay alive until solveIkChains returns.
        ik.animation = clip.animation->animation.get();
        ik.chains = &clip.animation->ikChains;
        ik.timeMs = finiteTime(clip.timeMs);
        ik.weight = clip.weight;
        ik.turnAngle = clip.turnAngle;
        ik.layer = clip.layer;
        ik.start = clip.start;
        ik.objectFrame = clip.objectFrame;
        // Reads out, so the rig has to be composed before this loop.
        ik.placement = clipPlacement(*this, clip, rootTrans, out);
        ik.objectResolver = clip.objectResolver;
    }
    if (!s.ikClips.empty()) {
        solveIkChains(*this, s.ikClips, s.locals, out, &s.amounts);
        // The bone loop stored these joints before IK, so the chain bones are stored again from
        // the solved locals.
        if (heldValid)
            for (const IkClip& ik : s.ikClips)
                for (const IkChain& chain : *ik.chains)
                    for (const std::int32_t b : chain.bones)
                        if (validBone(b, n))
                            (*poseStates)[std::size_t(b)] = heldOf(s.locals[std::size_t(b)], bones[std::size_t(b)]);
    }

    // A valid head index also proves that headLook is set and callable, which is why it is
    // dereferenced below without another test.
    if (head.first < 0) return;
    const std::optional<HeadPlace> place = headPlace(*this, head, out);
    if (!place) return;
    const std::optional<HeadLook> look = (*headLook)(*place);
    if (!look || !(look->weight > kDroppedWeight)) return;
    const auto h = std::size_t(head.first);
    // Carries a full IK target weight and no rotation, so it claims a share of the head for aiming
    // without pulling the blended rotation towards identity.
    s.headAbsolute.push_back({kHeadLookLayer, 0, look->weight, {0, 0, 0, 1}, 1, false, 1, 0});
    // Starts from the same fallback the bone loop used, so without usable samples the head returns
    // to that and not to its IK result.
    Quaternion q = headBase;
    float amount = 1;
    if (blendIkRotations(s.headAbsolute, q, amount)) {
        applyRelativeRotations(s.headRelative, q);
        q = normalizedOr(q, bones[h].rotation);
    }
    setRotation(s.locals[h], q);
    // Brings out in line with locals before aimHead reads it, and leaves a consistent pose if
    // aiming fails.
    composeRig(*this, s.locals, out);
    if (aimHead(*this, head, look->target, look->up, s.locals, out)) {
        // Amount is the part of the head given to aiming: at 0.25 it turns a quarter of the way
        // from the blended rotation to the aimed one.
        if (amount < 1) {
            Quaternion aimed = quaternionOf(s.locals[h]);
            setRotation(s.locals[h], slerpQuaternion(q, aimed, amount));
        }
        composeRig(*this, s.locals, out);
    }
    // Tests the size again instead of heldValid because the bone loop may have resized poseStates
    // during this call.
    if (poseStates && poseStates->size() == n) (*poseStates)[h] = heldOf(s.locals[h], bones[h]);
}

} // namespace ts2::scene
