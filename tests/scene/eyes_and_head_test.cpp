/*
 * Checks how the clips playing on a face become four eye parameters and a list of morph weights.
 * FaceClip wraps named channels in an animation and hands it out as weighted, layered clips, which
 * clipEyeParams and clipMorphWeights sample and blend. Eye parameters change in place and keep
 * what no clip gives, while the morph weights are sized to the mesh. Morph channels are first
 * matched to the mesh's morphs, and a MorphCache can hold that map.
 */
#include "scene/eyes_and_head.hpp"

#include "pose_fixture.hpp"
#include "scene/scene.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace ts2::scene;
using namespace posetest;

namespace {

// A clip whose animation has only channel groups.
struct FaceClip {
    std::shared_ptr<ts2::anim::Animation> animation;
    std::shared_ptr<RigAnimation> bound;
    explicit FaceClip(std::vector<ts2::anim::Part> groups) {
        animation = posetest::animation({});
        animation->sideParts = std::move(groups);
        bound = std::make_shared<RigAnimation>();
        bound->animation = animation;
    }
    LayeredClip layer(float weight, std::int32_t layer, float timeMs = 0) const {
        LayeredClip l;
        // A raw pointer, so the FaceClip must outlive the layers made from it.
        l.animation = bound.get();
        l.weight = weight;
        l.layer = layer;
        l.timeMs = timeMs;
        return l;
    }
};

ts2::anim::Part eyes(std::vector<ts2::anim::Channel> channels) { return {9, "eyes", std::move(channels)}; }

} // namespace

TEST(EyesAndHead, BlendScalars) {
    EXPECT_FALSE(blendScalars({}));
    // Samples are layer, weight and value. Weights within a layer are normalised: (0.6 * 1 + 0.6 *
    // 0) / 1.2 = 0.5.
    const ScalarSample sameLayer[] = {{0, 0.6f, 1}, {0, 0.6f, 0}};
    EXPECT_FLOAT_EQ(*blendScalars(sameLayer), 0.5f);
    // The higher layer covers the lower one by its weight: 0.25 * 8 + 0.75 * 4 = 5.
    const ScalarSample layered[] = {{1, 1, 4}, {3, 0.25f, 8}};
    EXPECT_FLOAT_EQ(*blendScalars(layered), 0.25f * 8 + 0.75f * 4);
    const ScalarSample tiny[] = {{0, 0.0005f, 1}};
    EXPECT_FALSE(blendScalars(tiny));
}

TEST(EyesAndHead, EyeParametersBlendByLayerAndKeepWhatNoClipGives) {
    const FaceClip a(
        {eyes({scalar("l_eyestretch", 1), channel("EYEDIRECTION", kScalar, {constant(0.5f), constant(-0.5f)})})});
    // Names must match whole: "eyedirections" is another channel, so its 9 stays out and a alone
    // gives the direction, in full despite its weight of 0.6.
    const FaceClip b({eyes({scalar("l_eyestretch", 0), scalar("eyedirections", 9), scalar("r_eyestretch", 3, false)})});
    std::array<float, 4> params{7, 7, 7, 7};
    const LayeredClip both[] = {a.layer(0.6f, 0), b.layer(0.6f, 0)};
    clipEyeParams(both, params);
    EXPECT_FLOAT_EQ(params[2], 0.5f);
    EXPECT_FLOAT_EQ(params[0], 0.5f); // eye direction in capitals counts
    EXPECT_FLOAT_EQ(params[1], -0.5f);
    EXPECT_EQ(params[3], 7.0f); // not absolute: not used; nothing else gives it
    // Without eye channels the parameters stay.
    std::array<float, 4> kept{1, 2, 3, 4};
    const FaceClip none({{7, "*", {scalar("smile", 1)}}});
    // Neither clip may count: one has no eye channels, the other has them at weight 0.
    const LayeredClip only[] = {none.layer(1, 0), a.layer(0, 0)};
    clipEyeParams(only, kept);
    EXPECT_EQ(kept, (std::array<float, 4>{1, 2, 3, 4}));
    // A value that is not a number is left out.
    const FaceClip broken({eyes({scalar("r_eyestretch", std::numeric_limits<float>::quiet_NaN())})});
    const LayeredClip bad[] = {broken.layer(1, 0)};
    clipEyeParams(bad, kept);
    EXPECT_EQ(kept[3], 4.0f);
}

TEST(EyesAndHead, ConstantChannelsKeepTheirStartValue) {
    auto c = channel("l_eyestretch", kScalar, {curve({{0, 0.2f}, {100, 0.9f}})});
    EXPECT_FLOAT_EQ(sampleChannelCurve(c, 0, 100), 0.9f);
    // With this bit set the curve gives its first key, 0.2, even at time 100.
    c.flags |= 0x10000;
    EXPECT_FLOAT_EQ(sampleChannelCurve(c, 0, 100), 0.2f);
    const FaceClip clip({eyes({c})});
    std::array<float, 4> params{};
    const LayeredClip layers[] = {clip.layer(1, 0, 100)};
    clipEyeParams(layers, params);
    EXPECT_FLOAT_EQ(params[2], 0.2f);
}

TEST(EyesAndHead, MorphChannelsMatchTheMeshesMorphs) {
    Mesh mesh;
    // Pairs are group and morph name, matched without regard to case. Order matters: "*" must find
    // "Smile" at index 0 before the one at 1.
    mesh.namePairs = {{"Face", "Smile"}, {"body", "smile"}, {"face", "frown"}};
    const FaceClip clip({{7, "face", {scalar("smile", 0.8f), scalar("FROWN", 0.4f), scalar("none", 1)}},
                         {7, "*", {scalar("smile", 0.3f)}},
                         {9, "face", {scalar("frown", 1)}}});
    const auto map = morphChannels(mesh, *clip.animation);
    // Entries are group, channel and morph index. "none" matches no morph and the group numbered 9
    // is not used, which leaves three.
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[0], (MorphChannel{0, 0, 0}));
    EXPECT_EQ(map[1], (MorphChannel{0, 1, 2}));
    EXPECT_EQ(map[2], (MorphChannel{1, 0, 0})); // "*": the first morph of that name, any group
    // One weight for three morphs: the call must lengthen the list and replace the old 0.1.
    std::vector<float> weights{0.1f};
    const LayeredClip layers[] = {clip.layer(1, 0)};
    clipMorphWeights(mesh, layers, weights, nullptr, -1);
    ASSERT_EQ(weights.size(), 3u);
    EXPECT_FLOAT_EQ(weights[0], (0.8f + 0.3f) / 2); // two channels of one clip, normalised
    EXPECT_EQ(weights[1], 0.0f);
    EXPECT_FLOAT_EQ(weights[2], 0.4f);
}

TEST(EyesAndHead, MorphMapsAreCachedPerMeshAndAnimation) {
    Mesh mesh;
    mesh.namePairs = {{"face", "smile"}};
    const FaceClip clip({{7, "face", {scalar("smile", 0.8f)}}});
    MorphCache cache;
    std::vector<float> weights;
    const LayeredClip layers[] = {clip.layer(1, 0)};
    clipMorphWeights(mesh, layers, weights, &cache, 4);
    ASSERT_EQ(cache.size(), 1u);
    const auto& entry = cache.begin()->second;
    EXPECT_EQ(entry.animation, clip.animation);
    EXPECT_EQ(entry.channels.size(), 1u);
    // A mesh whose morphs changed rebuilds the entry.
    mesh.namePairs = {{"face", "frown"}, {"face", "smile"}};
    // The smile is now morph 1. The old map would still send its 0.8 to index 0, so the same mesh
    // number and animation are not enough to reuse an entry.
    clipMorphWeights(mesh, layers, weights, &cache, 4);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.begin()->second.channels[0].morph, 1);
    EXPECT_FLOAT_EQ(weights[1], 0.8f);
    clipMorphWeights(mesh, layers, weights, &cache, -1);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(EyesAndHead, MorphsFromIndex255OnGetNoWeights) {
    Mesh mesh;
    for (int i = 0; i < 300; ++i) mesh.namePairs.emplace_back("g", "m" + std::to_string(i));
    const FaceClip clip(
        {{7, "*", {scalar("m10", 0.5f), scalar("m254", 0.5f), scalar("m255", 0.5f), scalar("m299", 1)}}});
    std::vector<float> weights;
    const LayeredClip layers[] = {clip.layer(1, 0)};
    // The list still covers all 300 morphs, but 254 is the last index that gets a weight.
    clipMorphWeights(mesh, layers, weights, nullptr, -1);
    ASSERT_EQ(weights.size(), 300u);
    EXPECT_FLOAT_EQ(weights[10], 0.5f);
    EXPECT_FLOAT_EQ(weights[254], 0.5f);
    EXPECT_EQ(weights[255], 0.0f);
    EXPECT_EQ(weights[299], 0.0f);
}
