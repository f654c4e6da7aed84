/*
 * Checks which rooms can be reached from a given room. Links between rooms are first built from
 * wall pieces and from door passages, then followed by reachableRooms, which may ask a callback
 * about a door. Doors are looked up in the world by object id, so the links and the world have to
 * match. The last tests cover objectRoom, which works out the two rooms a door joins and stores
 * them on the door.
 */
#include "sim/room_reach.hpp"

#include "fake_code_source.hpp"
#include "geometry_test_support.hpp"
#include "sim/walk/slot_positions.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace ts2::sim {
namespace {

constexpr std::uint32_t kDoorGuid = 0x00010002;

// A world whose room map is room 3 (the square 2..5) inside the yard, room 0.
struct Fixture {
    World world;
    test::FakeCodeSource code;
    // The room map has to be in place before links are built, because the rooms on both sides are
    // looked up in it.
    Fixture() { world.rooms = buildRoomMap(test::wallGraphOf(8, 10, test::squareWalls(2, 2, 5, 5, 3, 0))); }

    SimObject& door(std::int16_t id, std::uint16_t wordTen) {
        auto type = test::typeOfKind(8);
        type.words[10] = wordTen;
        // The 32-bit id is split over two words, low half first: 0x0002 in word 14 and 0x0001 in
        // word 15. The definition is filed under the same id so that it can be found from the
        // object's type.
        type.words[14] = kDoorGuid & 0xFFFF;
        type.words[15] = kDoorGuid >> 16;
        CodeSource::Definition definition;
        definition.group = 0x7F000001;
        definition.type = type;
        code.definitionsByGuid[kDoorGuid] = definition;
        return *world.newObjectWithId(id, definition.group, type);
    }
};

SlotPassage passage(std::int16_t group, float y0, float x0, float y1, float x1, bool fromFirst, bool fromSecond) {
    SlotPassage part;
    // The arguments come as y then x, but the position stores x first; swapping them would put the
    // sides in the wrong tiles.
    part.first = {x0, y0, 1, group};
    part.second = {x1, y1, 1, group};
    part.fromFirst = fromFirst;
    part.fromSecond = fromSecond;
    part.group = group;
    return part;
}

std::vector<std::pair<int, int>> pairsOf(const RoomLinks& links) {
    std::vector<std::pair<int, int>> out;
    // The pairs come out in the order of the container, and the expected lists below depend on
    // that order.
    for (const auto& [room, list] : links)
        for (const auto& link : list) out.emplace_back(link.fromRoom, link.toRoom);
    return out;
}

TEST(RoomReach, WalkOverWallLinksBothWaysWithoutDoor) {
    Fixture f;
    const std::vector<WallPiece> walls{{{1, 2, 2, 0}, {2, 2, 5, 0}, 0}};
    const auto links = roomLinksFromWalls(f.world, f.code, walls, {});
    EXPECT_EQ(pairsOf(links), (std::vector<std::pair<int, int>>{{0, 3}, {3, 0}}));
    // Door 0 means that the link crosses a wall piece and needs no door object.
    EXPECT_EQ(links.at(3)[0].door, 0);
    // The wall's nodes are on level 0, but the link's sides count from 1.
    EXPECT_EQ(links.at(3)[0].sideA.level, 1);
    EXPECT_EQ(reachableRooms(links, f.world, 3, {}), (std::set<std::int16_t>{0, 3}));
    // A start that is not a room on the map gives an empty set, not a set with the start in it.
    EXPECT_TRUE(reachableRooms(links, f.world, -1, {}).empty());
    EXPECT_TRUE(reachableRooms(links, f.world, 7, {}).empty());
    EXPECT_EQ(reachableRooms(roomLinksFromWalls(f.world, f.code, {}, {}), f.world, 3, {}), (std::set<std::int16_t>{3}));
}

TEST(RoomReach, DoorLinksFollowPassableSidesAndTwoWayRules) {
    struct Case {
        const char* what;
        std::uint16_t wordTen;
        std::int16_t data13;
        bool fromFirst, fromSecond;
        std::vector<std::pair<int, int>> expected;
    };
    // The first side, at (3.5, 3.5), is in room 3 and the second, at (0.5, 0.5), in the yard.
    // fromFirst alone therefore gives 3 to 0, unless bit 0x10 or a zero in word ten opens both
    // directions.
    const Case cases[] = {
        {"one way", 1, 0, true, false, {{3, 0}}},
        {"one way back", 1, 0, false, true, {{0, 3}}},
        {"two-way door flag", 1, 0x10, true, false, {{0, 3}, {3, 0}}},
        {"word ten zero", 0, 0, false, true, {{0, 3}, {3, 0}}},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto& door = f.door(5, c.wordTen);
        door.objectData[od::placementFlags] = c.data13;
        const auto links =
            roomLinksFromWalls(f.world, f.code, {}, {passage(5, 3.5f, 3.5f, 0.5f, 0.5f, c.fromFirst, c.fromSecond)});
        EXPECT_EQ(pairsOf(links), c.expected) << c.what;
    }
    Fixture f;
    f.door(5, 1).objectData[od::room] = -1; // not in a room: no link
    EXPECT_TRUE(
        pairsOf(roomLinksFromWalls(f.world, f.code, {}, {passage(5, 3.5f, 3.5f, 0.5f, 0.5f, true, true)})).empty());
    // Takes back the -1 from above, so that the shared room of both sides is the only reason left
    // for having no link.
    f.world.object(5)->objectData[od::room] = 0; // both sides in one room: no link
    EXPECT_TRUE(
        pairsOf(roomLinksFromWalls(f.world, f.code, {}, {passage(5, 3.5f, 3.5f, 4.5f, 4.5f, true, true)})).empty());
    // The passage names object 9, which does not exist in this world, so it gives no link.
    EXPECT_TRUE(
        pairsOf(roomLinksFromWalls(f.world, f.code, {}, {passage(9, 3.5f, 3.5f, 0.5f, 0.5f, true, true)})).empty());
}

TEST(RoomReach, DoorsAskTheCallbackAndMissingDoorsBlock) {
    Fixture f;
    auto& door = f.door(5, 1);
    // With this bit set the callback decides: a false answer keeps the walk in room 3, a true one
    // lets it into the yard.
    door.objectData[od::passageFlags] = 0x04;
    const auto links = roomLinksFromWalls(f.world, f.code, {}, {passage(5, 3.5f, 3.5f, 0.5f, 0.5f, true, true)});
    EXPECT_EQ(reachableRooms(links, f.world, 3, [](const RoomLink&) { return false; }), (std::set<std::int16_t>{3}));
    EXPECT_EQ(reachableRooms(links, f.world, 3, [](const RoomLink& l) { return l.door == 5; }),
              (std::set<std::int16_t>{0, 3}));
    door.objectData[od::passageFlags] = 0;
    EXPECT_EQ(reachableRooms(links, f.world, 0, {}), (std::set<std::int16_t>{0, 3}));
    // The links stay but point to door 99, which the world does not have. Such a door blocks, so
    // only the starting room is left.
    RoomLinks missing = links;
    for (auto& [room, list] : missing)
        for (auto& link : list) link.door = 99;
    EXPECT_EQ(reachableRooms(missing, f.world, 0, {}), (std::set<std::int16_t>{0}));
}

TEST(RoomReach, ObjectRoomNeedsAPlaceAndAPassageFunction) {
    Fixture f;
    auto& door = f.door(5, 1);
    EXPECT_FALSE(objectRoom(f.world, f.code, door)); // no place
    door.x = 3 * kFixedOne;
    door.y = 3 * kFixedOne;
    door.tile = TilePlace{};
    EXPECT_FALSE(objectRoom(f.world, f.code, door)); // no function table entry 15
    // A failed attempt leaves the stored pair at -1, so the first success will still count as a
    // change.
    EXPECT_EQ(door.roomPair, (std::array<std::int16_t, 2>{-1, -1}));
}

// A door whose two sides lie half a tile to either side of it along y, at column 3.5.
SimObject& sidedDoor(Fixture& f, float y) {
    std::vector<std::uint16_t> words(80, 0);
    words[9] = 8;
    auto& d = f.code.define(0x200, 0x7F000200, words);
    slot::Entry n;
    n.flags = 0x20000; // a bone slot
    // The two slots differ only in int4, which matches the index of the bone name in the text list
    // below: 0 for door_n, 1 for door_s.
    n.int7 = 0x20000;
    n.int4 = 0;
    slot::Entry s = n;
    s.int4 = 1;
    d.kindThreeSlots = {n, s};
    f.code.texts[{0x7F000200, kSlotNameList, 0}] = "door_n";
    f.code.texts[{0x7F000200, kSlotNameList, 1}] = "door_s";
    // Sixteen entries are needed for index 15 to exist; without an action there objectRoom gives
    // no pair.
    f.code.functionTables[0x7F000200].resize(16);
    f.code.functionTables[0x7F000200][15].actionTree = 0x1000;
    // The bones sit half a tile either way along y, so a door at y 2.0 has its sides at 1.5 and
    // 2.5.
    f.world.boneOf = [](std::int16_t, const std::string& bone) -> std::optional<ModelBone> {
        if (bone == "door_n") return ModelBone{0, 0.5f, 0, 0};
        if (bone == "door_s") return ModelBone{0, -0.5f, 0, 0};
        return std::nullopt;
    };
    auto* o = f.world.newObjectWithId(9, 0, d.type);
    o->x = static_cast<std::int32_t>(3.5f * kFixedOne);
    o->y = static_cast<std::int32_t>(y * kFixedOne);
    o->tile = TilePlace{};
    return *o;
}

TEST(RoomReach, ObjectRoomPairsOnceUntilItChanges) {
    Fixture f;
    auto& door = sidedDoor(f, 2.0f); // on the square's wall: one side in the yard, one in room 3
    const auto pair = objectRoom(f.world, f.code, door);
    ASSERT_TRUE(pair);
    // Compared as sets, so the test does not fix which side comes first.
    EXPECT_EQ((std::set<std::int16_t>{(*pair)[0], (*pair)[1]}), (std::set<std::int16_t>{0, 3}));
    EXPECT_EQ(door.roomPair, *pair);
    // The result is compared with the pair stored on the door, so a second call without a move
    // reports nothing.
    EXPECT_FALSE(objectRoom(f.world, f.code, door));      // unchanged
    door.y = static_cast<std::int32_t>(3.5f * kFixedOne); // both sides inside room 3
    // The sides are now at y 3 and 4, both within the square's tile rows 2 to 4. The pair differs
    // from the stored one and is reported again.
    EXPECT_EQ(objectRoom(f.world, f.code, door), (std::array<std::int16_t, 2>{3, 3}));
    // The door's passage links the yard and room 3 through it.
    door.y = static_cast<std::int32_t>(2.0f * kFixedOne);
    // No wall pieces are passed, so both links must come from the door found in the world, and
    // they carry its id 9.
    const auto links = roomLinks(f.world, f.code, {});
    EXPECT_EQ(pairsOf(links), (std::vector<std::pair<int, int>>{{0, 3}, {3, 0}}));
    EXPECT_EQ(links.at(0)[0].door, 9);
}

} // namespace
} // namespace ts2::sim
