/*
 * Follows a frame's drawing data on the CPU, without a GPU: a camera becomes a view, instances and
 * meshes are culled and sorted into draw lists, a list item becomes a block of shader values, and
 * like items are grouped into instanced draws. Mesh packing and the choice of shader and texture
 * slots are tested beside that path. List items point at the scene state's materials, so those
 * must not be resized between building the lists and reading them.
 */
#include "render/draw_lists.hpp"
#include "support/render_state_only.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ts2;
using namespace ts2::render;

using State = test::StateOnly;

// Answers the resource questions from plain members: texture indices below the count exist,
// environment cubes and further light maps don't.
class Resources : public ResourceQuery {
public:
    std::vector<MeshGpu> meshes;
    int textures = 0;
    const std::vector<MeshGpu>& meshTable() const override { return meshes; }
    bool hasTexture(int i) const override { return i >= 0 && i < textures; }
    bool hasEnvironmentCube(int) const override { return false; }
    bool hasNextLightMap(int) const override { return false; }
    float lightBlend() const override { return 1; }
    bool hasMesh(unsigned) const override { return true; }
};

PartGpu partAt(float x, int32_t material, uint64_t index) {
    PartGpu p;
    p.material = material;
    p.part = index;
    p.indexCount = 3;
    p.boundsMin = {x - 0.5f, -0.5f, -0.5f};
    p.boundsMax = {x + 0.5f, 0.5f, 0.5f};
    p.boundsFinite = true;
    p.inMeshBounds = true;
    return p;
}

MeshGpu meshOf(std::vector<PartGpu> parts) {
    MeshGpu m;
    m.parts = std::move(parts);
    m.hasBounds = true;
    // The box starts inside out, so the first part sets both ends; parts at x 0 and 40 give -0.5
    // to 40.5. A mesh without parts keeps the inverted box.
    m.boundsMin = {1e9f, 1e9f, 1e9f};
    m.boundsMax = {-1e9f, -1e9f, -1e9f};
    for (const auto& p : m.parts)
        for (int c = 0; c < 3; ++c) {
            m.boundsMin[size_t(c)] = std::min(m.boundsMin[size_t(c)], p.boundsMin[size_t(c)]);
            m.boundsMax[size_t(c)] = std::max(m.boundsMax[size_t(c)], p.boundsMax[size_t(c)]);
        }
    return m;
}

// The eye sits at y -10 and looks along +y: a larger y is farther away, and x runs sideways.
Camera frontCamera() {
    Camera c;
    c.eye = {0, -10, 0};
    c.target = {0, 0, 0};
    c.far = 100;
    return c;
}

TEST(View, AspectNearAndDepthDirection) {
    Camera cam = frontCamera();
    cam.near = 0;
    cam.far = 500;
    // A height of 0 can't give a ratio, so aspect falls back to 1, and a near distance of 0 is
    // raised to 0.05.
    const View v = viewFor(cam, 100, 0);
    EXPECT_FLOAT_EQ(v.aspect, 1.0f);
    EXPECT_FLOAT_EQ(v.near, 0.05f);
    // Multiplies the point (0, y, 0, 1) by the third and fourth matrix rows and divides z by w.
    // Depth runs backwards, from 1 at the near plane to 0 at the far one.
    auto depthAt = [&](float y) {
        auto const& m = v.viewProjection;
        float const z = m[8] * 0 + m[9] * y + m[10] * 0 + m[11];
        float const w = m[12] * 0 + m[13] * y + m[14] * 0 + m[15];
        return z / w;
    };
    EXPECT_NEAR(depthAt(-10 + 0.05f), 1.0f, 1e-3f);  // near plane
    EXPECT_NEAR(depthAt(-10 + 500.0f), 0.0f, 1e-3f); // far plane
    Camera wide = frontCamera();
    wide.horizontalFov = 1.0f;
    // tan(v/2) is tan(h/2) divided by the aspect: with h = 1 and 200 by 100, v comes to about
    // 0.533.
    EXPECT_NEAR(viewFor(wide, 200, 100).verticalFov, 2 * std::atan(std::tan(0.5f) / 2), 1e-6f);
    Camera ortho = frontCamera();
    ortho.orthoLeft = ortho.orthoRight = 1; // equal: perspective
    // Element 13 carries y into w. A 1 there means w grows with distance, which is perspective.
    EXPECT_FLOAT_EQ(viewFor(ortho, 10, 10).viewProjection[13], 1.0f);
}

TEST(View, BoxOutside) {
    const View v = viewFor(frontCamera(), 100, 100);
    const float inMin[3] = {-1, -1, -1}, inMax[3] = {1, 1, 1};
    const float behindMin[3] = {-1, -30, -1}, behindMax[3] = {1, -20, 1};
    const float sideMin[3] = {50, -1, -1}, sideMax[3] = {60, 1, 1};
    EXPECT_FALSE(boxOutside(v.viewProjection.data(), inMin, inMax));
    EXPECT_TRUE(boxOutside(v.viewProjection.data(), behindMin, behindMax));
    EXPECT_TRUE(boxOutside(v.viewProjection.data(), sideMin, sideMax));
}

// Scene state, resources and view for one test. view is made from cam at construction, so cam must
// stay declared before it, and a later change to cam doesn't reach view.
struct Fixture {
    State st;
    Resources res;
    Camera cam = frontCamera();
    View view = viewFor(cam, 100, 100);
    DrawLists lists;

    void build() { buildDrawLists(DrawInputs{st, res, view, true}, lists); }
    // The bone and morph arrays run parallel to instances and get an entry for each; offset -1
    // with count 0 means none. m[3] is the x shift.
    void addInstance(int32_t mesh, float x = 0) {
        scene::Instance inst;
        inst.mesh = mesh;
        inst.placement.m[3] = x;
        st.instances.push_back(inst);
        st.boneOffsets.push_back(-1);
        st.boneCounts.push_back(0);
        st.morphOffsets.push_back(-1);
        st.morphCounts.push_back(0);
    }
};

TEST(DrawLists, CullingShownBytesAndOverrides) {
    Fixture f;
    f.st.materials.resize(2);
    // One mesh straddling the view's edge: one part inside, one far to the side.
    f.res.meshes.push_back(meshOf({partAt(0, 0, 0), partAt(40, 0, 1)}));
    f.addInstance(0);
    f.addInstance(0, 200); // wholly outside
    f.addInstance(5);      // no such mesh
    f.addInstance(0);
    // Byte 0 hides instance 3. Instance 0 is then the one left, and its part at x = 40 is culled
    // by itself although the mesh box reaches into view.
    f.st.shownInstances = {1, 1, 1, 0};
    f.build();
    ASSERT_EQ(f.lists.opaque.size(), 1u);
    EXPECT_EQ(f.lists.opaque[0].part->part, 0u);

    f.st.shownInstances.clear();
    // With the bytes cleared, instance 3 shows again. Entry -2 keeps instance 0's part out, and
    // entry 1 gives instance 3 material 1 instead of 0.
    f.st.instanceLists = {{-2}, {}, {}, {1}};
    f.build();
    ASSERT_EQ(f.lists.opaque.size(), 1u);
    EXPECT_EQ(f.lists.opaque[0].instanceIndex, 3u);
    EXPECT_EQ(f.lists.opaque[0].material, &f.st.materials[1]);

    f.st.worldShown = false;
    f.build();
    EXPECT_TRUE(f.lists.opaque.empty());
}

TEST(DrawLists, BlendedItemsSortByKeyThenDepth) {
    Fixture f;
    f.st.materials.resize(3);
    f.st.materials[0].blendMode = 2;
    f.st.materials[1].blendMode = 2;
    f.st.materials[1].drawOrder = -1;
    f.st.materials[2].blendMode = 3; // alpha-tested blend: the unsorted list
    f.res.meshes.push_back(meshOf({partAt(0, 0, 0)}));
    f.res.meshes.push_back(meshOf({partAt(0, 1, 0)}));
    f.res.meshes.push_back(meshOf({partAt(0, 2, 0)}));
    f.addInstance(0, 0);
    // m[7] is the y shift, so instance 0 stands 15 from the eye and instance 1 stands 10.
    f.st.instances.back().placement.m[7] = 5; // farther
    f.addInstance(0, 0);
    f.addInstance(1, 0);
    f.addInstance(2, 0);
    f.build();
    // Blending needs the far surface drawn first, but the material's draw order outranks distance:
    // instance 2 leads though it is nearer than instance 0.
    ASSERT_EQ(f.lists.sortedBlended.size(), 3u);
    EXPECT_EQ(f.lists.sortedBlended[0].instanceIndex, 2u); // key -1 first
    EXPECT_EQ(f.lists.sortedBlended[1].instanceIndex, 0u); // then far before near
    EXPECT_EQ(f.lists.sortedBlended[2].instanceIndex, 1u);
    EXPECT_EQ(f.lists.unsortedBlended.size(), 1u);
}

TEST(DrawLists, FadingOpaqueItemsGoBlendedWithAPrepassExceptBooks) {
    Fixture f;
    f.st.materials.resize(2);
    f.st.materials[0].drawOrder = 2;
    f.st.materials[1].name = "bookshelf";
    f.res.meshes.push_back(meshOf({partAt(0, 0, 0)}));
    f.res.meshes.push_back(meshOf({partAt(0, 1, 0)}));
    f.addInstance(0);
    f.st.instances.back().tint = std::array<float, 4>{1, 1, 1, 0.5f};
    f.addInstance(1);
    f.st.instances.back().tint = std::array<float, 4>{1, 1, 1, 0.5f};
    f.build();
    ASSERT_EQ(f.lists.sortedBlended.size(), 2u);
    // Draw order 2 gives the first material key 19 and puts it last, so index 0 is the bookshelf,
    // the one without a prepass.
    EXPECT_EQ(f.lists.sortedBlended[1].key, 19);
    EXPECT_TRUE(needsDepthPrepass(f.lists.sortedBlended[1]));
    EXPECT_FALSE(needsDepthPrepass(f.lists.sortedBlended[0]));
}

TEST(DrawLists, OpaqueListSortsByMaterialForFewerBinds) {
    Fixture f;
    f.st.materials.resize(3);
    // Parts come with materials 2, 0, 1 and must leave the sort as 0, 1, 2.
    f.res.meshes.push_back(meshOf({partAt(0, 2, 0), partAt(0, 0, 1), partAt(0, 1, 2)}));
    f.addInstance(0);
    f.build();
    ASSERT_EQ(f.lists.opaque.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(f.lists.opaque[i].material, &f.st.materials[i]);
}

TEST(DrawRecords, UnlitTexturedAndLitFields) {
    Fixture f;
    f.res.textures = 1;
    f.st.materials.resize(1);
    auto& m = f.st.materials[0];
    m.texture = 0;
    m.unlit = true;
    m.blendMode = 1;
    m.alphaCutoff = 0.25f;
    f.res.meshes.push_back(meshOf({partAt(0, 0, 0)}));
    f.addInstance(0);
    f.build();
    ASSERT_EQ(f.lists.opaque.size(), 1u);
    DrawRecord rec;
    buildDrawRecord(DrawInputs{f.st, f.res, f.view, true}, f.lists.opaque[0], 0, rec);
    EXPECT_FLOAT_EQ(rec.getFloat(inFragment(draw_fragment::hasBase)), 1.0f);
    EXPECT_FLOAT_EQ(rec.getFloat(inFragment(draw_fragment::alphaCutoff)), 0.25f);
    EXPECT_FLOAT_EQ(rec.getFloat(inFragment(draw_fragment::unlit)), 1.0f);
    EXPECT_EQ(rec.textures[0].kind, 1);
    EXPECT_EQ(rec.textures[5].kind, 2); // the black cube stands in for a missing environment
    EXPECT_FLOAT_EQ(rec.getFloat(draw_vertex::lightingMode), 0.0f); // no lights without lighting
    EXPECT_FLOAT_EQ(rec.getFloat(draw_vertex::model + 60), 1.0f);   // model row 3

    // An object (kind 1) with a lighting record of two lights.
    scene::ObjectLighting light;
    light.ambient = {0.1f, 0.2f, 0.3f};
    light.lights.resize(2);
    light.lights[1].local = true;
    light.lights[1].radius = 3;
    light.lights[1].color = {1, 0.5f, 0.25f};
    f.st.objectLightings.push_back(light);
    f.st.instances[0].kind = scene::instance_kind::object;
    f.st.instances[0].lightingIndex = 0;
    f.st.instances[0].mark = 1;
    // The list isn't rebuilt: its item points at this material, so the record built next sees the
    // change.
    m.unlit = false;
    buildDrawRecord(DrawInputs{f.st, f.res, f.view, true}, f.lists.opaque[0], 0, rec);
    EXPECT_FLOAT_EQ(rec.getFloat(draw_vertex::ambient), 1.1f); // marked: one brighter
    EXPECT_FLOAT_EQ(rec.getFloat(draw_vertex::lightingMode), 1.0f);
    // Skips one light by its stride and three floats by 12 bytes; the fourth holds the radius
    // squared, 3 * 3 = 9.
    EXPECT_FLOAT_EQ(rec.getFloat(draw_vertex::lightDirection + 12 + draw_vertex::lightStride), 9.0f);
    EXPECT_FLOAT_EQ(rec.getFloat(draw_vertex::lightColor + draw_vertex::lightStride + 4), 0.5f);
}

TEST(DrawRecords, LightBlockCapsCastersAndAreas) {
    State st;
    // 20 casters and 40 areas are more than the block takes, so the counts stop at 16 and 32. The
    // second argument of buildLightBlock is a further limit: 30 changes nothing, 2 lowers the
    // casters to 2.
    st.groundLight.actors.resize(20);
    st.hiddenImposterAreas.resize(40, {1, 2, 3, 4});
    FrameLightBlock block;
    buildLightBlock(st, 30, block);
    EXPECT_FLOAT_EQ(block.getFloat(frame_light::casterCount), 16.0f);
    EXPECT_FLOAT_EQ(block.getFloat(frame_light::hiddenAreaCount), 32.0f);
    // The values fit a grid of 4 by 4 cells: 5 is column 1 of row 1, hence 1/4 both ways.
    EXPECT_FLOAT_EQ(block.getFloat(frame_light::casterCell + 16 * 5), 0.25f); // cell x of caster 5
    EXPECT_FLOAT_EQ(block.getFloat(frame_light::casterCell + 16 * 5 + 4), 0.25f);
    buildLightBlock(st, 2, block);
    EXPECT_FLOAT_EQ(block.getFloat(frame_light::casterCount), 2.0f);
}

TEST(MeshPacking, PartsBoxesSkinAndPlanes) {
    scene::Mesh mesh;
    mesh.namePairs = {{"a", "b"}};
    scene::MeshPart bad;
    bad.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Index 3 points past the three vertices, so this part is dropped whole. The others keep their
    // source numbers, hence part 1 comes first.
    bad.indices = {0, 1, 3};
    scene::MeshPart quad;
    quad.material = 0;
    quad.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    quad.indices = {0, 1, 2, 0, 2, 3};
    scene::MeshPart skinned = quad;
    skinned.material = 7; // out of range
    skinned.boneIndices.assign(16, 0);
    skinned.boneWeights.assign(16, 0.25f);
    // Eight morph slots per vertex, with 255 marking an unused one, so entry 8 is the first slot
    // of vertex 1.
    skinned.morphIds.assign(32, 255);
    skinned.morphIds[8] = 0; // vertex 1 has one morph slot
    skinned.morphPositions.assign(96, 0.5f);
    skinned.morphNormals.assign(96, 0.0f);
    scene::MeshPart notSkinned = quad;
    notSkinned.boneIndices.assign(16, 0);
    // One weight short of the 16 that four vertices need: the part is still packed, but as
    // unskinned.
    notSkinned.boneWeights.assign(15, 0.25f);
    mesh.parts = {bad, quad, skinned, notSkinned};
    std::vector<scene::Material> materials(1);
    materials[0].mirror = true;
    MeshPacker packer;
    const MeshGpu gpu = packMesh(mesh, materials, 0, packer);
    ASSERT_EQ(gpu.parts.size(), 3u);
    EXPECT_EQ(gpu.parts[0].part, 1u);
    EXPECT_TRUE(gpu.parts[0].hasPlane);
    EXPECT_NEAR(std::abs(gpu.parts[0].plane[2]), 1.0f, 1e-6f);
    EXPECT_TRUE(gpu.parts[1].skinned);
    EXPECT_EQ(gpu.parts[1].material, -1);
    // A pose can move a skinned part out of its rest box, so it doesn't count as held by the mesh
    // bounds.
    EXPECT_FALSE(gpu.parts[1].inMeshBounds);
    EXPECT_FALSE(gpu.parts[2].skinned);
    EXPECT_TRUE(gpu.parts[2].inMeshBounds);
    // Two packed quads of four vertices go before it. The buffer then holds 12 vertices of 17
    // floats, and the skin data takes 32 bytes for each of the four skinned vertices.
    EXPECT_EQ(gpu.parts[2].baseVertex, 8u);
    EXPECT_EQ(packer.vertexFloats.size(), 12u * 17);
    EXPECT_EQ(packer.skinBytes.size(), 4u * 32);
    EXPECT_EQ(packer.morphFloats.size(), 64u); // only vertex 1 got a block
    uint32_t index0, index1;
    // Byte 20 of a vertex's skin data holds its morph block index: all bits set for none, 0 for
    // vertex 1, which owns the first block. memcpy reads it whatever the alignment of the byte
    // buffer.
    std::memcpy(&index0, packer.skinBytes.data() + 20, 4);
    std::memcpy(&index1, packer.skinBytes.data() + 32 + 20, 4);
    EXPECT_EQ(index0, 0xFFFFFFFFu);
    EXPECT_EQ(index1, 0u);
    EXPECT_TRUE(gpu.hasBounds);
    // Normal default (0, 0, 1) and alpha 1 where the part has none.
    EXPECT_FLOAT_EQ(packer.vertexFloats[5], 1.0f);
    EXPECT_FLOAT_EQ(packer.vertexFloats[8], 1.0f);

    scene::MeshPart bent = quad;
    // One corner raised by 0.01 is enough for the quad to have no plane.
    bent.positions[2] = 0.01f;
    EXPECT_FALSE(fitPlane(bent));
}

} // namespace

namespace {

// Each texture slot counts as read exactly when the switches the scene shader reads it under are
// on; a slot wrongly left unread would be sampled with the wrong filter.
TEST(DrawRecordSlots, ReadOnlyUnderTheirSwitches) {
    struct Case {
        int slot;
        std::vector<std::pair<uint32_t, float>> set; // fragment offsets and values
        bool read;
    };
    // Slot 4 needs offset 48 but goes unread once 40 is on. Slot 3 is read with 116 and 60
    // together, while slot 2 isn't read with 116 alone. For slot 7 either 292 or 384 is enough.
    const std::vector<Case> cases{
        {0, {}, false},          {0, {{32, 1}}, true},
        {1, {}, false},          {1, {{224, 1}}, true},
        {4, {{48, 0.5f}}, true}, {4, {{48, 0.5f}, {40, 1}}, false},
        {2, {{116, 1}}, false},  {3, {{116, 1}, {60, 1}}, true},
        {5, {{140, 1}}, true},   {6, {}, false},
        {6, {{272, 1}}, true},   {7, {{292, 1}}, true},
        {7, {{384, 1}}, true},   {7, {}, false},
    };
    for (const auto& c : cases) {
        DrawRecord record;
        for (auto [offset, value] : c.set) record.setFloat(inFragment(offset), value);
        EXPECT_EQ(sceneSlotRead(record, c.slot), c.read)
            << "slot " << c.slot << " with " << c.set.size() << " switches";
    }
}

// The plain scene shader stands in only where every part it leaves out is off: a part wrongly
// taken as off would drop from the picture.
TEST(DrawRecordSlots, PlainShaderOnlyWhereItsMissingPartsAreOff) {
    // NaN is neither on nor off. It must lead to the full shader in both rows: as a mask that
    // might be on and as an unlit switch that might be off.
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, float>> record; // fragment offsets and values
        std::vector<std::pair<uint32_t, float>> frame;  // light block offsets and values
        bool plain;
    };
    // Sim and object shadows come from the frame's block and matter for lit draws alone: the row
    // with 40 on has both and still takes the plain shader.
    const std::vector<Case> cases{
        {"textured, light-mapped and emissive", {{32, 1}, {224, 1}, {48, 2}, {204, 1}}, {}, true},
        {"mask", {{272, 1}}, {}, false},
        {"mask switch holding no number", {{272, nan}}, {}, false},
        {"environment", {{140, 1}}, {}, false},
        {"detail", {{292, 1}}, {}, false},
        {"selection", {{384, 1}}, {}, false},
        {"caustics", {{240, 1}}, {}, false},
        {"normal maps on floors and walls", {{116, 1}, {60, 1}}, {}, false},
        {"a normal map alone", {{116, 1}}, {}, true},
        {"lit with Sim shadows", {}, {{1292, 1}}, false},
        {"lit with occlusion, which it keeps", {}, {{1456, 1}, {1460, 1}, {1464, 1}}, true},
        {"lit with object shadows", {}, {{1304, 1}}, false},
        {"unlit with every frame part", {{40, 1}}, {{1292, 2}, {1304, 1}}, true},
        {"unlit switch holding no number", {{40, nan}}, {}, false},
    };
    for (const auto& c : cases) {
        DrawRecord record;
        FrameLightBlock frame;
        for (auto [offset, value] : c.record) record.setFloat(inFragment(offset), value);
        for (auto [offset, value] : c.frame) frame.setFloat(offset, value);
        EXPECT_EQ(plainSceneRecord(record, frame), c.plain) << c.name;
    }
}

} // namespace

namespace {

// runs has a number per list item: the group's size at its first item, 0 for the items folded into
// it, 1 for an item drawn alone. rows holds 12 floats, three matrix rows, per grouped instance.
struct Grouped {
    std::vector<DrawRecord> records;
    std::vector<uint32_t> runs;
    std::vector<float> rows;
    std::size_t draws = 0;
};

// records must match the opaque list index by index, because groupInstances takes the two side by
// side and notes in a record where its rows begin.
Grouped group(Fixture& f) {
    f.build();
    Grouped g;
    g.records.resize(f.lists.opaque.size());
    for (std::size_t i = 0; i < g.records.size(); ++i)
        buildDrawRecord(DrawInputs{f.st, f.res, f.view, true}, f.lists.opaque[i], 0, g.records[i]);
    g.draws = groupInstances(f.lists.opaque, g.records, g.runs, g.rows);
    return g;
}

TEST(InstancedDraws, RepeatedPartsOfOneMaterialBecomeOneDrawInListOrder) {
    Fixture f;
    f.st.materials.resize(2);
    f.res.meshes.push_back(meshOf({partAt(0, 0, 0)}));
    f.res.meshes.push_back(meshOf({partAt(0, 1, 0)}));
    f.addInstance(0, -2);
    f.addInstance(0, 0);
    f.addInstance(1, 1);
    f.addInstance(0, 2);
    Grouped g = group(f);
    ASSERT_EQ(f.lists.opaque.size(), 4u);
    EXPECT_EQ(g.draws, 2u);
    // Sorting by material puts instances 0, 1 and 3 next to each other and instance 2 last, which
    // gives one draw of three and one of one.
    EXPECT_EQ(g.runs, (std::vector<uint32_t>{3, 0, 0, 1}));
    // The first row is counted from 1, since 0 means the draw uses its own model.
    EXPECT_EQ(instanceFirstOf(g.records[0]), 1);
    EXPECT_EQ(instanceFirstOf(g.records[3]), 0); // drawn alone: its own model
    // The three instances' model rows, in the list's order.
    ASSERT_EQ(g.rows.size(), 36u);
    EXPECT_FLOAT_EQ(g.rows[3], -2.0f);
    EXPECT_FLOAT_EQ(g.rows[12 + 3], 0.0f);
    EXPECT_FLOAT_EQ(g.rows[24 + 3], 2.0f);
    EXPECT_FLOAT_EQ(g.rows[24 + 0], 1.0f);

    ungroupInstances(f.lists.opaque.size(), g.records, g.runs);
    EXPECT_EQ(g.runs, (std::vector<uint32_t>(4, 1)));
    EXPECT_EQ(instanceFirstOf(g.records[0]), 0);
}

TEST(InstancedDraws, AnythingDrawnDifferentlyKeepsItsOwnDraw) {
    struct Case {
        const char* name;
        void (*change)(Fixture&);
        std::vector<uint32_t> runs;
    };
    const Case cases[] = {
        {"nothing", [](Fixture&) {}, {3, 0, 0}},
        {"a flag the fragment reads", [](Fixture& f) { f.st.instances[2].shaderFlag = true; }, {2, 0, 1}},
        {"a highlighted object",
         [](Fixture& f) {
             scene::ObjectLighting light;
             light.lights.resize(1);
             f.st.objectLightings.push_back(light);
             for (auto& inst : f.st.instances) {
                 inst.kind = scene::instance_kind::object;
                 inst.lightingIndex = 0;
             }
             // The highlighted instance is the middle one, and none of the three may share a draw.
             f.st.instances[1].objectId = 7;
             f.st.highlightId = 7;
             f.st.highlightStrength = 0.5f;
         },
         {1, 1, 1}},
        {"a mirror", [](Fixture& f) { f.st.materials[0].mirror = true; }, {1, 1, 1}},
        {"a skinned part", [](Fixture& f) { f.res.meshes[0].parts[0].skinned = true; }, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.st.materials.resize(1);
        f.res.meshes.push_back(meshOf({partAt(0, 0, 0)}));
        for (float x : {-1.0f, 0.0f, 1.0f}) f.addInstance(0, x);
        c.change(f);
        // Set for all cases: a bone offset alone doesn't stop grouping, since the unchanged case
        // still gives one draw of three.
        for (std::size_t i = 0; i < 3; ++i) f.st.boneOffsets[i] = 0; // posed, for the skinned case
        Grouped g = group(f);
        EXPECT_EQ(g.runs, c.runs);
    }
}

} // namespace
