// Reach/Put with fake animation callbacks: the reach animation chosen by height and distance,
// the object moved at event 0 with the game's event trees told, the wait to the end, the floor
// spot and the hand overlays.

#include "../vm_fixture.hpp"
#include "sim/vm/vm_animation.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

namespace {

// Runs the Reach/Put primitive on a Sim's thread at chosen clock times and checks what it plays,
// moves and answers. A test arranges positions and hand slots, calls start() to install the tree
// and create the thread, then calls at() with rising times. Fake callbacks give a reach 1000 ms
// and its first event 400 ms, so the deadlines can be worked out by hand. The event trees write
// attribute 0 of the object, which shows whether Grab or Put ran.
constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;
constexpr std::int32_t kOne = sim::kFixedOne;

// Reach/Put on the stack object (owner 10).
bhav::Instruction reach(std::uint8_t mode, std::uint8_t flags = 0, std::uint8_t slot = 0,
                        std::uint16_t overlay = 0xFFFF) {
    // The overlay number is split low byte first over bytes 11 and 12. Both targets leave the
    // tree, so the kind of the run is the primitive's own answer.
    return op(116, T, F,
              {0, 0, 0, 10, 0, 0, slot, 0, 0, flags, mode, std::uint8_t(overlay), std::uint8_t(overlay >> 8), 0, 0, 0});
}

struct ReachFixture : VmFixture {
    ReachFixture() {
        std::vector<std::string> names;
        for (int i = 0; i < 16; ++i) names.push_back("a-reach-" + std::to_string(i));
        // The number in a name is its index in the list, so an expected name such as a-reach-4
        // states the index the primitive chose.
        code.texts[{sim::kGlobalGroup, 146}] = names;
        // One entry names two overlays, split at the comma: the first is played as overlay A and
        // the second as overlay B.
        code.texts[{kObjGroup, 129}] = {"a-hold-start,a-hold-carry"};
        code.texts[{kObjGroup, 134}] = {"o-lift"};
        world.animationLength = [](const std::string& n) -> std::optional<float> {
            if (n.rfind("a-reach-", 0) == 0) return 1000.0f;
            if (n == "a-hold-start" || n == "a-hold-carry" || n == "o-lift") return 500.0f;
            return std::nullopt;
        };
        world.firstEventTime = [](const std::string&) -> std::optional<float> { return 400.0f; };
        sim->slotContents.assign(2, 0);
        // The Sim stands at 5.0 and the object at x 5.5, half a tile away; the "one tile away" row
        // moves it to 6.5, which picks index 4 instead of 0.
        sim->x = sim->y = 5 * kOne;
        obj->x = 5 * kOne + kOne / 2;
        obj->y = 5 * kOne;
        obj->level = sim->level = 1;
        // The event trees mark the object they ran on: attribute 0 names which.
        code.put(kObjGroup, 0x1005, tree("CT - Grab", {expr(0, 0, 5, 7, 1)}));
        code.put(kObjGroup, 0x1006, tree("CT - Put", {expr(0, 0, 5, 7, 2)}));
    }
    void start(bhav::Instruction in) {
        code.put(kSimGroup, 0x1001, tree("Sim main", {in, op(115, T, T)}));
        startThread(code, *sim, 0x1001);
        // The frame exists only after startThread, so the stack object has to be set here and not
        // earlier.
        sim->thread.frames.back().stackObject = obj->id;
    }
    sim::RunKind at(double ms) {
        // The clock is set outright and not advanced, so ms is an absolute time.
        world.clockMs = ms;
        return vm.runObjectThread(*sim).kind;
    }
};

} // namespace

TEST(VmReach, PickUpMovesTheObjectAtEventZero) {
    ReachFixture f;
    f.start(reach(0, 0, 0, 0));
    EXPECT_EQ(f.at(1000), sim::RunKind::sleeping);
    ASSERT_TRUE(f.sim->mainAnimation);
    EXPECT_EQ(f.sim->mainAnimation->name, "a-reach-0");
    EXPECT_EQ(f.sim->mainAnimation->start, 1000);
    EXPECT_EQ(f.sim->mainAnimation->blendInTime, sim::kStandardBlendMs);
    ASSERT_TRUE(f.sim->mainAnimation->reachTarget);
    EXPECT_FLOAT_EQ(f.sim->mainAnimation->reachTarget->x, 5.5f);
    // Overlay A from now + 0.6 E0 for R - 0.6 E0 - blend, overlay B near the end without end.
    ASSERT_EQ(f.sim->overlays.size(), 2u);
    EXPECT_EQ(f.sim->overlays[0].name, "a-hold-start");
    // 0.6 of the 400 ms event time is 240, counted from the start at 1000.
    EXPECT_NEAR(f.sim->overlays[0].start, 1000 + 240, 1e-3);
    EXPECT_NEAR(f.sim->overlays[0].length, 1000 - 240 - sim::kStandardBlendMs, 1e-3);
    EXPECT_EQ(f.sim->overlays[0].layer, 1);
    EXPECT_TRUE(f.sim->overlays[0].reachTarget);
    EXPECT_EQ(f.sim->overlays[1].name, "a-hold-carry");
    EXPECT_EQ(f.sim->overlays[1].playCount, -1);
    EXPECT_EQ(f.sim->overlays[1].layer, 2);

    // The event is due at 1000 + 400, so one millisecond earlier the hand must still be empty.
    EXPECT_EQ(f.at(1399), sim::RunKind::sleeping);
    EXPECT_EQ(f.sim->slotContents[0], 0);
    EXPECT_EQ(f.at(1400), sim::RunKind::sleeping);
    EXPECT_EQ(f.sim->slotContents[0], f.obj->id);
    EXPECT_EQ(f.obj->objectData[sim::od::container], f.sim->id);
    EXPECT_EQ(f.obj->attributes[0], 1); // grabbed, not put
    ASSERT_TRUE(f.obj->mainAnimation);
    EXPECT_EQ(f.obj->mainAnimation->name, "o-lift");
    EXPECT_EQ(f.at(1999), sim::RunKind::sleeping);
    EXPECT_EQ(f.at(2000), sim::RunKind::returnedTrue);
    EXPECT_FALSE(f.sim->reach);
}

TEST(VmReach, PutDownOnTheFloorSpot) {
    ReachFixture f;
    f.sim->objectData[sim::od::direction] = 2;
    f.obj->objectData[sim::od::facingStep] = 2;
    f.sim->slotContents[0] = f.obj->id;
    // Being held is recorded on both sides, in the Sim's slot and in the object's container words,
    // and the put has to clear both.
    f.obj->objectData[sim::od::container] = f.sim->id;
    f.obj->objectData[sim::od::containerSlot] = 0;
    const auto spot = sim::reachFloorSpot(*f.sim, *f.obj);
    EXPECT_FLOAT_EQ(spot.x, 5.5f);
    EXPECT_FLOAT_EQ(spot.y, 5.5f);
    EXPECT_EQ(spot.direction, 6);
    f.start(reach(2));
    EXPECT_EQ(f.at(0), sim::RunKind::sleeping);
    EXPECT_EQ(f.sim->mainAnimation->name, "a-reach-8");
    EXPECT_EQ(f.at(400), sim::RunKind::sleeping);
    EXPECT_EQ(f.sim->slotContents[0], 0);
    EXPECT_EQ(f.obj->objectData[sim::od::container], 0);
    EXPECT_EQ(f.obj->objectData[sim::od::direction], 6);
    EXPECT_EQ(f.obj->x, 5 * kOne + kOne / 2);
    EXPECT_EQ(f.obj->y, 5 * kOne + kOne / 2);
    EXPECT_EQ(f.obj->attributes[0], 2);
    EXPECT_EQ(f.at(1000), sim::RunKind::returnedTrue);
}

TEST(VmReach, ImmediateAnswersAndTheReachIndex) {
    struct Case {
        const char* name;
        std::function<void(ReachFixture&)> setup;
        std::uint8_t mode;
        sim::RunKind kind;
        std::string animation; // the reach chosen, empty for none
    };
    const std::vector<Case> cases{
        {"already in that hand",
         [](ReachFixture& f) {
             f.sim->slotContents[0] = f.obj->id;
             f.obj->objectData[sim::od::container] = f.sim->id;
             f.obj->objectData[sim::od::containerSlot] = 0;
         },
         0, sim::RunKind::returnedTrue, ""},
        {"put with an empty hand", {}, 2, sim::RunKind::returnedFalse, ""},
        {"one tile away", [](ReachFixture& f) { f.obj->x = 6 * kOne + kOne / 2; }, 0, sim::RunKind::sleeping,
         "a-reach-4"},
        {"a child's reach", [](ReachFixture& f) { f.sim->personData()[58] = 10; }, 0, sim::RunKind::sleeping,
         "a-reach-0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReachFixture f;
        // An empty std::function throws when called, so rows without a setup skip it.
        if (c.setup) c.setup(f);
        f.start(reach(c.mode));
        EXPECT_EQ(f.at(0), c.kind);
        if (c.animation.empty()) EXPECT_FALSE(f.sim->mainAnimation);
        else EXPECT_EQ(f.sim->mainAnimation->name, c.animation);
    }
}

TEST(VmReach, AFailedMoveStillTellsThePut) {
    ReachFixture f;
    f.start(reach(0));
    EXPECT_EQ(f.at(0), sim::RunKind::sleeping);
    // Filling the slot between the start and the event makes the pick-up fail at 400. The Put tree
    // then runs, seen as attribute 0 = 2, and the reach state is dropped.
    f.sim->slotContents[0] = 99; // the hand filled meanwhile
    EXPECT_EQ(f.at(400), sim::RunKind::returnedFalse);
    EXPECT_EQ(f.obj->attributes[0], 2);
    EXPECT_FALSE(f.sim->reach);
}
