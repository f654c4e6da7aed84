// Make New Character: single characters from a template and babies of two neighbors, their
// records, definitions and names, the two-parent form's wait, and the same results from the
// same random states.

#include "../vm_fixture.hpp"
#include "sim/save/newborn_save_genetics.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

namespace {

// Drives the Make New Character instruction in its two forms and checks what it leaves in the
// world. The fixture supplies template definitions, five saved neighbors with genes, name lists
// and a genetics catalog; runWith then loads the operands into locals and runs the instruction.
// Ids of the new characters come back in array 0 of the fixture's object, and the tests follow
// them to the neighbor record, the definition and the given names. The single form finishes at
// once, while the two-parent form makes its children first and then waits a tick.
constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;
constexpr std::uint32_t kHuman = 0x7FD96B54;
constexpr std::uint32_t kCat = 0x911D900A;
constexpr std::uint32_t kLargeDog = 0x0F83C946;
constexpr std::uint32_t kSmallDog = 0x111D8FFF;

// Single form: locals 0..3 hold the kept value, age flag, sex and species.
bhav::Instruction single(std::uint8_t flags = 0) {
    // Bytes 0, 1, 2 and 14 are the numbers of the locals to read, and byte 9 carries the flags.
    return op(19, T, F, {0, 1, 2, 0, 0, 0, 0, 0, 0, flags, 0, 0, 0, 0, 3});
}
// Two-parent form: parents as neighbor ids in locals 0 (A) and 1 (B); children count in temp 0.
bhav::Instruction twoParents(std::uint8_t flags = 0x07) { return op(19, T, F, {0, 0, 0, 25, 1, 0, 25, 0, 0, flags}); }

struct NewFixture : VmFixture {
    std::shared_ptr<sim::SavedNeighborhood> hood = std::make_shared<sim::SavedNeighborhood>();
    content::GeneticsCatalog catalog;

    NewFixture() {
        for (std::uint32_t guid : {kHuman, kCat, kLargeDog, kSmallDog})
            code.define(0x7F0000A0, guid, personWords(), "template");
        const auto parent = [&](std::int16_t id, std::uint32_t guid, std::int16_t species, std::int16_t sex) {
            auto& n = hood->neighbors[id];
            n.guid = guid;
            n.personData.assign(231, 0);
            n.personData[186] = species;
            n.personData[65] = sex;
            // These five words get values that tell parent and word apart: word 7 is 703 for
            // neighbor 3 and 705 for neighbor 5.
            for (std::size_t w : {2, 3, 5, 6, 7}) n.personData[w] = static_cast<std::int16_t>(100 * w + id);
            // Each gene is stored twice, under its number and under that number plus 0x10000000,
            // so 268435457 belongs to gene 1. The values are names that the catalog below knows.
            n.dna = {{"1", "black"}, {"268435457", "brown"}, {"2", "s1"}, {"268435458", "s2"},
                     {"3", "blue"},  {"268435459", "green"}, {"6", "s1"}, {"268435462", "s2"}};
            hood->simDescriptions[id] = {guid, n.personData, {}};
        };
        parent(3, kSimGuid, 0, 1);
        parent(5, 0x22220005, 0, 0);
        parent(7, 0x22220007, 3, 0); // a cat
        parent(8, 0x22220008, 1, 0); // a large dog
        parent(9, 0x22220009, 2, 0); // a small dog
        world.setSavedNeighborhood(hood);
        world.nameLists = {{150, {"Bob", "Ben"}}, {151, {"Ann", "Amy"}}, {152, {"Smith"}}, {204, {"Jones"}}};
        world.nameListTexts[151] = {{"Ann", "Amy"}, {"Anne", ""}};
        world.givenLastNames[3] = "Goth";
        catalog.skinColors = {{"s1", 1}, {"s2", 2}};
        catalog.hairColors = {{"black", 1}, {"brown", 2}};
        catalog.eyeColors = {{"blue", 1}, {"green", 2}};
        // The callback points into this fixture, which must therefore stay where it is while the
        // world is in use.
        world.geneticsCatalog = [this] { return &catalog; };
    }
    sim::RunResult runWith(bhav::Instruction in, std::vector<std::int16_t> locals) {
        std::vector<bhav::Instruction> setup;
        // Locals belong to the run's own frame, so they are set by assignments placed before the
        // instruction. Assignment i goes on to node i + 1 on either answer; with two locals the
        // tested instruction is node 2.
        for (std::size_t i = 0; i < locals.size(); ++i)
            setup.push_back(expr(25, static_cast<std::uint16_t>(i), 5, 7, static_cast<std::uint16_t>(locals[i]),
                                 static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i + 1)));
        setup.push_back(in);
        return run(setup, 0, 4);
    }
};

// Everything a made character leaves behind, for comparing two runs.
std::string describe(NewFixture& f) {
    std::string out;
    for (const auto& [id, n] : f.world.savedNeighborhood->neighbors) {
        // The fixture's own neighbors have ids 3 to 9; leaving them out keeps the text to the
        // characters made during the test.
        if (id < 10) continue;
        out += std::to_string(id) + " " + std::to_string(n.guid) + " " + std::to_string(n.valueA) + "," +
               std::to_string(n.valueB) + " " + std::to_string(n.word) + ":";
        for (auto v : n.personData) out += " " + std::to_string(v);
        for (const auto& [k, v] : n.dna) out += " " + k + "=" + v;
        out += " " + f.world.givenFirstNames[id] + " " + f.world.givenLastNames[id] + "\n";
    }
    return out;
}

} // namespace

TEST(VmNewCharacters, SingleCharacterFromTheTemplate) {
    struct Case {
        std::int16_t age;
        std::int16_t code;
        std::int16_t grownUp;
    };
    // The age flag in local 1 decides word 58: 64 gives 19, 2 gives 3, and 7, which has three bits
    // set, gives the same 51 as 16. Word 175 is 1 for 64 alone among these rows.
    for (const Case& c : {Case{64, 19, 1}, Case{16, 51, 0}, Case{7, 51, 0}, Case{2, 3, 0}}) {
        SCOPED_TRACE(c.age);
        NewFixture f;
        auto r = f.runWith(single(0x40), {11, c.age, 1, 0});
        ASSERT_EQ(kindOf(r), 0) << r.message << r.detail;
        ASSERT_EQ(f.obj->objectArrays[0].size(), 1u);
        const std::int16_t id = f.obj->objectArrays[0][0];
        const auto& n =
            f.hood->neighbors.count(id) ? f.hood->neighbors.at(id) : f.world.savedNeighborhood->neighbors.at(id);
        EXPECT_EQ(n.personData.size(), 231u);
        EXPECT_EQ(n.personData[58], c.code);
        EXPECT_EQ(n.personData[175], c.grownUp);
        EXPECT_EQ(n.personData[65], 1);
        EXPECT_EQ(n.personData[82], 500);
        EXPECT_EQ(n.personData[88], static_cast<std::int16_t>(n.guid & 0xFFFF));
        EXPECT_EQ(n.bytes[0], c.age);
        EXPECT_EQ(n.bytes[4], 1);
        EXPECT_EQ(n.bytes[8], 11);
        EXPECT_EQ(n.flag, 1);
        // A definition of its own, a person naming its template.
        const auto* d = f.code.definition(n.guid);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->type.words[9], 2);
        EXPECT_EQ(d->type.words[29], n.guid & 0xFFFF);
        // The template's GUID is split over two words, low half first: 0x6B54 in word 70 and
        // 0x7FD9 in word 71.
        EXPECT_EQ(std::uint32_t(d->type.words[71]) << 16 | d->type.words[70], kHuman);
        // The low 29 bits are a counter and the top three bits are left open, so the first
        // character has counter value 1 whatever its top.
        EXPECT_EQ(n.guid & 0x1FFFFFFF, 1u);
        // Both names of list 151 start with A, so the check holds whichever is drawn; Jones stands
        // in list 204 alone.
        EXPECT_EQ(f.world.givenFirstNames[id].substr(0, 1), "A");
        EXPECT_EQ(f.world.givenLastNames[id], "Jones");
        // The last-name list has no texts by language: no names per language are kept.
        EXPECT_FALSE(f.world.newNameTexts.contains(id));
    }
    // All left to chance: still one new id, an age among the six, species 0.
    NewFixture f;
    auto r = f.runWith(single(), {0, 0, 0, 0});
    ASSERT_EQ(kindOf(r), 0) << r.message;
    ASSERT_EQ(f.obj->objectArrays[0].size(), 1u);
    const auto& n = f.world.savedNeighborhood->neighbors.at(f.obj->objectArrays[0][0]);
    // The extra parentheses keep the commas in the braces from being read as separators of macro
    // arguments.
    EXPECT_TRUE((std::set<std::int16_t>{2, 3, 16, 19, 51, 1}.contains(n.personData[58])));
    EXPECT_EQ(n.personData[186], 0);
}

TEST(VmNewCharacters, GuidCounterSkipsTakenGuidsAndNamesMayBeLeftOut) {
    NewFixture f;
    // The next counter value, under every top, is taken already.
    for (std::uint32_t top = 0; top < 8; ++top) f.code.define(0x7F0000B0, top << 29 | 1, personWords());
    // Word 48 must exist before it can be set; with it at 1 the new character gets no first name
    // and an empty last name.
    f.code.defs.at(kHuman)->type.words.resize(60, 0);
    f.code.defs.at(kHuman)->type.words[48] = 1;
    f.world.givenFirstNames.clear();
    auto r = f.runWith(single(), {0, 8, 2, 0});
    ASSERT_EQ(kindOf(r), 0) << r.message;
    const std::int16_t id = f.obj->objectArrays[0][0];
    const auto& n = f.world.savedNeighborhood->neighbors.at(id);
    EXPECT_EQ(n.guid & 0x1FFFFFFF, 2u);
    EXPECT_FALSE(f.world.givenFirstNames.contains(id));
    EXPECT_EQ(f.world.givenLastNames.at(id), "");
}

TEST(VmNewCharacters, TwoParentsMakeChildrenAndWaitOneTick) {
    NewFixture f;
    f.code.put(kSimGroup, 0x1001,
               tree("Babies",
                    {expr(25, 0, 5, 7, 3, 1, 1), expr(25, 1, 5, 7, 5, 2, 2), expr(8, 0, 5, 7, 3, 3, 3), twoParents(),
                     op(115, T, T)},
                    0, 2));
    startThread(f.code, *f.sim, 0x1001);
    // The thread is started by hand because it has to be run twice. The instruction writes the new
    // ids into the stack object's array, so that object is set before the first run.
    f.sim->thread.frames.back().stackObject = f.obj->id;
    EXPECT_EQ(f.vm.runObjectThread(*f.sim).kind, sim::RunKind::sleeping);
    ASSERT_EQ(f.obj->objectArrays[0].size(), 3u);
    // The children exist before the wait; the equal count after the second run shows that waking
    // up does not make them again.
    const auto made = f.world.savedNeighborhood->neighbors.size();
    EXPECT_EQ(f.vm.runObjectThread(*f.sim).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.world.savedNeighborhood->neighbors.size(), made);
    for (std::int16_t id : f.obj->objectArrays[0]) {
        const auto& n = f.world.savedNeighborhood->neighbors.at(id);
        EXPECT_EQ(n.personData[58], 1);
        EXPECT_EQ(n.personData[186], 0);
        EXPECT_EQ(n.valueA, 3);
        EXPECT_EQ(n.valueB, 5);
        EXPECT_EQ(n.personData[46], 64);
        EXPECT_EQ(n.personData[47], n.personData[7]);
        EXPECT_FALSE(n.dna.empty());
        EXPECT_FALSE(n.regionSources.empty());
        EXPECT_EQ(f.world.givenLastNames.at(id), "Goth");
    }
}

TEST(VmNewCharacters, ParentsDecideTheBaby) {
    struct Case {
        const char* name;
        std::int16_t a, b;
        std::function<void(NewFixture&)> setup;
        std::int16_t word65;  // -1: left to chance
        std::int16_t parentA; // the record's parents; 0 when no genes were inherited
        std::int16_t parentB;
    };
    // A lone parent gets a baby of the other sex: neighbor 3 has 1 in word 65 and its baby 0,
    // neighbor 5 the reverse. Word 165 set to 1 takes B out, so A counts as both parents. Without
    // the catalog no genes pass on and the record's parents are 0.
    const std::vector<Case> cases{
        {"one parent", 3, 3, {}, 0, 3, 3},
        {"one parent, other sex", 5, 5, {}, 1, 5, 5},
        {"B gone from the neighborhood", 3, 5, [](NewFixture& f) { f.hood->neighbors[5].personData[165] = 1; }, 0, 3,
         3},
        {"no genetics catalog", 3, 5, [](NewFixture& f) { f.world.geneticsCatalog = nullptr; }, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewFixture f;
        if (c.setup) c.setup(f);
        f.sim->thread.temps[0] = 1;
        auto r = f.runWith(twoParents(), {c.a, c.b});
        EXPECT_EQ(kindOf(r), 7) << r.message; // waits a tick
        ASSERT_EQ(f.obj->objectArrays[0].size(), 1u);
        const auto& n = f.world.savedNeighborhood->neighbors.at(f.obj->objectArrays[0][0]);
        if (c.word65 >= 0) EXPECT_EQ(n.personData[65], c.word65);
        EXPECT_EQ(n.valueA, c.parentA);
        EXPECT_EQ(n.valueB, c.parentB);
        EXPECT_EQ(n.personData[58], 1);
    }
    // Pets: the two dog sizes are one species; a given template makes a human. Temp 0 is both
    // the count and the template's low half.
    for (std::uint8_t flags : {0x07, 0x0F}) {
        NewFixture f;
        // Temp 1 holds the high half and temp 0 the low one: 0x7F00 and 1 make 0x7F000001, which
        // is why the template is defined under this GUID.
        f.code.define(0x7F0000A0, 0x7F000001, personWords(), "template");
        f.sim->thread.temps[0] = 1;
        f.sim->thread.temps[1] = 0x7F00;
        auto r = f.runWith(op(19, T, F, {0, 0, 0, 25, 1, 0, 25, 0, 0, flags}), {8, 9});
        EXPECT_EQ(kindOf(r), 7) << r.message;
        ASSERT_EQ(f.obj->objectArrays[0].size(), 1u);
        const auto& n = f.world.savedNeighborhood->neighbors.at(f.obj->objectArrays[0][0]);
        if (flags & 0x08) EXPECT_EQ(n.personData[186], 0);
        else EXPECT_TRUE(n.personData[186] == 1 || n.personData[186] == 2);
        // Only a human baby inherits genes.
        EXPECT_EQ(n.valueA, (flags & 0x08) ? 8 : 0);
    }
}

TEST(VmNewCharacters, SameStatesGiveTheSameCharacters) {
    std::string first;
    for (int round = 0; round < 2; ++round) {
        NewFixture f;
        // The virtual machine, the genetics and the names have a random state each, and the test
        // sets all three so that both rounds start alike.
        f.vm.randomState = 99;
        f.world.geneticsRandom = 7;
        f.world.nameRandom = 3;
        f.sim->thread.temps[0] = 4;
        ASSERT_EQ(kindOf(f.runWith(twoParents(), {3, 5})), 7);
        ASSERT_EQ(kindOf(f.runWith(single(), {0, 0, 0, 0})), 0);
        const std::string text = describe(f);
        // Without this check two empty descriptions would pass as equal; the text appears in a
        // child's line as its parents 3 and 5.
        EXPECT_NE(text.find(" 3,5 "), std::string::npos);
        if (round == 0) first = text;
        else EXPECT_EQ(text, first);
    }
}

TEST(VmNewCharacters, FailureRows) {
    struct Case {
        const char* name;
        bhav::Instruction in;
        std::vector<std::int16_t> locals;
        std::int32_t kind;
        std::string message, detail;
        std::function<void(NewFixture&)> setup = {};
    };
    // Flag 0x08 takes the template's GUID from temps 0 and 1, which gives 0x00000000 where the row
    // does not set them. Without flag 0x04 the parents' locals are read as object ids: 99 finds no
    // object and is reported as neighbor 0, while object 1 exists but is no neighbor.
    const std::vector<Case> cases{
        {"species", single(), {0, 1, 1, 4}, 2, "species of a new character out of range", "4"},
        {"token", single(0x10), {}, 3, "Make New Character from an inventory token", ""},
        {"guid", single(0x08), {}, 2, "you sent me a crappy GUID, please fix it", "0x00000000"},
        {"object type",
         single(0x08),
         {},
         2,
         "a new character can't be made from this object type",
         "0x7F0000C0",
         [](NewFixture& f) {
             auto w = objectWords();
             w[9] = 17;
             f.code.define(0x7F0000C0, 0x7F0000C0, w);
             f.sim->thread.temps[0] = 0xC0;
             f.sim->thread.temps[1] = 0x7F00;
         }},
        {"no arrays", single(), {}, 2, "bad object array", "0", [](NewFixture& f) { f.obj->objectArrays.clear(); }},
        {"children count",
         twoParents(),
         {3, 5},
         2,
         "number of new characters out of range",
         "11",
         [](NewFixture& f) { f.sim->thread.temps[0] = 11; }},
        {"unknown neighbor",
         twoParents(),
         {3, 42},
         2,
         "neighbor not found",
         "42",
         [](NewFixture& f) { f.sim->thread.temps[0] = 1; }},
        {"missing object",
         twoParents(0x03),
         {3, 99},
         2,
         "neighbor not found",
         "0",
         [](NewFixture& f) { f.sim->thread.temps[0] = 1; }},
        {"object not a neighbor",
         twoParents(0x03),
         {3, 1},
         2,
         "neighbor not found",
         "1",
         [](NewFixture& f) { f.sim->thread.temps[0] = 1; }},
        {"species",
         twoParents(),
         {7, 8},
         2,
         "parents of different species",
         "8 2",
         [](NewFixture& f) { f.sim->thread.temps[0] = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewFixture f;
        if (c.setup) c.setup(f);
        auto r = f.runWith(c.in, c.locals);
        EXPECT_EQ(kindOf(r), c.kind);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.detail, c.detail);
    }
    // A missing template or neighborhood answers false.
    NewFixture f;
    f.world.setSavedNeighborhood(nullptr);
    EXPECT_EQ(kindOf(f.runWith(single(), {})), 1);
}
