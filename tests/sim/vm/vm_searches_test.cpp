// Set To Next's walks over one fixture World, and the objects a Sim sees.

#include "../vm_fixture.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace ts2::test {
namespace {

// Object-data words the test trees use: the stack object is loaded from word 70 and copied out
// into word 71.
constexpr std::size_t kStartWord = 70;
constexpr std::size_t kAnswerWord = 71;

struct SearchFixture : VmFixture {
    std::vector<sim::SimObject*> things;

    static void place(sim::SimObject& o, int x, int y) {
        o.x = x * sim::kFixedOne + sim::kFixedOne / 2;
        o.y = y * sim::kFixedOne + sim::kFixedOne / 2;
        o.tile = sim::TilePlace{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 1};
    }

    SearchFixture() {
        // Ids 1 (obj) and 2 (sim) from the fixture; 3..6 more objects.
        for (int i = 0; i < 4; ++i) things.push_back(world.newObject(kObjGroup, obj->type, 0));
        place(*sim, 5, 5);
        sim->objectData[sim::od::direction] = 0;         // looks toward -y
        place(*things[0], 5, 4);                         // in view
        place(*things[1], 5, 3);                         // in view
        place(*things[2], 5, 7);                         // behind
        place(*things[3], 5, 4);                         // same tile as things[0]
        things[3]->objectData[sim::od::hiddenFlags] = 1; // refused by the filter
    }

    // Set To Next of a type into the stack object; answers (kind, stack object after).
    std::pair<int, std::int16_t> next(std::uint8_t type, std::int16_t current, std::array<std::uint8_t, 5> filter = {},
                                      std::uint32_t guid = 0) {
        sim->objectData[kStartWord] = current;
        // The answer shows in which of nodes 2 and 3 copies the stack object out.
        code.put(kSimGroup, 0x1000,
                 tree("Test", {expr(10, 0, 5, 3, 70, 1, 1),
                               op(31, 2, 3,
                                  {std::uint8_t(guid), std::uint8_t(guid >> 8), std::uint8_t(guid >> 16),
                                   std::uint8_t(guid >> 24), type, 0, 0, 0, filter[0], filter[1], filter[2], filter[3],
                                   filter[4]}),
                               expr(3, 71, 5, 10, 0, bhav::kReturnTrue, bhav::kReturnTrue),
                               expr(3, 71, 5, 10, 0, bhav::kReturnFalse, bhav::kReturnFalse)}));
        const auto r = vm.runTreeWithTemps(*sim, kSimGroup, 0x1000, 0, {}, false);
        return {kindOf(r), sim->objectData[kAnswerWord]};
    }
};

TEST(SetToNext, WalksOfEveryKind) {
    SearchFixture f;
    using P = std::pair<int, std::int16_t>;
    // World order: newest first; a saved lot's order moves objects to the back.
    const std::array<std::int32_t, 2> saved{4, 3};
    f.world.moveToBack(saved);
    std::vector<std::int16_t> order;
    for (std::int16_t cur = 0;;) {
        const auto [kind, id] = f.next(0, cur);
        if (kind != 0) {
            EXPECT_EQ(id, 0); // the end writes 0
            break;
        }
        order.push_back(id);
        cur = id;
    }
    EXPECT_EQ(order, (std::vector<std::int16_t>{5, 2, 1, 4, 3})); // 6 fails the default filter

    struct Case {
        std::uint8_t type;
        std::int16_t current;
        P expected;
    } cases[] = {
        {1, -1, {0, 2}},                    // persons of species 0, from the lowest id (signed compare)
        {1, 2, {1, 0}},                     // none after the Sim: 0
        {40, 0, {0, 2}},                    // any person
        {41, 0, {1, 0}},                    // no pets
        {26, 3, {0, 3}},                    // test only: exists
        {26, 99, {1, 99}}, {30, 2, {0, 2}}, // test only: a person
        {30, 3, {1, 3}},   {3, 3, {1, 0}},  // not a multi-tile part
        {16, 0, {1, 0}},                    // no objects of type 13 or 18
        {8, 3, {0, 3}},                     // same tile: object 6 is filtered out, so 3 answers itself
    };
    for (const Case& c : cases) EXPECT_EQ(f.next(c.type, c.current), c.expected) << int(c.type);
    // Filter flag bit 0 keeps object 6.
    EXPECT_EQ(f.next(8, 3, {1, 0, 0, 0, 0}), P(0, 6));
    // Type 4: objects of a GUID; a GUID with no definition leaves the target alone.
    EXPECT_EQ(f.next(4, 0, {}, kObjGuid), P(0, 1));
    EXPECT_EQ(f.next(4, 7, {}, 0x1234), P(1, 7));
    // Type 24: the objects in view, cached for the turn.
    f.sim->nearbyStale = 1;
    f.sim->thread.temps[0] = 4;
    EXPECT_EQ(f.next(24, 0), P(0, 3));
    EXPECT_EQ(f.next(24, 3), P(0, 4));
    EXPECT_EQ(f.next(24, 4), P(1, 0));
    SearchFixture::place(*f.things[2], 5, 2); // moved into view, but the list is kept
    EXPECT_EQ(f.next(24, 4), P(1, 0));
    // Type 38: definitions by words 75/76; temp 0 -1 matches the first.
    f.sim->thread.temps[0] = -1;
    EXPECT_EQ(f.next(38, 0), P(0, 1));
}

TEST(SetToNext, Stops) {
    SearchFixture f;
    struct Case {
        std::uint8_t type;
        std::array<std::uint8_t, 5> filter;
        int kind;
        const char* message;
        const char* detail;
    } cases[] = {
        {10, {}, 3, "Set to Next search type not implemented", "0x0A"},
        {10, {2, 200, 0, 0, 0}, 2, "object data index out of range", "200"},
        {5, {}, 3, "Set to Next needs the neighborhood", "0x05"},
        {29, {}, 3, "Set to Next needs the neighborhood", "0x1D"},
    };
    for (const Case& c : cases) {
        f.sim->objectData[kStartWord] = 0;
        f.code.put(kSimGroup, 0x1000,
                   tree("Test", {op(31, 1, 1,
                                    {0, 0, 0, 0, c.type, 0, 0, 0, c.filter[0], c.filter[1], c.filter[2], c.filter[3],
                                     c.filter[4]})}));
        const auto r = f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, 0, {}, false);
        EXPECT_EQ(kindOf(r), c.kind) << int(c.type);
        EXPECT_EQ(r.message, c.message) << int(c.type);
        EXPECT_EQ(r.detail, c.detail) << int(c.type);
    }
}

TEST(ObjectsInView, ConeAndTests) {
    SearchFixture f;
    EXPECT_TRUE(sim::viewConeTiles(*f.sim, 0).empty());
    const auto one = sim::viewConeTiles(*f.sim, 1);
    EXPECT_EQ(one, (std::set<std::array<std::uint8_t, 3>>{{4, 5, 1}, {5, 5, 1}, {6, 5, 1}}));
    EXPECT_EQ(sim::viewConeTiles(*f.sim, 40), sim::viewConeTiles(*f.sim, 16));
    f.sim->objectData[sim::od::direction] = 9; // counts as 0
    EXPECT_EQ(sim::viewConeTiles(*f.sim, 1), one);
    f.sim->objectData[sim::od::direction] = 0;
    EXPECT_EQ(sim::objectsInView(f.world, *f.sim, 4), (std::vector<std::int16_t>{3, 4, 6}));
    f.things[1]->objectData[sim::od::room] = 2; // another room
    f.sim->slotContents = {3};                  // held
    EXPECT_EQ(sim::objectsInView(f.world, *f.sim, 4), (std::vector<std::int16_t>{6}));
}

} // namespace
} // namespace ts2::test
