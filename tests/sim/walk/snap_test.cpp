/*
 * Exercises moving objects in a world and putting them into slots of others. A SnapTarget says
 * where to go and which checks apply; the refusal functions answer whether that is allowed, and
 * moveObject or putInSlot then carries it out and updates tile, room, direction and contents. Both
 * sides of a slot link, the container's contents and the item's container words, have to stay in
 * step. Objects belong to the world, and tests hold plain pointers to them.
 */
#include "sim/walk/snap.hpp"

#include "../fake_code_source.hpp"
#include "../geometry_test_support.hpp"
#include "sim/idle_spot.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace ts2::sim {
namespace {

constexpr std::int32_t fixed(double v) { return static_cast<std::int32_t>(v * kFixedOne); }

// The words are zeroed before the given ones are set, so a type is plain unless a test says
// otherwise. Indexes must be below 64, as they are not checked.
ObjectType typeWith(std::initializer_list<std::pair<std::size_t, std::uint16_t>> words) {
    ObjectType type;
    type.name = "thing";
    type.words.assign(64, 0);
    for (const auto& [index, value] : words) type.words[index] = value;
    return type;
}

SnapTarget at(double x, double y, int level = 1) {
    SnapTarget target;
    target.x = fixed(x);
    target.y = fixed(y);
    target.level = level;
    return target;
}

TEST(Snap, MovingSetsTheTileAndRoom) {
    World world;
    RoomMap rooms;
    rooms.ySize = rooms.xSize = 8;
    rooms.levelCount = 1;
    // Each tile has four quarters; with all of them in room 5, the room does not depend on where
    // in the tile the object stands.
    rooms.quarters.assign(8 * 8 * 4, 5);
    world.takeRooms(rooms);
    auto* table = world.newObject(1, typeWith({}), 0);
    auto target = at(2.5, 3.5);
    target.hasDirection = true;
    target.direction = 4;
    // A leftover mark, to show that a move resets it to 0.
    table->walkMark = 3;
    world.moveObject(*table, target);
    ASSERT_TRUE(table->tile);
    EXPECT_EQ(table->tile->x, 2);
    EXPECT_EQ(table->tile->y, 3);
    EXPECT_EQ(table->objectData[od::room], 5);
    EXPECT_EQ(table->objectData[od::direction], 4);
    EXPECT_EQ(table->walkMark, 0);
    EXPECT_TRUE(world.changed.contains(table->id));

    // Leaving the lot removes the tile but not the room, so the room word alone does not tell that
    // an object is on the lot.
    world.moveObject(*table, at(-1, -1));
    EXPECT_FALSE(table->tile);
    EXPECT_EQ(table->objectData[od::room], 5); // kept
    // The lot ends at 256, not at the edge of the 8 by 8 room map: 255.9 still gets a tile and
    // 256.0 does not.
    world.moveObject(*table, at(255.9, 255.9));
    EXPECT_TRUE(table->tile);
    world.moveObject(*table, at(256.0, 3));
    EXPECT_FALSE(table->tile);
}

TEST(Snap, SlotContentsFollowUpToEightDeep) {
    World world;
    test::FakeCodeSource code;
    std::vector<SimObject*> chain;
    for (int i = 0; i < 10; ++i) chain.push_back(world.newObject(1, typeWith({}), 1));
    // Object i goes into slot 0 of object i - 1, which makes object 0 the outermost of ten.
    for (std::size_t i = 1; i < chain.size(); ++i) world.putInSlot(code, *chain[i], *chain[i - 1], 0);
    EXPECT_EQ(chain[3]->objectData[od::container], chain[2]->id);
    EXPECT_EQ(chain[3]->objectData[od::containerSlot], 0);
    // Off the lot, so that only the carrying of contents moves them (a room update copies the
    // place down the whole chain).
    world.moveObject(*chain[0], at(300, 4));
    for (std::size_t i = 1; i <= 8; ++i) EXPECT_EQ(chain[i]->x, fixed(300)) << i;
    // Moving object 0 carries eight levels along; the ninth is left where it was.
    EXPECT_NE(chain[9]->x, fixed(300));

    // Taking an item out clears both ends of the link. The slot word goes to -1, since 0 is a
    // valid slot number.
    world.takeOutOfSlot(*chain[1]);
    EXPECT_EQ(chain[0]->slotContents[0], 0);
    EXPECT_EQ(chain[1]->objectData[od::container], 0);
    EXPECT_EQ(chain[1]->objectData[od::containerSlot], -1);
}

TEST(Snap, PuttingInASlotTakesTheSlotsBone) {
    World world;
    test::FakeCodeSource code;
    auto& definition = code.define(0x1234, 0x7F000001, {});
    slot::Entry entry;
    entry.int4 = 2;
    definition.kindZeroSlots.push_back(entry);
    // The entry's int4 of 2 picks this text. Its first name is lower-cased before both the lookup
    // and the hash.
    code.texts[{0x7F000001, 0x90, 2}] = "Grip_R, other";
    auto* table = world.newObject(0x7F000001, definition.type, 1);
    table->objectData[od::direction] = 2;
    auto* cup = world.newObject(1, typeWith({}), 0);
    world.clockMs = 125;
    std::string asked;
    world.boneOf = [&](std::int16_t, const std::string& bone) {
        asked = bone;
        // A quarter turn is two of the eight direction steps, and it is taken off the table's
        // direction: 2 - 2 = 0.
        return std::optional<ModelBone>(ModelBone{0, 0, static_cast<float>(std::numbers::pi / 2), 0});
    };
    world.putInSlot(code, *cup, *table, 0);
    EXPECT_EQ(asked, "grip_r");
    EXPECT_EQ(cup->objectData[od::direction], 0); // turned a quarter from the table's 2
    EXPECT_EQ(cup->containerLink.container, table->id);
    EXPECT_EQ(cup->containerLink.slotBoneHash, dbpf::crc32("grip_r"));
    // The link is stamped with the world clock at the moment the item goes in.
    EXPECT_EQ(cup->containerLinkTime, 125);
    EXPECT_FALSE(cup->tile);
}

TEST(Snap, MultiTilePartsFollowTheirPart) {
    World world;
    // Word 10 ties the three into one group and word 11 holds each part's place in it. 0xFFFF sets
    // the lead apart, and 0x0100 puts b one step from a.
    auto* lead = world.newObject(1, typeWith({{10, 1}, {11, 0xFFFF}}), 0);
    auto* a = world.newObject(1, typeWith({{10, 1}, {11, 0x0000}}), 0);
    auto* b = world.newObject(1, typeWith({{10, 1}, {11, 0x0100}}), 0);
    for (auto* part : {lead, a, b}) part->objectData[od::lead] = lead->id;
    auto target = at(3, 3);
    target.hasDirection = true;
    target.direction = 2;
    world.moveObject(*a, target);
    // b is one step along the group's first axis from a; turned by direction 2 it lies at +y.
    EXPECT_EQ(b->x, fixed(3));
    EXPECT_EQ(b->y, fixed(4));
    EXPECT_EQ(b->objectData[od::direction], 2);

    target.direction = 3;
    // This move gives no direction, so a keeps 2 and b follows to y = 7. The diagonal move after
    // it leaves b there, which gives the check a known value.
    world.moveObject(*a, at(6, 6));
    world.moveObject(*a, target);
    EXPECT_EQ(b->y, fixed(7)); // a diagonal part moves alone
    EXPECT_TRUE(test::logMentions("multi-tile objects: parts don't follow a part turned diagonally yet"));

    const auto leadBefore = a->x;
    world.moveObject(*lead, at(9, 9));
    EXPECT_EQ(a->x, leadBefore); // the lead moves alone
    // The part asked about is left out of its own list, and the lead comes first.
    EXPECT_EQ(world.groupPartsOf(*a, lead->id), (std::vector<std::int16_t>{lead->id, b->id}));
}

TEST(Snap, PlaceRefusals) {
    World world;
    auto* table = world.newObject(1, typeWith({}), 0);
    EXPECT_EQ(world.placeRefusal(*table, at(-1, 2), false), refusal::offLot);
    EXPECT_EQ(world.placeRefusal(*table, at(300, 2), false), refusal::offLot);
    EXPECT_EQ(world.placeRefusal(*table, at(3, 2), false), std::nullopt);
    world.spotBlocked = [](const SimObject&, float x, float, int, std::int16_t) { return x > 5; };
    EXPECT_EQ(world.placeRefusal(*table, at(6, 2), false), refusal::taken);
    // Word 9 set to 2 makes this a person. A person skips the blocked-spot test unless the last
    // argument asks for it, while the table is tested with false as well.
    auto* sim = world.newObject(1, typeWith({{9, 2}}), 0);
    EXPECT_EQ(world.placeRefusal(*sim, at(6, 2), false), std::nullopt);
    EXPECT_EQ(world.placeRefusal(*sim, at(6, 2), true), refusal::taken);

    world.tileFlag = [](int, int i, int) { return std::optional<bool>(i == 4); };
    // The flag is set for y = 4 and refuses an ordinary object there, while the unflagged tile
    // accepts it.
    EXPECT_EQ(world.placementBlocker(*table, at(2, 2)), std::nullopt);
    EXPECT_EQ(world.placementBlocker(*table, at(2, 4)), refusal::offLot);
    // Bit 10 turns the rule round: the flagged tile is now accepted, and the other one answers
    // with blocker 0, which differs from no blocker at all.
    table->objectData[od::moreFlags] = 1 << 10;
    EXPECT_EQ(world.placementBlocker(*table, at(2, 4)), std::nullopt);
    EXPECT_EQ(world.placementBlocker(*table, at(2, 2)), std::int16_t{0});
    // Bit 6 of the surface flags lifts that demand for the flagged tile.
    table->objectData[od::surfaceFlags] = 1 << 6;
    EXPECT_EQ(world.placementBlocker(*table, at(2, 2)), std::nullopt);
}

TEST(Snap, SnapMoveRefusals) {
    World world;
    RoomMap rooms;
    rooms.ySize = rooms.xSize = 8;
    rooms.levelCount = 1;
    rooms.quarters.assign(8 * 8 * 4, 1);
    // Puts the tiles with x = 5 into room 2. Quarters are stored by x first, then y, then quarter,
    // so a tile starts at (x * 8 + y) * 4.
    for (int y = 0; y < 8; ++y)
        for (int q = 0; q < 4; ++q) rooms.quarters[static_cast<std::size_t>((5 * 8 + y) * 4 + q)] = 2;
    world.takeRooms(rooms);
    // The wall runs along y = 3 from x = 0 to 8, between the chair at 2.5 and the targets beyond
    // it.
    markWallSides(world.layerWallSides, 0, 0, 3, 8, 3);
    auto* chair = world.newObject(1, typeWith({}), 0);
    world.moveObject(*chair, at(2.5, 2.5));
    auto target = at(9, 2);
    EXPECT_EQ(world.snapMoveRefusal(*chair, target), 0);
    // The checks are opt-in. The same spot, outside the room map, is accepted until sameRoom is
    // set and then gives 1; a spot in a different room gives 2.
    target.sameRoom = true;
    EXPECT_EQ(world.snapMoveRefusal(*chair, target), 1);
    target = at(5.5, 2.5);
    target.sameRoom = true;
    EXPECT_EQ(world.snapMoveRefusal(*chair, target), 2);
    // Both x and y change, so the step is tested and crosses the wall at y = 3.
    target = at(3.5, 3.25);
    target.wallCheck = true;
    EXPECT_EQ(world.snapMoveRefusal(*chair, target), 3);
    target = at(2.5, 3.5); // a straight step is not tested
    target.wallCheck = true;
    EXPECT_EQ(world.snapMoveRefusal(*chair, target), 0);
}

TEST(Snap, SlotRefusals) {
    World world;
    auto* table = world.newObject(1, typeWith({}), 2);
    auto* vase = world.newObject(1, typeWith({}), 1);
    // The vase's kind bits must share a bit with the entry's int1. Here both have bit 0, while the
    // second entry has none.
    vase->objectData[od::slotKinds] = 1;
    table->objectData[od::slotRoom] = 5;
    // Size 3 fits the slot room of 5; size 6, tried below, does not.
    vase->objectData[od::slotSize] = 3;
    slot::Entry fits;
    fits.int1 = 1;
    slot::Entry none;
    const std::vector<slot::Entry> slots{fits, none};
    EXPECT_EQ(slotRefusal(world, &slots, *vase, *table, 0), std::nullopt);
    EXPECT_EQ(slotRefusal(world, &slots, *vase, *table, 1), refusal::slotKind);
    // Without a slot list the kind cannot match, so this reads as a wrong kind and not as a
    // missing slot.
    EXPECT_EQ(slotRefusal(world, nullptr, *vase, *table, 0), refusal::slotKind);
    EXPECT_EQ(slotRefusal(world, &slots, *vase, *table, 2), refusal::noSuchSlot);
    EXPECT_EQ(slotRefusal(world, &slots, *vase, *table, -1), refusal::noSuchSlot);
    vase->objectData[od::slotSize] = 6;
    EXPECT_EQ(slotRefusal(world, &slots, *vase, *table, 0), refusal::tooBig);
    vase->objectData[od::slotSize] = 3;
    // A nonzero id in the slot counts as taken, even though no such object was made here.
    table->slotContents[0] = 99;
    EXPECT_EQ(slotRefusal(world, &slots, *vase, *table, 0), refusal::taken);
    table->slotContents[0] = 0;
    // The table sits in the vase: putting the vase on it would loop.
    table->objectData[od::container] = vase->id;
    // The slot itself is empty again, so the refusal comes from the loop alone.
    EXPECT_EQ(slotRefusal(world, &slots, *vase, *table, 0), refusal::taken);
    auto* part = world.newObject(1, typeWith({{10, 1}}), 0);
    EXPECT_EQ(slotRefusal(world, &slots, *part, *table, 0), refusal::multiTile);
}

TEST(Snap, SlotTargets) {
    SimObject table;
    table.x = fixed(3);
    table.y = fixed(4);
    table.level = 2;
    table.objectData[od::direction] = 2; // facing +x: no turn
    slot::Entry entry;
    entry.x = 0.5f;
    entry.y = 0.25f;
    entry.flags = (1u << 12) | 0x4 | (1u << 11);
    auto target = slotTarget(table, entry, std::nullopt);
    ASSERT_TRUE(target);
    // At this facing the entry's y is taken off the table's x and its x is added to the table's y:
    // 3 - 0.25 = 2.75 and 4 + 0.5 = 4.5.
    EXPECT_EQ(target->x, fixed(2.75));
    EXPECT_EQ(target->y, fixed(4.5));
    EXPECT_EQ(target->level, 2);
    EXPECT_FALSE(target->sameRoom);
    EXPECT_TRUE(target->wallCheck);
    EXPECT_TRUE(target->hasDirection);
    EXPECT_EQ(target->direction, 4);

    entry.int7 = 1u << 17;
    EXPECT_TRUE(slotUsesBone(entry));
    // Once the entry calls for a bone, a missing one means no target; the entry's own x and y are
    // not used instead.
    EXPECT_FALSE(slotTarget(table, entry, std::nullopt));
    target = slotTarget(table, entry, ModelBone{1, 0, static_cast<float>(std::numbers::pi / 2), 0});
    ASSERT_TRUE(target);
    // The bone's x of 1 goes onto the table's y, 4 + 1 = 5, and the entry's 0.5 and 0.25 are no
    // longer added.
    EXPECT_EQ(target->x, fixed(3));
    EXPECT_EQ(target->y, fixed(5));
    EXPECT_EQ(target->direction, 0);
    // 40000 tiles do not fit 16.16 fixed point, which ends just below 32768, so no target is made.
    EXPECT_FALSE(slotTarget(table, entry, ModelBone{40000, 0, 0, 0}));
}

TEST(Snap, DeletedContainersTakeTheirContentsAlong) {
    World world;
    // Word 9 of the container decides what happens to a person inside: with 16 the person is
    // handed to the callback and lives on, with 4 the person is removed like any other content.
    auto* bed = world.newObject(1, typeWith({{9, 16}}), 2);
    auto* sim = world.newObject(1, typeWith({{9, 2}}), 0);
    auto* book = world.newObject(1, typeWith({}), 0);
    test::FakeCodeSource code;
    world.putInSlot(code, *sim, *bed, 0);
    world.putInSlot(code, *book, *bed, 1);
    // This marks the bed as removed but leaves its contents for removeDeletedContents to sort out,
    // so that call has to follow.
    world.removeObject(*bed);
    std::vector<std::int16_t> handed;
    world.removeDeletedContents([&](SimObject& s) { handed.push_back(s.id); });
    EXPECT_EQ(handed, std::vector<std::int16_t>{sim->id});
    EXPECT_FALSE(sim->removed);
    EXPECT_EQ(sim->objectData[od::container], 0);
    // The bed can still be read after its removal, and the slot the person left is empty.
    EXPECT_EQ(bed->slotContents[0], 0);
    EXPECT_TRUE(book->removed);

    auto* shelf = world.newObject(1, typeWith({{9, 4}}), 1);
    auto* sim2 = world.newObject(1, typeWith({{9, 2}}), 0);
    world.putInSlot(code, *sim2, *shelf, 0);
    world.removeObject(*shelf);
    world.removeDeletedContents([&](SimObject& s) { handed.push_back(s.id); });
    EXPECT_TRUE(sim2->removed);
    // The count is unchanged, so the second person was removed without being handed over.
    EXPECT_EQ(handed.size(), 1u);
}

} // namespace
} // namespace ts2::sim
