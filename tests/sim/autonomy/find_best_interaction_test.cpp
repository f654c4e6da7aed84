// Autonomy: the tuning file, attenuation, the candidate sort, advertisement values and the
// two search primitives run by the real machine over small built trees.

#include "../vm_fixture.hpp"
#include "sim/autonomy/advertisements.hpp"
#include "sim/autonomy/find_best_interaction.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace ts2::test {
namespace {

// Object-data words the test trees use: the action writes 71, Find Best Object scores by word 31
// of each object and the test copies the object found into word 70.
constexpr std::size_t kActionRanWord = 71;
constexpr std::size_t kScoreWord = 31;
constexpr std::size_t kFoundWord = 70;

using sim::AutonomyCandidate;
using sim::AutonomyTuning;

// The constants of a tuning file hold a float as its raw 32-bit pattern, so the test values are
// written in that form.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// A null file gives the defaults. Each case then builds a file that differs in one value, the
// selection count, while the other keys are checked again each time.
TEST(AutonomyTuning, ReadsKeysWithClampsAndDefaults) {
    const AutonomyTuning defaults = sim::readAutonomyTuning(nullptr);
    EXPECT_EQ(defaults.randomSelectionCount, 10);
    EXPECT_EQ(defaults.memoryDuration, 3600);
    EXPECT_FLOAT_EQ(defaults.minScoreFamily, 0.2f);

    // 250000 is capped at 100000, -3 is raised to 0, 2.9 is cut to 2, and a NaN leaves the default
    // of 10.
    struct Case {
        float selection;
        std::int32_t expected;
    } cases[] = {{250000.0f, 100000}, {-3.0f, 0}, {2.9f, 2}, {std::numeric_limits<float>::quiet_NaN(), 10}};
    for (const Case& c : cases) {
        fcns::Constants file;
        // An infinite value is passed over, so low attenuation keeps its default of 0.002. Two
        // keys differ in a trailing space alone, and the duration comes from the one that has it:
        // 50, not 99.
        file.constants = {{"random selection count", bits(c.selection)},
                          {"random selection count", bits(77.0f)}, // only the first match counts
                          {"low attenuation", bits(std::numeric_limits<float>::infinity())},
                          {"max duration autonomy memory ", bits(50.0f)},
                          {"max duration autonomy memory", bits(99.0f)},
                          {"autonomy deactivate autonomy bias", bits(0.5f)},
                          {"high attenuation", bits(0.5f)}};
        const AutonomyTuning t = sim::readAutonomyTuning(&file);
        EXPECT_EQ(t.randomSelectionCount, c.expected) << c.selection;
        EXPECT_FLOAT_EQ(t.lowAttenuation, 0.002f);
        EXPECT_EQ(t.memoryDuration, 50);
        EXPECT_FALSE(t.deactivateBias); // 0.5 truncates to 0
        EXPECT_FLOAT_EQ(t.highAttenuation, 0.5f);
    }
}

// Code 0 hands back the value passed in, here 7, and code 1 gives 0. Codes 2, 3 and 4 read the
// tuning, and an unknown code such as 9 gets the same 0.02 as code 3.
TEST(AutonomyTuning, AttenuationByCode) {
    AutonomyTuning t;
    // Set well away from the 0.002 used for other Sims, so the two cases with code 2 show which of
    // the two fields was read.
    t.visitorLowAttenuation = 0.5f;
    struct Case {
        std::uint32_t code;
        bool visitor;
        float expected;
    } cases[] = {{0, false, 7.0f},  {1, false, 0.0f}, {2, false, 0.002f}, {2, true, 0.5f},
                 {3, false, 0.02f}, {4, true, 0.1f},  {9, false, 0.02f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(sim::attenuationOf(c.code, 7.0f, t, c.visitor), c.expected) << c.code;
}

// Returns the input positions in sorted order. Each candidate carries its position in the object
// field, so the order of equal scores can be seen, which the scores alone would hide.
std::vector<int> sortedTags(std::vector<float> scores) {
    std::vector<AutonomyCandidate> v;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        AutonomyCandidate c;
        c.score = scores[i];
        c.object = static_cast<std::int16_t>(i);
        v.push_back(c);
    }
    // The range is half open. An empty vector gives two equal pointers, the empty range that the
    // first case relies on.
    sim::sortCandidates(v.data(), v.data() + v.size());
    std::vector<int> tags;
    for (const auto& c : v) tags.push_back(c.object);
    return tags;
}

// The order of ties decides which of several equal candidates comes first, so it is fixed here
// exactly. Two equal scores in a short list come out swapped while ten equal ones keep their
// order, so a stable sort would not give the same answers.
TEST(AutonomySort, QuicksortOrdersTiesByItsOwnSteps) {
    struct Case {
        std::vector<float> scores;
        std::vector<int> order;
    } cases[] = {
        {{}, {}},
        {{1.0f}, {0}},
        // Scores within 1e-7 are equal; the selection sort moves the later one first.
        {{5.0f, 5.00000005f, 4.0f}, {1, 0, 2}},
        {{1.0f, 3.0f, 2.0f}, {1, 2, 0}},
        // Past eight elements the partition decides the order of the ties.
        {{2, 2, 1, 3, 2, 1, 3, 2, 1, 2, 3}, {6, 3, 10, 4, 0, 9, 1, 7, 2, 5, 8}},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) EXPECT_EQ(sortedTags(c.scores), c.order);
    // Any input comes out best first.
    std::vector<float> many;
    // 37 and 11 have no common factor, so the scores run through all eleven values in turn: 0, 4,
    // 8, 1 and so on. Two hundred entries give each value about eighteen ties.
    for (int i = 0; i < 200; ++i) many.push_back(static_cast<float>((i * 37) % 11));
    const auto tags = sortedTags(many);
    for (std::size_t i = 1; i < tags.size(); ++i) EXPECT_GE(many[tags[i - 1]], many[tags[i]]);
}

// One Sim serves all the blocks, and each block sets the person words that its answers depend on.
// A block that is moved must take those settings along.
TEST(Advertisements, ValuesGroupsAndMotiveChoice) {
    sim::World world;
    auto* sim = world.newObject(kSimGroup, sim::ObjectType{"sim", personWords()}, 0);
    sim->personData()[58] = 30;
    // This is the word that kind 7 scales by: 500 * 400 * 0.001 is 200, plus the base of 100 is
    // 300, and 300 * 0.001 gives the 0.3 expected for motive 5.
    sim->personData()[5] = 400;
    ttab::Interaction e;
    // The first index is the age group and the second the motive. The values go into group 0,
    // which a Sim aged 30 reads.
    e.advertisements.assign(5, std::vector<ttab::Advertisement>(16));
    e.advertisements[0][0] = {100, 20, 0};  // (100 + 20) * 0.001
    e.advertisements[0][5] = {100, 500, 7}; // (500 * 400 * 0.001 + 100) * 0.001
    e.advertisements[0][6] = {0, 3, 6};     // kind 6: d = 1000 whatever the person data
    e.advertisements[0][2] = {500, 0, 0};   // motive 2 is not advertised to humans
    EXPECT_FLOAT_EQ(sim::adValue(e, *sim, 0), 0.12f);
    EXPECT_FLOAT_EQ(sim::adValue(e, *sim, 5), 0.3f);
    EXPECT_FLOAT_EQ(sim::adValue(e, *sim, 6), 0.003f);
    EXPECT_FLOAT_EQ(sim::adValue(e, *sim, 2), 0.0f);

    // The first three columns go into person words 186, 58 and 175. Age 16 lands in group 0 when
    // the young adult word is set and in group 3 when it is not. Species 0 and 4 have no category,
    // so the optional stays empty.
    struct Age {
        std::int16_t species, age, youngAdult;
        int group;
        std::optional<int> category;
    } ages[] = {{0, 16, 1, 0, {}}, {0, 1, 0, 0, {}},  {0, 16, 0, 3, {}}, {0, 60, 0, 4, {}},
                {2, 10, 0, 1, 11}, {3, 60, 0, 4, 10}, {4, 30, 0, 0, {}}};
    for (const Age& a : ages) {
        sim->personData()[186] = a.species;
        sim->personData()[58] = a.age;
        sim->personData()[175] = a.youngAdult;
        EXPECT_EQ(sim->adAgeGroup(), a.group) << a.age;
        EXPECT_EQ(sim::adCategoryOf(*sim), a.category) << a.species;
    }

    // A pet's triple picks its value by two bits of its personality word.
    sim->personData()[186] = 1;
    sim->personData()[58] = 30; // category 5
    ttab::Interaction pet;
    pet.advertisementTables.assign(1, std::vector<std::vector<ttab::Advertisement>>(16));
    pet.advertisementTables[0][0] = {{10, 20, 30}};
    // Bit 0 picks the third value, 30 * 0.001 = 0.03, and bit 1 the first, 0.01. With neither bit
    // set the middle value counts, 0.02.
    for (auto [word, value] : {std::pair{1, 0.03f}, {2, 0.01f}, {0, 0.02f}}) {
        sim->personData()[199] = static_cast<std::int16_t>(word);
        EXPECT_FLOAT_EQ(sim::adValue(pet, *sim, 0), value) << word;
    }

    sim::MotiveVector motives{};
    motives.fill(50);
    motives[7] = -10;
    motives[8] = -10; // equal values keep index order
    motives[0] = 0;
    std::array<int, 16> counts{};
    counts.fill(1);
    // The answer is a bit mask of the lowest motives, as many as the last argument asks for.
    // Motives 7 and 8 stand at -10 and come first. When the mask argument rules out 7, the next
    // lowest, motive 0 at 0, joins 8.
    EXPECT_EQ(sim::chooseMotives(motives, true, counts, 0, 2), (1u << 7) | (1u << 8));
    EXPECT_EQ(sim::chooseMotives(motives, true, counts, 1u << 7, 2), (1u << 8) | 1u);
    counts[8] = 0;
    EXPECT_EQ(sim::chooseMotives(motives, true, counts, 0, 1), 1u << 7);
}

// Two groups let both objects use table 0x80 and tree 0x1001, since tables and trees are stored by
// group and number together.
constexpr std::uint32_t kGroupA = 0x7F000041;
constexpr std::uint32_t kGroupB = 0x7F000042;

// A Sim and two placed objects that advertise motive 0 (hunger) with different strength.
struct AutonomyFixture : VmFixture {
    sim::SimObject* a = nullptr;
    sim::SimObject* b = nullptr;

    // Writes the fields directly and sets both forms of the position, which must agree: x = 9
    // becomes 9 * kFixedOne and tile 9.
    static void place(sim::SimObject& o, int x, int y) {
        o.x = x * sim::kFixedOne;
        o.y = y * sim::kFixedOne;
        o.tile = sim::TilePlace{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 1};
    }

    // Stores the definition, a table with one interaction and the action tree under the given
    // group, then creates the object. Word 7 of the definition leads to table 0x80. The base value
    // is the strength of the advertisement for motive 0.
    sim::SimObject* advertiser(std::uint32_t group, std::uint32_t guid, std::int16_t base, std::uint16_t check = 0,
                               std::uint32_t flags = 0x41) {
        auto words = objectWords();
        words[7] = 0x80;
        auto& d = code.define(group, guid, words, "advertiser");
        auto table = std::make_shared<ttab::InteractionTable>();
        ttab::Interaction e = tableEntry(0, 0x1001, check, flags);
        // Code 1 means an attenuation of 0, so distance takes nothing off and the base value alone
        // ranks the two objects.
        e.attenuationCode = 1;
        e.advertisements.assign(1, std::vector<ttab::Advertisement>(16));
        e.advertisements[0][0] = {static_cast<std::uint16_t>(base), 0, 0};
        table->interactions.push_back(e);
        code.tables[{group, 0x80}] = table;
        code.put(group, 0x1001, tree("Action", {expr(3, 71, 5, 7, 1, bhav::kReturnTrue, bhav::kReturnTrue)}));
        auto* o = world.newObject(group, d.type, 0);
        place(*o, 2, 0);
        return o;
    }

    AutonomyFixture() {
        std::vector<std::string> curves(16, "");
        curves[0] = "(-100;-100)(100;100)";
        code.texts[{sim::kGlobalGroup, 651}] = curves;
        place(*sim, 0, 0);
        sim->personData()[32] = 1; // a visitor takes the best candidate, no draw
        // A motive well below the top of its curve leaves room for a gain, so the advertisements
        // are worth something to this Sim.
        sim->motives[0] = -50;
        // a is created first and gets the lower id, which the tie in the FindBestObject test
        // depends on. b advertises twice as much and wins on score.
        a = advertiser(kGroupA, 0x33330001, 10000);
        b = advertiser(kGroupB, 0x33330002, 20000);
    }

    // Runs a tree of one node, Find Best Interaction. A find ends the tree as true, which is kind
    // 0, and no find as false, kind 1.
    sim::RunResult findBest(std::uint8_t byte3 = 0) {
        return run({op(3, bhav::kReturnTrue, bhav::kReturnFalse, {1, 0, 0, byte3})});
    }
};

TEST(FindBestInteraction, TakesTheBestScoreAndRemembersIt) {
    AutonomyFixture f;
    const std::uint32_t seed = f.vm.randomState;
    ASSERT_EQ(kindOf(f.findBest()), 0);
    EXPECT_EQ(f.sim->objectData[sim::od::foundInteraction], 0);
    EXPECT_EQ(f.sim->personWord(sim::person::foundObject), f.b->id);
    EXPECT_EQ(f.vm.randomState, seed); // a visitor draws nothing
    ASSERT_EQ(f.sim->autonomyMemory.size(), 1u);
    EXPECT_EQ(f.sim->autonomyMemory[0].object, f.b->id);
    // The default memory duration of 3600, counted from tick 0.
    EXPECT_EQ(f.sim->autonomyMemory[0].expiryTick, 3600);
    // One search per tick.
    EXPECT_EQ(kindOf(f.findBest()), 1);
    // A refused search puts -1 here, so the answer of the earlier search does not linger and get
    // run.
    EXPECT_EQ(f.sim->objectData[sim::od::foundInteraction], -1);
}

TEST(FindBestInteraction, FamilyDrawsFromTheSeedAndGosubRunsTheFind) {
    AutonomyFixture f;
    f.sim->personData()[32] = 0;
    // Both candidates pass; pick = ((x >> 16) mod 2^32) * 2 >> 32 with x from seed 20786.
    const std::uint64_t x = 20786ull * 1103515245ull + 12345ull;
    // Scales the draw to an index below 2, the number of candidates. Here x is 22937667894915 and
    // x >> 16 is 350001035. Twice that is still below 2^32, so pick is 0 and the Sim takes b,
    // which sorts first.
    const std::uint64_t pick = (((x >> 16) & 0xFFFFFFFFull) * 2) >> 32;
    ASSERT_EQ(
        kindOf(f.run({op(3, 1, bhav::kReturnFalse, {1, 0, 0, 0}), op(30, bhav::kReturnTrue, bhav::kReturnFalse)})), 0);
    // The state kept is the low 32 bits of x. Equality also shows that the search and the action
    // together drew exactly once.
    EXPECT_EQ(f.vm.randomState, static_cast<std::uint32_t>(x));
    EXPECT_EQ(f.sim->personWord(sim::person::foundObject), pick == 0 ? f.b->id : f.a->id);
    EXPECT_EQ(f.sim->objectData[kActionRanWord], 1); // the found action ran
}

// b has the higher score, so finding a can be put down to b's check tree.
TEST(FindBestInteraction, CheckTreesDecideAndRefusalsStop) {
    AutonomyFixture f;
    // b's check tree touches an advertisement, so it runs before scoring; it sets word 6: fails.
    auto table = std::make_shared<ttab::InteractionTable>(*f.code.tables[{kGroupB, 0x80}]);
    table->interactions[0].testTree = 0x1002;
    f.code.tables[{kGroupB, 0x80}] = table;
    // Adding 0 alters no value but is still an assignment to owner 29, and that is what the scan
    // looks for. Both exits of the last node are true, so the write to word 6 is what refuses b.
    f.code.put(kGroupB, 0x1002,
               tree("Check", {expr(29, 0, 3, 7, 0, 1, 1), expr(3, 6, 5, 7, 1, bhav::kReturnTrue, bhav::kReturnTrue)}));
    ASSERT_EQ(kindOf(f.findBest()), 0);
    EXPECT_EQ(f.sim->personWord(sim::person::foundObject), f.a->id);
    EXPECT_TRUE(f.vm.checkTreeEffects.touchesAdvertisement(kGroupB, 0x1002, 0));

    // Not a person.
    const auto r = f.vm.runTreeWithTemps(*f.obj, kSimGroup, 0x1000, 0, {}, false);
    EXPECT_EQ(kindOf(r), 3);
    EXPECT_EQ(r.message, "Find Best Interaction on an object that is not a person");
}

// A tree counts as touching an advertisement when it assigns to owner 12 or 29, holds an action
// string, or calls a tree that does. 0x1013 has no such node itself and answers true through its
// call to 0x1011.
TEST(CheckTreeEffects, ScansCallsAndStoresAnswers) {
    AutonomyFixture f;
    auto& effects = f.vm.checkTreeEffects;
    f.code.put(kGroupA, 0x1010, tree("reads", {expr(8, 0, 5, 29, 0)}));                  // only reads owner 29
    f.code.put(kGroupA, 0x1011, tree("adds", {op(0x1010, 1, 1), expr(12, 0, 3, 7, 1)})); // adds to owner 12
    f.code.put(kGroupA, 0x1012, tree("self", {op(0x1012, 1, 1), op(50, 1, 1)}));
    f.code.put(kGroupA, 0x1013, tree("calls", {op(0x1011, 1, 1)}));
    EXPECT_FALSE(effects.touchesAdvertisement(kGroupA, 0x1010, 0));
    EXPECT_TRUE(effects.touchesAdvertisement(kGroupA, 0x1011, 0));
    EXPECT_TRUE(effects.touchesAdvertisement(kGroupA, 0x1013, 0));
    // Calling itself answers false inside, then the action string makes it true.
    EXPECT_TRUE(effects.touchesAdvertisement(kGroupA, 0x1012, 0));
    // No tree is stored under 0x1999, and the answer for it is a plain false.
    EXPECT_FALSE(effects.touchesAdvertisement(kGroupA, 0x1999, 0));
    // The same tree answered true above with 0 as the last argument, so an answer found there is
    // not simply handed back at 65.
    EXPECT_FALSE(effects.touchesAdvertisement(kGroupA, 0x1011, 65));
}

TEST(FindBestObject, ScoresByWordAndDistance) {
    AutonomyFixture f;
    // Function numbers are not plain offsets into this table: function 0 is entry 18, but 15 is
    // entry 31 and not 33. The other entries stay empty, which is why function 4 finds nothing in
    // the cases below.
    sim::CodeSource::FunctionTable functions(40);
    functions[18].actionTree = 0x1001; // function 0
    functions[31].actionTree = 0x1001; // function 15
    for (auto* o : {f.a, f.b}) {
        const auto* d = f.code.definition(o->guid());
        f.code.functions[{d->group, static_cast<std::uint16_t>(d->instance)}] = functions;
        o->objectData[kScoreWord] = 40;
    }
    // The found object is written to me's object data 70.
    auto findBest = [&](std::uint16_t function, std::uint8_t flags) {
        // Cleared before each search, so that 0 means nothing was found and no earlier id is read
        // by mistake. The second node runs after a find and copies the stack object's id here.
        f.sim->objectData[kFoundWord] = 0;
        return f.run({op(14, 1, bhav::kReturnFalse, {std::uint8_t(function), std::uint8_t(function >> 8), flags}),
                      expr(3, 70, 5, 10, 0)});
    };
    // Equal values: the lower id.
    ASSERT_EQ(kindOf(findBest(0, 0)), 0);
    EXPECT_EQ(f.sim->objectData[kFoundWord], f.a->id);
    // a now stands seven tiles farther off and b is in use. Without flag 0x80 the search passes
    // over b and takes a in spite of the distance; with the flag b is allowed and, at equal
    // scores, the nearer one wins.
    AutonomyFixture::place(*f.a, 9, 0);
    f.b->objectData[sim::od::inUse] = 1;
    struct Case {
        std::uint16_t function;
        std::uint8_t flags;
        int kind;
        std::int16_t found;
    } cases[] = {{4, 0, 1, 0}, {0, 0, 0, f.a->id}, {0, 0x80, 0, f.b->id}, {15, 0, 0, f.a->id}};
    for (const Case& c : cases) {
        EXPECT_EQ(kindOf(findBest(c.function, c.flags)), c.kind) << c.function;
        EXPECT_EQ(f.sim->objectData[kFoundWord], c.found) << c.function;
    }
    f.a->objectData[kScoreWord] = 0;
    EXPECT_EQ(kindOf(findBest(0, 0)), 1); // a scores 0, b is in use
    EXPECT_EQ(kindOf(findBest(0, 0x80)), 0);
    // The word holds b's own score, with nothing taken off for its two tiles.
    EXPECT_EQ(f.sim->objectData[sim::od::searchScore], 40);
    // A check tree that fails other than true or false stops the primitive.
    functions[18].firstTree = 0x1777;
    // Just b's entry gets the changed table; a keeps the copy stored earlier. No tree is stored
    // under 0x1777, so the check gives neither true nor false.
    const auto* d = f.code.definition(f.b->guid());
    f.code.functions[{d->group, static_cast<std::uint16_t>(d->instance)}] = functions;
    const auto r = findBest(0, 0x80);
    EXPECT_EQ(kindOf(r), 6);
    // rfind with position 0 can match at the start alone, so this compares the prefix and leaves
    // the reason after the colon open.
    EXPECT_EQ(r.message.rfind("function check tree 0x1777 of object " + std::to_string(f.b->id) + ": ", 0), 0u)
        << r.message;
}

} // namespace
} // namespace ts2::test
