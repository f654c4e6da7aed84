// What the viewer and the game hand the renderer besides the scene: the ground and actor light of
// posed actors, the plumbobs turned to the camera, and the lot light's tint.

#include "app/camera/view_math.hpp"
#include "app/lot/lot_light.hpp"
#include "app/viewer.hpp"

#include "scene/rig.hpp"
#include "scene/scene.hpp"
#include "support/render_state_only.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace {

using ts2::scene::Transform;

// Keeps each placement in call order, so a test can check how many reached the renderer as well as
// the index and transform of each.
struct Recorder : ts2::test::StateOnly {
    std::vector<std::pair<std::size_t, Transform>> placed;
    void setInstancePlacement(std::size_t index, const Transform& placement) override {
        placed.emplace_back(index, placement);
    }
};

// A scene with one actor of two parts whose rig has "root_trans" as its second bone.
ts2::scene::Scene actorScene() {
    ts2::scene::Scene scene;
    // One mesh and four instances fix the valid ranges: mesh 0 only, instances 0 to 3. The actor's
    // parts are instances 2 and 3, and the level 3 set on instance 2 is what the light record must
    // report.
    scene.meshes.resize(1);
    scene.instances.resize(4);
    scene.instances[2].mesh = 0;
    scene.instances[2].level = 3;
    auto rig = std::make_shared<ts2::scene::Rig>();
    rig->bones.resize(2);
    // The first bone has another name, so the root must be found by name at index 1, and a pose
    // needs at least two transforms to cover it.
    rig->bones[0].name = "auskel";
    rig->bones[1].name = "root_trans";
    ts2::scene::Actor actor;
    actor.rig = rig;
    actor.parts = {{2, {}}, {3, {}}};
    actor.placement = Transform::fromPositionYaw(10, 20, 1, 0);
    scene.actors.push_back(actor);
    return scene;
}

TEST(ActorLightRecord, PosedActorsWithARootBoneStandOnTheirLevel) {
    auto scene = actorScene();
    auto lit = std::make_shared<const ts2::scene::LitGround>();
    scene.litGround = lit;
    ts2::scene::ScenePose pose;
    // A pose entry pairs an index into scene.actors with one transform per rig bone. The root's
    // own offset is added to the actor's placement, which has no yaw: (10 + 1, 20 + 2, 1 + 0.5)
    // gives (11, 22, 1.5).
    pose.simBones.push_back({0, {Transform{}, Transform::fromPositionYaw(1, 2, 0.5f, 0)}});
    const auto record = actorLightRecord(scene, pose);
    EXPECT_EQ(record.litGround, lit);
    ASSERT_EQ(record.actors.size(), 1u);
    EXPECT_EQ(record.actors[0].instances, (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(record.actors[0].root, (std::array<float, 3>{11, 22, 1.5f}));
    EXPECT_EQ(record.actors[0].level, 3);
    // The lot light's sun record gives the shadows their direction and tint.
    EXPECT_EQ(record.sun.direction, (std::array<float, 3>{0, 0, 1}));
    // Until a shadow sun is set, the record's direction is straight up. The earlier record is a
    // value of its own, so the scene has to be asked again to see the change.
    scene.shadowSun = ts2::scene::ShadowSun{{0.6f, 0, 0.8f}, {0.5f, 0.6f, 0.7f}};
    const auto sunny = actorLightRecord(scene, pose);
    EXPECT_EQ(sunny.sun.direction, (std::array<float, 3>{0.6f, 0, 0.8f}));
    EXPECT_EQ(sunny.sun.values, (std::array<float, 3>{0.5f, 0.6f, 0.7f}));
}

// Each case takes a fresh scene and pose that would give one actor and spoils a single thing, so
// an empty result can only come from that. A skipped actor is left out of the list without an
// error.
TEST(ActorLightRecord, SkipsActorsItCannotPlace) {
    struct Case {
        const char* what;
        std::function<void(ts2::scene::Scene&, ts2::scene::ScenePose&)> spoil;
    };
    // The spoiled indices lie past the ends: actor 5 of one, instance 40 of four, mesh 7 of one.
    // Cutting the pose to one transform removes the one at index 1, which belongs to the root
    // bone.
    const Case cases[] = {
        {"actor index outside", [](auto&, auto& p) { p.simBones[0].first = 5; }},
        {"no rig", [](auto& s, auto&) { s.actors[0].rig.reset(); }},
        {"no parts", [](auto& s, auto&) { s.actors[0].parts.clear(); }},
        {"part outside", [](auto& s, auto&) { s.actors[0].parts[0].instance = 40; }},
        {"part without mesh", [](auto& s, auto&) { s.instances[2].mesh = 7; }},
        {"no root bone pose", [](auto&, auto& p) { p.simBones[0].second.resize(1); }},
    };
    for (const auto& c : cases) {
        auto scene = actorScene();
        ts2::scene::ScenePose pose;
        pose.simBones.push_back({0, {Transform{}, Transform{}}});
        // Spoiling comes after the pose entry is added, because two of the cases edit simBones[0].
        c.spoil(scene, pose);
        EXPECT_TRUE(actorLightRecord(scene, pose).actors.empty()) << c.what;
    }
}

TEST(Plumbobs, FaceTheCameraAndKeepAFacingLookingStraightDown) {
    struct Case {
        std::array<float, 3> eye;
        std::array<float, 3> right;
        std::array<float, 3> up;
    };
    // The eye is level with the target, straight above it, then straight below it. In the last two
    // the view runs along the z axis, so z can't serve as up and y takes its place. In all three,
    // right cross up points back at the eye, which is why right flips to -x from below.
    for (const Case& c : {Case{{0, -10, 0}, {1, 0, 0}, {0, 0, 1}}, Case{{0, 0, 10}, {1, 0, 0}, {0, 1, 0}},
                          Case{{0, 0, -10}, {-1, 0, 0}, {0, 1, 0}}}) {
        ts2::render::Camera camera;
        camera.eye = c.eye;
        camera.target = {0, 0, 0};
        const auto [right, up] = plumbobAxes(camera);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(right[i], c.right[i], 1e-6f) << c.eye[2];
            EXPECT_NEAR(up[i], c.up[i], 1e-6f) << c.eye[2];
        }
    }
}

TEST(Plumbobs, TheSetsPlacementsGoToTheRenderer) {
    ts2::render::Camera camera;
    camera.eye = {0, -10, 0};
    Recorder renderer;
    // A leftover entry for index 99 shows that the list is emptied before the callback gets it.
    // Without that, old placements would be sent again.
    PlumbobPlacements changed{{99, Transform{}}};
    double seen = -1;
    animatePlumbobs(
        camera, 2.5,
        [&](double seconds, const auto& right, const auto&, PlumbobPlacements& out) {
            seen = seconds;
            EXPECT_TRUE(out.empty());
            // With the eye on the -y side, right is (1, 0, 0), so the x position becomes 1.
            // Reading 1 back from m[3] shows that the axes reached the callback and its placement
            // reached the renderer.
            out.emplace_back(4, Transform::fromPositionYaw(right[0], 0, 0, 0));
        },
        changed, renderer);
    EXPECT_EQ(seen, 2.5);
    ASSERT_EQ(renderer.placed.size(), 1u);
    EXPECT_EQ(renderer.placed[0].first, 4u);
    EXPECT_FLOAT_EQ(renderer.placed[0].second.m[3], 1);
    // Without a callback the list is still emptied, and the renderer keeps just the one placement
    // from the first call.
    animatePlumbobs(camera, 3, nullptr, changed, renderer);
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(renderer.placed.size(), 1u);
}

TEST(LotLight, AnEnvironmentWithoutAStateIsWhiteAndOneSpelledOtherwiseFindsItsState) {
    ts2::content::Lighting lighting;
    ts2::content::Lot lot;
    EXPECT_EQ(lotLightingEnvironment(lighting, lot), "");
    EXPECT_EQ(environmentTint(lighting, ""), (std::array<float, 3>{1, 1, 1}));
    lighting.states["Day"].environment = {0.5f, 0.6f, 0.7f};
    EXPECT_EQ(environmentTint(lighting, "Day"), (std::array<float, 3>{0.5f, 0.6f, 0.7f}));
    // The lookup ignores case, so "day" finds the state stored as "Day", while "dusk" matches no
    // state and falls back to white.
    EXPECT_EQ(environmentTint(lighting, "day"), (std::array<float, 3>{0.5f, 0.6f, 0.7f}));
    EXPECT_EQ(environmentTint(lighting, "dusk"), (std::array<float, 3>{1, 1, 1}));
    LotDaylight daylight(std::make_shared<const LotLightBase>(), "Day", {1, 1, 1}, Transform{});
    EXPECT_EQ(daylight.environment(), "Day");
}

} // namespace
} // namespace app
