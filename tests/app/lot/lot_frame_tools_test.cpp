// The lot frame's rules that need no game: the frame's times, the actors in view, the storey that
// follows a Sim, the build tools' fall-backs, the hand's cursor, the name label and the cheat switches.

#include "app/lot/lot_frame.hpp"
#include "app/lot/lot_ui.hpp"
#include "render/renderer.hpp"
#include "scene/scene.hpp"
#include "sim/rooms.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(LotFrameTools, ALongFrameIsCappedForTheCameraAndLotLifeButNotForDaylight) {
    struct Case {
        std::uint64_t previous, now;
        float camera;
        double lifeMs, seconds;
    };
    for (const Case& c :
         {Case{1'000'000'000, 3'000'000'000, 0.1f, 100.0, 2.0}, Case{1'000'000'000, 1'016'000'000, 0.016f, 16.0, 0.016},
          Case{5'000'000'000, 4'000'000'000, 0.0f, 0.0, 0.0}}) {
        const app::LotFrameTimes t = app::lotFrameTimes(c.previous, c.now);
        EXPECT_FLOAT_EQ(t.camera, c.camera);
        EXPECT_DOUBLE_EQ(t.lifeMs, c.lifeMs);
        EXPECT_DOUBLE_EQ(t.seconds, c.seconds);
    }
}

TEST(LotFrameTools, ActorsInViewAreThoseInFrontAndWithinTheViewAngles) {
    ts2::render::Camera camera;
    camera.eye = {0, 0, 0.8f};
    camera.target = {0, 10, 0.8f};
    camera.verticalFov = 0.7f; // horizontally 0.7 x 4 / 3: half-angles 0.35 and 0.467
    struct Case {
        std::array<float, 3> at;
        bool seen;
    };
    const Case cases[] = {
        {{0, 10, 0}, true},       // straight ahead (raised to eye height)
        {{0, -5, 0}, false},      // behind the eye
        {{4, 10, 0}, true},       // 0.38 rad to the side
        {{-10, 10, 0}, false},    // 0.79 rad to the side
        {{0, 10, 3.5f}, true},    // 0.34 rad up
        {{0, 10, 5.0f}, false},   // 0.46 rad up
        {{0, 0.0f, 0.0f}, false}, // at the eye's feet: not in front
    };
    ts2::scene::Scene scene;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ts2::scene::Actor actor;
        actor.id = static_cast<std::uint32_t>(i + 1);
        actor.placement = ts2::scene::Transform::fromPositionYaw(cases[i].at[0], cases[i].at[1], cases[i].at[2], 0);
        scene.actors.push_back(actor);
    }
    scene.actors.push_back(scene.actors.front());
    scene.actors.back().id = 0; // an actor of no object is never listed
    const std::vector<std::int16_t>& seen = app::actorsInView(scene, camera, 800, 600);
    std::vector<std::int16_t> expected;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].seen) expected.push_back(static_cast<std::int16_t>(i + 1));
    EXPECT_EQ(seen, expected);

    // A narrower horizontal field of its own leaves the side actor out; the list is reused.
    camera.horizontalFov = 0.5f;
    const auto& narrow = app::actorsInView(scene, camera, 800, 600);
    EXPECT_EQ(&narrow, &seen);
    EXPECT_EQ(narrow, (std::vector<std::int16_t>{1, 5}));
    EXPECT_TRUE(app::actorsInView(scene, camera, 0, 600).empty());
}

TEST(LotFrameTools, TheRayThroughTheWindowsMiddleLooksAtTheTarget) {
    ts2::render::Camera camera;
    camera.eye = {0, -10, 10};
    camera.target = {0, 0, 0};
    const auto ray = app::rayThrough(camera, 800, 600, 400, 300);
    ASSERT_TRUE(ray);
    EXPECT_EQ(ray->from, camera.eye);
    EXPECT_NEAR(ray->direction[0], 0, 1e-6);
    EXPECT_NEAR(ray->direction[1], std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(ray->direction[2], -std::sqrt(0.5f), 1e-6);
    const auto left = app::rayThrough(camera, 800, 600, 0, 300);
    ASSERT_TRUE(left);
    EXPECT_LT(left->direction[0], 0);
    EXPECT_FALSE(app::rayThrough(camera, 0, 600, 0, 0));
}

ts2::sim::RoomMap twoStoreyRooms(std::int32_t fifthValue) {
    // 2 x 2 tiles on wall levels 0 and 1; room 1 covers level 0, level 1 has none.
    ts2::sim::RoomMap rooms;
    rooms.ySize = rooms.xSize = 2;
    rooms.levelCount = 2;
    rooms.quarters.assign(2 * 2 * 2 * 4, -1);
    std::fill(rooms.quarters.begin(), rooms.quarters.begin() + 16, 1);
    ts2::sim::RoomMap::Room room;
    room.id = 1;
    room.quarterCount = 16;
    room.layerRegion = {fifthValue, -1};
    rooms.rooms[1] = room;
    return rooms;
}

TEST(LotFrameTools, TheViewFollowsASimUpAlwaysAndDownOnlyWhereItsRoomAsks) {
    constexpr std::int32_t half = ts2::sim::kFixedOne / 2;
    struct Case {
        int current, lowest, simLevel;
        std::int32_t x, fifth;
        int steps;
    };
    for (const Case& c : {
             Case{0, 0, 2, half, -1, 1},                   // climbing to storey 2 raises the view
             Case{1, 1, 2, half, -1, 1},                   // counted from the lowest storey
             Case{0, 0, 3, half, -1, 2},                   // two storeys at once
             Case{1, 0, 2, half, -1, 0},                   // already there
             Case{1, 0, 1, half, 5, -1},                   // down where the room's value is positive
             Case{1, 0, 1, half, 0, 0},                    // a value of 0 keeps the view up
             Case{1, 0, 1, half, -1, 0},                   // so does -1
             Case{1, 0, 1, 3 * ts2::sim::kFixedOne, 5, 0}, // no room outside the map
             Case{0, 0, 2, ts2::sim::kNoPlace, -1, 0},     // an unplaced Sim is not followed
             Case{0, 0, 0, half, -1, 0},                   // nor one on no storey
         }) {
        ts2::sim::SimObject sim;
        sim.level = c.simLevel;
        sim.x = c.x;
        sim.y = half;
        EXPECT_EQ(app::simStoreySteps(c.current, c.lowest, sim, twoStoreyRooms(c.fifth)), c.steps)
            << c.current << " " << c.simLevel << " " << c.fifth;
    }
}

TEST(LotFrameTools, ABuildToolFallsBackWhenTheCatalogNoLongerFitsIt) {
    app::BuildCatalogState walls, wallList, floors, coverings, stairs, platforms, terrain;
    wallList.category = 9;
    wallList.wallTool = true;
    floors.category = 3;
    coverings.category = 4;
    stairs.category = 5;
    stairs.stairs = true;
    platforms.selector = 6;
    terrain.selector = 7;
    struct Case {
        int kind, mode;
        const app::BuildCatalogState* catalog;
        bool fits;
    };
    for (const Case& c :
         {Case{4, 2, &walls, true}, Case{4, 2, &wallList, true}, Case{4, 2, &floors, false}, Case{5, 2, &floors, true},
          Case{5, 2, &coverings, false}, Case{5, 1, &floors, false}, Case{6, 2, &coverings, true},
          Case{6, 2, &floors, false}, Case{7, 2, &stairs, true}, Case{7, 2, &floors, false},
          Case{8, 2, &platforms, true}, Case{8, 2, &terrain, false}, Case{9, 2, &terrain, true},
          Case{10, 2, &terrain, true}, Case{10, 2, &platforms, false}, Case{2, 1, &walls, true}})
        EXPECT_EQ(app::toolFits(c.kind, c.mode, *c.catalog), c.fits) << c.kind << " in mode " << c.mode;
}

TEST(LotFrameTools, TheHandsCursorShowsWhatAClickWouldDo) {
    struct Case {
        bool portal, holds, over;
        int cursor;
    };
    for (const Case& c : {Case{true, true, true, 21}, Case{true, true, false, 1}, Case{false, false, true, 25},
                          Case{false, false, false, 1}, Case{false, true, true, 26}, Case{false, true, false, 26}})
        EXPECT_EQ(app::handCursor(c.portal, c.holds, c.over), c.cursor);
}

TEST(LotFrameTools, ASimsNameLabelGoesAfterThreeSecondsAndFollowsTheMouse) {
    constexpr std::uint64_t s = 1'000'000'000;
    app::NameLabel label;
    EXPECT_TRUE(label.pointAt(7, true, {1, 2, 3}, 10 * s));
    EXPECT_EQ(label.shownSince, 10 * s);
    EXPECT_EQ(label.point, (std::array<float, 3>{1, 2, 3}));
    EXPECT_FALSE(label.pointAt(7, true, {4, 5, 6}, 11 * s)); // still the same Sim: nothing changes
    EXPECT_EQ(label.shownSince, 10 * s);
    EXPECT_FALSE(label.expired(13 * s - 1, false));
    EXPECT_TRUE(label.expired(13 * s - 1, true)); // the free camera hides it at once
    EXPECT_TRUE(label.expired(13 * s, false));
    label.shownSince.reset();
    EXPECT_FALSE(label.pointAt(7, true, {1, 2, 3}, 14 * s)); // staying on the Sim does not bring it back
    EXPECT_FALSE(label.expired(20 * s, false));
    EXPECT_TRUE(label.pointAt(8, true, {0, 0, 0}, 14 * s)); // another Sim shows at once
    EXPECT_EQ(label.shownSince, 14 * s);
    EXPECT_TRUE(label.pointAt(12, false, {0, 0, 0}, 15 * s)); // an object hides it
    EXPECT_FALSE(label.shownSince);
    EXPECT_EQ(label.object, 12);
}

TEST(LotFrameTools, OnlyACheatSetTrueCounts) {
    EXPECT_TRUE(app::cheatBoolProp({{"testingCheatsEnabled", true}}, "testingCheatsEnabled"));
    EXPECT_FALSE(app::cheatBoolProp({{"testingCheatsEnabled", false}}, "testingCheatsEnabled"));
    EXPECT_FALSE(app::cheatBoolProp({}, "testingCheatsEnabled"));
}

} // namespace
