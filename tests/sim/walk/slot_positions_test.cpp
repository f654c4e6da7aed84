/*
 * Covers what ties objects to slots: dropping references to an object that goes away, reading slot
 * names and bones, and turning slot entries into positions and facings. A slot's int4 picks a
 * text, the first name in it picks a bone, and the bone's place is then turned and added to the
 * object that holds the slot. Positions follow containers outwards for a limited number of steps.
 * Directions run from 0 to 7, with 0 towards lower y and 2 towards higher x.
 */
#include "sim/route/route_model.hpp"
#include "sim/walk/slot_goals.hpp"
#include "sim/walk/slot_positions.hpp"
#include "sim/world.hpp"

#include "../fake_code_source.hpp"
#include "formats/resource_key.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ts2;
using namespace ts2::sim;

QueuedInteraction onObject(std::int16_t target) {
    QueuedInteraction q;
    q.target = target;
    return q;
}

TEST(ForgetObject, ClearsWordsAndDropsQueuedInteractions) {
    SimObject sim;
    sim.objectData[sim::od::inUse] = 7;
    sim.objectData[sim::od::frameUses] = 3;
    sim.objectData[sim::od::objectRef] = 5;
    sim.objectData[sim::od::otherObjectRef] = 9;
    // The use counters are cleared although neither holds 5, whereas of the two references only
    // the one equal to 5 is reset.
    EXPECT_FALSE(sim.forgetObject(5));
    EXPECT_EQ(sim.objectData[sim::od::inUse], 0);
    EXPECT_EQ(sim.objectData[sim::od::frameUses], 0);
    EXPECT_EQ(sim.objectData[sim::od::objectRef], 0);
    EXPECT_EQ(sim.objectData[sim::od::otherObjectRef], 9);

    auto linked = onObject(8);
    linked.iconObject = 5;
    auto extra = onObject(8);
    extra.shownObject = 5;
    auto extraGone = onObject(8);
    extraGone.shownObject = 5;
    extraGone.shownObjectMissing = 1;
    auto linkedElsewhere = onObject(8);
    linkedElsewhere.iconObject = 6;
    linkedElsewhere.shownObject = 5;
    // Seven interactions go in and three stay, in their old order. The last one left is
    // linkedElsewhere, known by its icon object 6: showing object 5 does not drop it while its
    // icon is another object.
    sim.queue = {onObject(5), linked, onObject(8), extra, onObject(5), extraGone, linkedElsewhere};
    EXPECT_FALSE(sim.forgetObject(5));
    ASSERT_EQ(sim.queue.size(), 3u);
    EXPECT_EQ(sim.queue[0].iconObject, 0);
    EXPECT_EQ(sim.queue[1].shownObjectMissing, 1);
    EXPECT_EQ(sim.queue[2].iconObject, 6);
}

TEST(ForgetObject, StackObjectOrPersonDataKeepTheQueue) {
    SimObject sim;
    sim.queue = {onObject(5)};
    sim.thread.frames.resize(2);
    sim.thread.frames[1].stackObject = 5;
    // True means the object is still needed, here by the second stack frame, and then the queue is
    // left alone even though its entry targets 5. A false result comes with the cleaning done.
    EXPECT_TRUE(sim.forgetObject(5));
    EXPECT_EQ(sim.queue.size(), 1u);

    SimObject other;
    other.queue = {onObject(5)};
    // A match in this word of the person data holds the object just as a stack frame does.
    other.personData()[157] = 5;
    EXPECT_TRUE(other.forgetObject(5));
    EXPECT_EQ(other.queue.size(), 1u);
}

TEST(ForgetObject, RunningInteractionLosesItsObject) {
    SimObject sim;
    auto running = onObject(4);
    running.iconObject = 5;
    sim.running = Owned<QueuedInteraction>::make(running);
    sim.interactionTarget = 5;
    EXPECT_FALSE(sim.forgetObject(5));
    // The running interaction targets 4 and merely has 5 as its icon. It is kept and marked as
    // having lost its object, unlike queued ones, which can be dropped.
    EXPECT_EQ(sim.running->iconObject, 0);
    EXPECT_EQ(sim.running->shownObjectMissing, 1);
    EXPECT_EQ(sim.running->objectLost, 1);
    EXPECT_EQ(sim.interactionTarget, 0);

    SimObject untouched;
    untouched.running = Owned<QueuedInteraction>::make(onObject(4));
    untouched.interactionTarget = 4;
    EXPECT_FALSE(untouched.forgetObject(5));
    // Neither the icon nor the target is 5 here, so the running interaction must come through
    // unmarked.
    EXPECT_EQ(untouched.running->objectLost, 0);
    EXPECT_EQ(untouched.interactionTarget, 4);
}

TEST(SlotNames, SplitOnCommasDroppingSpacesAndCase) {
    // Splitting keeps empty pieces: an empty text gives one, and a trailing comma adds one at the
    // end. Spaces inside a name go too, so "x y" becomes "xy".
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {""}},
        {"a,", {"a", ""}},
        {" Seat_N , ROUTE_s,x y", {"seat_n", "route_s", "xy"}},
    };
    for (const auto& [text, pieces] : cases) EXPECT_EQ(splitCommaList(text), pieces) << text;
}

TEST(SlotGoals, DirectionCodes) {
    // The sectors are 45 degrees wide, with borders at a slope of tan(22.5), about 0.414. So 0.41
    // still counts as straight and 0.42 as diagonal. No offset at all gives 7.
    const std::tuple<float, float, int> cases[] = {{0, 0, 7},   {1, 0, 2},     {-1, 0, 6},    {0, 1, 4},
                                                   {0, -1, 0},  {1, 1, 3},     {1, -1, 1},    {-1, 1, 5},
                                                   {-1, -1, 7}, {1, 0.41f, 2}, {1, 0.42f, 3}, {0.41f, 1, 4}};
    for (auto [dx, dy, d] : cases) EXPECT_EQ(directionCode(dx, dy), d) << dx << "," << dy;
}

TEST(SlotGoals, AddFixedTruncatesToTheObjectGrid) {
    // Each term is cut to 1/65536 before adding: 6553 + 13107 = 19660, and 19660 / 65536 is the
    // expected value, a little under 0.3.
    EXPECT_EQ(addFixed(0.1f, 0.2f), 0.29998779296875f);
    EXPECT_EQ(addFixed(-0.1f, 0.0f), -6553.0f / 65536.0f);
    // Near 3000 floats are 1/4096 apart, coarser than the fixed-point step, so the cut no longer
    // shows and the plain sum comes out.
    EXPECT_EQ(addFixed(3000.0f, 0.1f), 3000.0f + 0.1f);
    EXPECT_TRUE(std::isinf(addFixed(INFINITY, 1.0f)));
}

SimObject objectAt(std::int16_t id, float x, float y, int facing) {
    SimObject o;
    o.id = id;
    o.x = static_cast<std::int32_t>(x * 65536);
    o.y = static_cast<std::int32_t>(y * 65536);
    o.objectData[sim::od::direction] = static_cast<std::int16_t>(facing);
    return o;
}

TEST(SlotFacings, TowardsAwayFixedAndUnknown) {
    const auto chair = objectAt(1, 4, 4, 2);
    slot::Entry e;
    const auto at = [](float v) { return static_cast<std::int32_t>(v * 65536); };
    e.int5 = -2;
    // The spot lies in direction 2 from the chair, and looking back adds 4. On the chair itself
    // there is no such direction, so its own facing of 2 is used as the start and gives 6 as well.
    EXPECT_EQ(slotFacing(chair, e, at(5), at(4)), 6); // east of it, turned back west
    EXPECT_EQ(slotFacing(chair, e, at(4), at(4)), 6); // on it: the object's own facing
    e.int5 = -1;
    // With -1 the facing points away from the object: a spot to the north looks north.
    EXPECT_EQ(slotFacing(chair, e, at(4), at(3)), 0);
    e.int5 = 3;
    EXPECT_EQ(slotFacing(chair, e, at(9), at(9)), 7);
    // Values just outside the accepted codes give no facing instead of being wrapped into range.
    for (const int bad : {9, -3}) {
        e.int5 = bad;
        EXPECT_FALSE(slotFacing(chair, e, at(5), at(4)));
    }
    slot::Entry plain;
    EXPECT_TRUE(slotIsPositionOnly(plain));
    plain.flags = 0x10;
    EXPECT_FALSE(slotIsPositionOnly(plain));
    plain.int7 = 0x20000; // a bone slot
    EXPECT_FALSE(slotIsPositionOnly(plain));
}

TEST(SlotBones, HashOfTheFirstBoneName) {
    test::FakeCodeSource code;
    auto& chair = code.define(0x1000, 0x7F000001, {});
    chair.kindZeroSlots.resize(3);
    // int4 is an index into the name texts, and -1 means the slot has none.
    chair.kindZeroSlots[0].int4 = 0;
    chair.kindZeroSlots[1].int4 = 1;
    chair.kindZeroSlots[2].int4 = -1;
    code.texts[{0x7F000001, kSlotNameList, 0}] = " Seat_Bone , other";
    code.texts[{0x7F000001, kSlotNameList, 1}] = ",x";
    EXPECT_EQ(slotBoneHash(code, chair, 0), dbpf::crc32("seat_bone"));
    // The first name in ",x" is empty, and it gives 0 rather than passing on to the second. The
    // same 0 stands for a slot without a name and for a slot number past the end.
    EXPECT_EQ(slotBoneHash(code, chair, 1), 0u);
    EXPECT_EQ(slotBoneHash(code, chair, 2), 0u);
    EXPECT_EQ(slotBoneHash(code, chair, 3), 0u);
    EXPECT_EQ(slotBoneHash(code, chair, 0x8000), 0u);

    // A person without slot names of its own uses the stand-in person's.
    std::vector<std::uint16_t> personWords(16, 0);
    // Word 9 set to 2 makes this definition a person, which is what allows the fallback.
    personWords[9] = 2;
    auto& person = code.define(0x2000, 0x7F000002, personWords);
    person.kindZeroSlots.resize(1);
    person.kindZeroSlots[0].int4 = 0;
    EXPECT_EQ(slotBoneHash(code, person, 0), 0u);
    code.define(0x7FD96B54, 0x7F000003, {});
    code.texts[{0x7F000003, kSlotNameList, 0}] = "R_Hand";
    EXPECT_EQ(slotBoneHash(code, person, 0), dbpf::crc32("r_hand"));
}

TEST(SlotBones, MultiTilePartTurnsItsLeadsBone) {
    World world;
    auto* made = world.newObjectWithId(1, 7, ObjectType{});
    const auto placed = objectAt(1, 10, 20, 2);
    made->x = placed.x;
    made->y = placed.y;
    made->objectData[sim::od::direction] = 2;
    const SimObject& lead = *made;
    auto part = objectAt(2, 11, 20, 2);
    // The part itself is not in the world; just its lead is found there, by this id.
    part.objectData[sim::od::lead] = 1;
    world.boneOf = [](std::int16_t id, const std::string& bone) -> std::optional<ModelBone> {
        // Answers for the lead alone, so a lookup under the part's own id would find nothing and
        // fail the test.
        if (id != 1 || bone != "b") return std::nullopt;
        return ModelBone{0.5f, 0.25f, 1.0f, 2.0f};
    };
    const auto own = slotPosition(world, lead, "b");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->x, 0.5f);
    const auto turned = slotPosition(world, part, "b");
    ASSERT_TRUE(turned);
    // Facing 2 on both: (P.y - O.y + b0, P.x - O.x + b1).
    EXPECT_NEAR(turned->x, 0 + 0.5f, 1e-6);
    // The lead is one tile lower in x than the part: 10 - 11 = -1, to which the bone's 0.25 is
    // added. With equal facings the angle and height pass through unchanged.
    EXPECT_NEAR(turned->y, -1 + 0.25f, 1e-6);
    EXPECT_EQ(turned->angle, 1.0f);
    EXPECT_EQ(turned->z, 2.0f);
    EXPECT_FALSE(slotPosition(world, part, "unknown"));
}

// A chain of root, an unnamed node and b. The stored bone agrees with the sum of the node offsets,
// so the rest pose gives the same place whichever of the two is used.
RouteModel chainModel() {
    RouteModel m;
    m.nodes = {
        {"root", -1, {0, 0, 0}, {0, 0, 0, 1}}, {"", 0, {0, 0, 0}, {0, 0, 0, 1}}, {"b", 1, {1, 2, 0.5f}, {0, 0, 0, 1}}};
    m.bones["b"] = ModelBone{1, 2, 0, 0.5f};
    return m;
}

TEST(BonePlacement, RestAndPosedBones) {
    const auto m = chainModel();
    const auto rest = boneOfModel(m, "b", {});
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->x, 1);
    EXPECT_EQ(rest->z, 0.5f);
    // A pose for a bone outside the chain must give the rest place, not an empty or shifted one.
    const std::vector<BonePose> unrelated{{"elsewhere", {5, 5, 5}, {0, 0, 0, 1}}};
    const auto same = boneOfModel(m, "b", unrelated);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->x, 1);
    EXPECT_EQ(same->y, 2);
    EXPECT_EQ(same->angle, 0);

    const float h = std::sqrt(0.5f);
    const float nan = std::nanf("");
    // Half of a quarter turn is 45 degrees, whose sine and cosine are both h. Turning (1, 2) about
    // z gives (-2, 1). The NaN in the first pose must leave no trace, as it would spread into the
    // coordinates.
    const std::vector<BonePose> quarter{{"ROOT", {0, 0, 0}, {0, 0, nan, h}}, {"root", {0, 0, 0}, {0, 0, h, h}}};
    const auto turned = boneOfModel(m, "b", quarter);
    ASSERT_TRUE(turned);
    EXPECT_NEAR(turned->x, -2, 1e-5);
    EXPECT_NEAR(turned->y, 1, 1e-5);
    EXPECT_NEAR(turned->angle, 1.5707964f, 1e-5);
    EXPECT_NEAR(turned->z, 0.5f, 1e-6);

    EXPECT_FALSE(boneOfModel(m, "missing", {}));
    EXPECT_FALSE(boneOfModel(m, "missing", quarter));
}

} // namespace

namespace {

TEST(SlotChains, OffsetsAlongContainersStopAfterEight) {
    test::FakeCodeSource code;
    auto& shelf = code.define(0x500, 0x7F000500, {});
    slot::Entry entry;
    entry.x = 0.5f;
    entry.z = 0.25f;
    shelf.kindZeroSlots = {entry};
    World world;
    // Object 1 sits in 2, 2 in 3, ... 11 in 12: a chain deeper than 8.
    for (std::int16_t id = 1; id <= 12; ++id) {
        // All twelve stand at the same point, so a shift in x comes from slot offsets alone.
        auto* o = world.newObjectWithId(id, 0x7F000500, code.definition(0x500)->type);
        o->x = 65536 * 4;
        o->y = 65536 * 4;
        o->objectData[sim::od::container] = static_cast<std::int16_t>(id < 12 ? id + 1 : 0);
        o->objectData[sim::od::containerSlot] = 0;
    }
    const auto spot = containerSlotPosition(world, code, *world.object(1));
    // Eleven containers are linked, but eight steps of half a tile are added: 4 tiles in x and 2
    // in height.
    EXPECT_EQ(spot.x, 65536 * 4 + 8 * 32768);
    EXPECT_EQ(spot.y, 65536 * 4);
    EXPECT_FLOAT_EQ(spot.height, 8 * 0.25f);
    const auto own = slotPositionOf(world, code, *world.object(12), 0);
    EXPECT_EQ(own.x, 65536 * 4 + 32768);
    // Object 11 sits in slot 0 of object 12, so it lands where that slot was just found to be.
    EXPECT_EQ(objectAtSlot(world, code, *world.object(11)).x, 65536 * 4 + 32768);
    // A bone slot whose bone is unknown stops the chain there.
    shelf.kindZeroSlots[0].flags = 0x20000;
    shelf.kindZeroSlots[0].int7 = 0x20000;
    shelf.kindZeroSlots[0].int4 = 0;
    code.texts[{0x7F000500, kSlotNameList, 0}] = "nowhere";
    world.boneOf = [](std::int16_t, const std::string&) -> std::optional<ModelBone> { return std::nullopt; };
    EXPECT_EQ(containerSlotPosition(world, code, *world.object(1)).x, 65536 * 4);
}

} // namespace
