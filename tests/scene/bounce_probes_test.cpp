/*
 * Checks the grouping of skinned vertices into joint clusters, the probe records made from those
 * clusters, the light reaching a point, and the colour read from a picture's levels. The first two
 * tests share character(), whose vertices alternate half a unit to each side of x = 1, so centre
 * and radius can be worked out by hand. The probe test calls the same function twice on one cache,
 * first without and then with a lit ground.
 */
#include "scene/bounce_probes.hpp"

#include <gtest/gtest.h>

using namespace ts2::scene;

namespace {

// A skinned part of `count` vertices around (1, 2, 3), every vertex bound to joint 0.
Mesh character(std::size_t count, std::int32_t material = -1) {
    Mesh m;
    m.joints.resize(2);
    MeshPart p;
    p.material = material;
    for (std::size_t v = 0; v < count; ++v) {
        p.positions.insert(p.positions.end(), {1.0f + (v % 2 ? 0.5f : -0.5f), 2, 3});
        // 255 fills the slots that name no joint.
        p.boneIndices.insert(p.boneIndices.end(), {0, 1, 255, 255});
        p.boneWeights.insert(p.boneWeights.end(), {0.5f, 0.5f, 0, 0}); // equal: the first slot dominates
    }
    m.parts.push_back(p);
    return m;
}

} // namespace

TEST(BounceProbes, ClustersNeedTwelveVertices) {
    Scene scene;
    EXPECT_TRUE(boneClusters(scene, character(11)).empty());
    const auto clusters = boneClusters(scene, character(12));
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].joint, 0u);
    EXPECT_FLOAT_EQ(clusters[0].centre[0], 1.0f);
    EXPECT_FLOAT_EQ(clusters[0].radius, 0.5f);
    EXPECT_EQ(clusters[0].albedo, (std::array<float, 3>{1, 1, 1}));
    // The twelve vertices are enough on their own, so it is the material with blend mode 2 that
    // keeps the cluster out.
    scene.materials.resize(1);
    scene.materials[0].blendMode = 2;
    EXPECT_TRUE(boneClusters(scene, character(12, 0)).empty());
}

TEST(BounceProbes, ProbesRelativeToTheGround) {
    Scene scene;
    scene.meshes.push_back(character(12));
    Instance i;
    i.mesh = 0;
    i.lightGroup = 1;
    scene.instances.push_back(i);
    ObjectLighting lighting;
    lighting.ambient = {0, 0, 0};
    scene.lighting = lighting;
    ScenePose pose;
    pose.skins.push_back({0, {Transform{}}});
    pose.placements.push_back({0, Transform{}});
    std::vector<BounceProbeRecord> probes;
    BoneClusterCache cache;
    actorBounceProbes(scene, pose, probes, cache);
    EXPECT_TRUE(probes.empty()); // no lit ground
    scene.litGround = std::make_shared<LitGround>();
    actorBounceProbes(scene, pose, probes, cache);
    ASSERT_EQ(probes.size(), 3u);
    // No light and no ground: every direction packs 128.
    EXPECT_EQ(probes[1][0], 128u | 128u << 8 | 128u << 16);
    EXPECT_EQ(probes[2][2], 0u);
    EXPECT_EQ(cache.entries.size(), 1u);
    const std::array<float, 3> up{0, 0, 1};
    ObjectLighting sun;
    ObjectLight light;
    light.direction = {0, 0, 1};
    light.color = {2, 2, 2};
    sun.lights.push_back(light);
    // The light's direction points towards the light: a normal along it gets the full colour, not
    // cut off at 1, and an opposite normal gets 0 rather than a negative value.
    EXPECT_EQ(lightingAt(sun, {0, 0, 0}, up), (std::array<float, 3>{2, 2, 2}));
    EXPECT_EQ(lightingAt(sun, {0, 0, 0}, {0, 0, -1}), (std::array<float, 3>{0, 0, 0}));
}

TEST(BounceProbes, SampleImageLevels) {
    Image image;
    image.width = image.height = 256;
    image.pixels.assign(256 * 256 * 4, 0);
    // Only the 64 level is white, so a result of 1 proves that it was read.
    image.levels = {std::vector<std::uint8_t>(128 * 128 * 4, 0), std::vector<std::uint8_t>(64 * 64 * 4, 255)};
    EXPECT_EQ(sampleImage(image, 0.3f, 1.7f), (std::array<float, 3>{1, 1, 1}));
    image.levels.clear();
    EXPECT_EQ(sampleImage(image, 0.3f, 0.7f), (std::array<float, 3>{0, 0, 0}));
}
