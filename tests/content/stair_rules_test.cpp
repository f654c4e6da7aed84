// The modular stairs' rules over a small world of two levels: runs planned and laid down from a
// floor edge, every refusal code at its place, the pieces a run lays, the terrain cut under it,
// and the geometry the rules share (sides, corners, quarters, walls crossing a run).

#include "content/stair_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace ts2::content {
namespace {

// The five guids differ so that a test can tell from a laid piece which part of the style it came
// from. The last value is the step price, which the bought pieces must carry.
constexpr StairStyle kStyle{0x10, 0x11, 0x12, 0x13, 0x14, 25};

// Tiles 0..7 by 0..4 on levels 0 and 1; the ground at 0, the upper level at 3.0 everywhere, a
// floor on the upper level where `floors` says.
struct StairLot {
    int tilesX = 8, tilesY = 5;
    // Holds only the corners that differ from the default of 3.0 per level, keyed by x, y and
    // level.
    std::map<std::tuple<int, int, int>, float> heights;
    std::set<std::pair<int, int>> floors;         // level-1 tiles with a floor
    std::set<std::pair<int, int>> water;          // ground corners under water
    std::set<std::tuple<int, int, int>> platform; // tiles (x, y, level) whose quarters are platform
    std::set<std::tuple<int, int, int>> region;   // tiles of region kind 3 below
    std::set<std::tuple<std::uint32_t, int, int>> blocked;
    std::vector<StairWorld::Wall> wallList;
    // The lowest height a corner may be set to. The default lets practically every cut through; a
    // case raises it to 0 to forbid digging into flat ground.
    float lowest = -100;
    std::vector<StairPiece> laid;

    float height(const StairTile& c) const {
        const auto it = heights.find({c.x, c.y, c.level});
        return it != heights.end() ? it->second : 3.0f * static_cast<float>(c.level);
    }
    // Builds the callbacks the rules ask their questions through. They hold a pointer to this lot,
    // so the lot must outlive the world and stay where it is, while later changes to its fields
    // are seen at once.
    StairWorld world() {
        StairWorld w;
        // The ground level has a floor everywhere, even outside the bounds; keeping inside them is
        // left to tileInBounds.
        w.floorAt = [this](const StairTile& t) { return t.level == 0 || floors.contains({t.x, t.y}); };
        w.cornerHeight = [this](const StairTile& c) { return height(c); };
        w.tileInBounds = [this](const StairTile& t) {
            return t.x >= 0 && t.x < tilesX && t.y >= 0 && t.y < tilesY && t.level >= 0 && t.level <= 1;
        };
        w.cornerInBounds = [this](const StairTile& c) {
            // Corners run one further than tiles: 8 tiles in a row have the corners 0 to 8, hence
            // <= here and < above.
            return c.x >= 0 && c.x <= tilesX && c.y >= 0 && c.y <= tilesY && c.level >= 0 && c.level <= 1;
        };
        // Captures a copy of the bounds check rather than a reference to w, which is a local
        // returned by value and could leave the reference dangling.
        w.surfaceHeight = [this, tiles = w.tileInBounds](const StairPoint& p) {
            return stairSurfaceHeight([this](const StairTile& c) { return height(c); }, tiles, p, 0, 1, {0, 0},
                                      {tilesX, tilesY});
        };
        w.minLevel = 0;
        w.waterAt = [this](int x, int y) { return water.contains({x, y}); };
        w.platformQuarter = [this](const StairTile& t, std::uint8_t) { return platform.contains({t.x, t.y, t.level}); };
        w.platformTile = [this](const StairTile& t) { return platform.contains({t.x, t.y, t.level}); };
        w.platformCorner = [this](const StairTile& c) {
            // The four tiles that share a corner: for corner (2, 2) these are (1, 1), (2, 1), (2,
            // 2) and (1, 2).
            for (const auto& [dx, dy] : {std::pair{-1, -1}, {0, -1}, {0, 0}, {-1, 0}})
                if (platform.contains({c.x + dx, c.y + dy, c.level})) return true;
            return false;
        };
        w.regionBelow = [this](const StairTile& t) { return region.contains({t.x, t.y, t.level}); };
        // The level is not looked at, so a blocked guid is blocked on both levels of its tile.
        w.pieceBlocked = [this](std::uint32_t guid, const StairTile& t, int) {
            return blocked.contains({guid, t.x, t.y});
        };
        // Finds a wall whose two ends equal the asked ones in either order. Exact float comparison
        // works because the ends are whole numbers. A longer wall covering the asked edge does not
        // match, so walls meant for this check are given one tile long.
        w.wallBetween = [this](float x0, float y0, float x1, float y1, int level) {
            for (const auto& wall : wallList)
                if (wall.level == level && ((wall.x0 == x0 && wall.y0 == y0 && wall.x1 == x1 && wall.y1 == y1) ||
                                            (wall.x0 == x1 && wall.y0 == y1 && wall.x1 == x0 && wall.y1 == y0)))
                    return true;
            return false;
        };
        w.walls = [this] { return wallList; };
        w.canSetCorner = [this](const StairTile&, float h) { return h >= lowest; };
        // Writes into the lot's own heights, so a cut is visible to later height questions and to
        // the test.
        w.setCorner = [this](const StairTile& c, float h) { heights[{c.x, c.y, c.level}] = h; };
        return w;
    }
    // A deck of upper floor over the tiles x 0..1 of every row.
    static StairLot withUpperFloor() {
        StairLot lot;
        for (int y = 0; y < lot.tilesY; ++y)
            for (int x = 0; x < 2; ++x) lot.floors.insert({x, y});
        return lot;
    }
    // A deck as a platform build leaves it: its top, the upper floor over the tiles x 0..1, 0.75
    // above the ground, and its east side unit walls standing on the ground level below.
    static StairLot withDeck() {
        StairLot lot = withUpperFloor();
        // Two columns of tiles have three columns of corners, x 0 to 2, and the rows likewise need
        // one more, hence <= in both loops.
        for (int y = 0; y <= lot.tilesY; ++y)
            for (int x = 0; x <= 2; ++x) lot.heights[{x, y, 1}] = 0.75f;
        // The deck's tiles end at x = 2, so one wall per row stands there, on level 0 although the
        // deck's floor is level 1.
        for (int y = 0; y < lot.tilesY; ++y)
            lot.wallList.push_back({2, static_cast<float>(y), 2, static_cast<float>(y + 1), 0});
        return lot;
    }
};

// One run to plan, with exactly one of `end` and `refusal` set. An expected refusal names its code
// and the place it is reported at, mostly a tile's centre.
struct PlanCase {
    const char* name;
    std::function<void(StairLot&)> setUp;
    StairTile start;
    std::uint8_t side;
    std::optional<StairPoint> end;
    std::optional<BuildRefusal> refusal;
};

// A step drops 0.1875 and goes 0.25 forward, and a run along +x from tile 1 leaves it at x = 2.
// Falling 3.0 takes 16 steps or 4 tiles and ends at 6.0. With the ground at 0.375 it takes 14
// steps, so 2 + 3.5 = 5.5, and at 0.5625 it takes 13, so 5.25.
TEST(StairPlan, RunsEndWhereTheFloorMeetsThemOrAreRefusedAtTheirPlace) {
    const std::vector<PlanCase> cases{
        {"a full level down lands four tiles out", [](StairLot&) {}, {1, 2, 1}, 4, StairPoint{6.0f, 2.5f, 0}, {}},
        {"ground two steps up pulls the end back",
         [](StairLot& l) {
             for (int x = 0; x <= 8; ++x)
                 for (int y = 0; y <= 5; ++y) l.heights[{x, y, 0}] = 0.375f;
         },
         {1, 2, 1},
         4,
         StairPoint{5.5f, 2.5f, 0},
         {}},
        {"ground three steps up pulls it back three quarters",
         [](StairLot& l) {
             for (int x = 0; x <= 8; ++x)
                 for (int y = 0; y <= 5; ++y) l.heights[{x, y, 0}] = 0.5625f;
         },
         {1, 2, 1},
         4,
         StairPoint{5.25f, 2.5f, 0},
         {}},
        {"no floor under the start", [](StairLot&) {}, {3, 2, 1}, 4, {}, BuildRefusal{109, 3.5f, 2.5f, 1}},
        {"water under the start",
         [](StairLot& l) {
             // Corner (4, 3) belongs to the start tile (3, 2), and one wet corner is enough to
             // refuse it.
             l.water.insert({4, 3});
         },
         {3, 2, 0},
         4,
         {},
         BuildRefusal{29, 3.5f, 2.5f, 0}},
        {"the top landing is blocked",
         [](StairLot& l) {
             l.blocked.insert({kStyle.landing, 1, 2});
         },
         {1, 2, 1},
         4,
         {},
         BuildRefusal{113, 1.5f, 2.5f, 1}},
        {"a wall on the far edge",
         [](StairLot& l) {
             // The wall's ends are listed from high y to low y, so it is found only if a wall
             // matches in either direction.
             l.wallList.push_back({2, 3, 2, 2, 1});
         },
         {1, 2, 1},
         4,
         {},
         BuildRefusal{119, 1.5f, 2.5f, 1}},
        {"the rim: the first tile is outside", [](StairLot&) {}, {1, 4, 1}, 2, {}, BuildRefusal{117, 1.5f, 5.5f, 1}},
        {"a blocked step tile on the ground",
         [](StairLot& l) {
             l.blocked.insert({kStyle.step, 3, 2});
         },
         {1, 2, 1},
         4,
         {},
         BuildRefusal{114, 3.5f, 2.5f, 0}},
        {"a region kind 3 below",
         [](StairLot& l) {
             // Tile 5 is the last one the run covers before it ends at x = 6, so the check has to
             // reach that far.
             l.region.insert({5, 2, 0});
         },
         {1, 2, 1},
         4,
         {},
         BuildRefusal{28, 5.5f, 2.5f, 0}},
        {"a run too short on flat ground",
         [](StairLot& l) { l.lowest = 0; },
         {3, 2, 0},
         4,
         {},
         BuildRefusal{121, 4.5f, 2.5f, 0}},
        {"the bounds run out before the floor is reached",
         [](StairLot& l) { l.tilesX = 4; },
         {1, 2, 1},
         4,
         {},
         BuildRefusal{120, 2.5f, 2.5f, 1}},
        {"water past the end",
         [](StairLot& l) {
             // The run ends at x = 6 and corner (7, 3) touches only tiles beyond that, so this
             // refusal comes from the landing's tile.
             l.water.insert({7, 3});
         },
         {1, 2, 1},
         4,
         {},
         BuildRefusal{29, 6.5f, 2.5f, 0}},
        {"the landing past the end is blocked",
         [](StairLot& l) {
             // The landing guid is the same at the top and the bottom; blocked at the bottom it
             // gives 114, at the top 113.
             l.blocked.insert({kStyle.landing, 6, 2});
         },
         {1, 2, 1},
         4,
         {},
         BuildRefusal{114, 6.5f, 2.5f, 0}},
        {"off a deck's top over its side wall on the level below: one tile out",
         [](StairLot& l) { l = StairLot::withDeck(); },
         {1, 2, 1},
         4,
         StairPoint{3.0f, 2.5f, 0},
         {}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        StairLot lot = StairLot::withUpperFloor();
        // Runs on the finished default lot and before the world is used, so a case may change
        // single fields or, like the deck, replace the whole lot.
        c.setUp(lot);
        const StairWorld world = lot.world();
        BuildRefusals refusals;
        const auto end = planStairs(world, kStyle, c.start, c.side, refusals);
        EXPECT_EQ(end, c.end);
        if (c.refusal) {
            // Stops the case here when there is no refusal, because front() on an empty list is
            // undefined.
            ASSERT_EQ(refusals.size(), 1u);
            EXPECT_EQ(refusals.front(), *c.refusal);
        } else {
            EXPECT_TRUE(refusals.empty());
        }
    }
}

TEST(StairLay, AFullLevelDownLaysLandingsStepsAndPlaceholdersInOrder) {
    StairLot lot = StairLot::withUpperFloor();
    const StairWorld world = lot.world();
    BuildRefusals refusals;
    std::vector<StairPiece> pieces;
    // The callback receives the pieces in the order they are laid, and returning true accepts
    // them.
    ASSERT_TRUE(placeStairs(
        world, kStyle, {1, 2, 1}, 4, true,
        [&](const StairPiece& p) {
            pieces.push_back(p);
            return true;
        },
        refusals));
    EXPECT_TRUE(refusals.empty());
    // Top landing, 16 steps with a placeholder after steps 2, 6, 10 and 14, and the bottom landing.
    ASSERT_EQ(pieces.size(), 1u + 16u + 4u + 1u);
    EXPECT_EQ(pieces.front().guid, kStyle.landing);
    EXPECT_EQ(pieces.front().x, 1.5f);
    EXPECT_EQ(pieces.front().level, 1);
    EXPECT_FALSE(pieces.front().bought);
    std::vector<StairPiece> steps, holders;
    // Bought pieces are the steps, and unbought ones are placeholders or landings. The landings
    // fall into `steps` too, as its first and last element, and are taken off next: 18 become 16.
    for (const auto& p : pieces) (p.bought ? steps : p.guid == kStyle.placeholder ? holders : steps).push_back(p);
    steps.erase(steps.begin());
    steps.pop_back();
    ASSERT_EQ(steps.size(), 16u);
    EXPECT_EQ(steps.front().guid, kStyle.topStep);
    EXPECT_EQ(steps.front().level, 1);
    EXPECT_EQ(steps[1].guid, kStyle.step);
    EXPECT_EQ(steps[1].level, 0);
    EXPECT_EQ(steps.back().guid, kStyle.bottomStep);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The first step sits 0.25 past the start tile's edge, at 2.25, and the last at 2.25 + 15
        // * 0.25 = 6.0, which is the run's end. Heights go from 2.8125 down to 0 in the same
        // count.
        EXPECT_FLOAT_EQ(steps[i].x, 1.5f + 0.75f + 0.25f * float(i));
        EXPECT_FLOAT_EQ(steps[i].staircaseHeight, 3.0f - 0.1875f * float(i + 1));
        EXPECT_EQ(steps[i].value, 25);
        EXPECT_EQ(steps[i].facing, 6);
    }
    ASSERT_EQ(holders.size(), 4u);
    EXPECT_EQ(holders[0].flags, 0);
    EXPECT_EQ(holders[1].flags, 1024);
    // setFlags is true although the flags are 0, so the zero is a value that was given.
    EXPECT_TRUE(holders[0].setFlags);
    EXPECT_EQ(holders[0].level, 1);
    EXPECT_EQ(pieces.back().guid, kStyle.landing);
    // The bottom landing faces 2 while the steps face 6, the opposite way. It lies at the centre
    // of tile 6, half a tile past the run's end.
    EXPECT_EQ(pieces.back().facing, 2);
    EXPECT_EQ(pieces.back().level, 0);
    EXPECT_FLOAT_EQ(pieces.back().x, 1.5f + 5.0f);
    EXPECT_EQ(stairPreviewSteps({1, 2, 1}, {6.0f, 2.5f, 0}), 16);
}

TEST(StairLay, ARunDownFromADecksTopPassesItsSideWallOnTheLevelBelow) {
    // The side wall stands on the start tile's far edge, but on the ground level, and the run
    // only touches its line where it leaves the deck.
    StairLot lot = StairLot::withDeck();
    const StairWorld world = lot.world();
    BuildRefusals refusals;
    std::vector<StairPiece> pieces;
    ASSERT_TRUE(placeStairs(
        world, kStyle, {1, 2, 1}, 4, true,
        [&](const StairPiece& p) {
            pieces.push_back(p);
            return true;
        },
        refusals));
    EXPECT_TRUE(refusals.empty());
    // The deck's top is 0.75 up, so four steps take the run one tile out, from x = 2 to 3. The
    // placeholder comes after the third step, at the same x but on level 1.
    const std::vector<std::tuple<std::uint32_t, float, int>> laid{
        {kStyle.landing, 1.5f, 1},      {kStyle.topStep, 2.25f, 1},   {kStyle.step, 2.5f, 0},   {kStyle.step, 2.75f, 0},
        {kStyle.placeholder, 2.75f, 1}, {kStyle.bottomStep, 3.0f, 0}, {kStyle.landing, 3.5f, 0}};
    std::vector<std::tuple<std::uint32_t, float, int>> got;
    for (const auto& p : pieces) {
        got.emplace_back(p.guid, p.x, p.level);
        EXPECT_EQ(p.y, 2.5f);
    }
    EXPECT_EQ(got, laid);
    // The steps go down from the deck's top to the ground, 0.1875 each.
    for (std::size_t i = 1; i < pieces.size(); ++i)
        if (pieces[i].bought) {
            EXPECT_EQ(pieces[i].value, kStyle.stepPrice);
        }
    // Index 5 is the bottom step, since the placeholder takes index 4. It stands at 0.75 - 4 *
    // 0.1875 = 0, and the top step at 0.75 - 0.1875 = 0.5625.
    EXPECT_FLOAT_EQ(pieces[5].staircaseHeight, 0.0f);
    EXPECT_FLOAT_EQ(pieces[1].staircaseHeight, 0.5625f);
    EXPECT_EQ(stairPreviewSteps({1, 2, 1}, {3.0f, 2.5f, 0}), 4);
}

TEST(StairLay, ABottomStepOfZeroLaysThePlainStepLast) {
    StairLot lot = StairLot::withUpperFloor();
    StairStyle style = kStyle;
    // Only bought pieces are collected below, so the last guid is that of the last step and not of
    // the landing after it.
    style.bottomStep = 0;
    BuildRefusals refusals;
    std::vector<std::uint32_t> guids;
    ASSERT_TRUE(placeStairs(
        lot.world(), style, {1, 2, 1}, 4, true,
        [&](const StairPiece& p) {
            if (p.bought) guids.push_back(p.guid);
            return true;
        },
        refusals));
    EXPECT_EQ(guids.back(), style.step);
}

TEST(StairLay, RefusalsOfTheLayingAreThoseOfTheFirstPieceOrPointThatFails) {
    struct LayCase {
        const char* name;
        StairPoint end;
        // May be empty, in which case no piece is refused and any refusal comes from the run
        // itself.
        std::function<bool(const StairPiece&)> lay;
        BuildRefusal refusal;
    };
    // The inner lambda takes the guid by value because it lives on in the case after the parameter
    // is gone.
    const auto refuseGuid = [](std::uint32_t guid) { return [guid](const StairPiece& p) { return p.guid != guid; }; };
    // Refused pieces are reported where they would lie: the top step at 2.25, the first plain step
    // at 2.5 and the first placeholder at 2.75. An end is judged by the tile half a step of travel
    // beyond it: -2.0 gives -1.5, and 6.0 gives 6.5.
    const std::vector<LayCase> cases{
        {"an end on the start tile", {1.7f, 2.5f, 1}, nullptr, {121, 1.5f, 2.5f, 1}},
        {"an end the other way", {-2.0f, 2.5f, 0}, nullptr, {114, -1.5f, 2.5f, 0}},
        {"the top landing refused", {6.0f, 2.5f, 0}, refuseGuid(kStyle.landing), {113, 1.5f, 2.5f, 1}},
        {"the first step refused", {6.0f, 2.5f, 0}, refuseGuid(kStyle.topStep), {116, 2.25f, 2.5f, 1}},
        {"a later step refused", {6.0f, 2.5f, 0}, refuseGuid(kStyle.step), {117, 2.5f, 2.5f, 0}},
        {"a placeholder refused", {6.0f, 2.5f, 0}, refuseGuid(kStyle.placeholder), {115, 2.75f, 2.5f, 1}},
        {"an end with no floor past it", {6.0f, 2.5f, 1}, nullptr, {110, 6.5f, 2.5f, 1}},
    };
    for (const LayCase& c : cases) {
        SCOPED_TRACE(c.name);
        StairLot lot = StairLot::withUpperFloor();
        lot.tilesX = 12;
        BuildRefusals refusals;
        EXPECT_FALSE(layStairs(lot.world(), kStyle, {1, 2, 1}, 4, c.end, true, c.lay, refusals));
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_EQ(refusals.front().code, c.refusal.code);
        EXPECT_FLOAT_EQ(refusals.front().x, c.refusal.x);
        EXPECT_FLOAT_EQ(refusals.front().y, c.refusal.y);
        EXPECT_EQ(refusals.front().level, c.refusal.level);
    }
}

TEST(StairLay, GroundAboveTheRunIsCutToTheStepsAndACheckLeavesItAlone) {
    // Corners with x up to 3 are raised to 2.5 and the rest stay at 0, so the ground drops off
    // across tile 3, in the middle of the run.
    const auto hill = [](StairLot& l) {
        for (int x = 0; x <= 8; ++x)
            for (int y = 0; y <= 5; ++y) l.heights[{x, y, 0}] = x <= 3 ? 2.5f : 0.0f;
    };
    StairLot checked = StairLot::withUpperFloor();
    hill(checked);
    const auto before = checked.heights;
    BuildRefusals refusals;
    // Either outcome will do, as long as a failure explains itself. What counts is the next line:
    // with the flag false, no height may change.
    EXPECT_TRUE(layStairs(checked.world(), kStyle, {1, 2, 1}, 4, {6.0f, 2.5f, 0}, false, nullptr, refusals) ||
                !refusals.empty());
    EXPECT_EQ(checked.heights, before);

    StairLot cut = StairLot::withUpperFloor();
    hill(cut);
    refusals.clear();
    // With the flag true the terrain is changed even though no callback takes the pieces.
    ASSERT_TRUE(layStairs(cut.world(), kStyle, {1, 2, 1}, 4, {6.0f, 2.5f, 0}, true, nullptr, refusals));
    // The step at i = 4 (on tile 3, k = 0) brings its front corners down to U - 3 steps.
    const float u = 3.0f - 0.1875f * 5;
    // Here u is 3.0 - 5 * 0.1875 = 2.0625, and three more steps down give 1.5 for both corners.
    EXPECT_FLOAT_EQ(cut.height({4, 2, 0}), u - 3 * 0.1875f);
    EXPECT_FLOAT_EQ(cut.height({4, 3, 0}), u - 3 * 0.1875f);
    EXPECT_NE(cut.heights, before);
}

TEST(StairGeometry, SidesCornersAndQuartersFollowTheTravel) {
    const StairTile t{3, 5, 1};
    struct SideCase {
        std::uint8_t side;
        std::array<int, 2> step;
        int facing;
        std::uint8_t opposite;
        StairTile k0, k3;
    };
    // A side is one bit: 1 is -x, 2 is +y, 4 is +x and 8 is -y. Corners 0 and 3 are the two ends
    // of the edge the travel leaves by, such as (4, 6) and (4, 5) for +x from tile (3, 5). The
    // value 3 has two bits and is no side: it gives no movement, no opposite and facing 0.
    for (const SideCase& c : std::vector<SideCase>{{1, {-1, 0}, 2, 4, {3, 5, 1}, {3, 6, 1}},
                                                   {2, {0, 1}, 0, 8, {3, 6, 1}, {4, 6, 1}},
                                                   {4, {1, 0}, 6, 1, {4, 6, 1}, {4, 5, 1}},
                                                   {8, {0, -1}, 4, 2, {4, 5, 1}, {3, 5, 1}},
                                                   {3, {0, 0}, 0, 0, {3, 6, 1}, {4, 6, 1}}}) {
        SCOPED_TRACE(int(c.side));
        EXPECT_EQ(sideStep(c.side), c.step);
        EXPECT_EQ(sideFacing(c.side), c.facing);
        EXPECT_EQ(oppositeSide(c.side), c.opposite);
        const auto k = tileCorners(t, c.facing);
        EXPECT_EQ(k[0], c.k0);
        EXPECT_EQ(k[3], c.k3);
    }
    struct QuarterCase {
        float u, v;
        std::uint8_t quarter;
    };
    // The quarter is named after the nearest edge. The last two points lie on the diagonals, where
    // edges tie: the centre counts as 2 and the corner (0, 0) as 1.
    for (const QuarterCase& c : std::vector<QuarterCase>{
             {0.1f, 0.5f, 1}, {0.5f, 0.9f, 2}, {0.9f, 0.5f, 4}, {0.5f, 0.1f, 8}, {0.5f, 0.5f, 2}, {0.0f, 0.0f, 1}})
        EXPECT_EQ(tileQuarterAt(c.u, c.v), c.quarter) << c.u << "," << c.v;
}

TEST(StairGeometry, TheDirectionGoesTowardsADrop) {
    StairLot lot;
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) lot.floors.insert({x, y});
    const StairWorld w = lot.world();
    // At the deck's high-x edge the quarter's own side drops away.
    EXPECT_EQ(w.chooseDirection({2, 1, 1}, 4, 0.9f, 0.5f), 4);
    // Inside the deck with floor all round the run turns back from a floored side behind it.
    EXPECT_EQ(w.chooseDirection({1, 1, 1}, 4, 0.9f, 0.5f), 4);
    // In a corridor one tile wide along y the sides across have no floor: the cursor decides.
    StairLot corridor;
    for (int y = 0; y < 4; ++y) corridor.floors.insert({1, y});
    const StairWorld c = corridor.world();
    // Quarter 2 points along the corridor at another floored tile, so the run turns sideways to
    // the nearer edge: u = 0.7 gives +x and u = 0.3 gives -x.
    EXPECT_EQ(c.chooseDirection({1, 1, 1}, 2, 0.7f, 0.9f), 4);
    EXPECT_EQ(c.chooseDirection({1, 1, 1}, 2, 0.3f, 0.9f), 1);
    // Without a floor the quarter is the way.
    EXPECT_EQ(c.chooseDirection({5, 1, 1}, 8, 0.5f, 0.1f), 8);
}

TEST(StairGeometry, AWallCrossesARunOnlyWhenItCutsIt) {
    StairLot lot;
    // The first wall spans every row at x = 3 on the ground; the second covers only y 1 to 2 at x
    // = 6 on the upper level.
    lot.wallList = {{3, 0, 3, 5, 0}, {6, 1, 6, 2, 1}};
    const StairWorld w = lot.world();
    EXPECT_TRUE(w.wallCrosses({1.0f, 2.5f, 0}, {5.0f, 2.5f, 0}));
    // This run starts beyond x = 3 and never reaches the wall; the next has no length and so
    // crosses nothing.
    EXPECT_FALSE(w.wallCrosses({4.0f, 2.5f, 0}, {5.0f, 2.5f, 0}));
    EXPECT_FALSE(w.wallCrosses({1.0f, 2.5f, 0}, {1.0f, 2.5f, 0}));
    // A wall on the upper level counts only between the run's levels.
    EXPECT_TRUE(w.wallCrosses({5.0f, 1.5f, 1}, {7.0f, 1.5f, 0}));
    // At y = 3.5 the run passes x = 6 clear of the upper wall, which ends at y = 2.
    EXPECT_FALSE(w.wallCrosses({5.0f, 3.5f, 1}, {7.0f, 3.5f, 0}));
}

TEST(StairGeometry, SurfaceHeightsStackBeyondTheLevelsAndClampOutsideTheTiles) {
    StairLot lot;
    lot.heights[{2, 2, 0}] = 1.0f;
    const StairWorld w = lot.world();
    EXPECT_FLOAT_EQ(w.surfaceHeight({2.0f, 2.0f, 0}), 1.0f);
    // The centre of tile (1, 1) takes a quarter from each corner, and only corner (2, 2) is
    // raised: 1.0 / 4 = 0.25.
    EXPECT_FLOAT_EQ(w.surfaceHeight({1.5f, 1.5f, 0}), 0.25f);
    // Levels outside 0 to 1 are stacked 3.0 apart on the nearest real one: level -1 is 3.0 under
    // the ground's 1.0, and level 3 is two levels above the upper floor's 3.0.
    EXPECT_FLOAT_EQ(w.surfaceHeight({2.0f, 2.0f, -1}), -3.0f + 1.0f);
    EXPECT_FLOAT_EQ(w.surfaceHeight({2.0f, 2.0f, 3}), 3.0f + 6.0f);
    EXPECT_FLOAT_EQ(w.surfaceHeight({-4.0f, 2.0f, 0}), 0.0f); // corner (0, 2)
}

TEST(StairBadInput, RunsAtTheRimAcrossLevelsAndFromNowhereAreBounded) {
    StairLot lot = StairLot::withUpperFloor();
    lot.tilesX = 100000; // far more than a lot: the walk stops at its cap
    const StairWorld w = lot.world();
    // Besides the four sides this tries 0, 16 and 255, none of which is a single side, each with
    // starts at the rim, off the lot and on levels that do not exist.
    for (const std::uint8_t side : {0, 1, 2, 4, 8, 16, 255}) {
        for (const StairTile start : {StairTile{1, 0, 1}, StairTile{1, 4, 1}, StairTile{0, 2, 1}, StairTile{-5, -5, 1},
                                      StairTile{1, 2, 7}, StairTile{1, 2, -3}}) {
            BuildRefusals refusals;
            const auto end = planStairs(w, kStyle, start, side, refusals);
            // Whatever the input, the plan gives an end or exactly one refusal. An end found this
            // way is then checked too, and that call merely has to return.
            EXPECT_TRUE(end || refusals.size() == 1);
            if (end) layStairs(w, kStyle, start, side, *end, false, nullptr, refusals);
        }
    }
    BuildRefusals refusals;
    EXPECT_FALSE(layStairs(w, kStyle, {1, 2, 1}, 4, {NAN, 2.5f, 0}, false, nullptr, refusals));
    // The value is finite but fits no int, where a plain cast would be undefined, so the run must
    // be bounded before it is turned into tiles.
    layStairs(w, kStyle, {1, 2, 1}, 4, {1.0e30f, 2.5f, 0}, false, nullptr, refusals);
    EXPECT_FALSE(refusals.empty());
}

} // namespace
} // namespace ts2::content
