// Messages between objects, light levels, materials and sound events.

#include "../vm_fixture.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

namespace {

// The helpers below pass T as an instruction's exit on true and F as its exit on false, so the
// result of a one-node tree is the answer of the instruction under test.
constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;
constexpr std::uint32_t kOtherGroup = 0x7F000040;
constexpr std::uint32_t kOtherGuid = 0x33330003;

// Message: where, which, flags, receiver owner/index, parameter 2; the other parameters literals.
bhav::Instruction message(std::uint8_t where, std::uint8_t which, std::uint8_t flags = 0, std::uint8_t owner = 7,
                          std::uint16_t index = 0, std::uint8_t param2 = 0) {
    // The receiver index is split low byte first, so ids above 255 survive, while parameter 2 has
    // a single byte and holds 0 to 255. The literals 22 and 33 differ from each other and from the
    // ids in use, so a mixed-up parameter shows; 22 arrives in the handler as parameter 3.
    return op(119, T, F,
              {where, 11, 0, which, flags, owner, std::uint8_t(index), std::uint8_t(index >> 8), param2, 7, 22, 0, 7,
               33, 0, 7});
}

// Handler trees record each delivery: global 1 := global 1 x 10 + the stack object id.
void giveHandler(VmFixture& f, std::uint32_t group, std::uint16_t guidLow, std::vector<bhav::Instruction> extra = {}) {
    // Nodes 0 to 3 run in a line: multiply global 1 by 10, add the stack object id, copy parameter
    // 2 to global 2, copy parameter 5 to global 3. Global 1 therefore keeps both who was called
    // and in which order, as long as ids have one digit and the test clears it between runs.
    std::vector<bhav::Instruction> code{expr(6, 1, 6, 7, 10, 1, 1), expr(6, 1, 3, 10, 0, 2, 2),
                                        expr(6, 2, 5, 9, 2, 3, 3), expr(6, 3, 5, 9, 5, 4, 4)};
    // Extra instructions start at node 4, where node 3 leads, so their exits must be numbered from
    // 4. Without extras node 4 is the closing instruction.
    for (auto& in : extra) code.push_back(in);
    code.push_back(op(115, T, T));
    f.code.put(group, 0x1100, tree("Message handler", std::move(code), 6));
    // The handler sits at entry 36, so the table needs at least 37 entries.
    sim::CodeSource::FunctionTable table(37);
    table[36].actionTree = 0x1100;
    // The key is the group plus the low 16 bits of the GUID, so callers mask the GUID first. A
    // second call for the same key replaces the table.
    f.code.functions[{group, guidLow}] = table;
}

// Collects sound events in the order they are raised. The handler captures this, so a fixture must
// stay where it was built; a copy would still write to the first one's list.
struct OutputFixture : VmFixture {
    std::vector<sim::SoundEvent> sounds;
    OutputFixture() {
        world.soundEventHandler = [this](const sim::SoundEvent& e) { sounds.push_back(e); };
    }
};

TEST(VmOutputs, FailureRows) {
    struct Case {
        const char* name;
        bhav::Instruction in;
        std::int32_t kind;
        std::string message, detail;
        std::function<void(OutputFixture&)> setup = {};
        std::int16_t stack = 0; // a stack object set first
    };
    // The fixture holds the object as id 1 and the Sim as id 2, so 77 and 99 name nothing. The two
    // light rows with name 3 share one instruction: with stack object 77 it stops before the name
    // is looked up, and without that change it gets as far as the missing name.
    const std::vector<Case> cases = {
        {"receiver missing", message(2, 7, 0x02, 7, 99), 2, "message receiver does not exist", "99"},
        {"tile filter", message(3, 7), 3, "Message tile filter not implemented", "0x03"},
        {"tile filter 4", message(4, 7), 3, "Message tile filter not implemented", "0x04"},
        {"handler missing code", message(2, 6), 6, "BHAV not found", "0x7F000010 0x1100",
         [](OutputFixture& f) {
             // The table names tree 0x1100 but no code is stored under it, so the receiver counts
             // as having a handler and the run stops on the missing tree instead of skipping the
             // object.
             sim::CodeSource::FunctionTable table(37);
             table[36].actionTree = 0x1100;
             f.code.functions[{kObjGroup, kObjGuid & 0xFFFF}] = table;
         }},
        {"light object", op(111, T, F, {0, 0, 7, 99, 0, 0, 0, 100, 0xFF}), 2, "object not found for Change Light",
         "99"},
        {"light needs stack object",
         op(111, T, F, {0, 0, 7, 1, 0, 0, 0, 100, 3}),
         2,
         "Change Light needs a stack object to name its light",
         "77",
         {},
         77},
        {"light name", op(111, T, F, {0, 0, 7, 1, 0, 0, 0, 100, 3}), 2, "Missing Light Name", "3"},
        {"material mode", op(109, T, F, {0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 2}), 3,
         "Change Material mode 0x02 not implemented", ""},
        {"material target", op(109, T, F, {0, 0, 0, 0, 0, 7, 99}), 2, "could not find object reference",
         "Change Material"},
        {"material source", op(109, T, F, {0, 0, 0x08, 0, 0, 10, 0, 0, 7, 99}), 2, "could not find object reference",
         "Change Material source"},
        {"material name", op(109, T, F, {4, 0, 0, 0, 0, 10}), 2, "Missing Material / Mesh Group Name", "4"},
        {"material semi-global without one", op(109, T, F, {0, 0, 0x04, 0, 0, 10}), 2,
         "Missing Material / Mesh Group Name", "0",
         [](OutputFixture& f) {
             // Both other sources could supply a name for material 0: "wood" in the Sim's own list
             // and "oak" as design name 1. The row still fails, so a semi-global request does not
             // fall back on either.
             f.code.texts[{kSimGroup, 136}] = {"wood"};
             f.obj->designNames = std::vector<std::string>{"", "oak"};
         }},
    };
    for (const auto& c : cases) {
        OutputFixture f;
        if (c.setup) c.setup(f);
        // Zero means no preparation. Otherwise node 0 writes the id into the stack object and both
        // its exits lead to node 1, the instruction under test.
        auto r = c.stack ? f.run({expr(10, 0, 5, 7, std::uint16_t(c.stack), 1, 1), c.in}) : f.run({c.in});
        EXPECT_EQ(kindOf(r), c.kind) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.detail, c.detail) << c.name;
    }
}

TEST(VmOutputs, BroadcastReachesObjectsInIdOrder) {
    OutputFixture f;
    auto& od = f.code.define(kOtherGroup, kOtherGuid, objectWords(), "other");
    // The new object takes id 3, after the object (1) and the Sim (2), which the digits checked
    // below rely on.
    auto* third = f.world.newObject(kOtherGroup, od.type, 0);
    giveHandler(f, kObjGroup, kObjGuid & 0xFFFF);
    giveHandler(f, kSimGroup, kSimGuid & 0xFFFF);
    giveHandler(f, kOtherGroup, kOtherGuid & 0xFFFF);
    // Where 2 (anywhere), which 7 (everything): 1, 2 (me), 3.
    auto r = f.run({message(2, 7, 0, 7, 0, 44)});
    ASSERT_EQ(r.kind, sim::RunKind::returnedTrue) << r.message << r.detail;
    // Traced through the handlers: 0 x 10 + 1 = 1, then 1 x 10 + 2 = 12, then 12 x 10 + 3 = 123.
    // Another order or a skipped receiver would give other digits.
    EXPECT_EQ(f.vm.globals[1], 123);
    EXPECT_EQ(f.vm.globals[2], 44); // parameter 2
    // Which 6 (not persons), same room as me.
    f.vm.globals[1] = 0;
    // The Sim shares room 5 but is a person, and the third object is no person but stands in room
    // 6, so each of the two conditions has one object to turn away. Letting the Sim in would give
    // 12, the third object 13.
    f.obj->objectData[sim::od::room] = 5;
    f.sim->objectData[sim::od::room] = 5;
    third->objectData[sim::od::room] = 6;
    EXPECT_EQ(f.run({message(0, 6)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.vm.globals[1], f.obj->id);
    // Which 0: a Sim whose person data 32 is 0 (me).
    f.vm.globals[1] = 0;
    EXPECT_EQ(f.run({message(2, 0)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.vm.globals[1], f.sim->id);
    // Which 2: no Sim with person data 32 = 2: false.
    EXPECT_EQ(f.run({message(2, 2)}).kind, sim::RunKind::returnedFalse);
    // One receiver by id, temp 0 as parameter 5.
    f.vm.globals[1] = 0;
    f.sim->thread.temps[0] = 9;
    // Flag 0x02 turns the broadcast into a delivery to the one id in the operands. Global 1 equal
    // to that id shows that neither of the other two handlers ran.
    EXPECT_EQ(f.run({message(2, 7, 0x02, 7, std::uint16_t(third->id))}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.vm.globals[1], third->id);
}

TEST(VmOutputs, BroadcastWithoutHandlersAnswersTrueAndSkipsRemovedReceivers) {
    OutputFixture f;
    EXPECT_EQ(f.run({message(2, 7)}).kind, sim::RunKind::returnedTrue);
    // The object's handler removes the third object before its turn.
    auto& od = f.code.define(kOtherGroup, kOtherGuid, objectWords(), "other");
    auto* third = f.world.newObject(kOtherGroup, od.type, 0);
    giveHandler(f, kOtherGroup, kOtherGuid & 0xFFFF);
    f.vm.stepHook = [&](const sim::StepInfo&) {
        if (f.world.object(third->id)) f.world.removeObject(*third);
    };
    giveHandler(f, kObjGroup, kObjGuid & 0xFFFF);
    EXPECT_EQ(f.run({message(2, 7)}).kind, sim::RunKind::returnedTrue);
    // The Sim has no handler and adds no digit. A delivery to the third object as well would have
    // left 13 here instead of 1.
    EXPECT_EQ(f.vm.globals[1], f.obj->id);
}

TEST(VmOutputs, AHandlerThatWaitsLeavesAFailureText) {
    OutputFixture f;
    // Both exits point back to node 4 itself, so the tree stays on the sleep and does not reach
    // the closing instruction at node 5.
    giveHandler(f, kObjGroup, kObjGuid & 0xFFFF, {op(0, 4, 4, {3, 0})}); // sleeps parameter 3 (22) ticks
    // The sleep replaces the handler's end: node 4 sleeps.
    auto r = f.run({message(2, 6)});
    // The sender is not held up or failed by the waiting handler: its message still answers true,
    // and the trouble is recorded on the Sim as text.
    EXPECT_EQ(r.kind, sim::RunKind::returnedTrue);
    ASSERT_TRUE(f.sim->failureFromOther);
    // A search with rfind from position 0 that returns 0 is a starts-with test, so whatever
    // follows "at " is left open.
    EXPECT_EQ(f.sim->failureFromOther->rfind("a message handler waited in 0x7F000010 0x1100 at ", 0), 0u)
        << *f.sim->failureFromOther;
}

TEST(VmOutputs, LightLevels) {
    // Byte 7 is the level in percent and byte 8 the light name, 0xFF for none. A level of 30 gives
    // 0.3, while 101 and -1 lie outside 0 to 100 and give 0.5. With 2 in byte 1 the level comes
    // from temp 0, so the 100 in that row is not used.
    const std::pair<std::vector<std::uint8_t>, float> cases[] = {
        {{0, 0, 7, 1, 0, 0, 0, 100, 0xFF}, 1.0f}, {{0, 0, 7, 1, 0, 0, 0, 101, 0xFF}, 0.5f},
        {{0, 0, 7, 1, 0, 0, 0, 0, 0xFF}, 0.0f},   {{0, 2, 7, 1, 0, 0, 0, 100, 0xFF}, 0.5f}, // temp 0 = -1
        {{0, 0, 7, 1, 0, 0, 0, 30, 1}, 0.3f},                                               // a light name that exists
    };
    for (const auto& [bytes, want] : cases) {
        OutputFixture f;
        f.sim->thread.temps[0] = -1;
        // Name 1 must exist in the object's group for the last row; entry 0 is an empty filler
        // that puts "lamp" at index 1.
        f.code.texts[{kObjGroup, 142}] = {"", "lamp"};
        bhav::Instruction in = op(111, T, F);
        for (std::size_t i = 0; i < bytes.size(); ++i) in.operands[i] = bytes[i];
        ASSERT_EQ(f.run({in}).kind, sim::RunKind::returnedTrue);
        EXPECT_FLOAT_EQ(f.obj->lightLevel, want);
    }
}

TEST(VmOutputs, MaterialOverrides) {
    OutputFixture f;
    // Names are looked up in the group of the running Sim, although the overrides land on the
    // stack object.
    f.code.texts[{kSimGroup, 136}] = {"wood", "stone"};
    f.code.texts[{kSimGroup, 135}] = {"top", "legs"};
    // Material 0 on mesh group 1, twice: one change.
    const auto set = [](std::uint8_t material, std::uint8_t mesh, std::uint8_t mode = 0) {
        return op(109, T, F, {material, 0, 0, mesh, 0, 10, 0, 0, 0, 0, 0, 0, 0, mode});
    };
    ASSERT_EQ(f.run({set(0, 1)}).kind, sim::RunKind::returnedTrue);
    ASSERT_EQ(f.run({set(0, 1)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.obj->materialChanges, 1);
    ASSERT_EQ(f.run({set(1, 0)}).kind, sim::RunKind::returnedTrue);
    // Legs already has wood, yet this counts as a change because the override for top came in
    // between. The list goes from legs, top to top, legs, and the count from 2 to 3; the repeat
    // further up came directly after its twin and counted nothing.
    ASSERT_EQ(f.run({set(0, 1)}).kind, sim::RunKind::returnedTrue);
    ASSERT_EQ(f.obj->materialOverrides.size(), 2u);
    EXPECT_EQ(f.obj->materialOverrides[0].subset, "top");
    EXPECT_EQ(f.obj->materialOverrides[1].subset, "legs");
    EXPECT_EQ(f.obj->materialChanges, 3);
    // Mesh group from temp 1 = -1: the empty name replaces everything.
    f.sim->thread.temps[1] = -1;
    bhav::Instruction all = set(1, 0);
    // Flag 0x20 takes the mesh group from temp 1 in place of the operand byte, so the 0 passed to
    // set has no effect here.
    all.operands[2] = 0x20;
    ASSERT_EQ(f.run({all}).kind, sim::RunKind::returnedTrue);
    ASSERT_EQ(f.obj->materialOverrides.size(), 1u);
    EXPECT_EQ(f.obj->materialOverrides[0].subset, "");
    EXPECT_EQ(f.obj->materialOverrides[0].material, "stone");
    // The design names come first: design name m + 1.
    f.obj->designNames = std::vector<std::string>{"", "oak", "pine"};
    // Material 1 reads design name 2, "pine", although the Sim's text list has "stone" at index 1.
    ASSERT_EQ(f.run({set(1, 0)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.obj->materialOverrides.back().material, "pine");
    // Mode 1 tunes to the station; mode 0 unlinks.
    f.world.tvLinks.stationOf = [](std::string_view) { return sim::TvLinks::Station{}; };
    f.code.texts[{kSimGroup, 136}] = {"wood", "stone", "tvstation_news"};
    // Design names take precedence, so they are cleared to let material 2 come from the text list
    // just replaced.
    f.obj->designNames.reset();
    ASSERT_EQ(f.run({set(2, 0, 1)}).kind, sim::RunKind::returnedTrue);
    EXPECT_TRUE(f.world.tvLinks.links.contains(f.obj->id));
    ASSERT_EQ(f.run({set(2, 0, 0)}).kind, sim::RunKind::returnedTrue);
    EXPECT_FALSE(f.world.tvLinks.links.contains(f.obj->id));
}

TEST(VmOutputs, SoundEvents) {
    OutputFixture f;
    f.code.texts[{sim::kGlobalGroup, 16690}] = {"g0", "g1", "g2", "g3", "g4", "global five"};
    f.code.texts[{kSemiGroup, 16690}] = {"s0", "s1", "s2", "semi three"};
    f.code.texts[{kSimGroup, 16690}] = {"own zero"};
    f.code.semiGlobals[kSimGroup] = kSemiGroup;
    // The sound number is signed and stored low byte first; the owner and index form a separate
    // operand that the second call below uses for its entry number.
    const auto sound = [](std::int16_t v, std::uint8_t flags = 0, std::uint8_t owner = 7, std::uint16_t index = 0) {
        const auto u = static_cast<std::uint16_t>(v);
        return op(23, T, F,
                  {std::uint8_t(u), std::uint8_t(u >> 8), 0, 0, flags, 0, owner, std::uint8_t(index),
                   std::uint8_t(index >> 8)});
    };
    // The Sim needs a place on the lot, since the sounds of a Sim without one are dropped, as the
    // end of this test shows.
    f.sim->x = 0;
    // 10005 is entry 5 of the global list. In the next call the list is the semi-global one and
    // entry 3 comes from the literal operand; its two flags together aim the event at the object
    // and mark it as a stop. A plain 0 is entry 0 of the Sim's own list.
    ASSERT_EQ(f.run({sound(10005)}).kind, sim::RunKind::returnedTrue);
    ASSERT_EQ(f.run({sound(-20000, 0x02 | 0x40, 7, 3)}).kind, sim::RunKind::returnedTrue);
    ASSERT_EQ(f.run({sound(0)}).kind, sim::RunKind::returnedTrue);
    ASSERT_EQ(f.run({sound(7)}).kind, sim::RunKind::returnedTrue); // no such entry: nothing
    ASSERT_EQ(f.sounds.size(), 3u);
    EXPECT_EQ(f.sounds[0].name, "global five");
    EXPECT_EQ(f.sounds[0].objectId, f.sim->id);
    EXPECT_EQ(f.sounds[1].name, "semi three");
    EXPECT_EQ(f.sounds[1].objectId, f.obj->id);
    EXPECT_EQ(f.sounds[1].stop, 1);
    EXPECT_EQ(f.sounds[2].name, "own zero");
    // A Sim off the lot, or an object with sounds off, gets none; a missing object gets its event.
    f.sounds.clear();
    f.sim->x = sim::kNoPlace;
    ASSERT_EQ(f.run({sound(0)}).kind, sim::RunKind::returnedTrue);
    f.obj->objectData[sim::od::lookFlags] = 2;
    ASSERT_EQ(f.run({sound(0, 0x02)}).kind, sim::RunKind::returnedTrue);
    EXPECT_TRUE(f.sounds.empty());
    // The event carries the raw id 55 with no object behind it. The Sim is still off the lot here,
    // so with flag 0x02 its place does not silence the sound.
    ASSERT_EQ(f.run({expr(10, 0, 5, 7, 55, 1, 1), sound(0, 0x02)}).kind, sim::RunKind::returnedTrue);
    ASSERT_EQ(f.sounds.size(), 1u);
    EXPECT_EQ(f.sounds[0].objectId, 55);
}

} // namespace

namespace {

// Effect: mode, object (stack object), name number, slot, slot list, flags, picture operand owner/index.
bhav::Instruction effectOp(std::uint8_t mode, std::int16_t name, std::uint16_t flags = 0, std::uint8_t slot = 0,
                           std::uint8_t slotList = 3, std::uint8_t pictureOwner = 7, std::uint16_t picture = 0,
                           std::uint8_t pictureText = 0) {
    // The name number is signed because -1 stands for no name, which some modes accept; the cast
    // keeps its bits while it is split into two bytes.
    const auto n = static_cast<std::uint16_t>(name);
    return op(112, T, F,
              {mode, 10, 0, 0, std::uint8_t(n), std::uint8_t(n >> 8), slot, 0, 0, slotList, std::uint8_t(flags),
               std::uint8_t(flags >> 8), pictureOwner, std::uint8_t(picture), std::uint8_t(picture >> 8), pictureText});
}

// Gives the Sim two effect names and the global group one, and records commands in the order sent.
// As the handler captures this, the fixture must not be copied or moved.
struct EffectFixture : VmFixture {
    std::vector<sim::EffectCommand> sent;
    EffectFixture() {
        code.texts[{kSimGroup, 143}] = {"smoke", "sparkle"};
        code.texts[{sim::kGlobalGroup, 143}] = {"global smoke"};
        world.effectHandler = [this](const sim::EffectCommand& c) { sent.push_back(c); };
    }
};

TEST(VmEffects, FailureRows) {
    struct Case {
        const char* name;
        bhav::Instruction in;
        std::string message, detail;
        bool handler = true;
    };
    // The row without a handler fails just like the one with it, so the name is checked whether or
    // not anyone listens. The last two rows differ in the literal id: 1 is the object, which is no
    // Sim, and 2 is the Sim, whose want index then comes from temp 5.
    const std::vector<Case> cases = {
        {"object", op(112, T, F, {0, 7, 99}), "effect's object does not exist", "99"},
        {"name missing", effectOp(0, 5), "effect name is missing", "5"},
        {"name -1 for a start", effectOp(1, -1), "effect name is missing", "-1"},
        {"name missing without a handler", effectOp(0, 5), "effect name is missing", "5", false},
        {"slot list too short", effectOp(0, 0, 0, 3, 0), "effect's slot does not exist", "3"},
        {"picture object", effectOp(0, 0, 0x0004, 0, 3, 7, 99), "effect picture's object does not exist", "99"},
        {"want picture of a non Sim", effectOp(0, 0, 0x2000, 0, 3, 7, 1), "effect picture's object is not a Sim", "1"},
        {"want picture index", effectOp(0, 0, 0x2000, 0, 3, 7, 2), "effect picture's want does not exist", "1000"},
    };
    for (const auto& c : cases) {
        EffectFixture f;
        if (!c.handler) f.world.effectHandler = nullptr;
        f.sim->thread.temps[5] = 1000;
        auto r = f.run({c.in});
        EXPECT_EQ(kindOf(r), 2) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.detail, c.detail) << c.name;
        // A failing instruction must stop before anything is sent, so no half-described effect
        // gets out.
        EXPECT_TRUE(f.sent.empty()) << c.name;
    }
}

TEST(VmEffects, ModesSendTheirCommands) {
    struct Case {
        std::uint8_t mode;
        std::int16_t name;
        std::vector<std::tuple<int, int, int, int>> sent; // kind, category, now, instance
    };
    // Modes 0 and 1 differ just in the now value, as do 2 and 3, and 14 and 9. Mode 4 sends two
    // commands from one instruction. Modes 7, 12 and 16 succeed without sending, and mode 12 does
    // so even with name 5, which does not exist.
    const std::vector<Case> cases = {
        {0, 0, {{0, 2, 0, 7}}},
        {1, 0, {{0, 2, 1, 7}}},
        {2, 0, {{2, 2, 0, 0}}},
        {3, 0, {{2, 2, 1, 0}}},
        {4, -1, {{3, 2, 0, 7}, {3, 5, 0, 7}}},
        {5, -1, {{3, 7, 1, 7}}},
        {6, 1, {{1, 2, 0, 7}}},
        {7, 0, {}},
        {8, -1, {{3, 2, 1, 7}}},
        {9, -1, {{3, 0, 1, 7}}},
        {12, 5, {}},
        {14, -1, {{3, 0, 0, 7}}},
        {15, 0, {{0, 2, 0, 7}}},
        {16, -1, {}},
    };
    for (const auto& c : cases) {
        EffectFixture f;
        // Flag 0x0040 makes temp 1 the instance number, hence the 7 in the rows; modes 2 and 3
        // send 0 regardless.
        f.sim->thread.temps[1] = 7;
        auto r = f.run({effectOp(c.mode, c.name, 0x0040)});
        ASSERT_EQ(r.kind, sim::RunKind::returnedTrue) << int(c.mode) << r.message;
        std::vector<std::tuple<int, int, int, int>> got;
        for (const auto& e : f.sent) got.emplace_back(e.kind, e.category, e.now, e.instance);
        EXPECT_EQ(got, c.sent) << int(c.mode);
        for (const auto& e : f.sent) {
            EXPECT_EQ(e.objectId, f.obj->id);
            EXPECT_EQ(e.forget, c.mode == 8);
            EXPECT_EQ(e.keepOnStopAll, c.mode == 15);
        }
    }
}

TEST(VmEffects, SlotsLeadsAndPictures) {
    EffectFixture f;
    // A bone slot of the object's kind-4 list, named by STR# 144.
    auto* d = const_cast<sim::CodeSource::Definition*>(f.code.definition(kObjGuid));
    slot::Entry bone;
    bone.int7 = 1 << 17;
    bone.int8 = 1;
    d->kindFourSlots = {slot::Entry{}, bone};
    f.code.texts[{kObjGroup, 144}] = {"root", "chimney"};
    // The object is a part of a multi-tile object led by the Sim's id (any live object will do).
    f.obj->type.words[10] = 1;
    f.obj->objectData[sim::od::lead] = f.sim->id;
    // Temp 2 becomes the delay value and temp 3 the delay in ticks.
    f.sim->thread.temps[2] = 11;
    f.sim->thread.temps[3] = 30;
    ASSERT_EQ(f.run({effectOp(0, 0, 0x0001 | 0x0080, 1, 0)}).kind, sim::RunKind::returnedTrue);
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(f.sent[0].effect, "global smoke");
    EXPECT_EQ(f.sent[0].slot, "chimney");
    EXPECT_EQ(f.sent[0].objectId, f.sim->id);
    EXPECT_EQ(f.sent[0].delayed, 1);
    EXPECT_EQ(f.sent[0].delayValue, 11);
    EXPECT_EQ(f.sent[0].delayTicks, 30);
    f.obj->type.words[10] = 0;

    // Pictures: temp 6 only; an object's thumbnail; a GUID no definition has; a picture text.
    f.sent.clear();
    f.sim->thread.temps[6] = -3;
    f.code.texts[{sim::kGlobalGroup, 149}] = {"", "", "balloon_money"};
    // Temps 4 and 5 supply the two halves of the GUID for the third instruction. As no definition
    // matches, the picture name stays empty and the effect is still sent.
    f.sim->thread.temps[4] = 0x1234;
    f.sim->thread.temps[5] = 0x0101;
    f.obj->type.words[72] = 5;
    // Order matters, since the checks below index the commands by position. The first instruction
    // also sets 0x0004 with object 0, but 0x1000 wins and temp 6 is passed on. The second takes
    // the stack object, whose GUID forms the thumbnail name and whose word 72 gives the picture
    // number 5. The last takes text 2 with the literal 77 as its value.
    for (const auto& in : {effectOp(0, 0, 0x1000 | 0x0004), effectOp(1, 0, 0x0004 | 0x0200, 0, 3, 10, 0),
                           effectOp(1, 0, 0x0004 | 0x0400), effectOp(0, 0, 0x0020, 0, 3, 7, 77, 2)})
        ASSERT_EQ(f.run({in}).kind, sim::RunKind::returnedTrue);
    ASSERT_EQ(f.sent.size(), 4u);
    EXPECT_EQ(f.sent[0].pictureTemp, -3);
    EXPECT_EQ(f.sent[0].pictureName, "");
    EXPECT_EQ(f.sent[1].pictureName, "BalloonEffectThumbnail_0x11110001");
    EXPECT_EQ(f.sent[1].pictureGuid, kObjGuid);
    EXPECT_EQ(f.sent[1].pictureNumber, 5);
    EXPECT_EQ(f.sent[1].pictureFlag, 1);
    EXPECT_EQ(f.sent[2].pictureName, "");
    EXPECT_EQ(f.sent[3].pictureName, "balloon_money");
    EXPECT_EQ(f.sent[3].pictureValue, 77);
}

} // namespace
