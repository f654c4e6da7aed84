// Door and window wall masks on a scene of two walls: a door over a wall cuts its mask, an
// unchanged frame changes nothing, the held or sold door masks nothing, the mask follows the door
// and the walls when they change, and the door and window points of the world's objects.

#include "app/lot/wall_masks.hpp"

#include "lot_life_fixture.hpp"

#include "formats/object_data.hpp"
#include "scene/scene.hpp"

#include <gtest/gtest.h>

namespace {

namespace od = ts2::xobj::od;
using ts2::scene::LotWall;
using ts2::scene::Transform;

constexpr std::int32_t kDoor = 40;
const std::string kMask = "door_0_0_0_n_wallmask";

LotWall wall(float x0, float y0, float x1, float y1) {
    LotWall w;
    w.x0 = x0, w.y0 = y0, w.x1 = x1, w.y1 = y1;
    return w;
}

// Walls A (3, 3)-(4, 3) and B (3, 5)-(4, 5), records from 10, and a door model whose one mask
// lies on the tile edge north of the door, standing at (3.5, 3.5).
struct DoorScene {
    ts2::scene::Scene scene;
    app::WallMaskState state;
    ts2::content::Lot lot;
    app::test::Lot life;
    std::optional<bool> shown = true;

    DoorScene() {
        auto walls = std::make_shared<ts2::scene::LotWalls>();
        walls->records = {wall(3, 3, 4, 3), wall(3, 5, 4, 5)};
        walls->recordBase = 10;
        scene.walls = walls;
        ts2::scene::Instance instance;
        instance.kind = ts2::scene::instance_kind::object;
        instance.placement = Transform::fromPositionYaw(3.5f, 3.5f, 0, 0);
        scene.instances.push_back(instance);
        ts2::scene::PlacedObject placed;
        placed.id = kDoor;
        placed.instance = 0;
        placed.name = "Door";
        scene.placedObjects.push_back(placed);
        auto masks = std::make_shared<ts2::scene::WallMasksByModel>();
        (*masks)["door"].push_back({0, 0, 0, "n", kMask});
        state.textures = masks;
    }
    bool refresh(std::int16_t held = 0) {
        return app::refreshWallMasks(
            state, scene, lot, life.world(), [this](std::size_t) { return shown; }, held);
    }
    const LotWall& record(std::size_t k) const { return scene.walls->records[k]; }
    const std::vector<std::int32_t>& doorWalls() const { return scene.instances[0].wallRecords; }
};

TEST(WallMasks, ADoorCutsItsWallAndTheMaskFollowsTheDoorAndTheWalls) {
    DoorScene d;
    const auto drawn = d.scene.walls;
    EXPECT_TRUE(d.refresh());
    EXPECT_EQ(d.record(0).leftMask, kMask);
    EXPECT_TRUE(d.record(0).rightMask.empty() && d.record(1).leftMask.empty());
    EXPECT_EQ(d.doorWalls(), (std::vector<std::int32_t>{10}));
    EXPECT_TRUE(drawn->records[0].leftMask.empty()) << "the drawn walls were copied, not changed";
    EXPECT_EQ(d.state.masked.at(kDoor), (app::WallMaskState::Masked{0, "door", {10}}));
    EXPECT_FALSE(d.refresh()) << "an unchanged frame changes nothing";

    // Held where it cannot stand, the door masks nothing; put back, the cut-out comes back.
    EXPECT_TRUE(d.refresh(kDoor));
    EXPECT_TRUE(d.record(0).leftMask.empty() && d.doorWalls().empty() && d.state.masked.empty());
    EXPECT_TRUE(d.refresh());
    EXPECT_EQ(d.record(0).leftMask, kMask);

    // The walls drawn again in another order: the mask goes onto the same wall under its new id.
    auto changed = std::make_shared<ts2::scene::LotWalls>(*d.scene.walls);
    std::swap(changed->records[0], changed->records[1]);
    changed->records[0].leftMask.clear();
    changed->records[1].leftMask.clear();
    d.scene.walls = changed;
    EXPECT_TRUE(d.refresh());
    EXPECT_EQ(d.record(1).leftMask, kMask);
    EXPECT_EQ(d.doorWalls(), (std::vector<std::int32_t>{11}));

    // The door moved over the other wall.
    d.scene.instances[0].placement = Transform::fromPositionYaw(3.5f, 5.5f, 0, 0);
    EXPECT_TRUE(d.refresh());
    EXPECT_EQ(d.record(0).leftMask, kMask);
    EXPECT_TRUE(d.record(1).leftMask.empty());
    EXPECT_EQ(d.doorWalls(), (std::vector<std::int32_t>{10}));

    // Sold (kept for undo) it masks nothing; an unknown object is left alone; brought back, it cuts again.
    d.shown = false;
    EXPECT_TRUE(d.refresh());
    EXPECT_TRUE(d.record(0).leftMask.empty() && d.doorWalls().empty());
    d.shown.reset();
    EXPECT_FALSE(d.refresh());
    d.shown = true;
    EXPECT_TRUE(d.refresh());
    EXPECT_EQ(d.record(0).leftMask, kMask);

    // Gone from the scene, it takes its mask with it.
    d.scene.placedObjects.clear();
    EXPECT_TRUE(d.refresh());
    EXPECT_TRUE(d.record(0).leftMask.empty() && d.state.masked.empty());
}

TEST(WallMasks, DoorsAndWindowsGivePointsOnTheirWallSides) {
    DoorScene d;
    auto& door = d.life.object(d.life.lamp);
    door.type.words[9] = 8; // a door
    door.objectData[od::placementFlags] = 1 | 4;
    door.level = 1;
    struct Case {
        const char* name;
        float x, y;
        std::int16_t held;
        std::size_t points;
    };
    for (const Case& c : {Case{"two sides", 3.5f, 3.5f, 0, 2}, Case{"held", 3.5f, 3.5f, d.life.lamp, 0},
                          Case{"outside 0..256", 300.0f, 3.5f, 0, 0}}) {
        door.x = static_cast<std::int32_t>(c.x * 65536);
        door.y = static_cast<std::int32_t>(c.y * 65536);
        const auto points = app::doorAndWindowPoints(d.lot, d.life.world(), c.held);
        ASSERT_EQ(points.size(), c.points) << c.name;
        for (const auto& p : points) EXPECT_EQ(p.objectId, static_cast<std::uint32_t>(d.life.lamp));
    }
    door.x = door.y = static_cast<std::int32_t>(3.5f * 65536);
    EXPECT_TRUE(d.refresh());
    ASSERT_TRUE(d.state.points);
    EXPECT_EQ(d.state.points->size(), 2u);
    EXPECT_FALSE(d.refresh());
    door.type.words[9] = 0; // no longer a door: the points go, the walls are drawn again
    EXPECT_TRUE(d.refresh());
    EXPECT_TRUE(d.state.points->empty());
}

} // namespace
