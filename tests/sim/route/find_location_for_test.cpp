// Find Location For: its forms, its stops and placing by routing slots.

#include "../vm_fixture.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace ts2::test {
namespace {

TEST(FindLocationFor, FormsAndStops) {
    struct Case {
        std::uint8_t form, flags;
        int kind;
        const char* message;
        const char* detail;
    } cases[] = {
        {2, 0x20, 3, "Find Location For form not implemented", "0x02 0x20"},
        {9, 0, 3, "Find Location For form not implemented", "0x09 0x00"},
        {0, 0x01, 2, "local index out of range", "0"},
        {7, 0, 2, "invalid routing slot specified", "0"},
        {0, 0, 0, "", ""},
        {3, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        VmFixture f;
        f.sim->x = 10 * 65536;
        f.sim->y = 10 * 65536;
        const auto r = f.run({op(16, bhav::kReturnTrue, bhav::kReturnFalse, {c.form, 0, c.flags})});
        EXPECT_EQ(kindOf(r), c.kind) << int(c.form);
        EXPECT_EQ(r.message, c.message) << int(c.form);
        EXPECT_EQ(r.detail, c.detail) << int(c.form);
        if (c.kind == 0) {
            EXPECT_TRUE(f.obj->tile) << int(c.form);
            EXPECT_LE(std::abs((f.obj->x >> 16) - 10), 1) << int(c.form);
        }
    }
    // Form 1 takes the object off the lot, out of its container.
    VmFixture f;
    auto* box = f.world.newObject(kObjGroup, f.obj->type, 2);
    f.world.putInSlot(f.code, *f.obj, *box, 0);
    EXPECT_EQ(kindOf(f.run({op(16, bhav::kReturnTrue, bhav::kReturnFalse, {1})})), 0);
    EXPECT_EQ(box->slotContents[0], 0);
    EXPECT_EQ(f.obj->x, sim::kNoPlace);
    EXPECT_EQ(f.obj->objectData[sim::od::room], -1);
    // Slot forms need the lot's route grid.
    f.code.defs[kSimGuid]->kindThreeSlots.resize(1);
    auto r = f.run({op(16, bhav::kReturnTrue, bhav::kReturnFalse, {7})});
    EXPECT_EQ(r.message, "placing by a slot needs the lot's route grid");
    f.world.placementSpotHandler = [](const sim::SimObject&, const sim::SimObject&, const slot::Entry&,
                                      const std::vector<std::optional<sim::ModelBone>>&) {
        return std::vector<std::pair<float, float>>{{3.5f, 4.5f}};
    };
    ASSERT_EQ(kindOf(f.run({op(16, bhav::kReturnTrue, bhav::kReturnFalse, {7})})), 0);
    EXPECT_EQ(f.obj->x, 3 * 65536 + 32768);
    // A slot without facings and every facing excluded: the spot is passed over.
    f.code.defs[kSimGuid]->kindThreeSlots[0].int5 = 99;
    EXPECT_EQ(kindOf(f.run({op(16, bhav::kReturnTrue, bhav::kReturnFalse, {7, 0, 0, 0xFF})})), 1);
}

} // namespace
} // namespace ts2::test
