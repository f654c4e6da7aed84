// The neighborhood's plumbobs: single-particle parts of the plumbob effects as instances over the
// lots, posed every frame from their curves.

#include "scene/neighborhood_plumbobs.hpp"

#include "effects_fixture.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace scenetest;
using namespace effectstest;
using ts2::scene::NeighborhoodPlumbobs;
using ts2::scene::Transform;

namespace {

using Changed = std::vector<std::pair<std::uint64_t, Transform>>;

// One steady particle, shown for `life` seconds of every `period`.
ParticleFields bob(float life, float period, bool repeats) {
    // Equal least and greatest values and curves of one value leave nothing to chance, so a test
    // can work out the pose for any second. The defaults that matter to the expected numbers are
    // the size of 0.5 and the emitting point (0, 0, 1).
    ParticleFields b;
    // Bit 0 makes the part repeat with its period. Bit 1 is set in both cases.
    b.flags = repeats ? 1 | bit(1) : bit(1);
    b.lifeMin = b.lifeMax = life;
    b.rateCurve = curve({1});
    b.period = period;
    b.sizeCurve = curve({0.5f});
    b.aspectCurve = curve({1});
    b.alphaCurve = curve({1});
    b.rotationCurve = curve({0});
    b.volumeMin = b.volumeMax = {0, 0, 1};
    b.materialName = "bobtex";
    return b;
}

// The meta-particle sits at (0, 0, 3), and its size scales the effect it carries, including the
// offsets inside.
MetaParticleFields over(const std::string& effect, float size = 2) {
    MetaParticleFields m;
    m.volumeMin = m.volumeMax = {0, 0, 3};
    m.sizeCurve = curve({size});
    m.effectName = effect;
    return m;
}

// "plumbob" emits "bob" through a meta-particle; "bob" holds the given parts.
Builder plumbobFile(std::vector<Builder::Part> parts, std::uint32_t bobFlags = 3) {
    // "plumbob" is effect 0 and "bob" effect 1. A part needs the number that add gives its block
    // in this very builder, so most tests start with no parts and fill effects[1] of the returned
    // builder.
    Builder b;
    auto& e = b.effect("plumbob");
    e.parts.push_back(Builder::part(2, b.add(over("bob"))));
    b.effect("bob", bobFlags).parts = std::move(parts);
    return b;
}

struct PlumbobScene {
    FixtureInstall install;
    std::unique_ptr<ts2::scene::Assets> assets;
    std::unique_ptr<ts2::scene::SceneBuilder> builder;
    PlumbobScene() {
        ts2::dbpf::PackageImage models;
        putTexture(models, "bobtex", 8, {0, 255, 0, 255});
        putTexture(models, "gemtex", 8, {0, 255, 0, 255});
        // The model has two groups of different materials, a particle-model one for the gem and a
        // standard one for the rest, which lets a test see which of them a tint reaches.
        Group gem = box("gem", "gem");
        Group plain = box("plain", "plain");
        putModel(models, "plumbobgem", {gem, plain});
        models.put(keyOf(kTxmt, "gem_txmt"),
                   material("gem", "StandardParticleModelMaterial", {{"stdMatBaseTextureName", "gemtex"}}));
        models.put(keyOf(kTxmt, "plain_txmt"), material("plain", "StandardMaterial", {}));
        install.write(models);
        assets = std::make_unique<ts2::scene::Assets>(install.install());
        builder = std::make_unique<ts2::scene::SceneBuilder>(*assets);
    }
    // Always plays "plumbob", so blocks and effects under other names count only if it leads to
    // them.
    std::size_t add(NeighborhoodPlumbobs& set, const Builder& b, std::vector<std::array<float, 3>> places) {
        const auto file = b.file();
        return ts2::scene::addNeighborhoodPlumbobs(set, *builder, file, "plumbob", places);
    }
};

TEST(NeighborhoodPlumbobs, NoPlacesStillKeepsTheParts) {
    PlumbobScene s;
    auto file = plumbobFile({});
    file.effects[1].parts.push_back(Builder::part(1, file.add(bob(1.5f, 2, true))));
    NeighborhoodPlumbobs set;
    // The return value counts the parts kept, not the instances, so it is 1 even with no place to
    // show them.
    EXPECT_EQ(s.add(set, file, {}), 1u);
    EXPECT_EQ(set.blocks.size(), 1u);
    EXPECT_TRUE(set.shown.empty());
    // empty goes by what is shown: one block is kept and the set still counts as empty.
    EXPECT_TRUE(set.empty());
}

TEST(NeighborhoodPlumbobs, OneInstancePerPlaceAtTheMetaParticlesPoint) {
    PlumbobScene s;
    auto file = plumbobFile({});
    file.effects[1].parts.push_back(Builder::part(1, file.add(bob(1.5f, 2, true))));
    NeighborhoodPlumbobs set;
    ASSERT_EQ(s.add(set, file, {{10, 20, 5}, {30, 40, 6}}), 1u);
    // One part at two places gives two entries, in the order of the places. The first height is 5
    // + 3 + 2 x 1 = 10.
    ASSERT_EQ(set.shown.size(), 2u);
    // The place, the meta-particle's (0, 0, 3) and its size 2 times the emitter's (0, 0, 1).
    EXPECT_FLOAT_EQ(set.shown[0].z, 10);
    EXPECT_FLOAT_EQ(set.shown[1].x, 30);
    // This is the meta-particle's size alone. The particle's own 0.5 comes from a curve and is
    // multiplied in when the part is posed.
    EXPECT_FLOAT_EQ(set.shown[0].size, 2);
    const auto& instance = s.builder->scene.instances[set.shown[1].instance];
    EXPECT_EQ(instance.name, "neighborhood plumbob");
    EXPECT_TRUE(instance.noJoin) << "sprites are never joined";
}

TEST(NeighborhoodPlumbobs, ARepeatingPartHidesBetweenShowings) {
    struct Case {
        // The particle lives 1.5 of every 2 seconds. When it repeats, 1.6 and 1.99 fall into the
        // gap and 2.1 is 0.1 seconds into the next showing. Without repeating, the part stays
        // visible at the same times.
        bool repeats;
        double seconds;
        bool shown;
    } const cases[] = {{true, 1.0, true}, {true, 1.6, false}, {true, 1.99, false},
                       {true, 2.1, true}, {false, 1.6, true}, {false, 1.99, true}};
    for (const auto& c : cases) {
        PlumbobScene s;
        auto file = plumbobFile({});
        file.effects[1].parts.push_back(Builder::part(1, file.add(bob(1.5f, 2, c.repeats))));
        NeighborhoodPlumbobs set;
        s.add(set, file, {{0, 0, 0}});
        Changed changed;
        set.animate(c.seconds, {1, 0, 0}, {0, 0, 1}, changed);
        ASSERT_EQ(changed.size(), 1u);
        // A hidden part keeps its instance and is still reported, with a matrix of zeros that
        // shrinks it to nothing.
        const bool zero =
            std::all_of(changed[0].second.m.begin(), changed[0].second.m.end(), [](float f) { return f == 0; });
        EXPECT_EQ(!zero, c.shown) << c.repeats << " " << c.seconds;
    }
}

TEST(NeighborhoodPlumbobs, ASpriteFacesTheCameraTurnedAndStretched) {
    PlumbobScene s;
    auto block = bob(1, 2, true);
    // The aspect stretches the second axis only: with the size 0.5 x 2 = 1, the axes get the
    // lengths 1 and 2.
    block.aspectCurve = curve({2});
    block.rotationCurve = curve({0.25f}); // a quarter turn
    block.spinMax = 1;
    auto file = plumbobFile({});
    file.effects[1].parts.push_back(Builder::part(1, file.add(block)));
    NeighborhoodPlumbobs set;
    s.add(set, file, {{0, 0, 0}});
    Changed changed;
    // Looking along +y: right is +x, up is +z.
    set.animate(0.5, {1, 0, 0}, {0, 0, 1}, changed);
    ASSERT_EQ(changed.size(), 1u);
    const Transform& t = changed[0].second;
    // Size 0.5 x 2: the first axis turned a quarter onto up, the second onto -C right.
    EXPECT_NEAR(t.at(2, 0), 1.0f, 1e-5);
    EXPECT_NEAR(t.at(0, 1), -2.0f, 1e-5);
    EXPECT_NEAR(t.at(1, 2), -1.0f, 1e-5) << "the third axis towards the camera";
    // The height is the place's 0, the meta-particle's 3 and 2 x 1 for the emitting point.
    EXPECT_NEAR(t.at(2, 3), 5.0f, 1e-5);
}

TEST(NeighborhoodPlumbobs, OffsetsOnlyInsideCameraFacingEffects) {
    struct Case {
        std::uint32_t flags;
        std::array<float, 3> offset;
        std::size_t parts;
    } const cases[] = {{3, {1, 0, 0}, 1}, {0, {1, 0, 0}, 0}, {0, {0, 0, 0}, 1}};
    // The chain is "plumbob", a meta-particle of size 2, "outer", then "inner" at scale 3, which
    // holds the particle. Flags 3 make "inner" face the camera, and only then may its particle
    // have an offset. With flags 0 the part is kept only when its offset is zero.
    for (const auto& c : cases) {
        PlumbobScene s;
        Builder b;
        b.effect("plumbob").parts.push_back(Builder::part(2, b.add(over("outer"))));
        auto nested = Builder::part(0, 0, "inner");
        nested.values.scale = 3;
        b.effect("outer").parts = {nested};
        auto particle = Builder::part(1, b.add(bob(1, 2, true)));
        particle.values.position = c.offset;
        b.effect("inner", c.flags).parts = {particle};
        NeighborhoodPlumbobs set;
        EXPECT_EQ(s.add(set, b, {{0, 0, 0}}), c.parts) << c.flags;
        // Both scales on the way apply to the offset: 1 x 2 x 3 = 6.
        if (c.parts == 1) EXPECT_FLOAT_EQ(set.shown[0].offsetX, 6 * c.offset[0]) << "size 2 x scale 3";
    }
    EXPECT_NE(recentLog().find("neighborhood plumbobs: a part moved inside an effect that doesn't face the camera is "
                               "left out of inner"),
              std::string::npos);
}

TEST(NeighborhoodPlumbobs, KindsNotPlayedYetAreLeftOut) {
    auto twice = bob(1, 2, true);
    // Either change breaks the rule of one steady particle: the rate asks for two, and the other
    // block's life may be anything from 1 to 1.5 seconds. Such a system is left out whole, so no
    // part is counted.
    twice.rateCurve = curve({2});
    auto spread = bob(1, 2, true);
    spread.lifeMax = 1.5f;
    for (const auto& block : {twice, spread}) {
        PlumbobScene s;
        auto file = plumbobFile({});
        file.effects[1].parts.push_back(Builder::part(1, file.add(block)));
        NeighborhoodPlumbobs set;
        EXPECT_EQ(s.add(set, file, {{0, 0, 0}}), 0u);
    }
    EXPECT_NE(recentLog().find("neighborhood plumbobs: a particle system of a kind not played yet is left out of bob"),
              std::string::npos);
}

TEST(NeighborhoodPlumbobs, ModelPartsShareOrTintTheirMesh) {
    PlumbobScene s;
    auto white = bob(1, 2, true);
    // With bit 22 set, materialName names a model instead of a sprite's texture.
    white.flags |= bit(22);
    white.materialName = "plumbobgem";
    auto green = white;
    // The colour is the only difference between the two blocks, so differing meshes can come only
    // from the tint.
    green.colourCurve = {{0, 1, 0}};
    auto file = plumbobFile({});
    file.effects[1].parts = {Builder::part(1, file.add(white)), Builder::part(1, file.add(green))};
    NeighborhoodPlumbobs set;
    ASSERT_EQ(s.add(set, file, {{0, 0, 0}}), 2u);
    const auto& scene = s.builder->scene;
    const auto& a = scene.instances[set.shown[0].instance];
    const auto& b = scene.instances[set.shown[1].instance];
    EXPECT_NE(a.mesh, b.mesh);
    EXPECT_FALSE(a.noJoin) << "model parts may be joined";
    const auto& plainMesh = scene.meshes[std::size_t(a.mesh)];
    const auto& tinted = scene.meshes[std::size_t(b.mesh)];
    ASSERT_EQ(plainMesh.parts.size(), tinted.parts.size());
    int changed = 0;
    // The tinted mesh keeps the parts in their order, so equal positions can be compared. A part
    // with another material is one the tint reached: the gem, whose red becomes 0. The plain part
    // keeps the shared material.
    for (std::size_t i = 0; i < tinted.parts.size(); ++i) {
        const auto& m = scene.materials[std::size_t(tinted.parts[i].material)];
        if (tinted.parts[i].material != plainMesh.parts[i].material) {
            ++changed;
            EXPECT_TRUE(m.particleModel);
            EXPECT_FLOAT_EQ(m.diffuse[0], 0);
        }
    }
    EXPECT_EQ(changed, 1) << "only the particle-model material is tinted";
    // A second white part shares the first's mesh.
    PlumbobScene t;
    auto again = plumbobFile({});
    again.effects[1].parts = {Builder::part(1, again.add(white)), Builder::part(1, again.add(white))};
    NeighborhoodPlumbobs other;
    ASSERT_EQ(t.add(other, again, {{0, 0, 0}}), 2u);
    EXPECT_EQ(t.builder->scene.instances[other.shown[0].instance].mesh,
              t.builder->scene.instances[other.shown[1].instance].mesh);
}

TEST(NeighborhoodPlumbobs, AModelPartIsNeverDrawnLargerThanItsModel) {
    PlumbobScene s;
    auto gem = bob(1, 2, true);
    gem.flags |= bit(22);
    gem.materialName = "plumbobgem";
    // 3 times the meta-particle's 2 would be a scale of 6, but a model part stops at 1.
    gem.sizeCurve = curve({3});
    // The axis has length 2 on purpose: the result must be a pure rotation, so the length may not
    // scale it.
    gem.rotationAxis = {0, 0, 2};
    // For a model part the curve is in radians, so this is half a turn. For a sprite it counts
    // whole turns, where 0.25 is a quarter.
    gem.rotationCurve = curve({3.1415927f});
    gem.spinMax = 1;
    auto file = plumbobFile({});
    file.effects[1].parts = {Builder::part(1, file.add(gem))};
    NeighborhoodPlumbobs set;
    ASSERT_EQ(s.add(set, file, {{0, 0, 0}}), 1u);
    Changed changed;
    set.animate(0.25, {1, 0, 0}, {0, 0, 1}, changed);
    ASSERT_EQ(changed.size(), 1u);
    // Half a turn about z at scale 1.
    EXPECT_NEAR(changed[0].second.at(0, 0), -1.0f, 1e-5);
    EXPECT_NEAR(changed[0].second.at(2, 2), 1.0f, 1e-5);
}

TEST(NeighborhoodPlumbobs, MissingEffectsAndTextures) {
    PlumbobScene s;
    auto block = bob(1, 2, true);
    block.materialName = "nothing";
    auto file = plumbobFile({});
    file.effects[1].parts = {Builder::part(1, file.add(block))};
    NeighborhoodPlumbobs set;
    EXPECT_EQ(s.add(set, file, {{0, 0, 0}}), 0u);
    EXPECT_NE(recentLog().find("neighborhood plumbobs: nothing is missing"), std::string::npos);
    const auto f = file.file();
    // An effect name that the file lacks gives 0 parts, just as a missing texture does.
    EXPECT_EQ(ts2::scene::addNeighborhoodPlumbobs(set, *s.builder, f, "absent", {{0, 0, 0}}), 0u);
}

} // namespace
