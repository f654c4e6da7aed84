// Joining scenes: every index into the target's lists is shifted past what it held, images may be
// reused, places are carried by the placement, and the target keeps its own optional parts.

#include "app/game/parts.hpp"
#include "scene/scene.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::scene::Scene;
using ts2::scene::Transform;

// The side doubles as the image's identity: after a join the width tells whose image lies at an
// index.
ts2::scene::Image image(std::uint32_t side) {
    ts2::scene::Image i;
    i.width = i.height = side;
    i.pixels.assign(static_cast<std::size_t>(side) * side * 4, 1);
    return i;
}

// Two images, one material on image 1 (mask on image 0), one mesh, one instance on both.
Scene small(std::uint32_t firstSide) {
    Scene s;
    s.textures = {image(firstSide), image(firstSide + 1)};
    ts2::scene::Material m;
    m.texture = 1;
    m.maskTexture = 0;
    m.detailTexture = 7; // past the images: broken
    m.environmentCube = 0;
    s.materials.push_back(m);
    ts2::scene::Mesh mesh;
    mesh.parts.resize(1);
    mesh.parts[0].material = 0;
    s.meshes.push_back(mesh);
    ts2::scene::Instance in;
    in.mesh = 0;
    in.shadowMesh = -1;
    in.lightTexture = 1;
    in.wallRecords = {0, -1};
    in.lightingIndex = 0;
    in.lightingIndexes = {-1, 0};
    in.placement = Transform::fromPositionYaw(1, 2, 0, 0);
    s.instances.push_back(in);
    s.wallRecords.push_back({{1, 0}, {2, 0}, {}, 0});
    s.objectLightings.resize(1);
    s.environmentCubes.resize(1);
    return s;
}

TEST(AppendScene, IndexesShiftPastTheTargetsLists) {
    // The target holds two images and one of everything else, so image indexes from the source
    // move by 2 and the others by 1.
    Scene into = small(4);
    into.lotSize = {30, 40};
    const Transform where = Transform::fromPositionYaw(10, 0, 0, 0);
    app::appendScene(into, small(8), where, nullptr);
    ASSERT_EQ(into.textures.size(), 4u);
    ASSERT_EQ(into.instances.size(), 2u);
    const auto& m = into.materials[1];
    EXPECT_EQ(m.texture, 3);
    EXPECT_EQ(m.maskTexture, 2);
    // The broken index 7 becomes -1. Shifted to 9 it would still look like an index.
    EXPECT_EQ(m.detailTexture, -1);
    EXPECT_EQ(m.environmentCube, 1);
    EXPECT_EQ(into.meshes[1].parts[0].material, 1);
    const auto& in = into.instances[1];
    EXPECT_EQ(in.mesh, 1);
    EXPECT_EQ(in.shadowMesh, -1);
    EXPECT_EQ(in.lightTexture, 3);
    // Unlike the lighting indexes below, where -1 stays -1, both entries here move by one: 0
    // becomes 1 and -1 becomes 0.
    EXPECT_EQ(in.wallRecords, (std::vector<std::int32_t>{1, 0})); // shifted whatever their sign
    EXPECT_EQ(in.lightingIndex, 1);
    EXPECT_EQ(in.lightingIndexes, (std::vector<std::int32_t>{-1, 1}));
    // The instance stood at x = 1 and the placement adds 10; the wall record's ends at 1 and 2
    // move the same way.
    EXPECT_FLOAT_EQ(in.placement.at(0, 3), 11);
    EXPECT_FLOAT_EQ(in.placement.at(1, 3), 2);
    EXPECT_FLOAT_EQ(into.wallRecords[1].from[0], 11);
    EXPECT_FLOAT_EQ(into.wallRecords[1].to[0], 12);
    EXPECT_EQ(into.lotSize, (std::array<float, 2>{30, 40})); // kept
    EXPECT_EQ(into.textures[2].width, 8u);
}

TEST(AppendScene, ReusedImagesAreNotCopied) {
    struct Case {
        // Entry i names the target's image to use for source image i. An entry of -1, one past the
        // target's images, or no entry at all means a copy. With {-1, 0}, source image 0 is copied
        // to index 2 and source image 1 becomes target image 0, so the texture is 0, the mask 2
        // and three images remain.
        std::vector<int> reuse;
        std::size_t images;
        std::int32_t texture, mask;
    };
    for (const Case& c : {Case{{1, 0}, 2, 0, 1}, Case{{-1, 0}, 3, 0, 2}, Case{{5, 0}, 3, 0, 2}, Case{{1}, 3, 2, 1},
                          Case{{}, 4, 3, 2}}) {
        Scene into = small(4);
        app::appendScene(into, small(8), Transform{}, &c.reuse);
        EXPECT_EQ(into.textures.size(), c.images);
        EXPECT_EQ(into.materials[1].texture, c.texture);
        EXPECT_EQ(into.materials[1].maskTexture, c.mask);
    }
}

TEST(AppendScene, EmptyTargetsTakeTheSourceAndEmptySourcesChangeNothing) {
    Scene into;
    Scene from = small(4);
    from.lotSize = {20, 20};
    from.floorHeight = [](int, float, float) { return 3.0f; };
    from.ground = std::make_shared<ts2::scene::LotGround>();
    from.ground->meshes = {0, -1};
    // Into an empty target the indexes shift by 0, and the optional parts it lacks (lot size,
    // floor height, ground) are taken over.
    app::appendScene(into, std::move(from), Transform{}, nullptr);
    EXPECT_EQ(into.instances.size(), 1u);
    EXPECT_EQ(into.lotSize, (std::array<float, 2>{20, 20}));
    ASSERT_TRUE(into.floorHeight);
    EXPECT_FLOAT_EQ(into.floorHeight(0, 0, 0), 3.0f);
    ASSERT_TRUE(into.ground);
    app::appendScene(into, Scene{}, Transform{}, nullptr);
    EXPECT_EQ(into.instances.size(), 1u);
    EXPECT_EQ(into.textures.size(), 2u);
    // A second join shifts the ground's meshes only the first time: the target keeps its part.
    Scene again = small(4);
    again.ground = std::make_shared<ts2::scene::LotGround>();
    again.ground->meshes = {0};
    app::appendScene(into, std::move(again), Transform{}, nullptr);
    // Still the first ground: the second one's {0} is dropped, neither replacing nor extending it.
    EXPECT_EQ(into.ground->meshes, (std::vector<std::int32_t>{0, -1}));
    // The second scene's mesh 0 comes after the one mesh already held, so it is 1.
    EXPECT_EQ(into.instances[1].mesh, 1);
}

} // namespace
