/*
 * Checks the values a renderer keeps between calls, and the small shadow calculations, without
 * opening a window. The state tests build a StateOnly, call setters on it and read its fields
 * straight back. Instances arrive through exchangeSceneState or putInstance, and the per-instance
 * arrays have to keep step with them. Bones and morph weights share one float pool and are found
 * again through per-instance offsets, so sizes and offsets are checked together. The last cases
 * take blur weights and the choice of a shadow kind as plain function results.
 */
#include "render/object_shadow_kind.hpp"
#include "render/renderer_state.hpp"
#include "scene/object_shadow_picture.hpp"
#include "support/render_state_only.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ts2;
using render::RendererState;
using test::StateOnly;

scene::Scene sceneWithInstances(std::size_t n) {
    scene::Scene s;
    s.instances.resize(n);
    return s;
}

// The instances go in through exchangeSceneState instead of a direct resize of the field, because
// the exchange also sizes boneOffsets and its companions, which the setters index by instance.
StateOnly withInstances(std::size_t n) {
    StateOnly st;
    RendererState::SceneState state;
    state.instances.resize(n);
    st.exchangeSceneState(state);
    return st;
}

TEST(RendererInterface, KindsByName) {
    EXPECT_EQ(render::parseRendererKind("sdlgpu"), render::RendererKind::SdlGpu);
    EXPECT_EQ(render::parseRendererKind("gl2"), render::RendererKind::Gl2);
    // Names match whole and in exact case: neither capitals nor the prefix of gl2 is accepted.
    EXPECT_FALSE(render::parseRendererKind("SDLGPU"));
    EXPECT_FALSE(render::parseRendererKind("gl"));
    // Knowing a name and being able to run it are separate questions: gl2 parses above, yet is
    // reported as unavailable.
    EXPECT_TRUE(render::rendererAvailable(render::RendererKind::SdlGpu));
    EXPECT_FALSE(render::rendererAvailable(render::RendererKind::Gl2));
    StateOnly st;
    std::unique_ptr<render::IRenderer::PreparedBase> none;
    EXPECT_TRUE(st.generateMipmaps(none, 4));
    struct Pictures : render::IRenderer::PicturesBase {};
    Pictures p;
    const auto result = st.readPictures(p);
    EXPECT_TRUE(result.ready);
    EXPECT_TRUE(result.pictures.empty());
    struct Addition : render::IRenderer::AdditionBase {
        // The destructor writes through this pointer, so it has to be set before the addition
        // dies, and the flag has to outlive the addition.
        bool* gone;
        ~Addition() override { *gone = true; }
    };
    bool gone = false;
    auto addition = std::make_unique<Addition>();
    addition->gone = &gone;
    // This state has no use for an addition: the call falls back to one material sync and one mesh
    // sync, and the addition is already destroyed when the flag is read.
    st.syncSceneFrom(scene::Scene{}, std::move(addition));
    EXPECT_EQ(st.materialSyncs, 1);
    EXPECT_EQ(st.meshSyncs, 1);
    EXPECT_TRUE(gone);
}

TEST(RendererState, FadesAndLists) {
    StateOnly st;
    st.setFade(7, 0.5f);
    // Full opacity is stored as no entry at all, so setting 1.0 erases the 0.5 from before, while
    // 0.999 still counts as a fade.
    st.setFade(7, 1.0f);
    EXPECT_FALSE(st.fades.count(7));
    st.setFade(7, 0.999f);
    EXPECT_FLOAT_EQ(st.fades.at(7), 0.999f);

    std::vector<uint8_t> shown{1, 0, 1};
    st.setShownInstances(std::move(shown));
    EXPECT_EQ(st.shownInstances.size(), 3u);
    EXPECT_TRUE(shown.empty());

    std::vector<render::Sprite> sprites(2);
    st.setSprites(std::move(sprites), false);
    EXPECT_EQ(st.sprites.size(), 2u);
    EXPECT_FALSE(st.worldShown);
    std::vector<render::Sprite> again(1);
    st.setSprites(std::move(again), true);
    EXPECT_EQ(again.size(), 2u); // the previous list comes back for reuse

    std::set<int32_t> hidden{1, 2};
    st.setHiddenImposters(std::move(hidden));
    EXPECT_EQ(st.hiddenImposters.size(), 2u);
    EXPECT_TRUE(hidden.empty());

    scene::ObjectLighting light;
    light.ambient = {0.1f, 0.2f, 0.3f};
    st.setSceneLighting(light);
    ASSERT_TRUE(st.lighting);
    st.setSceneLighting(std::nullopt);
    EXPECT_FALSE(st.lighting);
}

TEST(RendererState, BonesReuseTheirBlockUntilItIsTooSmall) {
    StateOnly st = withInstances(2);
    std::vector<scene::Transform> three(3), two(2), four(4);
    // A bone takes 12 floats, so three bones fill 36 and bone 2 starts at 24. Its m[3] must
    // therefore turn up at pool index 27.
    three[2].m[3] = 5;
    st.setInstanceBones(1, three);
    EXPECT_EQ(st.boneOffsets[1], 0);
    EXPECT_EQ(st.boneCounts[1], 3);
    EXPECT_EQ(st.floatPool.size(), 36u);
    EXPECT_FLOAT_EQ(st.floatPool[24 + 3], 5.0f);
    EXPECT_TRUE(st.instancesChanged);
    // Two bones fit into the block made for three, so the offset stays 0 and the pool doesn't
    // grow.
    st.setInstanceBones(1, two);
    EXPECT_EQ(st.boneOffsets[1], 0);
    EXPECT_EQ(st.floatPool.size(), 36u);
    // Four bones don't fit, so a new block goes to the end of the pool. Offsets count bones, not
    // floats: 36 / 12 = 3. The old 36 floats stay where they are.
    st.setInstanceBones(1, four);
    EXPECT_EQ(st.boneOffsets[1], 3);
    EXPECT_EQ(st.floatPool.size(), 36u + 48u);
    st.setInstanceBones(5, four); // past the end: ignored
    st.setInstanceBones(0, {});
    EXPECT_EQ(st.floatPool.size(), 84u);
    EXPECT_EQ(st.boneOffsets[0], -1);
}

TEST(RendererState, MorphsAreRoundedToTwelveAndZeroed) {
    StateOnly st = withInstances(1);
    // Thirteen weights round up to 24, the next multiple of 12. Since bone offsets count in steps
    // of 12 floats, a block of 13 would leave the next bones without a whole offset.
    std::vector<float> weights(13, 1.0f);
    st.setInstanceMorphs(0, weights);
    EXPECT_EQ(st.morphCounts[0], 24);
    ASSERT_EQ(st.floatPool.size(), 24u);
    for (int i = 13; i < 24; ++i) EXPECT_EQ(st.floatPool[size_t(i)], 0.0f);
    EXPECT_EQ(st.morphStartOf(0), 0);
    EXPECT_EQ(st.morphStartOf(3), -1);
}

TEST(RendererState, PerInstanceOperationsCheckTheirIndex) {
    StateOnly st = withInstances(6);
    // The parameter list is filled on demand: setting entry 5 makes six entries, the other five
    // zero. Reading past the end gives zeros too, and index 6 is refused because there are six
    // instances.
    st.setInstanceParams(5, {1, 2, 3, 4});
    ASSERT_EQ(st.instanceParams.size(), 6u);
    EXPECT_EQ(st.instanceParams[0], (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(st.paramsOf(5), (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_EQ(st.paramsOf(9), (std::array<float, 4>{0, 0, 0, 0}));
    st.setInstanceParams(6, {1, 1, 1, 1});
    EXPECT_EQ(st.instanceParams.size(), 6u);

    scene::Scene s = sceneWithInstances(8);
    s.instances[6].name = "new";
    st.putInstance(s, 7); // beyond the end: ignored
    EXPECT_EQ(st.instances.size(), 6u);
    // An index equal to the count appends, and the per-instance arrays grow with it. Index 7 above
    // would have left a gap at 6.
    st.putInstance(s, 6);
    ASSERT_EQ(st.instances.size(), 7u);
    EXPECT_EQ(st.instances[6].name, "new");
    EXPECT_EQ(st.boneOffsets.size(), 7u);

    st.setInstanceList(2, {4, -2});
    ASSERT_EQ(st.instanceLists.size(), 3u);
    s.instances[2].name = "replaced";
    // Replacing an instance empties its own list, so the {4, -2} given to its predecessor can't
    // carry over.
    st.putInstance(s, 2);
    EXPECT_TRUE(st.instanceLists[2].empty());

    s.instances[1].hasTint = 1;
    s.instances[1].tint = std::array<float, 4>{1, 0, 0, 1};
    s.instances[1].lightingIndex = 3;
    s.objectLightings.resize(2);
    // The look brings the scene's object lightings along. The index is copied as it stands: 3 is
    // kept although the list has two entries.
    st.updateInstanceLook(s, 1);
    EXPECT_EQ(st.instances[1].lightingIndex, 3);
    EXPECT_TRUE(st.instances[1].tint);
    EXPECT_EQ(st.objectLightings.size(), 2u);
}

TEST(RendererState, SwapResetsPoseDataAndGroundLightFollowsSettings) {
    StateOnly st = withInstances(2);
    st.setInstanceBones(0, std::vector<scene::Transform>(2));
    st.setInstanceParams(1, {1, 1, 1, 1});
    RendererState::SceneState next;
    next.instances.resize(3);
    // The exchange hands the old two instances back through its argument. Offsets return to -1
    // together with the emptied pool, since an old offset would point at floats that are gone.
    st.exchangeSceneState(next);
    EXPECT_EQ(next.instances.size(), 2u);
    EXPECT_EQ(st.boneOffsets, (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_TRUE(st.floatPool.empty());
    EXPECT_TRUE(st.instanceParams.empty());

    render::GroundLight light;
    light.actors.resize(2);
    light.objectShadowLayout = std::make_shared<scene::objectshadow::Layout const>();
    // The settings are in place before the light arrives. With the first two switched off, the
    // light is stored without its actors and without its object shadow layout.
    st.setShadowSettings({false, false, true});
    st.setGroundLight(std::move(light));
    EXPECT_TRUE(st.groundLight.actors.empty());
    EXPECT_FALSE(st.groundLight.objectShadowLayout);
}

TEST(LotShadowHelpers, BlurWeights) {
    // An even share would be 255 / 9 = 28.33. Nine times 28 is 252, so other cells carry the
    // missing 3 and the sum is still exactly 255.
    EXPECT_EQ(scene::blurWeight(-1, -1, 1), 28);
    int sum = 0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) sum += scene::blurWeight(y, x, 1);
    EXPECT_EQ(sum, 255);
    // A negative radius acts as 0, with all the weight in the middle. Large ones stop at 8: for
    // radius 20 the offset 9 weighs nothing, and for 12 the 17 x 17 cells already hold the full
    // 255.
    EXPECT_EQ(scene::blurWeight(0, 0, -3), 255);
    EXPECT_EQ(scene::blurWeight(9, 0, 20), 0);
    EXPECT_EQ(scene::blurWeight(2, 0, 1), 0);
    sum = 0;
    for (int y = -8; y <= 8; ++y)
        for (int x = -8; x <= 8; ++x) sum += scene::blurWeight(y, x, 12);
    EXPECT_EQ(sum, 255);
}

TEST(LotShadowHelpers, DrawnKind) {
    using scene::objectshadow::drawnKind;
    scene::ShadowTraits plain, typed, styled;
    typed.objectType = 9;
    styled.style = 3;
    // 2 & 0x06 and 1 & 0x3F are both non-zero, so these flags count. In the copy below, 1 & 0x06
    // is 0 and the style is ignored.
    styled.flagsA = 2;
    styled.flagsB = 1;
    scene::ShadowTraits oneFlag = styled;
    oneFlag.flagsA = 1; // only (flagsB & 0x3F) and (flagsA & 0x06) together count
    render::ShadowSettings all{true, true, true};
    render::ShadowSettings noObjects{true, false, true};
    render::ShadowSettings noGuob{true, true, false};
    EXPECT_EQ(drawnKind(2, plain, all), 2);
    EXPECT_EQ(drawnKind(2, plain, noObjects), 4);
    EXPECT_EQ(drawnKind(2, typed, noObjects), 1);
    EXPECT_EQ(drawnKind(2, styled, noObjects), 1);
    EXPECT_EQ(drawnKind(2, oneFlag, noObjects), 4);
    EXPECT_EQ(drawnKind(0, plain, all), 0);
    EXPECT_EQ(drawnKind(1, plain, noGuob), 4);
    // The typed object would change from 2 to 1 as above, but kind 1 needs the third setting, so
    // with that off as well the result is 4.
    EXPECT_EQ(drawnKind(2, typed, render::ShadowSettings{true, false, false}), 4);
    EXPECT_EQ(drawnKind(3, plain, noGuob), 3);
}

} // namespace

#include "render/sdl_gpu_renderer.hpp"

namespace {

TEST(SimShadows, BlurKernelsShareOutTheWholeWeight) {
    render::GroundLight light;
    light.actors.resize(2);
    light.actors[1].flag = true;
    const auto block = render::simShadowBlurBlock(light);
    float narrow = 0, wide = 0;
    for (int k = 0; k < 49; ++k) {
        // Each kernel has 49 cells, four floats apart with the weight first, so the second kernel
        // starts at 4 * 49 = 196.
        narrow += block[size_t(4 * k)];
        wide += block[size_t(196 + 4 * k)];
    }
    EXPECT_NEAR(narrow, 1.0f, 1e-5f);
    EXPECT_NEAR(wide, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(block[0], 0.0f);                // the outer ring of the 7 x 7 grid: radius 2 has none
    // Cell 8 is row 1, column 1 of the seven-wide grid, and cell 40 is row 5, column 5. 255 / 25
    // leaves a remainder of 5, hence a 10 here and an 11 there.
    EXPECT_FLOAT_EQ(block[4 * 8], 10.0f / 255.0f);  // first cell of the 5 x 5
    EXPECT_FLOAT_EQ(block[4 * 40], 11.0f / 255.0f); // last cell of the 5 x 5
    EXPECT_FLOAT_EQ(block[196], 5.0f / 255.0f);
    EXPECT_FLOAT_EQ(block[196 + 4 * 48], 6.0f / 255.0f);
    // After both kernels, at 2 * 196 = 392, comes one group of four floats per actor: actor 0 has
    // no flag, actor 1 at 396 has it.
    EXPECT_FLOAT_EQ(block[392], 0.0f);
    EXPECT_FLOAT_EQ(block[396], 1.0f);
}

} // namespace
