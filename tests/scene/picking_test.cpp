/*
 * Casts rays at unit squares and checks which instance Picker reports and at what distance.
 * rebuild has to run once the scene is filled, since pick finds nothing before it. pick then takes
 * the nearest shown hit, except that kind 7 yields to objects behind it, and pickFiltered also
 * asks a test from the caller. Actors are hit only when a pose is handed in.
 */
#include "scene/picking.hpp"

#include <gtest/gtest.h>

using namespace ts2::scene;

namespace {

// A unit square in the plane z = 0 from (0, 0) to (1, 1).
Mesh square() {
    MeshPart part;
    part.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // The triangles share the diagonal from (0, 0) to (1, 1), and rays at (0.5, 0.5) strike
    // exactly on it, so a hit on an edge has to count.
    part.indices = {0, 1, 2, 0, 2, 3};
    Mesh m;
    m.parts.push_back(part);
    return m;
}

Instance at(float x, float y, float z, std::int32_t id, std::uint8_t kind = 1) {
    Instance i;
    i.mesh = 0;
    i.placement = Transform::fromPositionYaw(x, y, z, 0);
    i.objectId = id;
    i.kind = kind;
    return i;
}

const std::array<float, 3> down{0, 0, -1};

} // namespace

TEST(Picking, NearestShownInstance) {
    Scene scene;
    scene.meshes.push_back(square());
    scene.instances = {at(0, 0, 0, 10), at(0, 0, 1, 11), at(5, 0, 0, 12)};
    Picker picker;
    EXPECT_FALSE(picker.pick(scene, {}, {0.5f, 0.5f, 5}, down, nullptr)); // no boxes yet
    picker.rebuild(scene);
    auto hit = picker.pick(scene, {}, {0.5f, 0.5f, 5}, down, nullptr);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->instance, 1u);
    EXPECT_FLOAT_EQ(hit->distance, 4.0f);
    // Hides instance 1, so the ray goes on to instance 0 beneath it; instance 2 has no entry.
    const std::vector<std::uint8_t> shown{1, 0};
    hit = picker.pick(scene, shown, {0.5f, 0.5f, 5}, down, nullptr);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->objectId, 10);
    // Past the end of `shown` counts as shown; behind the origin is not hit.
    EXPECT_EQ(picker.pick(scene, shown, {5.5f, 0.5f, 5}, down, nullptr)->instance, 2u);
    EXPECT_FALSE(picker.pick(scene, {}, {0.5f, 0.5f, -1}, down, nullptr));
    // Parallel to the plane: nothing.
    EXPECT_FALSE(picker.pick(scene, {}, {-1, 0.5f, 0}, {1, 0, 0}, nullptr));
    hit = picker.pickFiltered(scene, {}, {0.5f, 0.5f, 5}, down, [](const Instance& i) { return i.objectId == 10; });
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->instance, 0u);
}

TEST(Picking, PoolGridGivesWayToObjectsOnly) {
    Scene scene;
    scene.meshes.push_back(square());
    scene.instances = {at(0, 0, 0, 0), at(0, 0, 1, 0, 7)};
    Picker picker;
    picker.rebuild(scene);
    EXPECT_EQ(picker.pick(scene, {}, {0.5f, 0.5f, 5}, down, nullptr)->instance, 1u);
    // Kind 7 is nearer, at distance 4 against 5. It won while the square below had object id 0,
    // but loses once that id is set.
    scene.instances[0].objectId = 42;
    picker.rebuild(scene);
    EXPECT_EQ(picker.pick(scene, {}, {0.5f, 0.5f, 5}, down, nullptr)->instance, 0u);
}

TEST(Picking, PosedActorsThroughTheirSkins) {
    Scene scene;
    Mesh m = square();
    // Each vertex hangs wholly on bone 0; the slots holding 255 have weight 0.
    m.parts[0].boneIndices = {0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255};
    m.parts[0].boneWeights = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    scene.meshes.push_back(m);
    scene.instances = {at(0, 0, 0, 0)};
    Actor actor;
    actor.id = 77;
    actor.parts.push_back({0, {}});
    scene.actors.push_back(actor);
    Picker picker;
    picker.rebuild(scene);
    EXPECT_FALSE(picker.bounds[0].valid);
    ScenePose pose;
    Transform lifted;
    // Element 11 is the z shift, so the posed square lies at z = 2 and the ray from z = 5 meets it
    // after 3.
    lifted.m[11] = 2;
    pose.skins.push_back({0, {lifted}});
    EXPECT_FALSE(picker.pick(scene, {}, {0.5f, 0.5f, 5}, down, nullptr));
    const auto hit = picker.pick(scene, {}, {0.5f, 0.5f, 5}, down, &pose);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->objectId, 77);
    EXPECT_FLOAT_EQ(hit->distance, 3.0f);
    // No pose is passed here, so the actor stays out of reach even though the test accepts every
    // instance.
    EXPECT_FALSE(picker.pickFiltered(scene, {}, {0.5f, 0.5f, 5}, down, [](const Instance&) { return true; }));
}

TEST(Picking, HighlightPulse) {
    EXPECT_FLOAT_EQ(highlightPulse(0.0), 0.08f);
    EXPECT_FLOAT_EQ(highlightPulse(2.5), 0.1f);
}
