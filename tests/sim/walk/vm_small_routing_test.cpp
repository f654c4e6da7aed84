// Walk animations, direction to and distance to on the real machine.

#include "../geometry_test_support.hpp"
#include "../vm_fixture.hpp"
#include "sim/vm/vm_ray_trace.hpp"
#include "sim/walk/vm_small_routing.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

namespace {

constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;

// The count travels as two bytes, low byte first, with the flags in the third. The test below uses
// 0 to clear the stack, 1 to take off the top entry and 2 or more to push a set of names.
bhav::Instruction walkAnims(std::uint16_t n, std::uint8_t flags = 0) {
    return op(114, T, F, {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), flags});
}

// Positions are fixed point with 65536 to a tile, so 5 tiles become 327680. The cast drops any
// finer remainder.
constexpr std::int32_t fx(float tiles) { return static_cast<std::int32_t>(tiles * 65536); }

} // namespace

TEST(VmSmallRouting, WalkAnimationStack) {
    VmFixture f;
    sim::installWalkingPrimitives(f.vm);
    std::vector<std::string> texts;
    for (int i = 0; i < 12; ++i) texts.push_back("t" + std::to_string(i));
    // The pushed names are read from this text list. Push 2 starts at t0 and push 3 at t6, so
    // twelve texts cover both.
    f.code.texts[{kSimGroup, 132}] = texts;
    EXPECT_EQ(kindOf(f.run({walkAnims(0)})), 0); // clearing an empty stack is fine
    EXPECT_EQ(kindOf(f.run({walkAnims(2)})), 0);
    EXPECT_EQ(kindOf(f.run({walkAnims(3)})), 0);
    ASSERT_EQ(f.sim->walkStyles.size(), 2u);
    EXPECT_EQ(f.sim->walkStyles[0].first, "t0");
    EXPECT_EQ(f.sim->walkStyles[0].third, "t2");
    EXPECT_EQ(f.sim->walkStyles[1].first, "t6");
    EXPECT_EQ(kindOf(f.run({walkAnims(9)})), 0); // past the list: empty names
    EXPECT_EQ(f.sim->walkStyles.back().first, "");
    // The pushes of 2, 3 and 9 left three entries, and 1 takes off only the last of them.
    EXPECT_EQ(kindOf(f.run({walkAnims(1)})), 0);
    EXPECT_EQ(f.sim->walkStyles.size(), 2u);
    // Two entries are left, so seven accepted pushes would make nine. The loop does not check its
    // results; only the push after it has to stop with the message.
    for (int i = 0; i < 7; ++i) f.run({walkAnims(2)});
    auto full = f.run({walkAnims(2)});
    EXPECT_EQ(full.message, "too many walk animations pushed");
    f.run({walkAnims(0)});
    EXPECT_TRUE(f.sim->walkStyles.empty());
    // Taking off from an empty stack stops the run, whereas clearing an empty one, as at the start
    // of the test, succeeds.
    EXPECT_EQ(f.run({walkAnims(1)}).message, "no pushed walk animations to take off");

    // Only a Sim walks.
    auto r = f.vm.runTreeWithTemps(*f.obj, kSimGroup, 0x1000, f.sim->id, {}, false);
    EXPECT_EQ(r.message, "only a Sim has walk animations");
    EXPECT_EQ(r.detail, "0x11110001");
}

TEST(VmSmallRouting, DirectionAndDistance) {
    struct Row {
        float dx, dy;
        int levels;
        std::int16_t degrees, code, distance, hundredths;
    };
    // Degrees run clockwise from -y: +x is 90, +y is 180, and (-1, 1) is 225. On one level the
    // code is the degrees over 45, so 225 gives 5. An object straight above is a case of its own,
    // with 90 degrees but code 3, and the one level counts as 10 tiles. The diagonal of 1.414
    // tiles reads as 1 whole tile and 141 hundredths.
    const Row rows[] = {
        {2, 0, 0, 90, 2, 2, 200},   {0, 3, 0, 180, 4, 3, 300},  {0, -1, 0, 0, 0, 1, 100},
        {0, 0, 1, 90, 3, 10, 1000}, {-1, 1, 0, 225, 5, 1, 141},
    };
    for (const auto& r : rows) {
        VmFixture f;
        sim::installWalkingPrimitives(f.vm);
        f.sim->x = fx(5);
        f.sim->y = fx(5);
        f.sim->level = 1;
        f.sim->objectData[sim::od::objectId] = f.sim->id;
        f.obj->x = fx(5 + r.dx);
        f.obj->y = fx(5 + r.dy);
        f.obj->level = 1 + r.levels;
        // Direction into temp 0 (degrees) and temp 1 (code); distance into temps 2 and 3.
        auto res = f.run({op(12, 1, F, {0, 0, 8, 0, 0, 0, 0, 0, 2}), op(12, 2, F, {1, 0, 8, 0, 0, 0, 0, 0, 0}),
                          op(11, 3, F, {2, 0, 0, 0, 0, 0, 0}), op(11, T, F, {3, 0, 0, 0, 0, 0, 2})});
        // The four instructions are chained through exits 1, 2 and 3, so one run fills all four
        // temps. The last byte of each operand picks the form: 2 asks for degrees or hundredths, 0
        // for the code or whole tiles.
        EXPECT_EQ(kindOf(res), 0) << res.message;
        EXPECT_EQ(f.sim->thread.temps[0], r.degrees) << r.dx << "," << r.dy;
        EXPECT_EQ(f.sim->thread.temps[1], r.code) << r.dx << "," << r.dy;
        EXPECT_EQ(f.sim->thread.temps[2], r.distance) << r.dx << "," << r.dy;
        EXPECT_EQ(f.sim->thread.temps[3], r.hundredths) << r.dx << "," << r.dy;
    }
    VmFixture f;
    sim::installWalkingPrimitives(f.vm);
    // The first two operand bytes name the temp to write, here 0xFFFF.
    EXPECT_EQ(f.run({op(11, T, F, {0xFF, 0xFF})}).message, "temporary reference out of range");
    auto missing = f.run({op(11, T, F, {0, 0, 1, 7, 99, 0})});
    EXPECT_EQ(missing.message, "could not find object reference");
    EXPECT_EQ(missing.detail, "99");
    // The direction operand holds its object reference two bytes later than the distance operand,
    // so 99 sits at byte 6 instead of byte 4. Both report the id that was not found as the detail.
    auto dirMissing = f.run({op(12, T, F, {0, 0, 8, 0, 1, 7, 99, 0})});
    EXPECT_EQ(dirMissing.detail, "99");
}

TEST(VmSmallRouting, AccessibleRoomsAskThePortalsCheckTree) {
    enum Check { opens, refuses, noTable };
    struct Row {
        Check check;
        std::int16_t room;
        std::set<std::int16_t> rooms;
    };
    // The starting room belongs to the result even when the door stays shut. A Sim in room -1 gets
    // an empty set although the door would open, and starting in room 0 finds the same pair from
    // the other side.
    const Row rows[] = {{opens, 3, {0, 3}}, {refuses, 3, {3}}, {noTable, 3, {3}}, {opens, -1, {}}, {opens, 0, {0, 3}}};
    for (const auto& row : rows) {
        VmFixture f;
        sim::installWalkingPrimitives(f.vm);
        f.world.rooms = sim::buildRoomMap(wallGraphOf(8, 10, squareWalls(2, 2, 5, 5, 3, 0)));
        f.obj->objectData[sim::od::passageFlags] = 0x04; // a door that asks its check tree
        f.sim->objectData[sim::od::room] = row.room;
        // The check tree opens only for the ninth parameter 1 and the link into the yard or room 3.
        f.code.put(kObjGroup, 0x1800,
                   tree("check",
                        {expr(9, 8, 2, 7, 1, 1, F), expr(9, 4, 2, 10, 0, 2, F),
                         expr(7, row.check == refuses ? 1 : 0, 2, 7, 0)},
                        9));
        // The door finds its check tree through entry 15 of the function table. Without a table it
        // does not open, which gives the same rooms as a refusal.
        if (row.check != noTable) {
            sim::CodeSource::FunctionTable table(16);
            table[15] = {0x1800, 0x1801};
            f.code.functions[{kObjGroup, static_cast<std::uint16_t>(kObjGuid & 0xFFFF)}] = table;
        }
        // Links are stored under the room they leave, so the one door needs an entry in each
        // direction with its ends swapped. Without the entry under 0, the row that starts in room
        // 0 could not reach room 3.
        sim::RoomLinks links;
        sim::PassageEnd inside{3.5f, 3.5f, 1, f.obj->id, 0};
        sim::PassageEnd outside{0.5f, 0.5f, 1, f.obj->id, 1};
        links[3].push_back({3, 0, static_cast<std::uint16_t>(f.obj->id), inside, outside});
        links[0].push_back({0, 3, static_cast<std::uint16_t>(f.obj->id), outside, inside});
        sim::vm_detail::Execution exec(f.vm, f.sim->thread, f.sim);
        EXPECT_EQ(sim::vm_detail::accessibleRoomsOver(exec, *f.sim, links), row.rooms) << row.check << " " << row.room;
    }
    // Through the machine: the lot's own links, here a room without doors or walk-over walls.
    VmFixture f;
    sim::installWalkingPrimitives(f.vm);
    f.world.rooms = sim::buildRoomMap(wallGraphOf(8, 10, squareWalls(2, 2, 5, 5, 3, 0)));
    f.sim->objectData[sim::od::room] = 3;
    sim::vm_detail::Execution exec(f.vm, f.sim->thread, f.sim);
    EXPECT_EQ(exec.accessibleRooms(*f.sim), (std::set<std::int16_t>{3}));
    sim::vm_detail::Execution noWorld(f.vm, f.sim->thread, f.sim);
    // With no world to read links from, the call has to throw a Stop. Returning normally reaches
    // ADD_FAILURE and fails the test.
    noWorld.worldPtr = nullptr;
    try {
        noWorld.accessibleRooms(*f.sim);
        ADD_FAILURE() << "no stop";
    } catch (const sim::vm_detail::Stop& s) {
        EXPECT_EQ(s.message, "run has no world");
    }
}
