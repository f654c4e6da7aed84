// A saved lot opened again stands as lot life showed it: on a lot longer along its grids' first
// axis (12 tiles) than along its second (9), sloping differently along the two, a door saved beside a wall is
// drawn by the saved-lot scene where lot life places an object of the same place and facing, and
// its wall masks cut that wall, not its mirror image across the lot's diagonal.

#include "lot_life_fixture.hpp"

#include "formats/object_data.hpp"
#include "scene/lot_heights.hpp"
#include "scene/lot_model.hpp"
#include "scene/lot_scene.hpp"
#include "scene/object_footprint.hpp"
#include "scene/scene_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace ts2;
namespace od = xobj::od;

constexpr std::uint32_t kDoorId = 5;
constexpr float kX = 2.5f, kY = 6.5f; // the door's lot-plane place, as the simulation keeps it
constexpr std::int16_t kFacing = 2;   // a turn of 0 about the vertical
constexpr std::int16_t kWallSide = 4; // it stands in the wall along its own -y side
constexpr std::int32_t kFirst = 13;   // corners along the grids' first axis: 12 tiles
constexpr std::int32_t kSecond = 10;  // and along their second: 9 tiles

struct DoorInstall : scenetest::FixtureInstall {
    DoorInstall() {
        dbpf::PackageImage models;
        scenetest::putModel(models, "door", {scenetest::box("leaf", "door-leaf", 0.9f)});
        write(models);
    }
};

// A wall piece from (a0, a1) to (b0, b1) in the wall graph's own order.
void addWall(content::Lot& lot, float a0, float a1, float b0, float b1) {
    auto& graph = *lot.wallGraph;
    const auto first = std::uint32_t(graph.nodes.size() + 1);
    graph.nodes.push_back({first, a0, a1, 0});
    graph.nodes.push_back({first + 1, b0, b1, 0});
    const auto id = std::int32_t(graph.walls.size() + 1);
    graph.walls.push_back({id, first, 0, first + 1, 1});
    lot.wallLayer.push_back({id, 1, 1, 1});
}

// The lot: ground rising 0.1 a tile along the grids' first axis and 0.03 along the second; the
// door's wall (6, 2)-(7, 2) on the tile side west of its lot-plane tile (x 2, y 6), and that wall's
// mirror image (2, 6)-(3, 6), where a door read with its axes unswapped would find a wall.
content::Lot savedLot() {
    content::Lot lot;
    // The lot plane's x runs along the grids' second axis, its y along their first.
    lot.worldBounds = content::WorldBounds{0, 0, 0, kSecond - 2, kFirst - 2, 1};
    lot.levelGrids[1] = lotmodel::heightGrid(
        kFirst, kSecond, 2, [](int l, int i, int j) { return 3.0f * float(l) + 0.1f * float(i) + 0.03f * float(j); });
    lot.levelGrids[0] = lotmodel::levelGrid(kFirst, kSecond, 2, 8);
    lotrecords::WallGraph graph;
    graph.tilesX = kFirst - 1;
    graph.tilesY = kSecond - 1;
    graph.levelCount = 2;
    lot.wallGraph = graph;
    addWall(lot, 6, 2, 7, 2);
    addWall(lot, 2, 6, 3, 6);
    content::LotObject door;
    door.id = kDoorId;
    door.record.reals1 = {kX, kY, 0, 0};
    door.record.number1 = 1;
    door.record.number2 = -1; // its height is measured from the ground
    door.record.objectData[od::direction] = kFacing;
    door.record.objectData[od::placementFlags] = kWallSide;
    lot.objects.push_back(door);
    lot.objectNames[kDoorId] = "door";
    return lot;
}

TEST(SavedLotAxes, ASavedDoorStandsWhereLotLifePutsItAndItsMasksCutTheWallBesideIt) {
    const content::Lot lot = savedLot();
    DoorInstall install;
    scene::Assets assets{install.install()};
    assets.materialNames = {"door_0_0_0_n_wallmask_txmt", "door_0_1s_0_s_wallmask_txmt"};
    scene::SceneBuilder builder{assets};
    const auto report = scene::lotscene::buildLotScene(builder, lot, "lot", false);
    const auto& saved = builder.scene;
    ASSERT_EQ(report.objects, 1u);
    ASSERT_EQ(saved.placedObjects.size(), 1u);
    const auto& door = saved.instances[saved.placedObjects[0].instance];

    // Lot life places an object saved at the same place with the same facing and flags, over the
    // same lot's heights.
    app::test::Lot life;
    ts2::scene::Scene shown;
    ts2::scene::setLotHeights(shown, lot);
    const std::uint64_t instance = app::test::placeInScene(shown, life.lamp);
    life.life->placeObjects(shown); // a key seen first is only remembered
    auto& lamp = life.object(life.lamp);
    lamp.x = static_cast<std::int32_t>(kX * 65536);
    lamp.y = static_cast<std::int32_t>(kY * 65536);
    lamp.level = 1;
    lamp.objectData[od::direction] = kFacing;
    lamp.objectData[od::placementFlags] = kWallSide;
    life.life->placeObjects(shown);
    const auto& live = shown.instances[instance].placement;
    for (std::size_t k = 0; k < live.m.size(); ++k) EXPECT_NEAR(door.placement.m[k], live.m[k], 1e-5f) << k;
    // That is the scene's (6.5, 2.5), on ground sloping along both axes, half a tile towards the wall.
    EXPECT_NEAR(door.placement.m[3], 6.5f, 1e-6f);
    EXPECT_NEAR(door.placement.m[7], 2.5f, 1e-6f);
    EXPECT_NEAR(door.placement.m[11], 0.1f * 6.5f + 0.03f * 2.0f, 1e-5f);
    EXPECT_EQ(scene::scenePointOf(kX, kY), (std::array<float, 2>{kY, kX}));

    // Its two masks cut both sides of its own wall, the first record; the mirror wall keeps none.
    ASSERT_TRUE(saved.walls);
    const auto& walls = saved.walls->records;
    ASSERT_EQ(walls.size(), 2u);
    EXPECT_EQ(report.wallMaskPieces, 2u);
    EXPECT_EQ(walls[0].leftMask, "door_0_0_0_n_wallmask");
    EXPECT_EQ(walls[0].rightMask, "door_0_1s_0_s_wallmask");
    EXPECT_TRUE(walls[1].leftMask.empty() && walls[1].rightMask.empty());
    const std::int32_t own = saved.walls->recordBase;
    EXPECT_EQ(door.wallRecords, (std::vector<std::int32_t>{own, own}));
}

} // namespace
