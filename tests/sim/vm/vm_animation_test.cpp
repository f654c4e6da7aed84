// The animation primitives with fake animation callbacks: names from the lists, the records
// they leave, Animate Sim's wait, Stop Animations' matching and the overlay limit.

#include "../vm_fixture.hpp"
#include "sim/vm/vm_animation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace ts2;
using namespace ts2::test;

namespace {

constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;
constexpr float kBlend = sim::kStandardBlendMs;

// Animate Sim: index, flags, speed, list, byte-8 flags, priority.
bhav::Instruction animateSim(std::uint16_t index, std::uint8_t list, std::int8_t speed = 32, std::uint8_t flags = 0,
                             std::uint8_t flags2 = 0, std::uint8_t priority = 0) {
    // The index is stored low byte first, and speed counts in 32nds: 32 is the normal rate and 64
    // twice that. The list sits in byte 6 and the priority in byte 12.
    return op(106, T, F,
              {std::uint8_t(index), std::uint8_t(index >> 8), flags, std::uint8_t(speed), 0, 0, list, 0, flags2, 0, 0,
               0, priority});
}
// Animate Object on the stack object (owner 10).
bhav::Instruction animateObject(std::uint16_t index, std::int8_t speed = 32, std::uint8_t flags = 0,
                                std::uint8_t flags2 = 0) {
    // Byte 6 holds the owner, and the second set of flags goes in byte 10, not byte 8 as for
    // Animate Sim.
    return op(105, T, F,
              {std::uint8_t(index), std::uint8_t(index >> 8), flags, std::uint8_t(speed), 0, 0, 10, 0, 0, 0, flags2});
}
// Animate Overlay on the stack object.
bhav::Instruction animateOverlay(std::uint16_t index, std::uint8_t list, std::uint8_t flags = 0, std::int8_t speed = 32,
                                 std::uint8_t layer = 0, std::uint8_t weight = 100) {
    // The owner takes byte 6 here, so the list moves to byte 9, followed by the weight in percent
    // and the layer.
    return op(107, T, F,
              {std::uint8_t(index), std::uint8_t(index >> 8), flags, std::uint8_t(speed), 0, 0, 10, 0, 0, list, weight,
               layer});
}
// Stop Animations on the stack object.
bhav::Instruction stopAnimations(std::uint8_t mode, std::uint8_t flags, std::uint8_t layer = 0, std::uint16_t index = 0,
                                 std::uint8_t list = 0x86) {
    // The owner is in byte 3 for this primitive. Index and list matter for mode 0, which stops by
    // name; the other modes select by kind.
    return op(108, T, F, {std::uint8_t(index), std::uint8_t(index >> 8), flags, 10, 0, 0, list, mode, layer});
}

struct AnimFixture : VmFixture {
    // The names the World knows, with their length in milliseconds at normal speed. Tests add or
    // erase entries to decide what exists.
    std::map<std::string, float> lengths;
    // Names the World reports as carry animations, which changes the kind stored in their records.
    std::set<std::string> carries;

    AnimFixture() {
        // The failure rows pick these entries by index, so their order matters. A suffix in
        // parentheses chooses the kind and is cut from the name, while an unknown suffix is an
        // error.
        code.texts[{sim::kGlobalGroup, 129}] = {"a-wave", "a-dance (gesture)", "a-bad (nonsense)"};
        code.texts[{kSimGroup, 0x86}] = {"o-open"};
        code.texts[{kObjGroup, 134}] = {"o-spin", "", "o-bad (nonsense)", "o-carry"};
        lengths = {{"a-wave", 1000}, {"a-dance", 2000}, {"o-spin", 600}, {"o-open", 400}, {"o-carry", 800}};
        carries = {"o-carry"};
        // The callbacks capture this fixture and read its maps on each call. Later edits to the
        // maps therefore take effect, but the fixture must not be copied or moved while they are
        // in use.
        world.animationLength = [this](const std::string& n) -> std::optional<float> {
            auto it = lengths.find(n);
            if (it == lengths.end()) return std::nullopt;
            return it->second;
        };
        world.animationKindQuery = [this](const std::string& n) { return carries.contains(n); };
    }
    // Starts the tree on the Sim's own thread.
    void startSim(std::vector<bhav::Instruction> code_) {
        code.put(kSimGroup, 0x1001, tree("Sim main", std::move(code_)));
        startThread(code, *sim, 0x1001);
        // The new thread's frame needs a stack object, because the helpers above address their
        // target through it. The frame exists only after startThread().
        sim->thread.frames.back().stackObject = obj->id;
    }
};

TEST(VmAnimation, BlendTimesAndRatio) {
    struct Case {
        float length;
        bool in, out;
        float wantIn, wantOut;
    };
    // A long clip gets the full blend on each side that asks for one. Two blends do not fit in 300
    // ms, so each shrinks to 149.985 ms and together they stay just under the length. A 0.9 ms
    // clip gets none, and an endless clip is treated like a long one.
    const Case cases[] = {
        {1000, true, true, kBlend, kBlend},
        {1000, false, true, 0, kBlend},
        {300, true, true, 300 / (2 * kBlend) * 0.9999f * kBlend, 300 / (2 * kBlend) * 0.9999f * kBlend},
        {0.9f, true, false, 0, 0},
        {1.5f, true, false, 1.5f * 0.9999f, 0},
        {INFINITY, true, true, kBlend, kBlend},
    };
    for (const auto& c : cases) {
        auto [in, out] = sim::animationBlendTimes(c.length, c.in, c.out);
        EXPECT_FLOAT_EQ(in, c.wantIn) << c.length;
        EXPECT_FLOAT_EQ(out, c.wantOut) << c.length;
    }
    EXPECT_FLOAT_EQ(sim::blendRatio(50, 100), 0.5f);
    EXPECT_FLOAT_EQ(sim::blendRatio(-5, 100), 0.0f);
    EXPECT_FLOAT_EQ(sim::blendRatio(500, 100), 1.0f);
    // A blend time of zero counts as finished, which also avoids dividing by zero.
    EXPECT_FLOAT_EQ(sim::blendRatio(5, 0), 1.0f);
}

TEST(VmAnimation, FailureRows) {
    struct Case {
        const char* name;
        bhav::Instruction in;
        std::int32_t kind;
        std::string message, detail;
        // Changes the fixture before the instruction runs. The default lets rows that need no
        // change leave it out.
        std::function<void(AnimFixture&)> setup = {};
    };
    // The detail is mostly the offending value as text, such as an object id, a list entry or a
    // temp, so a row also proves which input was rejected.
    const std::vector<Case> cases = {
        {"object missing", op(105, T, F, {0, 0, 0, 32, 0, 0, 7, 99}), 2, "could not find object reference", "99"},
        {"object bad kind", animateObject(2), 2, "Invalid animation type specified in animation string",
         "o-bad (nonsense)"},
        {"object empty name", animateObject(1), 2, "Animation name is empty string.", "1"},
        {"object no such entry", animateObject(9), 2, "Animation name is empty string.", "9"},
        {"object bad loops", animateObject(0, 32, 0x20), 2, "Invalid number of loops", "-2",
         [](AnimFixture& f) { f.sim->thread.temps[1] = -2; }},
        {"object zero loops", animateObject(0, 32, 0x20), 2, "Invalid number of loops", "0",
         [](AnimFixture& f) { f.sim->thread.temps[1] = 0; }},
        {"object Sim in temp 5 missing", animateObject(0, 32, 0, 0x02), 2, "could not find object reference", "77",
         [](AnimFixture& f) { f.sim->thread.temps[5] = 77; }},
        {"object Sim in temp 5 not a person", animateObject(0, 32, 0, 0x02), 2, "Object referred to must be a person.",
         "1", [](AnimFixture& f) { f.sim->thread.temps[5] = f.obj->id; }},
        {"sim empty name", animateSim(5, 0x86), 2, "Animation name is empty string.", "0x86 5"},
        {"sim param index", animateSim(6, 0x80, 32, 0x04), 2, "param index out of range", "6"},
        {"sim zero speed", animateSim(0, 0x80, 0), 2, "Animation speed cannot be zero", ""},
        {"sim list 0x80 not a person", animateSim(0, 0x80), 2, "not a person", "animation list 0x80",
         [](AnimFixture& f) { f.sim->type.words[9] = 0; }},
        {"social non person", animateSim(0, 0x83), 2,
         "Trying to perform an animation from the Social Interaction list against a non person.", "",
         [](AnimFixture& f) {
             // Unlike the next two rows, this one sets up no interaction with another person, so
             // the social list has nobody to pair the Sim with.
             f.code.texts[{kSimGroup, 0x83}] = {"hug"};
         }},
        {"social pets", animateSim(0, 0x83), 3, "social animations with pets not implemented", "",
         [](AnimFixture& f) {
             f.code.texts[{kSimGroup, 0x83}] = {"hug"};
             auto* other = f.world.newObject(kSimGroup, f.sim->type, 0);
             other->personData()[58] = 30;
             // The nonzero word 186 makes the partner a pet, which ends with kind 3 instead of 2.
             other->personData()[186] = 3;
             f.sim->running = sim::Owned<sim::QueuedInteraction>::make();
             f.sim->running->target = other->id;
         }},
        {"social unknown", animateSim(0, 0x83), 2, "Invalid animation type specified in animation string", "a2a-hug",
         [](AnimFixture& f) {
             f.code.texts[{kSimGroup, 0x83}] = {"hug"};
             auto* other = f.world.newObject(kSimGroup, f.sim->type, 0);
             other->personData()[58] = 30;
             f.sim->running = sim::Owned<sim::QueuedInteraction>::make();
             // The partner is named by shownObject here and by target in the row above; both are
             // accepted. The name gets its age prefix, but the World has no length for a2a-hug, so
             // the lookup fails.
             f.sim->running->shownObject = other->id;
         }},
        {"overlay object missing", op(107, T, F, {0, 0, 0, 32, 0, 0, 7, 99}), 2, "could not find object reference",
         "99"},
        {"overlay empty name", animateOverlay(4, 0x86), 2, "Animation name is empty string.", "0x86 4"},
        {"overlay zero speed", animateOverlay(0, 0x86, 0, 0), 2, "Animation speed cannot be zero", ""},
        {"overlay play count", animateOverlay(0, 0x86, 0x20), 2, "Animate Overlay play count out of range", "-3",
         [](AnimFixture& f) { f.sim->thread.temps[1] = -3; }},
        {"overlay list 0x80 on a non person", animateOverlay(0, 0x80), 2, "not a person", "animation list 0x80",
         [](AnimFixture& f) { f.sim->type.words[9] = 0; }},
        {"look target missing", op(110, T, F, {0, 7, 99, 0, 10, 10}), 2, "could not find object reference", "99"},
        {"look first speed 0", op(110, T, F, {0x80, 0, 0, 0, 0, 10}), 2, "Look At turn speed must be above 0",
         "0.000000"},
        {"look second speed from temp 2", op(110, T, F, {0x80, 0, 0, 0, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), 2,
         "Look At turn speed must be above 0", "-4.000000", [](AnimFixture& f) { f.sim->thread.temps[2] = -4; }},
        {"look not a person", op(110, T, F, {0x80, 0, 0, 0, 10, 10}), 2, "not a person", "Look At",
         [](AnimFixture& f) { f.sim->type.words[9] = 0; }},
        {"stop object missing", op(108, T, F, {0, 0, 0, 7, 99}), 2, "could not find object reference", "99"},
        {"stop list 0x80 on a non person", stopAnimations(0, 0, 0, 0, 0x80), 2, "not a person", "animation list 0x80"},
    };
    for (const auto& c : cases) {
        // A fresh fixture for each row, since the setups change temps, texts and object data.
        AnimFixture f;
        if (c.setup) c.setup(f);
        auto r = f.run({c.in});
        EXPECT_EQ(kindOf(r), c.kind) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.detail, c.detail) << c.name;
        // A failing primitive must not leave a half-made record on the object.
        EXPECT_FALSE(f.obj->mainAnimation) << c.name;
        EXPECT_TRUE(f.obj->overlays.empty()) << c.name;
    }
    // Without a World every primitive stops the same way.
    for (std::uint16_t opcode : {105, 107, 108}) {
        MemoryCodeSource code;
        // The null pointer stands in the place of the World.
        sim::Vm vm{&code, sim::VmLimits{}, nullptr};
        code.put(kSimGroup, 0x1000, tree("Test", {op(opcode, T, F)}));
        sim::SimObject me;
        auto r = vm.runTree(&me, kSimGroup, 0x1000, {});
        EXPECT_EQ(r.message, "run has no world") << opcode;
    }
}

TEST(VmAnimation, AnimateSimWaitsUntilEndMinusBlendOut) {
    AnimFixture f;
    f.world.clockMs = 10000;
    // Speed 64 plays the 1000 ms animation in 500 ms.
    f.startSim({animateSim(0, 0x80, 64, 0, 0, 2), op(115, T, T)});
    auto r = f.vm.runObjectThread(*f.sim);
    ASSERT_EQ(r.kind, sim::RunKind::sleeping);
    ASSERT_TRUE(f.sim->mainAnimation);
    const auto& a = *f.sim->mainAnimation;
    EXPECT_EQ(a.name, "a-wave");
    EXPECT_DOUBLE_EQ(a.start, 10000);
    EXPECT_FLOAT_EQ(a.length, 500);
    EXPECT_FLOAT_EQ(a.speed, 2.0f);
    // The operand 2 is stored as priority 4, and a name without a suffix gets kind 2.
    EXPECT_EQ(a.priority, 4);
    EXPECT_EQ(a.kind, 2);
    EXPECT_EQ(a.eventsOn, 1);
    // Computed before the next resume, because the reference to the main animation is no longer
    // valid once the record has moved.
    const double end = 10000.0 + 500 - a.blendOutTime;
    // The largest double below the end: the Sim must still sleep here and wake exactly at the end,
    // so the boundary itself counts as done.
    f.world.clockMs = std::nextafter(end, 0.0);
    EXPECT_EQ(f.vm.runObjectThread(*f.sim).kind, sim::RunKind::sleeping);
    EXPECT_TRUE(f.sim->mainAnimation);
    f.world.clockMs = end;
    EXPECT_EQ(f.vm.runObjectThread(*f.sim).kind, sim::RunKind::returnedTrue);
    EXPECT_FALSE(f.sim->mainAnimation);
    // The finished clip moves to the previous slot, so it is still there during its blend out.
    ASSERT_TRUE(f.sim->secondAnimation);
    EXPECT_EQ(f.sim->secondAnimation->name, "a-wave");
    ASSERT_TRUE(f.sim->animationSync);
    // The pair holds the clip's full end, 10000 + 500, and the earlier moment at which the wait
    // ended. A following animation can line up with either one.
    EXPECT_DOUBLE_EQ(f.sim->animationSync->first, 10500);
    EXPECT_DOUBLE_EQ(f.sim->animationSync->second, end);
}

TEST(VmAnimation, AnimateSimOfUnknownLengthFinishesOnTheNextResume) {
    AnimFixture f;
    // Without a length callback the length is infinite. Waiting for its end would put the Sim to
    // sleep forever, so the next resume finishes it.
    f.world.animationLength = nullptr;
    f.startSim({animateSim(1, 0x80), op(115, T, T)});
    EXPECT_EQ(f.vm.runObjectThread(*f.sim).kind, sim::RunKind::sleeping);
    ASSERT_TRUE(f.sim->mainAnimation);
    EXPECT_TRUE(std::isinf(f.sim->mainAnimation->length));
    EXPECT_EQ(f.sim->mainAnimation->name, "a-dance");
    // The suffix (gesture) was cut from the name and gave kind 5.
    EXPECT_EQ(f.sim->mainAnimation->kind, 5);
    EXPECT_EQ(f.vm.runObjectThread(*f.sim).kind, sim::RunKind::returnedTrue);
}

TEST(VmAnimation, AnimateSimOfAnAnimationTheWorldDoesNotKnowPlaysNothing) {
    AnimFixture f;
    // Here the callback exists but does not know the name. That differs from having no callback:
    // no record is made, there is no wait, and the primitive still returns true.
    f.lengths.erase("a-wave");
    EXPECT_EQ(f.run({animateSim(0, 0x80)}).kind, sim::RunKind::returnedTrue);
    EXPECT_FALSE(f.sim->mainAnimation);
}

TEST(VmAnimation, AnimateSimTakesTheAgeListAndASavedClip) {
    AnimFixture f;
    f.sim->personData()[58] = 10; // a child: list 130
    f.code.texts[{sim::kGlobalGroup, 130}] = {"c-wave"};
    f.lengths["c-wave"] = 800;
    f.sim->simAnimation = sim::Owned<sim::SimAnimation>::make();
    // Written in capitals to show that the saved clip is matched to the list's name without regard
    // to case.
    f.sim->simAnimation->name = "C-WAVE";
    f.sim->simAnimation->speed = 0.5f;
    f.sim->simAnimation->position = 300;
    // The callback owns the event list, so the span it returns stays valid for as long as the
    // callback is set.
    f.world.animationEventsOf = [events = std::vector<sim::AnimationEvent>{{100, 0, ""}, {200, 1, ""}}](
                                    const std::string&) { return std::span<const sim::AnimationEvent>(events); };
    f.world.clockMs = 1000;
    // Speed 0 is normally an error, as the failure rows show. Here the saved clip's speed replaces
    // it.
    f.startSim({animateSim(0, 0x80, 0)});
    EXPECT_EQ(f.vm.runObjectThread(*f.sim).kind, sim::RunKind::sleeping);
    ASSERT_TRUE(f.sim->mainAnimation);
    const auto& a = *f.sim->mainAnimation;
    EXPECT_EQ(a.name, "c-wave");
    // The clip resumes 300 ms in, so its start is set back from 1000 to 700.
    EXPECT_DOUBLE_EQ(a.start, 700);
    EXPECT_FLOAT_EQ(a.speed, 0.5f);
    // 800 ms at half speed takes 1600 ms.
    EXPECT_FLOAT_EQ(a.length, 1600);
    EXPECT_EQ(a.eventsDone, 1u); // 100 / 0.5 = 200 <= 300; 400 > 300
    // The saved clip is used up, so a later animation starts from its beginning.
    EXPECT_FALSE(f.sim->simAnimation);
}

TEST(VmAnimation, AnimateObjectRecords) {
    AnimFixture f;
    // On a Sim: nothing.
    f.code.put(kSimGroup, 0x1002, tree("On me", {op(105, T, F, {0, 0, 0, 32, 0, 0, 3, 11})}));
    // Puts the Sim's own id where the operand above looks for its target, which makes the Sim the
    // object to animate.
    f.sim->objectData[sim::od::objectId] = f.sim->id;
    EXPECT_EQ(f.vm.runTreeWithTemps(*f.sim, kSimGroup, 0x1002, f.obj->id, {}, false).kind, sim::RunKind::returnedTrue);
    EXPECT_FALSE(f.sim->mainAnimation);

    f.world.clockMs = 100;
    // Flag 0x20 takes the loop count from temp 1. A count of -1 repeats without end, so the length
    // becomes infinite; 0 and -2 are refused in the failure rows.
    f.sim->thread.temps[1] = -1;
    ASSERT_EQ(f.run({animateObject(0, 32, 0x20 | 0x40)}).kind, sim::RunKind::returnedTrue);
    ASSERT_TRUE(f.obj->mainAnimation);
    EXPECT_TRUE(std::isinf(f.obj->mainAnimation->length));
    EXPECT_FLOAT_EQ(f.obj->mainAnimation->blendInTime, kBlend);
    EXPECT_FLOAT_EQ(f.obj->mainAnimation->blendOutTime, 0);
    EXPECT_EQ(f.obj->mainAnimation->repeats, 1);

    // A second one pushes the first to previous; a carry name gets kind 3.
    f.sim->thread.temps[1] = 2;
    ASSERT_EQ(f.run({animateObject(3, 64, 0x20)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.obj->mainAnimation->name, "o-carry");
    EXPECT_EQ(f.obj->mainAnimation->kind, 3);
    // 800 ms at double speed is 400 ms, and two loops make it 800 again.
    EXPECT_FLOAT_EQ(f.obj->mainAnimation->length, 800);
    ASSERT_TRUE(f.obj->secondAnimation);
    EXPECT_EQ(f.obj->secondAnimation->name, "o-spin");

    // The current one finished and the previous still plays: previous stays.
    f.obj->secondAnimation->length = 1e6f;
    f.world.clockMs = 100 + 900;
    ASSERT_EQ(f.run({animateObject(0)}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.obj->mainAnimation->name, "o-spin");
    EXPECT_EQ(f.obj->secondAnimation->name, "o-spin");
    // Old and new clip share the name o-spin, so the odd length is what proves that the older
    // record was kept.
    EXPECT_FLOAT_EQ(f.obj->secondAnimation->length, 1e6f);

    // Started from an event's tree: at the event's time.
    f.world.eventClock = 950;
    ASSERT_EQ(f.run({animateObject(0)}).kind, sim::RunKind::returnedTrue);
    EXPECT_DOUBLE_EQ(f.obj->mainAnimation->start, 950);
}

TEST(VmAnimation, ObjectAnimationListsBySpeciesAndAge) {
    AnimFixture f;
    // Gives direct access to the name helpers without running an instruction.
    sim::vm_detail::Execution exec(f.vm, f.sim->thread, f.sim);
    f.code.texts[{kObjGroup, 405}] = {"dog-adult"};
    f.code.texts[{kObjGroup, 407}] = {"", "dog-young"};
    // Only the fifth entry matters: index 4 lies just past the object's own list 134, which has
    // four entries.
    f.code.texts[{kSemiGroup, 134}] = {"x", "y", "z", "w", "semi-adult"};
    // With word 186 at 1, list 405 serves adults and 407 the young. Word 58 holds the age, 30 for
    // an adult and 10 for a child.
    f.sim->personData()[186] = 1;
    f.sim->personData()[58] = 30;
    EXPECT_EQ(exec.objectAnimationName(kObjGroup, f.sim, 0), "dog-adult");
    f.sim->personData()[58] = 10;
    EXPECT_EQ(exec.objectAnimationName(kObjGroup, f.sim, 0), "dog-adult"); // 407 empty, then 405
    EXPECT_EQ(exec.objectAnimationName(kObjGroup, f.sim, 1), "dog-young");
    // Index 3 is past the end of both species lists, so the object's general list answers.
    EXPECT_EQ(exec.objectAnimationName(kObjGroup, f.sim, 3), "o-carry"); // 134
    // The last step of the search is the same list in the semi-global group.
    EXPECT_EQ(exec.objectAnimationName(kObjGroup, f.sim, 4), "semi-adult");
    // Without a Sim the search starts at the general list.
    EXPECT_EQ(exec.objectAnimationName(kObjGroup, nullptr, 0), "o-spin");
    // An entry found nowhere gives an empty name; the primitives turn that into their own error.
    EXPECT_EQ(exec.objectAnimationName(kObjGroup, nullptr, 7), "");

    // A child plays the "c" form of an "a2o-" name when it exists.
    f.lengths["c2o-sit"] = 100;
    EXPECT_EQ(exec.childAnimationName(*f.sim, "a2o-sit"), "c2o-sit");
    EXPECT_EQ(exec.childAnimationName(*f.sim, "a2o-stand"), "a2o-stand");
    f.sim->personData()[58] = 30;
    EXPECT_EQ(exec.childAnimationName(*f.sim, "a2o-sit"), "a2o-sit");
}

TEST(VmAnimation, SocialAnimationTriesTheAgePairs) {
    AnimFixture f;
    f.code.texts[{kSimGroup, 0x83}] = {"hug"};
    auto* other = f.world.newObject(kSimGroup, f.sim->type, 0);
    other->personData()[58] = 17;
    f.sim->personData()[58] = 40;
    f.sim->running = sim::Owned<sim::QueuedInteraction>::make();
    f.sim->running->target = other->id;
    std::vector<std::string> asked;
    // Replaces the fixture's callback to record each name in the order it is asked for.
    f.world.animationLength = [&](const std::string& n) -> std::optional<float> {
        asked.push_back(n);
        if (n == "a2a-hug") return 700.0f;
        return std::nullopt;
    };
    sim::vm_detail::Execution exec(f.vm, f.sim->thread, f.sim);
    sim::Frame frame;
    // The social list is looked up in the group of the frame, so a bare frame with just that group
    // is enough.
    frame.ownerGroup = kSimGroup;
    const auto name = exec.socialAnimation(frame, *f.sim, 0, nullptr);
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "a2a-hug");
    // 40 and 17 ask (40, 17) and (19, 17) first, then (40, 19).
    EXPECT_EQ(asked, (std::vector<std::string>{"a2t-hug", "a2t-hug", "a2a-hug"}));
}

TEST(VmAnimation, NinthOverlayDropsTheOldest) {
    AnimFixture f;
    for (int i = 0; i < 9; ++i) {
        // Gives each overlay its own start time, so the checks below can tell which one was
        // dropped.
        f.world.clockMs = i;
        ASSERT_EQ(f.run({animateOverlay(0, 0x86)}).kind, sim::RunKind::returnedTrue);
    }
    ASSERT_EQ(f.obj->overlays.size(), 8u);
    // The overlay started at 0 is gone, and the rest kept their order.
    EXPECT_DOUBLE_EQ(f.obj->overlays.front().start, 1);
    EXPECT_DOUBLE_EQ(f.obj->overlays.back().start, 8);
    const auto& o = f.obj->overlays.back();
    EXPECT_EQ(o.name, "o-open");
    EXPECT_FLOAT_EQ(o.length, 400);
    EXPECT_EQ(o.hasBlendInTime, 1);
}

TEST(VmAnimation, OverlayRecordFromTemps) {
    AnimFixture f;
    f.sim->thread.temps[1] = -1;
    f.sim->thread.temps[3] = 5;
    f.sim->thread.temps[6] = 42;
    // Layer 9 and weight 150 are chosen to be overruled: the layer comes from temp 3, and the
    // weight is capped at 100 percent.
    bhav::Instruction in = animateOverlay(0, 0x86, 0x20 | 0x80, 64, 9, 150);
    in.operands[15] = 0x01 | 0x08;
    ASSERT_EQ(f.run({in}).kind, sim::RunKind::returnedTrue);
    const auto& o = f.obj->overlays.at(0);
    EXPECT_EQ(o.playCount, -1);
    // 400 ms at double speed. The endless play count does not stretch the length, unlike the loop
    // count of Animate Object.
    EXPECT_FLOAT_EQ(o.length, 200);
    EXPECT_FLOAT_EQ(o.blendInTime, 0);
    EXPECT_FLOAT_EQ(o.blendOutTime, kBlend);
    EXPECT_FLOAT_EQ(o.weight, 1.0f);
    // Temp 3 holds 5, and the stored layer is one less.
    EXPECT_EQ(o.layer, 4);
    EXPECT_EQ(o.mark, 1);
    EXPECT_EQ(o.extraWord, 42);
    // Without the length callback: length 0 and no blend times.
    f.world.animationLength = nullptr;
    ASSERT_EQ(f.run({animateOverlay(0, 0x86)}).kind, sim::RunKind::returnedTrue);
    EXPECT_FLOAT_EQ(f.obj->overlays.at(1).length, 0);
    EXPECT_EQ(f.obj->overlays.at(1).hasBlendInTime, 0);
}

TEST(VmAnimation, StopAnimationsMatchesByMarkKindLayerAndName) {
    // Overlays: [0] plain layer 0 mark 0, [1] marked layer 2, [2] carry-kind layer 0.
    auto setUp = [](AnimFixture& f) {
        f.obj->overlays.clear();
        // Names, kinds, layers and marks differ between the three overlays, so the names left over
        // tell which test matched.
        auto add = [&](std::string name, std::uint8_t kind, std::uint8_t layer, std::uint8_t mark) {
            sim::PlayingAnimation o;
            o.name = std::move(name);
            o.kind = kind;
            o.layer = layer;
            o.mark = mark;
            o.length = 1000;
            f.obj->overlays.push_back(o);
        };
        add("o-open", 2, 0, 0);
        add("o-spin", 2, 2, 1);
        add("o-carry", 3, 0, 0);
        sim::PlayedAnimation m;
        m.name = "o-open";
        m.kind = 2;
        m.length = 5000;
        m.priority = 0;
        // Main and previous begin as the same record, and a row then shows what happens to each
        // slot.
        f.obj->mainAnimation = m;
        f.obj->secondAnimation = m;
    };
    struct Case {
        const char* name;
        bhav::Instruction in;
        std::vector<std::string> overlaysLeft;
        bool mainStopped;
        // In these rows the previous animation is dropped exactly when the main one is stopped.
        bool previousKept;
    };
    // Flag 0x40 ignores the mark; without it the mark must equal bit 0x01 of the flags. Layer
    // operand 0 matches every layer, and any other value means one layer lower: operand 3 removes
    // o-spin on layer 2 and leaves the two on layer 0. Modes 4 and 8 narrow the choice to carry
    // clips or to ordinary ones.
    const std::vector<Case> cases = {
        {"mode 1 any kind, mark 0", stopAnimations(1, 0), {"o-spin"}, false, true},
        {"mode 1 any mark", stopAnimations(1, 0x40), {}, false, true},
        {"mode 2 main only", stopAnimations(2, 0), {"o-open", "o-spin", "o-carry"}, true, false},
        {"mode 3 both", stopAnimations(3, 0), {"o-spin"}, true, false},
        {"mode 4 carry", stopAnimations(4, 0x40), {"o-open", "o-spin"}, false, true},
        {"mode 8 animation kind", stopAnimations(8, 0x40), {"o-carry"}, true, false},
        {"mode 12 nothing", stopAnimations(12, 0x40), {"o-open", "o-spin", "o-carry"}, false, true},
        {"layer 1 = overlay layer 0 and main priority 0", stopAnimations(3, 0x40, 1), {"o-spin"}, true, false},
        {"layer 2 = overlay layer 2", stopAnimations(3, 0x40, 3), {"o-open", "o-carry"}, false, true},
        {"mode 0 by name", stopAnimations(0, 0x40, 0, 0), {"o-spin", "o-carry"}, true, false},
        {"mode 0 missing entry", stopAnimations(0, 0x40, 0, 7), {"o-open", "o-spin", "o-carry"}, false, true},
        {"mark 1", stopAnimations(3, 0x01), {"o-open", "o-carry"}, false, true},
    };
    for (const auto& c : cases) {
        AnimFixture f;
        // In capitals, so the row that stops by name also shows that case is ignored.
        f.code.texts[{kSimGroup, 0x86}] = {"O-OPEN"};
        setUp(f);
        f.world.clockMs = 300;
        ASSERT_EQ(f.run({c.in}).kind, sim::RunKind::returnedTrue) << c.name;
        std::vector<std::string> left;
        for (const auto& o : f.obj->overlays) left.push_back(o.name);
        EXPECT_EQ(left, c.overlaysLeft) << c.name;
        // A stopped main animation stays in its slot with state 2, so it can be read here without
        // a check.
        EXPECT_EQ(f.obj->mainAnimation->state == 2, c.mainStopped) << c.name;
        if (c.mainStopped) {
            // Stopping cuts the length to the time already played: 5000 becomes 300 at clock 300.
            EXPECT_FLOAT_EQ(f.obj->mainAnimation->length, 300) << c.name;
        }
        EXPECT_EQ(f.obj->secondAnimation.has_value(), c.previousKept) << c.name;
    }
    // With a fade the matching overlays fade out instead of going.
    AnimFixture f;
    setUp(f);
    f.world.clockMs = 100;
    ASSERT_EQ(f.run({stopAnimations(1, 0x40 | 0x20)}).kind, sim::RunKind::returnedTrue);
    ASSERT_EQ(f.obj->overlays.size(), 3u);
    for (const auto& o : f.obj->overlays) {
        EXPECT_EQ(o.stopping, 1);
        // 100 ms already played plus a fade of 70 ms.
        EXPECT_FLOAT_EQ(o.length, 170);
        EXPECT_FLOAT_EQ(o.blendOutTime, 70);
        ASSERT_TRUE(o.weightAtStop);
        // The overlays were stopped during their blend in. The weight reached at 100 ms is kept so
        // the fade can begin there instead of at full weight.
        EXPECT_FLOAT_EQ(*o.weightAtStop, sim::blendRatio(100, kBlend));
    }
}

TEST(VmAnimation, ResetToZeroPose) {
    AnimFixture f;
    sim::vm_detail::Execution exec(f.vm, f.sim->thread, f.sim);
    exec.resetToZeroPose(*f.obj); // the World does not know the pose
    EXPECT_FALSE(f.obj->mainAnimation);
    // Once the World knows a length for the pose, the same call has something to play.
    f.lengths["o-generic-resettozero-pose"] = 33;
    sim::PlayedAnimation old;
    old.length = 100;
    f.obj->mainAnimation = f.obj->secondAnimation = old;
    f.world.clockMs = 5;
    exec.resetToZeroPose(*f.obj);
    ASSERT_TRUE(f.obj->mainAnimation);
    EXPECT_EQ(f.obj->mainAnimation->name, "o-generic-resettozero-pose");
    EXPECT_FLOAT_EQ(f.obj->mainAnimation->length, 33);
    // The reset also clears the previous animation, so nothing old is left to blend with.
    EXPECT_FALSE(f.obj->secondAnimation);
    // The reset leaves a Sim alone.
    exec.resetToZeroPose(*f.sim);
    EXPECT_FALSE(f.sim->mainAnimation);
}

TEST(VmAnimation, LookAtKeepsTheLastEightRequests) {
    AnimFixture f;
    f.world.clockMs = 50;
    for (int i = 0; i < 9; ++i) {
        // Look at the stack object (owner 10), bone 3, byte B 2, word C 0x1234, byte A 1.
        auto r = f.run({op(110, T, F, {0x20, 10, 0, 0, 45, 30, 3, 0, 2, 0x34, 0x12, 0, 0, 0, 1})});
        ASSERT_EQ(r.kind, sim::RunKind::returnedTrue) << r.message;
    }
    ASSERT_EQ(f.sim->lookTargets.size(), 8u);
    // Ids count up from 1, so a list that begins with 2 has lost its oldest request.
    EXPECT_EQ(f.sim->lookTargets.front().id, 2);
    const auto& q = f.sim->lookTargets.back();
    EXPECT_EQ(q.id, 9);
    EXPECT_EQ(q.object, f.obj->id);
    EXPECT_EQ(q.first, 1);
    EXPECT_EQ(q.second, 2);
    EXPECT_EQ(q.flag, 0);
    // The two bytes 0x34 and 0x12 are read low byte first.
    EXPECT_EQ(q.eventTree, 0x1234);
    EXPECT_EQ(f.sim->personWord(sim::person::lookTarget), f.obj->id);
    // Both slot values share one word, the first shifted up by 12 bits: 4096 + 2 = 4098.
    EXPECT_EQ(f.sim->personWord(sim::person::lookTargetSlot), (1 << 12) | 2);
    EXPECT_EQ(f.sim->personWord(sim::person::lookState), 9901);
    EXPECT_EQ(f.sim->personWord(sim::person::lookBone), 3);
    ASSERT_TRUE(f.sim->lookAt.secondTarget);
    EXPECT_EQ(f.sim->lookAt.secondTarget->id, 9);
    // The operand 45 stands for 90 degrees, so it counts in steps of two. The factor turns degrees
    // into radians, about 1.57.
    EXPECT_FLOAT_EQ(f.sim->lookAt.secondTarget->turnInSpeed, 90 * 0.017453292f);
    // Stop looking: no target needed.
    EXPECT_EQ(f.run({op(110, T, F, {0x01, 0, 0, 0, 45, 30})}).kind, sim::RunKind::returnedTrue);
    // Stopping adds no request and does not clear the list.
    EXPECT_EQ(f.sim->lookTargets.size(), 8u);
}

TEST(VmAnimation, SyncedStart) {
    sim::SimObject o;
    // Without a stored pair the last argument is the answer.
    EXPECT_DOUBLE_EQ(sim::syncedStartTime(o, true, true, 1000, 999), 999);
    // The same order that Animate Sim leaves behind: the clip's full end first, then the end of
    // the wait.
    o.animationSync = std::pair(1100.0, 900.0);
    // The first flag selects the clip's end and the second the end of the wait. Both stored times
    // lie 100 ms from the clock at 1000, one after it and one before, and both are used.
    EXPECT_DOUBLE_EQ(sim::syncedStartTime(o, false, true, 1000, 5), 900);
    EXPECT_DOUBLE_EQ(sim::syncedStartTime(o, true, false, 1000, 5), 1100);
    // Now the stored 1100 is 200 ms in the past and is no longer used. These checks do not fix
    // where between 100 and 200 the limit lies.
    EXPECT_DOUBLE_EQ(sim::syncedStartTime(o, true, false, 1300, 5), 5);
    // With neither flag set, the stored pair is ignored even though the clock matches it exactly.
    EXPECT_DOUBLE_EQ(sim::syncedStartTime(o, false, false, 1100, 5), 5);
}

} // namespace
