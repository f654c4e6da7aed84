/*
 * Checks how light is gathered per room and turned into lighting for what stands in it. Floors,
 * walls and portals add weighted colours to six directional faces, which roomOf averages and
 * roomLightOfKind turns into an ambient colour and directional lights. Faces 0 and 1 look along +x
 * and -x, face 3 towards -y, and faces 4 and 5 up and down. The gathering test runs on a tiny
 * hand-built lot with stub lookups, so each expected sum can be worked out by hand.
 */
#include "scene/room_light.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace ts2::scene::lotlighting;

TEST(RoomLight, UnlitRooms) {
    const Color grey{0.2f, 0.2f, 0.2f};
    const RoomSettings kind;
    // A sum without any weight has nothing to average, so each face falls back to the given grey
    // and the room counts as fully unlit.
    const Room dark = roomOf(RoomLightSum{}, grey, 0.5f, true, kind, kind, kind);
    EXPECT_EQ(dark.unlitAmount, 1.0f);
    for (const Color& face : dark.faces) EXPECT_EQ(face, grey);
    EXPECT_EQ(roomOf(RoomLightSum{}, {0, 0, 0}, 0.5f, false, kind, kind, kind).unlitAmount, 0.0f);

    Faces faces{};
    faces[4] = {0.3f, 0.1f, -0.4f};
    // With a threshold of 0 the lit flag decides. Otherwise the largest absolute channel of each
    // face is averaged over all six, here 0.4 / 6, and compared with the threshold: at twice that
    // value the room is half unlit, and at 0.01 it is fully lit.
    const struct {
        float threshold;
        bool lit;
        float amount;
    } cases[] = {{0, true, 0}, {0, false, 1}, {-1, false, 1}, {0.4f / 6 * 2, true, 0.5f}, {0.01f, true, 0}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(unlitAmount(faces, grey, c.threshold, c.lit), c.amount) << c.threshold << " " << c.lit;
}

TEST(RoomLight, KindsOfRoomLight) {
    Faces faces{};
    faces[0] = {1, 1, 1};
    faces[3] = {0.5f, 0.5f, 0.5f};
    faces[4] = {0.25f, 0.25f, 0.25f};
    RoomSettings s;
    s.roomOverallStrength = 1;
    s.roomSideStrength = 1;
    s.roomSideCrossover = 0;
    s.roomBounceStrength = 1;
    s.roomBounceCrossover = 0;
    s.roomSideSlope = 0.5f;
    s.roomDirectionalBoost = 2;
    const auto four = roomLightOfKind(faces, s);
    ASSERT_TRUE(four);
    // Faces left at zero count in the mean too: 1.75 / 6 is about 0.292.
    const float mean = (1 + 0.5f + 0.25f) * 0.16666667f;
    EXPECT_FLOAT_EQ(four->ambient[0], mean);
    ASSERT_EQ(four->lights.size(), 2u);
    // Each light carries what its face has beyond the mean, times the boost: (1 - 0.292) x 2 is
    // about 1.417. The side slope of 0.5 becomes the downward part of its direction.
    EXPECT_FLOAT_EQ(four->lights[0].color[0], (1 - mean) * 2);
    EXPECT_EQ(four->lights[0].direction, (std::array<float, 3>{1, 0, -0.5f}));
    // Faces 1 and 2 fall to -mean, brighter than face 3 by absolute value: the first of them wins.
    EXPECT_EQ(four->lights[1].direction, (std::array<float, 3>{-1, 0, -0.5f}));
    EXPECT_FLOAT_EQ(four->lights[1].color[0], -mean * 2);
    EXPECT_EQ(four->specular, 0.8f);
    EXPECT_FALSE(four->lightMapMix);

    s.roomLightingType = 2;
    EXPECT_TRUE(roomLightOfKind(faces, s)->lights.empty());
    s.roomLightingType = 5;
    s.roomFromLightMapMix = 0.5f;
    // The mean drops to about -0.208, so face 5 differs from it by about 2.79, more than face 0
    // with 1.21. By absolute value it therefore comes first.
    faces[5] = {-3, -3, -3};
    const auto five = roomLightOfKind(faces, s);
    ASSERT_EQ(five->lights.size(), 3u);
    EXPECT_EQ(five->lights[0].direction, (std::array<float, 3>{0, 0, -1})); // the vertical faces compete
    EXPECT_TRUE(five->lightMapMix);
    for (const int type : {1, 9}) {
        s.roomLightingType = type;
        EXPECT_FALSE(roomLightOfKind(faces, s));
    }
}

// Builds one tile with two covered quarters and three walls, holding an unnamed covering, a wall
// repeated in reverse and a wall running far off the lot, so that the gathering has something to
// skip.
ts2::content::Lot lotWithRoom() {
    ts2::content::Lot lot;
    ts2::lotrecords::LevelGrid grid;
    grid.sizeX = 1;
    grid.sizeY = 1;
    grid.levelCount = 1;
    grid.bytesPerCell = 8;
    grid.cells = std::vector<std::byte>(8);
    // Each of the four quarters takes two of the cell's eight bytes, so quarter 1 starts at byte
    // 2.
    grid.cells[0] = std::byte{7}; // quarter 0: covering 7
    grid.cells[2] = std::byte{9}; // quarter 1: covering 9, which has no name
    lot.levelGrids[0] = grid;
    lot.floorPatternMap[7] = {"tile", 1};
    lot.wallPatternMap[3] = {"paint", 1};
    ts2::lotrecords::WallGraph graph;
    graph.nodes = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 5000, 0, 0}};
    // Wall 11 joins the same nodes as wall 10 the other way round, and wall 12 runs to the node at
    // x = 5000.
    graph.walls = {{10, 1, 0, 2, 0}, {11, 2, 0, 1, 0}, {12, 1, 0, 3, 0}};
    lot.wallGraph = graph;
    lot.wallLayer = {{10, 0, 3, 3}, {11, 0, 3, 3}, {12, 0, 3, 3}};
    return lot;
}

TEST(RoomLight, GatheringFloorsWallsAndPortals) {
    const ts2::content::Lot lot = lotWithRoom();
    RoomLookups lookups;
    lookups.quarterRoom = [](std::int32_t, std::int32_t, std::int32_t, std::int32_t) -> std::int16_t { return 1; };
    lookups.floorLight = [](std::int32_t, float, float) { return Color{2, 2, 2}; };
    // Just one side of a wall belongs to room 1. The other reports 0, which must not create an
    // entry of its own.
    lookups.wallRoom = [](const ts2::scene::wallruns::Key& key) -> std::int16_t { return key.side == 4 ? 1 : 0; };
    lookups.wallLight = [](const ts2::scene::wallruns::Key&) { return Color{1, 1, 1}; };
    lookups.coveringColor = [](bool isFloor, const std::string&) -> std::optional<Color> {
        if (isFloor) return Color{1, 0, 0};
        return std::nullopt;
    };
    // The first portal has no direction and the second belongs to room 0, so neither may add
    // light. The third faces +x and -y and feeds faces 0 and 3.
    const std::vector<PortalSummary> portals{{1, 0, 0, {5, 5, 5}}, {0, 1, 0, {5, 5, 5}}, {2, 0.6f, -0.8f, {1, 1, 1}}};
    const auto rooms = gatherRoomLight(lot, lookups, portals, 0.5f, 0.5f, 0.75f);
    ASSERT_EQ(rooms.size(), 2u);
    const RoomLightSum& room = rooms.at(1);
    // One named floor quarter: light 2 x 0.25, tinted red at saturation 0.5.
    EXPECT_EQ(room.sums[4], (Color{0.5f, 0.25f, 0.25f}));
    EXPECT_EQ(room.sums[5], (Color{0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(room.weights[4], 1.0f);
    // One wall face along +x looks towards -y: grey paint tints 0.5 to 0.375; the duplicate and the
    // wall out at 5000 add nothing.
    EXPECT_EQ(room.sums[3], (Color{0.375f, 0.375f, 0.375f}));
    EXPECT_EQ(room.weights[3], 1.0f);
    EXPECT_EQ(room.weights[0] + room.weights[1] + room.weights[2], 0.0f);
    const RoomLightSum& lit = rooms.at(2);
    // A portal's light is scaled by the last argument, 0.75, and by each part of its direction:
    // 0.45 on face 0 and 0.6 on face 3.
    EXPECT_FLOAT_EQ(lit.sums[0][0], 0.75f * 0.6f);
    EXPECT_FLOAT_EQ(lit.sums[3][0], 0.75f * 0.8f);
    EXPECT_FLOAT_EQ(lit.weights[3], 0.8f);

    const Room averaged = roomOf(room, {0, 0, 0}, 0, true, {}, {}, {});
    // The weight here is 1, so averaging leaves the sum unchanged.
    EXPECT_EQ(averaged.faces[4], (Color{0.5f, 0.25f, 0.25f}));
    EXPECT_TRUE(averaged.forObjects);
    // Without lookups no surface can be assigned to a room, so the result is empty although the
    // lot has floors and walls.
    EXPECT_TRUE(gatherRoomLight(lot, RoomLookups{}, {}, 0.5f, 1, 1).empty());
}

} // namespace
