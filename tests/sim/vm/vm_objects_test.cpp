// Objects made, moved, removed and tested by behaviour code: the placement operations'
// notifications, Create Object's placements and refusals, creation runs, Remove Object and
// Test Object Type.

#include "../vm_fixture.hpp"
#include "sim/object_defaults.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace ts2::test {
namespace {

// Exercises creation, placing, removal and type tests of objects, largely by one-instruction trees
// run with the Sim as me and the fixture's object as stack object. Two sets of behaviour trees
// serve as probes. Those in the function table of the fixture's object are caught by the step hook
// and logged in told, in order, which shows who is notified. The creatable object's init and main
// trees write globals 200 and 201, which create() zeroes first, so their values show what ran
// during that creation.
constexpr std::uint32_t kNewGroup = 0x7F000050;
constexpr std::uint32_t kNewGuid = 0x55550001;
constexpr std::uint16_t kNewInstance = kNewGuid & 0xFFFF;

// Function-table trees 0x1000 + entry of the fixture's object and of a new object's group.
struct ObjectsFixture : VmFixture {
    std::vector<std::pair<std::int16_t, std::uint16_t>> told; // (me, function entry)

    ObjectsFixture() {
        // Entries 7, 9 and 10 alone get a tree, numbered 0x1107, 0x1109 and 0x110A; the bodies
        // just set temp 0, since being called is what counts.
        sim::CodeSource::FunctionTable functions(12);
        for (std::uint16_t e : {7, 9, 10}) {
            functions[e].actionTree = static_cast<std::uint16_t>(0x1100 + e);
            code.put(kObjGroup, functions[e].actionTree, tree("told", {expr(8, 0, 5, 7, 0)}));
        }
        code.functions[{kObjGroup, kObjGuid & 0xFFFF}] = functions;
        // The trees have one node, so one step is one call, and taking 0x1100 off the tree number
        // gives back the entry. The hook keeps a pointer to this fixture, which must not be moved.
        vm.stepHook = [this](const sim::StepInfo& s) {
            if (s.treeId >= 0x1100 && s.treeId < 0x1200) told.emplace_back(s.me, s.treeId - 0x1100);
        };
        // A creatable object: init tree (entry 0) sets global 200, main tree (entry 1) global 201.
        auto words = objectWords();
        words[18] = 123; // price
        code.define(kNewGroup, kNewGuid, words, "made");
        sim::CodeSource::FunctionTable made(2);
        made[0].actionTree = 0x1001;
        made[1].actionTree = 0x1002;
        code.functions[{kNewGroup, kNewInstance}] = made;
        code.put(kNewGroup, 0x1001, tree("init", {expr(6, 200, 5, 7, 7)}));
        code.put(kNewGroup, 0x1002, tree("main", {expr(6, 201, 3, 7, 1)}));
        place(*sim, 3, 4);
    }

    // Writes the position straight into the object, so no function entry is called and told stays
    // as it was. The coordinates become fixed-point numbers, and the tile numbers must fit a byte.
    static void place(sim::SimObject& o, int x, int y) {
        o.x = x * sim::kFixedOne;
        o.y = y * sim::kFixedOne;
        o.tile = sim::TilePlace{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 1};
    }

    sim::RunResult create(std::uint8_t placement, std::uint8_t flags = 0, std::uint32_t guid = kNewGuid,
                          std::uint8_t slot = 0) {
        vm.globals[200] = vm.globals[201] = 0;
        // The GUID goes in low byte first: 0x55550001 becomes 01 00 55 55. Placement is byte 4,
        // flags byte 5 and the slot byte 9.
        return run({op(42, bhav::kReturnTrue, bhav::kReturnFalse,
                       {std::uint8_t(guid), std::uint8_t(guid >> 8), std::uint8_t(guid >> 16), std::uint8_t(guid >> 24),
                        placement, flags, 0, 0, 0, slot})});
    }
    // The map is ordered by id and new objects get rising ids, so the last entry is the latest one
    // made.
    sim::SimObject* newest() const { return world.objects.rbegin()->second.get(); }
    std::size_t present() const {
        std::size_t n = 0;
        // Removed objects may still be in the map, so its size would count them.
        for (const auto& [id, o] : world.objects) n += o->removed ? 0 : 1;
        return n;
    }
};

TEST(PlacementOperations, MovesTellObjectsInTheGameOrder) {
    ObjectsFixture f;
    auto* container = f.world.newObject(kObjGroup, f.obj->type, 2);
    ObjectsFixture::place(*container, 1, 1);
    sim::vm_detail::Execution exec(f.vm, f.sim->thread, f.sim);
    exec.moveIntoSlot(*f.obj, *container, 1);
    EXPECT_EQ(f.obj->objectData[sim::od::container], container->id);
    f.told.clear();
    sim::SnapTarget t;
    t.x = 5 * sim::kFixedOne;
    t.y = 6 * sim::kFixedOne;
    exec.placeObject(*f.obj, t);
    // The container is told too because it was made with the same type and so shares the function
    // table. The order is part of the check: the object gets 9 and 10, then the container 9, then
    // the object 9 once more.
    const std::vector<std::pair<std::int16_t, std::uint16_t>> expected{
        {f.obj->id, 9}, {f.obj->id, 10}, {container->id, 9}, {f.obj->id, 9}};
    EXPECT_EQ(f.told, expected);
    EXPECT_EQ(f.obj->objectData[sim::od::container], 0);
    EXPECT_EQ(f.obj->x, 5 * sim::kFixedOne);

    f.told.clear();
    exec.turnObject(*f.obj, 3);
    EXPECT_EQ(f.told, (std::vector<std::pair<std::int16_t, std::uint16_t>>{{f.obj->id, 9}}));
    EXPECT_EQ(f.obj->objectData[sim::od::direction], 3);

    f.told.clear();
    exec.takeOffLot(*f.obj);
    EXPECT_TRUE(f.told.empty());
    EXPECT_EQ(f.obj->x, sim::kNoPlace);
    EXPECT_EQ(f.obj->objectData[sim::od::room], -1);
    EXPECT_FALSE(f.obj->tile);
}

TEST(CreateObject, PlacementsAndRefusals) {
    struct Case {
        const char* name;
        std::uint8_t placement;
        std::uint8_t flags;
        std::uint32_t guid;
        int kind;
        const char* message;
        const char* detail;
    } cases[] = {
        {"nowhere", 6, 0, kNewGuid, 0, "", ""},
        {"underneath me", 5, 0, kNewGuid, 0, "", ""},
        {"no placement 0", 0, 0, kNewGuid, 3, "Create Object placement not implemented", "0x00"},
        {"placement 11", 11, 0, kNewGuid, 3, "Create Object placement not implemented", "0x0B"},
        {"two passing values", 6, 0x12, 0x999, 2, "more than one passing value specified", ""},
        {"unknown GUID", 6, 0, 0x999, 1, "", ""},
        {"token", 6, 0x40, kNewGuid, 3, "Create Object from an inventory token", ""},
        {"neighbor without neighborhood", 6, 0x04, kNewGuid, 3, "Create Object from a neighbor needs the neighborhood",
         ""},
        {"in me's slot, me has none", 1, 0, kNewGuid, 1, "", ""},
        {"in the stack object's slot", 4, 0, kNewGuid, 0, "", ""},
        {"any object on my tile", 5, 0x08, kNewGuid, 1, "", ""},
        {"same GUID on my tile", 5, 0x01, kNewGuid, 0, "", ""},
    };
    for (const Case& c : cases) {
        ObjectsFixture f;
        // Away on tile (7, 7), the object leaves the Sim alone on tile (3, 4). The row with flag
        // 0x08 is refused even so, while the one with flag 0x01 succeeds because nothing there has
        // the new object's GUID.
        ObjectsFixture::place(*f.obj, 7, 7);
        const auto before = f.world.objects.size();
        // The row with two passing values uses the unknown GUID 0x999 and still gets its own
        // message instead of a plain false, so the flags are checked before the GUID is looked up.
        const auto r = f.create(c.placement, c.flags, c.guid);
        EXPECT_EQ(kindOf(r), c.kind) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.detail, c.detail) << c.name;
        if (c.kind == 0) {
            auto* made = f.newest();
            EXPECT_EQ(f.world.objects.size(), before + 1) << c.name;
            EXPECT_EQ(f.vm.globals[200], 7) << c.name; // init tree ran
            EXPECT_EQ(f.vm.globals[201], 1) << c.name; // main thread ran once
            EXPECT_EQ(made->objectData[sim::od::price], 123) << c.name;
        }
    }
    // Where each placement put the object.
    ObjectsFixture f;
    ObjectsFixture::place(*f.obj, 7, 7);
    ASSERT_EQ(kindOf(f.create(5)), 0);
    EXPECT_EQ(f.newest()->x, 3 * sim::kFixedOne);
    EXPECT_EQ(f.newest()->y, 4 * sim::kFixedOne);
    ASSERT_EQ(kindOf(f.create(6)), 0);
    EXPECT_EQ(f.newest()->x, sim::kNoPlace);
    EXPECT_EQ(f.newest()->objectData[sim::od::room], -1);
    ASSERT_EQ(kindOf(f.create(4)), 0);
    auto* slotted = f.newest();
    EXPECT_EQ(slotted->objectData[sim::od::container], f.obj->id);
    EXPECT_EQ(f.obj->slotContents[0], slotted->id);
    // The slot is taken now: the object is made, initialised and taken away again.
    const auto count = f.present();
    EXPECT_EQ(kindOf(f.create(4)), 1);
    // create() set global 200 to 0 first, so 7 proves that the init tree of the object now gone
    // did run.
    EXPECT_EQ(f.vm.globals[200], 7);
    EXPECT_EQ(f.present(), count);
}

TEST(CreateObject, TemplatesAndMultiTileGroups) {
    ObjectsFixture f;
    auto words = objectWords();
    // Word 9 tells the type: 16 is a template and stops the run, while 17 is answered with a plain
    // false.
    words[9] = 16;
    f.code.define(kNewGroup, 0x66660001, words);
    auto r = f.create(6, 0, 0x66660001);
    EXPECT_EQ(kindOf(r), 2);
    EXPECT_EQ(r.message, "trying to create instance of template object");
    EXPECT_EQ(r.detail, "0x66660001");
    words[9] = 17;
    f.code.define(kNewGroup, 0x66660002, words);
    EXPECT_EQ(kindOf(f.create(6, 0, 0x66660002)), 1);

    // A master with a lead and a second part.
    auto master = objectWords();
    master[10] = 1;
    master[11] = 0xFFFF;
    master[18] = 900;
    f.code.define(kNewGroup, 0x77770000, master, "master");
    auto part = objectWords();
    part[10] = 1;
    f.code.define(kNewGroup, 0x77770001, part, "lead");
    f.code.define(kNewGroup, 0x77770002, part, "second");
    ObjectsFixture::place(*f.obj, 7, 7);
    r = f.create(3, 0, 0x77770000);
    EXPECT_EQ(r.message, "Create Object of a multi-tile object placed on the lot");
    r = f.create(6, 0, 0x77770000);
    EXPECT_EQ(r.message, "Create Object of a multi-tile object without a lead part");
    // The parts are listed under the master's GUID with the lead first; without this list the same
    // creation stopped for want of a lead part.
    f.code.groups[0x77770000] = {0x77770001, 0x77770002};
    ASSERT_EQ(kindOf(f.create(6, 0, 0x77770000)), 0);
    auto* second = f.newest();
    // Parts are made in list order with successive ids, so the lead's id is one below the
    // second's. The price of 900 expected on it comes from the master's words.
    auto* lead = f.world.object(static_cast<std::int16_t>(second->id - 1));
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->guid(), 0x77770001u);
    EXPECT_EQ(second->objectData[sim::od::lead], lead->id);
    EXPECT_EQ(lead->objectData[sim::od::lead], lead->id);
    EXPECT_EQ(lead->objectData[sim::od::price], 900);
}

TEST(CreationRuns, FailuresAreRecordedOnTheObject) {
    ObjectsFixture f;
    // The node adds 1 to global 200 and goes back to itself on both answers, so only the step
    // limit ends the run.
    f.code.put(kNewGroup, 0x1001, tree("loops", {expr(6, 200, 3, 7, 1, 0, 0)}));
    sim::SimObject* o = f.vm.createObjectAt(kNewGuid);
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(o->failureFromOther);
    EXPECT_EQ(o->failureFromOther->rfind("step limit", 0), 0u) << *o->failureFromOther;
    EXPECT_EQ(o->failureUnsupported, 0);
    EXPECT_EQ(f.vm.globals[201], 1); // the main thread still ran
    EXPECT_EQ(f.vm.createObjectAt(0x999), nullptr);
}

TEST(CreationRuns, MarkerKeepsOffWalls) {
    sim::WallSideMap map;
    EXPECT_FLOAT_EQ(sim::keepOffWallSides(map, 3.2f, 5.5f, 1)[0], 3.2f); // no walls: unchanged
    map[{0, 3, 5}] = 0x02;                                               // a wall on the low x side of tile 3
    {
        const auto p = sim::keepOffWallSides(map, 3.2f, 5.5f, 1);
        // The wall stands at x = 3, and 3.2 is pushed out to 0.451 from it; no wall is near in y,
        // which stays 5.5.
        EXPECT_NEAR(p[0], 3.451f, 1e-5f);
        EXPECT_FLOAT_EQ(p[1], 5.5f);
    }
    EXPECT_FLOAT_EQ(sim::keepOffWallSides(map, -1.0f, 5.5f, 1)[0], -1.0f);
    // The destination marker of a ground click.
    ObjectsFixture f;
    f.code.define(kNewGroup, 1988, objectWords(), "marker");
    f.world.wallSides = map;
    EXPECT_EQ(f.vm.createObjectAtPoint(f.world, nullptr, 3.2f, 5.5f, 1), nullptr);
    EXPECT_EQ(f.vm.createObjectAtPoint(f.world, f.sim, 300.0f, 5.5f, 1), nullptr);
    sim::SimObject* marker = f.vm.createObjectAtPoint(f.world, f.sim, 3.2f, 5.5f, 1);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->guid(), 1988u);
    // Positions are stored in steps of 1/65536 of a tile, about 0.000015, which the tolerance of
    // 0.0001 leaves room for.
    EXPECT_NEAR(marker->x / 65536.0, 3.451, 1e-4);
    EXPECT_TRUE(marker->tile);
}

TEST(RemoveObject, WhomProtectionAndMe) {
    struct Case {
        std::uint16_t whom;
        std::uint8_t allowMe;
        int kind;
        // Speaks of the stack object alone: whom 1 removes it, while whom 0 means the Sim itself
        // and leaves this object in place even when allowMe is set.
        bool objGone;
    } cases[] = {{2, 0, 1, false}, {1, 0, 0, true}, {0, 0, 8, false}, {0, 1, 0, false}, {3, 0, 2, false}};
    for (const Case& c : cases) {
        ObjectsFixture f;
        const auto r = f.run({op(18, bhav::kReturnTrue, bhav::kReturnFalse,
                                 {std::uint8_t(c.whom), std::uint8_t(c.whom >> 8), c.allowMe})});
        EXPECT_EQ(kindOf(r), c.kind) << c.whom;
        EXPECT_EQ(f.world.object(f.obj->id) == nullptr, c.objGone) << c.whom;
        if (c.whom == 3) EXPECT_EQ(r.detail, "3");
    }
    ObjectsFixture f;
    auto words = objectWords();
    f.code.define(kObjGroup, 0x39CCF441, words);
    // Words 14 and 15 are the low and high halves of the type's GUID, so the object now passes for
    // 0x39CCF441, which Remove Object declines to take away.
    f.obj->type.words[14] = 0xF441;
    f.obj->type.words[15] = 0x39CC;
    EXPECT_EQ(kindOf(f.run({op(18, bhav::kReturnTrue, bhav::kReturnFalse, {1, 0, 0})})), 1);
    EXPECT_NE(f.world.object(f.obj->id), nullptr);
}

TEST(TestObjectType, GuidsMastersAndTheCodeSource) {
    ObjectsFixture f;
    auto test = [&](std::uint32_t guid, std::uint8_t flags) {
        // Object operand: the stack object (owner 10).
        return f.run({op(32, bhav::kReturnTrue, bhav::kReturnFalse,
                         {std::uint8_t(guid), std::uint8_t(guid >> 8), std::uint8_t(guid >> 16),
                          std::uint8_t(guid >> 24), 0, 0, 10, flags})});
    };
    EXPECT_EQ(kindOf(test(0x4C7CAB2B, 4)), 3);
    EXPECT_EQ(kindOf(test(kObjGuid, 0)), 0);
    EXPECT_EQ(kindOf(test(kSimGuid, 0)), 1);
    EXPECT_EQ(kindOf(test(0x12345678, 4)), 1);
    // The stack object has another GUID, yet the answer is true: flag 4 asks whether the code
    // source has a definition for the GUID, which is also why 0x12345678 gives false.
    ASSERT_EQ(kindOf(test(kNewGuid, 4)), 0);
    EXPECT_EQ(kindOf(test(kNewGuid, 2)), 3);
    // A part answers for its master's GUID.
    auto master = objectWords();
    f.code.define(kNewGroup, 0x77770000, master);
    // The list makes the fixture's object a part of this master, although its own GUID is still
    // kObjGuid.
    f.code.groups[0x77770000] = {kObjGuid};
    EXPECT_EQ(kindOf(test(0x77770000, 0)), 0);
}

} // namespace
} // namespace ts2::test
