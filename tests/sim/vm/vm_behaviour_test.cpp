// What the machine does with trees that do not fail: operators, operands, calls,
// parameters, waiting, budgets, nested runs and the small primitives.

#include "../vm_fixture.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

namespace {

constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;

std::uint16_t u(std::int32_t v) { return static_cast<std::uint16_t>(v); }

} // namespace

TEST(VmExpression, OperatorTable) {
    struct Row {
        std::uint8_t op;
        std::int16_t l, r;
        bool result;
        std::int16_t after;
    };
    const Row rows[] = {
        {0, -1, 1, false, -1},         {1, -2, 1, true, -2}, {2, 5, 5, true, 5},         {3, 32767, 1, true, -32768},
        {4, -32768, 1, true, 32767},   {5, 0, 42, true, 42}, {6, 300, 300, true, 24464}, {7, -7, 2, true, -3},
        {7, -32768, -1, true, -32768}, {8, 1, 0, false, 1},  {8, 2, 2, true, 2},         {9, 0, 16, true, -32768},
        {10, 3, 1, true, 2},           {11, 4, 5, false, 5}, {12, -7, 2, true, -1},      {12, -32768, -1, true, 0},
        {13, 6, 3, true, 2},           {14, 2, 2, true, 2},  {15, 3, 2, false, 3},       {16, 1, 1, false, 1},
        {17, 4, 2, true, 3},           {18, 4, 1, true, 5},  {19, 5, 3, true, 6},        {20, 0, -32768, true, -32768},
        {20, 0, -5, true, 5},          {10, 3, 0, true, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "operator " << int(row.op) << " " << row.l << " " << row.r);
        VmFixture f;
        auto r = f.run({expr(8, 0, 5, 7, u(row.l), 1, 1), expr(8, 0, row.op, 7, u(row.r))});
        EXPECT_EQ(kindOf(r), row.result ? 0 : 1);
        EXPECT_EQ(f.sim->thread.temps[0], row.after);
    }
}

TEST(VmExpression, Assign32AndModelName) {
    VmFixture f;
    auto r = f.run({expr(8, 0, 5, 7, 7, 1, 1), expr(8, 1, 5, 7, 9, 2, 2), expr(25, 2, 21, 8, 0, 3, 3),
                    expr(6, 0, 5, 25, 2, 4, 4), expr(6, 1, 5, 25, 3)},
                   0, 4);
    EXPECT_EQ(kindOf(r), 0);
    EXPECT_EQ(f.vm.globals[0], 7);
    EXPECT_EQ(f.vm.globals[1], 9);

    f.code.texts[{kSimGroup, 0x85}] = {"a", "b", "c", "chair"};
    const auto changes = f.world.changeCount;
    f.run({expr(3, 0, 5, 7, 3)});
    EXPECT_EQ(f.sim->modelText, "chair");
    EXPECT_EQ(f.world.changeCount, changes + 1);
    f.run({expr(3, 0, 5, 7, 3)});
    EXPECT_EQ(f.world.changeCount, changes + 1);
}

TEST(VmOperands, MotivesPersonDataConstantsAndTemps) {
    VmFixture f;
    f.sim->motives[0] = 55.9f;
    f.sim->motives[1] = -0.5f;
    f.run({expr(8, 0, 5, 14, 0, 1, 1), expr(8, 1, 5, 14, 1, 2, 2), expr(14, 2, 5, 7, 150, 3, 3),
           expr(14, 3, 5, 7, 0x8000)});
    EXPECT_EQ(f.sim->thread.temps[0], 55);
    EXPECT_EQ(f.sim->thread.temps[1], 0);
    EXPECT_EQ(f.sim->motives[2], 100.0f);
    EXPECT_EQ(f.sim->motives[3], -100.0f);

    // Person data is made on a read.
    VmFixture g;
    g.sim->personDataStore = nullptr;
    EXPECT_EQ(kindOf(g.run({expr(8, 0, 5, 18, 200)})), 0);
    EXPECT_TRUE(g.sim->personDataStore);

    // Constants: private, global and semi-global tables, and by temp.
    VmFixture c;
    c.code.constantTables[{kSimGroup, 0x1040}] = {0, 11};
    c.code.constantTables[{sim::kGlobalGroup, 0x101}] = {0, 22};
    c.code.semiGlobals[kSimGroup] = kSemiGroup;
    c.code.constantTables[{kSemiGroup, 0x2000}] = {0, 0, 0, 33};
    auto r = c.run({expr(8, 0, 5, 26, 0x8001, 1, 1), expr(8, 1, 5, 26, 0x4081, 2, 2), expr(8, 3, 5, 7, 3, 3, 3),
                    expr(8, 2, 5, 47, 0x2003)});
    EXPECT_EQ(kindOf(r), 0) << r.message << " " << r.detail;
    EXPECT_EQ(c.sim->thread.temps[0], 11);
    EXPECT_EQ(c.sim->thread.temps[1], 22);
    EXPECT_EQ(c.sim->thread.temps[2], 33);

    // Owner 7 reads 65535; owner 35 without a function table reads 0; a removed stack object is still read.
    VmFixture d;
    d.obj->objectData[sim::od::wallAdjacency] = 77;
    d.world.removeObject(*d.obj);
    auto q = d.run({expr(8, 0, 5, 7, 0xFFFF, 1, 1), expr(8, 1, 5, 35, 4, 2, 2), expr(8, 2, 5, 4, 5)});
    EXPECT_EQ(kindOf(q), 0) << q.message;
    EXPECT_EQ(d.sim->thread.temps[0], -1);
    EXPECT_EQ(d.sim->thread.temps[1], 0);
    EXPECT_EQ(d.sim->thread.temps[2], 77);
}

TEST(VmArrays, Operations) {
    VmFixture f;
    auto& a = f.sim->objectArrays[0];
    // Append 3, 1, 2; sort largest first; find 1 from 0; length.
    auto r = f.run({op(118, 1, F, {0, 5, 0, 0, 0, 7, 3, 0}), op(118, 2, F, {0, 5, 0, 0, 0, 7, 1, 0}),
                    op(118, 3, F, {0, 5, 0, 0, 0, 7, 2, 0}), op(118, 4, F, {0, 12, 0, 0, 0}),
                    op(118, 5, F, {0, 10, 0, 0, 0, 7, 1, 0, 8, 0, 0}), op(118, T, F, {0, 1, 0, 0, 0, 8, 1, 0})});
    EXPECT_EQ(kindOf(r), 0) << r.message << r.detail;
    EXPECT_EQ(a, (std::vector<std::int16_t>{3, 2, 1}));
    EXPECT_EQ(f.sim->thread.temps[0], 2);
    EXPECT_EQ(f.sim->thread.temps[1], 3);
    // A search that finds nothing is false and leaves the iterator.
    auto miss = f.run({op(118, T, F, {0, 10, 0, 0, 0, 7, 9, 0, 8, 0, 0})});
    EXPECT_EQ(kindOf(miss), 1);
    EXPECT_EQ(f.sim->thread.temps[0], 2);
    // Insertion at an iterator equal to the length is refused.
    auto past = f.run({expr(8, 0, 5, 7, 3, 1, 1), op(118, T, F, {0, 6, 0, 0, 0, 7, 5, 0, 8, 0, 0})});
    EXPECT_EQ(past.message, "array iterator does not exist");
    EXPECT_EQ(past.detail, "3");
    a.assign(32766, 0);
    EXPECT_EQ(kindOf(f.run({op(118, T, F, {0, 5, 0, 0, 0, 7, 1, 0})})), 0);
}

TEST(VmCalls, ParametersByFormatAndMode) {
    VmFixture f;
    f.code.put(kSimGroup, 0x1001,
               tree("Callee", {expr(6, 0, 5, 9, 0, 1, 1), expr(6, 1, 5, 9, 1, 2, 2), expr(6, 2, 5, 7, 0)}, 2));
    f.code.put(kSimGroup, 0x1002, tree("Ten", {expr(6, 3, 5, 9, 9)}, 10));
    // Literals.
    EXPECT_EQ(kindOf(f.run({op(0x1001, T, F, {5, 0, 6, 0})})), 0);
    EXPECT_EQ(f.vm.globals[0], 5);
    EXPECT_EQ(f.vm.globals[1], 6);
    // Operands (format 0x8003 and up, byte 12 bit 0).
    EXPECT_EQ(kindOf(f.run({op(0x1001, T, F, {7, 9, 0, 7, 8, 0, 0, 0, 0, 0, 0, 0, 1})})), 0);
    EXPECT_EQ(f.vm.globals[0], 9);
    EXPECT_EQ(f.vm.globals[1], 8);
    // All bytes set: the temps in an older tree, nothing in a newer one with a mode.
    f.sim->thread.temps = {4, 3, 0, 0, 0, 0, 0, 0};
    const std::initializer_list<std::uint8_t> all{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    f.code.put(kSimGroup, 0x1000, tree("Old", {op(0x1001, T, F, all)}, 0, 0, 0x8000));
    f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, 0, {}, false);
    EXPECT_EQ(f.vm.globals[0], 4);
    EXPECT_EQ(f.vm.globals[1], 3);
    f.code.put(kSimGroup, 0x1000,
               tree("New", {op(0x1001, T, F, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1})}));
    f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, 0, {}, false);
    EXPECT_EQ(f.vm.globals[0], 0);
    // Ten arguments: ten entries, the last two never given.
    f.vm.globals[3] = 99;
    EXPECT_EQ(kindOf(f.run({op(0x1002, T, F, all)})), 0);
    EXPECT_EQ(f.vm.globals[3], 0);
}

TEST(VmThreads, SleepWaitAndResume) {
    VmFixture f;
    f.code.put(kSimGroup, 0x1000, tree("Main", {op(0, 1, 1, {0, 0}), expr(6, 5, 3, 7, 1, 0, 0)}, 1));
    startThread(f.code, *f.sim, 0x1000);
    f.sim->thread.frames.back().params[0] = 3;
    auto r = f.vm.runObjectThread(*f.sim);
    EXPECT_EQ(kindOf(r), 7);
    EXPECT_EQ(f.sim->thread.sleepTicks, 3);
    EXPECT_EQ(f.sim->thread.frames.size(), 1u);
    f.sim->thread.sleepTicks = 0;
    r = f.vm.runObjectThread(*f.sim);
    EXPECT_EQ(kindOf(r), 7);
    EXPECT_EQ(f.vm.globals[5], 1); // advanced past the Sleep once, then slept again

    // A return from the last frame keeps its stack object for the next start.
    VmFixture g;
    g.code.put(kSimGroup, 0x1000, tree("Set", {expr(10, 0, 5, 7, 2)}));
    sim::ThreadState t;
    g.vm.runNested(t, g.sim, kSimGroup, 0x1000, 0, {});
    EXPECT_EQ(t.stackObject, 0); // nested runs keep their own thread
    auto res = g.vm.runTreeWithTemps(*g.sim, kSimGroup, 0x1000, 1, {}, false);
    EXPECT_EQ(kindOf(res), 0);
}

TEST(VmBudgets, RaisedStepLimitAndRestore) {
    VmFixture f;
    f.vm.globals[51] = 1;
    auto raised = f.run({op(115, 0, 0)});
    EXPECT_EQ(raised.detail, "300000");
    EXPECT_EQ(raised.steps, 300000u);
    // Clearing the bit inside a run charges nothing for the steps spent under the raised limit.
    VmFixture g;
    auto r =
        g.run({expr(6, 51, 5, 7, 1, 1, 1), expr(8, 0, 11, 7, 1000, 1, 2), expr(6, 51, 5, 7, 0, 3, 3), op(115, 3, 3)});
    EXPECT_EQ(r.detail, "100000");
    EXPECT_EQ(r.steps, 100000u + 1001u); // two steps charged before the switch, 1001 spent raised
}

TEST(VmNested, CheckTreeHandsBackItsInteraction) {
    VmFixture f;
    f.code.put(kSimGroup, 0x1000, tree("Check", {op(115, T, T)}));
    ttab::Interaction tested;
    tested.index = 5;
    ttab::Interaction back;
    auto r = f.vm.runInteractionCheck(*f.sim, kSimGroup, 0x1000, 0, {}, tested, back, nullptr, nullptr);
    EXPECT_EQ(kindOf(r), 0);
    EXPECT_EQ(back.index, 5u);
    ASSERT_TRUE(f.vm.interactionContext);
    EXPECT_EQ(f.vm.interactionContext->index, 0u);
    EXPECT_EQ(f.vm.nestedRuns, 0);
}

TEST(VmControl, RunTreeByName) {
    VmFixture f;
    f.code.texts[{kSimGroup, 303}] = {"Helper", "Missing"};
    f.code.put(kObjGroup, 0x1001, tree("Helper", {expr(8, 0, 5, 7, 5)}));
    f.code.put(sim::kGlobalGroup, 0x0101, tree("Helper", {expr(8, 0, 5, 7, 9)}));
    f.code.put(sim::kGlobalGroup, 0x0102, tree("Sleeper", {op(0, T, T, {0, 0})}));
    // Name 0: no call, false.
    EXPECT_EQ(kindOf(f.run({op(28, T, F, {0, 0, 0, 0, 0, 2})})), 1);
    // Subroutine call in the stack object's private code, before the global one.
    EXPECT_EQ(kindOf(f.run({op(28, T, F, {0, 0, 0, 0, 1, 2})})), 0);
    EXPECT_EQ(f.sim->thread.temps[0], 5);
    // Private only: missing name answers false.
    EXPECT_EQ(kindOf(f.run({op(28, T, F, {0, 0, 0x0C, 0, 2, 2})})), 1);
    // Mode 1 on another object uses that object's temps.
    f.sim->thread.temps[0] = 0;
    EXPECT_EQ(kindOf(f.run({op(28, T, F, {0, 0, 0, 0, 1, 1})})), 0);
    EXPECT_EQ(f.obj->thread.temps[0], 5);
    EXPECT_EQ(f.sim->thread.temps[0], 0);
    // A nested run that waits records the failure on its target and answers false; the next is refused at once.
    f.code.texts[{kSimGroup, 303}] = {"Sleeper"};
    f.obj->thread.temps[1] = 1;
    auto w = f.run({op(28, T, F, {0, 0, 0, 0, 1, 1})});
    EXPECT_EQ(kindOf(w), 1);
    EXPECT_EQ(f.obj->failureFromOther, "a tree run on it waited");
}

TEST(VmPrimitives, TimersRandomRefreshAndWait) {
    VmFixture f;
    // Two timers started: ids 1 and 2 from global 36.
    auto r = f.run({op(122, 1, F, {5, 0, 0, 0x34, 0x12, 0x02}), op(122, T, F, {7, 0})});
    EXPECT_EQ(kindOf(r), 0);
    ASSERT_EQ(f.obj->timers.size(), 2u);
    EXPECT_EQ(f.obj->timers[0].id, 1);
    EXPECT_EQ(f.obj->timers[0].tree, 0x1234);
    EXPECT_EQ(f.obj->timers[0].interval, 5);
    EXPECT_EQ(f.obj->timers[0].repeat, 1);
    EXPECT_EQ(f.obj->timers[0].setter, f.sim->id);
    EXPECT_EQ(f.obj->timers[1].id, 2);
    EXPECT_EQ(f.vm.globals[36], 3);
    // Stop timer 1; change of a missing id changes nothing.
    f.run({expr(8, 0, 5, 7, 1, 1, 1), op(122, 2, F, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}),
           expr(8, 0, 5, 7, 9, 3, 3), op(122, T, F, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})});
    ASSERT_EQ(f.obj->timers.size(), 1u);
    EXPECT_EQ(f.obj->timers[0].id, 2);

    // Random numbers: range 0 leaves a motive alone and zeroes a temp; range 1 still draws.
    f.sim->motives[0] = 12.0f;
    f.sim->thread.temps[0] = 5;
    const auto state = f.vm.randomState;
    f.run({op(8, 1, F, {0, 0, 14, 0, 0, 0, 7}), op(8, T, F, {0, 0, 8, 0, 0, 0, 7})});
    EXPECT_EQ(f.sim->motives[0], 12.0f);
    EXPECT_EQ(f.sim->thread.temps[0], 0);
    EXPECT_EQ(f.vm.randomState, state);
    f.run({op(8, T, F, {0, 0, 8, 0, 1, 0, 7})});
    EXPECT_EQ(f.sim->thread.temps[0], 0);
    EXPECT_EQ(f.vm.randomState, static_cast<std::uint32_t>(std::uint64_t(state) * 1103515245u + 12345u));
    // Draws stay below the range.
    for (int i = 0; i < 50; ++i) {
        f.run({op(8, T, F, {0, 0, 8, 0, 10, 0, 7})});
        EXPECT_GE(f.sim->thread.temps[0], 0);
        EXPECT_LT(f.sim->thread.temps[0], 10);
    }

    // Refresh of 'me' with what 2 is fine; Wait For Stack Object with global 52 set answers at once.
    EXPECT_EQ(kindOf(f.run({op(7, T, F, {0, 0, 2, 0})})), 0);
    f.vm.globals[52] = 4;
    EXPECT_EQ(kindOf(f.run({op(35, T, F)})), 0);
    EXPECT_EQ(f.vm.globals[11], 0);
    // Stop Object Sounds: 'me' unless a byte names the stack object.
    std::vector<std::int16_t> stopped;
    f.world.stopSoundsHandler = [&](std::int16_t id) { stopped.push_back(id); };
    f.run({op(48, 1, F), op(48, T, F, {0, 0, 1})});
    EXPECT_EQ(stopped, (std::vector<std::int16_t>{f.sim->id, f.obj->id}));
}

// The routing service's handlers: absent, each routing opcode stops as not
// implemented; installed, a route step's callback tree runs for 'me', its answer
// goes to the waiting records, the instruction runs again and the Go To ends.
TEST(VmRouting, HandlersCallbacksAndAnswers) {
    VmFixture f;
    for (std::uint16_t opcode : {11, 12, 22, 27, 45, 114, 120}) {
        auto r = f.run({op(opcode, T, F)});
        EXPECT_EQ(r.message, "primitive not implemented");
        EXPECT_EQ(r.detail, sim::vm_detail::hexText(opcode, 4));
    }
    f.code.put(kSimGroup, 0x1005, tree("Route callback", {expr(6, 12, 3, 9, 0)}, 9));
    int calls = 0;
    std::vector<std::pair<std::size_t, bool>> answers;
    int dropped = 0;
    f.vm.routing.goToRelativePosition = [&](sim::vm_detail::Execution&, const bhav::Instruction&, sim::Frame&) {
        sim::RouteStep s;
        if (calls++ == 0) {
            s.kind = 2;
            s.group = kSimGroup;
            s.treeId = 0x1005;
            s.tree = f.code.tree(kSimGroup, 0x1005);
            s.params[0] = 4;
        } else {
            s.kind = 0;
            s.result = true;
        }
        return s;
    };
    f.vm.routing.answerWaiting = [&](sim::SimObject&, std::size_t caller, bool result) {
        answers.emplace_back(caller, result);
    };
    f.vm.routing.dropInteractionsOf = [&](sim::vm_detail::Execution&, sim::SimObject&) { ++dropped; };
    f.vm.routing.distanceTo = [](sim::vm_detail::Execution&, const bhav::Instruction&, sim::Frame&) { return false; };
    auto r = f.run({op(27, 1, F), op(11, F, T)});
    EXPECT_EQ(kindOf(r), 0) << r.message;
    EXPECT_EQ(f.vm.globals[12], 4);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(answers, (std::vector<std::pair<std::size_t, bool>>{{0, true}}));
    EXPECT_EQ(dropped, 1);
}
