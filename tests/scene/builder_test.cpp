#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/subdivision.hpp"

#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace ts2::scene;
using namespace scenetest;

namespace {

bool hasNote(const Assets& assets, const std::string& start) {
    const auto notes = assets.notesSnapshot();
    return std::any_of(notes.begin(), notes.end(), [&](const std::string& n) { return n.rfind(start, 0) == 0; });
}

struct LampInstall : FixtureInstall {
    LampInstall() {
        ts2::dbpf::PackageImage models;
        putModel(models, "lamp", {box("shade", "lamp_shade")});
        models.put(keyOf(kTxmt, "lamp_shade_txmt"),
                   material("lamp_shade", "StandardMaterial",
                            {{"stdMatBaseTextureEnabled", "true"}, {"stdMatBaseTextureName", "lamp_shade"}}));
        putTexture(models, "lamp_shade", 16, {200, 180, 120, 255}, true);
        putTexture(models, "holes", 8, {1, 2, 3, 255}, true, true);
        // A model whose positions are not floats, and a material whose packed stream is damaged.
        Group bad = box("body", "lamp_shade");
        bad.positionFormat = 4;
        putModel(models, "badmodel", {bad});
        models.put(keyOf(kTxmt, "badmaterial_txmt"),
                   material("badmaterial", "StandardMaterial", {{"stdMatDiffCoef", std::string(400, '1')}}));
        for (auto& r : models.resources)
            if (r.key == keyOf(kTxmt, "badmaterial_txmt")) {
                EXPECT_TRUE(r.compressed);
                std::fill(r.bytes.begin() + 9, r.bytes.end(), std::byte{0xFF});
            }
        write(models);
    }
};

} // namespace

TEST(SceneBuilder, LampBuildsOnceAndPlacesMany) {
    LampInstall install;
    Assets assets(install.install());
    SceneBuilder builder(assets);
    const int mesh = builder.modelMeshWithMaterials("Lamp", {}, nullptr, nullptr, false);
    ASSERT_EQ(mesh, 0);
    const Mesh& m = builder.scene.meshes[0];
    ASSERT_EQ(m.parts.size(), 1u);
    EXPECT_EQ(m.parts[0].name, "shade");
    EXPECT_EQ(m.parts[0].vertexCount(), 6u);
    EXPECT_EQ(m.parts[0].indices.size(), 12u);
    EXPECT_TRUE(m.useAltParts);
    ASSERT_EQ(m.altParts.size(), 1u);
    EXPECT_EQ(m.altParts[0].material, -1);
    ASSERT_EQ(builder.scene.materials.size(), 1u);
    const Image* t = builder.scene.textureAt(builder.scene.materials[0].texture);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 16u);
    EXPECT_EQ(t->compressedFormat, 8);
    EXPECT_EQ(t->compressedLevels.size(), 5u); // 16 down to 1
    for (int i = 0; i < 200; ++i) {
        const int again = builder.modelMeshWithMaterials("LAMP", {}, nullptr, nullptr, false);
        builder.addInstance(again, "lamp", Transform::fromPositionYaw(static_cast<float>(i), 0, 0, 0), 1, 0);
    }
    EXPECT_EQ(builder.scene.instances.size(), 200u);
    EXPECT_EQ(builder.scene.meshes.size(), 1u);
    EXPECT_EQ(builder.scene.materials.size(), 1u);
    EXPECT_EQ(builder.scene.textures.size(), 1u);
    EXPECT_EQ(builder.missingModels, 0u);
    EXPECT_EQ(builder.addInstance(-1, "none", {}, 0, 0), nullptr);
    EXPECT_EQ(builder.scene.instances.size(), 200u);
}

TEST(SceneBuilder, BrokenModelAndMaterialAreNotedAndCached) {
    LampInstall install;
    Assets assets(install.install());
    SceneBuilder builder(assets);
    EXPECT_EQ(builder.modelMeshWithMaterials("badmodel", {}, nullptr, nullptr, false), -1);
    EXPECT_TRUE(hasNote(assets, "model badmodel: "));
    EXPECT_NE(assets.notesSnapshot().back().find("element is not made of floats"), std::string::npos);
    EXPECT_EQ(builder.missingModels, 1u);
    EXPECT_EQ(builder.modelMeshWithMaterials("badmodel", {}, nullptr, nullptr, false), -1);
    EXPECT_EQ(builder.missingModels, 1u); // remembered, not tried again
    EXPECT_EQ(builder.materialFromTxmt("BadMaterial", false), -1);
    EXPECT_TRUE(hasNote(assets, "material BadMaterial: "));
    EXPECT_EQ(builder.materialCache.at("badmaterial"), -1);
    EXPECT_GE(builder.modelMeshWithMaterials("lamp", {}, nullptr, nullptr, false), 0);
    EXPECT_EQ(builder.modelMeshWithMaterials("nosuchmodel", {}, nullptr, nullptr, false), -1);
}

TEST(SceneBuilder, TexturesOncePerNameAndMissingLevels) {
    LampInstall install;
    Assets assets(install.install());
    SceneBuilder builder(assets);
    const int a = builder.texture("Lamp_Shade");
    EXPECT_EQ(builder.texture("lamp_shade"), a);
    EXPECT_EQ(builder.texture("missing"), -1);
    const auto notesBefore = assets.notesSnapshot().size();
    EXPECT_EQ(builder.texture("MISSING"), -1);
    EXPECT_EQ(assets.notesSnapshot().size(), notesBefore);
    // The largest level's own resource is missing: the next level stands in, with one note.
    const int holes = builder.texture("holes");
    ASSERT_GE(holes, 0);
    EXPECT_EQ(builder.scene.textures[static_cast<std::size_t>(holes)].width, 4u);
    EXPECT_TRUE(hasNote(assets, "large mip holes_top_lifo not found"));
    EXPECT_EQ(assets.imageSize("holes"), (std::pair<std::uint32_t, std::uint32_t>{4, 4}));
    Image direct;
    builder.addTexture(std::move(direct));
    const auto names = builder.textureNames();
    EXPECT_EQ(names.back(), "");
    EXPECT_EQ(names[static_cast<std::size_t>(a)], "lamp_shade");
    const auto scaled = assets.imageAtSize("lamp_shade", 4, 4);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width, 4u);
    EXPECT_FALSE(assets.imageAtSize("lamp_shade", 3, 3));
}

TEST(SceneBuilder, TransformNodeNamesTheShape) {
    FixtureInstall install;
    ts2::dbpf::PackageImage models;
    putModel(models, "chair", {box("seat", "plain")}, "Seat_Node", {1, 2, 3});
    models.put(keyOf(kTxmt, "plain_txmt"), material("plain", "StandardMaterial", {{"stdMatDiffCoef", "0.5,0.5,0.5"}}));
    install.write(models);
    Assets assets(install.install());
    SceneBuilder builder(assets);
    const int mesh = builder.modelMeshWithMaterials("chair", {}, nullptr, nullptr, false);
    ASSERT_GE(mesh, 0);
    const auto* placement = builder.nodeTransform("CHAIR", "seat_node");
    ASSERT_NE(placement, nullptr);
    EXPECT_EQ(placement->m[3], 1.0f);
    ASSERT_NE(builder.shapeNodeName("chair"), nullptr);
    EXPECT_EQ(*builder.shapeNodeName("chair"), "seat_node");
    EXPECT_EQ(builder.nodeTransform("other", "seat_node"), nullptr);
    // The geometry is placed by the node: the first corner moved to (1, 2, 3).
    EXPECT_EQ(builder.scene.meshes[0].parts[0].positions[0], 1.0f);
    EXPECT_EQ(builder.scene.meshes[0].parts[0].pivot, (std::array<float, 3>{1, 2, 3}));
    const auto bounds = builder.modelBounds("chair");
    ASSERT_TRUE(bounds);
    EXPECT_EQ((*bounds)[5], 4.0f);
    EXPECT_EQ(builder.scene.materials[0].diffuse[0], 0.5f);
}

TEST(SceneBuilder, AddMeshKeepsPartsWithTrianglesInKeyOrder) {
    LampInstall install;
    Assets assets(install.install());
    SceneBuilder builder(assets);
    std::map<int, MeshPart> parts;
    parts[5].indices = {0, 1, 2};
    parts[2].indices = {0, 1, 2};
    parts[9];
    EXPECT_EQ(builder.addMesh("m", parts), 0);
    ASSERT_EQ(builder.scene.meshes[0].parts.size(), 2u);
    EXPECT_EQ(builder.scene.meshes[0].parts[0].material, 2);
    EXPECT_EQ(builder.scene.meshes[0].parts[1].material, 5);
    EXPECT_EQ(builder.addMesh("none", {{1, MeshPart{}}}), -1);
    EXPECT_EQ(builder.scene.meshes.size(), 1u);
    MeshPart a, b;
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
    addQuad(a, corners, up, uvs);
    addQuad(b, corners, down, uvs);
    EXPECT_EQ(a.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(a.positions[3 * 2], 1.0f); // corner 2 third
    EXPECT_EQ(b.positions[3 * 1 + 1], 1.0f); // corner 2 second
    EXPECT_EQ(b.vertexCount(), 6u);
}

TEST(SceneBuilder, FourJobsOnOneAssets) {
    LampInstall install;
    Assets assets(install.install());
    std::vector<int> meshes(4, -2);
    std::vector<std::thread> jobs;
    for (int j = 0; j < 4; ++j)
        jobs.emplace_back([&, j] {
            for (int round = 0; round < 5; ++round) {
                SceneBuilder builder(assets);
                meshes[static_cast<std::size_t>(j)] = builder.modelMeshWithMaterials("lamp", {}, nullptr, nullptr, false);
                builder.texture("holes");
                assets.slotNames(0x1234u + static_cast<std::uint32_t>(round));
                builder.materialFromTxmt("badmaterial", false);
            }
        });
    for (auto& j : jobs) j.join();
    EXPECT_EQ(meshes, std::vector<int>(4, 0));
    EXPECT_TRUE(assets.slotNames(0x1234u).empty());
}

TEST(Subdivision, OneTriangleAndBones) {
    MeshPart part;
    part.positions = {0, 0, 0, 2, 0, 0, 0, 2, 0};
    part.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    part.uvs = {0, 0, 1, 0, 0, 1};
    part.indices = {0, 1, 2};
    part.boneIndices = {3, 255, 255, 255, 5, 255, 255, 255, 3, 255, 255, 255};
    part.boneWeights = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    subdivideMeshPart(part);
    ASSERT_EQ(part.vertexCount(), 6u);
    EXPECT_EQ(part.indices.size(), 12u);
    // Boundary points keep their places; new vertices sit on the midpoints.
    EXPECT_EQ((std::vector<float>(part.positions.begin(), part.positions.begin() + 9)),
              (std::vector<float>{0, 0, 0, 2, 0, 0, 0, 2, 0}));
    EXPECT_EQ((std::vector<float>(part.positions.begin() + 9, part.positions.begin() + 12)),
              (std::vector<float>{1, 0, 0}));
    for (std::size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(part.normals[3 * i + 2], 1.0f);
    EXPECT_EQ((std::vector<std::uint8_t>(part.boneIndices.begin() + 12, part.boneIndices.begin() + 16)),
              (std::vector<std::uint8_t>{3, 5, 255, 255}));
    EXPECT_FLOAT_EQ(part.boneWeights[12], 0.5f);
    EXPECT_EQ(part.uvs.size(), 12u);
    MeshPart broken;
    broken.positions = {0, 0, 0};
    broken.normals = {0, 0, 1};
    broken.indices = {0, 0, 1};
    const MeshPart before = broken;
    subdivideMeshPart(broken);
    EXPECT_EQ(broken.indices, before.indices);
}

TEST(Assets, ReadNamedPrefixesAndGroups) {
    FixtureInstall install;
    ts2::dbpf::PackageImage models;
    models.put(keyOf(kTxmt, "floor_txmt"), material("floor", "StandardMaterial", {}));
    models.put(keyOf(kTxmt, "local_txmt", 0x7F000001), material("local", "StandardMaterial", {}));
    models.put(keyOf(kTxmt, "##0x12", kGroup), material("plain", "StandardMaterial", {}));
    install.write(models);
    Assets assets(install.install());
    struct Case {
        const char* name;
        bool found;
    };
    const Case cases[] = {{"##0x1c0532fa!floor_txmt", true}, {"#0x1c0532fa!floor_txmt", true},
                          {"floor_txmt", true},              {"##0xzz!floor_txmt", false},
                          {"##0x100000000!floor_txmt", false}, {"##0x12", true},
                          {"local_txmt", false},             {"##0x6f000001!local_txmt", false}};
    for (const auto& c : cases) EXPECT_EQ(assets.readNamed(kTxmt, c.name).has_value(), c.found) << c.name;
    assets.setLocalGroup(0x7F000001);
    EXPECT_TRUE(assets.readNamed(kTxmt, "local_txmt"));
    EXPECT_TRUE(assets.readNamed(kTxmt, "##0x6f000001!local_txmt"));
    EXPECT_TRUE(assets.read({kTxmt, 0xFFFFFFFF, keyOf(kTxmt, "local_txmt").instance, keyOf(kTxmt, "local_txmt").instanceHigh}));
    assets.useCharacterPackage({});
    EXPECT_FALSE(assets.localGroup);
    EXPECT_FALSE(assets.characterGroup);
    EXPECT_EQ(assets.coveringMaterial("", true), "wall_");
    EXPECT_EQ(assets.coveringMaterial("ABCDEF012", false), "floor_ABCDEF012");
}
