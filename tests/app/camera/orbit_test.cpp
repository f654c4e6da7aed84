// The orbit camera, the view arithmetic and the lot viewer's title and snapping.

#include "app/camera/orbit.hpp"
#include "app/camera/view_math.hpp"
#include "app/game/neighborhood_view.hpp"
#include "app/viewer.hpp"

#include "platform/platform_window.hpp"
#include "scene/lot_levels.hpp"
#include "scene/scene.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>

namespace {

using app::Orbit;
using ts2::platform::Key;
constexpr float kPi = 3.14159265358979f;

// A step is ms x difference x 0.02 / steps, but not less than the minimum and not past the goal.
// The table has one row for each of these outcomes, and its last row goes downward.
TEST(Easing, ValueRules) {
    struct Case {
        float value, goal;
        unsigned ms;
        float steps, minimum, want;
    };
    const Case cases[] = {
        {0, 10, 8, 8, 0.02f, 0.2f},     // proportional: 8 * 10 * 0.02 / 8
        {0, 0.01f, 8, 8, 0.02f, 0.01f}, // within the minimum: snaps
        {0, 1, 1, 100, 0.02f, 0.02f},   // proportional below the minimum: the minimum
        {0, 1, 100, 1, 0.02f, 1},       // would overshoot: snaps
        {5, -5, 8, 8, 0.02f, 4.8f},
    };
    for (const Case& c : cases) {
        float v = c.value;
        app::stepTowardValue(v, c.goal, c.ms, c.steps, c.minimum);
        EXPECT_NEAR(v, c.want, 1e-5f) << c.goal;
    }
    app::Vec3f p{0, 0, 0};
    // The proportional part is 1 x 5 x 0.02 / 1000 = 0.0001, so the minimum of 0.5 applies along
    // the direction 3, 4 of length 5, giving 0.3 and 0.4.
    app::stepToward(p, {3, 4, 0}, 1, 1000, 0.5f); // tiny proportional step: the minimum along the way
    EXPECT_NEAR(p[0], 0.3f, 1e-5f);
    EXPECT_NEAR(p[1], 0.4f, 1e-5f);
    // What is left, 0.1 in height, is under the minimum of 0.5, so the point lands on the goal.
    app::stepToward(p, {0.3f, 0.4f, 0.1f}, 1, 1000, 0.5f);
    EXPECT_FLOAT_EQ(p[2], 0.1f);
}

// The distance is held between 1 and 300. Without settings the far plane is 900 at distance 300
// but still 500 at 30.
TEST(Orbit, DistanceFarAndView) {
    Orbit o;
    o.setDistance(0.5f);
    EXPECT_EQ(o.distance, 1);
    o.setDistance(1000);
    EXPECT_EQ(o.distance, 300);
    EXPECT_EQ(o.view().far, 900);
    o.setDistance(30);
    const auto c = o.view();
    EXPECT_EQ(c.far, 500);
    // The target is at the origin, so the eye follows from the default pitch of 0.7 and yaw of
    // minus an eighth turn: about 19.3 up and 16.2 along x.
    EXPECT_NEAR(c.eye[2], std::sin(0.7f) * 30, 1e-4f);
    EXPECT_NEAR(c.eye[0], std::cos(0.7f) * 30 * std::cos(-kPi / 4), 1e-4f);
    const auto centre = c.project(800, 600, c.target);
    EXPECT_NEAR(centre[0], 400, 1e-3f);
    EXPECT_NEAR(centre[1], 300, 1e-3f);
    // Doubling the eye's position goes past it on the line from the target, so the point is behind
    // the camera and projects to -1, -1.
    const auto behind = c.project(800, 600, {c.eye[0] * 2, c.eye[1] * 2, c.eye[2] * 2});
    EXPECT_EQ(behind[0], -1);
    EXPECT_EQ(behind[1], -1);

    // With a zoom table the distance also picks pitch, far plane and field of view. At 10 the
    // first row applies as it stands: pitch 30, far 700 and field of view 40 degrees.
    ts2::content::CameraSettings s;
    s.zoomTable = {{10, 40, 1, 700, 30, 60}, {100, 60, 2, 800, 50, 70}};
    o.settings = s;
    o.setDistance(10);
    EXPECT_NEAR(o.pitch, 30 * kPi / 180, 1e-5f);
    EXPECT_EQ(o.view().far, 700);
    EXPECT_NEAR(o.view().horizontalFov, 40 * kPi / 180, 1e-5f);
}

TEST(Orbit, FixedStepsOfEightEightNine) {
    Orbit o;
    // A goal is set and no key is held, so the passing time is the one thing that drives these
    // updates.
    o.goal = o.target;
    o.keyDown = [](Key) { return false; };
    std::vector<double> remainders;
    int steps = 0;
    o.update(1.0f / 60, 800, 600, [&] { ++steps; });
    EXPECT_EQ(steps, 2);
    EXPECT_NEAR(o.msRemainder, 0.6666667, 1e-6); // 8 and 8 taken
    o.update(1.0f / 60, 800, 600, [&] { ++steps; });
    EXPECT_EQ(steps, 4);
    EXPECT_NEAR(o.msRemainder, 0.3333333, 1e-6); // then 9 and 8
    EXPECT_TRUE(o.blending);
}

// The two yaws are 0.1 apart across zero but almost a full turn apart as plain numbers. The
// remainder folds the movement into half a turn either way, so a step the long way round would
// come out negative.
TEST(Orbit, TurnsTheShortWayAcrossZero) {
    Orbit o;
    o.goal = o.target;
    o.keyDown = [](Key) { return false; };
    o.yaw = 2 * kPi - 0.05f;
    o.yawTarget = 0.05f;
    o.update(1.0f / 60, 800, 600);
    const float moved = std::remainder(o.yaw - (2 * kPi - 0.05f), 2 * kPi);
    EXPECT_GT(moved, 0);
    EXPECT_LT(moved, 0.11f);
}

// D and Right push the same axis. Letting go of D sets it to 0 although Right is still held, so
// the axis follows the release and is not worked out again from the keys that remain.
TEST(Orbit, ReleasingOnePanKeyClearsItsAxis) {
    Orbit o;
    o.goal = o.target;
    std::set<Key> down{Key::D, Key::Right};
    o.keyDown = [&](Key k) { return down.contains(k); };
    o.update(1.0f / 60, 800, 600);
    EXPECT_EQ(o.keyAxis[0], 1);
    down.erase(Key::D);
    o.update(1.0f / 60, 800, 600);
    EXPECT_EQ(o.keyAxis[0], 0);
}

TEST(Orbit, DragFractionsAddUp) {
    Orbit o;
    o.goal = o.target;
    o.keyDown = [](Key) { return false; };
    // The default yaw is negative and an update wraps the target, so the starting value is wrapped
    // too; otherwise the exact comparison would fail without any turn.
    const float yaw = app::wrapAngle(o.yawTarget);
    o.dragPixels[0] += 0.4f;
    o.update(1.0f / 60, 800, 600);
    EXPECT_EQ(o.yawTarget, yaw) << "less than a step turns nothing";
    o.dragPixels[0] += 0.4f;
    o.update(1.0f / 60, 800, 600);
    EXPECT_GT(o.yawTarget, yaw) << "the two fractions make one step";
}

// Without a goal the events act on the camera at once; the last lines set a goal and check that
// the wheel is noted in zoomMoved.
TEST(Orbit, WheelAndDirectDrag) {
    Orbit o;
    ts2::platform::Event wheel;
    wheel.kind = ts2::platform::EventKind::Wheel;
    wheel.wheel = 2;
    EXPECT_TRUE(o.handleEvent(wheel));
    // Two notches scale the distance by 0.9 twice, from 30 to 24.3.
    EXPECT_NEAR(o.distance, 30 * 0.81f, 1e-4f);
    ts2::platform::Event drag;
    drag.kind = ts2::platform::EventKind::MouseMove;
    // Both button bits are set, so the turn and the pan compete for the same movement. Ten pixels
    // turn the yaw by 0.05.
    drag.buttons = 2 | 4;
    drag.dx = 10;
    const auto target = o.target;
    o.handleEvent(drag);
    EXPECT_NEAR(o.yaw, -kPi / 4 - 0.05f, 1e-5f);
    EXPECT_EQ(o.target, target) << "turning wins over panning";
    o.goal = o.target;
    o.handleEvent(wheel);
    EXPECT_TRUE(o.zoomMoved);
}

// The followed point is 20 away. The goal must jump there in one update, while the target has at
// least started to move toward it.
TEST(Orbit, FollowMovesTheGoalWhenFarOff) {
    Orbit o;
    o.goal = o.target;
    o.keyDown = [](Key) { return false; };
    o.follow = [] { return std::optional<app::Vec3f>(app::Vec3f{20, 0, 0}); };
    o.update(1.0f / 60, 800, 600);
    EXPECT_EQ((*o.goal)[0], 20);
    EXPECT_GT(o.target[0], 0);
}

// With terrain alone there is nothing to frame, and the default distance of 30 stays.
TEST(FrameScene, IgnoresTerrainAndKeepsTenAtLeast) {
    ts2::scene::Scene scene;
    scene.meshes.resize(2);
    scene.meshes[0].name = "terrain";
    scene.meshes[1].name = "chair";
    ts2::scene::Instance ground;
    ground.mesh = 0;
    scene.instances.push_back(ground);
    Orbit o;
    app::frameScene(scene, o);
    EXPECT_EQ(o.distance, 30);
    // The meshes have no parts, so the placements alone give the extent: 10 to 14 centres on 12. A
    // spread of 4 is small enough for the minimum distance of 10 to apply.
    for (float x : {10.0f, 14.0f}) {
        ts2::scene::Instance chair;
        chair.mesh = 1;
        chair.placement = ts2::scene::Transform::fromPositionYaw(x, 5, 0, 0);
        scene.instances.push_back(chair);
    }
    app::frameScene(scene, o);
    EXPECT_EQ(o.distance, 10);
    EXPECT_EQ(o.target, (app::Vec3f{12, 5, 0}));
}

// The centre comes from the lot's size and not from the walls, which stand between 2 and 8. The
// height is the middle of the walls, 100 to 104. Counting the water at 60 would pull it down to
// 82.
TEST(FrameScene, CentresALotAndLooksPastItsWater) {
    // A 16 x 16 lot whose house stands in one corner and whose pond lies 40 below the ground.
    ts2::scene::Scene scene;
    scene.lotSize = {16, 16};
    scene.meshes.resize(2);
    scene.meshes[0].name = "pond water";
    scene.meshes[1].name = "wall";
    for (auto* mesh : {&scene.meshes[0], &scene.meshes[1]}) mesh->parts.resize(1);
    scene.meshes[0].parts[0].positions = {0, 0, 60, 1, 1, 60};
    scene.meshes[1].parts[0].positions = {0, 0, 100, 0, 0, 104};
    for (const auto& [mesh, x, y] : {std::tuple{0, 0.0f, 0.0f}, {1, 2.0f, 2.0f}, {1, 8.0f, 6.0f}}) {
        ts2::scene::Instance instance;
        instance.mesh = mesh;
        instance.placement = ts2::scene::Transform::fromPositionYaw(x, y, 0, 0);
        scene.instances.push_back(instance);
    }
    Orbit o;
    app::frameScene(scene, o);
    EXPECT_EQ(o.target, (app::Vec3f{8, 8, 102}));
    // The lot's side of 16 sets the distance, giving 19.2.
    EXPECT_FLOAT_EQ(o.distance, 1.2f * 16);
}

// The camera stands at y -10 and looks along +y, so the target falls on the middle of the window.
TEST(ViewMath, WindowPointAndRay) {
    ts2::render::Camera c;
    c.eye = {0, -10, 0};
    c.target = {0, 0, 0};
    EXPECT_EQ(app::windowPoint(c, 800, 600, {0, 0, 0}), (app::WindowPixel{400, 300}));
    // Three points without a pixel: one behind the eye, one level with it, where the depth is 0,
    // and one barely in front but so far aside that its pixel would be out of range.
    EXPECT_FALSE(app::windowPoint(c, 800, 600, {0, -20, 0}));
    EXPECT_FALSE(app::windowPoint(c, 800, 600, {1, -10, 0}));
    EXPECT_FALSE(app::windowPoint(c, 800, 600, {1e6f, -9.99999f, 0}));
    const auto ray = app::viewRay(c, 800, 600, 400, 300);
    EXPECT_NEAR(ray[1], 1, 1e-6f);
    EXPECT_NEAR(ray[0], 0, 1e-6f);
    const auto p = app::windowPoint(c, 800, 600, {1, 0, 0});
    ASSERT_TRUE(p);
    EXPECT_GT(p->x, 400);
    const float h = std::sqrt(0.5f);
    // The quaternion has its real part first: read with the real part last, the same numbers would
    // turn about x and leave this vector as it is.
    const auto turned = app::rotateByQuaternion({h, 0, 0, h}, {1, 0, 0}); // a quarter turn about z
    EXPECT_NEAR(turned[1], 1, 1e-6f);
    // A zero vector has no direction and must come back as zero, not as the result of dividing by
    // its length.
    EXPECT_EQ(app::unitVector({0, 0, 0}), (std::array<float, 3>{0, 0, 0}));
}

// The storey is counted from the lowest level, so level 1 of 0 to 2 reads as 2 of 3. The roofs are
// mentioned when they are off.
TEST(Viewer, TitlesAndSnapping) {
    ts2::scene::LevelView v;
    v.level = 0;
    EXPECT_EQ(app::viewerTitle(v, 0, 0), "Orvane - walls up, storey 1 of 1");
    v.roofs = false;
    v.wallMode = 2;
    v.level = 1;
    EXPECT_EQ(app::viewerTitle(v, 0, 2), "Orvane - walls down, storey 2 of 3, roofs off");
    float goal = -kPi / 4;
    // Snapping before adding the quarter turn keeps repeated turns on the diagonals: -45, 45, then
    // 135 degrees.
    goal = app::snappedYaw(goal) + kPi / 2;
    EXPECT_NEAR(goal, kPi / 4, 1e-5f);
    goal = app::snappedYaw(goal) + kPi / 2;
    EXPECT_NEAR(goal, 3 * kPi / 4, 1e-5f);
}

// The keys run on one shared state, so each check depends on the presses before it. PageUp at the
// top still returns true though nothing moves.
TEST(Viewer, LoopKeys) {
    ts2::scene::LevelView v;
    v.level = 2;
    Orbit o;
    bool running = true;
    EXPECT_TRUE(app::viewerKey(Key::PageUp, v, o, 0, 2, running));
    EXPECT_EQ(v.level, 2);
    EXPECT_EQ(o.target[2], 0) << "the highest storey stays, the camera too";
    app::viewerKey(Key::PageDown, v, o, 0, 2, running);
    EXPECT_EQ(v.level, 1);
    // Going down a storey lowers the camera's target by 3 along with the level.
    EXPECT_EQ(o.target[2], -3);
    v.wallMode = 2;
    app::viewerKey(Key::Tab, v, o, 0, 2, running);
    // Wall mode 2 is the last, so Tab goes back to 0.
    EXPECT_EQ(v.wallMode, 0);
    // R toggles the roofs, so two presses bring them back.
    app::viewerKey(Key::R, v, o, 0, 2, running);
    app::viewerKey(Key::R, v, o, 0, 2, running);
    EXPECT_TRUE(v.roofs);
    // E turns the goal by a quarter yet returns false, unlike the PageUp above that changed
    // nothing.
    EXPECT_FALSE(app::viewerKey(Key::E, v, o, 0, 2, running));
    EXPECT_NEAR(o.yawTarget, kPi / 4, 1e-5f);
    EXPECT_TRUE(running);
    app::viewerKey(Key::Escape, v, o, 0, 2, running);
    EXPECT_FALSE(running);
}

// The lookup is case sensitive, and a name that isn't found returns the given default.
TEST(CameraSettings, ParamByExactName) {
    ts2::content::CameraSettings s;
    EXPECT_EQ(s.param("keyboardzoomscale", 0.04f), 0.04f);
    s.params["keyboardzoomscale"] = 0.1f;
    EXPECT_EQ(s.param("keyboardzoomscale", 0.04f), 0.1f);
    EXPECT_EQ(s.param("KeyboardZoomScale", 0.04f), 0.04f);
}

// The game's neighborhood camera: its starting zoom row's distance, its keyboard tuning (the
// speeds and the zoom scale clamped to the file's range), the game's keys and following mode.
TEST(NeighborhoodCamera, SettingsDistanceAndTuning) {
    namespace fs = std::filesystem;
    // The Wine prefix is set to a folder inside the temporary one, which keeps a prefix on the
    // machine running the test out of the lookup.
    ts2::test::TempFolder t;
    ::setenv("WINEPREFIX", (t.path() / "prefix").c_str(), 1);
    const fs::path install = t.path() / "install";
    const fs::path game = install / "The Sims 2" / "TSData" / "Res";
    fs::create_directories(game / "Objects");
    std::ofstream(game / "Objects" / "objects.package") << "";
    fs::create_directories(game / "UserData" / "Cameras");
    // The starting distance is the middle number of the zoom row, 90. The speed of 7 is taken as
    // it is, while lerp steps of 0 are raised to 1 and a zoom scale of 80 is held to 1.
    std::ofstream(game / "UserData" / "Cameras" / "cameras.txt")
        << "camera Neighborhood free\nzoom 1 (40 90 150)\nsetparam KeyboardTranslationSpeed 7\n"
           "setparam KeyboardRotationLerpSteps 0\nsetparam KeyboardZoomScale 80\n";
    Orbit orbit;
    orbit.target = {3, 4, 5};
    app::neighborhoodCamera(orbit, install, {});
    ASSERT_TRUE(orbit.settings);
    EXPECT_FLOAT_EQ(orbit.distance, 90);
    EXPECT_FLOAT_EQ(orbit.distanceTarget, 90);
    EXPECT_FLOAT_EQ(orbit.translationSpeed, 7);
    EXPECT_FLOAT_EQ(orbit.rotationLerpSteps, 1);
    EXPECT_FLOAT_EQ(orbit.zoomScale, 1.0f);
    EXPECT_FLOAT_EQ(orbit.rotationSpeed, 200); // not in the file: the orbit's own
    EXPECT_TRUE(orbit.gameKeys);
    // The goal starts on the target already set, so the camera doesn't drift when the view opens.
    ASSERT_TRUE(orbit.goal);
    EXPECT_EQ(*orbit.goal, orbit.target);

    // No neighborhood camera in the install: the neighborhood can't be shown.
    const fs::path bare = t.path() / "bare";
    // This install has the same empty objects.package but no camera file, so the error comes from
    // the camera and not from a folder that isn't an install.
    fs::create_directories(bare / "The Sims 2" / "TSData" / "Res" / "Objects");
    std::ofstream(bare / "The Sims 2" / "TSData" / "Res" / "Objects" / "objects.package") << "";
    Orbit plain;
    // The message is compared as well as the type. Without the ADD_FAILURE a call that returned
    // normally would pass unnoticed.
    try {
        app::neighborhoodCamera(plain, bare, {});
        ADD_FAILURE() << "no camera";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the game's Neighborhood camera was not found");
    }
}

} // namespace
