/*
 * Checks what is drawn from a running effect player besides its simulation: sprite batches, placed
 * model instances, and the terrain that effects sample. The tests describe effects with a builder,
 * turn them into a file and either play that file or only count from it. Model instances go
 * through two stages: they are counted and made in the scene ahead of time, then handed out to the
 * model parts shown at the moment. Running short of instances therefore costs a model and a
 * warning, not a new instance.
 */
#include "scene/effect_models.hpp"

#include "effects_fixture.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/painted_terrain.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2::scene;
using namespace effectstest;

namespace {

struct Played {
    // Members are made in the order they are declared, and the player is built from this file, so
    // the file has to come first.
    ts2::effects::EffectsFile file;
    EffectPlayer player;
    explicit Played(const Builder& b) : file(b.file()), player(file, 1) { player.setLightState(1); }
    // The name must be in the file: play gives null for an unknown one, and the result is used
    // unchecked.
    std::shared_ptr<PlayingEffect> start(const std::string& name) {
        auto e = player.play(name);
        e->startEmitting(false);
        return e;
    }
};

ParticleView lookingDown() {
    ParticleView v;
    v.forward = {0, 0, -1};
    v.right = {1, 0, 0};
    v.up = {0, 1, 0};
    return v;
}

TEST(EffectSprites, OneBatchPerDrawnEmitterSortedByLayer) {
    Builder b;
    const float layers[] = {17, 7, 17};
    // The emitters hold 2, 3 and 4 particles at six vertices each, so their batches have 12, 18
    // and 24 vertices and can be told apart by size.
    for (int i = 0; i < 3; ++i) {
        ParticleFields block = population(2 + i);
        block.layer = layers[i];
        block.flags |= bit(31); // the layer as it is
        block.blend = static_cast<std::uint8_t>(i);
        particleEffect(b, "layer" + std::to_string(i), block);
    }
    ParticleFields unseen = population(4);
    // The material lookup below answers -1 for this name, and an emitter without a material gets
    // no batch.
    unseen.materialName = "missing";
    particleEffect(b, "unseen", unseen);
    ParticleFields sideways = population(4);
    sideways.flags |= bit(22); // drawn another way
    particleEffect(b, "sideways", sideways);
    Played p(b);
    for (const std::string name : {"layer0", "layer1", "layer2", "unseen", "sideways"}) p.start(name);
    // A second, hidden copy of a drawable effect must add neither a batch nor vertices.
    p.start("layer0")->setHidden(true);
    p.player.update(0.1f, 0.1f);

    // Five vertices are there beforehand, so layer0 starts at 5 and layer1 at 5 + 12 = 17,
    // although layer1 sorts first.
    std::vector<ParticleVertex> vertices(5);
    std::vector<SpriteBatch> batches;
    appendEffectSprites(
        p.player, lookingDown(), [](const std::string& name) { return name == "spark" ? 3 : -1; }, vertices, batches);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].layer, 17) << "layers above 0 are raised by 10";
    EXPECT_EQ(batches[1].layer, 27);
    EXPECT_EQ(batches[2].layer, 27);
    EXPECT_EQ(batches[0].blend, 1);
    EXPECT_EQ(batches[1].blend, 0) << "equal layers keep the emitters' order";
    EXPECT_EQ(batches[2].blend, 2);
    EXPECT_EQ(batches[1].firstVertex, 5) << "the lists are not cleared";
    EXPECT_EQ(batches[1].vertexCount, 12);
    EXPECT_EQ(batches[0].firstVertex, 17);
    EXPECT_EQ(batches[0].vertexCount, 18);
    EXPECT_EQ(batches[2].vertexCount, 24);
    EXPECT_EQ(vertices.size(), 5u + 54u);
    for (const auto& batch : batches) EXPECT_EQ(batch.material, 3);
}

TEST(EffectSprites, ManyBatchesSortStably) {
    Builder b;
    // An unstable sort can keep a short list in order by luck. Forty batches over three layers
    // leave 13 or 14 equal ones in each layer.
    for (int i = 0; i < 40; ++i) {
        ParticleFields block = population(1);
        block.flags |= bit(31);
        block.layer = static_cast<float>(i % 3);
        particleEffect(b, "e" + std::to_string(i), block);
    }
    Played p(b);
    for (int i = 0; i < 40; ++i) p.start("e" + std::to_string(i));
    p.player.update(0.1f, 0.1f);
    std::vector<ParticleVertex> vertices;
    std::vector<SpriteBatch> batches;
    appendEffectSprites(
        p.player, lookingDown(), [](const std::string&) { return 0; }, vertices, batches);
    ASSERT_EQ(batches.size(), 40u);
    for (std::size_t i = 1; i < batches.size(); ++i) {
        ASSERT_LE(batches[i - 1].layer, batches[i].layer);
        // Vertices are appended in emitter order, so within one layer a rising firstVertex shows
        // that the sort kept that order.
        if (batches[i - 1].layer == batches[i].layer) {
            EXPECT_LT(batches[i - 1].firstVertex, batches[i].firstVertex);
        }
    }
}

TEST(EffectModels, MetaParticlesAskForAsManyModelsAsLiveAtOnce) {
    Builder b;
    b.effect("carried").parts.push_back(Builder::part(10, b.add(Builder::Model{"rock_cres", 1, {1, 1, 1, 1}})));
    MetaParticleFields m;
    m.flags = bit(0);
    // The peak of the curve counts, which is 3. The NAN must not spoil the maximum.
    m.rateCurve = curve({1, 3, NAN});
    m.lifeMax = 2;
    m.period = 0.5f;
    m.effectName = "carried";
    b.effect("thrown").parts.push_back(Builder::part(2, b.add(m)));
    m.flags = bit(1);
    b.effect("kept").parts.push_back(Builder::part(2, b.add(m)));
    m.flags = 0;
    b.effect("rated").parts.push_back(Builder::part(2, b.add(m)));
    m.flags = bit(0);
    m.cycleCount = 2;
    b.effect("twice").parts.push_back(Builder::part(2, b.add(m)));
    auto& both = b.effect("both");
    both.parts.push_back(Builder::part(0, 0, "thrown"));
    both.parts.push_back(Builder::part(0, 0, "carried"));
    // A sequence counts the models of the effects it names, and its item with an empty name adds
    // nothing.
    both.parts.push_back(Builder::part(6, b.add(Builder::Sequence{{{1, 1, "kept"}, {1, 1, ""}}, 0})));
    const auto file = b.file();
    const struct {
        const char* effect;
        std::uint32_t rocks;
    } cases[] = {{"thrown", 15}, {"kept", 3}, {"rated", 7}, {"twice", 6}, {"both", 19}, {"carried", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        const auto counts = EffectModels::countInstances(file, c.effect);
        ASSERT_EQ(counts.size(), 1u);
        EXPECT_EQ(counts.at("rock_cres"), c.rocks);
    }
    EXPECT_TRUE(EffectModels::countInstances(file, "no such effect").empty());
}

TEST(EffectModels, ASelfNestingEffectIsCountedQuickly) {
    Builder b;
    // Each level shows one rock and nests the effect three more times, so the true count grows
    // threefold per level and soon passes the cap.
    auto& wide = b.effect("wide");
    for (int i = 0; i < 3; ++i) wide.parts.push_back(Builder::part(0, 0, "wide"));
    wide.parts.push_back(Builder::part(10, b.add(Builder::Model{"rock", 1, {1, 1, 1, 1}})));
    const auto file = b.file();
    // Counted without memory, this self-nesting effect takes 3^16 visits.
    const auto counts = EffectModels::countInstances(file, "wide");
    EXPECT_EQ(counts.at("rock"), 64u) << "at most 64 a model";
}

// An install with a single model, "rock", and the material its box refers to. There is no "ghost",
// which the test below relies on.
struct ModelInstall : scenetest::FixtureInstall {
    ModelInstall() {
        ts2::dbpf::PackageImage models;
        scenetest::putModel(models, "rock", {scenetest::box("body", "plain")});
        models.put(scenetest::keyOf(scenetest::kTxmt, "plain_txmt"),
                   scenetest::material("plain", "StandardMaterial", {{"stdMatDiffCoef", "0.5,0.5,0.5"}}));
        write(models);
    }
};

TEST(EffectModels, InstancesAreMadeInAdvanceAndGivenToShownModels) {
    ModelInstall install;
    Assets assets(install.install());
    SceneBuilder builder(assets);
    Builder b;
    auto& four = b.effect("four");
    for (int i = 0; i < 4; ++i)
        four.parts.push_back(Builder::part(10, b.add(Builder::Model{"Rock_cres", 1, {1, 1, 1, 1}})));
    b.effect("ghost").parts.push_back(Builder::part(10, b.add(Builder::Model{"ghost_cres", 1, {1, 1, 1, 1}})));
    MetaParticleFields m;
    m.flags = bit(1);
    m.rateCurve = curve({30});
    m.effectName = "one";
    // Block 0 of the models is the first one added, the rock of "four", so this effect shows a
    // rock without adding a model of its own.
    b.effect("one").parts.push_back(Builder::part(10, 0));
    b.effect("thirty").parts.push_back(Builder::part(2, b.add(m)));
    const auto file = b.file();

    EffectModels models;
    EXPECT_EQ(models.makeInstances(builder, file, "ghost"), 0u);
    EXPECT_EQ(timesLogged("effects: model ghost_cres is missing"), 1u);
    // The instances of an effect add up over calls: three times 30 gives the 90 checked next.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(models.makeInstances(builder, file, "thirty"), 30u);
    // The key is the model name in lower case, although the effects spell it Rock_cres.
    ASSERT_EQ(models.instances.at("rock_cres").size(), 90u);
    // Forty more calls ask for another 1200. The list stops at its limit, and the message comes
    // once however many calls run into it.
    for (int i = 0; i < 40; ++i) models.makeInstances(builder, file, "thirty");
    EXPECT_EQ(models.instances.at("rock_cres").size(), EffectModels::maxInstances);
    EXPECT_EQ(timesLogged("effects: model Rock_cres has more instances than the scene keeps"), 1u);
    // The stored numbers are indices into the scene's instances.
    const auto& instance = builder.scene.instances[models.instances.at("rock_cres")[0]];
    EXPECT_EQ(instance.name, "effect Rock");
    EXPECT_TRUE(instance.noJoin);

    // Four shown model parts and three instances: three are placed, the fourth is warned about.
    EffectModels three;
    // Made-up instance numbers are enough here, since placing only reports them and needs no
    // scene.
    three.instances["rock_cres"] = {7, 8, 9};
    three.instances["other"] = {3};
    Played p(b);
    auto effect = p.start("four");
    EmitterPlace at;
    at.position = {1, 2, 3};
    at.rotation = turnAboutZ(1.5707964f);
    at.scale = 5;
    effect->place(at, {});
    effect->setTint(0.5f, 1, 1, 1);
    // One stale entry is in the list beforehand. Four entries afterwards, not five, show that
    // place replaces the list.
    std::vector<EffectModels::Placed> placed{{}};
    three.place(&p.player, placed);
    // There is one entry per instance, three rocks and one other, and not one per shown model
    // part. Those in use come first and the rest follow as not shown.
    ASSERT_EQ(placed.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(placed[i].instance, static_cast<std::uint64_t>(7 + i));
        EXPECT_TRUE(placed[i].shown);
        EXPECT_EQ(placed[i].hasColour, 1);
        EXPECT_FLOAT_EQ(placed[i].placement.at(0, 3), 1);
        EXPECT_NEAR(placed[i].placement.at(1, 0), 1, 1e-6f) << "turned, not scaled";
    }
    EXPECT_EQ(placed[3].instance, 3u);
    EXPECT_FALSE(placed[3].shown);
    EXPECT_EQ(timesLogged("effects: model Rock_cres is shown more often than it has instances"), 1u);
    // Hidden models are still listed, with shown off, so that whoever applies the list also takes
    // away instances placed earlier.
    effect->setHidden(true);
    three.place(&p.player, placed);
    ASSERT_EQ(placed.size(), 4u);
    for (const auto& q : placed) EXPECT_FALSE(q.shown);
    // Without a player the list still covers all four instances.
    three.place(nullptr, placed);
    EXPECT_EQ(placed.size(), 4u);
}

TEST(EffectModels, RotationsBecomeUnitQuaternions) {
    const struct {
        std::array<float, 9> rows;
        std::array<float, 4> q;
    } cases[] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0, 1}},
        {turnAboutZ(3.14159265f), {0, 0, 1, 0}},       // the trace is -1: z is largest
        {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0, 0}}, // half a turn about x
        {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 1, 0, 0}}, // about y
        {{2, 0, 0, 0, 2, 0, 0, 0, 2}, {0, 0, 0, 1}},   // a scaled one comes out unit
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0}},   // none at all: the x branch
        {{NAN, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        const auto q = rotationQuaternion(c.rows);
        // q and -q are the same rotation, so only the sizes of the components are compared. The
        // order is x, y, z, w, with w last.
        for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(std::fabs(q[i]), std::fabs(c.q[i]), 1e-5f) << i;
    }
}

PaintedTerrain slope() {
    PaintedTerrain t;
    t.width = 3;
    t.height = 2;
    t.cellSize = 10;
    // The height is x + y / 2 at each grid point, so (15, 5) must give 17.5.
    t.heights = {0, 10, 20, 5, 15, 25};
    t.normals.assign(18, 0);
    // Normals point up except at the last grid point, (20, 10), where the normal points along x. A
    // blend near that corner is then easy to recognise.
    for (std::size_t i = 0; i < 6; ++i) t.normals[3 * i + (i == 5 ? 0 : 2)] = 1;
    t.lotLift = 4;
    return t;
}

TEST(EffectTerrain, HeightsAndNormalsBetweenGridPoints) {
    PaintedTerrain t = slope();
    const EffectTerrain terrain = effectTerrain(t);
    t.heights.assign(6, 1000); // a copy of the grid is kept
    ASSERT_TRUE(terrain.heightAt && terrain.normalAt);
    EXPECT_EQ(terrain.width, 20);
    EXPECT_EQ(terrain.length, 10);
    EXPECT_EQ(terrain.baseHeight, 4);
    EXPECT_FLOAT_EQ(terrain.heightAt(5, 0), 5);
    EXPECT_FLOAT_EQ(terrain.heightAt(20, 10), 25) << "the last cell at its far edge";
    EXPECT_FLOAT_EQ(terrain.heightAt(15, 5), 17.5f);
    // (-5, 50) is pulled to (0, 10), whose height is 5.
    EXPECT_FLOAT_EQ(terrain.heightAt(-5, 50), 5) << "outside, the nearest edge";
    EXPECT_FLOAT_EQ(terrain.heightAt(NAN, 0), 0);
    const Vec3 n = terrain.normalAt(20, 10);
    EXPECT_FLOAT_EQ(n[0], 1);
    // Halfway between four points, one of which leans along x, the mean is (0.25, 0, 0.75). It has
    // to be brought back to length 1.
    const Vec3 mid = terrain.normalAt(15, 5);
    EXPECT_NEAR(vec3::length(mid), 1, 1e-6f);
    EXPECT_GT(mid[0], 0);
    EXPECT_GT(mid[2], mid[0]);
}

TEST(EffectTerrain, UnusableGridsGiveNoTerrain) {
    // Each grid breaks one need: two rows for at least one cell, a cell size above 0, and three
    // normal values per point (17 instead of 18). The result is then wholly empty, so testing
    // heightAt is enough for a caller.
    PaintedTerrain one = slope();
    one.height = 1;
    PaintedTerrain flat = slope();
    flat.cellSize = 0;
    PaintedTerrain few = slope();
    few.normals.resize(17);
    for (const PaintedTerrain& t : {one, flat, few}) {
        const EffectTerrain terrain = effectTerrain(t);
        EXPECT_FALSE(terrain.heightAt);
        EXPECT_FALSE(terrain.normalAt);
        EXPECT_EQ(terrain.width, 0);
    }
}

} // namespace
