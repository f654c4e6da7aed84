// The free camera made from the game's camera tuning, started from the orbit and handed back to
// it, and the floor probe with the camera ground over a small scene.

#include "app/camera/free_camera.hpp"
#include "scene/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ts2::content::CameraSettings;

// Checks the tuning in three parts: no settings at all, single parameters out of range or
// incomplete, and a zoom table with fixed clip distances.
TEST(FreeCamera, TuningFromTheSettingsWithItsDefaults) {
    const CameraSettings empty;
    const app::FreeCamera d(empty);
    EXPECT_EQ(d.fieldsOfView, std::vector<float>{1.0471976f});
    EXPECT_FLOAT_EQ(d.nearClip, 0.15f);
    EXPECT_FLOAT_EQ(d.farClip, 2000.0f);
    EXPECT_FLOAT_EQ(d.speed, 10.0f);
    EXPECT_FLOAT_EQ(d.slowFactor, 0.25f);
    EXPECT_FLOAT_EQ(d.longestStep, 50.0f);
    EXPECT_FLOAT_EQ(d.translationSmoothing.steps, 100);
    EXPECT_FLOAT_EQ(d.translationSmoothing.minChange, 0.5f);
    EXPECT_FLOAT_EQ(d.fovSmoothing.steps, 30);
    // Pitch limits are held in radians, so the expected 30 degrees is converted.
    EXPECT_NEAR(d.upperPitchLimit, 30 * 0.017453292f, 1e-6f);

    // Each case gives its parameters and the four values they may affect; a value it doesn't touch
    // is expected at its default.
    struct Case {
        std::map<std::string, float> params;
        float maxHeight, longestStep, translationSteps, orientationChange;
    };
    // Values too low are raised: a maximum height of 0.5 becomes 1, and a tick limit of 0 or -3
    // becomes 1. Steps are cut to whole numbers and held to at least 1, so 2.9 gives 2 and 0 gives
    // 1. The last case gives orientation steps without their own minimum change, so the steps stay
    // at 10 while defaultminchange still supplies the 0.2.
    for (const Case& c : {Case{{{"maxcameraheight", 0.5f}}, 1.0f, 50, 100, 0.5f},
                          Case{{{"ticklimit", 0}}, 100, 1, 100, 0.5f}, Case{{{"ticklimit", -3}}, 100, 1, 100, 0.5f},
                          Case{{{"translationsteps", 2.9f}, {"translationminchange", 0.1f}}, 100, 50, 2, 0.5f},
                          Case{{{"translationsteps", 0}, {"translationminchange", 0.1f}}, 100, 50, 1, 0.5f},
                          Case{{{"orientationsteps", 4}, {"defaultminchange", 0.2f}}, 100, 50, 100, 0.2f}}) {
        CameraSettings s;
        s.params = c.params;
        const app::FreeCamera f(s);
        EXPECT_FLOAT_EQ(f.maxHeight, c.maxHeight);
        EXPECT_FLOAT_EQ(f.longestStep, c.longestStep);
        EXPECT_FLOAT_EQ(f.translationSmoothing.steps, c.translationSteps);
        EXPECT_FLOAT_EQ(f.orientationSmoothing.steps, 10); // a lone steps parameter is not taken
        EXPECT_FLOAT_EQ(f.orientationSmoothing.minChange, c.orientationChange);
    }

    CameraSettings rows;
    // Four rows must leave two fields of view, with 45 degrees first, so the leading 0 is not
    // taken as one.
    rows.zoomTable = {
        {60, 0, 1, 500, 50, 30}, {30, 45, 1, 500, 45, 30}, {10, 180, 1, 500, 40, 30}, {5, 90, 1, 500, 40, 30}};
    rows.hasFixedClip = true;
    // A near distance of 0 is raised to 0.001. The far distance would then equal it, and is
    // expected at 0.002, still beyond the near one.
    rows.fixedNear = 0;
    rows.fixedFar = 0.001f;
    const app::FreeCamera r(rows);
    ASSERT_EQ(r.fieldsOfView.size(), 2u);
    EXPECT_NEAR(r.fieldsOfView[0], 45 * 0.017453292f, 1e-6f);
    EXPECT_FLOAT_EQ(r.nearClip, 0.001f);
    EXPECT_FLOAT_EQ(r.farClip, 0.002f);
}

// Three rows with distances from 60 down to 10. The pitch range of the last, 20 to 50 degrees,
// contains the 34.4 degrees used in the handover test.
CameraSettings liveSettings() {
    CameraSettings s;
    s.name = "Live";
    s.zoomTable = {{60, 40, 1, 500, 50, 60}, {30, 40, 1, 500, 45, 55}, {10, 40, 1, 500, 20, 50}};
    return s;
}

// The yaw gains a quarter turn and the pitch changes sign between the two cameras, yet the eye
// stays put and the line of sight is the same.
TEST(FreeCamera, StartsFromTheOrbitAQuarterTurnFurther) {
    app::Orbit orbit;
    orbit.pitch = 0.5f;
    orbit.yaw = 0.3f;
    app::FreeCamera f(CameraSettings{});
    f.startFrom(orbit);
    EXPECT_NEAR(f.yaw, 0.3f + 1.5707964f, 1e-6f);
    EXPECT_NEAR(f.pitch, -0.5f, 1e-6f);
    EXPECT_EQ(f.position, orbit.view().eye);
    // Its view looks where the orbit looks.
    const auto v = f.view();
    const auto o = orbit.view();
    // The free camera's difference is compared without scaling, so its target must lie one unit
    // from the eye; the orbit's lies a whole distance away and is normalized first.
    std::array<float, 3> a{v.target[0] - v.eye[0], v.target[1] - v.eye[1], v.target[2] - v.eye[2]};
    std::array<float, 3> b = app::unitVector({o.target[0] - o.eye[0], o.target[1] - o.eye[1], o.target[2] - o.eye[2]});
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(i)], 1e-3f) << i;
    // The pointer in the middle turns nothing.
    const auto before = f.wantedOrientation;
    f.look(0, 0);
    EXPECT_EQ(f.wantedOrientation, before);
}

TEST(FreeCamera, HandsBackToTheLotOrbitLookingAtItsLineOfSight) {
    app::FreeCamera f(liveSettings());
    f.position = {10, 10, 20};
    f.yaw = 1.5707964f; // looking along +y... the forward of yaw q/2 turns
    f.pitch = -0.6f;
    f.orientation = app::rotationOf(f.yaw, f.pitch);
    app::Orbit orbit;
    orbit.settings = liveSettings();
    orbit.minDistance = 10;
    orbit.maxDistance = 60;
    // Both position conversions are the identity here, so expected points can be worked out
    // directly in the camera's own coordinates.
    const auto same = [](const std::array<float, 3>& p) { return p; };
    f.handToOrbit(orbit, same, same);
    const float c = 0.6f / 0.017453292f;
    // The distance along the line of sight from height 20 down to 0: 20 / sin(0.6) is about 35.4,
    // inside the limits of 10 and 60. That is why the target's height comes out as 0.
    const float r = std::clamp(20.0f / std::sin(c * 0.017453292f), 10.0f, 60.0f);
    // Distance and its goal must agree, or the orbit would go on zooming after the handover.
    EXPECT_NEAR(orbit.distanceTarget, orbit.distance, 1e-6f);
    ASSERT_TRUE(orbit.goal.has_value());
    const auto forward = app::forwardOf(f.orientation);
    EXPECT_NEAR(orbit.target[0], 10 + forward[0] * r, 1e-3f);
    EXPECT_NEAR(orbit.target[1], 10 + forward[1] * r, 1e-3f);
    EXPECT_FLOAT_EQ(orbit.target[2], 0);
    EXPECT_FALSE(orbit.blending);

    // Looking upward, with a last row that lets the pitch go below level: the longest distance.
    f.pitch = 0.2f;
    f.orientation = app::rotationOf(f.yaw, f.pitch);
    orbit.settings->zoomTable.back().firstPitch = -30;
    f.handToOrbit(orbit, same, same);
    EXPECT_FLOAT_EQ(orbit.distanceTarget, orbit.distance);
    EXPECT_NEAR(orbit.target[0], 10 + app::forwardOf(f.orientation)[0] * 60, 1e-3f);
    // Without settings: unchanged.
    app::Orbit bare;
    // Copied beforehand, because the call could change the orbit it is given.
    const auto target = bare.target;
    f.handToOrbit(bare, same, same);
    EXPECT_EQ(bare.target, target);
}

// A flat square of ground 0..4 at height h, as one "terrain" mesh.
ts2::scene::Scene groundScene(float h, float side) {
    ts2::scene::Scene s;
    ts2::scene::Mesh mesh;
    mesh.name = "terrain";
    mesh.parts.resize(1);
    // Four corners as x, y, z, and two triangles sharing the diagonal from corner 0 to corner 2,
    // so together they cover the square.
    mesh.parts[0].positions = {0, 0, h, side, 0, h, side, side, h, 0, side, h};
    mesh.parts[0].indices = {0, 1, 2, 0, 2, 3};
    s.meshes.push_back(mesh);
    ts2::scene::Instance in;
    in.mesh = 0;
    s.instances.push_back(in);
    return s;
}

// An empty shown list hides nothing, while a 0 for the instance takes its ground away. Points
// beyond the square, on the negative side too, have no height.
TEST(FloorProbe, HeightsFromTheGroundTrianglesOfShownInstances) {
    const ts2::scene::Scene scene = groundScene(2.5f, 4);
    app::FloorProbe probe;
    const ts2::scene::Transform identity;
    struct Case {
        float x, y;
        std::optional<float> height;
        std::vector<std::uint8_t> shown;
    };
    for (const Case& c : {Case{1, 1, 2.5f, {}}, Case{3.9f, 0.2f, 2.5f, {1}}, Case{5, 5, std::nullopt, {}},
                          Case{-1, 1, std::nullopt, {}}, Case{1, 1, std::nullopt, {0}}})
        EXPECT_EQ(probe.heightAt(scene, c.shown, identity, c.x, c.y), c.height) << c.x << " " << c.y;
    // A ground from 0 to 4 needs 5 columns, both ends counted.
    EXPECT_EQ(probe.width, 5);
    // Too wide a ground gives no index.
    const ts2::scene::Scene wide = groundScene(1, 5000);
    EXPECT_FALSE(probe.heightAt(wide, {}, identity, 1, 1).has_value());
    EXPECT_TRUE(probe.cells.empty());
}

TEST(FloorProbe, CameraGroundSamplesTheFourDiagonalsInTurn) {
    ts2::scene::Scene scene = groundScene(3, 4);
    app::FloorProbe probe;
    // One slot per diagonal, kept by the caller between calls; -200 stands for no ground found.
    std::array<float, 4> ring{-200, -200, -200, -200};
    // At the corner (0.5, 0.5): (-, -) falls outside, (+, -) too, (+, +) inside, (-, +) outside.
    std::vector<float> heights;
    for (int i = 0; i < 4; ++i) heights.push_back(app::cameraGround(probe, scene, {}, {}, 0, 0.5f, 0.5f, ring));
    EXPECT_EQ(ring, (std::array<float, 4>{-200, -200, 3, -200}));
    // The first two samples miss, yet the result is 3 from the first call on, so the ground under
    // the point itself counts as well.
    for (const float h : heights) EXPECT_FLOAT_EQ(h, 3);
    // Nothing under the point: -200, and lot floors within the radius raise it, less with distance.
    std::array<float, 4> empty{-200, -200, -200, -200};
    EXPECT_FLOAT_EQ(app::cameraGround(probe, scene, {}, {}, 0, 50, 50, empty), -200);
    // One floor tile, on level 0 and four units along x. The point at 50, 50 lies off the terrain,
    // so the result can come from this tile alone.
    scene.tileFloorHeight = [](int level, int x, int y) -> std::optional<float> {
        if (level == 0 && x == 54 && y == 50) return 10.0f;
        return std::nullopt;
    };
    // Four units away: 10 x (1 - (4 - 2) / (6 - 2)) = 5.
    EXPECT_FLOAT_EQ(app::cameraGround(probe, scene, {}, {}, 1, 50, 50, empty), 5);
}

} // namespace
