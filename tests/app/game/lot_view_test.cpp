// The lot view keeps the neighborhood ground around the lot: which neighborhood instances and
// terrain pieces stay, how they are marked, and what the caller's counts say.

#include "app/game/game.hpp"
#include "app/game/lot_view.hpp"
#include "scene/lot_skirt.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::scene::Instance;
using ts2::scene::Scene;
using ts2::scene::Transform;

// Every instance starts at height 5, so a changed height shows what was lowered. Without a lot the
// instance belongs to the neighborhood itself.
Instance at(std::string name, float x, float y, std::optional<std::int32_t> lot = std::nullopt) {
    Instance in;
    in.mesh = -1;
    in.name = std::move(name);
    in.placement = Transform::fromPositionYaw(x, y, 5, 0);
    in.lotIndex = lot;
    return in;
}

ts2::scene::LotFootprint footprint(std::uint32_t lot) {
    ts2::scene::LotFootprint f;
    f.lotId = lot;
    // Away from the origin, so parts carried by the lot's placement differ clearly from those left
    // alone.
    f.placement = Transform::fromPositionYaw(100, 200, 0, 0);
    return f;
}

struct FilterCase {
    const char* what;
    Instance instance;
    // Low x, low y, high x, high y in cells of 10 units, edges included: {1, 3, 2, 4} keeps x from
    // 10 to 20 and y from 30 to 40.
    std::array<std::int32_t, 4> area;
    bool kept;
};

TEST(ComposeLotView, KeepsNeighborhoodInstancesInsideTheArea) {
    const std::vector<FilterCase> cases = {
        {"inside", at("tree", 15, 15), {1, 1, 2, 2}, true},
        {"on the low edge", at("tree", 10, 10), {1, 1, 2, 2}, true},
        {"on the high edge", at("tree", 20, 20), {1, 1, 2, 2}, true},
        {"just outside in x", at("tree", 20.5f, 15), {1, 1, 2, 2}, false},
        {"just outside in y", at("tree", 15, 9.5f), {1, 1, 2, 2}, false},
        {"zero area keeps the origin", at("tree", 0, 0), {0, 0, 0, 0}, true},
        {"zero area drops the rest", at("tree", 0, 1), {0, 0, 0, 0}, false},
        {"ponds anywhere", at("neighborhood ponds", 900, 900), {0, 0, 0, 0}, true},
        {"plumbob inside", at("neighborhood plumbob", 15, 15), {1, 1, 2, 2}, false},
        {"sea inside", at("neighborhood sea", 15, 15), {1, 1, 2, 2}, false},
        {"sea depth inside", at("neighborhood sea depth", 15, 15), {1, 1, 2, 2}, false},
        {"the entered lot inside", at("house", 15, 15, 7), {1, 1, 2, 2}, false},
        {"the entered lot's ponds", at("neighborhood ponds", 15, 15, 7), {1, 1, 2, 2}, false},
        {"another lot inside", at("house", 15, 15, 8), {1, 1, 2, 2}, true},
        {"columns before rows", at("tree", 15, 35), {1, 3, 2, 4}, true},
        {"rows are not columns", at("tree", 25, 35), {1, 3, 2, 4}, false},
    };
    // The area is not the only rule. Ponds stay wherever they are, the plumbob and both sea
    // instances go even when inside, and whatever belongs to the entered lot 7 goes, its ponds
    // included.
    for (const auto& c : cases) {
        app::Game::Built hood;
        // The anchor lies outside every area tested and must always be dropped, so the count is 0
        // or 1 by the case's own instance, which must also move from index 1 to 0.
        hood.scene.instances = {at("anchor", -50, -50), c.instance};
        // A value no case expects, so the count must really be written, also when it is 0.
        std::uint64_t kept = 99;
        const Scene view = app::composeLotView(hood, Scene{}, Scene{}, footprint(7), c.area, &kept, nullptr, nullptr);
        EXPECT_EQ(kept, c.kept ? 1u : 0u) << c.what;
        ASSERT_EQ(view.instances.size(), kept) << c.what;
        if (c.kept) {
            EXPECT_EQ(view.instances[0].name, c.instance.name) << c.what;
            EXPECT_EQ(view.instances[0].kind, 3) << c.what;
            EXPECT_EQ(view.instances[0].outsideLot, 1) << c.what;
        }
    }
}

TEST(ComposeLotView, LayersGroundSkirtAndLotWithCounts) {
    app::Game::Built hood;
    hood.scene.terrain.emplace();
    hood.scene.terrain->cellSize = 10;
    hood.scene.terrain->lotLift = 2;
    hood.scene.lighting.emplace();
    hood.scene.textures.resize(2);
    // One instance of another lot, one of no lot, and one far outside the area: two of the three
    // stay.
    hood.scene.instances = {at("house", 15, 15, 8), at("tree", 16, 16), at("far", 500, 500)};
    Scene skirt;
    skirt.textures.resize(1);
    Instance sea = at("lot skirt sea", 0, 0);
    sea.waterBox = {0, 0, -1, 5, 5, 0};
    skirt.instances = {sea};
    Scene lot;
    lot.textures.resize(3);
    lot.lotSize = {30, 40};
    lot.lightMapImages.resize(4);
    lot.instances = {at("chair", 1, 2)};

    std::uint64_t kept = 0, before = 0, images = 0;
    const Scene view = app::composeLotView(hood, std::move(lot), std::move(skirt), footprint(7), {1, 1, 2, 2}, &kept,
                                           &before, &images);
    EXPECT_EQ(kept, 2u);
    // The instances ahead of the lot's own: house, tree and skirt sea make 3, so the chair is at
    // index 3.
    EXPECT_EQ(before, 3u);
    // The images ahead of the lot's own: 2 of the neighborhood and 1 of the skirt. A lot image i
    // is therefore found at 3 + i.
    EXPECT_EQ(images, 3u);
    ASSERT_EQ(view.instances.size(), 4u);
    EXPECT_EQ(view.instances[0].name, "house");
    // The house belongs to a lot and goes from 5 to 5 - 2 = 3; the tree belongs to none and keeps
    // its 5.
    EXPECT_FLOAT_EQ(view.instances[0].placement.at(2, 3), 3); // lowered by the terrain's lot lift
    EXPECT_FLOAT_EQ(view.instances[1].placement.at(2, 3), 5);
    EXPECT_EQ(view.instances[2].name, "lot skirt sea");
    EXPECT_EQ(view.instances[3].name, "chair");
    EXPECT_FLOAT_EQ(view.instances[3].placement.at(0, 3), 101); // at the footprint's placement
    EXPECT_FLOAT_EQ(view.instances[3].placement.at(1, 3), 202);
    EXPECT_EQ(view.textures.size(), 6u);
    EXPECT_EQ(view.lightMapImages.size(), 4u);
    EXPECT_EQ(view.lotSize, (std::array<float, 2>{30, 40}));
    ASSERT_TRUE(view.terrain);
    // Set because the skirt brought a sea; the test below, with an empty skirt, expects it unset.
    EXPECT_TRUE(view.terrain->surroundingsSea);
    // The lift has already been taken off the heights in the view, so the view's terrain carries
    // 0.
    EXPECT_FLOAT_EQ(view.terrain->lotLift, 0);
    EXPECT_EQ(hood.scene.instances.size(), 3u); // the neighborhood stays as it was
}

TEST(ComposeLotView, TerrainLotPiecesKeepOnlyOtherLotsInsideTheArea) {
    struct Piece {
        std::uint32_t lot;
        // Seven floats per vertex, the first three being x, y and height. The first vertex alone
        // decides whether the piece stays.
        std::vector<float> vertices;
        bool kept;
    };
    const std::vector<Piece> pieces = {
        {8, {15, 15, 4, 0, 0, 0, 0}, true},
        {7, {15, 15, 4, 0, 0, 0, 0}, false},                        // the entered lot
        {8, {}, false},                                             // no vertex
        {8, {50, 15, 4, 0, 0, 0, 0, 15, 15, 4, 0, 0, 0, 0}, false}, // first vertex outside
        {9, {10, 20, 6, 0, 0, 0, 0, 99, 99, 8, 0, 0, 0, 0}, true},  // on the edge; later vertices anywhere
    };
    app::Game::Built hood;
    hood.scene.terrain.emplace();
    hood.scene.terrain->lotLift = 1.5f;
    for (const auto& p : pieces) {
        ts2::scene::ImposterPlacement placement;
        placement.lot = p.lot;
        placement.vertices = p.vertices;
        hood.scene.terrain->imposterPlacements.push_back(placement);
    }
    const Scene view =
        app::composeLotView(hood, Scene{}, Scene{}, footprint(7), {1, 1, 2, 2}, nullptr, nullptr, nullptr);
    ASSERT_TRUE(view.terrain);
    const auto& kept = view.terrain->imposterPlacements;
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].lot, 8u);
    // The lift comes off every vertex of a kept piece: 4 - 1.5 = 2.5 here, and at index 9, the
    // second vertex's height (7 + 2), 8 - 1.5 = 6.5.
    EXPECT_FLOAT_EQ(kept[0].vertices[2], 2.5f);
    EXPECT_EQ(kept[1].lot, 9u);
    EXPECT_FLOAT_EQ(kept[1].vertices[2], 4.5f);
    EXPECT_FLOAT_EQ(kept[1].vertices[9], 6.5f);
    EXPECT_FALSE(view.terrain->surroundingsSea);
}

TEST(ComposeLotView, SkirtSeaSharesItsBoundsAcrossTheView) {
    app::Game::Built hood;
    Scene skirt;
    Instance a = at("lot skirt sea", 0, 0), b = at("lot skirt sea", 0, 0);
    a.waterBox = {0, 0, -2, 5, 5, 0};
    b.waterBox = {-3, 1, -1, 4, 9, 1};
    skirt.instances = {a, b};
    Scene lot;
    Instance pool = at("pool", 1, 1);
    // Marks the pool as a body of water of its own, which keeps its box out of the shared sea
    // bounds.
    pool.waterBody = 1;
    pool.waterBox = {1, 1, 1, 2, 2, 2};
    lot.instances = {pool};
    const Scene view = app::composeLotView(hood, std::move(lot), std::move(skirt), footprint(7), {0, 0, 0, 0}, nullptr,
                                           nullptr, nullptr);
    ASSERT_EQ(view.instances.size(), 3u);
    // The smallest lows and the largest highs of the two boxes: x from -3 to 5, y from 0 to 9,
    // height from -2 to 1. Neither box has all of these alone.
    const std::array<float, 6> both{-3, 0, -2, 5, 9, 1};
    EXPECT_EQ(view.instances[0].waterBox, both);
    EXPECT_EQ(view.instances[1].waterBox, both);
    EXPECT_EQ(view.instances[2].waterBox, (std::array<float, 6>{1, 1, 1, 2, 2, 2})); // a pool is no sea
}

} // namespace
