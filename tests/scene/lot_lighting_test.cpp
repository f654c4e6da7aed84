/*
 * Runs the whole lot lighting computation on a small made-up lot and checks the light on floors,
 * walls and rooms. boxLot builds the lot, inputsFor adds the room lookups and one lamp, and
 * settingsOf supplies the ambient values; a test changes one of these and calls compute. Most
 * checks are bounds or comparisons between two runs, while digestOf folds a result into one number
 * where runs must agree to the bit. Later tests cover limits on levels and rooms, damaged lots,
 * and the helpers for floor stops and the margin around a lot.
 */
#include "scene/lot_lighting.hpp"

#include "diagnostics/log.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace ts2::scene;
using lotlighting::compute;
using lotlighting::Inputs;
using lotlighting::Result;
using lotlighting::Settings;

// The returned count sets the string's length, so the unused rest of the buffer stays out of the
// text that is searched.
std::string recentLog() {
    std::vector<char> buffer(ts2::log::kRecentLinesBufferSize);
    return std::string(buffer.data(), ts2::log::copyRecentLines(buffer.data(), buffer.size()));
}

// A lot of `size` tiles a side and `levels` levels, floored on every level, with a box of walls
// from (1, 1) to (5, 5) on level 0: room 1 inside.
ts2::content::Lot boxLot(std::uint32_t size = 8, std::uint32_t levels = 2) {
    ts2::content::Lot lot;
    ts2::lotrecords::LevelGrid floors;
    floors.sizeX = floors.sizeY = size;
    floors.levelCount = levels;
    floors.bytesPerCell = 8;
    floors.cells.assign(std::size_t(size) * size * levels * 8, std::byte{0});
    // Each cell's eight bytes become four pairs of 1, 0. Read as little-endian 16-bit numbers,
    // each pair is 1, the key entered in floorPatternMap below.
    for (std::size_t i = 0; i < floors.cells.size(); i += 2) floors.cells[i] = std::byte{1};
    lot.levelGrids[0] = floors;
    // The copy keeps the size and level count, but this grid has one byte per quarter tile, so
    // both the cell width and the byte array must be set anew to agree.
    ts2::lotrecords::LevelGrid quarters = floors;
    quarters.bytesPerCell = 4;
    quarters.cells.assign(std::size_t(size) * size * levels * 4, std::byte{1});
    lot.levelGrids[21] = quarters;
    lot.floorPatternMap[1] = {"floor", 1};
    lot.wallPatternMap[1] = {"wall", 1};
    ts2::lotrecords::WallGraph graph;
    graph.nodes = {{1, 1, 1, 0}, {2, 5, 1, 0}, {3, 5, 5, 0}, {4, 1, 5, 0}};
    // The walls run from node to node and close the ring 1, 2, 3, 4, 1. Their ids 10 to 13 must
    // match the wallLayer entries added below.
    graph.walls = {{10, 1, 0, 2, 0}, {11, 2, 0, 3, 0}, {12, 3, 0, 4, 0}, {13, 4, 0, 1, 0}};
    lot.wallGraph = graph;
    for (std::int32_t id = 10; id <= 13; ++id) lot.wallLayer.push_back({id, 1, 1, 1});
    return lot;
}

// The comparisons are strict, so a point on a wall line, such as (1, 3), belongs to the outside,
// room 0. Levels above 0 have no rooms.
std::int16_t boxRoom(std::int32_t level, float x, float y) {
    return level == 0 && x > 1 && x < 5 && y > 1 && y < 5 ? 1 : 0;
}

// The result keeps a pointer to the lot, so the lot must outlive it; the tests hold the lot in a
// local for that reason. quarterRoom ignores the quarter and asks for the tile's centre: tile (1,
// 1) is looked up at (1.5, 1.5) and lies in room 1.
Inputs inputsFor(const ts2::content::Lot& lot) {
    Inputs in;
    in.lot = &lot;
    in.roomAt = boxRoom;
    in.quarterRoom = [](std::int32_t level, std::int32_t x, std::int32_t y, std::int32_t) {
        return boxRoom(level, float(x) + 0.5f, float(y) + 0.5f);
    };
    // Counts the outside as well: room 0 and room 1.
    in.roomCount = 2;
    LightSource lamp;
    lamp.color = {2, 2, 2};
    lamp.room = 1;
    lamp.minX = 2.5f;
    lamp.maxX = 3.5f;
    lamp.minY = 2.5f;
    lamp.maxY = 3.5f;
    in.lights.push_back(lamp);
    return in;
}

// Inside and outside ambient differ, 0.1 against 0.3, so a floor sample shows which side of the
// wall it was lit as.
Settings settingsOf() {
    Settings s;
    s.insideFloorAmbient = 0.1f;
    s.outsideFloorAmbient = 0.3f;
    s.insideWallAmbient = 0.1f;
    s.outsideWallAmbient = 0.3f;
    s.outdoorSampleLessAmbient = false;
    s.unlitRoomColor = {0.05f, 0.05f, 0.05f};
    s.unlitRoomThreshold = 0.2f;
    return s;
}

// One number for everything the result lights, bit by bit.
std::uint64_t digestOf(const Result& r) {
    std::uint64_t h = 1469598103934665603ull;
    // Works on bytes, so 0 and -0 count as different although they compare equal. The order of the
    // calls matters too, and the multiplication wraps as unsigned arithmetic does.
    const auto mix = [&h](const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    // Only the light arrays are mixed in, not whole cells, so padding bytes with arbitrary
    // contents cannot change the digest.
    const auto grid = [&](const LightGrid& g) {
        for (const auto& cell : g.cells)
            for (const auto& slot : cell.slots) mix(slot.light.data(), sizeof(slot.light));
    };
    for (const auto& g : r.levels) grid(g);
    grid(r.around);
    grid(r.aroundWithoutSources);
    for (const auto& wall : r.wallLight.walls)
        for (const auto& segment : wall.segments) {
            mix(segment.light.data(), sizeof(segment.light));
            mix(segment.picture.data(), sizeof(segment.picture));
        }
    for (const auto& [id, room] : r.rooms) {
        mix(&id, sizeof(id));
        mix(room.faces.data(), sizeof(room.faces));
        mix(&room.unlitAmount, sizeof(room.unlitAmount));
    }
    for (const auto& p : r.portalLights) {
        mix(&p.window.share, sizeof(float));
        mix(p.light.roomLight.data(), sizeof(p.light.roomLight));
        for (const auto& s : p.light.sources) mix(s.color.data(), sizeof(s.color));
    }
    mix(&r.complete, 1);
    return h;
}

TEST(LotLighting, ALampLightsItsRoomAndTheWallsKeepTheOutsideOut) {
    const auto lot = boxLot();
    const Result r = compute(inputsFor(lot), settingsOf());
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.firstLevel, 0);
    ASSERT_EQ(r.levels.size(), 2u);
    const auto inside = lotlighting::floorLightAt(r, 0, 3, 3);
    const auto outside = lotlighting::floorLightAt(r, 0, 0.5f, 3);
    // Twice the inside ambient would come to just 0.2, so anything over 0.5 has to come from the
    // lamp.
    EXPECT_GT(inside[0], 0.5f);
    // Just outside the wall the outside ambient stands (sampled twice, as the floor light is).
    EXPECT_NEAR(outside[0], 2 * 0.3f, 1e-5f);
    EXPECT_EQ(lotlighting::roomInLevel(r, 0, 3, 3), 1);
    EXPECT_EQ(lotlighting::roomInLevel(r, 0, 0.5f, 3), 0);
    // A level the result does not have answers 0, the same as the outside.
    EXPECT_EQ(lotlighting::roomInLevel(r, 5, 3, 3), 0);
    ASSERT_EQ(r.rooms.count(1), 1u);
    EXPECT_EQ(r.rooms.at(1).unlitAmount, 0.0f);
    EXPECT_GT(r.rooms.at(1).faces[4][0], 0.0f);
    EXPECT_FALSE(r.wallRuns.walls.empty());
    // Every wall run has its light entry, so the two lists are of equal length.
    EXPECT_EQ(r.wallLight.walls.size(), r.wallRuns.walls.size());
    EXPECT_TRUE(r.portalLights.empty());
    // A lot of 8 tiles: a margin of 16 around it.
    EXPECT_EQ(r.around.width, 8 + 32);
    EXPECT_TRUE(r.aroundWithoutSources.valid());
}

TEST(LotLighting, AnUnlitRoomTakesTheUnlitColour) {
    const auto lot = boxLot();
    Inputs in = inputsFor(lot);
    in.lights.clear();
    // No lookup ever returns room 2, yet a room below roomCount still gets an entry. With nothing
    // to light it, it is wholly unlit and shows the plain unlit colour, 0.05.
    in.roomCount = 3; // room 2 has no floor or wall at all
    const Result r = compute(in, settingsOf());
    ASSERT_EQ(r.rooms.count(2), 1u);
    EXPECT_EQ(r.rooms.at(2).unlitAmount, 1.0f);
    EXPECT_NEAR(r.rooms.at(2).faces[0][0], 0.05f, 1e-6f);
    // Room 1 has lost its lamp but still has floors and walls, so the check asks only for some
    // share of the unlit colour.
    EXPECT_GT(r.rooms.at(1).unlitAmount, 0.0f);
}

TEST(LotLighting, AWindowAddsToItsRoomAlongItsNormal) {
    const auto lot = boxLot();
    Inputs in = inputsFor(lot);
    Settings s = settingsOf();
    s.sunColor = {1, 1, 1};
    s.sunIntensity = 1;
    s.sunDirection = {0, 1, 0};
    s.skylightColor = {0.3f, 0.3f, 0.3f};
    s.insidePortals = {1, 1, 1, 1};
    s.insidePortalSpills = {1, 1, 1, 1};
    // Taken before the portal is added but with the same sun, skylight and lamp, so the difference
    // between the two runs is the window's alone.
    const Result without = compute(in, s);
    portalrecords::PortalRecord window;
    window.fromRoom = 0;
    window.window.toRoom = 1;
    window.window.segment = {3, 1, 2, 1}; // on the wall y = 1, lit towards +y
    window.window.normal = {0, 1};
    window.window.intensity = 1;
    window.window.diffusion.color = {1, 1, 1};
    window.window.diffusion.room = 1;
    // The diffusion area is the one tile just inside the window, x from 2 to 3 and y from 1 to 2,
    // in the room the light enters.
    window.window.diffusion.minX = 2;
    window.window.diffusion.maxX = 3;
    window.window.diffusion.minY = 1;
    window.window.diffusion.maxY = 2;
    in.portals.push_back(window);
    const Result with = compute(in, s);
    ASSERT_EQ(with.portalLights.size(), 1u);
    EXPECT_TRUE(with.portalLights[0].lit);
    EXPECT_EQ(with.portalLights[0].room, 1);
    EXPECT_FALSE(with.portalLights[0].light.sources.empty());
    // The window's light travels along +y into the room: that face gains.
    EXPECT_GT(with.rooms.at(1).faces[2][0], without.rooms.at(1).faces[2][0] + 0.1f);
}

// The runs share one lot, one Inputs and one Settings by reference, so compute must neither change
// them nor depend on state left by another run. A sum whose order depended on thread timing would
// already alter the last bits and fail here.
TEST(LotLighting, TheSameLotGivesTheSameBitsOnAnyThread) {
    const auto lot = boxLot(16, 2);
    const Inputs in = inputsFor(lot);
    const Settings s = settingsOf();
    const std::uint64_t first = digestOf(compute(in, s));
    EXPECT_EQ(digestOf(compute(in, s)), first);
    // launch::async forces real concurrency; the default policy could put off each run until get.
    // The vector is declared after the data the lambdas refer to, so on an early exit its futures
    // are destroyed first and wait for their threads.
    std::vector<std::future<std::uint64_t>> runs;
    for (int i = 0; i < 8; ++i)
        runs.push_back(std::async(std::launch::async, [&] { return digestOf(compute(in, s)); }));
    for (auto& run : runs) EXPECT_EQ(run.get(), first);
}

TEST(LotLighting, LevelsAndRooms) {
    // Inputs without a lot, and below a lot without grids, give no levels. Having nothing to light
    // still counts as complete.
    EXPECT_EQ(compute(Inputs{}, Settings{}).levels.size(), 0u);
    EXPECT_TRUE(compute(Inputs{}, Settings{}).complete);
    ts2::content::Lot bare;
    Inputs in;
    in.lot = &bare;
    EXPECT_TRUE(compute(in, Settings{}).levels.empty());

    // Twenty levels, level 0 at index 2: levels -2 .. 13 lit.
    auto tall = boxLot(4, 20);
    // The grid's first level is now -2, so its twenty levels run to 17 and the sixteen lit ones
    // end at 13. The walls go because a box reaching to 5 does not fit a lot 4 tiles wide.
    tall.wallGraph->lowestLevel = -2;
    tall.wallGraph->nodes.clear();
    tall.wallGraph->walls.clear();
    in = Inputs{};
    in.lot = &tall;
    in.roomCount = 5000;
    const Result r = compute(in, Settings{});
    EXPECT_EQ(r.firstLevel, -2);
    EXPECT_EQ(r.levels.size(), 16u);
    EXPECT_NE(recentLog().find("lot lighting: levels past 16 are left unlit"), std::string::npos);
    // 4095 entries ending at id 4095 match ids 1 to 4095, with none for room 0, although roomCount
    // asks for 5000.
    EXPECT_EQ(r.rooms.size(), 4095u); // empty rooms below 4096 only
    EXPECT_EQ(r.rooms.rbegin()->first, 4095);
}

// Each case damages a fresh lot in one way. Compute has to return, and the room light it gives
// must be finite; whether the result is complete is not asked, since a lot may be lit in part.
TEST(LotLighting, BadLotsAreLitAsFarAsTheyGo) {
    struct Case {
        const char* name;
        void (*spoil)(ts2::content::Lot&);
    };
    const Case cases[] = {
        {"a wall at NaN", [](ts2::content::Lot& l) { l.wallGraph->nodes[0].x = NAN; }},
        {"a wall at 5000", [](ts2::content::Lot& l) { l.wallGraph->nodes[1].x = 5000; }},
        {"a wall on level 65",
         [](ts2::content::Lot& l) {
             // All four nodes move together, so the walls still join nodes on one level.
             for (auto& n : l.wallGraph->nodes) n.level = 65;
         }},
        {"257 tiles",
         [](ts2::content::Lot& l) {
             l.levelGrids[0].sizeX = 257;
             // The byte array grows with the width, 257 by 8 tiles on 2 levels at 8 bytes, so the
             // size limit is what gets tested and not a grid with too few bytes.
             l.levelGrids[0].cells.resize(std::size_t(257) * 8 * 2 * 8);
         }},
        {"a wall of 4097 unit segments",
         [](ts2::content::Lot& l) {
             // Fresh ids keep the long wall apart from the box, and it needs its own wallLayer
             // entry like the others.
             l.wallGraph->nodes.push_back({9, 0, 0, 0});
             l.wallGraph->nodes.push_back({10, 4097, 0, 0});
             l.wallGraph->walls.push_back({20, 9, 0, 10, 0});
             l.wallLayer.push_back({20, 1, 1, 1});
         }},
    };
    for (const auto& c : cases) {
        auto lot = boxLot();
        c.spoil(lot);
        const Result r = compute(inputsFor(lot), settingsOf());
        for (const auto& [id, room] : r.rooms)
            for (const auto& face : room.faces)
                for (float v : face) EXPECT_TRUE(std::isfinite(v)) << c.name;
    }
}

TEST(LotLighting, FloorStopsAndMargins) {
    const auto lot = boxLot();
    const auto stops = lotlighting::FloorStops::of(lot);
    // Level 0 stops light whatever the coordinates, even with no lot behind the object. Higher
    // levels need a floor at the point, so a place off the grid, NaN or a missing level stops
    // nothing.
    EXPECT_TRUE(lotlighting::FloorStops{}(0, -5, NAN)); // the ground stops everything
    EXPECT_TRUE(stops(1, 2.25f, 3.5f));
    EXPECT_FALSE(stops(1, 4096, 1));
    EXPECT_FALSE(stops(1, NAN, 1));
    EXPECT_FALSE(stops(5, 1, 1));
    // Quarters: only quarter q of tile (1, 1) on level 1 keeps its floor.
    struct Case {
        float fx, fy;
        std::size_t quarter;
    };
    // The quarters are the triangles cut by a tile's diagonals, numbered by the edge they touch: 0
    // at low x, 1 at high y, 2 at high x, 3 at low y. The point (0.5, 0.9) is nearest the high y
    // edge and so falls in quarter 1.
    for (const Case c : {Case{0.25f, 0.5f, 0}, Case{0.75f, 0.5f, 2}, Case{0.5f, 0.9f, 1}, Case{0.5f, 0.1f, 3}}) {
        auto one = boxLot();
        // The cell is a view into the grid, so writing to it changes the lot itself.
        auto cell = one.levelGrids[21].mutableCell(1, 1, 1);
        for (std::size_t q = 0; q < 4; ++q) cell[q] = std::byte(q == c.quarter ? 1 : 0);
        const auto s = lotlighting::FloorStops::of(one);
        EXPECT_TRUE(s(1, 1 + c.fx, 1 + c.fy)) << c.quarter;
        // With the last quarter cleared as well, the same point no longer stops light, although
        // the floor pattern grid still has a floor there.
        auto other = one;
        other.levelGrids[21].mutableCell(1, 1, 1)[c.quarter] = std::byte{0};
        EXPECT_FALSE(lotlighting::FloorStops::of(other)(1, 1 + c.fx, 1 + c.fy)) << c.quarter;
    }
    // The margin is 16 tiles unless the longer side plus a margin at both ends would pass 256: for
    // 240 it is (256 - 240) / 2 = 8. An empty or oversized side gives 0.
    EXPECT_EQ(lotlighting::aroundMargin(64, 64), 16);
    EXPECT_EQ(lotlighting::aroundMargin(240, 100), 8);
    EXPECT_EQ(lotlighting::aroundMargin(256, 256), 0);
    EXPECT_EQ(lotlighting::aroundMargin(0, 5), 0);
    EXPECT_EQ(lotlighting::aroundMargin(257, 5), 0);
}

} // namespace
