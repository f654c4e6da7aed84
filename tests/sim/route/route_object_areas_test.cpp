/*
 * Checks how objects become route areas, how a door's slots become a passage, and how RouteWorld
 * keeps the areas of moved objects current. The Lot fixture owns a world and a fake code source
 * with a table, a door and a person defined; add places an object from one of these, and areasOf
 * asks for its areas. The door cases go from slots through passages to openings. The last case
 * builds a RouteWorld, adds objects, then changes them and calls update with their ids.
 */
#include "sim/route/route_world.hpp"
#include "sim/walk/slot_passages.hpp"
#include "sim/walk/slot_positions.hpp"
#include "sim/world.hpp"

#include "../fake_code_source.hpp"
#include "content/lot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace ts2;
using namespace ts2::sim;

constexpr std::uint32_t kTableGuid = 0x100, kDoorGuid = 0x200, kPersonGuid = 0x300;
constexpr std::uint32_t kTableGroup = 0x7F000100, kDoorGroup = 0x7F000200;

// Object positions are 16.16 fixed point: 4.5 becomes 294912. The cast drops what is finer than 1
// / 65536.
std::int32_t fixed(float v) { return static_cast<std::int32_t>(v * 65536); }

struct Lot {
    World world;
    test::FakeCodeSource code;

    Lot() {
        std::vector<std::uint16_t> table(80, 0);
        table[9] = 4;
        table[67] = 16;
        code.define(kTableGuid, kTableGroup, table);
        std::vector<std::uint16_t> door(80, 0);
        door[9] = 8;
        auto& d = code.define(kDoorGuid, kDoorGroup, door);
        slot::Entry n;
        n.flags = 0x20000; // a bone slot
        n.int7 = 0x20000;
        n.int4 = 0;
        // The second slot is a copy that differs in int4 alone. The values 0 and 1 match the
        // numbers under which the names door_n and door_s are stored below.
        slot::Entry s = n;
        s.int4 = 1;
        d.kindThreeSlots = {n, s};
        code.texts[{kDoorGroup, kSlotNameList, 0}] = "door_n";
        code.texts[{kDoorGroup, kSlotNameList, 1}] = "door_s";
        // The table needs 16 entries before entry 15 can be written. A nonzero tree there is what
        // gives this door its passages; the passage case sets it to 0 and gets none.
        code.functionTables[kDoorGroup].resize(16);
        code.functionTables[kDoorGroup][15].actionTree = 0x1000;
        std::vector<std::uint16_t> person(80, 0);
        person[9] = 2;
        code.define(kPersonGuid, 0x7F000300, person);
        // Door bones half a tile to either side of the door.
        world.boneOf = [](std::int16_t, const std::string& bone) -> std::optional<ModelBone> {
            if (bone == "door_n") return ModelBone{0, 0.5f, 0, 0};
            if (bone == "door_s") return ModelBone{0, -0.5f, 0, 0};
            return std::nullopt;
        };
    }

    // The guid must be one of those defined in the constructor, since its definition is read
    // without a check. The world keeps the object, and callers get a reference to change it
    // further.
    SimObject& add(std::int16_t id, std::uint32_t guid, float x, float y, int level = 1) {
        auto* o = world.newObjectWithId(id, 0, code.definition(guid)->type);
        o->x = fixed(x);
        o->y = fixed(y);
        o->level = level;
        o->objectData[sim::od::flags] = 0x80; // footprint from the definition's size
        return *o;
    }
};

std::vector<RouteArea> areasOf(Lot& lot, const SimObject& o) {
    return objectRouteAreas(lot.world, lot.code, {}, {}, o, 0, 2).areas;
}

TEST(ObjectAreas, BlockingObjectAndMargin) {
    Lot lot;
    auto& table = lot.add(3, kTableGuid, 4.5f, 3.5f);
    const auto areas = areasOf(lot, table);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].blockClass, 11);
    EXPECT_EQ(areas[0].kind, route_kind::object);
    EXPECT_EQ(areas[0].owner, 3u);
    EXPECT_EQ(areas[0].cost, kBlockedCost);
    // The object at (4.5, 3.5) fills tile 4 to 5 by 3 to 4, and its area is drawn in by 0.01 on
    // each side, giving x0 = 4.01 and y1 = 3.99.
    EXPECT_FLOAT_EQ(areas[0].rect.x0, 4.01f); // snapped in with a slack
    EXPECT_FLOAT_EQ(areas[0].rect.y1, 3.99f);
    EXPECT_EQ(areas[1].blockClass, 10);
    EXPECT_EQ(areas[1].margin, 1);
    // The second area is the first grown by 0.125, so x0 becomes 3.885. It carries the lower class
    // 10 and is marked as margin.
    EXPECT_FLOAT_EQ(areas[1].rect.x0, 4.01f - 0.125f);

    // Adding bit 2 to the footprint bit makes the object something to walk over. It then has a
    // single area of class 0 and no margin, and the stored cost of 50 comes out as 1.5.
    table.objectData[sim::od::flags] = 0x84;
    table.objectData[sim::od::walkOverCost] = 50;
    const auto over = areasOf(lot, table);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0].blockClass, 0);
    EXPECT_FLOAT_EQ(over[0].cost, 1.5f);
}

// Each object here has one reason to be left out: its definition, being held in a container, a
// position off the lot, a surface flag, or a level that does not exist.
TEST(ObjectAreas, ObjectsWithoutAreas) {
    Lot lot;
    EXPECT_TRUE(areasOf(lot, lot.add(3, kPersonGuid, 4.5f, 3.5f)).empty());
    auto& held = lot.add(4, kTableGuid, 4.5f, 3.5f);
    held.objectData[sim::od::container] = 9;
    EXPECT_TRUE(areasOf(lot, held).empty());
    auto& unplaced = lot.add(5, kTableGuid, -1, -1);
    EXPECT_TRUE(areasOf(lot, unplaced).empty());
    auto& hidden = lot.add(6, kTableGuid, 4.5f, 3.5f);
    hidden.objectData[sim::od::surfaceFlags] = 0x1000;
    EXPECT_TRUE(areasOf(lot, hidden).empty());
    EXPECT_TRUE(areasOf(lot, lot.add(7, kTableGuid, 4.5f, 3.5f, 5)).empty()); // no such level
}

TEST(ObjectAreas, DoorOpenings) {
    SimObject door;
    door.id = 8;
    const auto straight = doorAreas(door, door, nullptr, {{3, 4.5f, 5, 4.5f}});
    ASSERT_EQ(straight.size(), 1u);
    EXPECT_EQ(straight[0].kind, route_kind::doorOpening);
    // The opening is a box of 0.2 to each side of the passage's middle. The line from (3, 4.5) to
    // (5, 4.5) has its middle at (4, 4.5), hence x0 = 3.8 and y1 = 4.7.
    EXPECT_FLOAT_EQ(straight[0].rect.x0, 3.8f);
    EXPECT_FLOAT_EQ(straight[0].rect.y1, 4.7f);
    ASSERT_TRUE(straight[0].passage);
    const auto diagonal = doorAreas(door, door, nullptr, {{3, 3, 4, 4}});
    ASSERT_EQ(diagonal.size(), 3u);
    // A diagonal passage is covered by three boxes. The second is centred 0.25 further along the
    // line, 0.177 per axis from the middle at 3.5; adding 0.2 to x0 gives that centre back, about
    // 3.677.
    EXPECT_NEAR(diagonal[1].rect.x0 + 0.2f, 3.5f + 0.25f / std::sqrt(2.0f), 1e-5);
    EXPECT_TRUE(doorAreas(door, door, nullptr, {}).empty());
}

TEST(SlotPassages, PartnerNames) {
    // The partner comes from swapping the ending: n with s, nw with se, w with e, bottom with top.
    // A name without such an ending, or with nothing before it, has no partner.
    const std::pair<std::string, std::string> cases[] = {
        {"door_n", "door_s"}, {"a_nw", "a_se"}, {"st_bottom", "st_top"}, {"_top", ""}, {"x_w", "x_e"}, {"plain", ""}};
    for (const auto& [name, partner] : cases) EXPECT_EQ(partnerName(name), partner) << name;
}

TEST(SlotPassages, DoorSidesMergeIntoOnePassage) {
    Lot lot;
    auto& door = lot.add(9, kDoorGuid, 4.5f, 3.0f);
    door.objectData[sim::od::direction] = 0;
    const auto passages = slotPassagesOf(lot.world, lot.code, door);
    // Each side could give a passage of its own, yet the pair yields one, with slot 0 first and
    // slot 1 second, open from both ends. Its group is the door's id.
    ASSERT_EQ(passages.size(), 1u);
    EXPECT_EQ(passages[0].first.slot, 0);
    EXPECT_EQ(passages[0].second.slot, 1);
    EXPECT_EQ(passages[0].fromFirst, 1);
    EXPECT_EQ(passages[0].fromSecond, 1);
    EXPECT_EQ(passages[0].group, 9);
    EXPECT_NE(passages[0].first.y, passages[0].second.y);
    // Doors hold passages only through their own look-up.
    EXPECT_TRUE(allSlotPassages(lot.world, lot.code).empty());
    // Its route areas are the openings at the passage's middle.
    const auto areas = areasOf(lot, door);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].kind, route_kind::doorOpening);
    // The bones stand half a tile to either side of y = 3.0, so the middle of the passage is the
    // door's own position.
    EXPECT_NEAR((areas[0].rect.y0 + areas[0].rect.y1) / 2, 3.0f, 1e-5);

    lot.code.functionTables[kDoorGroup][15].actionTree = 0;
    EXPECT_TRUE(slotPassagesOf(lot.world, lot.code, door).empty());
}

lotrecords::LevelGrid floors(std::uint32_t size, std::uint32_t levels) {
    lotrecords::LevelGrid g;
    g.sizeX = g.sizeY = size;
    g.levelCount = levels;
    g.bytesPerCell = 8;
    g.cells.assign(size * size * levels * 8, std::byte{0});
    return g;
}

TEST(RouteWorldUpdate, MovedObjectsReplaceOnlyTheirAreas) {
    Lot lot;
    content::Lot model;
    lotrecords::WallGraph graph;
    // Two levels here make two route grids. Object level 1 belongs to grid 0 and level 2 to grid
    // 1.
    graph.levelCount = 2;
    model.wallGraph = graph;
    model.levelGrids[0] = floors(8, 2);
    auto route = RouteWorld::build(model, {}, {});
    ASSERT_EQ(route.grids.size(), 2u);
    auto& table = lot.add(3, kTableGuid, 4.5f, 3.5f);
    lot.add(4, kTableGuid, 1.5f, 1.5f);
    route.addObjects(lot.world, lot.code, {{3, "table"}}, {});
    EXPECT_EQ(route.modelNames.at(3), "table");
    EXPECT_EQ(route.grids[0].areasOf(route_kind::object, 3).size(), 2u);
    EXPECT_EQ(route.grids[0].areasOf(route_kind::object, 4).size(), 2u);

    // Update answers with the grids whose areas changed. Nothing moved, so the list is empty even
    // though both ids were given.
    EXPECT_TRUE(route.update(lot.world, lot.code, {}, {3, 4}).empty());
    table.x = fixed(5.5f);
    EXPECT_EQ(route.update(lot.world, lot.code, {}, {3}), std::vector<std::int32_t>{0});
    EXPECT_FLOAT_EQ(route.grids[0].areasOf(route_kind::object, 3)[0].rect.x0, 5.01f);
    EXPECT_EQ(route.grids[0].areasOf(route_kind::object, 4).size(), 2u);
    table.level = 2;
    // Changing level touches two grids: the old areas leave grid 0 and new ones enter grid 1, so
    // both are reported.
    EXPECT_EQ(route.update(lot.world, lot.code, {}, {3}), (std::vector<std::int32_t>{0, 1}));
    EXPECT_TRUE(route.grids[0].areasOf(route_kind::object, 3).empty());
    EXPECT_EQ(route.grids[1].areasOf(route_kind::object, 3).size(), 2u);
    lot.world.removeObject(table);
    // Update takes ids rather than objects, so it can still clear the areas of something the world
    // no longer holds.
    EXPECT_EQ(route.update(lot.world, lot.code, {}, {3}), std::vector<std::int32_t>{1});
    EXPECT_TRUE(route.grids[1].areasOf(route_kind::object, 3).empty());
}

} // namespace
