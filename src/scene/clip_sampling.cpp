/*
 * Turns an actor's clip requests into weighted, timed layers and turns one bound animation into a
 * full rig pose. clipsAt works per request: clipPhase gives the clip time, clipWeight the fade,
 * and world placements are re-expressed relative to the actor. poseRig samples a local transform
 * per bone, chains them into model space through composeRig, and only then lets the IK chains
 * correct the result. boneAdjustments and applyAdjustments change a rig's rest pose, so they must
 * run before poseRig for the change to show in bones that no channel drives. Scene times are in
 * seconds, clip times in milliseconds.
 */
#include "scene/clip_sampling.hpp"

#include "scene/ik_chains.hpp"
#include "scene/pose_maths.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ts2::scene {

using namespace pose_detail;

namespace {

// Elapsed scene seconds since a start, as clip milliseconds; nothing before the start, and a
// time that is not a number counts as none.
double elapsedMs(double now, double start) {
    const double e = now - start;
    return e > 0 ? e * 1000.0 : 0.0;
}

// Re-expresses a world transform relative to the actor by composing the inverse of the actor's
// placement with it. An absent transform stays absent, so a layer can still tell that none was
// requested.
std::optional<Transform> inActorSpace(const Actor& actor, const std::optional<Transform>& world) {
    if (!world) return std::nullopt;
    return actor.placement.inverse().compose(*world);
}

} // namespace

float clipPhase(double length, double elapsed, float rate, bool loops) {
    // Written as a negated test so that a length that is not a number is also turned away, before
    // it reaches fmod.
    if (!(length > 0)) return 0.0f;
    // Only the size of the rate scales the time; its sign picks the direction below. With length
    // 1000 and 2300 ms elapsed at rate 1, a looping clip is at 300 and a non-looping one rests at
    // 1000. At rate -1 these become 700 and 0, as the clip runs from its end back to its start.
    const double e = std::fabs(static_cast<double>(rate)) * elapsed;
    const double p = loops ? std::fmod(e, length) : std::min(length, e);
    const auto t = static_cast<float>(rate < 0 ? length - p : p);
    return finiteTime(t);
}

float clipWeight(double now, const ActorClip& clip) {
    double w = clip.weight;
    if (clip.fadesIn && clip.fadeIn > 0) {
        const double k = std::clamp((now - clip.start) / clip.fadeIn, 0.0, 1.0);
        // The fade starts at a thousandth of the weight, not at zero, so a clip with a weight has
        // some influence from its first moment. Halfway through a fade-in the factor is 0.5 *
        // 0.999 + 0.001 = 0.5005.
        w = clip.weight * (k * 0.999 + 0.001);
    }
    // A fade-out counts only when the end lies after the start. It multiplies the faded-in weight,
    // so both apply when they overlap: with fadeOut 2, one second before the end halves the
    // weight. With no fade-out length the weight is kept until the end and then drops to 0.
    if (clip.fadesOut && clip.end > clip.start) {
        if (clip.fadeOut > 0) return static_cast<float>(w * std::clamp((clip.end - now) / clip.fadeOut, 0.0, 1.0));
        return clip.end > now ? static_cast<float>(w) : 0.0f;
    }
    return static_cast<float>(w);
}

void clipsAt(const Actor& actor, double now, std::vector<LayeredClip>& layers,
             std::vector<const RigAnimation*>& playing, const JointResolver& resolver,
             const std::vector<HeldJoint>* heldPose) {
    layers.clear();
    playing.clear();
    for (const ActorClip& request : actor.clips) {
        // A held-joints layer takes its pose from heldPose and needs no animation. It adds nothing
        // to `playing`, so the two output lists can differ in length and must not be paired by
        // index. Without a held pose the request goes on as an ordinary clip.
        if (request.holdsJoints && heldPose && now >= request.start) {
            LayeredClip& layer = layers.emplace_back();
            layer.weight = clipWeight(now, request);
            layer.layer = request.layer;
            layer.start = request.start;
            layer.heldJoints = heldPose;
            layer.placement = inActorSpace(actor, request.placement);
            continue;
        }
        const RigAnimation* bound = request.animation.get();
        if (!bound || !bound->animation || now < request.start) continue;
        const anim::Animation& a = *bound->animation;
        const double duration = a.length;
        float time = clipPhase(duration, elapsedMs(now, request.start), request.rate, request.loops);
        // A holding request replaces the running time with a fixed one, kept within the clip. The
        // inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires.
        if (request.holds)
            time = std::isfinite(request.holdTime)
                       ? std::clamp(request.holdTime, 0.0f, static_cast<float>(std::max(duration, 0.0)))
                       : 0.0f;
        LayeredClip& layer = layers.emplace_back();
        layer.animation = bound;
        layer.timeMs = time;
        layer.weight = clipWeight(now, request);
        layer.layer = request.layer;
        layer.start = request.start;
        layer.skipRootBones = request.skipRootBones;
        layer.skipRootTranslation = request.skipRootTranslation;
        const float turn = turnOf(a);
        // Mirroring reverses the turn stored in the animation, but not the extra angle from the
        // request, which is added as given.
        layer.turnAngle = request.turnAngle + (bound->mirrored ? -turn : turn);
        layer.objectFrame = inActorSpace(actor, request.objectFrame);
        layer.placement = inActorSpace(actor, request.placement);
        if (request.objectId != 0) {
            const Actor* owner = &actor;
            const JointResolver* joints = &resolver;
            const std::uint32_t id = request.objectId;
            // The lambda keeps pointers to the actor and the resolver, not copies, so both must
            // outlive the layers. It reads the placement when called, and answers with nothing if
            // the resolver is empty or finds no joint.
            layer.objectResolver = [owner, joints, id](std::uint32_t hash) -> std::optional<Transform> {
                if (!*joints) return std::nullopt;
                const std::optional<Transform> world = (*joints)(id, hash);
                if (!world) return std::nullopt;
                return owner->placement.inverse().compose(*world);
            };
        }
        playing.push_back(bound);
    }
}

void composeRig(const Rig& rig, const std::vector<Transform>& locals, std::vector<Transform>& models) {
    // Bones past the end of `locals` are not composed here; they keep whatever the resized vector
    // holds for them.
    const std::size_t n = std::min(rig.bones.size(), locals.size());
    models.resize(rig.bones.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t p = rig.bones[i].parent;
        // A parent counts only if it comes earlier in the list, since its model transform must be
        // finished first. A bone with any other parent index is treated as a root.
        models[i] = p >= 0 && static_cast<std::size_t>(p) < i ? models[std::size_t(p)].compose(locals[i]) : locals[i];
    }
}

void poseRig(const Rig& rig, const RigAnimation* rigAnimation, float timeMs, std::vector<Transform>& bones,
             const std::vector<HeldJoint>* base) {
    const std::size_t n = rig.bones.size();
    const float t = finiteTime(timeMs);
    // These buffers are kept per thread to avoid allocating on each call. The assign calls reset
    // them, so nothing carries over from the previous rig.
    thread_local std::vector<Transform> locals;
    thread_local std::vector<float> rotationWeights, amounts;
    locals.assign(n, Transform{});
    rotationWeights.assign(n, 0.0f);
    bones.assign(n, Transform{});
    // A base pose of another size cannot be matched to the bones by index, so it is ignored as a
    // whole in favour of the rest pose.
    const bool useBase = base && base->size() == n;
    const anim::Animation* a = rigAnimation ? rigAnimation->animation.get() : nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        const Bone& bone = rig.bones[i];
        Vec3 translation = useBase ? (*base)[i].translation : bone.translation;
        Quaternion rotation = useBase ? (*base)[i].rotation : bone.rotation;
        if (a) {
            const RigAnimation& ra = *rigAnimation;
            const std::int32_t tc = i < ra.translationChannels.size() ? ra.translationChannels[i] : -1;
            // A missing channel or a negative channel weight leaves the translation at its base or
            // rest value.
            if (const anim::Channel* c = channelAt(*a, tc); c && ra.channelWeight(tc, t) >= 0) {
                translation = sampleVector(*c, t);
                const TranslationScale scale = translationScaleOf(ra, std::int32_t(i));
                // Stretching comes before mirroring, so the scale's axis refers to the animation's
                // own unmirrored values.
                if (scale.axis >= 0 && scale.axis <= 2) translation = stretchTranslation(scale, translation, t);
                if (ra.mirrored) translation = mirrorTranslation(translation, bone.mirrorAxis);
            }
            const std::int32_t rc = i < ra.rotationChannels.size() ? ra.rotationChannels[i] : -1;
            if (const anim::Channel* c = channelAt(*a, rc)) {
                const float d = ra.channelWeight(rc, t);
                if (d >= 0) {
                    rotation = boneRotationAt(bone, *c, t);
                    if (ra.mirrored) rotation = mirrorRotation(rotation, bone.mirrorAxis);
                    // Kept for the IK pass below. Bones with no driven rotation stay at 0.
                    rotationWeights[i] = d;
                }
            }
        }
        locals[i] = Transform::fromPositionRotation(translation, rotation);
    }
    // The IK solver receives both local and model transforms, so the model pose must be complete
    // before it runs.
    composeRig(rig, locals, bones);
    if (!a || rigAnimation->ikChains.empty()) return;
    amounts.assign(n, 1.0f);
    for (const IkChain& chain : rigAnimation->ikChains) {
        if (isPlainChain(*a, chain)) continue;
        for (std::size_t i = 0; i < chain.bones.size(); ++i) {
            const std::int32_t b = chain.bones[i];
            if (b < 0 || static_cast<std::size_t>(b) >= n) continue;
            // Runs the layer-sharing calculation for a single layer made of the rotation weight
            // and the two chain weights, then turns the outcome into this bone's IK amount. Bones
            // that no such chain lists keep amount 1, and a bone listed by several chains keeps
            // the amount from the last.
            const auto [s1, s2] = chainBoneWeights(*a, chain, i, t);
            const float w = rotationWeights[std::size_t(b)];
            const std::array<float, 3> layer{w, s1, s2};
            float share = 0;
            const float result = layerShares(std::span(&layer, 1), std::span(&share, 1));
            amounts[std::size_t(b)] = ikShare(result, share * w);
        }
    }
    IkClip clip;
    clip.animation = a;
    clip.chains = &rigAnimation->ikChains;
    clip.timeMs = t;
    clip.weight = 1.0f;
    solveIkChains(rig, std::span(&clip, 1), locals, bones, &amounts);
}

std::vector<BoneAdjustment> boneAdjustments(std::span<const scenegraph::DataValue> values) {
    std::vector<BoneAdjustment> out;
    const auto numbers = [](const scenegraph::DataValue* v, std::uint8_t kind,
                            std::size_t count) -> const std::vector<std::uint32_t>* {
        // Yields the words only if kind and count both match, so the fixed-size loops below cannot
        // read past the end.
        return v && v->kind == kind && v->words.size() == count ? &v->words : nullptr;
    };
    for (const scenegraph::DataValue& value : values) {
        if (value.name != "bone_adjust" || value.kind != 7) continue;
        const scenegraph::DataValue* tag = value.find("bone_adjust_bone_tag");
        if (!tag || tag->kind != 6 || tag->text.empty()) continue;
        BoneAdjustment adjustment;
        adjustment.tag = tag->text;
        // A single number that is not finite drops the whole entry, even if its other part is
        // good. An absent or mismatched part merely stays unset.
        bool finiteNumbers = true;
        if (const auto* w = numbers(value.find("bone_adjust_translation"), 5, 3)) {
            Vec3 v{};
            // The words hold raw float bits, so they are reinterpreted, not converted: 0x3F800000
            // becomes 1.0.
            for (std::size_t i = 0; i < 3; ++i) v[i] = std::bit_cast<float>((*w)[i]);
            finiteNumbers = finiteNumbers && finite(v);
            adjustment.translation = v;
        }
        if (const auto* w = numbers(value.find("bone_adjust_rotation"), 8, 4)) {
            Quaternion q{};
            for (std::size_t i = 0; i < 4; ++i) q[i] = std::bit_cast<float>((*w)[i]);
            finiteNumbers = finiteNumbers && finite(q);
            adjustment.rotation = q;
        }
        if (finiteNumbers) out.push_back(std::move(adjustment));
    }
    return out;
}

// Overwrites the rest pose of the bones named by tag, replacing values instead of adding to them.
// Unknown tags are skipped and unset parts keep the bone's value. When a tag repeats, the last
// translation and the last rotation given win.
void Rig::applyAdjustments(std::span<const BoneAdjustment> adjustments) {
    for (const BoneAdjustment& adjustment : adjustments) {
        const std::int32_t b = boneIndex(adjustment.tag);
        if (b < 0) continue;
        Bone& bone = bones[std::size_t(b)];
        if (adjustment.translation) bone.translation = *adjustment.translation;
        if (adjustment.rotation) bone.rotation = *adjustment.rotation;
    }
}

} // namespace ts2::scene
