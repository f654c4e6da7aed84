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

LotWall wallAt(float x0, float y0, float x1, float y1, std::int32_t level = 0) {
    LotWall w;
    w.x0 = x0, w.y0 = y0, w.x1 = x1, w.y1 = y1;
    w.level = level;
    return w;
}

} // namespace

TEST(WallMasks, NamesOfTheMaskPattern) {
    struct Case {
        std::string name;
        bool matches;
        std::string model;
        std::int32_t x, y, level;
        std::string direction, mask;
    };
    const std::vector<Case> cases{
        {"Door_1e_0_0_N_WallMask_TXMT", true, "door", 1, 0, 0, "n", "Door_1e_0_0_N_WallMask"},
        {"door_2w_3n_1_se_wallmask_txmt", true, "door", -2, -3, 1, "se", "door_2w_3n_1_se_wallmask"},
        {"my_big_window_0_12345s_2_w_wallmask_txmt", true, "my_big_window", 0, 12345, 2, "w",
         "my_big_window_0_12345s_2_w_wallmask"},
        {"door_123456e_0_0_n_wallmask_txmt", false, "", 0, 0, 0, "", ""}, // six digits
        {"door_1e_0_0_ns_wallmask_txmt", false, "", 0, 0, 0, "", ""},     // no such direction
        {"door_1n_0_0_n_wallmask_txmt", false, "", 0, 0, 0, "", ""},      // x takes e or w
        {"door_0_0_0_n_wallmask", false, "", 0, 0, 0, "", ""},            // no ending
        {"_1e_0_0_n_wallmask_txmt", false, "", 0, 0, 0, "", ""},          // no model name
        {"door_e_0_0_n_wallmask_txmt", false, "", 0, 0, 0, "", ""},       // a letter without digits
    };
    for (const auto& c : cases) {
        const auto parsed = parseWallMaskName(c.name);
        ASSERT_EQ(parsed.has_value(), c.matches) << c.name;
        if (!parsed) continue;
        EXPECT_EQ(parsed->first, c.model);
        EXPECT_EQ(parsed->second, (WallMask{c.x, c.y, c.level, c.direction, c.mask})) << c.name;
    }
    const auto byModel =
        wallMaskTextures({"door_0_0_0_n_wallmask_txmt", "wall_blue_txmt", "DOOR_0_0_0_s_WallMask_txmt"});
    ASSERT_EQ(byModel.size(), 1u);
    ASSERT_EQ(byModel.at("door").size(), 2u);
    EXPECT_EQ(byModel.at("door")[1].direction, "s");
}

TEST(WallMasks, CutoutKeepsTheReplacedMaterialsCut) {
    const OverridePairs pairs{{"door-cutout-a", "GLASS"}};
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"wall_blue", "glass", "wall_blue-cutout-a"},
        {"wall_blue-cutout-b", "glass", "wall_blue-cutout-a"},
        {"wall_blue", "trim", "wall_blue"},
        {"wall_blue", "", "wall_blue"},
    };
    for (const auto& [material, subset, expected] : cases)
        EXPECT_EQ(cutoutName(material, subset, pairs), expected) << material << " " << subset;
    // The last pair of the subset counts; one without a cutout leaves the material alone.
    EXPECT_EQ(cutoutName("wall", "glass", {{"x-cutout-a", "glass"}, {"plain", "glass"}}), "wall");
}

TEST(WallMasks, PlacementsFindTheWallAndItsSide) {
    // Walls along x at y = 5 and along y at x = 3, on level 0; a copy of the first on level 1.
    const std::vector<LotWall> walls{wallAt(2, 5, 3, 5), wallAt(3, 4, 3, 5), wallAt(2, 5, 3, 5, 1)};
    // An object at (2.5, 5.5) facing +x: its "n" mask lies half a tile to -y, on the first wall.
    const Transform at = Transform::fromPositionYaw(2.5f, 5.5f, 0, 0);
    const std::vector<WallMask> masks{
        {0, 0, 0, "n", "front"}, {0, 1, 0, "s", "back"}, {0, 0, 1, "n", "upper"}, {5, 0, 0, "n", "nowhere"}};
    const auto placed = wallMaskPlacements(walls, masks, at, 0);
    // With yaw 0 the direction n (0, 1) stays (0, 1); the wall runs along +x, so +y is its left.
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0], (MaskPlacement{0, false, "front"}));
    EXPECT_EQ(placed[1], (MaskPlacement{0, true, "back"}));
    EXPECT_EQ(placed[2], (MaskPlacement{2, false, "upper"}));
}

TEST(WallMasks, CornerAverageAndWallObjectPoints) {
    content::Lot lot = lotmodel::flatLot(4, 2);
    lotmodel::setFloat(lot.levelGrids[1], 0, 1, 1, 1.0f);
    const Heights heights = Heights::fromLot(lot);
    EXPECT_FLOAT_EQ(cornerAverageHeight(heights, 0, 1.5f, 0.5f), 0.25f); // one of four corners at 1
    EXPECT_FLOAT_EQ(cornerAverageHeight(heights, 2, 1.5f, 1.5f), 6.0f);  // no stored level 2
    EXPECT_FLOAT_EQ(cornerAverageHeight(heights, 0, NAN, 1.0f), 0.0f);

    // A door (type 8) facing +y with its two side bits.
    const auto points = wallObjectPoints(lot, 8, 1 | 4, 2.5f, 2.5f, 1, 0, 7);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].x, 2.0f, 1e-5f); // (0, 0.5) turned a quarter
    EXPECT_NEAR(points[0].y, 2.5f, 1e-5f);
    EXPECT_NEAR(points[1].x, 3.0f, 1e-5f);
    EXPECT_EQ(points[0].objectId, 7u);
    EXPECT_TRUE(wallObjectPoints(lot, 8, 1, 256.5f, 2.5f, 1, 0, 7).empty());
    EXPECT_TRUE(wallObjectPoints(lot, 3, 1, 2.5f, 2.5f, 1, 0, 7).empty()); // no door or window
}

TEST(WallMasks, ApplyPutsMasksAndWallListsOnTheLotsWalls) {
    scenetest::FixtureInstall install;
    install.write({});
    Assets assets{install.install()};
    assets.materialNames = {"door_0_0_0_n_wallmask_txmt", "door_0_1s_0_s_wallmask_txmt"};
    SceneBuilder builder{assets};
    content::Lot lot = lotmodel::flatLot(8);
    content::LotObject door, arch;
    door.id = 1;
    door.record.number1 = 1;
    arch.id = 2;
    arch.record.number1 = 1;
    arch.record.objectData[xobj::od::flags] = 0x400;
    arch.record.objectData[xobj::od::placementFlags] = 1 | 16; // the side ahead and its own tile's centre
    lot.objects = {door, arch};

    lotscene::LotSceneBuilder b(builder, lot, "lot", false);
    b.wallRecords = {wallAt(2, 5, 3, 5), wallAt(4, 5, 5, 5)};
    b.wallRecords[0].rightMaterial = "plaster";
    b.wallRecordBase = 10;
    b.wallIndexByKey[{9, 10, 0}] = 1;
    builder.scene.instances.resize(2);
    b.lotObjects.resize(2);
    b.lotObjects[0].object = &lot.objects[0];
    b.lotObjects[0].model = "Door";
    b.lotObjects[0].placement = Transform::fromPositionYaw(2.5f, 5.5f, 0, 0);
    b.lotObjects[0].instance = 0;
    b.lotObjects[1].object = &lot.objects[1];
    b.lotObjects[1].model = "arch";
    b.lotObjects[1].placement = Transform::fromPositionYaw(4.5f, 4.5f, 0, 0);
    b.lotObjects[1].instance = 1;
    b.applyWallMasks();

    EXPECT_EQ(b.wallRecords[0].leftMask, "door_0_0_0_n_wallmask");
    EXPECT_EQ(b.wallRecords[0].rightMask, "door_0_1s_0_s_wallmask");
    EXPECT_EQ(b.report.wallMaskPieces, 2u);
    EXPECT_EQ(builder.scene.instances[0].wallRecords, (std::vector<std::int32_t>{10, 10}));
    // A covering whose cutout can't be made (no pictures here) stays as it is.
    EXPECT_EQ(b.wallRecords[0].rightMaterial, "plaster");
    // An object without masks lists the walls at its side points: (4.5, 5.0) lies on wall 1.
    EXPECT_EQ(builder.scene.instances[1].wallRecords, (std::vector<std::int32_t>{11}));
    EXPECT_EQ(b.report.cutouts, 1u);
}
