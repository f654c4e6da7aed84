#pragma once
// The face channels of the clips: eye direction and eye stretches (channel groups of kind 9)
// and the weights of a mesh's morphs (kind 7), blended by layer. The records through which an
// actor's head turns to what it looks at are content::HeadPlace and content::HeadLook (in the
// scene layer as HeadPlace and HeadLook).

#include "scene/rig.hpp"

#include <optional>
#include <span>

namespace ts2::scene {

// One clip's value of one scalar.
struct ScalarSample {
    std::int32_t layer = 0;
    float weight = 0;
    float value = 0;
};

// Eye direction x, y, left and right eye stretch; a parameter no clip gives keeps its value.
void clipEyeParams(std::span<const LayeredClip> clips, std::array<float, 4>& params);
// One weight per morph of the mesh; a morph no clip gives keeps its value (new ones are 0). The
// cache (may be null) keeps the morph maps by (meshKey, animation); a meshKey below 0 caches none.
void clipMorphWeights(const Mesh& mesh, std::span<const LayeredClip> clips, std::vector<float>& weights,
                      MorphCache* cache, std::int32_t meshKey);
// The morph channels of the animation's kind-7 groups matched to the mesh's morphs by group and
// name; a group named "*" matches any group.
std::vector<MorphChannel> morphChannels(const Mesh& mesh, const anim::Animation& animation);
std::optional<float> blendScalars(std::span<const ScalarSample> samples);
// The curve at the time, or at 0 for a channel that stays constant.
float sampleChannelCurve(const anim::Channel& channel, std::size_t curve, float timeMs);

} // namespace ts2::scene
