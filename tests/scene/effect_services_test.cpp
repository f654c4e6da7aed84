// The effect players' services to the game: the terrain under neighborhood effects, the models
// that effects show and the pictures their sprites are drawn with.

#include "scene/effect_player.hpp"
#include "scene/painted_terrain.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Heights run along x first: the row at y = 0 holds 0 and 10, the row at y = 10 holds 20 and 30.
TEST(EffectTerrain, HeightsAreInterpolatedAndClampedToTheGridAndNormalsAreUnit) {
    ts2::scene::PaintedTerrain t;
    t.width = 2;
    t.height = 2;
    t.cellSize = 10;
    t.heights = {0, 10, 20, 30};
    t.normals = {0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0};
    const auto terrain = ts2::scene::effectTerrain(t);
    t.heights = {99, 99, 99, 99}; // the terrain is a copy
    struct Case {
        float x, y, height;
    };
    // Halfway along both sides gives the mean of the four corners, (0 + 10 + 20 + 30) / 4 = 15,
    // and (5, 10) the mean of the second row, 25. Points off the grid take the nearest corner's
    // height, and a NaN coordinate must still give a number.
    const Case cases[] = {{0, 0, 0}, {10, 0, 10}, {5, 5, 15}, {5, 10, 25}, {-50, -50, 0}, {500, 500, 30}, {NAN, 0, 0}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(terrain.height(c.x, c.y), c.height) << c.x << " " << c.y;
    // Halfway between the normals (0, 0, 1) and (1, 0, 0) the mean is (0.5, 0, 0.5), about 0.707
    // long; at unit length x and z are both sqrt(0.5).
    const auto mid = terrain.normal(0, 5);
    EXPECT_NEAR(mid[0], std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(mid[2], std::sqrt(0.5f), 1e-5f);

    // A terrain without normals stands up; one without heights is flat.
    ts2::scene::PaintedTerrain empty;
    const auto flat = ts2::scene::effectTerrain(empty);
    EXPECT_EQ(flat.height(3, 4), 0.0f);
    EXPECT_EQ(flat.normal(3, 4), (std::array<float, 3>{0, 0, 1}));
}

// An effects file with one effect "fountain" drawing the model "spray" and one "smoke" without models.
ts2::effects::EffectsFile fountainFile() {
    ts2::effects::EffectsFile file;
    file.models.push_back({"spray", 1, {}});
    ts2::effects::Effect fountain;
    fountain.level = 1;
    fountain.parts.push_back({"spray", 10, 0, 0, {}});
    ts2::effects::Effect smoke;
    smoke.level = 1;
    file.effects = {fountain, smoke};
    // Names map to indices into file.effects, so these must follow the order of that list.
    file.names["fountain"] = {0};
    file.names["smoke"] = {1};
    return file;
}

TEST(EffectModels, AModelShowsWhereAVisibleEffectDrawsItAndHidesElsewhere) {
    const auto file = fountainFile();
    ts2::scene::EffectPlayer player(file, 1);
    ts2::scene::EffectModels models;
    models.models = {{"spray", 4}, {"other", 6}};
    // A leftover entry, marked shown, and one too few: place must bring the list to one entry per
    // model and clear the old flag.
    std::vector<ts2::scene::EffectModels::Placed> placed{{9, true, {}, {}}};

    models.place(player, placed);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_FALSE(placed[0].shown);
    EXPECT_FALSE(placed[1].shown);

    auto smoke = player.play("smoke");
    // The smoke is placed and visible but draws no model, so the spray must stay hidden.
    smoke->place(ts2::scene::Transform::fromPositionYaw(1, 1, 1, 0), 1);
    auto fountain = player.play("fountain");
    models.place(player, placed);
    EXPECT_FALSE(placed[0].shown); // not placed yet
    fountain->place(ts2::scene::Transform::fromPositionYaw(5, 6, 7, 0), 1);
    models.place(player, placed);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_TRUE(placed[0].shown);
    EXPECT_EQ(placed[0].instance, 4u);
    std::array<float, 3> origin{0, 0, 0};
    placed[0].placement.apply(origin, true);
    EXPECT_EQ(origin, (std::array<float, 3>{5, 6, 7}));
    EXPECT_FALSE(placed[1].shown);
    // Hiding the effect must clear the flag that the call before had set.
    fountain->hidden = true;
    models.place(player, placed);
    EXPECT_FALSE(placed[0].shown);
}

TEST(EffectSprites, TheShownPicturesOfPlacedVisibleEffectsAreLookedUp) {
    const auto file = fountainFile();
    ts2::scene::EffectPlayer player(file, 1);
    auto a = player.play("smoke");
    auto b = player.play("fountain");
    auto c = player.play("smoke");
    a->text = "HeadlineEffectTextTexture_+5";
    a->place({}, 1);
    b->text = "hidden";
    b->place({}, 1);
    b->hidden = true;
    c->text = "unplaced";
    std::vector<std::string> asked;
    std::vector<ts2::scene::ParticleVertex> vertices;
    std::vector<ts2::scene::SpriteBatch> batches;
    // Only a is both placed and visible, so its text alone may be looked up.
    const bool added = ts2::scene::appendEffectSprites(
        player, {},
        [&](const std::string& name, bool& made) {
            asked.push_back(name);
            // Reports the picture as made but returns 0 for it: nothing is drawn, yet the call's
            // result is true.
            made = true;
            return 0;
        },
        vertices, batches);
    EXPECT_TRUE(added);
    EXPECT_EQ(asked, std::vector<std::string>{"HeadlineEffectTextTexture_+5"});
    EXPECT_TRUE(vertices.empty());
    EXPECT_TRUE(batches.empty());
}

} // namespace
