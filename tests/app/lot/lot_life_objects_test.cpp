// Objects kept drawn and placed as the simulation moves them: keys, containers, Sims that hold
// objects, drawings made and forgotten, the drawn set after ids are reused, material overrides,
// hidden flags, shadows of held objects, tints and light.

#include "lot_life_fixture.hpp"

#include "scene/placed_shadow.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

namespace app {
namespace {

using test::logOf;
using test::Lot;
using test::placeInScene;
using ts2::scene::Scene;
using ts2::scene::Transform;

// Object positions are fixed-point numbers with 16 fraction bits, so one unit is 65536 and 2.5 is
// stored as 163840.
constexpr std::int32_t kOne = 65536;

// Changes only the simulation's object. The scene's drawing stays where it was until the next
// placeObjects pass, which is why the tests call that pass after each move. The casts cut toward
// zero, and the halves used here are exact in both forms.
void moveTo(ts2::sim::SimObject& o, float x, float y, int level = 1) {
    o.x = static_cast<std::int32_t>(x * kOne);
    o.y = static_cast<std::int32_t>(y * kOne);
    o.level = level;
}

// An object's place in a container is two of its data words, the container's id and the slot's
// index there. Its own x, y and level stay as they were. Container 0 with slot -1 takes it out
// again, as the Sim's test below does.
void putInSlot(ts2::sim::SimObject& o, std::int16_t container, std::int16_t slot) {
    o.objectData[ts2::sim::od::container] = container;
    o.objectData[ts2::sim::od::containerSlot] = slot;
}

// A matrix of zeros maps every vertex to one point, so the drawing disappears while its instance
// keeps its index. The comparison is exact because such a placement is filled with zeros, not
// computed.
bool allZero(const Transform& t) {
    for (const float v : t.m)
        if (v != 0) return false;
    return true;
}

// The lamp is drawn and has a position, but no placing pass has run yet. Each test therefore has
// to make a first placeObjects call itself, which only notes the lamp's key, before a change can
// show. The floors come first so that heights can be looked up.
struct Placing : ::testing::Test {
    Lot lot;
    Scene scene;
    std::uint64_t lampInstance = 0;
    void SetUp() override {
        test::flatFloors(scene);
        lampInstance = placeInScene(scene, lot.lamp);
        moveTo(lot.object(lot.lamp), 2.5f, 3.5f);
    }
};

TEST_F(Placing, AKeySeenFirstIsOnlyRememberedThenAChangePlacesTheObject) {
    // This placement differs from the lamp's simulated position on purpose: if the first pass
    // wrote anything, the 9s would be gone.
    scene.instances[lampInstance].placement = Transform::fromPositionYaw(9, 9, 9, 0);
    lot.life->placeObjects(scene);
    EXPECT_EQ(scene.instances[lampInstance].placement, Transform::fromPositionYaw(9, 9, 9, 0));
    EXPECT_TRUE(lot.life->movedInstances.empty());
    auto& lamp = lot.object(lot.lamp);
    moveTo(lamp, 4.5f, 1.5f, 2);
    // The direction is part of what the second pass places by. With facing 2 the angle is 0, so
    // the first matrix element, its cosine, has to be 1.
    lamp.objectData[ts2::sim::od::direction] = 2; // facing 2: angle 0
    lot.life->placeObjects(scene);
    const auto& placed = scene.instances[lampInstance];
    // The simulation's x and y are the scene's y and x; storey 2 stands on the floor 3 up.
    EXPECT_FLOAT_EQ(placed.placement.m[3], 1.5f);
    EXPECT_FLOAT_EQ(placed.placement.m[7], 4.5f);
    EXPECT_FLOAT_EQ(placed.placement.m[11], 3.0f);
    EXPECT_FLOAT_EQ(placed.placement.m[0], 1.0f);
    // Scene levels count from 0 and the simulation's from 1, so storey 2 becomes level 1.
    EXPECT_EQ(placed.level, 1);
    ASSERT_EQ(lot.life->movedInstances.size(), 1u);
    EXPECT_EQ(lot.life->movedInstances[0].first, lampInstance);
}

TEST_F(Placing, GoneAndUnplacedObjectsShrinkToAPoint) {
    lot.life->placeObjects(scene);
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*change)(Lot&);
    };
    const Case cases[] = {
        {"not on the lot", [](Lot& l) { l.object(l.lamp).x = ts2::sim::kNoPlace; }},
        {"held back", [](Lot& l) { l.world().holdBack(l.object(l.lamp)); }},
    };
    for (const auto& c : cases) {
        // Each case gets its own lot, because a lamp taken off the lot or held back would stay so
        // for the next case. The fixture's lot is not used in the loop.
        Lot fresh;
        Scene s;
        test::flatFloors(s);
        const auto instance = placeInScene(s, fresh.lamp);
        moveTo(fresh.object(fresh.lamp), 2.5f, 3.5f);
        // Without this first pass the next one would only remember the key, and the placement
        // would not be touched.
        fresh.life->placeObjects(s);
        c.change(fresh);
        fresh.life->placeObjects(s);
        EXPECT_TRUE(allZero(s.instances[instance].placement)) << c.what;
    }
}

TEST_F(Placing, AnObjectInASlotOfAMovedContainerFollowsInTheSameFrame) {
    const std::int16_t cup = lot.add(ts2::test::kLampGuid);
    const auto cupInstance = placeInScene(scene, cup);
    // Record 0 is the lamp's, since SetUp placed it first. Its slot 0 lies 0.75 above its origin
    // and is not turned, so the cup should share the lamp's x and y and stand 0.75 higher.
    scene.placedObjects[0].slots.push_back({Transform::fromPositionYaw(0, 0, 0.75f, 0), true});
    auto& c = lot.object(cup);
    // The cup keeps this position of its own throughout. If the pass used it in place of the slot,
    // the cup would stay behind when the lamp goes to 6.5.
    moveTo(c, 2.5f, 3.5f);
    putInSlot(c, lot.lamp, 0);
    lot.life->placeObjects(scene);
    // Only the lamp's words change here. The cup's key must take in its container's move, or the
    // cup would look unchanged and be left a frame behind.
    moveTo(lot.object(lot.lamp), 6.5f, 3.5f);
    lot.life->placeObjects(scene);
    const auto& lampPlacement = scene.instances[lampInstance].placement;
    const auto& cupPlacement = scene.instances[cupInstance].placement;
    EXPECT_FLOAT_EQ(cupPlacement.m[3], lampPlacement.m[3]);
    EXPECT_FLOAT_EQ(cupPlacement.m[7], lampPlacement.m[7]);
    EXPECT_FLOAT_EQ(cupPlacement.m[11], lampPlacement.m[11] + 0.75f);
    // Both instances are reported as moved, the cup as well, though nothing was written to it.
    EXPECT_EQ(lot.life->movedInstances.size(), 2u);
}

TEST_F(Placing, AnObjectHeldByASimBecomesAJointOfItsSlotBone) {
    ts2::scene::Actor sim;
    // Actors are matched to simulation objects by id, so this must be the Sim's own.
    sim.id = static_cast<std::uint32_t>(lot.sim);
    // The slot's index picks the bone from this list: slot 1 gives bone 9, not 7.
    sim.slotBones = {7, 9};
    scene.actors.push_back(sim);
    lot.life->placeObjects(scene);
    putInSlot(lot.object(lot.lamp), lot.sim, 1);
    lot.life->placeObjects(scene);
    ASSERT_EQ(scene.actors[0].attachments.size(), 1u);
    EXPECT_EQ(scene.actors[0].attachments[0].instance, lampInstance);
    EXPECT_EQ(scene.actors[0].attachments[0].bone, 9);
    // A held object follows its bone through the attachment, so the pass does not count it among
    // the instances it moved.
    EXPECT_TRUE(lot.life->movedInstances.empty());
    // Put down, it leaves the Sim's hand.
    putInSlot(lot.object(lot.lamp), 0, -1);
    // The attachments are made anew from the present containers, so an object that was put down
    // has to drop out of the list without any separate release.
    lot.life->placeObjects(scene);
    EXPECT_TRUE(scene.actors[0].attachments.empty());
}

TEST_F(Placing, ASlotOfAnObjectActorHoldsItsObject) {
    const std::int16_t cup = lot.add(ts2::test::kLampGuid);
    const auto cupInstance = placeInScene(scene, cup);
    // Here the container is an object and not a Sim. Slot 0 leads to the first entry of the lamp
    // actor's slotBones, which is bone 3.
    putInSlot(lot.object(cup), lot.lamp, 0);
    ts2::scene::Actor lamp;
    lamp.id = static_cast<std::uint32_t>(lot.lamp);
    lamp.slotBones = {3};
    scene.extraActors.push_back(lamp);
    lot.life->placeObjects(scene);
    // Objects that are actors get their attachments in this separate step, called after
    // placeObjects in the same frame.
    lot.life->attachHeldObjects(scene);
    ASSERT_EQ(scene.extraActors[0].attachments.size(), 1u);
    EXPECT_EQ(scene.extraActors[0].attachments[0].instance, cupInstance);
    EXPECT_EQ(scene.extraActors[0].attachments[0].bone, 3);
}

TEST(DrawnObjects, CreatedDrawingsAreFreedAndTheLotScenesOwnOnlyHidden) {
    Lot lot;
    Scene scene;
    test::flatFloors(scene);
    const auto own = placeInScene(scene, lot.lamp);
    scene.instances[own].placement = Transform::fromPositionYaw(1, 2, 0, 0);
    // The first sync takes the lamp as already drawn by the lot's scene. Only objects that turn up
    // in later syncs get created drawings, which is what separates the two kinds when they are
    // forgotten.
    lot.life->syncDrawnObjects(scene, true);
    const std::int16_t made = lot.add(ts2::test::kLampGuid);
    lot.life->syncDrawnObjects(scene, true);
    ASSERT_EQ(lot.life->createdDrawings.count(made), 1u);
    const auto madeInstance = lot.life->createdDrawings.at(made);
    EXPECT_EQ(lot.life->startGuids.at(made), ts2::test::kLampGuid);
    EXPECT_TRUE(allZero(scene.instances[madeInstance].placement)); // placed by the next pass
    EXPECT_EQ(scene.instances[madeInstance].name, fmt::format("{} ", made));
    lot.life->forgetDrawing(scene, made);
    // A created drawing gives its instance back for reuse and loses its mesh (-1). The vector of
    // instances is not shortened, so the indexes of other instances stay valid.
    EXPECT_EQ(lot.life->freeInstances, std::vector<std::uint64_t>{madeInstance});
    EXPECT_EQ(scene.instances[madeInstance].mesh, -1);
    lot.life->forgetDrawing(scene, lot.lamp);
    // The lot's own instance is only shrunk to a point. It is not added to the free list, whose
    // size stays 1 from the created drawing, but its placed record goes like the other one.
    EXPECT_TRUE(allZero(scene.instances[own].placement));
    EXPECT_EQ(lot.life->freeInstances.size(), 1u);
    EXPECT_TRUE(scene.placedObjects.empty());
}

TEST(DrawnObjects, AnObjectMadeUnderTheIdOfOneDeletedInTheSameTickIsDrawn) {
    Lot lot;
    Scene scene;
    test::flatFloors(scene);
    const std::int16_t first = lot.add(ts2::test::kLampGuid);
    lot.life->syncDrawnObjects(scene, true);
    ASSERT_EQ(lot.life->createdDrawings.count(first), 1u);
    const std::size_t count = lot.world().objects.size();
    lot.world().removeObject(lot.object(first));
    // Removal takes two steps: removeObject and then collectRemoved. The id can be given out again
    // only after both, and the assertion on second makes sure that it was.
    lot.world().collectRemoved();
    const std::int16_t second = lot.add(ts2::test::kLampGuid);
    ASSERT_EQ(second, first); // the freed id is made again
    auto& words = lot.object(second).type.words;
    // Flipping one bit of the type words changes the GUID computed from them, so the old drawing
    // under this id can be told from the one now needed.
    words[14] ^= 1; // another kind of object
    const std::uint32_t guid = ts2::sim::definitionGuid(words);
    ASSERT_EQ(lot.world().objects.size(), count); // the count alone says nothing changed
    lot.life->syncDrawnObjects(scene, true);
    EXPECT_EQ(lot.life->createdDrawings.count(second), 1u);
    EXPECT_EQ(lot.life->startGuids.at(second), guid);
    // The old object's placed record must go when its id is drawn anew. Two records with one id
    // would make lookups by id ambiguous.
    std::size_t records = 0;
    for (const auto& placed : scene.placedObjects) records += placed.id == second ? 1 : 0;
    EXPECT_EQ(records, 1u);
}

TEST(DrawnObjects, PastTheMostCreatedDrawingsAnObjectIsRefusedUntilOneGoes) {
    Lot lot;
    Scene scene;
    // Fills the table to its limit with made-up entries. The ids run from 20000 to 24095, which
    // fits in 16 signed bits and keeps clear of the id the lot gives the new lamp.
    for (std::int16_t i = 0; i < 4096; ++i) lot.life->createdDrawings[static_cast<std::int16_t>(20000 + i)] = 0;
    const std::int16_t made = lot.add(ts2::test::kLampGuid);
    const auto log = logOf([&] { lot.life->drawObject(scene, lot.object(made)); });
    EXPECT_NE(log.find(fmt::format("object {} is not drawn: 4096 created objects already are", made)),
              std::string::npos)
        << log;
    // A refusal leaves no entry behind, so the same object can be tried again. With one entry
    // erased the count is 4095 and the second call draws it.
    EXPECT_EQ(lot.life->createdDrawings.count(made), 0u);
    lot.life->createdDrawings.erase(20000);
    lot.life->drawObject(scene, lot.object(made));
    EXPECT_EQ(lot.life->createdDrawings.count(made), 1u);
}

TEST(MaterialOverrides, OnePairAPartAndNullMaterialsLeaveThePartOut) {
    ts2::sim::SimObject o;
    // Part names are matched without regard to case and a later entry replaces an earlier one:
    // "Seat" with wood gives way to "seat" with cloth. The legs end on a material whose name ends
    // in _NULL, so they drop out and one pair is left. Each pair holds the material first and the
    // part second.
    o.materialOverrides = {{{}, "Seat", "wood"}, {{}, "seat", "cloth"}, {{}, "legs", "steel"}, {{}, "legs", "x_NULL"}};
    const auto pairs = materialOverrides(o);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"cloth", "seat"}));
    Scene scene;
    scene.meshes.push_back({});
    scene.meshes[0].parts.resize(1);
    scene.meshes[0].parts[0].name = "seat";
    EXPECT_FALSE(overridesMissParts(o, scene, 0));
    scene.meshes[0].parts[0].name = "Seat"; // stored names are compared as they are
    EXPECT_TRUE(overridesMissParts(o, scene, 0));
    // The scene has one mesh, so index 5 is out of range. That counts as missing the part and does
    // not read past the end.
    EXPECT_TRUE(overridesMissParts(o, scene, 5));
}

TEST(InstanceLooks, TintsOwnColourRefusalAndHighlight) {
    struct Case {
        const char* what;
        bool own, refused, highlighted;
        std::optional<std::array<float, 4>> tint;
        std::uint8_t refusal;
    };
    // The later states win for the tint: refusal replaces the object's own colour and the
    // highlight replaces the refusal's red. The refused mark is separate and stays 1 under the
    // highlight.
    const Case cases[] = {
        {"nothing", false, false, false, std::nullopt, 0},
        {"own colour", true, false, false, std::array<float, 4>{255 / 255.0f, 128 / 255.0f, 0, 64 / 255.0f}, 0},
        {"refused wins", true, true, false, std::array<float, 4>{1.0f, 0.1f, 0.1f, 0.9f}, 1},
        {"highlight over refusal", false, true, true, std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.9f}, 1},
    };
    for (const auto& c : cases) {
        Lot lot;
        Scene scene;
        const auto instance = placeInScene(scene, lot.lamp);
        auto& lamp = lot.object(lot.lamp);
        if (c.own) {
            // Object data words are numbered from 64 here, so word 135 is element 71. Words 137,
            // 138, 139 and 121 give red, green, blue and alpha. The 0x1FF has to come out as 255,
            // and the 200 in word 136 must not show up in the tint.
            lamp.objectData[135 - 64] = 4;
            lamp.objectData[137 - 64] = 0x1FF;
            lamp.objectData[138 - 64] = 128;
            lamp.objectData[139 - 64] = 0;
            lamp.objectData[136 - 64] = 200;
            lamp.objectData[121 - 64] = 64;
        }
        if (c.refused) lot.life->refusedObjects.insert(lot.lamp);
        if (c.highlighted) lot.life->highlightedObject = lot.lamp;
        lot.life->updateTints(scene);
        EXPECT_EQ(scene.instances[instance].tint, c.tint) << c.what;
        EXPECT_EQ(scene.instances[instance].refused, c.refusal) << c.what;
        EXPECT_EQ(lot.life->tintedInstances.size(), c.tint ? 1u : 0u) << c.what;
        // The list collects instances whose look changed. With it emptied, a second update of the
        // same state must add nothing, which shows that the new look is compared with the one
        // already stored.
        lot.life->tintedInstances.clear();
        lot.life->updateTints(scene);
        EXPECT_TRUE(lot.life->tintedInstances.empty()) << c.what << ": unchanged the second time";
    }
}

TEST(InstanceLooks, HiddenFlagsAndTheShadowsOfHeldObjects) {
    Lot lot;
    Scene scene;
    const auto instance = placeInScene(scene, lot.lamp);
    lot.object(lot.lamp).objectData[ts2::sim::od::lookFlags] = 0x20;
    lot.life->updateHiddenInstances(scene);
    EXPECT_EQ(scene.instances[instance].hidden, 1);
    // A picture shadow (kind 2) held by a Sim turns to a blob and back.
    auto& shape = scene.instances[instance].shadowShape;
    shape.hasModel = 1;
    scene.instances[instance].shadowKind = 2;
    lot.life->heldInstances = {instance};
    lot.life->updateShadowKinds(scene);
    EXPECT_EQ(scene.instances[instance].shadowKind, 4);
    // Leaving the held set must bring back kind 2, so turning the shadow to a blob may not lose
    // what kind it was.
    lot.life->heldInstances.clear();
    lot.life->updateShadowKinds(scene);
    EXPECT_EQ(scene.instances[instance].shadowKind, 2);
    // An outline shadow stays as it is.
    shape.style = 2;
    scene.instances[instance].shadowKind = 1;
    lot.life->heldInstances = {instance};
    lot.life->updateShadowKinds(scene);
    EXPECT_EQ(scene.instances[instance].shadowKind, 1);
}

TEST(InstanceLooks, LightSetsAreSharedAndOneForAllPartsIsSingle) {
    Lot lot;
    Scene scene;
    scene.meshes.resize(1);
    const auto instance = placeInScene(scene, lot.lamp);
    scene.instances[instance].mesh = 0;
    ts2::scene::ObjectLighting a, b;
    a.ambient = {1, 0, 0};
    b.ambient = {0, 1, 0};
    std::vector<ts2::scene::ObjectLighting> answer{a, a};
    // The callback reads answer by reference, so assigning a new list below changes the light the
    // next relight gets. The list holds one light set for each part.
    scene.objectLighting = [&](const ts2::scene::Mesh&, const Transform&, int, ts2::scene::LightGroup) {
        return answer;
    };
    lot.life->relightInstance(scene, instance, Transform{}, 0);
    EXPECT_EQ(scene.instances[instance].lightingIndex, 0);
    EXPECT_TRUE(scene.instances[instance].lightingIndexes.empty());
    EXPECT_EQ(lot.life->relitInstances.size(), 1u);
    // b is new and gets index 1, while a is found again at index 0, so the parts get {1, 0}. The
    // single index goes to -1 because the parts differ, and the shared table holds two sets, not
    // four.
    answer = {b, a};
    lot.life->relightInstance(scene, instance, Transform{}, 0);
    EXPECT_EQ(scene.instances[instance].lightingIndex, -1);
    EXPECT_EQ(scene.instances[instance].lightingIndexes, (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(scene.objectLightings.size(), 2u);
    // Without an answer both forms must be cleared. A leftover index list would go on lighting the
    // parts from the earlier call.
    answer.clear();
    lot.life->relightInstance(scene, instance, Transform{}, 0);
    EXPECT_EQ(scene.instances[instance].lightingIndex, -1);
    EXPECT_TRUE(scene.instances[instance].lightingIndexes.empty());
    // Relighting the lot leaves out objects that are shrunk to a point.
    lot.life->relitInstances.clear();
    answer = {a};
    scene.instances[instance].placement.m.fill(0);
    lot.life->relightObjects(scene);
    EXPECT_TRUE(lot.life->relitInstances.empty());
}

TEST(PlacedShadows, LevelsAndKinds) {
    // Level 1 lies at 0 and level 2 at 3. A height of 3.2 is thus on the second storey, index 1,
    // and 2.9 is still on the first, index 0. Without a floor function the level passed in last is
    // kept.
    const auto floors = [](int level, float, float) { return 3.0f * static_cast<float>(level - 1); };
    EXPECT_EQ(ts2::scene::levelOfPlacement(floors, Transform::fromPositionYaw(0, 0, 3.2f, 0), 0), 1);
    EXPECT_EQ(ts2::scene::levelOfPlacement(floors, Transform::fromPositionYaw(0, 0, 2.9f, 0), 0), 0);
    EXPECT_EQ(ts2::scene::levelOfPlacement(nullptr, Transform::fromPositionYaw(0, 0, 30, 0), 2), 2);
    ts2::scene::ShadowTraits plain, outline;
    outline.style = 2;
    // Kind 2 stays only when the second argument is true and falls to 1 otherwise. Kind 1 turns to
    // 4 for a plain shape but stays 1 for an outline, and kind 3 passes through unchanged.
    EXPECT_EQ(ts2::scene::objectshadow::placedShadowKind(2, true, plain), 2);
    EXPECT_EQ(ts2::scene::objectshadow::placedShadowKind(2, false, plain), 1);
    EXPECT_EQ(ts2::scene::objectshadow::placedShadowKind(1, true, plain), 4);
    EXPECT_EQ(ts2::scene::objectshadow::placedShadowKind(1, true, outline), 1);
    EXPECT_EQ(ts2::scene::objectshadow::placedShadowKind(3, true, plain), 3);
}

} // namespace
} // namespace app
