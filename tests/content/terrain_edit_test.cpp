// The terrain edit's writes: levels kept apart, upper levels following a moved corner, pond
// water settling after the ground moved, levelling under walls, and records that undo and
// redo every byte of the height and water grids.

#include "content/terrain_edit.hpp"
#include "terrain_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace ts2::content {
namespace {

using test::TerrainLot;

// The lot has tiles x 2..7 and y 1..3, so corner (6, 2) is cell (4, 1) of the grid. Unequal sides
// and a lowest corner away from zero make a swapped axis or a forgotten offset show up.
TEST(TerrainEditRead, GridsAreAddressedByCornerMinusTheBoundsOnANonSquareLot) {
    TerrainLot t(6, 3, -1, 1, 2, 1);
    const auto& grid = t.lot.levelGrids.at(1);
    t.edit->writeHeight({2 + 4, 1 + 1, 0}, 1.5f);
    EXPECT_FLOAT_EQ(grid.floatAt(t.lot.levelIndex(0), 4, 1, 0), 1.5f);
    // The two indices swapped read 0: the grid has four rows, 0..3, and the write did not land
    // there.
    EXPECT_FLOAT_EQ(grid.floatAt(t.lot.levelIndex(0), 1, 4, 0), 0.0f);
    EXPECT_FLOAT_EQ(t.edit->heightAt({6, 2, 0}), 1.5f);
    EXPECT_FLOAT_EQ(t.edit->heightAt({6, 2, 1}), 3.0f);
    EXPECT_FLOAT_EQ(t.edit->heightAt({2, 1, -1}), -3.0f);
    // Off the grid and on a lot without a height grid every height reads 0.
    EXPECT_FLOAT_EQ(t.edit->heightAt({100, 2, 0}), 0.0f);
    // Corners reach one past the last tile in x and y, so 8 and 4 are still in the world. Tiles
    // end at 7 and 3, and levels have no such extra step.
    EXPECT_TRUE(t.edit->inWorld({8, 4, 1}));
    EXPECT_FALSE(t.edit->inWorld({9, 4, 1}));
    EXPECT_FALSE(t.edit->inWorld({8, 5, 1}));
    EXPECT_FALSE(t.edit->inWorld({8, 4, 2}));
    EXPECT_TRUE(t.edit->tileInWorld(7, 3, -1));
    EXPECT_FALSE(t.edit->tileInWorld(8, 3, 0));
    // The reference taken at the top refers to the erased grid, so from here on the heights are
    // asked of the edit alone.
    t.lot.levelGrids.erase(1);
    EXPECT_FLOAT_EQ(t.edit->heightAt({6, 2, 1}), 0.0f);
}

TEST(TerrainEditRead, PointHeightsInterpolateWithOneCornerReplaced) {
    TerrainLot t;
    t.setHeight(3, 2, 0, 1.0f);
    // Halfway between corner 3 at 1.0 and corner 4, taken as 2.0 for this question, lies 1.5. The
    // replaced height is not written to the lot.
    EXPECT_FLOAT_EQ(t.edit->heightAtPointWith({4, 2, 0}, 2.0f, 3.5f, 2.0f, 0), 1.5f);
    // The replaced corner is far from the point, so the stored heights count: a quarter of the way
    // from 1.0 down to 0.0 is 0.75.
    EXPECT_FLOAT_EQ(t.edit->heightAtPointWith({9, 9, 0}, 2.0f, 3.25f, 2.0f, 0), 0.75f);
    EXPECT_TRUE(std::isnan(t.edit->heightAtPointWith({4, 2, 0}, 2.0f, std::nanf(""), 2.0f, 0)));
}

// The flag matters for the half wall, which needs level ground when it is false and not when it is
// true. An id the catalog does not know, such as 999, needs none.
TEST(TerrainEditRead, LevelGroundNeedsOfWallsAndFences) {
    TerrainLot t;
    EXPECT_TRUE(t.edit->needsLevelGround(int(test::kPlainWall), false));
    EXPECT_TRUE(t.edit->needsLevelGround(int(test::kPlainWall), true));
    EXPECT_FALSE(t.edit->needsLevelGround(int(test::kLooseWall), false));
    EXPECT_TRUE(t.edit->needsLevelGround(int(test::kHalfWall), false));
    EXPECT_FALSE(t.edit->needsLevelGround(int(test::kHalfWall), true));
    EXPECT_FALSE(t.edit->needsLevelGround(int(test::kFence), false));
    EXPECT_FALSE(t.edit->needsLevelGround(999, false));
}

// Writing the height a corner already has must leave no record, or an undo step would exist for an
// edit that changed nothing. Level 1 stands at 3.0 in the fixture, so the third call is such a
// write too.
TEST(TerrainEditWrite, TheCurrentHeightRecordsNothing) {
    TerrainLot t;
    t.edit->setHeight({3, 2, 0}, 0.0f, false);
    t.edit->setGroundHeight({3, 2, 0}, 0.0f);
    t.edit->moveCornerWithUpperLevels({3, 2, 1}, 3.0f, false);
    EXPECT_TRUE(t.changes.heights.empty());
    EXPECT_TRUE(t.changes.water.empty());
}

// Raising the ground by 1.0 moves every level at that corner by the same amount: 3 to 4, 6 to 7
// and -3 to -2. The neighbouring corner (4, 2) keeps its height.
TEST(TerrainEditWrite, RaisedGroundCarriesTheUpperLevelsAndTheBasementFollows) {
    TerrainLot t;
    t.edit->setHeight({3, 2, 0}, 1.0f, false);
    EXPECT_FLOAT_EQ(t.height(3, 2, 0), 1.0f);
    EXPECT_FLOAT_EQ(t.height(3, 2, 1), 4.0f);
    EXPECT_FLOAT_EQ(t.height(3, 2, 2), 7.0f);
    EXPECT_FLOAT_EQ(t.height(3, 2, -1), -2.0f);
    EXPECT_FLOAT_EQ(t.height(4, 2, 1), 3.0f);
}

TEST(TerrainEditWrite, AnUpperLevelThatMayNotMoveStopsTheCarry) {
    TerrainLot t;
    // A floor covering beside the level-1 corner refuses it (91); the ground still moves.
    t.setCell(0, 8, 3, 2, 1, 0, "\x01\x00", 2);
    // The carry ends at the first level that refuses. Level 2 therefore stays at 6.0 although
    // nothing lies on it, and the gap between ground and level 1 shrinks to 2.0.
    t.edit->setHeight({3, 2, 0}, 1.0f, false);
    EXPECT_FLOAT_EQ(t.height(3, 2, 0), 1.0f);
    EXPECT_FLOAT_EQ(t.height(3, 2, 1), 3.0f);
    EXPECT_FLOAT_EQ(t.height(3, 2, 2), 6.0f);
}

// One height of level 1 before the call, and the height it must have after level 0 is taken to
// stand at 0.
struct ClearanceCase {
    const char* name;
    float above; // the level above, over the moved corner
    float expected;
};

// The gap that triggers a push is smaller than the gap a push leaves: 0.70 is moved to 0.75, while
// 0.71 is left as it is. A level that has ended up below the corner is lifted above it in the same
// way.
TEST(TerrainEditWrite, ClearanceSetsACloseLevelExactlyApart) {
    const ClearanceCase cases[] = {
        {"0.70 higher is pushed", 0.70f, 0.75f},
        {"0.71 higher stays", 0.71f, 0.71f},
        {"below is pushed", -0.2f, 0.75f},
    };
    for (const auto& c : cases) {
        TerrainLot t;
        t.setHeight(3, 2, 1, c.above);
        t.edit->keepLevelClearance({3, 2, 0}, 0.0f);
        EXPECT_FLOAT_EQ(t.height(3, 2, 1), c.expected) << c.name;
        EXPECT_FLOAT_EQ(t.height(3, 2, 2), 6.0f) << c.name;
    }
    // A push goes on through every level in its direction.
    TerrainLot t;
    // Level 1 goes from 0.5 to 0.75. That leaves level 2 at 1.0 too close to it, so it goes to
    // 0.75 + 0.75 = 1.5.
    t.setHeight(3, 2, 1, 0.5f);
    t.setHeight(3, 2, 2, 1.0f);
    t.edit->keepLevelClearance({3, 2, 0}, 0.0f);
    EXPECT_FLOAT_EQ(t.height(3, 2, 1), 0.75f);
    EXPECT_FLOAT_EQ(t.height(3, 2, 2), 1.5f);
    // The basement at -3.0 is 2.0 under the corner and stays.
    t.edit->keepLevelClearance({3, 2, 0}, -1.0f);
    EXPECT_FLOAT_EQ(t.height(3, 2, -1), -3.0f);
    // Now the gap is 0.5, so the basement is pushed down to -2.5 - 0.75 = -3.25.
    t.edit->keepLevelClearance({3, 2, 0}, -2.5f);
    EXPECT_FLOAT_EQ(t.height(3, 2, -1), -3.25f);
}

TEST(TerrainEditWrite, SculptedGroundPushesTheFloorAboveOutOfItsWay) {
    TerrainLot t;
    t.edit->setGroundHeight({3, 2, 0}, 2.9f);
    EXPECT_FLOAT_EQ(t.height(3, 2, 0), 2.9f);
    EXPECT_FLOAT_EQ(t.height(3, 2, 1), 3.65f);
    EXPECT_FLOAT_EQ(t.height(3, 2, 2), 6.0f);
    // The pushed level needs a record of its own, or undoing the ground would leave the floor at
    // 3.65.
    ASSERT_TRUE(t.changes.heights.contains({3, 2, 1}));
    t.changes.applyTo(t.lot);
    EXPECT_FLOAT_EQ(t.height(3, 2, 0), 0.0f);
    EXPECT_FLOAT_EQ(t.height(3, 2, 1), 3.0f);
}

// Two writes to one corner merge into one record from 0 to 2, and the middle height 1 is dropped.
// applyTo works as a switch: the first call undoes, the next one redoes.
TEST(TerrainEditWrite, ARecordKeepsTheFirstBeforeAndTheLastAfter) {
    TerrainLot t;
    t.edit->writeHeight({3, 2, 0}, 1.0f);
    t.edit->writeHeight({3, 2, 0}, 2.0f);
    const HeightChange& h = t.changes.heights.at({3, 2, 0});
    EXPECT_FLOAT_EQ(h.before, 0.0f);
    EXPECT_FLOAT_EQ(h.after, 2.0f);
    t.changes.applyTo(t.lot);
    EXPECT_FLOAT_EQ(t.height(3, 2, 0), 0.0f);
    t.changes.applyTo(t.lot);
    EXPECT_FLOAT_EQ(t.height(3, 2, 0), 2.0f);
}

// The dry water height follows the ground up as well as down: it stood at -5.0 and ends at -1.0 -
// 0.5 = -1.5. The record must hold the old -5.0, so that undo restores the water together with the
// ground.
TEST(TerrainEditWater, DryGroundLoweredKeepsItsWaterHalfAUnitUnder) {
    TerrainLot t;
    t.edit->setHeight({3, 2, 0}, -1.0f, false);
    EXPECT_FLOAT_EQ(t.water(3, 2), -1.5f);
    ASSERT_TRUE(t.changes.water.contains({3, 2}));
    EXPECT_FLOAT_EQ(t.changes.water.at({3, 2}).before, -5.0f);
}

// The pond lies over corners 3 and 4, with its bed at -2.0 and its surface at -1.0. A bank lowered
// to -1.5 would let it spill, so the surface drops 0.3 under the new bank to -1.8, which still
// covers the bed. The corners around it settle 0.1 lower, at -1.9.
TEST(TerrainEditWater, ABankLoweredBelowThePondDropsThePondUnderTheNewBank) {
    TerrainLot t;
    for (const int x : {3, 4}) {
        t.setHeight(x, 2, 0, -2.0f);
        t.setWater(x, 2, -1.0f);
    }
    t.edit->setHeight({5, 2, 0}, -1.5f, false);
    EXPECT_FLOAT_EQ(t.water(3, 2), -1.8f);
    EXPECT_FLOAT_EQ(t.water(4, 2), -1.8f);
    EXPECT_FLOAT_EQ(t.water(5, 2), -1.9f); // the banks around stand just under it
    EXPECT_FLOAT_EQ(t.water(2, 1), -1.9f);
    EXPECT_FLOAT_EQ(t.water(7, 2), -5.0f); // ground away from it is left alone
}

// A lot without pond water is valid input: the height is written as usual and no water record
// appears.
TEST(TerrainEditWater, WithoutAWaterGridNothingSettles) {
    TerrainLot t;
    t.lot.tileGrids.clear();
    t.edit->setHeight({3, 2, 0}, -1.0f, false);
    EXPECT_TRUE(t.changes.water.empty());
    EXPECT_FLOAT_EQ(t.height(3, 2, 0), -1.0f);
}

// The checks do not stop at the first refusal. The list holds the pond (71), the height limit
// (103) and the level above (106) in that order, and the ground stays where it was.
TEST(TerrainEditLevel, ACornerUnderAPondIsRefusedButStillChecked) {
    TerrainLot t;
    t.setWater(3, 2, 0.5f);
    BuildRefusals list;
    EXPECT_FALSE(t.edit->trySetHeight({3, 2, 0}, 30.0f, &list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], (BuildRefusal{71, 3, 2, 0}));
    EXPECT_EQ(list[1], (BuildRefusal{103, 3, 2, 0}));
    EXPECT_EQ(list[2], (BuildRefusal{106, 3, 2, 1})); // the level above could not go that high either
    EXPECT_FLOAT_EQ(t.height(3, 2, 0), 0.0f);
}

// The upper level ends at 3.5 for the half wall as well, because raising the ground by 0.5 carries
// it along. A wall that needs no level ground reports success without touching a corner.
TEST(TerrainEditLevel, WallLevellingByWallKind) {
    struct Case {
        const char* name;
        int wallId;
        float ground, upper;
    };
    const Case cases[] = {
        {"a wall levels ground and its top", int(test::kPlainWall), 0.5f, 3.5f},
        {"a half wall levels the ground only", int(test::kHalfWall), 0.5f, 3.5f},
        {"a loose wall changes nothing", int(test::kLooseWall), 0.0f, 3.0f},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh lot, since levelling changes the ground the next case would start
        // from.
        TerrainLot t;
        BuildRefusals list;
        EXPECT_TRUE(t.edit->levelForWall({3, 2, 0}, 0.5f, c.wallId, &list)) << c.name;
        EXPECT_TRUE(list.empty()) << c.name;
        EXPECT_FLOAT_EQ(t.height(3, 2, 0), c.ground) << c.name;
        EXPECT_FLOAT_EQ(t.height(3, 2, 1), c.upper) << c.name;
    }
}

TEST(TerrainEditLevel, RectanglesAndSegmentsLevelEveryCorner) {
    TerrainLot t;
    t.setHeight(2, 2, 0, 1.0f);
    t.setHeight(3, 3, 0, -1.0f);
    // The two corners may come in either order: (3, 3) to (2, 1) covers x 2..3 and y 1..3. Corners
    // above and below the target both end on it.
    EXPECT_TRUE(t.edit->levelRectForWall({3, 3, 0}, {2, 1, 0}, 0.25f, int(test::kPlainWall), nullptr));
    for (int x = 2; x <= 3; ++x)
        for (int y = 1; y <= 3; ++y) EXPECT_FLOAT_EQ(t.height(x, y, 0), 0.25f) << x << "," << y;
    EXPECT_FLOAT_EQ(t.height(4, 2, 0), 0.0f);

    TerrainLot s;
    EXPECT_TRUE(s.edit->levelSegmentForWall({2, 2, 4, 2, 0}, 0.5f, int(test::kPlainWall), nullptr));
    EXPECT_FLOAT_EQ(s.height(2, 2, 0), 0.5f);
    EXPECT_FLOAT_EQ(s.height(4, 2, 0), 0.5f);
    EXPECT_FLOAT_EQ(s.height(3, 2, 0), 0.0f); // only the ends of a straight run
    // The run goes from (2, 1) to (3, 2), and (3, 1) is not on that line. It is levelled because
    // it lies in the box the run spans.
    EXPECT_TRUE(s.edit->levelSegmentForWall({2, 1, 3, 2, 0}, 0.5f, int(test::kPlainWall), nullptr));
    EXPECT_FLOAT_EQ(s.height(3, 1, 0), 0.5f); // a diagonal run takes its whole box

    TerrainLot r;
    // The last two integers are the far corner, not a size: (3, 2) is levelled and (4, 2) is not.
    r.edit->levelRect({1, 1, 0}, 3, 2, -0.5f);
    EXPECT_FLOAT_EQ(r.height(1, 1, 0), -0.5f);
    EXPECT_FLOAT_EQ(r.height(3, 2, 0), -0.5f);
    EXPECT_FLOAT_EQ(r.height(4, 2, 0), 0.0f);
    // A rectangle reaching off the world levels what lies on it and fails for the rest.
    TerrainLot o;
    BuildRefusals list;
    // Failure does not take back what was already done, so corner (7, 3) keeps its new height
    // although the call returns false.
    EXPECT_FALSE(o.edit->levelRectForWall({7, 3, 0}, {12, 3, 0}, 0.5f, int(test::kPlainWall), &list));
    EXPECT_FLOAT_EQ(o.height(7, 3, 0), 0.5f);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().code, 90u);
}

TEST(TerrainEditLevel, DiagonalRunsLevelTheirBand) {
    TerrainLot t;
    // This run, with equal steps in x and y, gives no corner to level. That counts as success and
    // leaves no record.
    EXPECT_TRUE(t.edit->levelDiagonalForWall({2, 2, 0}, {4, 4, 0}, 1.0f, int(test::kPlainWall), nullptr));
    EXPECT_TRUE(t.changes.heights.empty());
    // The band reaches the lot's rim, where corners are refused.
    EXPECT_FALSE(t.edit->levelDiagonalForWall({3, 1, 0}, {4, 3, 0}, 0.5f, int(test::kPlainWall), nullptr));
    EXPECT_FLOAT_EQ(t.height(3, 1, 0), 0.5f);
    EXPECT_FLOAT_EQ(t.height(4, 3, 0), 0.5f);
    EXPECT_FLOAT_EQ(t.height(6, 2, 0), 0.0f);
}

// Level 1 drops by 2.5 from 3.0 to 0.5, and level 2 goes with it from 6.0 to 3.5. The ground at 0
// is too close underneath and is pushed to 0.5 - 0.75 = -0.25, while the basement has room enough.
TEST(TerrainEditPlatform, CornersOfPlatformsAndFloorsPutBack) {
    TerrainLot t;
    t.edit->setPlatformCornerHeight({3, 2, 1}, 0.5f);
    EXPECT_FLOAT_EQ(t.height(3, 2, 1), 0.5f);
    EXPECT_FLOAT_EQ(t.height(3, 2, 0), -0.25f);
    EXPECT_FLOAT_EQ(t.height(3, 2, -1), -3.0f);
    EXPECT_FLOAT_EQ(t.height(3, 2, 2), 3.5f);
    // The rim of the lot takes no platform corner.
    t.edit->setPlatformCornerHeight({0, 2, 1}, 0.5f);
    EXPECT_FLOAT_EQ(t.height(0, 2, 1), 3.0f);

    TerrainLot r;
    r.setHeight(3, 2, 1, 4.0f);
    // The corner returns to one storey, 3.0, above the ground below it.
    r.edit->restoreFloorCorner({3, 2, 1});
    EXPECT_FLOAT_EQ(r.height(3, 2, 1), 3.0f);
    EXPECT_FALSE(r.edit->platformNear({3, 2, 1}));
    // The platform is stored on level 0 and found from the corner on level 1, so the question also
    // looks at the level below.
    r.setPlatform(3, 2, 0, 7);
    EXPECT_TRUE(r.edit->platformNear({3, 2, 1}));
}

// Every edit of the table, undone, leaves the height and water grids as they were to the
// byte; done again, as the edit left them.
TEST(TerrainChangesUndo, EveryEditUndoesAndRedoesToTheByte) {
    // A row without a setup gets one that does nothing, so the loop can call it for every row.
    struct Case {
        const char* name;
        std::function<void(TerrainLot&)> edit;
        std::function<void(TerrainLot&)> setup = [](TerrainLot&) {};
    };
    const Case cases[] = {
        {"ground raised",
         [](TerrainLot& t) {
             t.edit->setHeight({5, 3, 0}, 1.0f, false);
         }},
        {"upper corner lowered",
         [](TerrainLot& t) {
             t.edit->setHeight({5, 3, 1}, 0.25f, true);
         }},
        {"sculpted past the floor",
         [](TerrainLot& t) {
             t.edit->setGroundHeight({5, 3, 0}, 2.9f);
         }},
        {"checked under a pond",
         [](TerrainLot& t) {
             t.edit->trySetHeight({5, 3, 0}, -1.0f, nullptr);
         },
         [](TerrainLot& t) { t.setWater(5, 3, 0.5f); }},
        {"floor area",
         [](TerrainLot& t) {
             t.edit->levelRect({3, 2, 0}, 6, 4, 0.75f);
         }},
        {"wall run",
         [](TerrainLot& t) {
             t.edit->levelSegmentForWall({3, 2, 6, 2, 0}, -0.5f, 1, nullptr);
         }},
        {"diagonal band",
         [](TerrainLot& t) {
             t.edit->levelDiagonalForWall({3, 2, 0}, {4, 5, 0}, 0.5f, 1, nullptr);
         }},
        {"platform corner",
         [](TerrainLot& t) {
             t.edit->setPlatformCornerHeight({5, 3, 1}, 1.0f);
         }},
        {"floor corner put back",
         [](TerrainLot& t) {
             t.edit->restoreFloorCorner({5, 3, 1});
         },
         [](TerrainLot& t) { t.setHeight(5, 3, 1, 3.5f); }},
        {"pond bank",
         [](TerrainLot& t) {
             t.edit->setHeight({6, 3, 0}, -1.5f, false);
         },
         [](TerrainLot& t) {
             for (const int x : {4, 5}) {
                 t.setHeight(x, 3, 0, -2.0f);
                 t.setWater(x, 3, -1.0f);
             }
         }},
        {"no number",
         [](TerrainLot& t) {
             // Not-a-number differs from itself when compared as a float. The check works because
             // snapshots are compared as bytes.
             t.edit->setGroundHeight({5, 3, 0}, std::nanf(""));
         }},
        {"negative zero",
         [](TerrainLot& t) {
             // Minus zero equals zero as a float but has other bytes, so a plain float comparison
             // would miss a difference here.
             t.edit->setGroundHeight({5, 3, 0}, -0.0f);
         }},
        {"corner off the grid",
         [](TerrainLot& t) {
             // The lot's corners end at x = 9, so neither the edit nor the undo may write a cell
             // for x = 40.
             t.edit->moveCornerWithUpperLevels({40, 3, 0}, 2.0f, false);
         }},
    };
    for (const auto& c : cases) {
        TerrainLot t(7, 4, -1, 2, 2, 1);
        t.setHeight(4, 2, 0, 0.5f); // something that is not the default in the grid
        // The setup writes straight into the grids without a record. It has to run before the
        // first snapshot, because undo cannot take it back.
        c.setup(t);
        const auto before = t.snapshot();
        c.edit(t);
        const auto after = t.snapshot();
        // The same record is applied twice: the first time must give the bytes from before the
        // edit, the second time those from after it.
        t.changes.applyTo(t.lot);
        EXPECT_EQ(t.snapshot(), before) << c.name;
        t.changes.applyTo(t.lot);
        EXPECT_EQ(t.snapshot(), after) << c.name;
    }
}

// Undo on a lot without grids must not create one, so the map has to be still empty after applyTo.
TEST(TerrainEditBadInput, LotsWithoutGridsOrBoundsChangeNothingAndRecordWithoutWriting) {
    TerrainLot t;
    t.lot.levelGrids.clear();
    t.lot.tileGrids.clear();
    t.edit->setHeight({3, 2, 0}, 1.0f, false);
    t.edit->levelRect({0, 0, 0}, 8, 5, 1.0f);
    t.changes.applyTo(t.lot);
    EXPECT_TRUE(t.lot.levelGrids.empty());

    TerrainLot b;
    b.lot.worldBounds.reset();
    // The wall manager was given the bounds when it was built, so it and the edit are made again
    // after the bounds change.
    b.open();
    EXPECT_FALSE(b.edit->inWorld({0, 0, 0}));
    // This rectangle spans some 40 billion corners. Without bounds it has to be dropped, not
    // walked.
    b.edit->levelRect({-100000, -100000, 0}, 100000, 100000, 1.0f);
    EXPECT_TRUE(b.changes.heights.empty());

    TerrainLot h;
    // With bounds at the ends of the integer range, even one past the last tile or a width no
    // longer fits in 32 bits. The calls below must cope with that, and with a level that has no
    // number beneath it.
    h.lot.worldBounds = WorldBounds{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                                    std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()};
    h.open();
    h.edit->levelRect({std::numeric_limits<std::int32_t>::min(), 0, 0}, std::numeric_limits<std::int32_t>::max(), 0,
                      1.0f);
    h.edit->setHeight({0, 0, std::numeric_limits<std::int32_t>::min()}, 1.0f, false);
    h.edit->keepLevelClearance({0, 0, 0}, 1.0e30f);
    // The row asked for spans the whole integer range, so the number of records must be capped:
    // here at most 614400.
    EXPECT_LE(h.changes.heights.size(), 2048u * 300u);
}

} // namespace
} // namespace ts2::content
