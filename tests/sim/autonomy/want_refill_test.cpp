/*
 * Checks how RefillDriver fills a Sim's want and fear slots from want trees. noteWantChange queues
 * a request, tick, step or finishAll carries it forward, and the results land in the World's slots
 * and slot notes. The walk starts at the start event, and a node whose want is recorded as
 * fulfilled opens its children. The comparison helpers that decide whether two wants match are
 * tested on their own.
 */
#include "sim/autonomy/want_refill.hpp"

#include "../geometry_test_support.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace ts2::sim {
namespace {

constexpr std::uint32_t kA = 0x100, kB = 0x200, kFear = 0x300, kDeeper = 0x400;

// The parent is an index into the file's list of trees, -1 for the root. Children are not set
// here, so the caller has to fill them in to agree with the parents.
want_trees::Tree node(std::uint32_t wantId, std::int32_t maxScore, std::int32_t parent, std::int32_t lifetime = 0) {
    want_trees::Tree n;
    n.wantId = static_cast<std::int32_t>(wantId);
    n.visible = true;
    n.maxScore = maxScore;
    n.parent = parent;
    n.lifetime = lifetime;
    return n;
}

struct Fixture {
    World world;
    RefillDriver driver;

    Fixture() {
        auto saved = std::make_shared<SavedNeighborhood>();
        saved->neighbors[1].personData.assign(256, 0);
        saved->neighbors[1].personData[58] = 30;
        world.setSavedNeighborhood(saved);
        auto definitions = std::make_shared<content::WantDefinitions>();
        for (const auto id : {kWantStartEvent, kA, kB, kFear, kDeeper}) {
            auto& d = definitions->definitions[id];
            d.id = id;
            // This flag sends kFear to the fear slots, so it never competes with the wants.
            d.isFear = id == kFear;
        }
        world.wantDefinitions = definitions;
        want_trees::TreeFile tree;
        tree.id = 9;
        // The nodes sit at 0 to 4 in this order, and the parents and children below use those
        // positions. kDeeper has the highest score but hangs under kA, so it is out of reach until
        // kA is fulfilled.
        tree.trees = {node(kWantStartEvent, 0, -1), node(kA, 100, 0, 24), node(kB, 50, 0), node(kFear, 30, 0),
                      node(kDeeper, 200, 1)};
        tree.trees[0].children = {1, 2, 3};
        tree.trees[1].children = {4};
        world.wantTrees = std::make_shared<const std::vector<want_trees::TreeFile>>(std::vector{tree});
        // The driver fills slots that exist already, so these sizes set how many wants and fears
        // can be placed.
        world.wantsOf(1).assign(3, swaf::Want{});
        world.fearsOf(1).assign(1, swaf::Want{});
        // The driver points into this same object, so a copied or moved Fixture would still drive
        // the old world.
        driver.world = &world;
        driver.gameVersionFlags = 1;
    }
    // Ids in slot order, with 0 for an empty slot, so the tests compare positions as well as
    // contents.
    std::vector<std::uint32_t> wants() {
        std::vector<std::uint32_t> ids;
        for (const auto& w : world.wantsOf(1)) ids.push_back(w.wantId);
        return ids;
    }
};

TEST(WantRefill, OpenWantsArePlacedInScoreOrderWithinFourSteps) {
    Fixture f;
    f.world.noteWantChange(1, 0);
    for (int i = 0; i < 4; ++i) f.driver.tick();
    EXPECT_EQ(f.wants(), (std::vector<std::uint32_t>{kA, kB, 0}));
    EXPECT_EQ(f.world.fearsOf(1).at(0).wantId, kFear);
    EXPECT_EQ(f.world.slotNotes.at(1).at(0).treeId, 9);
    EXPECT_EQ(f.world.slotNotes.at(1).at(1000).depth, 1);
    // All slots are filled after four ticks, but the refill counts as running until the next tick
    // closes it.
    EXPECT_TRUE(f.world.runningRefill);
    f.driver.tick();
    EXPECT_FALSE(f.world.runningRefill);
}

TEST(WantRefill, HeldSlotsStayAndSatisfiedWantsOpenTheirChildren) {
    Fixture f;
    auto& slots = f.world.wantsOf(1);
    slots[2].wantId = kB;
    slots[2].simId = 1;
    // The flag marks the slot as held, which keeps the refill from replacing its want.
    slots[2].flag = 1;
    swaf::Want done;
    done.wantId = kA;
    done.simId = 1;
    f.world.addWantHistory(1, done);
    f.world.noteWantChange(1, 0);
    f.driver.finishAll();
    EXPECT_TRUE(f.world.pendingRefills.empty());
    EXPECT_FALSE(f.world.refillPending(1));
    // The held B stays where it was; A is fulfilled so its child comes, and A itself is offered
    // no more.
    EXPECT_EQ(f.wants(), (std::vector<std::uint32_t>{kDeeper, 0, kB}));
}

TEST(WantRefill, SuperZeroAdsAndUnknownSims) {
    Fixture f;
    // The world shares its trees as const, so the test changes a copy and puts that in their
    // place.
    auto trees = *f.world.wantTrees;
    // With no key matching, superZero rules A out altogether, although its 100 would beat B's 50.
    trees[0].trees[1].ads[0].superZero = true; // age: the keys name no age group
    trees[0].trees[1].ads[0].weight = 1;
    f.world.wantTrees = std::make_shared<const std::vector<want_trees::TreeFile>>(trees);
    f.world.noteWantChange(1, 0);
    f.world.noteWantChange(7, 0); // not in the saved neighborhood: dropped
    f.driver.finishAll();
    EXPECT_EQ(f.wants(), (std::vector<std::uint32_t>{kB, 0, 0}));
    EXPECT_TRUE(f.world.pendingRefills.empty());
}

TEST(WantRefill, ComparingWants) {
    swaf::Want a;
    a.simId = 1;
    a.wantId = 5;
    a.argType = 1;
    a.arg = 0x10007;
    swaf::Want b = a;
    b.arg = 7;
    // For argument type 1 only the low 16 bits count, so 0x10007 equals 7. Type 2 below compares
    // the whole value.
    EXPECT_TRUE(sameWant(a, b));
    b.argType = 2;
    a.argType = 2;
    EXPECT_FALSE(sameWant(a, b));
    swaf::Want slot = a;
    // An argument of 0 leaves the slot open to any argument, so it covers a want that carries
    // 0x10007.
    slot.arg = 0;
    EXPECT_TRUE(wantCovers(slot, a, content::WantOperator::None, {}));
    EXPECT_TRUE(operatorHolds(content::WantOperator::Greater_Then_Or_Equals, 3, 3));
    EXPECT_FALSE(operatorHolds(content::WantOperator::Less_Then, 3, 3));
}

} // namespace
} // namespace ts2::sim

namespace ts2::sim {
namespace {

TEST(WantRefill, TooManyFulfilmentsStopTheWalk) {
    World world;
    auto saved = std::make_shared<SavedNeighborhood>();
    saved->neighbors[1].personData.assign(256, 0);
    world.setSavedNeighborhood(saved);
    auto definitions = std::make_shared<content::WantDefinitions>();
    want_trees::TreeFile tree;
    tree.id = 3;
    for (std::uint32_t i = 0; i < 5; ++i) {
        const std::uint32_t id = i == 0 ? kWantStartEvent : 0x500 + i;
        definitions->definitions[id].id = id;
        auto n = node(id, 10, i == 0 ? -1 : static_cast<std::int32_t>(i - 1));
        // The nodes form one chain from the start event to 0x504, and the last one gets no child.
        if (i + 1 < 5) n.children = {i + 1};
        tree.trees.push_back(n);
    }
    world.wantDefinitions = definitions;
    world.wantTrees = std::make_shared<const std::vector<want_trees::TreeFile>>(std::vector{tree});
    // 100 records of each of three chained wants: a million ways down the chain.
    for (std::uint32_t i = 1; i <= 3; ++i)
        for (int k = 0; k < 100; ++k) {
            swaf::Want done;
            done.simId = 1;
            done.wantId = 0x500 + i;
            world.addWantHistory(1, done);
        }
    world.wantsOf(1).assign(2, swaf::Want{});
    RefillDriver driver{&world, nullptr, nullptr, 1};
    world.noteWantChange(1, 0);
    // Two single steps, not finishAll, leave the refill running so that its list of fulfilments
    // can still be counted.
    driver.step(0);
    driver.step(0);
    ASSERT_TRUE(world.runningRefill);
    EXPECT_EQ(world.runningRefill->refill.fulfilments.size(), 200000u);
    EXPECT_TRUE(test::logMentions("wants: a refill made too many candidates and stops there"));
    // A walk cut short still ends normally and clears the request, so the Sim is not left pending.
    driver.finishAll();
    EXPECT_FALSE(world.refillPending(1));
}

} // namespace
} // namespace ts2::sim
