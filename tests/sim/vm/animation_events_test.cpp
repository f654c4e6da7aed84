/*
 * Checks how events of animations, overlays and looks are told, by setting the time by hand and
 * looking at what an event tree leaves behind. The fixture's tree stores the last code it was
 * given and counts its runs in object data. A test sets up an animation or request on the one
 * object, calls the tell function with a time, and compares count and code. Named events take
 * another path, through a world callback into a list.
 */
#include "sim/vm/animation_events.hpp"

#include "../fake_code_source.hpp"
#include "../sim_test_support.hpp"
#include "sim/vm/vm.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace ts2::sim {
namespace {

constexpr std::uint32_t kGroup = 0x7F000200;
constexpr std::uint16_t T = bhav::kReturnTrue;

struct Fixture {
    test::FakeCodeSource code;
    World world;
    // Declared after code and world because it takes the addresses of both.
    Vm vm{&code, VmLimits{}, &world};
    SimObject* object = nullptr;
    std::vector<AnimationEvent> events;
    std::vector<std::string> named;

    Fixture() {
        // The event tree: object data 20 := code (param 0), object data 21 += 1.
        code.addTree(kGroup, 0x1010,
                     test::tree("events", {test::expr(3, 20, 5, 9, 0, 1, 1), test::expr(3, 21, 3, 7, 1, T, T)}, 5));
        ObjectType type;
        type.words.assign(20, 0);
        object = world.newObject(kGroup, type, 0);
        // The callbacks capture this, so a Fixture must stay where it was built. The span is made
        // anew at each call, which lets a test fill events after construction; the animation's
        // name is ignored.
        world.animationEventsOf = [this](const std::string&) { return std::span<const AnimationEvent>(events); };
        world.tellNamedEvent = [this](std::int16_t, const std::string& name) { named.push_back(name); };
    }
    PlayedAnimation animation(double start, float length, float speed = 1) {
        PlayedAnimation a;
        a.name = "a";
        a.start = start;
        a.length = length;
        a.speed = speed;
        a.eventTree = 0x1010;
        a.eventGroup = kGroup;
        return a;
    }
    void tell(double t) { tellAnimationEvents(world, vm, object->id, {}, t); }
    // The event tree uses this field as its counter, so the value is a number of runs and not a
    // minute.
    std::int16_t told() const { return object->objectData[od::createdMinute]; }
};

TEST(AnimationEvents, EventTimesScaleWithSpeed) {
    Fixture f;
    f.events = {{500, 7, ""}, {600, 0, "sound"}};
    f.object->mainAnimation = f.animation(0, 1000, 2);
    // At speed 2 the event at 500 falls due at 500 / 2 = 250, so 249 is just too early; the one at
    // 600 falls due at 300.
    f.tell(249);
    EXPECT_EQ(f.told(), 0);
    f.tell(250);
    EXPECT_EQ(f.told(), 1);
    EXPECT_EQ(f.object->objectData[od::foundInteraction], 7);
    f.tell(300);
    EXPECT_EQ(f.named, (std::vector<std::string>{"sound"}));
}

TEST(AnimationEvents, EndEventsNearTheEndAndAtIt) {
    for (bool skip : {false, true}) {
        Fixture f;
        // The event list stays empty, so the runs counted here all come from the end of the
        // animation.
        auto a = f.animation(0, 1000);
        a.eventsOn = 1;
        a.skipNearEnd = skip ? 1 : 0;
        f.object->mainAnimation = a;
        f.tell(766.5);
        EXPECT_EQ(f.told(), 0);
        f.tell(766.7);
        EXPECT_EQ(f.told(), skip ? 0 : 1);
        f.tell(1000);
        // The end itself runs the tree twice, the second time with kEventAfterEnd. The near-end
        // run adds one more unless it is skipped, hence 3 or 2.
        EXPECT_EQ(f.told(), skip ? 2 : 3);
        EXPECT_EQ(f.object->objectData[od::foundInteraction], kEventAfterEnd);
        EXPECT_EQ(f.object->mainAnimation->endState, 2);
    }
}

TEST(AnimationEvents, EventsBeforeALoadAreNotToldAgain) {
    Fixture f;
    f.events = {{500, 7, ""}, {700, 8, ""}};
    auto a = f.animation(0, 1000);
    // The event at 500 lies before 600 and is left out; the one at 700 is told at 800, so the
    // count is 1 and the code 8.
    a.resync = {600, 1};
    f.object->mainAnimation = a;
    f.tell(800);
    EXPECT_EQ(f.told(), 1);
    EXPECT_EQ(f.object->objectData[od::foundInteraction], 8);
}

TEST(AnimationEvents, Overlays) {
    Fixture f;
    PlayingAnimation endless;
    endless.start = 0;
    endless.length = 100;
    endless.playCount = -1;
    PlayingAnimation silent = endless;
    silent.playCount = 1;
    silent.removeAtEnd = 1;
    PlayingAnimation told = endless;
    told.playCount = 2;
    // Of the three overlays this one alone is given an event tree, so all the runs counted below
    // are its own.
    told.eventTree = 0x1010;
    told.eventGroup = kGroup;
    f.object->overlays = {endless, silent, told};
    tellOverlayEvents(f.world, f.vm, f.object->id, {}, 1000);
    // At 1000 one play of 100 and two plays of 100 are long over, so both overlays with a finite
    // count are gone and the endless one stays.
    ASSERT_EQ(f.object->overlays.size(), 1u);
    EXPECT_EQ(f.object->overlays[0].playCount, -1);
    // Near the end, then the end with its second code.
    EXPECT_EQ(f.told(), 3);
    EXPECT_EQ(f.object->objectData[od::foundInteraction], kEventAfterEnd);
}

TEST(LookStates, OldRequestsGoAndTheLookIsMirrored) {
    Fixture f;
    auto* sim = f.object;
    for (std::int32_t id : {4, 5, 6}) sim->lookTargets.push_back(LookRequest{id, 3, 1, 2, 0, 0x1010, kGroup, 3});
    LookController::Target target;
    target.id = 6;
    target.turnInSpeed = target.turnOutSpeed = 1;
    target.state = 9902;
    target.timeLimit = 500;
    sim->lookAt.firstTarget = target;
    // The change names id 6, so the requests 4 and 5 ahead of it are dropped and the tree runs
    // once.
    const std::vector<LookController::Change> changes{{6, 9902, 0, 10, 500}};
    tellLookChanges(f.world, f.vm, sim->id, changes, {});
    ASSERT_EQ(sim->lookTargets.size(), 1u);
    EXPECT_EQ(sim->lookTargets[0].id, 6);
    EXPECT_EQ(f.told(), 1);
    sim->mirrorLook();
    EXPECT_EQ(sim->personWord(person::lookTarget), 3);
    // Two fields of the request share one word: 1 above bit 12 and 2 below it, 4098 in all.
    EXPECT_EQ(sim->personWord(person::lookTargetSlot), (1 << 12) | 2);
    EXPECT_EQ(sim->personWord(person::lookState), 9902);
    EXPECT_EQ(sim->personWord(person::lookBone), 500);
    // Without a first target the state word goes to 9900, even though the request is still in
    // lookTargets.
    sim->lookAt.firstTarget.reset();
    sim->mirrorLook();
    EXPECT_EQ(sim->personWord(person::lookState), 9900);
}

} // namespace
} // namespace ts2::sim
