// Operands that reach past the object: the advertisement of the interaction under test and
// the room fields that need the lot's walls.

#include "../geometry_test_support.hpp"
#include "../vm_fixture.hpp"
#include "sim/rooms.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

namespace {

constexpr std::uint16_t T = bhav::kReturnTrue;

// Runs the tree as a check tree of `tested` on the fixture's Sim and hands the interaction back.
ttab::Interaction check(VmFixture& f, const ttab::Interaction& tested, std::vector<bhav::Instruction> code,
                        sim::RunResult& result) {
    f.code.put(kSimGroup, 0x1000, tree("Check", std::move(code)));
    ttab::Interaction back;
    static constexpr std::array<std::int16_t, 4> kParams{1, 0, 0, 0};
    result = f.vm.runInteractionCheck(*f.sim, kSimGroup, 0x1000, f.obj->id, kParams, tested, back, nullptr, nullptr);
    return back;
}

} // namespace

TEST(VmOperands, AdvertisementOfTheTestedInteraction) {
    struct Case {
        const char* name;
        std::int16_t age;
        std::size_t group;
    };
    for (const Case& c : {Case{"adult", 30, 0}, Case{"child", 10, 1}, Case{"elder", 60, 4}}) {
        SCOPED_TRACE(c.name);
        VmFixture f;
        f.sim->personData()[58] = c.age;
        ttab::Interaction tested;
        tested.advertisements.assign(c.group + 1, std::vector<ttab::Advertisement>(6));
        tested.advertisements[c.group][5] = {100, 20, 3};
        sim::RunResult r;
        const auto back = check(f, tested,
                                {expr(8, 0, 5, 29, 5, 1, 1), expr(8, 1, 5, 12, 5, 2, 2), expr(8, 2, 5, 28, 5, 3, 3),
                                 expr(29, 9, 5, 7, 500, 4, 4), expr(12, 9, 5, 7, 0xFFFF, 5, 5),
                                 expr(28, 9, 5, 7, 22, 6, 6), expr(8, 3, 5, 29, 15, T, T)},
                                r);
        ASSERT_EQ(kindOf(r), 0) << r.message;
        EXPECT_EQ(f.sim->thread.temps[0], 100);
        EXPECT_EQ(f.sim->thread.temps[1], 20);
        EXPECT_EQ(f.sim->thread.temps[2], 3);
        // A motive past the loaded entries reads zero; writes grow the list and come back with the interaction.
        EXPECT_EQ(f.sim->thread.temps[3], 0);
        ASSERT_EQ(back.advertisements.size(), c.group + 1);
        ASSERT_EQ(back.advertisements[c.group].size(), 16u);
        EXPECT_EQ(back.advertisements[c.group][9].first, 500);
        EXPECT_EQ(back.advertisements[c.group][9].second, 0xFFFF);
        EXPECT_EQ(back.advertisements[c.group][9].personalityType, 22);
        EXPECT_EQ(back.advertisements[c.group][5].first, 100);
        // The machine's own interaction is what it was before the check.
        ASSERT_TRUE(f.vm.interactionContext);
        EXPECT_TRUE(f.vm.interactionContext->advertisements.empty());
    }
}

TEST(VmOperands, StoredPersonalityTypeIsTestedOnRead) {
    VmFixture f;
    ttab::Interaction tested;
    tested.advertisements.assign(1, std::vector<ttab::Advertisement>(16));
    tested.advertisements[0][2] = {0, 0, 40};
    sim::RunResult r;
    check(f, tested, {expr(8, 0, 5, 28, 2)}, r);
    EXPECT_EQ(kindOf(r), 2);
    EXPECT_EQ(r.message, "advertisement personality type out of range");
    EXPECT_EQ(r.detail, "40");
}

TEST(VmOperands, RoomFieldSixAsksTheWalls) {
    // The square room 3 from (1, 1) to (4, 4); side k of its walls has kinds[k].
    auto walls = [](std::array<std::uint32_t, 4> kinds) {
        std::vector<sim::WallPiece> pieces;
        auto add = [&](float y0, float x0, float y1, float x1, std::uint32_t kind) {
            pieces.push_back({{0, y0, x0, 0}, {0, y1, x1, 0}, kind});
        };
        for (float i = 1; i < 4; ++i) add(1, i, 1, i + 1, kinds[0]);
        for (float i = 1; i < 4; ++i) add(i, 4, i + 1, 4, kinds[1]);
        for (float i = 4; i > 1; --i) add(4, i, 4, i - 1, kinds[2]);
        for (float i = 4; i > 1; --i) add(i, 1, i - 1, 1, kinds[3]);
        return std::make_shared<const sim::WallOutline>(sim::buildWallOutline(pieces));
    };
    struct Case {
        std::array<std::uint32_t, 4> kinds;
        std::int16_t field;
    };
    for (const Case& c : {Case{{7, 7, 7, 1}, 1}, Case{{7, 7, 1, 1}, 0}, Case{{1, 1, 1, 1}, 0}}) {
        VmFixture f;
        f.world.rooms = sim::buildRoomMap(wallGraphOf(6, 6, squareWalls(1, 1, 4, 4, 3, 0)));
        f.world.wallOutline = walls(c.kinds);
        f.world.greenhouseKinds = {7};
        auto r = f.run({expr(8, 0, 5, 7, 3, 1, 1), expr(8, 1, 5, 23, 6)});
        ASSERT_EQ(kindOf(r), 0) << r.message;
        EXPECT_EQ(f.sim->thread.temps[1], c.field);
    }
}
