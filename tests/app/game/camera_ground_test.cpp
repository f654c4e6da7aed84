// The camera ground that the free camera and the following lot orbit keep above: its corner
// samples in turn, "no ground" kept apart from ground at -200, and the orbit goal that follows it.

#include "app/camera/free_camera.hpp"
#include "scene/scene.hpp"

#include <gtest/gtest.h>

namespace {

// Flat squares of "terrain", each (x0, y0, side, height).
ts2::scene::Scene squares(const std::vector<std::array<float, 4>>& list) {
    ts2::scene::Scene s;
    for (const auto& [x0, y0, side, h] : list) {
        ts2::scene::Mesh mesh;
        mesh.name = "terrain";
        mesh.parts.resize(1);
        mesh.parts[0].positions = {x0, y0, h, x0 + side, y0, h, x0 + side, y0 + side, h, x0, y0 + side, h};
        mesh.parts[0].indices = {0, 1, 2, 0, 2, 3};
        ts2::scene::Instance in;
        in.mesh = static_cast<std::int32_t>(s.meshes.size());
        s.meshes.push_back(mesh);
        s.instances.push_back(in);
    }
    return s;
}

TEST(CameraGround, CornersInTurnWithHalfTheirHeight) {
    // Ground 0 over 0..4 and a block 4 high over 2..4: only the (+, +) corner lands on the block.
    // The per-frame text samples the corners 0.5 away, the ground index's text 1.0 away (its
    // jitter setting): one implementation with the jitter as the probe's setting.
    const ts2::scene::Scene scene = squares({{0, 0, 4, 0}, {2, 2, 2, 4}});
    struct Case {
        float jitter, x, y;
    };
    for (const Case c : {Case{0.5f, 1.75f, 1.75f}, Case{1.0f, 1.5f, 1.5f}}) {
        app::FloorProbe probe;
        probe.jitter = c.jitter;
        std::array<float, 4> ring{app::kNoGround, app::kNoGround, app::kNoGround, app::kNoGround};
        unsigned counter = 0;
        std::vector<float> heights;
        for (int i = 0; i < 4; ++i)
            heights.push_back(*app::cameraGroundSample(probe, scene, {}, {}, 0, c.x, c.y, ring, counter));
        EXPECT_EQ(ring, (std::array<float, 4>{0, 0, 4, 0})) << c.jitter;
        EXPECT_EQ(heights, (std::vector<float>{0, 0, 2, 2})) << c.jitter; // the largest of 0 and half of 4
        EXPECT_EQ(counter, 4u);
        EXPECT_EQ(probe.sampleCount, 0u); // a caller's own counter leaves the probe's alone
    }
}

TEST(CameraGround, NothingUnderThePointIsNoSample) {
    const ts2::scene::Scene scene = squares({{0, 0, 4, 3}});
    app::FloorProbe probe;
    std::array<float, 4> ring{app::kNoGround, app::kNoGround, app::kNoGround, app::kNoGround};
    unsigned counter = 0;
    EXPECT_FALSE(app::cameraGroundSample(probe, scene, {}, {}, 0, 50, 50, ring, counter).has_value());
    // A kept corner sample still counts once the point leaves the ground.
    ring[3] = 3;
    const auto kept = app::cameraGroundSample(probe, scene, {}, {}, 0, 50, 50, ring, counter);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FLOAT_EQ(*kept, 1.5f);
}

app::Orbit followingOrbit(float distance, const std::array<float, 3>& goal) {
    app::Orbit orbit;
    ts2::content::CameraSettings s;
    s.zoomTable = {{60, 40, 1, 500, 50, 60}, {30, 40, 1, 500, 45, 55}, {10, 40, 1, 500, 20, 50}};
    orbit.settings = s;
    orbit.smoothFollow = true;
    orbit.target = goal;
    orbit.goal = goal;
    orbit.distanceTarget = distance;
    orbit.setDistance(distance);
    return orbit;
}

TEST(CameraGround, TheFollowedGoalRisesWithTheGroundAndNeverSinksWhereThereIsNone) {
    const ts2::scene::Scene scene = squares({{-100, -100, 240, 3}});
    struct Case {
        float distance;
        std::array<float, 3> goal;
        float height;
    };
    // Nearest row: the full ground under the goal; farthest row: none of it, but the ground on the
    // line of sight; off the ground: the goal stays (it sank to -100 and below before).
    for (const Case c :
         {Case{10, {20, 20, 7}, 3}, Case{60, {20, 20, 7}, 3}, Case{10, {500, 500, 7}, 7}, Case{60, {-300, 20, 7}, 7}}) {
        app::Orbit orbit = followingOrbit(c.distance, c.goal);
        const app::Orbit before = orbit;
        app::FloorProbe probe;
        for (int step = 0; step < 8; ++step) app::followGround(orbit, probe, scene, {}, {}, 0);
        EXPECT_FLOAT_EQ((*orbit.goal)[2], c.height) << c.distance << " " << c.goal[0];
        EXPECT_EQ(orbit.target, before.target);
        EXPECT_EQ(orbit.yaw, before.yaw);
        EXPECT_EQ(orbit.distance, before.distance);
        EXPECT_EQ(orbit.pitch, before.pitch);
    }
}

} // namespace

namespace {

TEST(CameraGround, ALotHighInItsNeighborhoodCountsFromItsBase) {
    // The lot's ground keeps its neighborhood's height, 300: the probe's limits count from the
    // ground storey at the lot's middle, and the followed goal stands on the ground near and far.
    ts2::scene::Scene scene = squares({{-100, -100, 240, 300}, {8, 8, 4, 306}});
    scene.lotSize = {20, 20};
    scene.floorHeight = [](int, float, float) { return 300.0f; };
    app::FloorProbe probe;
    EXPECT_EQ(probe.heightAt(scene, {}, {}, 1, 1), 300.0f);
    EXPECT_FLOAT_EQ(probe.base, 300);
    struct Case {
        float distance;
        std::array<float, 3> goal;
        float height;
    };
    // On the raised block: all of its 6 over the base close up, none of it far away.
    for (const Case c :
         {Case{10, {1, 1, 7}, 300}, Case{60, {1, 1, 7}, 300}, Case{10, {10, 10, 7}, 306}, Case{60, {10, 10, 7}, 300}}) {
        app::Orbit orbit = followingOrbit(c.distance, c.goal);
        for (int step = 0; step < 8; ++step) app::followGround(orbit, probe, scene, {}, {}, 0);
        EXPECT_FLOAT_EQ((*orbit.goal)[2], c.height) << c.distance << " " << c.goal[0];
    }
}

} // namespace
