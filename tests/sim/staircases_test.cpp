// Staircases tied together again from the pieces a saved lot gives back: the steps' links in
// their attributes, the landings and placeholders where the stairs tool lays them; links that name
// nothing, name a step twice, run in a circle or name ids past any object stay bounded.

#include "sim/staircases.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace ts2::sim {
namespace {

constexpr std::uint32_t kLanding = 0x5A3C0160, kPlaceholder = 0x5A3C0161, kStep = 0x5A3C0162, kTop = 0x5A3C0163,
                        kBottom = 0x5A3C0164, kChair = 0x5A3C0001;

StairPieceKinds kinds() {
    content::ModularStair stair;
    stair.landing = kLanding;
    stair.placeholder = kPlaceholder;
    stair.step = kStep;
    stair.topstep = kTop;
    stair.bottomstep = kBottom;
    return stairPieceKinds({{7, stair}});
}

// A piece of that GUID at a lot-plane point and object level, with its first two attributes.
struct Piece {
    std::uint32_t guid;
    float x, y;
    std::int32_t level;
    std::int16_t previous = 0, next = 0;
};

ObjectType typeOf(std::uint32_t guid) {
    ObjectType type;
    type.name = "piece";
    type.words.assign(64, 0);
    type.words[14] = static_cast<std::uint16_t>(guid & 0xFFFF);
    type.words[15] = static_cast<std::uint16_t>(guid >> 16);
    return type;
}

void addPieces(World& world, const std::vector<Piece>& pieces) {
    for (const Piece& p : pieces) {
        SimObject* o = world.newObject(7, typeOf(p.guid), 0);
        o->x = static_cast<std::int32_t>(std::lround(p.x * kFixedOne));
        o->y = static_cast<std::int32_t>(std::lround(p.y * kFixedOne));
        o->level = p.level;
        o->attributes.assign(8, 0);
        o->attributes[0] = p.previous;
        o->attributes[1] = p.next;
    }
}

// A run east from tile (2, 4) as the stairs tool lays it on one level: the landing, four steps
// linked 2-3-4-5 and the landing at the bottom; ids 1 to 6.
std::vector<Piece> eastRun() {
    return {{kLanding, 2.5f, 4.5f, 1},     {kTop, 3.25f, 4.5f, 1, -1, 3},   {kStep, 3.5f, 4.5f, 1, 2, 4},
            {kStep, 3.75f, 4.5f, 1, 3, 5}, {kBottom, 4.0f, 4.5f, 1, 4, -1}, {kLanding, 4.5f, 4.5f, 1}};
}

TEST(Staircases, ASavedRunIsTiedAgainStepsFirstWithItsLandings) {
    World world;
    addPieces(world, eastRun());
    EXPECT_EQ(restoreStaircases(world, kinds()), 1u);
    EXPECT_EQ(world.staircases, (std::map<std::int32_t, std::vector<std::int16_t>>{{0, {2, 3, 4, 5, 1, 6}}}));
    for (std::int16_t id = 1; id <= 6; ++id) EXPECT_EQ(world.object(id)->staircase, 0) << id;
    const std::vector<std::pair<std::int16_t, std::int16_t>> links{{-1, 3}, {2, 4}, {3, 5}, {4, -1}};
    for (std::int16_t id = 2; id <= 5; ++id) {
        EXPECT_EQ(world.object(id)->previousPiece, links[id - 2].first) << id;
        EXPECT_EQ(world.object(id)->nextPiece, links[id - 2].second) << id;
    }
    // Once tied, a second pass finds nothing more to do.
    const auto before = world.staircases;
    EXPECT_EQ(restoreStaircases(world, kinds()), 0u);
    EXPECT_EQ(world.staircases, before);
}

TEST(Staircases, RunsAreNumberedByTheirFirstStepsAroundTheNumbersTaken) {
    World world;
    // A second run two tiles north, laid first (ids 1 to 6), then the east run (ids 7 to 12).
    std::vector<Piece> north = eastRun();
    for (Piece& p : north) p.y += 2;
    addPieces(world, north);
    std::vector<Piece> east = eastRun();
    for (Piece& p : east) {
        if (p.previous > 0) p.previous = static_cast<std::int16_t>(p.previous + 6);
        if (p.next > 0) p.next = static_cast<std::int16_t>(p.next + 6);
    }
    addPieces(world, east);
    world.staircases[0] = {99};
    world.staircases[2] = {98};
    EXPECT_EQ(restoreStaircases(world, kinds()), 2u);
    EXPECT_EQ(world.staircases.at(1), (std::vector<std::int16_t>{2, 3, 4, 5, 1, 6}));
    EXPECT_EQ(world.staircases.at(3), (std::vector<std::int16_t>{8, 9, 10, 11, 7, 12}));
    for (std::int16_t id = 1; id <= 12; ++id) EXPECT_EQ(world.object(id)->staircase, id <= 6 ? 1 : 3) << id;
}

TEST(Staircases, APlaceholderJoinsTheStepUnderItOnTheLevelAbove) {
    World world;
    // Down from object level 2 to level 1: the top step on level 2, the rest below, and a
    // placeholder over the third step on level 2; a placeholder the buy hand put elsewhere stays alone.
    addPieces(world, {{kLanding, 2.5f, 4.5f, 2},
                      {kTop, 3.25f, 4.5f, 2, -1, 3},
                      {kStep, 3.5f, 4.5f, 1, 2, 4},
                      {kStep, 3.75f, 4.5f, 1, 3, 6},
                      {kPlaceholder, 3.75f, 4.5f, 2},
                      {kBottom, 4.0f, 4.5f, 1, 4, -1},
                      {kLanding, 4.5f, 4.5f, 1},
                      {kPlaceholder, 9.5f, 9.5f, 1}});
    EXPECT_EQ(restoreStaircases(world, kinds()), 1u);
    EXPECT_EQ(world.staircases.at(0), (std::vector<std::int16_t>{2, 3, 4, 6, 1, 5, 7}));
    EXPECT_EQ(world.object(8)->staircase, -1);
}

// Saved links that do not hold: each case's pieces, the staircases made and the pieces left
// without one.
struct BadLinks {
    std::string name;
    std::vector<Piece> pieces;
    std::map<std::int32_t, std::vector<std::int16_t>> staircases;
    std::vector<std::int16_t> loose;
};

TEST(Staircases, LinksThatDoNotHoldEndTheirRunAndNothingLoops) {
    const std::vector<BadLinks> cases{
        {"a next step that is not there", {{kTop, 3.25f, 4.5f, 1, -1, 40}}, {{0, {1}}}, {}},
        {"a next id past any object",
         {{kTop, 3.25f, 4.5f, 1, -1, 32767}, {kStep, 3.5f, 4.5f, 1, 1, -1}},
         {{0, {1}}},
         {2}},
        {"a negative next id", {{kTop, 3.25f, 4.5f, 1, -1, -32768}}, {{0, {1}}}, {}},
        {"a step that names itself next", {{kTop, 3.25f, 4.5f, 1, -1, 1}}, {{0, {1}}}, {}},
        {"two first steps naming one next",
         {{kTop, 3.25f, 4.5f, 1, -1, 3}, {kTop, 3.25f, 4.5f, 1, -1, 3}, {kStep, 3.5f, 4.5f, 1, 1, -1}},
         {{0, {1, 3}}, {1, {2}}},
         {}},
        {"one step named twice along a run",
         {{kTop, 3.25f, 4.5f, 1, -1, 2}, {kStep, 3.5f, 4.5f, 1, 1, 1}},
         {{0, {1, 2}}},
         {}},
        {"a circle without a first step", {{kStep, 3.25f, 4.5f, 1, 2, 2}, {kStep, 3.5f, 4.5f, 1, 1, 1}}, {}, {1, 2}},
        {"a step whose previous is gone", {{kStep, 3.5f, 4.5f, 1, 9, -1}, {kLanding, 4.0f, 4.5f, 1}}, {}, {1, 2}},
        {"a landing far from every step", {{kTop, 3.25f, 4.5f, 1, -1, -1}, {kLanding, 5.0f, 4.5f, 1}}, {{0, {1}}}, {2}},
        {"a landing not placed", {{kTop, 3.25f, 4.5f, 1, -1, -1}, {kLanding, -1.0f, -1.0f, 1}}, {{0, {1}}}, {2}},
        {"a landing on a level below the steps",
         {{kTop, 3.25f, 4.5f, 2, -1, -1}, {kLanding, 2.5f, 4.5f, 1}},
         {{0, {1}}},
         {2}},
        {"no stair piece at all", {{kChair, 3.25f, 4.5f, 1, -1, -1}}, {}, {1}},
    };
    for (const BadLinks& c : cases) {
        World world;
        addPieces(world, c.pieces);
        restoreStaircases(world, kinds());
        EXPECT_EQ(world.staircases, c.staircases) << c.name;
        for (const std::int16_t id : c.loose) EXPECT_EQ(world.object(id)->staircase, -1) << c.name << ": " << id;
        for (const auto& [number, ids] : world.staircases)
            for (const std::int16_t id : ids) EXPECT_EQ(world.object(id)->staircase, number) << c.name << ": " << id;
    }
}

TEST(Staircases, AStepWithoutAttributesStartsNoStaircase) {
    World world;
    addPieces(world, {{kTop, 3.25f, 4.5f, 1}});
    world.object(1)->attributes.clear();
    EXPECT_EQ(restoreStaircases(world, kinds()), 0u);
    EXPECT_TRUE(world.staircases.empty());
    EXPECT_TRUE(stairPieceKinds({}).steps.empty());
}

} // namespace
} // namespace ts2::sim
