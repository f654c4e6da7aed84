/*
 * Checks how mapped walls become runs. buildRuns cuts walls into steps of one tile, gives a step a
 * face on both sides, and chains the faces into walls that link to a previous and a next one. The
 * keys list runs beside the walls, index for index, and says which tile side a face looks into;
 * from that follow its room and the floor quarter it stands on. Later tests cover the size limits,
 * the links between levels, and wallMap, which makes the input list from a lot's wall graph.
 */
#include "scene/wall_runs.hpp"

#include "diagnostics/log.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <vector>

namespace {

using namespace ts2::scene::wallruns;
namespace lotrecords = ts2::lotrecords;

std::size_t segmentCount(const Runs& runs) {
    std::size_t n = 0;
    for (const Wall& wall : runs.walls) n += wall.segments.size();
    return n;
}

std::string recentLog() {
    // The string takes the length that copyRecentLines returns, so it doesn't depend on a
    // terminating zero in the buffer. Callers search the text for a message, since other lines may
    // stand around it.
    std::vector<char> buffer(ts2::log::kRecentLinesBufferSize);
    return std::string(buffer.data(), ts2::log::copyRecentLines(buffer.data(), buffer.size()));
}

// Every face of a wall looks into the wall's room.
void expectOneRoomPerWall(const Runs& runs, const RoomLookup& roomAt) {
    for (std::size_t w = 0; w < runs.walls.size(); ++w)
        for (const Key& key : runs.keys[w]) EXPECT_EQ(roomOf(key, roomAt), runs.walls[w].room) << "wall " << w;
}

TEST(WallRuns, UnitSegmentsAreKeptOnce) {
    // A MappedWall reads level, x0, y0, x1, y1, type. The wall from (1, 2) to (4, 2) has 3 steps
    // and so 6 faces.
    const std::vector<MappedWall> once{{0, 1, 2, 4, 2, 1}};
    // The same wall in reverse, plus its middle step from (2, 2) to (3, 2), adds nothing: a step
    // is a duplicate whichever way it is drawn.
    const std::vector<MappedWall> twice{{0, 1, 2, 4, 2, 1}, {0, 4, 2, 1, 2, 1}, {0, 2, 2, 3, 2, 1}};
    EXPECT_EQ(segmentCount(buildRuns(once, {}, {})), 6u);
    EXPECT_EQ(segmentCount(buildRuns(twice, {}, {})), 6u);
    // Zero length and off-angle walls are left out silently.
    EXPECT_EQ(segmentCount(buildRuns({{0, 1, 1, 1, 1, 1}, {0, 0, 0, 2, 1, 1}}, {}, {})), 0u);
}

TEST(WallRuns, FreeStandingWallHasTwoFaces) {
    const Runs runs = buildRuns({{0, 0, 0, 3, 0, 1}}, {}, {});
    ASSERT_EQ(runs.walls.size(), 2u);
    EXPECT_TRUE(runs.complete);
    // With no other wall to turn into, the run goes round the ends: the front leads to the back
    // and the back to the front, so each is the other's previous and next.
    EXPECT_EQ(runs.walls[0].previous, 1);
    EXPECT_EQ(runs.walls[0].next, 1);
    EXPECT_EQ(runs.walls[1].previous, 0);
    EXPECT_EQ(runs.walls[1].next, 0);
    EXPECT_EQ(runs.walls[0].angle, 0.0f);
    EXPECT_FLOAT_EQ(runs.walls[1].angle, 3.14159265f);
    ASSERT_EQ(runs.keys[0].size(), 3u);
    // Walking towards greater x, a face looks into the tile row at y - 1, hence tile (0, -1). The
    // back is walked from x = 3 down to 0, so its first key is tile (2, 0) and its first segment
    // starts at 3.
    EXPECT_EQ(runs.keys[0][0], (Key{0, -1, 0, 4, 0}));
    EXPECT_EQ(runs.keys[1][0], (Key{2, 0, 0, 1, 0}));
    EXPECT_EQ(runs.walls[1].segments[0].x0, 3.0f);
    EXPECT_EQ(runs.walls[0].segments[0].above, -1);
}

TEST(WallRuns, ClosedRoomGivesInnerAndOuterRings) {
    const std::vector<MappedWall> square{
        {0, 0, 0, 2, 0, 1}, {0, 2, 0, 2, 2, 1}, {0, 2, 2, 0, 2, 1}, {0, 0, 2, 0, 0, 1}};
    const RoomLookup roomAt = [](std::int32_t, float x, float y) -> std::int16_t {
        return x > 0 && x < 2 && y > 0 && y < 2 ? 1 : 0;
    };
    const Runs runs = buildRuns(square, roomAt, {});
    ASSERT_EQ(runs.walls.size(), 8u);
    int inside = 0;
    for (std::size_t w = 0; w < 8; ++w) {
        const Wall& wall = runs.walls[w];
        EXPECT_EQ(wall.segments.size(), 2u);
        // Walls 0 to 3 form one ring and 4 to 7 the other, and links wrap inside a ring. For w = 7
        // the base is 4, so next is 4 + (3 + 1) % 4 = 4 and previous is 4 + (3 + 3) % 4 = 6.
        const std::size_t ring = w < 4 ? 0 : 4;
        EXPECT_EQ(std::size_t(wall.next), ring + (w - ring + 1) % 4);
        EXPECT_EQ(std::size_t(wall.previous), ring + (w - ring + 3) % 4);
        inside += wall.room;
        // Each ring starts at a corner: a wall's first segment begins where the one before it ended.
        const Segment& last = runs.walls[std::size_t(wall.previous)].segments.back();
        EXPECT_EQ(wall.segments.front().x0, last.x1);
        EXPECT_EQ(wall.segments.front().y0, last.y1);
    }
    // The lookup gives 1 inside and 0 outside, so the sum counts the inner walls. Which of the two
    // rings comes first is left open.
    EXPECT_EQ(inside, 4);
    EXPECT_EQ(runs.walls[0].room, runs.walls[3].room);
    expectOneRoomPerWall(runs, roomAt);
}

TEST(WallRuns, JunctionsFollowOneRoom) {
    // A wall along y = 2 with a partition going down from its middle: two rooms below, outside above.
    const std::vector<MappedWall> walls{
        {0, 0, 2, 4, 2, 1}, {0, 2, 2, 2, 4, 1}, {0, 0, 4, 4, 4, 1}, {0, 0, 2, 0, 4, 1}, {0, 4, 2, 4, 4, 1}};
    const RoomLookup roomAt = [](std::int32_t, float x, float y) -> std::int16_t {
        if (y < 2 || y > 4 || x < 0 || x > 4) return 0;
        return x < 2 ? 1 : 2;
    };
    const Runs runs = buildRuns(walls, roomAt, {});
    // 4 + 2 + 4 + 2 + 2 = 14 steps, with two faces each.
    EXPECT_EQ(segmentCount(runs), 28u);
    expectOneRoomPerWall(runs, roomAt);
    std::map<int, int> wallsPerRoom;
    for (const Wall& wall : runs.walls) ++wallsPerRoom[wall.room];
    // The outside keeps 4 walls although the partition meets two of them at their middle: it joins
    // from the other side, so the outer faces run straight on.
    EXPECT_EQ(wallsPerRoom, (std::map<int, int>{{0, 4}, {1, 4}, {2, 4}}));
}

TEST(WallRuns, KeysOfUnitSegments) {
    // A key holds tile x, tile y, level, side and half. Quarters is a bit mask of the tile's four
    // quarters: a straight side covers one bit, a diagonal two, and turning a diagonal round gives
    // the other two, as 6 and 9 or 12 and 3 show.
    const struct {
        int x0, y0, x1, y1;
        Key key;
        std::uint32_t quarters;
    } cases[] = {
        {3, 5, 3, 6, {3, 5, 2, 2, 0}, 1},   {3, 6, 3, 5, {2, 5, 2, 8, 0}, 4},  {3, 5, 4, 5, {3, 4, 2, 4, 0}, 2},
        {4, 5, 3, 5, {3, 5, 2, 1, 0}, 8},   {4, 5, 3, 6, {3, 5, 2, 16, 4}, 6}, {3, 6, 4, 5, {3, 5, 2, 16, 2}, 9},
        {3, 5, 4, 6, {3, 5, 2, 32, 1}, 12}, {4, 6, 3, 5, {3, 5, 2, 32, 3}, 3},
    };
    for (const auto& c : cases) {
        const Key key = keyOf(2, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(key, c.key) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
        EXPECT_EQ(key.quarters(), c.quarters) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
    EXPECT_EQ((Key{0, 0, 0, 64, 0}).quarters(), 0u);
    // The sample point lies a third of a tile from the tile's centre towards the face, so it falls
    // inside the room and not on the wall line.
    EXPECT_EQ(samplePoint({3, 5, 0, 2, 0}), (std::array<float, 2>{3.5f - 0.33333334f, 5.5f}));
    EXPECT_EQ(samplePoint({3, 5, 0, 16, 2}), (std::array<float, 2>{3.5f - 0.33333334f, 5.5f - 0.33333334f}));
    EXPECT_EQ(roomOf({3, 5, 0, 2, 0}, {}), 0);

    const Runs diagonal = buildRuns({{0, 0, 0, 2, 2, 1}}, {}, {});
    ASSERT_EQ(diagonal.walls.size(), 2u);
    EXPECT_EQ(diagonal.walls[0].diagonal, 1);
    EXPECT_EQ(diagonal.keys[0][0].side, 32);
    EXPECT_EQ(diagonal.keys[0][0].half, 1);
    EXPECT_EQ(diagonal.keys[1][0].half, 3);
}

TEST(WallRuns, WallsPastTheLimitsAreLeftOut) {
    // Level 64 and coordinate 256 are still accepted, 65 and 257 are not. Walls skipped for this
    // leave complete true; a full list is what clears it below.
    const Runs far = buildRuns({{65, 0, 0, 1, 0, 1}, {0, 256, 0, 257, 0, 1}, {-65, 0, 0, 1, 0, 1}}, {}, {});
    EXPECT_TRUE(far.walls.empty());
    EXPECT_TRUE(far.complete);
    EXPECT_NE(recentLog().find("wall runs: a wall past 256 tiles or 64 levels is left out"), std::string::npos);
    EXPECT_EQ(buildRuns({{64, 255, 0, 256, 0, 1}, {-64, 0, 0, 0, 1, 1}}, {}, {}).walls.size(), 4u);

    // 2048 unit steps fill the list exactly; one more stops it.
    std::vector<MappedWall> many;
    for (int level = 0; level < 8; ++level) many.push_back({level, 0, 0, 256, 0, 1});
    EXPECT_TRUE(buildRuns(many, {}, {}).complete);
    many.push_back({8, 0, 0, 0, 1, 1});
    const Runs full = buildRuns(many, {}, {});
    EXPECT_FALSE(full.complete);
    EXPECT_EQ(segmentCount(full), kUnitSegmentLimit);
}

ts2::content::Lot lotWithFloor() {
    ts2::content::Lot lot;
    lotrecords::LevelGrid grid;
    grid.sizeX = 4;
    grid.sizeY = 4;
    grid.levelCount = 2;
    grid.bytesPerCell = 8;
    // resize fills the new bytes with zero, which means no floor, so a test covers just the
    // quarters it needs. A cell has two bytes for each quarter.
    grid.cells.resize(2 * 4 * 4 * 8);
    lot.levelGrids[0] = grid;
    return lot;
}

void cover(ts2::content::Lot& lot, int level, int x, int y, std::size_t quarter) {
    lot.levelGrids[0].mutableCell(level, x, y)[quarter * 2] = std::byte{1};
}

TEST(WallRuns, FacesLinkThroughOpenFloors) {
    const std::vector<MappedWall> stacked{{0, 1, 1, 2, 1, 1}, {1, 1, 1, 2, 1, 1}, {-1, 1, 1, 2, 1, 1}};
    ts2::content::Lot lot = lotWithFloor();
    // A face with side 4 has the quarters mask 2, which is bit 1, so quarter 1 blocks it. The face
    // with side 1 has mask 8 and is blocked by quarter 3 further down.
    cover(lot, 1, 1, 0, 1); // under the face of tile (1, 0) on level 1
    const Runs runs = buildRuns(stacked, {}, floorSolidOf(lot));
    // Two faces a level, each a wall of one segment.
    ASSERT_EQ(runs.walls.size(), 6u);
    std::map<std::pair<int, int>, const Segment*> faces; // (level, side)
    for (std::size_t w = 0; w < 6; ++w) faces[{runs.walls[w].level, runs.keys[w][0].side}] = &runs.walls[w].segments[0];
    const auto link = [&](int level, int side) { return faces.at({level, side}); };
    EXPECT_EQ(link(1, 4)->below, -1); // covered
    EXPECT_NE(link(1, 1)->below, -1); // open
    EXPECT_EQ(link(0, 4)->above, -1);
    EXPECT_NE(link(0, 1)->above, -1);
    EXPECT_EQ(link(0, 4)->below, -1); // level 0 never links down
    EXPECT_EQ(link(-1, 4)->above, -1);
    // A link packs two indexes: the wall in the low 32 bits, the segment within it in the high 32.
    // -1 means no link, so test for that before unpacking.
    const std::int64_t up = link(0, 1)->above;
    EXPECT_EQ(&runs.walls[std::size_t(up & 0xFFFFFFFF)].segments[std::size_t(up >> 32)], link(1, 1));

    cover(lot, 1, 1, 1, 3);
    const Runs covered = buildRuns(stacked, {}, floorSolidOf(lot));
    for (const Wall& wall : covered.walls) {
        if (wall.level == 1) {
            EXPECT_EQ(wall.segments[0].below, -1);
        }
    }
    // Without a floor test every link is made; without a floor grid only level 0 is solid.
    for (const Wall& wall : buildRuns(stacked, {}, {}).walls)
        EXPECT_NE(wall.segments[0].above + wall.segments[0].below, -2);
    const FloorSolid bare = floorSolidOf(ts2::content::Lot{});
    EXPECT_TRUE(bare(0, Key{}));
    EXPECT_FALSE(bare(1, Key{1, 0, 1, 4, 0}));
}

TEST(WallRuns, WallMapOfALot) {
    ts2::content::Lot lot;
    EXPECT_TRUE(wallMap(lot, {}).empty());
    lotrecords::WallGraph graph;
    // Node 1 appears twice and the first entry counts: the wall starts at (0, 0), not (9, 9).
    graph.nodes = {{1, 0, 0, 0}, {2, 3, 0, 0}, {1, 9, 9, 0}, {3, 3, 0, 1}, {4, 0.5f, 0, 0}, {5, 257, 0, 0}};
    graph.walls = {{10, 1, 0, 2, 0}, {11, 1, 0, 3, 0}, {12, 2, 0, 9, 0}, {13, 1, 0, 2, 0},
                   {14, 4, 0, 2, 0}, {15, 2, 0, 5, 0}, {16, 2, 0, 1, 0}};
    lot.wallGraph = graph;
    // Wall 10 has two types, and here the last one, 2, wins. Wall 16 runs from node 2 to node 1
    // and keeps that direction in the result.
    lot.wallLayer = {{10, 1}, {11, 1}, {12, 1}, {14, 1}, {15, 1}, {16, 7}, {10, 2}};
    // 11: levels differ; 12: no node 9; 13: no type; 14: half a tile; 15: past 256.
    EXPECT_EQ(wallMap(lot, {}), (std::vector<MappedWall>{{0, 0, 0, 3, 0, 2}, {0, 3, 0, 0, 0, 7}}));
    EXPECT_EQ(wallMap(lot, [](std::int32_t type) { return type != 7; }), (std::vector<MappedWall>{{0, 0, 0, 3, 0, 2}}));
}

} // namespace
