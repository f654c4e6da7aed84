/*
 * Checks which instances of a lot scene a given view shows, and how lighting settings become a
 * block of lights. An instance holds indices into the scene's wallRecords, where shownInstances
 * finds the level and side flags that decide between a whole and a cut wall piece. It returns one
 * byte per instance, in the scene's order. The lighting tests need no scene.
 */
#include "scene/lot_levels.hpp"

#include <gtest/gtest.h>

using namespace ts2::scene;

namespace {

// The level and flags go through setSceneWall, so the record holds the packed form that
// sceneWallOf unpacks.
WallRecord wall(float x0, float y0, float x1, float y1, int level, bool front, bool back, bool mayCut = true,
                bool roof = false) {
    WallRecord r;
    r.from = {x0, y0};
    r.to = {x1, y1};
    setSceneWall(r, {level, front, back, mayCut, roof});
    return r;
}

Instance inst(std::uint8_t kind, int level, std::vector<std::int32_t> walls = {}, bool cutVersion = false) {
    Instance i;
    i.kind = kind;
    i.level = level;
    i.wallRecords = std::move(walls);
    i.cutVersion = cutVersion;
    return i;
}

} // namespace

// Between them the two cases set and clear each flag, and levels -3 and 1000 need both a sign and
// more than one byte.
TEST(LotLevels, SceneWallBytesRoundTrip) {
    for (const SceneWall w : {SceneWall{-3, true, false, true, false}, SceneWall{1000, false, true, false, true}}) {
        WallRecord r;
        setSceneWall(r, w);
        const auto back = sceneWallOf(r);
        EXPECT_EQ(back.level, w.level);
        EXPECT_EQ(back.frontShown, w.frontShown);
        EXPECT_EQ(back.backShown, w.backShown);
        EXPECT_EQ(back.mayCutAway, w.mayCutAway);
        EXPECT_EQ(back.reachesRoof, w.reachesRoof);
    }
}

TEST(LotLevels, ShownByKindAndView) {
    Scene s;
    s.wallRecords = {wall(0, 0, 4, 0, 1, true, true), wall(0, 0, 0, 4, 2, true, true),
                     wall(0, 0, 4, 0, 1, true, true, false)};
    s.instances = {
        inst(0, 5),               // 0 terrain: always
        inst(1, 1),               // 1 object on the viewed level
        inst(1, 1, {0}),          // 2 a rail on wall 0
        inst(1, 1, {-1, 99}),     // 3 stray indices: not cut
        inst(3, 0),               // 4 roof below
        inst(3, 1),               // 5 roof on the viewed level
        inst(4, 1, {0}),          // 6 wall piece, uncut version
        inst(4, 1, {0}, true),    // 7 wall piece, cut version
        inst(5, 1, {0, 1}, true), // 8 hub on a wall of another level: never all cut
        inst(4, 1, {2}),          // 9 a wall that may not be cut away
        inst(7, 1),               // 10 ground grid
        inst(8, 0),               // 11 lower storey grid
        inst(9, 1),               // 12 active storey grid
        inst(2, 2),               // 13 floor above
        inst(4, 1, {}, true),     // 14 cut version without walls
    };
    s.instances[1].hidden = 1;
    // Walls are cut on the viewed level alone: with walls down at level 1, piece 6 gives way to
    // cut piece 7, but seen from level 2 wall 0 stands whole. Roofs appear here only with walls up
    // and below the viewed level.
    struct Case {
        LevelView view;
        std::vector<std::uint8_t> shown;
    } const cases[] = {
        {{kWallsUp, 1, 0, 1, true, false, false, 0}, {1, 0, 1, 1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0}},
        {{kWallsDown, 1, 0, 1, true, false, true, 0}, {1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 1, 0, 0}},
        {{kWallsDown, 2, 0, 1, true, false, true, 0}, {1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 0}},
        {{kWallsUp, 2, 0, 1, true, false, false, 0}, {1, 0, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(shownInstances(s, c.view), c.shown) << c.view.wallMode << " " << c.view.level;
}

TEST(LotLevels, CutawayFacesTheCamera) {
    // A wall along x; the camera looks along +y (s = -1), along -y (s = 1) or along the wall.
    struct Case {
        bool front, back;
        float viewX, viewY;
        bool cut;
    } const cases[] = {
        {true, false, 0, -1, true},    {true, false, 0, 1, false},  {false, true, 0, 1, true},
        {true, false, 1, 0.1f, false}, {true, true, 1, 0.1f, true},
    };
    for (const auto& c : cases) {
        Scene s;
        s.wallRecords = {wall(0, 0, 4, 0, 0, c.front, c.back)};
        // The piece is a cut version, so a shown byte of 1 means that the wall was cut away.
        s.instances = {inst(4, 0, {0}, true)};
        const auto shown = shownInstances(s, {kWallsCutaway, 0, c.viewX, c.viewY, true, false, false, 0});
        EXPECT_EQ(shown[0], c.cut ? 1 : 0) << c.front << c.back << " " << c.viewX << " " << c.viewY;
    }
    // A wall without length has no side to turn to the camera, so it is not cut and its whole
    // piece is shown.
    Scene zero;
    zero.wallRecords = {wall(1, 1, 1, 1, 0, true, true)};
    zero.instances = {inst(4, 0, {0})};
    EXPECT_EQ(shownInstances(zero, {kWallsCutaway, 0, 0, 1, true, false, false, 0})[0], 1);
}

TEST(LotLevels, CeilingsOneStoreyUp) {
    Scene s;
    auto ceiling = [](int level, int part, float height) {
        Instance i = inst(2, level);
        i.floorPart = part;
        i.floorPartHeight = height;
        return i;
    };
    s.instances = {ceiling(1, 1, 3.0f), ceiling(2, 1, 6.0f), ceiling(2, 1, 2.0f), ceiling(1, 2, 3.0f),
                   ceiling(3, 1, 9.0f)};
    EXPECT_EQ(shownInstances(s, {kWallsUp, 1, 0, 1, true, true, false, 2.5f}),
              (std::vector<std::uint8_t>{1, 1, 0, 1, 0}));
    EXPECT_EQ(shownInstances(s, {kWallsUp, 1, 0, 1, true, false, false, 2.5f}),
              (std::vector<std::uint8_t>{1, 0, 0, 0, 0}));
}

TEST(LotLevels, LevelQueries) {
    Scene s;
    EXPECT_EQ(s.nextLevel(), 1);
    EXPECT_EQ(s.highestShownLevel(), 0);
    s.instances = {inst(1, -1)};
    EXPECT_EQ(s.nextLevel(), 1);
    s.wallRecords = {wall(0, 0, 1, 0, 3, true, true, true, true), wall(0, 0, 1, 0, 3, true, true, true, false)};
    // The roof on level 5 counts for nextLevel but not for highestShownLevel. Nor does the piece
    // on level 3, whose one wall reaches the roof. The piece on level 4 counts because its index 7
    // has no record; once it is popped, the one on level 2 counts through wall 1.
    s.instances = {inst(1, 1), inst(3, 5), inst(4, 3, {0}), inst(4, 2, {0, 1}), inst(5, 4, {0, 7})};
    EXPECT_EQ(s.nextLevel(), 6);
    EXPECT_EQ(s.highestShownLevel(), 4);
    s.instances.pop_back();
    EXPECT_EQ(s.highestShownLevel(), 2);
    s.groundLevelIndex = 1;
    EXPECT_EQ(s.lowestLevel(), 1);
}

#include "scene/lot_lights.hpp"

// Directions are normalised, and colours lose the skylight before scaling: the sun's red is 2 x
// (0.5 - 0.1) = 0.8, while simFill1 equals the skylight and ends up black. Its vector (3, 0, 4)
// has length 5, hence 0.6. Neither fill1, with its zero vector, nor lamp reaches a list.
TEST(LotLights, LightsFromSettings) {
    ts2::content::Lighting::State state;
    state.skylight = ts2::content::Lighting::Vector{0.1f, 0.2f, 0.3f};
    state.lights["sun"] = {{0, 0, 2}, {0.5f, 0.6f, 0.7f}, 2.0f};
    state.lights["simFill1"] = {{3, 0, 4}, {0.1f, 0.2f, 0.3f}, 1.0f};
    state.lights["fill1"] = {{0, 0, 0}, {1, 1, 1}, 1.0f};
    state.lights["lamp"] = {{0, 1, 0}, {1, 1, 1}, 1.0f};
    const auto block = lightsFromSettings(state);
    EXPECT_EQ(block.ambient, (std::array<float, 3>{0.1f, 0.2f, 0.3f}));
    ASSERT_EQ(block.lights.size(), 1u);
    EXPECT_TRUE(block.lights[0].sun);
    EXPECT_EQ(block.lights[0].direction, (std::array<float, 3>{0, 0, 1}));
    EXPECT_FLOAT_EQ(block.lights[0].color[0], 0.8f);
    ASSERT_EQ(block.simLights.size(), 1u);
    EXPECT_FALSE(block.simLights[0].sun);
    EXPECT_EQ(block.simLights[0].color, (std::array<float, 3>{0, 0, 0}));
    EXPECT_FLOAT_EQ(block.simLights[0].direction[0], 0.6f);
    EXPECT_EQ(block.tint, (std::array<float, 3>{1, 1, 1}));

    ts2::content::Lighting lighting;
    // The state is looked up under the name day; without it the result is empty.
    EXPECT_FALSE(dayLighting(lighting));
    lighting.states["day"] = state;
    EXPECT_EQ(dayLighting(lighting), block);
}
