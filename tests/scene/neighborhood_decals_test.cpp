/*
 * The tests play effects made of decals onto a flat terrain and check how many are laid, which
 * ones, how large, and how many random numbers that took. DecalScene supplies the install, the
 * terrain and the scene builder, a Builder supplies the effect file, and play joins the two with a
 * seeded generator. Several tests run a second generator from the same seed beside the first to
 * predict a choice or to count draws, so they depend on the order in which numbers are drawn. What
 * was laid is read back from the scene's instances and meshes, and what was left out from the log.
 */
#include "scene/neighborhood_decals.hpp"

#include "effects_fixture.hpp"
#include "scene/assets.hpp"
#include "scene/incidence_paint.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace scenetest;
using namespace effectstest;
using ts2::scene::SceneBuilder;

namespace {

using Decal = Builder::Decal;

// Each curve has a single value, so the decal keeps its size, alpha and rotation. Tests change the
// returned fields to get variation or a kind that is refused.
Decal decal(const std::string& texture, float size = 4) {
    Decal d;
    d.texture = texture;
    d.size = curve({size});
    d.alpha = curve({1});
    d.rotation = curve({0});
    return d;
}

// The part's name carries its block number. With the defaults it is in group 0 with weight 0 and
// still plays, as the last part of the groups test shows.
Builder::Part decalPart(std::int32_t block, std::uint16_t group = 0, std::uint16_t weight = 0) {
    auto p = Builder::part(3, block, "decal" + std::to_string(block));
    p.values.group = group;
    p.values.weight = weight;
    return p;
}

struct DecalScene {
    FixtureInstall install;
    std::unique_ptr<ts2::scene::Assets> assets;
    std::unique_ptr<SceneBuilder> builder;
    // The package must be written before the Assets are made from the install, and the builder
    // needs the Assets.
    DecalScene() {
        ts2::dbpf::PackageImage models;
        for (const char* t : {"leaves", "sand", "gravel"}) putTexture(models, t, 8, {200, 100, 50, 255});
        putDecorationModel(models);
        install.write(models);
        assets = std::make_unique<ts2::scene::Assets>(install.install());
        builder = std::make_unique<SceneBuilder>(*assets);
        auto grid = std::make_shared<ts2::scene::HeightGrid>();
        grid->width = grid->height = 9;
        grid->cellSize = 10;
        // 81 heights are the 9 x 9 points of the grid. At 10 units a cell it reaches from 0 to 80,
        // so effects placed at (40, 40, 2) lie in its middle, at its height.
        grid->heights.assign(81, 2.0f);
        builder->decalTerrain = grid;
    }
    // "fountain": root -> transform "base" at (10, 0, 0) -> transform "spout" at (1, 2, 3), with an
    // "EffectsList" naming "splash" at "spout" and "drip" at a slot the tree lacks.
    static void putDecorationModel(ts2::dbpf::PackageImage& image) {
        sg::Record r;
        r.versioned = true;
        sg::ResourceNodeBlock root;
        root.header = header("cResourceNode", 7, kCres);
        root.hasResource = 1;
        root.resource = resourcePart("fountain_cres");
        root.composition = {header("cCompositionTreeNode", 11), graphPart(""), {{1, 0, 1}}};
        root.u8Value = 1;
        auto base = transformBlock("base", {10, 0, 0}, {2});
        auto spout = transformBlock("spout", {1, 2, 3}, {});
        sg::DataListBlock list;
        list.header = header("cDataListExtension", 1, 0x6A836D56);
        list.extension = header("cExtension", 3);
        list.root.kind = 7;
        list.root.name = "EffectsList";
        // An entry's name is the slot and its text the effect to play there. The second entry is a
        // copy of the first, which keeps its kind.
        sg::RecordValue a;
        a.kind = 6;
        a.name = "spout";
        a.text = "splash";
        sg::RecordValue b = a;
        b.name = "nowhere";
        b.text = "drip";
        list.root.children = {a, b};
        // The types stand in the order of the blocks on the next line. The tree's links are
        // positions in that same order: the root leads to block 1 and "base" to block 2, so moving
        // a block means changing the links.
        r.blockTypes = {kCres, 0x65246462, 0x65246462, 0x6A836D56};
        r.blocks = {root, base, spout, list};
        image.put(keyOf(kCres, "fountain_cres"), sg::writeRecord(r));
        image.put(keyOf(kCres, "plain_cres"), resourceNode("plain", "", {0, 0, 0}));
    }
    // Mesh names tell which texture was laid, as in "decal leaves". Instances of other names are
    // passed over.
    std::vector<std::string> decalMeshes() const {
        std::vector<std::string> names;
        for (const auto& i : builder->scene.instances)
            if (i.name == "decal") names.push_back(builder->scene.meshes[std::size_t(i.mesh)].name);
        return names;
    }
    // Works back from the uvs to the width of the first instance's decal. The first vertex is
    // paired with another of the same y and a different x; if u changes by 0.1 for each unit
    // between them, the width is 1 / 0.1 = 10. This holds only for a decal that isn't rotated,
    // where u doesn't change with y. The result is 0 when no such vertex exists.
    float firstWidth() const {
        const auto& p = builder->scene.meshes[std::size_t(builder->scene.instances.at(0).mesh)].parts.at(0);
        // Across the decal its u runs from 0 to 1: u changes by dx / width.
        float step = 0;
        for (std::size_t v = 1; v < p.vertexCount(); ++v)
            if (p.positions[3 * v + 1] == p.positions[1] && p.positions[3 * v] != p.positions[0]) {
                step = std::fabs(p.uvs[2 * v] - p.uvs[0]) / std::fabs(p.positions[3 * v] - p.positions[0]);
                break;
            }
        return step > 0 ? 1.0f / step : 0.0f;
    }
};

// Starts a new generator from the seed, so the first number drawn is the one a test gets from its
// own std::mt19937 of that seed.
std::size_t play(DecalScene& s, const Builder& b, const std::string& name, std::uint32_t seed) {
    const auto file = b.file();
    std::mt19937 random(seed);
    return ts2::scene::addDecalEffects(*s.builder, file, name, {40, 40, 2}, 0, 0, random);
}

TEST(NeighborhoodDecals, OneOfTwoAlternativesPlays) {
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        DecalScene s;
        Builder b;
        auto& e = b.effect("pick");
        // The weights add up to 70000, above the largest 16-bit threshold of 65535, so one of the
        // two parts is chosen whatever is drawn.
        e.parts = {decalPart(b.add(decal("leaves")), 1, 30000), decalPart(b.add(decal("sand")), 1, 40000)};
        EXPECT_EQ(play(s, b, "pick", seed), 1u);
        std::mt19937 copy(seed);
        // The threshold is the upper 16 bits of the first draw. Weights are added up in the order
        // of the parts: up to 30000 it falls to "leaves", above that to "sand".
        const std::uint32_t threshold = copy() >> 16;
        ASSERT_EQ(s.decalMeshes().size(), 1u);
        EXPECT_EQ(s.decalMeshes()[0], threshold <= 30000 ? "decal leaves" : "decal sand") << seed;
    }
}

TEST(NeighborhoodDecals, SmallWeightsMostlyChooseNeither) {
    std::size_t none = 0;
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        DecalScene s;
        Builder b;
        // The weights reach only 300 of 65535, so a threshold above 300 leaves the whole group
        // out. That is the case for more than 99 of 100 draws, hence at least 18 of the 20 seeds
        // must lay nothing.
        b.effect("pick").parts = {decalPart(b.add(decal("leaves")), 1, 100), decalPart(b.add(decal("sand")), 1, 200)};
        std::mt19937 copy(seed);
        const std::uint32_t threshold = copy() >> 16;
        const std::size_t made = play(s, b, "pick", seed);
        EXPECT_EQ(made, threshold <= 300 ? 1u : 0u);
        if (made == 0) ++none;
    }
    EXPECT_GE(none, 18u);
}

TEST(NeighborhoodDecals, GroupsDrawTheirOwnThresholds) {
    // Group 1, group 2, group 1 again and group 0: four draws, one for each change of group.
    DecalScene s;
    Builder b;
    const auto leaves = b.add(decal("leaves"));
    // A weight of 65535 covers every threshold, so the three weighted parts play whatever is drawn
    // and only the count of draws is in question. Group 1 draws again when it returns after group
    // 2.
    b.effect("groups").parts = {decalPart(leaves, 1, 65535), decalPart(leaves, 2, 65535), decalPart(leaves, 1, 65535),
                                decalPart(leaves, 0, 0)};
    const auto file = b.file();
    std::mt19937 random(9);
    EXPECT_EQ(ts2::scene::addDecalEffects(*s.builder, file, "groups", {40, 40, 2}, 0, 0, random), 4u);
    std::mt19937 expected(9);
    // If exactly four numbers were used, both generators now give the same fifth one.
    expected.discard(4);
    EXPECT_EQ(random(), expected());
}

TEST(NeighborhoodDecals, TurnedComponentsAreLeftOut) {
    DecalScene s;
    Builder b;
    auto turned = decalPart(b.add(decal("leaves")));
    turned.name = "turned";
    // A quarter turn about z. The matrix below flips x instead, so it is a mirroring and no
    // rotation. Both are refused, while the untouched "gravel" part after them still plays.
    turned.values.rotation = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    auto mirrored = decalPart(b.add(decal("sand")));
    mirrored.name = "mirrored";
    mirrored.values.rotation = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
    b.effect("turns").parts = {turned, mirrored, decalPart(b.add(decal("gravel")))};
    EXPECT_EQ(play(s, b, "turns", 1), 1u);
    EXPECT_NE(
        recentLog().find("neighborhood decals: a turned, mirrored or broken effect component is left out (turned)"),
        std::string::npos);
    EXPECT_EQ(s.decalMeshes(), std::vector<std::string>{"decal gravel"});
}

TEST(NeighborhoodDecals, ASelfNamingEffectStopsBelowTheEighthLevel) {
    DecalScene s;
    Builder b;
    auto& e = b.effect("self");
    // Each level lays one decal and then plays the effect again. Depths 0 to 8 are allowed, which
    // gives 9 decals before the nesting is cut.
    e.parts = {decalPart(b.add(decal("leaves"))), Builder::part(0, 0, "self")};
    EXPECT_EQ(play(s, b, "self", 1), 9u) << "depths 0 to 8";
    EXPECT_NE(recentLog().find("neighborhood decals: effects naming effects deeper than 8 are left out (self)"),
              std::string::npos);
}

TEST(NeighborhoodDecals, TheComponentBudgetCutsEffectsShort) {
    DecalScene s;
    Builder b;
    auto& e = b.effect("wide");
    const auto leaves = b.add(decal("leaves"));
    // A level has 601 parts: 600 decals and the effect itself. Six full levels use 3606 of the
    // 4096 components, and the 490 left go to decals of the seventh, about 4090 decals in all. The
    // seventh level is at depth 6, so the budget ends the effect before the depth limit does.
    for (int i = 0; i < 600; ++i) e.parts.push_back(decalPart(leaves));
    e.parts.push_back(Builder::part(0, 0, "wide"));
    const std::size_t made = play(s, b, "wide", 1);
    EXPECT_LT(made, 4096u);
    EXPECT_GT(made, 4000u);
    EXPECT_NE(recentLog().find("neighborhood decals: an effect playing more than 4096 components is cut short"),
              std::string::npos);
}

TEST(NeighborhoodDecals, SizeVariationAndItsDraws) {
    for (std::uint32_t seed = 1; seed < 6; ++seed) {
        DecalScene s;
        Builder b;
        auto d = decal("leaves", 10);
        // A variation of 0.5 moves the size of 10 by up to half either way, to between 5 and 15.
        // The bounds below leave 0.01 for rounding.
        d.sizeVariation = 0.5f;
        b.effect("vary").parts = {decalPart(b.add(d))};
        ASSERT_EQ(play(s, b, "vary", seed), 1u);
        const float width = s.firstWidth();
        EXPECT_GE(width, 4.99f);
        EXPECT_LE(width, 15.01f);
    }
    // Without variation no number is drawn after the group's.
    DecalScene s;
    Builder b;
    b.effect("plain").parts = {decalPart(b.add(decal("leaves", 10)))};
    const auto file = b.file();
    std::mt19937 random(3);
    ASSERT_EQ(ts2::scene::addDecalEffects(*s.builder, file, "plain", {40, 40, 2}, 0, 0, random), 1u);
    EXPECT_NEAR(s.firstWidth(), 10.0f, 0.01f);
    // The part is in group 0, the group that playing starts with, so there is no change of group
    // to draw for. The generator must still give its first number.
    std::mt19937 expected(3);
    EXPECT_EQ(random(), expected()) << "a group 0 component after the start draws nothing";
}

TEST(NeighborhoodDecals, SizesOutOfRangeAreLeftOut) {
    struct Case {
        float size;
        // 1280 is the largest size accepted, although it is far wider than the 80 units of
        // terrain, and 1281 is refused. At the lower end 0.005 is already too small.
        std::size_t made;
    } const cases[] = {{0.005f, 0}, {1280, 1}, {1281, 0}};
    for (const auto& c : cases) {
        DecalScene s;
        Builder b;
        b.effect("sized").parts = {decalPart(b.add(decal("leaves", c.size)))};
        EXPECT_EQ(play(s, b, "sized", 1), c.made) << c.size;
    }
    EXPECT_NE(recentLog().find("neighborhood decals: a decal of a size that can't be drawn is left out (leaves)"),
              std::string::npos);
}

TEST(NeighborhoodDecals, DecalsOfKindsNotDrawnAndMissingTextures) {
    DecalScene s;
    Builder b;
    auto moving = decal("leaves");
    // Two values make the size change over the decal's life, which is refused. The other parts
    // fail for a reason each: the value of `further`, a texture the install lacks, and a block
    // that is no decal. None of them may stop the parts after it, since the log must name later
    // ones too.
    moving.size = curve({1, 2});
    auto further = decal("sand");
    further.further = 3;
    b.effect("odd").parts = {decalPart(b.add(moving)), decalPart(b.add(further)), decalPart(b.add(decal("nothing"))),
                             Builder::part(1, 0, "sprite")};
    EXPECT_EQ(play(s, b, "odd", 1), 0u);
    const auto log = recentLog();
    EXPECT_NE(log.find("neighborhood decals: a decal of a kind not drawn yet is left out (leaves)"), std::string::npos);
    EXPECT_NE(log.find("neighborhood decals: nothing is missing"), std::string::npos);
    EXPECT_NE(log.find("neighborhood decals: an effect block of a kind not played yet is left out (sprite)"),
              std::string::npos);
}

TEST(NeighborhoodDecals, TheSameSeedLaysTheSameDecals) {
    // Each call builds a new scene, so the two runs with seed 11 share nothing but the seed. The
    // uvs are compared because the drawn size and rotation show in them.
    const auto lay = [](std::uint32_t seed) {
        DecalScene s;
        Builder b;
        auto d = decal("leaves", 10);
        d.sizeVariation = 0.4f;
        d.rotationVariation = 0.3f;
        d.rotation = curve({0.25f});
        b.effect("vary").parts = {decalPart(b.add(d))};
        play(s, b, "vary", seed);
        return s.builder->scene.meshes.back().parts.at(0).uvs;
    };
    EXPECT_EQ(lay(11), lay(11));
    EXPECT_NE(lay(11), lay(12));
}

TEST(NeighborhoodDecals, SlotsOfADecorationsModel) {
    DecalScene s;
    const auto slots = ts2::scene::addNeighborhoodDecals(*s.assets, "fountain");
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].effect, "splash");
    // The slot's place is the sum of the offsets down the tree: (10, 0, 0) + (1, 2, 3) = (11, 2,
    // 3).
    EXPECT_FLOAT_EQ(slots[0].x, 11);
    EXPECT_FLOAT_EQ(slots[0].y, 2);
    EXPECT_FLOAT_EQ(slots[0].z, 3);
    EXPECT_NE(recentLog().find("neighborhood decals: fountain has no slot nowhere"), std::string::npos);
    // A model without an effects list and a model that isn't in the install both give an empty
    // list.
    EXPECT_TRUE(ts2::scene::addNeighborhoodDecals(*s.assets, "plain").empty());
    EXPECT_TRUE(ts2::scene::addNeighborhoodDecals(*s.assets, "absent").empty());
}

TEST(NeighborhoodDecals, NoTerrainNoDecalAndNoDraw) {
    DecalScene s;
    s.builder->decalTerrain.reset();
    Builder b;
    auto d = decal("leaves");
    // The variation would take a number from the generator if the decal were laid. An untouched
    // generator therefore shows that the missing terrain is noticed before any draw.
    d.sizeVariation = 0.5f;
    b.effect("bare").parts = {decalPart(b.add(d))};
    const auto file = b.file();
    std::mt19937 random(5);
    EXPECT_EQ(ts2::scene::addDecalEffects(*s.builder, file, "bare", {40, 40, 2}, 0, 0, random), 0u);
    std::mt19937 expected(5);
    EXPECT_EQ(random(), expected());
}

} // namespace
