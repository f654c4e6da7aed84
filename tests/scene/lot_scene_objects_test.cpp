/*
 * Checks how saved lot objects become placed scene instances. The helpers build a record, register
 * its model name on the lot and run the heights and object passes; the tests then read the
 * report's notes and counts next to the scene. A placed object holds an index into the scene's
 * instances, so most checks go from placedObjects to the instance. The cases cover refusals,
 * containers, shadows, floating, multi-tile parts, deep models and records read from a lot
 * package.
 */
#include "scene/lot_scene.hpp"

#include "formats/object_data.hpp"
#include "lot_model.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2;
using namespace ts2::scene;
using namespace ts2::scene::lotscene;

namespace {

// The chair is the one model in this install, so a lookup of another name fails. That is what the
// "missing" case relies on.
struct ChairInstall : scenetest::FixtureInstall {
    ChairInstall() {
        dbpf::PackageImage models;
        scenetest::putModel(models, "chair", {scenetest::box("seat", "chair-seat")});
        write(models);
    }
};

// Built from top to bottom: the package must be on disk before Assets opens the install, and the
// builder needs Assets.
struct Fixture {
    ChairInstall install;
    Assets assets{install.install()};
    SceneBuilder builder{assets};
};

// Makes a record at (x, y) with elevation 0.25 and enters the model name on the lot under the
// object's id. With an empty model no name is entered, which leads to the "no scene record"
// outcome. The object is returned, not added, so the caller must push it.
content::LotObject object(std::uint32_t id, float x, float y, const std::string& model, content::Lot& lot) {
    content::LotObject o;
    o.id = id;
    o.record.reals1 = {x, y, 0.25f, 0};
    o.record.number1 = 1;
    o.record.number2 = -1;
    if (!model.empty()) lot.objectNames[id] = model;
    return o;
}

// Runs the object pass with notes switched on. The heights go into the scene first because
// placement stands objects on the ground. The report is returned as a copy, since the lot builder
// ends with this call.
LotSceneReport placeObjects(SceneBuilder& builder, const content::Lot& lot) {
    LotSceneBuilder lotBuilder(builder, lot, "lot", true);
    setLotHeights(builder.scene, lot);
    lotBuilder.drawObjects();
    return lotBuilder.report;
}

// The size test comes first because an unsigned subtraction would wrap for a text shorter than the
// tail.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TEST(LotSceneObjects, EveryObjectEndsWithOneNote) {
    Fixture f;
    content::Lot lot = lotmodel::flatLot(8);
    // The limit here is 256 and not the lot's own 8 tiles: 256.0 is placed and 256.01 is refused.
    // NaN compares false with any bound, so a plain "greater than" test would let it through.
    const std::vector<std::tuple<std::uint32_t, float, float, std::string, std::string>> cases{
        {1, 256.0f, 0.0f, "chair", "placed"},     {2, 256.01f, 0.0f, "chair", "off the lot"},
        {3, NAN, 1.0f, "chair", "off the lot"},   {4, 1.0f, 1.0f, "", "no scene record"},
        {5, 1.0f, 1.0f, "NullModel", "no model"}, {6, 1.0f, 1.0f, "missing", "model not found"},
    };
    for (const auto& [id, x, y, model, reason] : cases) lot.objects.push_back(object(id, x, y, model, lot));
    const auto report = placeObjects(f.builder, lot);
    // Notes come in the order of the objects, one for each, which lets the loop pair them with the
    // cases by index.
    ASSERT_EQ(report.notes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(endsWith(report.notes[i], ": " + std::get<4>(cases[i]))) << report.notes[i];
    // Five objects are not placed, yet the two failure counts add up to two. Refusals such as "off
    // the lot" show in the notes alone.
    EXPECT_EQ(report.objects, 1u);
    EXPECT_EQ(report.failedObjects, 1u);
    EXPECT_EQ(report.missingModels, 1u);
    ASSERT_EQ(f.builder.scene.placedObjects.size(), 1u);
    EXPECT_EQ(f.builder.scene.placedObjects[0].id, 1);
    EXPECT_EQ(f.builder.scene.placedObjects[0].name, "chair");
    const auto& instance = f.builder.scene.instances[f.builder.scene.placedObjects[0].instance];
    EXPECT_EQ(instance.objectId, 1);
    // The instance name is the object's id followed by its model name.
    EXPECT_EQ(instance.name, "1 chair");
    EXPECT_EQ(instance.kind, 1);
    EXPECT_GE(instance.mesh, 0);
}

TEST(LotSceneObjects, PlacementFollowsDirectionGroundAndContainer) {
    Fixture f;
    content::Lot lot = lotmodel::flatLot(8);
    lot.objects.push_back(object(1, 2.5f, 3.5f, "chair", lot));
    lot.objects.back().record.objectData[xobj::od::direction] = 2; // a quarter turn
    lot.objects.push_back(object(2, 5.5f, 5.5f, "chair", lot));
    // The container word holds an object id, not an index into the lot's list.
    lot.objects.back().record.objectData[xobj::od::container] = 1; // held by object 1
    lot.objects.push_back(object(3, 1.5f, 1.5f, "chair", lot));
    lot.objects.back().record.objectData[xobj::od::container] = 3; // holds itself
    lot.objects.push_back(object(4, 6.5f, 1.5f, "chair", lot));
    lot.objects.back().record.objectData[xobj::od::container] = 5; // two that hold each other
    lot.objects.push_back(object(5, 6.5f, 6.5f, "chair", lot));
    lot.objects.back().record.objectData[xobj::od::container] = 4;
    const auto report = placeObjects(f.builder, lot);
    EXPECT_EQ(report.objects, 5u);
    // Objects 2 and 4 are slotted. Object 3 names itself, and object 5 names 4, which already sits
    // in 5, so both stay where they were saved. Without a stop for such loops, following
    // containers would not end.
    EXPECT_EQ(report.slottedObjects, 2u);
    const auto at = [&](std::size_t i) {
        return f.builder.scene.instances[f.builder.scene.placedObjects[i].instance].placement;
    };
    // Direction 2 has a yaw of 0, so the chair's first matrix entry, the cosine, is 1 below.
    EXPECT_NEAR(directionYaw(2), 0.0f, 1e-6f);
    // Saved at the lot plane's (2.5, 3.5), it stands at the scene's (3.5, 2.5).
    EXPECT_NEAR(at(0).at(0, 3), 3.5f, 1e-5f);
    EXPECT_NEAR(at(0).at(1, 3), 2.5f, 1e-5f);
    EXPECT_NEAR(at(0).at(2, 3), 0.25f, 1e-5f); // flat ground at 0, elevation from the ground
    EXPECT_NEAR(at(0).at(0, 0), 1.0f, 1e-5f);
    // Object 2 was saved at (5.5, 5.5), so finding it at the scene's (3.5, 2.5) shows that the
    // container's place replaced its own.
    EXPECT_NEAR(at(1).at(0, 3), 3.5f, 1e-5f); // moved onto its container
    EXPECT_NEAR(at(1).at(1, 3), 2.5f, 1e-5f);
    EXPECT_NEAR(at(2).at(0, 3), 1.5f, 1e-5f); // keeps its own place
    EXPECT_NEAR(at(3).at(0, 3), 6.5f, 1e-5f); // earlier of the pair goes into the other's slot
    EXPECT_NEAR(at(3).at(1, 3), 6.5f, 1e-5f);
    EXPECT_NEAR(at(4).at(1, 3), 6.5f, 1e-5f);
}

TEST(LotSceneObjects, ShadowKindTable) {
    // (definition type, has model, has shadow part, field 8, field 13, field 68) -> kind
    const std::vector<std::pair<ShadowTraits, std::uint8_t>> cases{
        {{0, 1, 0, 0, 0, 1}, 0}, {{8, 1, 1, 0, 0, 0}, 1}, {{12, 1, 0, 0, 0, 0}, 0},
        {{0, 0, 0, 0, 0, 0}, 0}, {{0, 1, 0, 2, 1, 0}, 1}, {{0, 1, 0, 4, 0x40, 0}, 2},
        {{0, 1, 0, 0, 0, 2}, 1}, {{0, 1, 0, 0, 0, 3}, 3}, {{0, 1, 1, 1, 0x3F, 0}, 2},
    };
    // In these rows a style of 1, 2 or 3 decides the kind: 0, 1 and 3. With style 0 the other
    // fields count: no model gives 0, type 8 with a shadow part gives 1, type 12 without one gives
    // 0, and for type 0 the two flag fields choose between 1 and 2.
    for (const auto& [traits, kind] : cases)
        EXPECT_EQ(objectshadow::castKind(traits), kind)
            << traits.objectType << " " << int(traits.flagsA) << " " << int(traits.flagsB) << " " << traits.style;
}

TEST(LotSceneObjects, FloatingOnPondWater) {
    // Water stands at 1.0 over the whole grid, so a floating object must be given 1.0 and not its
    // own height. An empty result means that it does not float.
    const auto water = lotmodel::floatArray(4, 4, [](int, int) { return 1.0f; });
    const std::vector<std::tuple<const lotrecords::TileGrid*, std::uint16_t, bool, float, std::optional<float>>> cases{
        {&water, 0x4000, true, 0.5f, 1.0f},          // below the water: floats
        {&water, 0x4000, true, 1.5f, std::nullopt},  // above it: stands on the ground
        {&water, 0x0000, true, 0.5f, std::nullopt},  // no float flag
        {&water, 0x4000, false, 0.5f, std::nullopt}, // an upper level
        {nullptr, 0x4000, true, 0.5f, std::nullopt}, // no pond grid
    };
    for (const auto& [grid, flags, ground, height, expected] : cases)
        EXPECT_EQ(floatingHeight(grid, flags, ground, 1.5f, 1.5f, height), expected) << flags << " " << height;
    // The object is below the water height and has the flag, but x 9.5 lies outside the 4 × 4
    // grid, so there is no water to read.
    EXPECT_EQ(floatingHeight(&water, 0x4000, true, 9.5f, 1.5f, 0.0f), std::nullopt); // off the grid
}

TEST(LotSceneObjects, ClassShadowSlotsOfMultiTileAndJointTurn) {
    Fixture f;
    // The install's own definitions are loaded first, and the test then enters its made-up ones in
    // the same table.
    f.assets.loadObjectDefinitions();
    // Enters a definition of 80 zero words with the listed ones set. Word 9 is the object type,
    // and words 10 and 11 mark a multi-tile part.
    const auto define = [&](std::uint32_t guid, std::vector<std::pair<std::size_t, std::uint16_t>> words) {
        objd::ObjectDefinition d;
        d.words.assign(80, 0);
        for (const auto& [i, v] : words) d.words[i] = v;
        f.assets.objectDefinitions[guid] = DefinitionEntry{0x7F000001, d};
    };
    define(0x100, {{9, 8}});           // a door
    define(0x200, {{9, 11}});          // type 11
    define(0x300, {{10, 1}, {11, 0}}); // a multi-tile part
    content::Lot lot = lotmodel::flatLot(8);
    // Takes the object by value and returns the changed copy, so it can wrap object() inside a
    // push_back.
    const auto withType = [&](content::LotObject o, std::uint32_t guid) {
        objt::ObjectTypeTable::Entry entry;
        entry.definitionId = guid;
        o.typeEntry = entry;
        return o;
    };
    lot.objects.push_back(withType(object(1, 1.5f, 1.5f, "chair", lot), 0x100));
    lot.objects.push_back(withType(object(2, 2.5f, 1.5f, "chair", lot), 0x200));
    lot.objects.push_back(withType(object(3, 3.5f, 3.5f, "chair", lot), 0x300)); // the lead
    // The lead word holds an object id as well. The lead names itself, and the second tile names
    // it too, which is how the tile without a model is recognised as a part.
    lot.objects.back().record.objectData[xobj::od::lead] = 3;
    lot.objects.push_back(withType(object(4, 4.5f, 3.5f, "", lot), 0x300)); // its second tile
    lot.objects.back().record.objectData[xobj::od::lead] = 3;
    lot.objects.push_back(object(5, 6.5f, 6.5f, "chair", lot)); // held by the part, so by the lead
    lot.objects.back().record.objectData[xobj::od::container] = 4;
    // Its own "_objt" joint turns it a quarter in the slot.
    cobject::PosedJoint joint;
    joint.name = "chair_objt";
    // Three offsets, then a quaternion as x, y, z, w: up by 0.5 and a quarter turn about the
    // vertical axis, since 0.7071 is the sine and cosine of 45 degrees. The joint stores them as
    // raw float bits, hence the bit_cast.
    const std::array<float, 7> pose{0, 0, 0.5f, 0, 0, 0.70710678f, 0.70710678f};
    for (std::size_t i = 0; i < 7; ++i) joint.placement[i] = std::bit_cast<std::uint32_t>(pose[i]);
    lot.objectJoints[5] = {joint};
    // Its saved blend weights go with it; the lead has none.
    const std::vector<cobject::TextLink> weights{{"smile", "face", std::bit_cast<std::uint32_t>(0.25f)},
                                                 {"frown", "face", std::bit_cast<std::uint32_t>(0.5f)}};
    lot.objectTextLinks[5] = weights;

    const auto report = placeObjects(f.builder, lot);
    // Five objects but four placed: the second tile gets a note and no instance of its own.
    EXPECT_EQ(report.objects, 4u);
    EXPECT_EQ(report.slottedObjects, 1u);
    ASSERT_EQ(report.notes.size(), 5u);
    EXPECT_TRUE(endsWith(report.notes[3], ": part of 3")) << report.notes[3];
    const auto& scene = f.builder.scene;
    // The index counts placed objects, not lot objects. Object 4 is skipped, so index 3 is object
    // 5.
    const auto instanceOf = [&](std::size_t i) -> const Instance& {
        return scene.instances[scene.placedObjects[i].instance];
    };
    EXPECT_EQ(instanceOf(0).shading, 1);
    EXPECT_EQ(instanceOf(0).lightGroup, 2);
    EXPECT_EQ(instanceOf(0).shapeWord, 8);
    EXPECT_EQ(instanceOf(0).shadowKind, 0); // a door without a shadow part
    EXPECT_EQ(instanceOf(1).shading, 3);
    EXPECT_EQ(instanceOf(1).lightGroup, 0);
    EXPECT_EQ(instanceOf(2).shading, 0);
    EXPECT_EQ(instanceOf(2).shadowKind, 2); // a plain model casts its picture
    EXPECT_GE(instanceOf(2).shadowMesh, 0);
    const Transform& held = instanceOf(3).placement;
    EXPECT_NEAR(held.at(0, 3), 3.5f, 1e-5f); // on the lead
    EXPECT_NEAR(held.at(1, 3), 3.5f, 1e-5f);
    // The held object's own saved elevation of 0.25 is not added; otherwise this would be 1.0.
    EXPECT_NEAR(held.at(2, 3), 0.75f, 1e-5f); // the lead's 0.25 and the joint's 0.5
    // Two quarter turns make a half turn, whose cosine is -1.
    EXPECT_NEAR(held.at(0, 0), -1.0f, 1e-5f); // the lead's quarter turn and the joint's
    EXPECT_EQ(scene.placedObjects[3].posedJoints.size(), 1u);
    EXPECT_EQ(scene.placedObjects[3].blendWeights, weights);
    EXPECT_TRUE(scene.placedObjects[2].blendWeights.empty());
}

TEST(LotSceneObjects, DeepModelSitsOnTheFloorAbove) {
    struct DeepInstall : scenetest::FixtureInstall {
        DeepInstall() {
            dbpf::PackageImage models;
            auto g = scenetest::box("well", "well");
            // Starts at 2 and steps by 3 to change just the z values. The box is stretched to four
            // times its height and moved down, so it reaches from -3.5 to 0.5.
            for (std::size_t i = 2; i < g.positions.size(); i += 3) g.positions[i] = g.positions[i] * 4.0f - 3.5f;
            scenetest::putModel(models, "stairwell", {g});
            write(models);
        }
    } install;
    Assets assets{install.install()};
    SceneBuilder builder{assets};
    // The lambda is called at once and returns the bounds by value, so they outlive the lot and
    // the builder inside it.
    const auto bounds = [&] {
        content::Lot lot = lotmodel::flatLot(4, 2);
        lot.objects.push_back(object(1, 1.5f, 1.5f, "stairwell", lot));
        LotSceneBuilder b(builder, lot, "lot", false);
        setLotHeights(builder.scene, lot);
        b.drawObjects();
        const auto& placed = builder.scene.instances[builder.scene.placedObjects.at(0).instance];
        // At 2.5 the model's top of 0.5 meets the floor at 3.0, and its low end reaches down to
        // -1.0. The saved elevation of 0.25 has no part in this.
        EXPECT_NEAR(placed.placement.at(2, 3), 3.0f - 0.5f, 1e-5f); // level 1 at 3.0 minus the rim's top
        return b.meshHeightBounds(placed.mesh);
    }();
    EXPECT_FLOAT_EQ(bounds[0], -3.5f);
    EXPECT_FLOAT_EQ(bounds[1], 0.5f);
    EXPECT_FLOAT_EQ(bounds[2], 0.5f);
}

TEST(LotSceneObjects, SceneRecordsFromTheLotPackage) {
    Fixture f;
    cobject::Record record;
    record.object.name = "chair";
    record.object.textGroups = {{"materials", 1, {{"chair-red", "seat"}}}};
    dbpf::PackageImage image;
    // The third field of the key is the object's id. Id 1 gets a good record, id 3 gets twelve
    // zero bytes and id 2 gets none.
    image.put({cobject::kObjectClassId, 0xFFFFFFFF, 1, 0}, cobject::writeRecord(record));
    image.put({cobject::kObjectClassId, 0xFFFFFFFF, 3, 0}, std::vector<std::byte>(12)); // unreadable
    const auto path = f.install.folder.path() / "N001" / "Lots" / "N001_Lot1.package";
    scenetest::writeImage(path, image);

    content::Lot lot = lotmodel::flatLot(8);
    for (std::uint32_t id : {1u, 2u, 3u}) lot.objects.push_back(object(id, 1.5f, 1.5f, "chair", lot));
    // This time the path names a real package. The lot still has a model name for all three
    // objects, but objects 2 and 3 fail, so those names do not stand in for a record the package
    // lacks or cannot give.
    LotSceneBuilder b(f.builder, lot, path.string(), true);
    setLotHeights(f.builder.scene, lot);
    b.drawObjects();
    ASSERT_EQ(b.report.notes.size(), 3u);
    EXPECT_TRUE(endsWith(b.report.notes[0], ": placed"));
    EXPECT_TRUE(endsWith(b.report.notes[1], ": no scene record")) << b.report.notes[1]; // not in the package
    EXPECT_EQ(b.report.failedObjects, 2u);
    ASSERT_EQ(f.builder.scene.placedObjects.size(), 1u);
    // The pair comes from the record's "materials" text group, which shows that the package's
    // record was the one used.
    const auto& pairs = f.builder.scene.placedObjects[0].materialPairs;
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].second, "seat");
}
