// Want Satisfy: matching slots, history, aspiration points and the want trees.

#include "../vm_fixture.hpp"

#include "sim/autonomy/want_clocks.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

namespace {

constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;
constexpr std::uint32_t kTreeGroup = 0x7F000040;
// The ids are nonzero because a satisfied slot is recognised below by its wantId having become 0.
constexpr std::uint32_t kSkillWant = 0x100, kFear = 0x200, kSimWant = 0x300, kGuidWant = 0x400, kArrayWant = 0x500;
// Bounds are in tenths of a point, while person word 162 holds whole points: the last bound,
// 16000, stops the score at 1600.
constexpr content::WantLevelRow kAdultRow{-1000, -500, 0, 2000, 5000, 8000, 16000};

// Want Satisfy: Sim operand, want id, argument and value as literals.
bhav::Instruction satisfy(std::int16_t sim, std::uint32_t want, std::int16_t arg, std::int16_t value,
                          std::uint8_t flags) {
    // Going through unsigned 16-bit values lets the shifts split a negative operand into its two
    // bytes.
    const auto s = static_cast<std::uint16_t>(sim), a = static_cast<std::uint16_t>(arg),
               v = static_cast<std::uint16_t>(value);
    // Each 7 marks the following two bytes as a literal, low byte first. The want id has no such
    // mark and takes four bytes, so 0x100 is stored as 00 01 00 00. The flags must stay the
    // fourteenth byte. Flag bit 0 makes the Sim operand a neighbor id instead of an object id, and
    // bit 1 does the same for the argument of a Sim want.
    return op(124, T, F,
              {7, std::uint8_t(s), std::uint8_t(s >> 8), std::uint8_t(want), std::uint8_t(want >> 8),
               std::uint8_t(want >> 16), std::uint8_t(want >> 24), 7, std::uint8_t(a), std::uint8_t(a >> 8), 7,
               std::uint8_t(v), std::uint8_t(v >> 8), flags});
}

// Of the numbers, index 1 is the gain in tenths of a point, negative for a loss. An argument of 0
// on a skill slot accepts any skill.
swaf::Want slot(std::uint32_t want, std::uint8_t type, std::int32_t arg, std::uint16_t value,
                std::vector<std::uint32_t> numbers) {
    swaf::Want w;
    // A slot meant for another neighbor needs this overwritten after the call, as the tests do for
    // neighbor 6.
    w.simId = 3;
    w.wantId = want;
    w.argType = type;
    w.arg = arg;
    w.secondArg = value;
    w.numbers = std::move(numbers);
    return w;
}

// Neighbor 3 is the Sim on the lot, 6 exists only as saved data, and 7 is refused as a pet. The
// definitions name their trees as text, so the names here must equal those of the trees put in
// kTreeGroup.
struct WantsFixture : VmFixture {
    std::shared_ptr<sim::SavedNeighborhood> hood = std::make_shared<sim::SavedNeighborhood>();
    std::shared_ptr<content::WantDefinitions> defs = std::make_shared<content::WantDefinitions>();
    sim::SimObject* controller = nullptr;
    WantsFixture() {
        // Sharing the GUID ties this neighbor to the fixture's Sim, so satisfying a want of
        // neighbor 3 changes the person data of `sim`.
        hood->neighbors[3].guid = kSimGuid;
        hood->neighbors[6].guid = 0x22220006; // off the lot
        // 200 words cover the highest index these tests touch, 193.
        hood->neighbors[6].personData.assign(200, 0);
        hood->neighbors[7].guid = 0x22220007; // a pet
        hood->neighbors[7].personData.assign(200, 0);
        hood->neighbors[7].personData[186] = 1;
        world.setSavedNeighborhood(hood);
        auto add = [&](std::uint32_t id, content::WantSubject type, bool fear = false, std::string array = {}) {
            content::WantDefinition d;
            d.id = id;
            d.objectType = type;
            // With Equals the values must be the same: a fear stored with 5 is not met by an event
            // with 6.
            d.integerOperator = content::WantOperator::Equals;
            d.isFear = fear;
            d.simArrayTree = std::move(array);
            d.feedbackTree = "Feedback";
            defs->definitions[id] = d;
        };
        add(kSkillWant, content::WantSubject::Skill);
        add(kFear, content::WantSubject::None, true);
        add(kSimWant, content::WantSubject::Sim);
        add(kGuidWant, content::WantSubject::Category);
        add(kArrayWant, content::WantSubject::Skill, false, "Who");
        defs->levels[0] = kAdultRow;
        world.wantDefinitions = defs;
        auto& cd = code.define(kObjGroup, 0x6D9E58F0, objectWords(), "want controller");
        controller = world.newObject(kObjGroup, cd.type, 2);
        code.define(kTreeGroup, 0x8D92DD2E, objectWords(), "want trees");
        // The feedback tree leaves satisfied, p, the score and the value in globals 200..203.
        code.put(kTreeGroup, 0x1001,
                 tree("Feedback",
                      {expr(6, 200, 5, 9, 8, 1, 1), expr(6, 201, 5, 9, 9, 2, 2), expr(6, 202, 5, 9, 11, 3, 3),
                       expr(6, 203, 5, 9, 13)},
                      15));
        // The starting score is 100 points, or 1000 tenths, and the lifetime total in word 161 is
        // 10 points. The expected results below build on both.
        sim->personData()[162] = 100;
        sim->personData()[161] = 10;
    }
};

// One event may satisfy several slots at once, yet it leaves a single history entry holding their
// summed numbers.
TEST(VmWants, SatisfyClearsEveryMatchingSlotAndGainsTheirPoints) {
    WantsFixture f;
    auto& wants = f.world.wantsOf(3);
    // Argument 7 meets the first slot exactly and the third as a wildcard. The 900 in the middle
    // slot would show up in the sum, as 1400 instead of 500, if that slot were matched wrongly.
    wants = {slot(kSkillWant, 4, 7, 0, {0, 300, 40}), slot(kSkillWant, 4, 8, 0, {0, 900, 0}),
             slot(kSkillWant, 4, 0, 0, {0, 200, 5})};
    ASSERT_EQ(f.run({satisfy(3, kSkillWant, 7, 0, 0x01)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(wants[0].wantId, 0u);
    EXPECT_EQ(wants[1].wantId, kSkillWant); // another skill
    EXPECT_EQ(wants[2].wantId, 0u);         // any skill
    EXPECT_TRUE(wants[0].numbers.empty());
    const auto& history = f.world.wantClockOf(3).history.at(kSkillWant);
    ASSERT_EQ(history.size(), 1u);
    ASSERT_EQ(history[0].numbers.size(), 3u);
    EXPECT_EQ(history[0].numbers[1], 500u);
    // 40 + 5: index 2 is summed over the cleared slots just as index 1 is.
    EXPECT_EQ(history[0].numbers[2], 45u);
    EXPECT_EQ(history[0].simId, 3);
    EXPECT_EQ(history[0].arg, 7);
    // 100 * 10 + 500 = 1500 tenths.
    const auto* p = f.sim->personData();
    EXPECT_EQ(p[162], 150);
    EXPECT_EQ(p[160], sim::wantLevelPercent(kAdultRow, 1500));
    // The lifetime total grows by the same gain: 10 + 500 / 10 = 60.
    EXPECT_EQ(p[161], 60);
    EXPECT_EQ(f.world.pendingRefills.at(3), 3);
    // Counts are kept by neighbor and then by slot index, so the cleared slots 0 and 2 each have
    // one and slot 1 is not looked up.
    EXPECT_EQ(f.world.satisfactionCounts.at(3).at(0), 1);
    EXPECT_EQ(f.world.satisfactionCounts.at(3).at(2), 1);
    EXPECT_EQ(f.vm.globals[200], 1);
    EXPECT_EQ(f.vm.globals[201], 500);
    // The feedback tree is given the score from before the gain, 100, although word 162 already
    // reads 150 when the run is over.
    EXPECT_EQ(f.vm.globals[202], (1500 - 500) / 10);
    // No match: history and feedback all the same, false, no points.
    ASSERT_EQ(f.run({satisfy(3, kSkillWant, 9, 4, 0x01)}).kind, sim::RunKind::returnedFalse);
    EXPECT_EQ(f.world.wantClockOf(3).history.at(kSkillWant).size(), 2u);
    // The first run left 1 here, so reading 0 proves that the feedback tree ran again.
    EXPECT_EQ(f.vm.globals[200], 0);
    EXPECT_EQ(f.vm.globals[203], 4);
    EXPECT_EQ(p[162], 150);
}

TEST(VmWants, FearsSimArgumentsAndGuids) {
    WantsFixture f;
    auto& fears = f.world.fearsOf(3);
    // The loss is stored as an unsigned number and must be read back as signed, or it would count
    // as a huge gain.
    fears = {slot(kFear, 0, 0, 5, {0, static_cast<std::uint32_t>(-300), 0})};
    // A None want compares the argument operand as its value.
    EXPECT_EQ(f.run({satisfy(f.sim->id, kFear, 6, 0, 0)}).kind, sim::RunKind::returnedFalse);
    ASSERT_EQ(f.run({satisfy(f.sim->id, kFear, 5, 0, 0)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(fears[0].wantId, 0u);
    // 100 * 10 - 300 = 700 tenths, which is 70 points.
    EXPECT_EQ(f.sim->personData()[162], 70);
    // Fears share the count table with wants, their slot index being offset by 1000.
    EXPECT_EQ(f.world.satisfactionCounts.at(3).at(1000), 1);
    // Sim wants name a neighbor: by id (flag bit 1) or by the Sim on the lot.
    auto& wants = f.world.wantsOf(3);
    wants = {slot(kSimWant, 1, 3, 0, {0, 10, 0}), slot(kSimWant, 1, 6, 0, {0, 10, 0})};
    // The argument is an object id here and has to be turned into neighbor 3 before it is compared
    // with the slot.
    ASSERT_EQ(f.run({satisfy(3, kSimWant, f.sim->id, 0, 0x01)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(wants[0].wantId, 0u);
    // Neighbor 6 has no object on the lot, so only the neighbor id form, flags 0x03, can name it.
    ASSERT_EQ(f.run({satisfy(3, kSimWant, 6, 0, 0x03)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(wants[1].wantId, 0u);
    // A category want is stored as a GUID event: argument 0 needs no object.
    wants = {slot(kGuidWant, 2, 0, 5, {}), slot(kGuidWant, 2, static_cast<std::int32_t>(kObjGuid), 0, {})};
    ASSERT_EQ(f.run({satisfy(3, kGuidWant, f.obj->id, 0, 0x01)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(wants[0].wantId, kGuidWant);
    EXPECT_EQ(wants[1].wantId, 0u);
    ASSERT_EQ(f.run({satisfy(3, kGuidWant, 0, 5, 0x01)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(wants[0].wantId, 0u);
    EXPECT_EQ(f.world.wantClockOf(3).history.at(kGuidWant).back().argType, 2);
}

TEST(VmWants, NeighborsOffTheLotPetsAndSimArrays) {
    WantsFixture f;
    // This refers to the world's own data, which is why the changes made by the run can be read
    // through it afterwards.
    auto& stored = *f.world.neighborPersonData(6);
    stored[162] = 10;
    f.world.wantsOf(6) = {slot(kSkillWant, 4, 0, 0, {0, 250, 0})};
    f.world.wantsOf(6)[0].simId = 6;
    ASSERT_EQ(f.run({satisfy(6, kSkillWant, 1, 0, 0x01)}).kind, sim::RunKind::returnedTrue);
    // 10 * 10 + 250 = 350 tenths gives 35 points, and the lifetime total goes from 0 to 25.
    EXPECT_EQ(stored[162], 35);
    EXPECT_EQ(stored[161], 25);
    // A pet has no wants: false, no history.
    EXPECT_EQ(f.run({satisfy(7, kSkillWant, 1, 0, 0x01)}).kind, sim::RunKind::returnedFalse);
    EXPECT_FALSE(f.world.wantClocks.contains(7));
    // The Sim-array tree names the Sims in object array 0 of the object in its temp 0.
    f.obj->objectArrays = {{3, 6}};
    f.code.put(kTreeGroup, 0x1002, tree("Who", {expr(8, 0, 5, 7, static_cast<std::uint16_t>(f.obj->id))}, 4));
    f.world.wantsOf(3) = {slot(kArrayWant, 4, 0, 0, {0, 10, 0})};
    f.world.wantsOf(6) = {slot(kArrayWant, 4, 0, 0, {0, 10, 0})};
    f.world.wantsOf(6)[0].simId = 6;
    // The event's own Sim is the pet, so the answer is false, yet the wants of both Sims named by
    // the tree are cleared.
    EXPECT_EQ(f.run({satisfy(7, kArrayWant, 1, 0, 0x01)}).kind, sim::RunKind::returnedFalse);
    EXPECT_EQ(f.world.wantsOf(3)[0].wantId, 0u);
    EXPECT_EQ(f.world.wantsOf(6)[0].wantId, 0u);
}

// Calls the gain directly, without a want or a tree, so that points beyond what a slot could carry
// can be tried.
TEST(VmWants, AspirationGainClampsAndLocks) {
    struct Case {
        std::int16_t score, lifetime, locked;
        // 64 bits, because 4000000000 would not fit a signed 32-bit value.
        std::int64_t points;
        std::int16_t score2, lifetime2;
    };
    // Points are tenths. For -25, the score is 1000 - 25 = 975, cut to 97, while the lifetime
    // total 10 - 25 would be negative and becomes 0. In the locked row the lifetime total still
    // gains 40, from 5 to 45. The last row ends at the limits of the level row and of a 16-bit
    // word.
    const Case cases[] = {
        {1500, 0, 0, 1000, 1600, 100},            // clamped at the row's top
        {100, 5, 1, 400, 100, 45},                // locked: lifetime only
        {100, 1, 0, -25, 97, 0},                  // lifetime never below 0
        {100, 0, 0, 15, 101, 1},                  // truncating tenths
        {0, 32767, 0, 4000000000LL, 1600, 32767}, // sums past 32 bits
    };
    for (const auto& c : cases) {
        WantsFixture f;
        auto* p = f.sim->personData();
        p[162] = c.score;
        p[161] = c.lifetime;
        // A nonzero word 193 freezes the score but not the lifetime total.
        p[193] = c.locked;
        sim::vm_detail::Execution ex(f.vm, f.sim->thread, f.sim);
        ex.gainAspiration(p, c.points);
        EXPECT_EQ(p[162], c.score2) << c.points;
        EXPECT_EQ(p[161], c.lifetime2) << c.points;
    }
}

TEST(VmWants, FailureRows) {
    struct Case {
        const char* name;
        bhav::Instruction in;
        std::int32_t kind;
        std::string message, detail;
        std::function<void(WantsFixture&)> setup = {};
    };
    // Object 1 is the fixture's plain object, created first; 99 and 77 name no object, and 42 is
    // not among neighbors 3, 6 and 7. The last argument decides whether the Sim operand is looked
    // up as an object (0) or as a neighbor (1), hence the different messages.
    const std::vector<Case> cases = {
        {"no definitions", satisfy(3, kSkillWant, 0, 0, 1), 3,
         "Want Satisfy needs the neighborhood and the want definitions", "",
         [](WantsFixture& f) { f.world.wantDefinitions.reset(); }},
        {"unknown want", satisfy(3, 0xABC, 0, 0, 1), 2, "data number out of range", "0x00000ABC"},
        {"no such object", satisfy(99, kSkillWant, 0, 0, 0), 2, "could not find object reference", "99"},
        {"object is not a person", satisfy(1, kSkillWant, 0, 0, 0), 2, "object referred to must be a person", "1"},
        {"neighbor not in the table", satisfy(42, kSkillWant, 0, 0, 1), 2, "object referred to must be a person", "42"},
        {"guid of a missing object", satisfy(3, kGuidWant, 77, 0, 1), 2, "could not find object reference", "77"},
    };
    for (const auto& c : cases) {
        WantsFixture f;
        // Most rows leave the function empty, and calling an empty std::function would throw.
        if (c.setup) c.setup(f);
        auto r = f.run({c.in});
        EXPECT_EQ(kindOf(r), c.kind) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.detail, c.detail) << c.name;
    }
}

} // namespace
