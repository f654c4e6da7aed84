/*
 * Writes small installs to disk, loads them through Assets and checks the meshes, materials,
 * textures, names and notes that SceneBuilder and Assets give back. Most tests fill package images
 * with the fixture helpers, write them, and only then construct Assets and a SceneBuilder on top
 * of it, so the content is in place before anything is looked up. Assets holds what is read from
 * the install and collects the notes on failures, while a builder keeps its own scene and caches.
 * Failures are expected as -1, null or empty results beside a note, not as exceptions. The
 * subdivision and joint limit tests work on plain data without an install.
 */
#include "formats/text_list.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/subdivision.hpp"
#include "support/package_builder.hpp"

#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace ts2::scene;
using namespace scenetest;

namespace {

// True if a note begins with the given text: rfind from position 0 can match only at the very
// start. The notes are held in a local so that begin and end belong to the same list.
bool hasNote(const Assets& assets, const std::string& start) {
    const auto notes = assets.notesSnapshot();
    return std::any_of(notes.begin(), notes.end(), [&](const std::string& n) { return n.rfind(start, 0) == 0; });
}

// An install with one good lamp and three faulty resources beside it: a texture with a gap in its
// levels, a model and a material. The constructor writes the package, so a test only has to pass
// install() to Assets.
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
        // 400 equal characters make the record worth compressing, which the damage below depends
        // on.
        models.put(keyOf(kTxmt, "badmaterial_txmt"),
                   material("badmaterial", "StandardMaterial", {{"stdMatDiffCoef", std::string(400, '1')}}));
        for (auto& r : models.resources)
            if (r.key == keyOf(kTxmt, "badmaterial_txmt")) {
                EXPECT_TRUE(r.compressed);
                // The first nine bytes, the compression header, stay intact, so the record still
                // looks compressed and the failure comes while unpacking. This has to happen
                // before write, which stores the bytes as they are here.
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
    // -1 stands for no material, so the alternative part adds nothing to the scene's material
    // list, which holds one entry.
    EXPECT_EQ(m.altParts[0].material, -1);
    ASSERT_EQ(builder.scene.materials.size(), 1u);
    const Image* t = builder.scene.textureAt(builder.scene.materials[0].texture);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 16u);
    EXPECT_EQ(t->compressedFormat, 8);
    EXPECT_EQ(t->compressedLevels.size(), 5u); // 16 down to 1
    // The name now comes in capitals. If the mesh cache told cases apart, or were not asked at
    // all, the mesh, material and texture counts after the loop would rise above 1.
    for (int i = 0; i < 200; ++i) {
        const int again = builder.modelMeshWithMaterials("LAMP", {}, nullptr, nullptr, false);
        builder.addInstance(again, "lamp", Transform::fromPositionYaw(static_cast<float>(i), 0, 0, 0),
                            instance_kind::object, 0);
    }
    EXPECT_EQ(builder.scene.instances.size(), 200u);
    EXPECT_EQ(builder.scene.meshes.size(), 1u);
    EXPECT_EQ(builder.scene.materials.size(), 1u);
    EXPECT_EQ(builder.scene.textures.size(), 1u);
    EXPECT_EQ(builder.missingModels, 0u);
    // A failed model gives mesh -1, which may be passed straight on: no instance is added, and the
    // caller must be ready for the null result.
    EXPECT_EQ(builder.addInstance(-1, "none", {}, instance_kind::plain, 0), nullptr);
    EXPECT_EQ(builder.scene.instances.size(), 200u);
}

TEST(SceneBuilder, BrokenModelAndMaterialAreNotedAndCached) {
    LampInstall install;
    Assets assets(install.install());
    SceneBuilder builder(assets);
    EXPECT_EQ(builder.modelMeshWithMaterials("badmodel", {}, nullptr, nullptr, false), -1);
    EXPECT_TRUE(hasNote(assets, "model badmodel: "));
    // The newest note also carries the reason for the failure, not just the model's name.
    EXPECT_NE(assets.notesSnapshot().back().find("element is not made of floats"), std::string::npos);
    EXPECT_EQ(builder.missingModels, 1u);
    EXPECT_EQ(builder.modelMeshWithMaterials("badmodel", {}, nullptr, nullptr, false), -1);
    EXPECT_EQ(builder.missingModels, 1u); // remembered, not tried again
    EXPECT_EQ(builder.materialFromTxmt("BadMaterial", false), -1);
    EXPECT_TRUE(hasNote(assets, "material BadMaterial: "));
    // The failure itself is cached as -1 under the lower-case name, while the note above keeps the
    // spelling of the caller.
    EXPECT_EQ(builder.materialCache.at("badmaterial"), -1);
    // Broken neighbours in the same package do not stop the lamp from building.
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
    // Counted after the first miss, so an equal count later shows that the second request, in
    // another case, added no note.
    const auto notesBefore = assets.notesSnapshot().size();
    EXPECT_EQ(builder.texture("MISSING"), -1);
    EXPECT_EQ(assets.notesSnapshot().size(), notesBefore);
    // The largest level's own resource is missing: the next level stands in, with one note.
    const int holes = builder.texture("holes");
    ASSERT_GE(holes, 0);
    EXPECT_EQ(builder.scene.textures[static_cast<std::size_t>(holes)].width, 4u);
    EXPECT_TRUE(hasNote(assets, "large mip holes_top_lifo not found"));
    // The size is that of the level standing in, 4, and not the 8 the texture was made with.
    EXPECT_EQ(assets.imageSize("holes"), (std::pair<std::uint32_t, std::uint32_t>{4, 4}));
    // An image added directly has no name. It still takes a place in textureNames(), as an empty
    // string, so that a texture's index is also the index of its name.
    Image direct;
    builder.addTexture(std::move(direct));
    const auto names = builder.textureNames();
    EXPECT_EQ(names.back(), "");
    EXPECT_EQ(names[static_cast<std::size_t>(a)], "lamp_shade");
    // The lamp texture has levels of 16, 8, 4, 2 and 1, so 4 by 4 can be served. No level measures
    // 3 by 3, and the result is then empty instead of a resampled picture.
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
    // Model and node names are both matched without regard to case, although the node was stored
    // as Seat_Node.
    const auto* placement = builder.nodeTransform("CHAIR", "seat_node");
    ASSERT_NE(placement, nullptr);
    // The matrix is stored row by row: elements 3, 7 and 11 hold the x, y and z of the move.
    EXPECT_EQ(placement->m[3], 1.0f);
    ASSERT_NE(builder.shapeNodeName("chair"), nullptr);
    EXPECT_EQ(*builder.shapeNodeName("chair"), "seat_node");
    // Nodes are kept per model, so a known node name under another model finds nothing.
    EXPECT_EQ(builder.nodeTransform("other", "seat_node"), nullptr);
    // The geometry is placed by the node: the first corner moved to (1, 2, 3).
    EXPECT_EQ(builder.scene.meshes[0].parts[0].positions[0], 1.0f);
    EXPECT_EQ(builder.scene.meshes[0].parts[0].pivot, (std::array<float, 3>{1, 2, 3}));
    const auto bounds = builder.modelBounds("chair");
    ASSERT_TRUE(bounds);
    // The bounds are the three lowest coordinates followed by the three highest. Index 5 is the
    // top in z: the node lifts the box by 3 and the box reaches one unit further, which gives 4.
    EXPECT_EQ((*bounds)[5], 4.0f);
    EXPECT_EQ(builder.scene.materials[0].diffuse[0], 0.5f);
}

TEST(SceneBuilder, AddMeshKeepsPartsWithTrianglesInKeyOrder) {
    LampInstall install;
    Assets assets(install.install());
    SceneBuilder builder(assets);
    // The key of each entry becomes the material of its part. The map is sorted by key, so 2 comes
    // before 5 although 5 was filled first.
    std::map<int, MeshPart> parts;
    parts[5].indices = {0, 1, 2};
    parts[2].indices = {0, 1, 2};
    // Merely naming the key creates an empty part, which addMesh has to leave out.
    parts[9];
    EXPECT_EQ(builder.addMesh("m", parts), 0);
    ASSERT_EQ(builder.scene.meshes[0].parts.size(), 2u);
    EXPECT_EQ(builder.scene.meshes[0].parts[0].material, 2);
    EXPECT_EQ(builder.scene.meshes[0].parts[1].material, 5);
    // With no triangles in any part there is no mesh to add: the result is -1 and the scene stays
    // as it was.
    EXPECT_EQ(builder.addMesh("none", {{1, MeshPart{}}}), -1);
    EXPECT_EQ(builder.scene.meshes.size(), 1u);
    MeshPart a, b;
    // The corners run counter-clockwise seen from above, which suits the normal pointing up. For
    // the normal pointing down addQuad has to turn the order round, or the triangles would face
    // away from their normal.
    const float corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
    addQuad(a, corners, up, uvs);
    addQuad(b, corners, down, uvs);
    // The quad becomes two triangles with six vertices of their own, so the indices simply count
    // up.
    EXPECT_EQ(a.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(a.positions[3 * 2], 1.0f);     // corner 2 third
    // Corner 1 has y = 0, so a 1 here shows that the second vertex is no longer corner 1.
    EXPECT_EQ(b.positions[3 * 1 + 1], 1.0f); // corner 2 second
    EXPECT_EQ(b.vertexCount(), 6u);
}

TEST(SceneBuilder, FourJobsOnOneAssets) {
    LampInstall install;
    Assets assets(install.install());
    // -2 is neither a mesh index nor the failure value -1, so an element that a job never wrote
    // would show up in the comparison.
    std::vector<int> meshes(4, -2);
    std::vector<std::thread> jobs;
    // j is captured by value because the loop moves on while the thread runs. Each job writes only
    // its own element of the vector, so the vector needs no lock.
    for (int j = 0; j < 4; ++j)
        jobs.emplace_back([&, j] {
            for (int round = 0; round < 5; ++round) {
                // A new builder in each round starts with empty caches, so the requests reach the
                // shared Assets again. The builder itself is not shared between threads.
                SceneBuilder builder(assets);
                meshes[static_cast<std::size_t>(j)] =
                    builder.modelMeshWithMaterials("lamp", {}, nullptr, nullptr, false);
                builder.texture("holes");
                // The id changes with the round, from 0x1234 to 0x1238, so one thread asks for new
                // ids while others may ask for the same ones.
                assets.slotNames(0x1234u + static_cast<std::uint32_t>(round));
                builder.materialFromTxmt("badmaterial", false);
            }
        });
    // The joins must come before the checks: they make the writes of the jobs visible here and end
    // the use of the locals captured by reference.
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
    // The corners are bound to joints 3, 5 and 3, so the edge from corner 0 to corner 1 joins two
    // different joints.
    part.boneIndices = {3, 255, 255, 255, 5, 255, 255, 255, 3, 255, 255, 255};
    part.boneWeights = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    subdivideMeshPart(part);
    // Three corners and one new vertex for each of the three edges make 6 vertices. The triangle
    // splits into four, which takes 12 indices.
    ASSERT_EQ(part.vertexCount(), 6u);
    EXPECT_EQ(part.indices.size(), 12u);
    // Boundary points keep their places; new vertices sit on the midpoints.
    EXPECT_EQ((std::vector<float>(part.positions.begin(), part.positions.begin() + 9)),
              (std::vector<float>{0, 0, 0, 2, 0, 0, 0, 2, 0}));
    EXPECT_EQ((std::vector<float>(part.positions.begin() + 9, part.positions.begin() + 12)),
              (std::vector<float>{1, 0, 0}));
    for (std::size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(part.normals[3 * i + 2], 1.0f);
    // Bytes 12 to 15 belong to vertex 3, the first new one, halfway between corners 0 and 1. It
    // takes over the joints of both, 3 and 5, with half the weight each.
    EXPECT_EQ((std::vector<std::uint8_t>(part.boneIndices.begin() + 12, part.boneIndices.begin() + 16)),
              (std::vector<std::uint8_t>{3, 5, 255, 255}));
    EXPECT_FLOAT_EQ(part.boneWeights[12], 0.5f);
    EXPECT_EQ(part.uvs.size(), 12u);
    MeshPart broken;
    broken.positions = {0, 0, 0};
    broken.normals = {0, 0, 1};
    // Index 1 points past the single vertex. A part with such an index must come back unchanged
    // rather than be read out of range.
    broken.indices = {0, 0, 1};
    const MeshPart before = broken;
    subdivideMeshPart(broken);
    EXPECT_EQ(broken.indices, before.indices);
}

TEST(Assets, ReadNamedPrefixesAndGroups) {
    FixtureInstall install;
    ts2::dbpf::PackageImage models;
    models.put(keyOf(kTxmt, "floor_txmt"), material("floor", "StandardMaterial", {}));
    // Stored in a group of its own, so the bare name does not find it until that group is made the
    // local one further down.
    models.put(keyOf(kTxmt, "local_txmt", 0x7F000001), material("local", "StandardMaterial", {}));
    models.put(keyOf(kTxmt, "##0x12", kGroup), material("plain", "StandardMaterial", {}));
    install.write(models);
    Assets assets(install.install());
    struct Case {
        const char* name;
        bool found;
    };
    // A name may start with one or two # signs, a hexadecimal group and an exclamation mark.
    // Digits that are not hexadecimal and a group beyond 32 bits, such as 0x100000000, make the
    // lookup fail. Without the exclamation mark, ##0x12 is an ordinary name.
    const Case cases[] = {{"##0x1c0532fa!floor_txmt", true},
                          {"#0x1c0532fa!floor_txmt", true},
                          {"floor_txmt", true},
                          {"##0xzz!floor_txmt", false},
                          {"##0x100000000!floor_txmt", false},
                          {"##0x12", true},
                          {"local_txmt", false},
                          {"##0x6f000001!local_txmt", false}};
    for (const auto& c : cases) EXPECT_EQ(assets.readNamed(kTxmt, c.name).has_value(), c.found) << c.name;
    assets.setLocalGroup(0x7F000001);
    EXPECT_TRUE(assets.readNamed(kTxmt, "local_txmt"));
    // The prefix says 0x6f000001 but the resource lies in group 0x7F000001. The same name failed
    // in the table above, so it is the local group that makes it resolve.
    EXPECT_TRUE(assets.readNamed(kTxmt, "##0x6f000001!local_txmt"));
    // Group 0xFFFFFFFF in a key stands for the local group in the same way.
    EXPECT_TRUE(
        assets.read({kTxmt, 0xFFFFFFFF, keyOf(kTxmt, "local_txmt").instance, keyOf(kTxmt, "local_txmt").instanceHigh}));
    // An empty argument clears both groups, so names no longer resolve through the previous local
    // group.
    assets.useCharacterPackage({});
    EXPECT_FALSE(assets.localGroup);
    EXPECT_FALSE(assets.characterGroup);
    // Only the prefix is put in front: the name is neither checked nor changed, and an empty one
    // leaves just the prefix.
    EXPECT_EQ(assets.coveringMaterial("", true), "wall_");
    EXPECT_EQ(assets.coveringMaterial("ABCDEF012", false), "floor_ABCDEF012");
}

namespace {

// Builds the bytes of an object definition: 64 zero bytes, then 21 words of 16 bits. Word 14, at
// byte 92, takes the object's id and word 20, at byte 104, the instance of its slot list. An id
// such as 0x1234 fits into the one word, so the rest can stay zero.
Bytes objectDefinition(std::uint16_t guidLow, std::uint16_t slotList) {
    Bytes out(64, std::byte{0});
    std::vector<std::uint16_t> words(21, 0);
    words[14] = guidLow;
    words[20] = slotList;
    for (const auto w : words) ts2::appendU16(out, w);
    return out;
}

// Builds a slot list of the given kinds and name indices. After 64 zero bytes come four words, the
// last being the number of entries, and then 78 bytes for each entry. The fields have no tags, so
// their order and widths alone decide what is read: one field too many or too few would shift all
// the entries that follow.
Bytes slotList(const std::vector<std::pair<std::uint16_t, std::int32_t>>& entries) {
    Bytes out(64, std::byte{0});
    for (const auto w : {0x534C4F54u, 70u, 0u, static_cast<std::uint32_t>(entries.size())}) ts2::appendU32(out, w);
    for (const auto& [kind, name] : entries) {
        ts2::appendU16(out, kind);
        for (int i = 0; i < 7; ++i) ts2::appendU32(out, 0); // x, y, z, three words, flags
        ts2::appendI32(out, name);
        for (float f : {1.0f, 1.0f, 1.0f}) ts2::appendF32(out, f);
        for (int i = 0; i < 2; ++i) ts2::appendU32(out, 0);
        ts2::appendF32(out, 0.1875f);
        ts2::appendU32(out, 0);
        ts2::appendI32(out, -2);
        ts2::appendU32(out, 16);
        ts2::appendI32(out, -1);
        ts2::appendI32(out, -1);
    }
    return out;
}

} // namespace

TEST(Assets, SlotNamesOfContainerSlots) {
    FixtureInstall install;
    constexpr std::uint32_t group = 0x7F00AAAA;
    ts2::dbpf::PackageImage objects;
    // The definition points to slot list 0x2000, which is looked up in the object's own group. The
    // group therefore has to be the same in all three resources.
    objects.put({0x4F424A44, group, 0x41A7, 0}, objectDefinition(0x1234, 0x2000));
    // The entry of kind 3 is passed over. The other three keep their places: index 1 counts from 0
    // and gives seat_b, while -1 and 5, which is past the two names, give empty strings.
    objects.put({0x534C4F54, group, 0x2000, 0}, slotList({{0, 1}, {3, 0}, {0, -1}, {0, 5}}));
    ts2::str::TextList names;
    names.entries = {{1, "seat_a", ""}, {1, "seat_b", ""}};
    objects.put({0x53545223, group, 0x90, 0}, ts2::str::writeTextList(names));
    install.write({}, objects);
    Assets assets(install.install());
    EXPECT_EQ(assets.objectGroup(0x1234), group);
    EXPECT_EQ(assets.slotNames(0x1234), (std::vector<std::string>{"seat_b", "", ""}));
    EXPECT_EQ(assets.slotName(0x1234, 0), "seat_b");
    // A slot number past the end gives an empty name, just like a slot without one.
    EXPECT_EQ(assets.slotName(0x1234, 7), "");
    EXPECT_TRUE(assets.slotNames(0x9999).empty());
    EXPECT_EQ(assets.textList(group, 0x90).size(), 2u);
    EXPECT_EQ(assets.textAt(group, 0x90, 1), "seat_b");
    // Here a missing entry gives no value at all, so it can be told apart from an empty text.
    EXPECT_FALSE(assets.textAt(group, 0x90, 2));
}

TEST(SceneBuilder, JointsAreLimitedTo255) {
    std::vector<MeshJoint> joints;
    // Joint numbers are stored in one byte and 255 marks an unused slot, so 0 to 254 are left for
    // real joints. The loop takes up all of them.
    for (int i = 0; i < 255; ++i) EXPECT_EQ(addJoint("j" + std::to_string(i), {}, {}, {}, joints), i);
    EXPECT_EQ(addJoint("j3", {}, {}, {}, joints), 3); // found again
    EXPECT_EQ(addJoint("one too many", {}, {}, {}, joints), -1);
    MeshPart part;
    part.positions = {0, 0, 0, 1, 1, 1};
    // The list is full, so the new joint cannot be added. The part must stay unbound, not half
    // filled.
    EXPECT_FALSE(bindToJoint("another", {}, joints, part));
    EXPECT_TRUE(part.boneIndices.empty());
    std::vector<MeshJoint> few;
    EXPECT_TRUE(bindToJoint("hand", {}, few, part));
    // Four slots for each of the two vertices: joint 0 first, the others unused.
    EXPECT_EQ(part.boneIndices, (std::vector<std::uint8_t>{0, 255, 255, 255, 0, 255, 255, 255}));
}

TEST(SceneBuilder, ModelWithJointsPosesTheNodes) {
    FixtureInstall install;
    ts2::dbpf::PackageImage models;
    putModel(models, "drawer", {box("front", "plain")}, "Drawer_Node", {0, 0, 1});
    models.put(keyOf(kTxmt, "plain_txmt"), material("plain", "StandardMaterial", {}));
    install.write(models);
    Assets assets(install.install());
    SceneBuilder builder(assets);
    std::string key;
    // A quaternion and its negative describe the same rotation, so (0, 0, 0, -1) means no turn.
    // With the node's own position this pose changes nothing, and the key and mesh must be those
    // of the plain model.
    const JointPose rest{"drawer_node", {0, 0, 1}, {0, 0, 0, -1}};
    const int plain = builder.modelWithJoints("drawer", {}, &rest, 1, key);
    EXPECT_EQ(key, "drawer");
    EXPECT_EQ(plain, builder.modelMeshWithMaterials("drawer", {}, nullptr, nullptr, false));
    const JointPose open{"Drawer_Node", {0, 0.5f, 1}, {0, 0, 0, 1}};
    const int posed = builder.modelWithJoints("drawer", {}, &open, 1, key);
    EXPECT_NE(posed, plain);
    // A changed pose gets a key of its own, made of the model, the node in lower case and its
    // matrix row by row: 1,0,0,0 and then 0,1,0,0.5, where 0.5 is the move in y. Two different
    // poses therefore never share a cached mesh by mistake.
    EXPECT_EQ(key.rfind("drawer|joints|drawer_node,1,0,0,0,0,1,0,0.5,", 0), 0u) << key;
    // The posed node is stored under the long key, so the plain model's node keeps its rest place.
    const auto* node = builder.nodeTransform(key, "drawer_node");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m[7], 0.5f);
    EXPECT_EQ(builder.scene.meshes[static_cast<std::size_t>(posed)].parts[0].positions[1], 0.5f);
    // A position that is not a number is ignored, and the model falls back to its unposed mesh.
    const JointPose broken{"drawer_node", {std::nanf(""), 0, 0}, {0, 0, 0, 1}};
    EXPECT_EQ(builder.modelWithJoints("drawer", {}, &broken, 1, key), plain);
}

TEST(SceneBuilder, CyclicNodeTreeIsWalkedOnce) {
    FixtureInstall install;
    ts2::dbpf::PackageImage models;
    putModel(models, "loop", {box("body", "plain")}, "Loop_Node", {0, 0, 2});
    // Swaps the node record for one built with the extra flag set, keeping its key. The loop must
    // run before write, or the package would hold the ordinary tree.
    for (auto& r : models.resources)
        if (r.key == keyOf(kCres, "loop_cres")) r = {r.key, resourceNode("loop", "Loop_Node", {0, 0, 2}, true)};
    models.put(keyOf(kTxmt, "plain_txmt"), material("plain", "StandardMaterial", {}));
    // A face index past the vertices: that group is left out.
    Group bad = box("bad", "plain");
    // A box has six vertices, so 0 to 5 are the valid indices.
    bad.indices.back() = 99;
    putModel(models, "badfaces", {bad, box("good", "plain")});
    install.write(models);
    Assets assets(install.install());
    SceneBuilder builder(assets);
    const int mesh = builder.modelMeshWithMaterials("loop", {}, nullptr, nullptr, false);
    ASSERT_GE(mesh, 0);
    EXPECT_EQ(builder.scene.meshes[static_cast<std::size_t>(mesh)].parts.size(), 1u);
    // The node moves by 2 in z. A second pass through it would have added another part or moved
    // the geometry to 4.
    EXPECT_EQ(builder.scene.meshes[static_cast<std::size_t>(mesh)].parts[0].positions[2], 2.0f);
    const int faces = builder.modelMeshWithMaterials("badfaces", {}, nullptr, nullptr, false);
    ASSERT_GE(faces, 0);
    ASSERT_EQ(builder.scene.meshes[static_cast<std::size_t>(faces)].parts.size(), 1u);
    EXPECT_EQ(builder.scene.meshes[static_cast<std::size_t>(faces)].parts[0].name, "good");
}

namespace {

// A value of kind 7 carries children, and one of kind 6, as in textValue, carries text. The kind
// must match the member that is filled.
sg::RecordValue listValue(std::string name, std::vector<sg::RecordValue> children) {
    sg::RecordValue v;
    v.kind = 7;
    v.name = std::move(name);
    v.children = std::move(children);
    return v;
}

sg::RecordValue textValue(std::string name, std::string text) {
    sg::RecordValue v;
    v.kind = 6;
    v.name = std::move(name);
    v.text = std::move(text);
    return v;
}

} // namespace

TEST(Assets, RecolourablePartsFromTheDesignList) {
    FixtureInstall install;
    ts2::dbpf::PackageImage models;
    putModel(models, "sofa", {box("cushion", "plain")});
    sg::GeometryNodeBlock node;
    node.header = header("cGeometryNode", 12, kGmnd);
    node.graph = graphPart("sofa");
    node.resource = resourcePart("sofa_gmnd");
    const auto dataList = [](sg::RecordValue root) {
        sg::DataListBlock b;
        b.header = header("cDataListExtension", 1, 0x6A836D56);
        b.extension = header("cExtension", 3);
        b.root = std::move(root);
        return b;
    };
    sg::Record r;
    r.versioned = true;
    // The link to the geometry is set again because the whole record is replaced below.
    r.links = {keyOf(kGmdc, "sofa_gmdc")};
    // The types run parallel to the blocks: one geometry node, then the two data lists.
    r.blockTypes = {kGmnd, 0x6A836D56, 0x6A836D56};
    // The first list names the parts that may be recoloured, the second gives the model for a
    // part. Names are compared without case, so CUSHION is a repeat of cushion and comes out once.
    // Shadow_Box and legs have no model in the second list and do not come out at all.
    r.blocks = {node,
                dataList(listValue("tsDesignModeEnabled",
                                   {textValue("Shadow_Box", ""), textValue("cushion", ""), textValue("CUSHION", ""),
                                    textValue("frame", ""), textValue("legs", "")})),
                dataList(listValue("tsMaterialsMeshName",
                                   {textValue("Cushion", "Sofa_CRES"), textValue("frame", "sofaframe")}))};
    for (auto& res : models.resources)
        if (res.key == keyOf(kGmnd, "sofa_gmnd")) res = {res.key, sg::writeRecord(r)};
    install.write(models);
    Assets assets(install.install());
    const auto parts = assets.recolourableParts("sofa");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].part, "cushion");
    EXPECT_EQ(parts[0].model, "Sofa_CRES");
    EXPECT_EQ(parts[1].part, "frame");
    // A model name without the ending gets _cres added, while Sofa_CRES already has it and keeps
    // its spelling.
    EXPECT_EQ(parts[1].model, "sofaframe_cres");
    EXPECT_TRUE(assets.recolourableParts("nosuchmodel").empty());
}

TEST(SceneBuilder, MirrorPlaneOfAViewerNode) {
    FixtureInstall install;
    ts2::dbpf::PackageImage models;
    putModel(models, "mirror", {box("glass", "plain")});
    models.put(keyOf(kTxmt, "plain_txmt"), material("plain", "StandardMaterial", {}));
    // Root -> shape reference (1, at z = 2) and a viewer node (2) whose plane z = 1 names node 1.
    sg::Record r;
    r.versioned = true;
    r.links = {keyOf(kShpe, "mirror_shpe")};
    sg::ResourceNodeBlock root;
    root.header = header("cResourceNode", 7, kCres);
    root.hasResource = 1;
    root.resource = resourcePart("mirror_cres");
    // The last number of each child is the position of its block in r.blocks, where the root is 0,
    // the shape 1 and the viewer 2.
    root.composition = {header("cCompositionTreeNode", 11), graphPart(""), {{1, 0, 1}, {1, 0, 2}}};
    sg::ShapeRefBlock shape;
    shape.renderable.header = header("cShapeRefNode", 21, 0x65245517);
    shape.renderable.renderable = header("cRenderableNode", 5);
    shape.renderable.bounded = header("cBoundedNode", 5);
    shape.renderable.transform = transformBlock("mirror", {0, 0, 2}, {});
    shape.shapeRefs = {{0, 0, 0}};
    shape.u32Value = 0xFFFFFFFF;
    sg::ViewerRefBlock viewer;
    viewer.header = header("cViewerRefNodeRecursive", 1, 0x0C152B8E);
    viewer.base = header("cViewerRefNodeBase", 5);
    viewer.renderable = header("cRenderableNode", 5);
    viewer.bounded = header("cBoundedNode", 5);
    viewer.transform = transformBlock("reflection", {0, 0, 0}, {});
    // Three single bytes come first, so the node number starts at byte 3 and the plane at byte 7,
    // with no padding between them. The rest is filled with zeros up to 64 bytes.
    Bytes plane{std::byte{1}, std::byte{0}, std::byte{0}};
    ts2::appendU32(plane, 1);
    for (float f : {0.0f, 0.0f, 1.0f, -1.0f}) ts2::appendF32(plane, f);
    plane.resize(64, std::byte{0});
    viewer.fixed = plane;
    r.blockTypes = {kCres, 0x65245517, 0x0C152B8E};
    r.blocks = {root, shape, viewer};
    for (auto& res : models.resources)
        if (res.key == keyOf(kCres, "mirror_cres")) res = {res.key, sg::writeRecord(r)};
    install.write(models);
    Assets assets(install.install());
    SceneBuilder builder(assets);
    const int mesh = builder.modelMeshWithMaterials("mirror", {}, nullptr, nullptr, false);
    ASSERT_GE(mesh, 0);
    const auto& part = builder.scene.meshes[static_cast<std::size_t>(mesh)].parts[0];
    ASSERT_TRUE(part.mirrorPlane);
    // The plane z = 1 is given in the space of node 1, which sits at z = 2. In the model it lies
    // at z = 3, and with the normal (0, 0, 1) the last number is -3.
    EXPECT_EQ(*part.mirrorPlane, (std::array<float, 4>{0, 0, 1, -3}));
}

TEST(Assets, CoveringPicturesAndSkinPackages) {
    FixtureInstall install;
    ts2::dbpf::PackageImage models;
    putTexture(models, "brick", 8, {150, 40, 30, 255});
    models.put(keyOf(kTxmt, "wall_redbrick_txmt"),
               material("wall_redbrick", "Wallpaper", {{"stdMatBaseTextureName", "brick"}}));
    install.write(models);
    ts2::dbpf::PackageImage skins;
    skins.put({kTxmt, 0x7F001234, 0x10, 0}, material("skin_a", "SimSkin", {}));
    skins.put({kTxmt, 0x7F001234, 0x11, 0}, material("skin_b", "SimSkin", {}));
    writeImage(install.res() / "Catalog" / "Skins" / "Skins.package", skins);
    Assets assets(install.install());
    // The name is turned into wall_redbrick, that material names the texture brick, and its
    // picture comes back, 8 wide.
    const auto picture = assets.coveringPicture("redbrick", true);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 8u);
    EXPECT_FALSE(assets.coveringPicture("redbrick", false)); // floor_redbrick has no definition
    ASSERT_EQ(assets.skinPackagePaths.size(), 1u);
    EXPECT_EQ(assets.skinPackageProducts, std::vector<std::uint32_t>{1}); // the base game
    ASSERT_EQ(assets.skinPackages().size(), 1u);
    std::vector<std::uint32_t> instances;
    // The callback gets the link along with the bytes, which is how the two skins can be told
    // apart.
    assets.forEachSkinResourceWithLink(
        kTxmt, [&](const ts2::scenegraph::Link& link, const Bytes&) { instances.push_back(link.instance); });
    EXPECT_EQ(instances, (std::vector<std::uint32_t>{0x10, 0x11}));
    EXPECT_TRUE(assets.readSkin({kTxmt, 0x7F001234, 0x11, 0}));
    EXPECT_FALSE(assets.readSkin({kTxmt, 0xFFFFFFFF, 0x11, 0})); // the local group goes to the main index
}

// A stuff pack keeps its objects in Res/StuffPack/Objects but its models, patterns and skins in
// Res, as every product does: they are found from the Res folder above its object package.
TEST(Assets, StuffPackModelsPatternsAndSkinsLieInItsResFolder) {
    FixtureInstall install;
    // The base install is left empty, so what is found below can only come from the pack.
    install.write({});
    const auto res = install.install() / "Stuff Pack 8" / "TSData" / "Res";
    writeImage(res / "StuffPack" / "Objects" / "spobjects.package", {});
    // Its sound settings file tells which pack it is.
    std::filesystem::create_directories(res.parent_path() / "Sys");
    ts2::test::writeFile(res.parent_path() / "Sys" / "TSAudioPackedSP8.ini", ts2::test::bytesOf("; sounds\n"));
    ts2::dbpf::PackageImage models;
    putModel(models, "spvase", {box("body", "spvase_glaze")});
    models.put(keyOf(kTxmt, "spvase_glaze_txmt"), material("spvase_glaze", "StandardMaterial", {}));
    writeImage(res / "3D" / "sp_models.package", models);
    ts2::dbpf::PackageImage patterns;
    // Kept in a variable because the same key is needed again to look the pattern up in the index.
    const ts2::dbpf::ResourceKey pattern{kTxmt, 0x1C0532FA, 0x5150, 0};
    patterns.put(pattern, material("sp_wall", "Wallpaper", {}));
    writeImage(res / "Catalog" / "Patterns" / "sp_patterns.package", patterns);
    ts2::dbpf::PackageImage skins;
    skins.put({kTxmt, 0x7F001234, 0x10, 0}, material("skin_sp", "SimSkin", {}));
    writeImage(res / "Catalog" / "Skins" / "Skins.package", skins);

    Assets assets(install.install());
    SceneBuilder builder(assets);
    const int mesh = builder.modelMeshWithMaterials("spvase", {}, nullptr, nullptr, false);
    ASSERT_EQ(mesh, 0);
    EXPECT_EQ(builder.scene.meshes[0].parts.size(), 1u);
    EXPECT_EQ(builder.scene.materials.size(), 1u);
    EXPECT_EQ(builder.missingModels, 0u);
    EXPECT_NE(assets.patternIndex.find(pattern), nullptr);
    // Exactly one path: the pack's skin file is found, and found only once.
    ASSERT_EQ(assets.skinPackagePaths.size(), 1u);
    EXPECT_EQ(assets.skinPackagePaths[0], res / "Catalog" / "Skins" / "Skins.package");
    EXPECT_EQ(assets.skinPackages(), std::vector<std::filesystem::path>{res / "Catalog" / "Skins" / "Skins.package"});
}
