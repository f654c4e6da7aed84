// The interaction queue: ids, link rings across Sims, cancelling, Push
// Interaction's priorities and limits, Idle For Input starting an interaction,
// and the pie menu of a clicked object.

#include "../vm_fixture.hpp"
#include "sim/autonomy/interaction_queue.hpp"
#include "sim/autonomy/offered_actions.hpp"
#include "sim/save/state_digest.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

namespace {

// Drives a Sim's interaction queue and the menu that feeds it, in a small world built anew for
// each test. The common path is to give the object a table and trees, bring an entry into the
// queue by hand, from the menu or through the push primitive, run a tree or thread, and then read
// the results. Those are the queue, the running entry, person words that mirror the queue, and the
// object's use count. Entries refer to trees by number, so a tree has to be stored before it runs.
// After a queue is filled by hand, its mirror words have to be refreshed before they are read.
constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;

// The new Sim shares the definition of the fixture's own Sim, so that guid must already be
// defined. Word 58 is its age, and 30 makes it an adult.
sim::SimObject& addSim(VmFixture& f) {
    auto* s = f.world.newObject(kSimGroup, f.code.definition(kSimGuid)->type, 0);
    s->personData()[58] = 30;
    return *s;
}

// Builds an entry for interaction 1, whose action is tree 0x1001. linkId is the entry's own id in
// a link ring, and next is the linkId of the entry it points to; 0 in both leaves it unlinked.
sim::QueuedInteraction interaction(std::int16_t target, std::int16_t priority, std::int16_t linkId = 0,
                                   std::int16_t next = 0) {
    sim::QueuedInteraction q;
    q.target = target;
    q.codeGroup = kObjGroup;
    q.number = 1;
    q.actionTree = 0x1001;
    q.priority = priority;
    q.linkId = linkId;
    q.nextLinkId = next;
    return q;
}

} // namespace

TEST(InteractionQueue, QueueIdsAndLinkIds) {
    VmFixture f;
    f.sim->lastQueueId = 41;
    // An entry placed straight into the queue takes no id and does not move the counter, so the
    // pushInteraction that follows gets 41 + 1 = 42.
    f.sim->queue.push_back(interaction(1, 50));
    f.sim->queue.clear();
    f.sim->pushInteraction(interaction(1, 50));
    EXPECT_EQ(f.sim->queue.back().queueId, 42);
    EXPECT_EQ(f.sim->personData()[45], 1);
    EXPECT_EQ(f.sim->personData()[79], 1);

    sim::SimulatorGlobals g{};
    // The globals start at zero, yet the first id is 1, because 0 stands for no link. Word 36 then
    // holds the next id to give out.
    EXPECT_EQ(sim::newLinkId(g), 1);
    EXPECT_EQ(g[36], 2);
}

TEST(InteractionQueue, CancelDropsLinkedPartnersAcrossSims) {
    VmFixture f;
    sim::SimObject& b = addSim(f);
    // The two entries point at each other: 10 names 11 as its next, and the entry queued on b
    // names 10.
    f.sim->running = sim::Owned<sim::QueuedInteraction>::make(interaction(1, 50, 10, 11));
    f.sim->running->queueId = 5;
    b.queue.push_back(interaction(1, 50, 11, 10));
    b.queue.back().queueId = 1;
    // The entry was put into the queue directly, so word 45 has to be brought up to date before
    // the cancel can be seen to lower it from 1 to 0.
    b.refreshMainWords();
    EXPECT_EQ(b.personData()[45], 1);
    // The partner is merely queued and is removed at once. The entry being cancelled is already
    // running, so it stays and is marked as stopping.
    EXPECT_TRUE(f.world.cancelInteraction(*f.sim, 5));
    EXPECT_TRUE(b.queue.empty());
    EXPECT_EQ(b.personData()[45], 0);
    ASSERT_TRUE(f.sim->running);
    EXPECT_EQ(f.sim->running->stopping, 1);
    // A second cancel finds the entry stopping already and answers false, as does an id that no
    // entry has.
    EXPECT_FALSE(f.world.cancelInteraction(*f.sim, 5));
    EXPECT_FALSE(f.world.cancelInteraction(*f.sim, 77));

    // A ring of three: A running, B running, C queued.
    VmFixture g;
    sim::SimObject& bb = addSim(g);
    sim::SimObject& cc = addSim(g);
    g.sim->running = sim::Owned<sim::QueuedInteraction>::make(interaction(1, 50, 1, 2));
    bb.running = sim::Owned<sim::QueuedInteraction>::make(interaction(1, 50, 2, 3));
    cc.queue.push_back(interaction(1, 50, 3, 1));
    // Follows the ring 1, 2, 3 from A. B is running, so it stays and is told through its word 110,
    // while the queued C is removed. Both next links become 0, so neither running entry points at
    // one that has left the ring.
    g.world.unlinkInteractions(*g.sim->running, g.sim, nullptr);
    EXPECT_EQ(bb.personData()[110], 1);
    EXPECT_TRUE(cc.queue.empty());
    EXPECT_EQ(g.sim->running->nextLinkId, 0);
    EXPECT_EQ(bb.running->nextLinkId, 0);
}

TEST(InteractionQueue, PushPrioritiesAndLimits) {
    VmFixture f;
    // Flag 0x8000 makes the second interaction a nested one, which the last push of this test
    // needs.
    giveTable(f, {tableEntry(1, 0x1001, 0, 0x40), tableEntry(2, 0x1001, 0, 0x40 | 0x8000)});
    f.code.put(kObjGroup, 0x1001, tree("Act", {op(115, T, T)}));
    // Push interaction 1 of the object (local 0) onto the Sim (stack object) with priority 50.
    auto push = [&](std::uint8_t number, std::uint8_t priority, std::uint8_t bits3) {
        // The first two nodes fill the stack object and local 0, which the push in the third node
        // reads, so they have to run first. Bit 0x4 of the last byte asks for the front of the
        // queue.
        return f.run({expr(10, 0, 5, 7, static_cast<std::uint16_t>(f.sim->id), 1, 1),
                      expr(25, 0, 5, 7, static_cast<std::uint16_t>(f.obj->id), 2, 2),
                      op(13, T, F, {number, 0, priority, static_cast<std::uint8_t>(0x2 | bits3)})},
                     0, 1);
    };
    // Priority code 3 stands for 50. The new entry takes the place of the first one below it, and
    // what stood behind goes too, even the second 100: 100, 20, 100 becomes 100, 50.
    for (std::int16_t p : {100, 20, 100}) {
        f.sim->queue.push_back(interaction(f.obj->id, p));
    }
    EXPECT_EQ(kindOf(push(1, 3, 0)), 0);
    ASSERT_EQ(f.sim->queue.size(), 2u);
    EXPECT_EQ(f.sim->queue[0].priority, 100);
    EXPECT_EQ(f.sim->queue[1].priority, 50);
    EXPECT_EQ(f.sim->queue[1].pushedBy, f.sim->id);

    // Seven main entries refuse an eighth (result word 3) unless it goes to the front.
    f.sim->queue.assign(7, interaction(f.obj->id, 100));
    EXPECT_EQ(kindOf(push(1, 1, 0)), 1);
    EXPECT_EQ(f.sim->objectData[sim::od::interactionResult], 3);
    EXPECT_EQ(kindOf(push(1, 1, 0x4)), 0);
    EXPECT_EQ(f.sim->queue.front().atFront, 1);
    // With 64 entries even a push to the front is refused, and with the same result word as the
    // limit of seven.
    f.sim->queue.assign(64, interaction(f.obj->id, 100));
    EXPECT_EQ(kindOf(push(1, 1, 0x4)), 1);
    EXPECT_EQ(f.sim->objectData[sim::od::interactionResult], 3);

    // Priority 0 from a Sim without a current priority.
    f.sim->queue.clear();
    EXPECT_EQ(kindOf(push(1, 0, 0)), 1);
    EXPECT_EQ(f.sim->objectData[sim::od::interactionResult], 1);
    // A nested entry needs a running interaction that admits it.
    EXPECT_EQ(kindOf(push(2, 1, 0)), 1);
    EXPECT_EQ(f.sim->objectData[sim::od::interactionResult], 6);
}

TEST(InteractionQueue, IdleForInputStartsAndEndsAnInteraction) {
    VmFixture f;
    giveTable(f, {tableEntry(1, 0x1001, 0, 0x40)}, {"", "Sit"});
    f.code.put(kObjGroup, 0x1001, tree("Sit down", {expr(6, 7, 5, 7, 42)}));
    // Node 0 waits for input and node 1 sleeps. One run of the thread thus starts the interaction,
    // sees it end and stops asleep, with the frame of Main as the one left.
    f.code.put(kSimGroup, 0x1000, tree("Main", {op(17, 1, 1, {0, 0, 1, 0}), op(0, 0, 0, {1, 0})}));
    startThread(f.code, *f.sim, 0x1000, {0, 1});
    std::vector<std::string> started;
    f.vm.interactionStartedHook = [&](const sim::SimObject&, const sim::QueuedInteraction& q) {
        started.push_back(q.name);
    };

    sim::OfferOptions options;
    auto menu = sim::offeredActions(f.vm, f.code, *f.sim, *f.obj, options);
    ASSERT_EQ(menu.size(), 1u);
    // The name comes from the object's text list, which goes before the name of the action tree,
    // "Sit down".
    EXPECT_EQ(menu[0].name, "Sit");
    auto qi = sim::interactionEntryFor(f.code, f.world, *f.obj, menu[0]);
    ASSERT_TRUE(qi);
    // Source 1 marks an entry made from the menu, in contrast to one that autonomy started.
    EXPECT_EQ(qi->source, 1);
    EXPECT_EQ(qi->priority, 50);
    f.sim->pushInteraction(*qi);

    auto r = f.vm.runObjectThread(*f.sim);
    EXPECT_EQ(sim::runResultName(static_cast<std::int32_t>(r.kind)), "sleeping");
    EXPECT_EQ(f.vm.globals[7], 42);
    EXPECT_EQ(started, (std::vector<std::string>{"Sit"}));
    EXPECT_TRUE(f.sim->queue.empty());
    EXPECT_FALSE(f.sim->running); // ended with its frame
    // The name outlives the entry: running is already empty here.
    EXPECT_EQ(f.sim->runningName, "Sit");
    EXPECT_EQ(f.sim->personData()[21], 0);
    // The interaction's frame held a use of the object while it ran, and the count has to return
    // to 0 when that frame ends.
    EXPECT_EQ(f.obj->objectData[sim::od::frameUses], 0);
    EXPECT_EQ(f.sim->thread.frames.size(), 1u);
}

TEST(OfferedActions, EntriesNamesAndOrder) {
    VmFixture f;
    f.code.put(kObjGroup, 0x1001, tree("Use", {op(115, T, T)}));
    f.code.put(kObjGroup, 0x1002, tree("Refuse", {op(115, F, F)}));
    f.code.put(kObjGroup, 0x1003, tree("Key five", {expr(3, 104, 5, 7, 5)}));
    // Each entry tries one rule. Entry 2 lacks the age flag 0x40, 3 carries the debug flag 0x80, 4
    // is refused by its check tree, and the check tree of 5 sets a sort key. Entries 1, 5 and 6
    // are left for the normal menu.
    giveTable(f,
              {tableEntry(1, 0x1001, 0, 0x40), tableEntry(2, 0x1001, 0, 0x1), tableEntry(3, 0x1001, 0, 0x40 | 0x80),
               tableEntry(4, 0x1001, 0x1002, 0x40), tableEntry(5, 0x1001, 0x1003, 0x40),
               tableEntry(6, 0x1001, 0, 0x40 | 0x20000)},
              {"", "Look", "Never", "Debug", "Refused", "First", ""});
    auto menu = sim::offeredActions(f.vm, f.code, *f.sim, *f.obj, {});
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].name, "First");
    // The check tree wrote this 5 into object data word 104 while the menu was being built. An
    // entry with that key comes before the ones that set none.
    EXPECT_EQ(menu[0].sortKey, 5);
    EXPECT_EQ(menu[1].name, "Look");
    EXPECT_EQ(menu[2].name, "Use"); // no text: the action tree's name
    // With global 35 set the same menu is one entry shorter. It is put back to 0 so that the
    // listings after it start from the same state.
    f.vm.globals[35] = 1;
    EXPECT_EQ(sim::offeredActions(f.vm, f.code, *f.sim, *f.obj, {}).size(), 2u);
    f.vm.globals[35] = 0;

    sim::OfferOptions debug;
    debug.debug = true;
    auto dm = sim::offeredActions(f.vm, f.code, *f.sim, *f.obj, debug);
    // A debug listing replaces the normal entries. It holds the one with flag 0x80 and a Force
    // Error entry that is not in the object's table.
    ASSERT_EQ(dm.size(), 2u);
    EXPECT_EQ(dm[0].name, "Debug");
    EXPECT_EQ(dm[1].name, "Force Error");
    EXPECT_EQ(dm[1].tree, 730);

    // A busy target offers nothing, not even in a debug listing.
    f.obj->objectData[sim::od::flags] = 0x200;
    EXPECT_TRUE(sim::offeredActions(f.vm, f.code, *f.sim, *f.obj, debug).empty());
    f.obj->objectData[sim::od::flags] = 0;

    // Age flags by species: a large dog aged 30 needs 0x1000.
    f.sim->personData()[186] = 1;
    EXPECT_EQ(sim::interactionAgeFlag(*f.sim), 0x1000u);
    f.sim->personData()[186] = 2;
    EXPECT_EQ(sim::interactionAgeFlag(*f.sim), 0x10000000u);
    // Species 0 is a human. Age 16 with the young adult word set gets 0x40, the flag that the
    // tables in these tests carry.
    f.sim->personData()[186] = 0;
    f.sim->personData()[58] = 16;
    f.sim->personData()[175] = 1;
    EXPECT_EQ(sim::interactionAgeFlag(*f.sim), 0x40u);
}

// A one-off run whose interaction waits cannot be resumed: the use count its
// interaction frame held on the object is given back.
TEST(InteractionQueue, WaitingOneOffRunGivesBackItsHolds) {
    VmFixture f;
    giveTable(f, {tableEntry(1, 0x1001, 0, 0x40)}, {"", "Nap"});
    f.code.put(kObjGroup, 0x1001, tree("Nap", {op(0, T, T, {0, 0})}, 1));
    f.code.put(kSimGroup, 0x1000, tree("Idle", {op(17, T, T, {0, 0, 1, 0})}, 1));
    auto menu = sim::offeredActions(f.vm, f.code, *f.sim, *f.obj, {});
    ASSERT_EQ(menu.size(), 1u);
    f.sim->pushInteraction(*sim::interactionEntryFor(f.code, f.world, *f.obj, menu[0]));
    const std::array<std::int16_t, 1> nap{3};
    // The queued entry knows its tree by number, so storing another tree under 0x1001 changes what
    // will run. This one sets its own count to 3 before the wait, so the interaction really goes
    // to sleep.
    f.code.put(kObjGroup, 0x1001, tree("Nap", {expr(9, 0, 5, 7, 3, 1, 1), op(0, T, T, {0, 0})}, 1));
    auto r = f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1000, 0, nap, false);
    // Kind 7 is a run that stopped to sleep.
    EXPECT_EQ(kindOf(r), 7);
    EXPECT_TRUE(f.sim->running); // started, then slept
    EXPECT_EQ(f.obj->objectData[sim::od::frameUses], 0);
}

TEST(InteractionQueue, GosubFoundActionFunctionalTreesAndRunAtOnce) {
    VmFixture f;
    // Flag 0x4 marks the second interaction as one that runs at once instead of waiting in the
    // queue.
    giveTable(f, {tableEntry(1, 0x1001, 0, 0x40), tableEntry(2, 0x1003, 0, 0x40 | 0x4)}, {"", "Found", "Now"});
    f.code.put(kObjGroup, 0x1001, tree("Found", {expr(6, 8, 5, 7, 1)}));
    f.code.put(kObjGroup, 0x1002, tree("Function", {expr(6, 9, 5, 7, 7)}));
    // Both exits lead back to node 0, so the tree ends when the machine reaches its limit of
    // 100000 steps.
    f.code.put(kObjGroup, 0x1003, tree("Runaway", {op(115, 0, 0)}));
    // Nineteen entries is the shortest table that still has entry 18, where function 0 is looked
    // up.
    std::vector<objf::FunctionEntry> functions(19);
    functions[18] = {0, 0x1002};
    f.code.functions[{kObjGroup, static_cast<std::uint16_t>(kObjGuid & 0xFFFF)}] = functions;
    int started = 0;
    // The hook stays installed to the end of the test, so its name check would also fail if the
    // interaction that runs at once passed through it.
    f.vm.interactionStartedHook = [&](const sim::SimObject&, const sim::QueuedInteraction& q) {
        ++started;
        EXPECT_EQ(q.name, "Found");
        EXPECT_EQ(q.priority, 20);
    };
    // Sets by hand the word that Find Best Interaction leaves behind, so that primitive 30 can be
    // tested without a search.
    f.sim->objectData[sim::od::foundInteraction] = 1;
    auto r = f.run({op(30, T, F)});
    EXPECT_EQ(kindOf(r), 0) << r.message;
    EXPECT_EQ(f.vm.globals[8], 1);
    EXPECT_EQ(started, 1);
    // The found action takes its id from the same counter as pushed entries.
    EXPECT_EQ(f.sim->lastQueueId, 1);
    EXPECT_FALSE(f.sim->running);
    EXPECT_EQ(f.obj->objectData[sim::od::frameUses], 0);

    // Run Functional Tree: function 0 is entry 18; 24 and 28 are none.
    EXPECT_EQ(kindOf(f.run({op(20, T, F, {0, 0, 0})})), 0);
    EXPECT_EQ(f.vm.globals[9], 7);
    EXPECT_EQ(kindOf(f.run({op(20, T, F, {24, 0, 0})})), 1);
    EXPECT_EQ(kindOf(f.run({op(20, T, F, {28, 0, 0})})), 1);

    // An interaction run at once whose tree runs away leaves its failure on the
    // Sim, the push still answers true, and nothing is queued.
    auto push = f.run({expr(10, 0, 5, 7, static_cast<std::uint16_t>(f.sim->id), 1, 1),
                       expr(25, 0, 5, 7, static_cast<std::uint16_t>(f.obj->id), 2, 2), op(13, T, F, {2, 0, 1, 0x2})},
                      0, 1);
    EXPECT_EQ(kindOf(push), 0) << push.message;
    EXPECT_TRUE(f.sim->queue.empty());
    ASSERT_TRUE(f.sim->failureFromOther);
    EXPECT_EQ(*f.sim->failureFromOther, "step limit reached 100000 in 0x7F000010 0x1003 at 0");
    // The mark has to be back at 0 even though the tree run at once ended in a failure.
    EXPECT_EQ(f.world.runAtOnceMark, 0);
}

// An entry dropped by a higher-priority push tells its object through function 4 of
// the object's function table; a table of four entries tells nothing, and a tree
// that fails leaves its failure text on the object.
TEST(InteractionQueue, DroppedEntriesRunTheQueueSkippedTree) {
    for (int entries : {4, 5}) {
        for (bool fails : {false, true}) {
            SCOPED_TRACE(testing::Message() << entries << " entries, failing " << fails);
            VmFixture f;
            giveTable(f, {tableEntry(1, 0x1001, 0, 0x40)});
            f.code.put(kObjGroup, 0x1001, tree("Act", {op(115, T, T)}));
            // Global 10 is raised before the node leaves, so the failing version counts its run as
            // well. The error exit 0xFFFC is taken after the addition.
            f.code.put(kObjGroup, 0x1005, tree("Skipped", {expr(6, 10, 3, 7, 1, fails ? 0xFFFC : T, T)}));
            // The tree goes into the last entry. With five entries that is index 4, the one that
            // is read. With four it is index 3, so the tree is there but is not called.
            std::vector<objf::FunctionEntry> functions(static_cast<std::size_t>(entries));
            functions.back() = {0, 0x1005};
            f.code.functions[{kObjGroup, static_cast<std::uint16_t>(kObjGuid & 0xFFFF)}] = functions;
            // The pushed 50 is above the 20 alone, so exactly one entry is dropped and the counter
            // must read 1 and not 2.
            f.sim->queue = {interaction(f.obj->id, 100), interaction(f.obj->id, 20)};
            auto r =
                f.run({expr(10, 0, 5, 7, static_cast<std::uint16_t>(f.sim->id), 1, 1),
                       expr(25, 0, 5, 7, static_cast<std::uint16_t>(f.obj->id), 2, 2), op(13, T, F, {1, 0, 3, 0x2})},
                      0, 1);
            EXPECT_EQ(kindOf(r), 0) << r.message;
            ASSERT_EQ(f.sim->queue.size(), 2u);
            EXPECT_EQ(f.sim->queue[1].priority, 50);
            EXPECT_EQ(f.vm.globals[10], entries == 5 ? 1 : 0);
            if (entries == 5 && fails) {
                ASSERT_TRUE(f.obj->failureFromOther);
                EXPECT_EQ(*f.obj->failureFromOther, "reached an error exit  in 0x7F000010 0x1005 at 0");
            } else {
                EXPECT_FALSE(f.obj->failureFromOther);
            }
        }
    }
}

TEST(InteractionQueue, IdleForInputCountsDown) {
    VmFixture f;
    f.code.put(kSimGroup, 0x1000, tree("Idle", {op(17, T, F, {0, 0, 1, 0})}, 1));
    // The count starts at 3: three runs end asleep, kind 7, and the fourth finds the count used up
    // and returns true, kind 0.
    startThread(f.code, *f.sim, 0x1000, {3});
    // Set beforehand, so that the check after the loop shows that the wait clears the flag.
    f.sim->objectData[sim::od::flags] = 0x40;
    std::vector<std::int32_t> kinds;
    for (int tick = 0; tick < 4; ++tick) kinds.push_back(kindOf(f.vm.runObjectThread(*f.sim)));
    EXPECT_EQ(kinds, (std::vector<std::int32_t>{7, 7, 7, 0}));
    EXPECT_EQ(f.sim->objectData[sim::od::flags] & 0x40, 0);

    // Nested mode starts a nested entry and leaves the main queue alone.
    VmFixture g;
    giveTable(g, {tableEntry(1, 0x1001, 0, 0x40)});
    g.code.put(kObjGroup, 0x1001, tree("Nested", {expr(6, 14, 5, 7, 1, F, F)}));
    g.code.put(kSimGroup, 0x1000, tree("Idle", {op(17, T, F, {0, 0, 0, 0, 1})}, 1));
    auto nested = interaction(g.obj->id, 50);
    nested.nested = 1;
    g.sim->queue = {interaction(g.obj->id, 50), nested};
    // The queue was assigned directly, so the words for nested entries have to be refreshed; word
    // 26 then counts the one nested entry.
    g.sim->refreshNestedWords();
    EXPECT_EQ(g.sim->personData()[26], 1);
    // The 1 in the fifth operand byte selects nested mode, where the wait looks for nested
    // entries.
    auto r = g.run({op(17, T, F, {0, 0, 0, 0, 1})});
    EXPECT_EQ(kindOf(r), 0); // the nested tree's false counts as true
    EXPECT_EQ(g.vm.globals[14], 1);
    // The nested entry has left the queue. The main entry for the same object is still there and
    // was not started.
    EXPECT_EQ(g.sim->queue.size(), 1u);
    EXPECT_FALSE(g.sim->pending);
    EXPECT_EQ(g.sim->personData()[157], 0);
}

TEST(OfferedActions, ChosenEntryRunsAtOnce) {
    VmFixture f;
    giveTable(f, {tableEntry(1, 0x1001, 0, 0x40 | 0x4), tableEntry(2, 0x1001, 0, 0x40)}, {"", "Now", "Later"});
    // Copies the Sim's person word 33 into global 15, which shows the priority that was in force
    // while the action ran.
    f.code.put(kObjGroup, 0x1001, tree("Act", {expr(6, 15, 5, 18, 33, T, T)}));
    auto menu = sim::offeredActions(f.vm, f.code, *f.sim, *f.obj, {});
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_TRUE(sim::runsAtOnce(f.code, *f.obj, menu[0]));
    EXPECT_FALSE(sim::runsAtOnce(f.code, *f.obj, menu[1]));
    // Any value other than 50 will do. The action sees 50 while it runs, and the 7 has to be back
    // afterwards.
    f.sim->personData()[33] = 7;
    auto r = sim::queueChosenAction(f.vm, f.code, f.world, *f.sim, *f.obj, menu[0]);
    EXPECT_EQ(kindOf(r), 0);
    EXPECT_EQ(f.vm.globals[15], 50); // the action ran with the queued priority
    EXPECT_EQ(f.sim->personData()[33], 7);
    // An entry no longer offered is not run.
    f.obj->objectData[sim::od::flags] = 0x200;
    EXPECT_EQ(kindOf(sim::queueChosenAction(f.vm, f.code, f.world, *f.sim, *f.obj, menu[0])), 1);
}
