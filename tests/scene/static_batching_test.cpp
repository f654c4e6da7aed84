/*
 * Checks that Scene::joinStatic merges still furniture into one mesh per grid cell without
 * changing what a ray hits, and that it leaves alone scenes it must not touch. Every test starts
 * from the same three chairs, which share one mesh. The join works in place, so a comparison needs
 * a copy taken beforehand.
 */
#include "scene/picking.hpp"
#include "scene/scene.hpp"

#include <gtest/gtest.h>

using namespace ts2::scene;

namespace {

// A unit cube with 8 shared corners but only 6 triangles: bottom, top and the side at y = 0. The
// top is what the downward rays below meet.
MeshPart cubePart(std::int32_t material, const char* name = "body") {
    MeshPart p;
    p.name = name;
    p.material = material;
    p.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    p.normals.assign(24, 0.5f);
    p.indices = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1};
    return p;
}

Scene house() {
    Scene s;
    s.materials.resize(3);
    s.materials[1].blendMode = 1;
    s.materials[2].blendMode = 2;
    Mesh chair;
    chair.name = "chair";
    // The four parts cover the cases: materials 0 and 1 can be joined, material 2 stays behind for
    // its blend mode, and the last stays for its name although its material is 0.
    chair.parts = {cubePart(0), cubePart(1), cubePart(2), cubePart(0, "GroundShadow")};
    s.meshes.push_back(chair);
    // With cells of 16 the chairs at 1 and 3 share cell 0 and the one at 20 falls into cell 1.
    for (float x : {1.0f, 3.0f, 20.0f}) {
        Instance i;
        i.mesh = 0;
        i.placement = Transform::fromPositionYaw(x, 2, 0, 0.3f);
        i.objectId = 5;
        s.instances.push_back(i);
    }
    return s;
}

} // namespace

TEST(StaticBatching, JoinsByCellAndKeepsLeftOvers) {
    Scene s = house();
    const Scene before = s;
    EXPECT_EQ(s.joinStatic(16), 3u);
    // Three reduced chairs (blended part and shadow part left over) and two joined cells.
    ASSERT_EQ(s.instances.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_GE(s.instances[i].mesh, 0);
        EXPECT_EQ(s.meshes[static_cast<std::size_t>(s.instances[i].mesh)].parts.size(), 2u);
    }
    EXPECT_EQ(s.instances[3].name, "joined");
    EXPECT_EQ(s.instances[3].objectId, 0);
    EXPECT_EQ(s.meshes[static_cast<std::size_t>(s.instances[3].mesh)].parts.size(), 2u); // materials 0 and 1
    // Two chairs of 8 vertices each for material 0.
    EXPECT_EQ(s.meshes[static_cast<std::size_t>(s.instances[3].mesh)].parts[0].vertexCount(), 16u);
    // Each mesh left in the scene must have a user: the original chair mesh may not linger once
    // the reduced one has replaced it.
    std::vector<bool> used(s.meshes.size(), false);
    for (const auto& i : s.instances) used[static_cast<std::size_t>(i.mesh)] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);

    // The same rays hit the same world points before and after.
    Picker a, b;
    a.rebuild(before);
    b.rebuild(s);
    // The first three rays go down through a chair each; the one at 25 passes beyond the last
    // chair, so both scenes must report a miss.
    for (float x : {1.5f, 3.4f, 20.2f, 25.0f}) {
        const auto ha = a.pick(before, {}, {x, 2.4f, 5}, {0, 0, -1}, nullptr);
        const auto hb = b.pick(s, {}, {x, 2.4f, 5}, {0, 0, -1}, nullptr);
        ASSERT_EQ(ha.has_value(), hb.has_value()) << x;
        if (ha) {
            EXPECT_NEAR(ha->distance, hb->distance, 1e-4f);
        }
    }
}

TEST(StaticBatching, RefusesWhatMustStay) {
    Scene withActor = house();
    withActor.actors.emplace_back();
    EXPECT_EQ(withActor.joinStatic(16), 0u);
    // NaN needs its own case because a test such as cell <= 0 is false for it.
    for (float cell : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        Scene s = house();
        EXPECT_EQ(s.joinStatic(cell), 0u);
        EXPECT_EQ(s.instances.size(), 3u);
    }
    Scene far = house();
    // m[3] is the x translation; 2000000 lies 125000 cells of 16 from the origin.
    for (auto& i : far.instances) i.placement.m[3] = 2000000;
    EXPECT_EQ(far.joinStatic(16), 0u);
    // A shared mesh of more than 256 vertices stays drawn once per use.
    Scene big = house();
    // 44 parts of 8 vertices make 352, over the limit even without the two parts that are never
    // joined.
    for (int k = 0; k < 40; ++k) big.meshes[0].parts.push_back(cubePart(0));
    EXPECT_EQ(big.joinStatic(16), 0u);
}
