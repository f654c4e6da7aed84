#include "scene/lot_light_objects.hpp"

#include "formats/cobject.hpp"
#include "formats/object_data.hpp"
#include "lot_model.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_heights.hpp"
#include "scene/lot_scene.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ts2;
using namespace ts2::scene;

namespace {

constexpr std::uint32_t kLampGuid = 0x100, kDoorGuid = 0x200, kWindowGuid = 0x300, kChairGuid = 0x400;
// A light's -z, the way it shines, turned to the model's -y.
constexpr std::array<float, 4> kAlongMinusY{-0.70710677f, 0, 0, 0.70710677f};

scenegraph::Light pointLight(const std::string& tag, float intensity) {
    scenegraph::Light light;
    light.lightClass = "cPointLight";
    light.tag = tag;
    light.intensity = intensity;
    light.color = {1, 0.9f, 0.8f};
    light.falloffRate = 2;
    return light;
}

// A lamp whose light stands off its middle, a door and a window whose lights shine along their -y,
// and a chair without a light.
struct LitInstall : scenetest::FixtureInstall {
    LitInstall() {
        dbpf::PackageImage models;
        scenetest::putLitModel(models, "lamp", {scenetest::box("shade", "lamp-shade")},
                               {{pointLight("lamp_light", 1.5f), {0.25f, 0, 1.2f}}});
        scenetest::putLitModel(models, "door", {scenetest::box("leaf", "door-leaf")},
                               {{pointLight("door_light", 1), {0, 0, 1.0f}, kAlongMinusY}});
        scenetest::putLitModel(models, "window", {scenetest::box("pane", "window-pane")},
                               {{pointLight("window_light", 1), {0, 0, 1.5f}, kAlongMinusY}});
        scenetest::putModel(models, "chair", {scenetest::box("seat", "chair-seat")});
        write(models);
    }
};

// A lot 3 tiles across (x) and 5 along (y), parted by a wall along y = 3 into room 1 (y < 3) and
// room 2: the lamp in room 2, the door and the window in the wall, a chair beside the lamp. The
// lot package holds each object's scene record, which names its model.
struct Fixture {
    LitInstall install;
    Assets assets{install.install()};
    content::Lot lot;
    std::filesystem::path package = install.folder.path() / "lot.package";

    Fixture() {
        assets.loadObjectDefinitions();
        for (const auto& [guid, type] : {std::pair{kLampGuid, 4}, {kDoorGuid, 8}, {kWindowGuid, 9}, {kChairGuid, 4}}) {
            objd::ObjectDefinition d;
            d.words.assign(80, 0);
            d.words[9] = std::uint16_t(type);
            assets.objectDefinitions[guid] = DefinitionEntry{0x7F000001, d};
        }
        lot.worldBounds = content::WorldBounds{0, 0, 0, 2, 4, 0};
        lot.levelGrids[1] = lotmodel::heightGrid(4, 6, 1, [](int, int, int) { return 0.5f; });
        lot.levelGrids[0] = lotmodel::levelGrid(3, 5, 1, 8);
        lotrecords::WallGraph graph;
        graph.tilesX = 3;
        graph.tilesY = 5;
        graph.levelCount = 1;
        graph.nodes = {{1, 0, 3, 0}, {2, 3, 3, 0}};
        graph.walls = {{1, 1, 0, 2, 0}};
        lot.wallGraph = graph;
        lot.wallLayer = {{1, 1, 0xFFFF, 0xFFFF}};
        dbpf::PackageImage records;
        const auto add = [&](std::uint32_t id, std::uint32_t guid, const char* model, float x, float y,
                             std::int16_t facing) {
            content::LotObject o;
            o.id = id;
            o.record.reals1 = {x, y, 0, 0};
            o.record.number1 = 1;
            o.record.number2 = -1;
            o.record.objectData[xobj::od::direction] = facing;
            objt::ObjectTypeTable::Entry entry;
            entry.definitionId = guid;
            o.typeEntry = entry;
            lot.objects.push_back(o);
            cobject::Record record;
            record.object.name = model;
            records.put({lotlightobjects::kObjectRecordType, 0xFFFFFFFF, id, 0}, cobject::writeRecord(record));
        };
        // Saved in the lot plane, each stands at the scene's (y, x): the lamp at (1.5, 4.5).
        add(1, kLampGuid, "lamp", 4.5f, 1.5f, 1);     // an eighth of a turn
        add(2, kDoorGuid, "door", 3.5f, 1.5f, 2);     // shining towards -y, into room 1
        add(3, kWindowGuid, "window", 2.5f, 0.5f, 6); // shining towards +y, into room 2
        add(4, kChairGuid, "chair", 4.5f, 2.5f, 0);
        scenetest::writeImage(package, records);
        assets.lighting.overrides["lamp_light"].diffusionSourceIntensity = 1.0f;
    }

    lotlightobjects::Found gather() {
        content::Lighting::State state;
        state.modifiers["insideObjects"] = {1, 1, 1, 1};
        lotlightobjects::Queries queries;
        queries.roomAt = [](std::int32_t, float, float y) -> std::int16_t { return y < 3 ? 1 : 2; };
        return lotlightobjects::gather(assets, lot, package, state, queries);
    }
};

} // namespace

TEST(LotLightObjects, FindsTheLampTheDoorAndTheWindowOnceEach) {
    Fixture f;
    const auto found = f.gather();
    ASSERT_EQ(found.lamps.size(), 1u);
    EXPECT_EQ(found.lamps[0].room, 2);
    EXPECT_FALSE(found.lamps[0].spot);
    EXPECT_NEAR(found.lamps[0].color[0], 1.5f, 1e-6f);
    EXPECT_NEAR(found.lamps[0].falloff, 2.0f, 1e-6f);
    ASSERT_EQ(found.sources.size(), 1u);
    EXPECT_EQ(found.sources[0].room, 2);
    EXPECT_EQ(found.sources[0].level, 0);

    ASSERT_EQ(found.portals.size(), 2u);
    const auto door =
        std::find_if(found.portals.begin(), found.portals.end(), [](const auto& p) { return p.window.door; });
    const auto window =
        std::find_if(found.portals.begin(), found.portals.end(), [](const auto& p) { return !p.window.door; });
    ASSERT_NE(door, found.portals.end());
    ASSERT_NE(window, found.portals.end());
    // The door's light shines from room 2 into room 1 through the wall segment in front of it.
    EXPECT_EQ(door->fromRoom, 2);
    EXPECT_EQ(door->window.toRoom, 1);
    EXPECT_EQ(door->window.segment, (std::array<float, 4>{2, 3, 1, 3}));
    EXPECT_NEAR(door->window.normal[0], 0.0f, 1e-6f);
    EXPECT_NEAR(door->window.normal[1], -1.0f, 1e-6f);
    EXPECT_NEAR(door->window.intensity, 1.0f, 1e-6f);
    // The window's from room 1 into room 2, a tile to the side.
    EXPECT_EQ(window->fromRoom, 1);
    EXPECT_EQ(window->window.toRoom, 2);
    EXPECT_EQ(window->window.segment, (std::array<float, 4>{0, 3, 1, 3}));
    EXPECT_NEAR(window->window.normal[1], 1.0f, 1e-6f);
    EXPECT_NEAR(window->lampPosition[2], 2.0f, 1e-5f); // 1.5 over the floor at 0.5
}

// The lamp's light lies where the lot scene draws the lamp's light node: the object's x and y
// taken as the scene takes them (swapped) on a lot longer than it is wide, its facing turning the node.
TEST(LotLightObjects, TheLightSitsInTheDrawnLamp) {
    Fixture f;
    const auto found = f.gather();
    ASSERT_EQ(found.lamps.size(), 1u);

    SceneBuilder builder{f.assets};
    lotscene::LotSceneBuilder lotBuilder(builder, f.lot, f.package.string(), true);
    setLotHeights(builder.scene, f.lot);
    lotBuilder.drawObjects();
    const auto placed = std::find_if(builder.scene.placedObjects.begin(), builder.scene.placedObjects.end(),
                                     [](const PlacedObject& p) { return p.id == 1; });
    ASSERT_NE(placed, builder.scene.placedObjects.end());
    const Transform& m = builder.scene.instances[placed->instance].placement;
    const std::array<float, 3> node{0.25f, 0, 1.2f};
    for (int row = 0; row < 3; ++row) {
        const float drawn = m.at(row, 0) * node[0] + m.at(row, 1) * node[1] + m.at(row, 2) * node[2] + m.at(row, 3);
        EXPECT_NEAR(found.lamps[0].position[std::size_t(row)], drawn, 1e-5f) << row;
    }
    EXPECT_NEAR(found.lamps[0].position[0], 1.5f + 0.25f * 0.70710677f, 1e-5f);
    EXPECT_NEAR(found.lamps[0].position[1], 4.5f + 0.25f * 0.70710677f, 1e-5f);
}

// A room whose lights are off gives its lamp neither light; an environment without the inside
// modifier gives it black ones, and its area light is dropped.
TEST(LotLightObjects, RoomsWithTheirLightsOffAndMissingModifiers) {
    Fixture f;
    content::Lighting::State state;
    state.modifiers["insideObjects"] = {1, 1, 1, 1};
    lotlightobjects::Queries queries;
    queries.roomAt = [](std::int32_t, float, float y) -> std::int16_t { return y < 3 ? 1 : 2; };
    queries.roomLightsOn = [](std::int16_t room) { return room != 2; };
    auto found = lotlightobjects::gather(f.assets, f.lot, f.package, state, queries);
    EXPECT_TRUE(found.lamps.empty());
    EXPECT_TRUE(found.sources.empty());
    EXPECT_TRUE(found.portals.empty()); // both openings join room 2
    queries.roomLightsOn = {};
    found = lotlightobjects::gather(f.assets, f.lot, f.package, content::Lighting::State{}, queries);
    ASSERT_EQ(found.lamps.size(), 1u);
    EXPECT_EQ(found.lamps[0].color, (std::array<float, 3>{0, 0, 0}));
    EXPECT_TRUE(found.sources.empty());
    EXPECT_EQ(found.portals.size(), 2u);
}
