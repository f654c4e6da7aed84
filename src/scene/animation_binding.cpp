// Binding the game's animations to rigs: channels to bones by name, the stretch correction of
// translation channels and the IK chains of the animation's IK records.

#include "formats/resource_key.hpp"
#include "scene/lowercase.hpp"
#include "scene/pose_maths.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace ts2::scene {

namespace {

using pose_detail::channelKind;

constexpr std::uint32_t kScalar = 0, kRotation = 3, kTranslation = 4;
constexpr std::uint32_t kLimbRecord = 0x48EE7A41;
// The object hash that names the clip's own object.
constexpr std::uint32_t kOwnObject = 0x6E80A11A;
// A chain is collected from its end bone up to its first bone, never further than this.
constexpr std::size_t kLongestChain = 6;

// IK records refer to bones and channels by the CRC-32 of their names; these tables turn such a
// hash into an index. Hash 0 means no reference and, like an unknown hash, gives -1.
struct HashTables {
    std::unordered_map<std::uint32_t, std::int32_t> bones, rotations, translations, scalars;

    static std::int32_t find(const std::unordered_map<std::uint32_t, std::int32_t>& table, std::uint32_t hash) {
        if (hash == 0) return -1;
        const auto it = table.find(hash);
        return it == table.end() ? -1 : it->second;
    }
};

// Bone names are hashed as stored, channel names in lower case. When two bones share a hash the
// first one stays, because try_emplace leaves an existing entry alone; among channels of one kind
// the last one wins. The curve counts are checked here, so users of the tables needn't check them
// again.
HashTables hashTables(const Rig& rig, const anim::Animation& animation) {
    HashTables t;
    for (std::size_t b = 0; b < rig.bones.size(); ++b)
        if (!rig.bones[b].name.empty()) t.bones.try_emplace(dbpf::crc32(rig.bones[b].name), std::int32_t(b));
    for (std::size_t c = 0; c < animation.channels.size(); ++c) {
        const anim::Channel& channel = animation.channels[c];
        const std::uint32_t kind = channelKind(channel);
        const std::uint32_t hash = dbpf::crc32(lowercase(channel.name));
        if (kind == kRotation && channel.curves.size() == 3) t.rotations[hash] = std::int32_t(c);
        if (kind == kTranslation && channel.curves.size() == 3) t.translations[hash] = std::int32_t(c);
        if (kind == kScalar && channel.curves.size() == 1) t.scalars[hash] = std::int32_t(c);
    }
    return t;
}

const Bone* boneAt(const Rig& rig, std::int32_t b) {
    return b >= 0 && static_cast<std::size_t>(b) < rig.bones.size() ? &rig.bones[std::size_t(b)] : nullptr;
}

// The turn axis of what a channel samples: the space bone's, else that of the bone named like
// the channel, else that of "root_trans".
std::int32_t turnAxisOf(const Rig& rig, const anim::Animation& animation, std::int32_t channel, std::int32_t space,
                        bool mirrored) {
    if (channel < 0) return -1;
    if (const Bone* b = boneAt(rig, space)) return b->turnAxis;
    const anim::Channel* c = pose_detail::channelAt(animation, channel);
    if (c) {
        const std::string name = lowercase(mirrored ? mirrorBoneName(c->name) : c->name);
        if (const Bone* b = boneAt(rig, rig.boneIndex(name))) return b->turnAxis;
    }
    if (const Bone* b = boneAt(rig, rig.boneIndex("root_trans"))) return b->turnAxis;
    return -1;
}

} // namespace

// Swaps the side prefix of a bone name: "l_arm" becomes "r_arm" and the reverse. "root_trans" has
// no underscore in second place and comes back unchanged.
std::string mirrorBoneName(const std::string& name) {
    if (name.size() >= 2 && name[1] == '_' && (name[0] == 'l' || name[0] == 'r'))
        return std::string(1, name[0] == 'l' ? 'r' : 'l') + name.substr(1);
    return name;
}

// The per-bone arrays are indexed like rig.bones, with -1 for a bone without a channel. Channels
// that fit no bone are skipped, and if several of one kind fit the same bone, the last one is
// kept. A null animation returns these arrays at their defaults, without chains or group weights.
RigAnimation bindAnimation(const Rig& rig, std::shared_ptr<const anim::Animation> animation, bool mirrored) {
    RigAnimation out;
    out.rotationChannels.assign(rig.bones.size(), -1);
    out.translationChannels.assign(rig.bones.size(), -1);
    out.translationScales.assign(rig.bones.size(), TranslationScale{});
    if (!animation) return out;
    const anim::Animation& a = *animation;
    const float scale = pose_detail::scaleOf(a);
    const float rootOffset = pose_detail::rootOffsetOf(a);
    const std::vector<anim::Curve>* rootFade = nullptr;
    for (const auto& channel : a.channels)
        if (channelKind(channel) == kScalar && channel.name == "root_trans" && !channel.curves.empty()) {
            rootFade = &channel.curves;
            break;
        }
    for (std::size_t c = 0; c < a.channels.size(); ++c) {
        const anim::Channel& channel = a.channels[c];
        if (channel.curves.size() != 3) continue;
        // In a mirrored binding the channel of l_arm is stored at the bone r_arm.
        const std::int32_t bone = rig.boneIndex(lowercase(mirrored ? mirrorBoneName(channel.name) : channel.name));
        if (bone < 0) continue;
        const auto b = static_cast<std::size_t>(bone);
        if (channelKind(channel) == kRotation) {
            out.rotationChannels[b] = static_cast<std::int32_t>(c);
        } else if (channelKind(channel) == kTranslation) {
            out.translationChannels[b] = static_cast<std::int32_t>(c);
            TranslationScale record;
            const Bone& rb = rig.bones[b];
            if (rb.stretchAxis >= 0 && rb.stretchAxis <= 2) {
                // With an animation scale of 1.5 and a stretch weight of 0.4 the divisor is 0.5 *
                // 0.4 + 1 = 1.2, so a rig stretch of 1.2 gives 1. Weight 0 leaves the rig's
                // stretch as it is. The divisor can reach zero, for instance at scale 0 and weight
                // 1; the bone then keeps the default record.
                const float x = rig.stretch / ((scale - 1.0f) * rb.stretchWeight + 1.0f);
                if (std::isfinite(x)) {
                    record.axis = rb.stretchAxis;
                    record.scale = x;
                    if (rb.name == "root_trans") {
                        record.offset = rootOffset;
                        record.fade = rootFade;
                    }
                }
            }
            out.translationScales[b] = record;
        }
    }
    out.ikChains = bindIkChains(rig, a, mirrored);
    out.groupWeights.reserve(a.extras.size());
    // Each extra gets an entry, -1 if nothing matches, so that groupWeights runs parallel to the
    // extras. ikChains doesn't, since records can be dropped there.
    for (const auto& extra : a.extras) {
        const std::uint32_t hash = anim::ikRecord(extra).weightChannel;
        std::int32_t found = -1;
        if (hash != 0)
            for (std::size_t c = 0; c < a.channels.size() && found < 0; ++c)
                if (channelKind(a.channels[c]) == kScalar && a.channels[c].curves.size() == 1 &&
                    dbpf::crc32(lowercase(a.channels[c].name)) == hash)
                    found = static_cast<std::int32_t>(c);
        out.groupWeights.push_back(found);
    }
    // Shared ownership keeps the clip alive for the channel indices and for rootFade, which points
    // into its curves.
    out.animation = std::move(animation);
    out.mirrored = mirrored;
    return out;
}

// Resolves each limb record to bone and channel indices, and drops the record as a whole if its
// bones don't link up or too few of its channels are found. When mirrored, the chain's bones come
// from the record's own mirrored hashes, not from swapped names.
std::vector<IkChain> bindIkChains(const Rig& rig, const anim::Animation& animation, bool mirrored) {
    std::vector<IkChain> chains;
    const HashTables t = hashTables(rig, animation);
    const auto bone = [&](std::uint32_t hash) { return HashTables::find(t.bones, hash); };
    const std::int32_t rootTrans = rig.boneIndex("root_trans");
    const std::int32_t rootParent = rootTrans >= 0 ? rig.bones[std::size_t(rootTrans)].parent : -1;
    for (const auto& extra : animation.extras) {
        const anim::IkRecord record = anim::ikRecord(extra);
        if (record.kind != kLimbRecord) continue;
        const std::int32_t first = bone(mirrored ? record.mirroredBeginBone : record.beginBone);
        const std::int32_t last = bone(mirrored ? record.mirroredEndBone : record.endBone);
        if (first < 0) continue;
        IkChain chain;
        // Walks from the end bone towards the root. With first 7 and last 12, where the parent of
        // 12 is 9 and that of 9 is 7, it collects 12, 9, 7, which the reversal below turns into 7,
        // 9, 12. An unresolved end bone leaves the chain empty.
        for (std::int32_t b = last; b >= 0 && chain.bones.size() < kLongestChain;) {
            chain.bones.push_back(b);
            if (b == first) break;
            const Bone* rb = boneAt(rig, b);
            // Parents stand before their children; anything else would walk in a circle.
            b = rb && rb->parent < b ? rb->parent : -1;
        }
        // The last bone collected isn't the first bone if the walk ran out of parents or reached
        // the length cap. A chain of four bones is rejected even when it links up.
        if (chain.bones.empty() || chain.bones.back() != first || (chain.bones.size() != 3 && chain.bones.size() != 5))
            continue;
        std::reverse(chain.bones.begin(), chain.bones.end());
        for (const anim::IkTargetRecord& r : record.targets) {
            const std::uint8_t k = r.kind;
            const std::uint32_t h = mirrored ? r.mirroredBone : r.bone;
            IkTarget target;
            target.translationChannel = HashTables::find(t.translations, r.translationChannel);
            target.rotationChannel = HashTables::find(t.rotations, r.rotationChannel);
            target.offsetRotationChannel = HashTables::find(t.rotations, r.offsetRotationChannel);
            target.weightChannel = HashTables::find(t.scalars, r.weightChannel);
            // Kind 1 puts the target in the space of a bone, kind 2 in that of an object and kind
            // 0 in that of root_trans's parent. Higher kinds are filtered out at the end of the
            // loop.
            const std::int32_t b = k == 1 ? bone(h) : -1;
            target.space = k == 1 ? b : rootParent;
            target.objectSpace = k == 2;
            target.objectId = k == 2 && h != kOwnObject ? h : 0;
            if (mirrored) {
                const std::int32_t axis = b >= 0 ? rig.bones[std::size_t(b)].mirrorAxis : 0;
                target.translationMirror = target.translationChannel < 0 ? -1 : axis;
                target.rotationMirror = target.rotationChannel < 0 ? -1 : axis;
                target.offsetRotationMirror = target.offsetRotationChannel < 0 ? -1 : axis;
            }
            if (k != 2) {
                target.translationTurnAxis = turnAxisOf(rig, animation, target.translationChannel, b, mirrored);
                target.rotationTurnAxis = turnAxisOf(rig, animation, target.rotationChannel, b, mirrored);
            }
            const bool hasChannel = target.translationChannel >= 0 || target.rotationChannel >= 0;
            // An offset rotation or a weight alone doesn't make a target. One in bone space is
            // also dropped if the rig lacks the bone, instead of falling back to the root's
            // parent.
            if (k <= 2 && hasChannel && (k != 1 || b >= 0)) chain.targets.push_back(target);
        }
        chain.poleChannel = HashTables::find(t.translations, record.poleChannel);
        const std::uint32_t poleSpaceHash = mirrored ? record.mirroredPoleSpace : record.poleSpace;
        const std::int32_t q = bone(poleSpaceHash);
        // A mirrored pole needs a mirror axis, taken from its space bone or else from the bone
        // that has the channel's swapped name. With neither, the pole is given up, which costs the
        // whole chain if one of its targets has a translation.
        if (mirrored && chain.poleChannel >= 0) {
            if (const Bone* qb = boneAt(rig, q)) {
                chain.poleMirror = qb->mirrorAxis;
            } else {
                const anim::Channel* c = pose_detail::channelAt(animation, chain.poleChannel);
                const Bone* named = c ? boneAt(rig, rig.boneIndex(lowercase(mirrorBoneName(c->name)))) : nullptr;
                if (named) {
                    chain.poleMirror = named->mirrorAxis;
                } else {
                    chain.poleMirror = -1;
                    chain.poleChannel = -1;
                }
            }
        }
        // A named space that the rig lacks leaves poleSpace at -1; the root's parent is used only
        // when the record names none. Even then -1 is passed for the turn axis, so that it comes
        // from the bone named like the channel.
        if (poleSpaceHash != 0) {
            chain.poleSpace = q;
            chain.poleTurnAxis = turnAxisOf(rig, animation, chain.poleChannel, q, mirrored);
        } else {
            chain.poleSpace = rootParent;
            chain.poleTurnAxis = turnAxisOf(rig, animation, chain.poleChannel, -1, mirrored);
        }
        chain.weightChannel = HashTables::find(t.scalars, record.weightChannel);
        bool translationTarget = false;
        for (const IkTarget& target : chain.targets)
            translationTarget = translationTarget || target.translationChannel >= 0;
        // A chain with only rotation targets can do without a pole; one that has a translation
        // target can't.
        if (!chain.targets.empty() && (chain.poleChannel >= 0 || !translationTarget))
            chains.push_back(std::move(chain));
    }
    return chains;
}

} // namespace ts2::scene
