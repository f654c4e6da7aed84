/*
 * Checks the lookup of a bone's world point by object id and bone name, against one hand-built
 * scene and pose shared by a table of cases.
 */
#include "app/lot/bone_position.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

using ts2::scene::Transform;

// The order of the names sets the bone indices, which the transforms in a pose must follow.
std::shared_ptr<const ts2::scene::Rig> rigOf(std::initializer_list<const char*> names) {
    auto rig = std::make_shared<ts2::scene::Rig>();
    for (const char* n : names) rig->bones.push_back(ts2::scene::Bone{n});
    return rig;
}

TEST(BonePosition, TheFirstRiggedActorOfTheObjectAnswersItsBoneOrItsRoot) {
    ts2::scene::Scene scene;
    scene.actors.resize(4);
    scene.actors[0].id = 5; // no rig: passed over
    scene.actors[1].id = 5;
    scene.actors[1].rig = rigOf({"root_trans", "head"});
    scene.actors[1].placement = Transform::fromPositionYaw(10, 20, 0, 0);
    scene.actors[2].id = 6;
    scene.actors[2].rig = rigOf({"spine"});
    scene.actors[3].id = 8;
    scene.actors[3].rig = rigOf({"root_trans", "head"});
    ts2::scene::ScenePose pose;
    // Keys are indices into scene.actors, not object ids: entry 1 poses the rigged actor of object
    // 5.
    pose.simBones = {{0, {}},
                     {1, {Transform::fromPositionYaw(0, 0, 1, 0), Transform::fromPositionYaw(0, 0, 2, 0)}},
                     {2, {Transform{}}},
                     {3, {Transform{}}},  // fewer bones than the rig
                     {9, {Transform{}}}}; // no such actor

    using Point = std::optional<std::array<float, 3>>;
    struct Case {
        std::uint32_t object;
        const char* bone;
        Point point;
    };
    // Object 5's head is bone 1, at height 2 in the pose; the placement at 10, 20, 0 makes it 10,
    // 20, 2. Object 8's head gives nothing although its root is posed: the root replaces only a
    // name the rig lacks.
    const Case cases[] = {
        {5, "head", std::array<float, 3>{10, 20, 2}},
        {5, "l_hand", std::array<float, 3>{10, 20, 1}}, // the root stands in for a missing bone
        {6, "head", std::nullopt},                      // neither bone
        {8, "head", std::nullopt},                      // the pose lacks the bone
        {8, "root_trans", std::array<float, 3>{0, 0, 0}},
        {7, "head", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::bonePosition(scene, pose, c.object, c.bone), c.point) << c.object << c.bone;
}

} // namespace
