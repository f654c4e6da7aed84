#include "scene/rig.hpp"

#include "platform/lowercase.hpp"

#include <cmath>

namespace ts2::scene {

namespace {
constexpr std::uint32_t channelKind(const anim::Channel& c) { return (c.flags >> 22) & 7u; }
constexpr std::uint32_t rotationKind = 3;
constexpr std::uint32_t translationKind = 4;
constexpr std::uint32_t scalarKind = 0;

std::string mirrorBoneName(const std::string& name) {
    if (name.size() >= 2 && name[1] == '_' && (name[0] == 'l' || name[0] == 'r'))
        return std::string(1, name[0] == 'l' ? 'r' : 'l') + name.substr(1);
    return name;
}
} // namespace

std::int32_t Rig::boneIndex(const std::string& name) const {
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return static_cast<std::int32_t>(i);
    return -1;
}

RigAnimation bindAnimation(const Rig& rig, std::shared_ptr<const anim::Animation> animation, int flags) {
    RigAnimation out;
    const bool mirrored = (flags & 1) != 0;
    out.rotationChannels.assign(rig.bones.size(), -1);
    out.translationChannels.assign(rig.bones.size(), -1);
    out.translationScales.assign(rig.bones.size(), TranslationScale{});
    out.mirrored = mirrored;
    if (!animation) return out;
    const anim::Channel* rootFade = nullptr;
    for (const auto& channel : animation->channels)
        if (channelKind(channel) == scalarKind && channel.name == "root_trans" && !channel.curves.empty()) {
            rootFade = &channel;
            break;
        }
    for (std::size_t c = 0; c < animation->channels.size(); ++c) {
        const anim::Channel& channel = animation->channels[c];
        if (channel.curves.size() != 3) continue;
        std::string name = channel.name;
        if (mirrored) name = mirrorBoneName(name);
        const std::int32_t bone = rig.boneIndex(ts2::lowercase(name));
        if (bone < 0) continue;
        const auto b = static_cast<std::size_t>(bone);
        if (channelKind(channel) == rotationKind) {
            out.rotationChannels[b] = static_cast<std::int32_t>(c);
        } else if (channelKind(channel) == translationKind) {
            out.translationChannels[b] = static_cast<std::int32_t>(c);
            TranslationScale scale;
            const Bone& rb = rig.bones[b];
            if (rb.stretchAxis >= 0 && rb.stretchAxis <= 2) {
                // The animation's own scale is 1 until the reader keeps it.
                const float x = rig.stretch / ((1.0f - 1.0f) * rb.stretchWeight + 1.0f);
                if (std::isfinite(x)) {
                    scale.axis = rb.stretchAxis;
                    scale.scale = x;
                    if (rb.name == "root_trans") {
                        scale.offset = 0.0f;
                        scale.fade = rootFade ? &rootFade->curves : nullptr;
                    }
                }
            }
            out.translationScales[b] = scale;
        }
    }
    out.animation = std::move(animation);
    return out;
}

} // namespace ts2::scene
