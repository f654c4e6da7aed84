// Sims posed from the simulation, the clips of object actors and the animation questions, over
// animations put straight into lot life's animation cache.

#include "lot_life_fixture.hpp"

#include "app/lot/animation_queries.hpp"
#include "sim/effect_command.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace app {
namespace {

using test::Lot;
using ts2::scene::Scene;
using ts2::scene::Transform;
using ts2::sim::PlayedAnimation;

// An animation of that length with the flags and events given, known to the cache by its name.
std::shared_ptr<ts2::anim::Animation> give(LotLife& life, const std::string& name, float length,
                                           std::vector<std::uint16_t> flags = {},
                                           std::vector<ts2::anim::Event> events = {}) {
    // The cache finds animations by the name they are stored under, so nothing is loaded from a
    // package. The returned pointer shares the animation with the cache, and a test can still
    // change it afterwards, as the root turn test does with its channels.
    auto a = std::make_shared<ts2::anim::Animation>();
    a->name = name;
    a->length = length;
    a->partKinds = std::move(flags);
    a->events = std::move(events);
    life.animations.animations[name] = a;
    return a;
}

// Start and length are in milliseconds of the simulation's clock. Without blendOut both the flag
// and the time are zero, so crossFades has nothing to fade with, while the blend-in time stays set
// in either case.
PlayedAnimation played(const std::string& name, double start, float length, bool blendOut = true) {
    PlayedAnimation a;
    a.name = name;
    a.start = start;
    a.length = length;
    a.blendOut = blendOut ? 1 : 0;
    a.blendTimesSet = 1;
    a.blendOutTime = blendOut ? 233.33f : 0.0f;
    a.blendInTime = 233.33f;
    return a;
}

TEST(ClipTime, LoopingHeldAndLimited) {
    struct Case {
        bool loops;
        float limit, speed;
        double now, clipLength;
        float expected;
    };
    // The limit cuts the elapsed time before the speed applies: with limit 300 and speed 2, 1000
    // ms become 300 and then 600. Looping takes the remainder, so 2500 over a length of 1000 gives
    // 500. A time before the start gives 0, and a clip of length 0 does not limit anything, so 700
    // stays 700.
    const Case cases[] = {
        {true, INFINITY, 1, 2000, 1000, 1000}, // an exact multiple shows the last frame
        {true, INFINITY, 1, 0, 1000, 0},        {true, INFINITY, 1, 2500, 1000, 500},
        {false, INFINITY, 1, 1500, 1000, 1000}, {false, 300, 2, 1000, 1000, 600},
        {false, INFINITY, 1, -50, 1000, 0},     {false, INFINITY, 1, 700, 0, 700},
    };
    for (const auto& c : cases) {
        PlayedAnimation a;
        a.repeats = c.loops ? 1 : 0;
        a.length = c.limit;
        a.speed = c.speed;
        EXPECT_FLOAT_EQ(clipTime(a, c.clipLength, c.now), c.expected) << c.now << " " << c.clipLength;
    }
}

TEST(ObjectClips, AClipPlaysItsAnimationByNameOrWithAnimEnding) {
    struct Case {
        std::string animation, played;
        bool plays;
    };
    // Case is ignored. The ending _anim may be on the clip's animation and absent from the played
    // name, but not the other way round, and any other longer name is no match even if it starts
    // the same.
    const Case cases[] = {
        {"o-swing", "O-Swing", true},
        {"o-swing_anim", "o-swing", true},
        {"o-swing", "o-swing_anim", false},
        {"o-swing-b", "o-swing", false},
    };
    for (const auto& c : cases) {
        auto bound = std::make_shared<ts2::scene::RigAnimation>();
        auto a = std::make_shared<ts2::anim::Animation>();
        a->name = c.animation;
        bound->animation = a;
        ts2::scene::ActorClip clip;
        clip.animation = bound;
        PlayedAnimation p;
        p.name = c.played;
        EXPECT_EQ(clipPlaysAnimation(clip, p), c.plays) << c.animation << " / " << c.played;
    }
    // A clip with no animation bound has no name to compare, so the answer is no before anything
    // is read through its pointer.
    EXPECT_FALSE(clipPlaysAnimation(ts2::scene::ActorClip{}, PlayedAnimation{}));
}

TEST(SimPosing, CrossFadesOnlyWithinTheBlendAndWhenBothCarryTheBlendFlag) {
    Lot lot;
    auto& life = *lot.life;
    give(life, "a", 1000, {1});
    give(life, "b", 1000, {1});
    give(life, "plain", 1000, {});
    struct Case {
        const char* what;
        PlayedAnimation earlier, later;
        bool fades;
        double fadeEnd;
    };
    // The overlap is the earlier one's end minus the later one's start. 1000 - 800 = 200 is within
    // the 233.33 ms blend, so it fades until 1033.33. 1000 - 750 = 250 is too long and there is no
    // fade. Without a fade the end is whichever is later, the earlier animation's end or the later
    // one's start, hence 1000 or 1200.
    const Case cases[] = {
        {"200 ms over", played("a", 0, 1000), played("b", 800, 1000), true, 800 + 233.33333f},
        {"250 ms over", played("a", 0, 1000), played("b", 750, 1000), false, 1000},
        {"no blend-out time", played("a", 0, 1000, false), played("b", 800, 1000), false, 1000},
        {"no blend flag", played("plain", 0, 1000), played("b", 800, 1000), false, 1000},
        {"after the end", played("a", 0, 1000), played("b", 1200, 1000), false, 1200},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(life.crossFades(c.earlier, c.later), c.fades) << c.what;
        EXPECT_NEAR(life.fadeEnd(c.earlier, c.later), c.fadeEnd, 1e-3) << c.what;
    }
}

struct Posing : ::testing::Test {
    Lot lot;
    Scene scene;
    ts2::scene::Actor actor;
    void SetUp() override {
        test::flatFloors(scene);
        actor.id = static_cast<std::uint32_t>(lot.sim);
        // The actor keeps its own copy of the floor function, so this must come after flatFloors
        // has set the scene's.
        actor.floorHeight = scene.floorHeight;
        auto& sim = lot.object(lot.sim);
        sim.x = static_cast<std::int32_t>(2.5 * 65536);
        sim.y = static_cast<std::int32_t>(3.5 * 65536);
    }
    // Looks the object up anew on each call, so no test holds on to a reference to it.
    ts2::sim::SimObject& sim() { return lot.object(lot.sim); }
};

TEST_F(Posing, ASimNotOnTheLotGetsAnAllZeroPlacement) {
    sim().x = ts2::sim::kNoPlace;
    lot.life->poseSim(actor, sim(), scene);
    for (const float v : actor.placement.m) EXPECT_EQ(v, 0.0f);
}

TEST_F(Posing, ASimStandsAtItsPlaceOnItsFloorOrHighUpWithWord64) {
    sim().level = 2;
    sim().objectData[ts2::sim::od::direction] = 2;
    lot.life->poseSim(actor, sim(), scene);
    EXPECT_FLOAT_EQ(actor.placement.m[3], 3.5f);
    EXPECT_FLOAT_EQ(actor.placement.m[7], 2.5f);
    EXPECT_FLOAT_EQ(actor.placement.m[11], 3.0f);
    // Word 64 takes the place of the level, which is still 2. The flat floors lie 3 apart with
    // level 1 at 0, so level 0 is at -3 and the Sim stands at -0.25.
    sim().personData()[64] = 1;
    lot.life->poseSim(actor, sim(), scene);
    EXPECT_FLOAT_EQ(actor.placement.m[11], -3.0f + 2.75f); // the level-0 floor plus 2.75
}

TEST_F(Posing, ASimInASlotOfAnObjectWithoutAnyPlaceStandsAtItsOwnPlace) {
    // The lamp is in the simulation but this fixture does not put it in the scene, so its slot has
    // no place to offer. The Sim falls back to its own x and y, and no carrier is noted.
    sim().objectData[ts2::sim::od::container] = lot.lamp;
    sim().objectData[ts2::sim::od::containerSlot] = 0;
    lot.life->poseSim(actor, sim(), scene);
    EXPECT_FLOAT_EQ(actor.placement.m[3], 3.5f);
    EXPECT_EQ(actor.carrierId, 0u);
}

TEST_F(Posing, PushedClipsLayerByPriority) {
    // Priorities 0 to 3 give the odd layers 1, 3, 5 and 7, which is twice the priority plus one.
    // Any value outside that range, such as 9, falls to layer 0.
    const std::pair<std::uint8_t, std::int32_t> priorities[] = {{0, 1}, {1, 3}, {2, 5}, {3, 7}, {9, 0}};
    for (const auto& [priority, layer] : priorities) {
        ts2::sim::PlayingAnimation overlay;
        overlay.name = "wave";
        overlay.layer = priority;
        sim().overlays = {overlay};
        lot.life->poseSim(actor, sim(), scene);
        ASSERT_EQ(actor.clips.size(), 1u);
        EXPECT_EQ(actor.clips[0].layer, layer) << int(priority);
        // The overlay sets no blend time, so a default of 233.33 ms applies. Clips keep their
        // fades in seconds, hence 0.2333.
        EXPECT_FLOAT_EQ(actor.clips[0].fadeIn, 0.23333333f);
    }
}

TEST_F(Posing, AStoppedWalkHoldsWhereItWasDrawnForAMoment) {
    actor.placement = Transform::fromPositionYaw(1, 1, 0, 0);
    lot.life->poseSim(actor, sim(), scene);
    // The pose before the stop is what must be held, so it is copied before the next poseSim call
    // overwrites the actor's placement.
    const Transform drawn = actor.placement;
    auto& world = lot.world();
    // Stopping at the present clock time puts the next pose at the very start of the hold.
    sim().walkStopTime = world.clockMs;
    lot.life->poseSim(actor, sim(), scene);
    const auto held = std::find_if(actor.clips.begin(), actor.clips.end(), [](const auto& c) { return c.holdsJoints; });
    // Must stop the test when no such clip was made, since the iterator is read right after.
    ASSERT_NE(held, actor.clips.end());
    EXPECT_EQ(*held->placement, drawn);
    EXPECT_FLOAT_EQ(held->fadeOut, 0.121f);
    // 187 ms after the stop the holding clip must be gone, not merely faded out.
    world.clockMs += 187;
    lot.life->poseSim(actor, sim(), scene);
    EXPECT_TRUE(std::none_of(actor.clips.begin(), actor.clips.end(), [](const auto& c) { return c.holdsJoints; }));
}

TEST(AnimationQueries, EventsAreReadOnceAndRootTurnsNeedTwoKeys) {
    Lot lot;
    auto& life = *lot.life;
    // The events are deliberately out of order. They must come back by time, so the one at 100 ms
    // is first, and of the two at 300 ms the numbered one precedes the sound.
    const auto a =
        give(life, "clip", 1000, {2}, {{300, 1014, "sound_name=ding"}, {100, 1005, "event=4"}, {300, 1005, "event=5"}});
    ts2::anim::Channel turn;
    turn.name = "root_rot";
    turn.flags = 3u << 22;
    turn.curves.resize(3);
    // A single key has nothing to turn between, so the rotation is 0 even though the key's value
    // is 90. That differs from a missing animation, which has no answer at all.
    turn.curves[1].keys = {{0, 90}};
    a->channels = {turn};
    auto& world = lot.world();
    const auto events = world.animationEventsOf("clip");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].id, 4);
    EXPECT_EQ(events[1].id, 5); // the numbered events before the named ones at one time
    EXPECT_EQ(events[2].name, "ding");
    // The same address on a second call shows that the list was kept and not parsed again.
    EXPECT_EQ(world.animationEventsOf("clip").data(), events.data());
    EXPECT_TRUE(world.animationKindQuery("clip"));
    EXPECT_EQ(world.firstEventTime("clip"), std::nullopt); // no event 0
    EXPECT_EQ(world.rootRotation(played("clip", 0, 1000), 500), 0.0f);
    // Editing the cached animation reaches the world's query through the shared pointer. With keys
    // of 0 and 90 degrees, the end of the clip gives a quarter turn, 1.5708 in radians.
    a->channels[0].curves[1].keys = {{0, 0}, {1000, 90}};
    EXPECT_NEAR(*world.rootRotation(played("clip", 0, 1000), 1000), 1.5707964f, 1e-5);
    EXPECT_EQ(world.rootRotation(played("missing", 0, 1000), 0), std::nullopt);
    EXPECT_EQ(world.animationLength("clip"), 1000.0f);
}

TEST(EffectEvents, ToldOnceAsTheTimePassesThem) {
    Lot lot;
    auto& life = *lot.life;
    give(life, "swing", 1500, {},
         {{500, 8, "effectName=l_spark;boneName=l_tip;op=softStart"},
          {1000, 8, "effectName=l_spark;boneName=l_tip;op=HARDSTOP"},
          {1200, 8, "effectName=x;boneName=y;op=hardStopper"}});
    Scene scene;
    test::placeInScene(scene, lot.lamp);
    auto& lamp = lot.object(lot.lamp);
    auto& world = lot.world();
    lamp.mainAnimation = played("swing", world.clockMs, 1500);
    std::vector<ts2::sim::EffectCommand> told;
    const auto tell = [&](const ts2::sim::EffectCommand& c) { told.push_back(c); };
    const double start = world.clockMs;
    world.clockMs = start + 600;
    // The first call only notes how far the animation has run, here 600 ms. Events before that are
    // not made up for, so the start at 500 is lost.
    life.tellEffectEvents(scene, tell);
    EXPECT_TRUE(told.empty()) << "the first call tells nothing";
    world.clockMs = start + 1000;
    life.tellEffectEvents(scene, tell);
    // The span runs from after 600 up to and including 1000, so the event exactly at 1000 is told.
    // Its operation is written in capitals and is still understood as a hard stop.
    ASSERT_EQ(told.size(), 1u) << "the start at 500 ms was passed before the first call";
    EXPECT_EQ(told[0].kind, 2);
    EXPECT_EQ(told[0].hard, 1);
    // Played again mirrored at rate -2: told from its start, twice as fast, sides swapped.
    told.clear();
    // The new start time marks this as another play of the same animation, so its events count
    // from its beginning and not from the 1000 ms already reached.
    lamp.mainAnimation = played("swing", start + 1000, 1500);
    lamp.mainAnimation->speed = -2;
    lamp.mainAnimation->mirrored = 1;
    // 250 ms at twice the speed is 500 ms into the animation, just enough for the first event. The
    // sign of the speed does not turn the events round.
    world.clockMs = start + 1250;
    life.tellEffectEvents(scene, tell);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, 0);
    EXPECT_EQ(told[0].hard, 0);
    EXPECT_EQ(told[0].effect, "r_spark");
    EXPECT_EQ(told[0].slot, "r_tip");
    EXPECT_EQ(told[0].objectId, lot.lamp);
}

TEST(EffectEvents, MirroredNames) {
    // Only a single l or r followed by an underscore is a side, in either case, and the swapped
    // letter comes out small. A name such as "lhand" has no underscore and stays as it is.
    const std::pair<const char*, const char*> cases[] = {{"l_hand", "r_hand"}, {"R_foot", "l_foot"}, {"lhand", "lhand"},
                                                         {"x_y", "x_y"},       {"l", "l"},           {"l_", "r_"}};
    for (const auto& [name, mirrored] : cases) EXPECT_EQ(mirroredSide(name), mirrored) << name;
}

TEST(EffectPlaces, AnObjectsOwnPlaceAndWhatIsGone) {
    Lot lot;
    Scene scene;
    const auto instance = test::placeInScene(scene, lot.lamp);
    scene.instances[instance].placement = Transform::fromPositionYaw(1, 2, 3, 0);
    ts2::scene::ScenePose pose;
    for (const char* name : {"", "LOCATOR", "locator"}) {
        const auto where = lot.life->effectPlace(scene, pose, lot.lamp, name, 1);
        // The answer tells how far the search got: 3 for a place found, 2 for an object that does
        // not exist and 1 for an object without a bone of that name.
        EXPECT_EQ(where.answer, 3) << name;
        EXPECT_EQ(where.place.position, (std::array<float, 3>{1, 2, 3})) << name;
    }
    EXPECT_EQ(lot.life->effectPlace(scene, pose, 0x7FFF, "", 1).answer, 2);
    EXPECT_EQ(lot.life->effectPlace(scene, pose, lot.lamp, "no_bone", 1).answer, 1);
    // Only the simulation's level changes. With 1 passed as the last argument, an object on level
    // 2 still has a place but is marked hidden.
    lot.object(lot.lamp).level = 2;
    EXPECT_TRUE(lot.life->effectPlace(scene, pose, lot.lamp, "", 1).hidden);
}

TEST(SimQueries, TablesOfPersonDataMotivesAndInventory) {
    Lot lot;
    auto& sim = lot.object(lot.sim);
    auto* pd = sim.personData();
    pd[156] = 3;
    pd[91] = 5;
    // The first number is word 156 minus word 91, but at least 0, and the second is word 156 plus
    // 1. So 3 and 5 give {0, 4}, and 5 and 3 give {2, 6}. A missing object reads as zeros and
    // gives {0, 1}.
    EXPECT_EQ(lot.life->levelPair(lot.sim), (std::pair<std::uint32_t, std::uint32_t>{0, 4}));
    pd[156] = 5;
    pd[91] = 3;
    EXPECT_EQ(lot.life->levelPair(lot.sim), (std::pair<std::uint32_t, std::uint32_t>{2, 6}));
    EXPECT_EQ(lot.life->levelPair(0x7FFF), (std::pair<std::uint32_t, std::uint32_t>{0, 1}));
    // The value is limited to -100 to 100 and cut toward zero, so 42.9 is 42 and -0.9 is 0. NaN
    // needs its own answer, since converting it to an integer is undefined in C++.
    const std::pair<float, int> moods[] = {{250.7f, 100}, {-0.9f, 0}, {NAN, 0}, {-300, -100}, {42.9f, 42}};
    for (const auto& [value, mood] : moods) {
        sim.motives[3] = value;
        EXPECT_EQ(lot.life->moodOf(lot.sim), mood) << value;
    }
    sim.motives[13] = 55;
    pd[121] = -40;
    // Motive 13 is taken from person-data word 121, so -40 must win over the 55 stored in the
    // motives.
    EXPECT_EQ(lot.life->motivesOf(lot.sim)[13], -40);
    EXPECT_EQ(lot.life->moodOf(0), 0);
    // A Sim of no neighborhood has no inventory.
    EXPECT_TRUE(lot.life->inventoryCounts(lot.sim).empty());
    EXPECT_FALSE(lot.life->inventoryTokenValue(lot.sim, 1));
    // Commands to nothing do nothing.
    lot.life->selectSim(lot.sim);
    const auto log = test::logOf([&] {
        lot.life->tellSelectedSim(0, {});
        lot.life->tellSelectedSim(static_cast<std::int16_t>(-0x8000), {});
    });
    EXPECT_EQ(log.find("is told"), std::string::npos) << log;
    // The lamp belongs to no group, so it is its own nearest part, and the empty scene does not
    // matter.
    EXPECT_EQ(lot.life->nearestGroupPart(lot.lamp, {0, 0, 0}, Scene{}), lot.lamp);
}

// A Sim of the neighborhood (neighbor 7): its names, label and inventory tokens; the lamp is
// labelled by its catalog name and has no inventory.
TEST(SimQueries, NamesLabelsAndInventoryTokensOfANeighbor) {
    Lot lot;
    auto& world = lot.world();
    auto& sim = lot.object(lot.sim);
    EXPECT_EQ(lot.life->namesOf(7), std::nullopt) << "no saved neighborhood";
    auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
    // The neighbor is matched to the lot's Sim by GUID, so the two must be equal for neighborIdOf
    // to give 7.
    hood->neighbors[7].guid = sim.guid();
    hood->neighbors[7].personData.assign(256, 0);
    hood->neighbors[7].personData[65] = 1;
    world.savedNeighborhood = hood;
    ASSERT_EQ(lot.life->neighborIdOf(lot.sim), 7);
    // Names given in the running game are kept by neighbor id in the world, apart from the saved
    // record, and namesOf reads them from there.
    world.givenFirstNames[7] = "Ada";
    world.givenLastNames[7] = "Lot";
    const auto names = lot.life->namesOf(7);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->first, "Ada");
    EXPECT_EQ(names->last, "Lot");
    EXPECT_TRUE(names->flag);
    EXPECT_EQ(lot.life->namesOf(8), std::nullopt);
    // The label's value comes from the live object's person data, not from the saved neighbor's,
    // which is still all zeros at this word.
    sim.personData()[230] = 12;
    const auto label = lot.life->labelOf(lot.sim);
    EXPECT_EQ(label.first, "Ada");
    EXPECT_EQ(label.second, "Lot");
    EXPECT_EQ(label.value, 12);
    const auto lamp = lot.life->labelOf(lot.lamp);
    EXPECT_EQ(lamp.first, lot.life->definitionName(lot.object(lot.lamp).guid()));
    EXPECT_EQ(lamp.second, "");
    const auto missing = lot.life->labelOf(0x7FFF);
    EXPECT_EQ(missing.first + missing.second, "");
    EXPECT_EQ(missing.value, 0);
    EXPECT_EQ(lot.life->definitionName(0xDEADBEEF), "");

    // Tokens A, B, A counted (flags 1 in the low three bits), one not (flags 9 counts, 2 not).
    constexpr std::uint32_t A = 0xA, B = 0xB, C = 0xC;
    ts2::Inventory inventory;
    // The first list is searched before the second. C is here without properties and again below
    // with one, so the lookups have to deal with a token found early that has no value.
    inventory.firstTokens = {{C, 0, 0, 0, 0, {}}, {B, 0, 0, 0, 0, {5, 6}}};
    inventory.secondTokens = {
        {A, 1, 0, 0, 0, {}}, {B, 9, 0, 0, 0, {7}}, {C, 2, 0, 0, 0, {8}}, {A, 1, 0, 0, 0, {9, 10}}};
    world.inventories[{3, 7}] = inventory;
    EXPECT_EQ(lot.life->inventoryCounts(lot.sim), (std::vector<std::pair<std::uint32_t, int>>{{A, 2}, {B, 1}}));
    EXPECT_TRUE(lot.life->hasInventoryToken(lot.sim, C));
    EXPECT_FALSE(lot.life->hasInventoryToken(lot.sim, A)) << "only the first list";
    struct Case {
        std::uint32_t guid;
        std::optional<std::int16_t> value;
        std::vector<std::int16_t> values;
    };
    // A single value is the first property of the first token that has any. For A the empty token
    // is skipped and 9 is found, B takes 5 from the first list before 7, and C moves on to 8 in
    // the second. The full values come from the first list only, so A and C have none there.
    const Case cases[] = {{A, 9, {}}, {B, 5, {5, 6}}, {C, 8, {}}, {0xD, std::nullopt, {}}};
    for (const auto& c : cases) {
        EXPECT_EQ(lot.life->inventoryTokenValue(lot.sim, c.guid), c.value) << c.guid;
        EXPECT_EQ(lot.life->inventoryTokenValues(lot.sim, c.guid), c.values) << c.guid;
    }
    EXPECT_TRUE(lot.life->inventoryCounts(lot.lamp).empty()) << "not a Sim";
    EXPECT_FALSE(lot.life->hasInventoryToken(0x7FFF, C));
}

} // namespace
} // namespace app
