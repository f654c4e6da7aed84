// The RayTrace primitive on the real machine with a fake ray query.

#include "../vm_fixture.hpp"
#include "sim/vm/vm_ray_trace.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

namespace {

constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;

// From the Sim (a literal id) towards the object (a literal id), with optional slot kinds and flags.
bhav::Instruction ray(std::uint8_t mode, std::int16_t from, std::int16_t target, std::uint8_t fromKind = 0,
                      std::uint8_t targetKind = 0, std::uint8_t flags = 0) {
    return op(120, T, F,
              {mode, 7, static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(from >> 8), fromKind, 0, 0, 0, 7,
               static_cast<std::uint8_t>(target), static_cast<std::uint8_t>(target >> 8), targetKind, 4, 0, 0, flags});
}

} // namespace

TEST(VmRayTrace, AsksTheSceneAndJudgesTheAnswer) {
    VmFixture f;
    sim::installWalkingPrimitives(f.vm);
    std::vector<sim::RayRequest> asked;
    std::optional<sim::RayAnswer> answer = sim::RayAnswer{};
    f.world.rayTrace = [&](const sim::RayRequest& r) {
        asked.push_back(r);
        return answer;
    };
    f.sim->thread.temps[0] = 77;

    // Mode 2: false at once, nothing asked, temp 0 kept.
    EXPECT_EQ(kindOf(f.run({ray(2, f.sim->id, f.obj->id)})), 1);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(f.sim->thread.temps[0], 77);

    // No hits: reached, temp 0 = 0; the request names both ends, the target's container slot kept.
    EXPECT_EQ(kindOf(f.run({ray(0, f.sim->id, f.obj->id, 0, 3)})), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].from.object, f.sim->id);
    ASSERT_TRUE(asked[0].target);
    EXPECT_EQ(asked[0].target->object, f.obj->id);
    EXPECT_EQ(asked[0].target->slotKind, 3);
    EXPECT_EQ(asked[0].target->slotNumber, 4);
    EXPECT_EQ(f.sim->thread.temps[0], 0);

    // Along the facing: no target in the request; a wall with nothing behind is false, -1.
    answer->hits = {{2, 0, 0.5}};
    EXPECT_EQ(kindOf(f.run({ray(1, f.sim->id, 0)})), 1);
    EXPECT_FALSE(asked.back().target);
    EXPECT_EQ(f.sim->thread.temps[0], -1);

    // The scene declines: false, temp 0 unchanged.
    answer.reset();
    f.sim->thread.temps[0] = 5;
    EXPECT_EQ(kindOf(f.run({ray(0, f.sim->id, f.obj->id)})), 1);
    EXPECT_EQ(f.sim->thread.temps[0], 5);

    // A multi-tile part stands for its lead.
    f.obj->objectData[sim::od::lead] = f.sim->id;
    answer = sim::RayAnswer{};
    f.run({ray(0, f.sim->id, f.obj->id)});
    EXPECT_EQ(asked.back().target->object, f.sim->id);
}

TEST(VmRayTrace, Stops) {
    struct Row {
        const char* what;
        int kind;
        const char* message;
        const char* detail;
    };
    const Row rows[] = {
        {"missing object", 2, "could not find object reference", "RayTrace"},
        {"routing slot", 3, "RayTrace from a targeting or routing slot not implemented", ""},
        {"no scene", 3, "RayTrace needs the lot's scene", ""},
        {"not drawn", 2, "could not find object reference", "RayTrace: not drawn"},
        {"slot range", 2, "Slot number out of range", "RayTrace"},
    };
    for (const auto& r : rows) {
        VmFixture f;
        sim::installWalkingPrimitives(f.vm);
        std::string what = r.what;
        sim::RayAnswer answer;
        answer.notDrawn = what == "not drawn";
        answer.slotOutOfRange = what == "slot range";
        if (what != "no scene") f.world.rayTrace = [answer](const sim::RayRequest&) { return answer; };
        auto in = ray(0, f.sim->id, what == "missing object" ? 999 : f.obj->id, what == "routing slot" ? 2 : 0);
        auto res = f.run({in});
        EXPECT_EQ(kindOf(res), r.kind) << r.what;
        EXPECT_EQ(res.message, r.message) << r.what;
        EXPECT_EQ(res.detail, r.detail) << r.what;
    }
}
