// The build rules: each check of a corner's new height and of a wall piece's place with the
// refusal it gives, the checks that fail without one, and input that is off the lot or no
// number at all.

#include "content/terrain_edit.hpp"
#include "terrain_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace ts2::content {
namespace {

using test::TerrainLot;

// Most height cases pass a single bit of this set instead, so that one check alone answers for the
// result.
constexpr unsigned kAll = TerrainEdit::kHeightFlags;

// The base object for the cases. With these words it lets the ground on its own level move, which
// a default TerrainObject does not, but it still refuses a change of the level above. A case then
// alters one or two fields to bring a particular rule into play.
TerrainObject blocker(float x, float y) {
    TerrainObject o;
    o.x = x;
    o.y = y;
    o.word106 = 0x100;
    o.word77 = 0x20 | 0x80;
    o.objectType = 1;
    return o;
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this function, and
// the calling setup carries on.
void addWall(TerrainLot& t, std::uint32_t type, WallSegment s) { ASSERT_TRUE(t.walls->add(type, "a", "b", s)); }

struct HeightCase {
    const char* name;
    std::function<void(TerrainLot&)> setup;
    TerrainCorner corner;
    float height;
    unsigned flags;
    // Code, x, y and level of each refusal, compared as a whole list, so order and duplicates
    // matter. An empty list with allowed false means that the check fails without giving a reason.
    std::vector<BuildRefusal> refusals;
    bool allowed;
};

// The height limits are inclusive: 28.125 and -28.125 pass, while 28.126 gives 103 and -28.2 gives
// 102. A value that is no number is refused with the code for too low.
TEST(CanSetHeight, EachCheckWithItsRefusal) {
    const auto none = [](TerrainLot&) {};
    // A corner touches the four tiles around it. For corner 0, 2 the two at x -0.5 lie off the
    // lot, so 99 is given for the corner itself and then for the tile centres -0.5, 1.5 and -0.5,
    // 2.5. A corner outside the world gives 90 alone even with all the checks on.
    const HeightCase cases[] = {
        {"allowed", none, {3, 2, 0}, 0.5f, kAll, {}, true},
        {"outside the world", none, {9, 2, 0}, 0.5f, kAll, {{90, 9, 2, 0}}, false},
        {"lot rim and its outer tiles",
         none,
         {0, 2, 0},
         0.5f,
         1,
         {{99, 0, 2, 0}, {99, -0.5f, 1.5f, 0}, {99, -0.5f, 2.5f, 0}},
         false},
        {"a tile outside the lot",
         [](TerrainLot& t) { t.setCell(3, 1, 3, 2, 0, 0, "\x01", 1); },
         {3, 2, 0},
         0.5f,
         1,
         {{99, 3.5f, 2.5f, 0}},
         false},
        {"highest", none, {3, 2, 0}, 28.125f, 2, {}, true},
        {"too high", none, {3, 2, 0}, 28.126f, 2, {{103, 3, 2, 0}}, false},
        {"lowest", none, {3, 2, 0}, -28.125f, 2, {}, true},
        {"too low", none, {3, 2, 0}, -28.2f, 2, {{102, 3, 2, 0}}, false},
        {"no number", none, {3, 2, 0}, std::nanf(""), 2, {{102, 3, 2, 0}}, false},
        {"the tool's floor veto",
         [](TerrainLot& t) { t.edit->tileHasFloor = [](const TerrainCorner& c) { return c.x == 3 && c.y == 2; }; },
         {3, 2, 0},
         0.5f,
         8,
         {{108, 3, 2, 0}},
         false},
        {"floor veto unset", none, {3, 2, 0}, 0.5f, 8, {}, true},
        {"a floor around",
         [](TerrainLot& t) { t.setCell(0, 8, 2, 1, 0, 6, "\x05\x00", 2); },
         {3, 2, 0},
         0.5f,
         4,
         {{91, 2.5f, 1.5f, 0}},
         false},
        {"an object around",
         [](TerrainLot& t) {
             // Objects are keyed by tile, and the refusal names that tile's centre: tile 3, 2
             // gives 3.5, 2.5.
             t.objects[{3, 2, 0}] = {TerrainObject{}};
         },
         {3, 2, 0},
         0.5f,
         128,
         {{98, 3.5f, 2.5f, 0}},
         false},
        {"a Sim around",
         [](TerrainLot& t) {
             // Without isPerson this object would let the ground move, so the flag alone causes
             // the refusal. Tile 3, 1 is another of the four tiles around corner 3, 2.
             auto sim = blocker(3.5f, 1.5f);
             sim.isPerson = 1;
             t.objects[{3, 1, 0}] = {sim};
         },
         {3, 2, 0},
         0.5f,
         128,
         {{98, 3.5f, 1.5f, 0}},
         false},
        {"an object that lets the ground move",
         [](TerrainLot& t) {
             // Same tile, height and flags as the case with a default object; only the object's
             // own fields turn the refusal into a pass.
             t.objects[{3, 2, 0}] = {blocker(3.5f, 2.5f)};
         },
         {3, 2, 0},
         0.5f,
         128,
         {},
         true},
        {"something on the level below",
         [](TerrainLot& t) {
             // The object stands on level 0 and the corner is on level 1. The refusal changes from
             // 98 to 97 and carries the object's level, not the corner's.
             t.objects[{3, 2, 0}] = {blocker(3.5f, 2.5f)};
         },
         {3, 2, 1},
         2.5f,
         128,
         {{97, 3.5f, 2.5f, 0}},
         false},
        {"passed over on the level below",
         [](TerrainLot& t) {
             // passOver is the only difference from the case before, and it lifts the refusal.
             auto o = blocker(3.5f, 2.5f);
             o.passOver = 1;
             t.objects[{3, 2, 0}] = {o};
         },
         {3, 2, 1},
         2.5f,
         128,
         {},
         true},
        {"ground over an object",
         [](TerrainLot& t) {
             // Bit 0x80 of word 106 brings in the comparison of the new ground with the object's
             // base, here 0.2 against a corner raised to 1.0. Without the bit this object would
             // let the ground move.
             auto o = blocker(3.5f, 2.5f);
             o.word106 |= 0x80;
             o.base = 0.2f;
             t.objects[{3, 2, 0}] = {o};
         },
         {3, 2, 0},
         1.0f,
         128,
         {{105, 3.5f, 2.5f, 0}},
         false},
        {"ground over the samples of a type 11",
         [](TerrainLot& t) {
             // Type 11 is measured at several points instead of at the tile's centre, and each
             // point that the ground would cover gives its own 105, so one object can add several
             // refusals.
             auto o = blocker(3.5f, 2.5f);
             o.word106 |= 0x80;
             o.objectType = 11;
             t.objects[{3, 2, 0}] = {o};
         },
         {3, 2, 0},
         1.0f,
         128,
         {{105, 3.0f, 2.5f, 0}, {105, 3.0f, 2.25f, 0}},
         false},
        {"the level above can't rise", none, {3, 2, 0}, 28.0f, 2 | 16, {{106, 3, 2, 1}}, false},
        {"the level below can't sink", none, {3, 2, 1}, -28.0f, 2 | 32, {{107, 3, 2, 0}}, false},
        {"a wall needs the ground level",
         [](TerrainLot& t) {
             // The corner is one end of this wall. Refusals about walls name the middle of the
             // piece, here halfway between 3, 2 and 4, 2.
             addWall(t, test::kPlainWall, {3, 2, 4, 2, 0});
         },
         {3, 2, 0},
         0.5f,
         256,
         {{92, 3.5f, 2, 0}},
         false},
        {"a diagonal wall beside needs it",
         [](TerrainLot& t) {
             // Corner 3, 2 is not an end of this wall. It is a free corner of the tile that the
             // diagonal crosses, and moving it is refused all the same.
             addWall(t, test::kPlainWall, {3, 3, 2, 2, 0});
         },
         {3, 2, 0},
         0.5f,
         256,
         {{92, 2.5f, 2.5f, 0}},
         false},
        {"a loose wall doesn't",
         [](TerrainLot& t) {
             // Same place, height and flags as the plain wall that was refused; the stored wall
             // type alone decides.
             addWall(t, test::kLooseWall, {3, 2, 4, 2, 0});
         },
         {3, 2, 0},
         0.5f,
         256,
         {},
         true},
        {"a wall below needs its top",
         [](TerrainLot& t) {
             // The wall stands on level 0 and the corner on level 1 belongs to its top, so the
             // code is 93 instead of 92, with the wall's own level.
             addWall(t, test::kPlainWall, {3, 2, 4, 2, 0});
         },
         {3, 2, 1},
         3.5f,
         256,
         {{93, 3.5f, 2, 0}},
         false},
        {"a wall too steep",
         [](TerrainLot& t) {
             // The wall's other end stays at height 0, so the new height is the rise over one
             // tile. 1.8 is refused here and 1.7 passes in the next case, which puts the limit
             // between them.
             addWall(t, test::kSteepWall, {3, 2, 4, 2, 0});
         },
         {3, 2, 0},
         1.8f,
         2048,
         {{49, 3.5f, 2, 0}},
         false},
        {"a wall steep but not too steep",
         [](TerrainLot& t) {
             addWall(t, test::kSteepWall, {3, 2, 4, 2, 0});
         },
         {3, 2, 0},
         1.7f,
         2048,
         {},
         true},
        {"a platform below", [](TerrainLot& t) { t.setPlatform(3, 2, 0, 3); }, {3, 2, 1}, 3.5f, 512, {}, false},
        {"another region below", [](TerrainLot& t) { t.setPlatform(3, 2, 0, 4); }, {3, 2, 1}, 3.5f, 512, {}, true},
        {"level grid 27 taken",
         [](TerrainLot& t) { t.setCell(27, 8, 0, 0, 0, 0, "\xff\xff\xff\xff", 4); },
         {3, 2, 0},
         0.5f,
         8192,
         {},
         false},
        {"the edge band", [](TerrainLot& t) { t.open(2); }, {3, 2, 0}, 0.5f, 0, {}, false},
        {"the current height passes the rest",
         [](TerrainLot& t) {
             // This object gives 98 when the corner is raised to 0.5. Asking for 0.0, the height
             // the corner already has, passes with all the flags on.
             t.objects[{3, 2, 0}] = {TerrainObject{}};
         },
         {3, 2, 0},
         0.0f,
         kAll,
         {},
         true},
    };
    // Each case gets a fresh lot. The question is asked with a list and again without one, and
    // both answers must agree, since callers may pass null when they need no reasons. Asking must
    // also leave no height change behind.
    for (const auto& c : cases) {
        TerrainLot t;
        c.setup(t);
        BuildRefusals list;
        EXPECT_EQ(t.edit->canSetHeight(c.corner, c.height, c.flags, &list), c.allowed) << c.name;
        EXPECT_EQ(list, c.refusals) << c.name;
        EXPECT_EQ(t.edit->canSetHeight(c.corner, c.height, c.flags, nullptr), c.allowed) << c.name;
        EXPECT_TRUE(t.changes.heights.empty()) << c.name;
    }
}

TEST(CanSetHeight, AListCollectsEveryCheckAndNoneStopsAtTheFirst) {
    TerrainLot t;
    t.setCell(0, 8, 2, 1, 0, 0, "\x05\x00", 2);
    t.objects[{3, 2, 0}] = {TerrainObject{}};
    BuildRefusals list;
    EXPECT_FALSE(t.edit->canSetHeight({3, 2, 0}, 30.0f, kAll, &list));
    std::vector<std::uint32_t> codes;
    for (const auto& r : list) codes.push_back(r.code);
    // Height 30 breaks four rules at once: over the limit, floor on tile 2, 1, object on tile 3, 2
    // and a level above that can't follow. The codes come in the order in which the checks run.
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{103, 91, 98, 106}));
    EXPECT_FALSE(t.edit->canSetHeight({3, 2, 0}, 30.0f, kAll, nullptr));
}

TEST(CanSetHeight, TheLevelAboveIsAskedOnlyWhenItStandsClose) {
    // A floor beside the level-1 corner refuses any move of it.
    for (const auto& [above, allowed] : {std::pair{1.30f, true}, std::pair{1.29f, false}}) {
        TerrainLot t;
        t.setHeight(3, 2, 1, above);
        t.setCell(0, 8, 3, 2, 1, 0, "\x01\x00", 2);
        EXPECT_EQ(t.edit->canSetHeight({3, 2, 0}, 0.5f, 4 | 16, nullptr), allowed) << above;
    }
}

// Starts with all five flags on; a case that needs one off clears it on its own copy.
WallKind kindOf(int kind) { return WallKind{kind, true, true, true, true, true}; }

// Works like HeightCase. A segment is two corners followed by a level, and the kind is passed in
// with it because the new piece isn't stored yet.
struct WallCase {
    const char* name;
    std::function<void(TerrainLot&)> setup;
    WallSegment segment;
    WallKind kind;
    std::vector<BuildRefusal> refusals;
    bool allowed;
};

TEST(CanPlaceWall, EachCheckWithItsRefusal) {
    const auto none = [](TerrainLot&) {};
    const WallKind wall = kindOf(0), fence = kindOf(1), arch = kindOf(2), half = kindOf(3);
    WallKind straightOnly = wall;
    straightOnly.mayPlaceDiagonal = false;
    WallKind dry = wall;
    dry.submersible = false;
    WallKind steepFence = fence;
    steepFence.requiresFlatBottom = false;
    // A segment along y 0 has a tile on each side, and the outer one has its centre at 0.5, -0.5.
    // A wall needs both tiles inside, while a fence is content with one, whichever way it is
    // drawn. With both outside the fence gets one 64, not two.
    const WallCase cases[] = {
        {"a wall inside", none, {2, 2, 3, 2, 0}, wall, {}, true},
        {"a wall's side outside", none, {0, 0, 1, 0, 0}, wall, {{64, 0.5f, -0.5f, 0}}, false},
        {"a fence with one side outside", none, {0, 0, 1, 0, 0}, fence, {}, true},
        {"a fence with the other side outside", none, {1, 0, 0, 0, 0}, fence, {}, true},
        {"a fence with both sides outside", none, {0, -1, 1, -1, 0}, fence, {{64, 0.5f, -0.5f, 0}}, false},
        {"a wall already there",
         [](TerrainLot& t) {
             // The stored wall runs from 2, 2 to 3, 2 and the new one the other way round; the
             // direction makes no difference to finding it.
             addWall(t, test::kPlainWall, {2, 2, 3, 2, 0});
         },
         {3, 2, 2, 2, 0},
         wall,
         {{65, 2.5f, 2, 0}},
         false},
        {"a fence on a wall",
         [](TerrainLot& t) {
             addWall(t, test::kPlainWall, {2, 2, 3, 2, 0});
         },
         {2, 2, 3, 2, 0},
         fence,
         {{65, 2.5f, 2, 0}},
         false},
        {"a wall meets an arch",
         [](TerrainLot& t) {
             // The two pieces only share corner 3, 2. The refusal points at the piece that is
             // already there, the arch with its middle at 3.5, 2, and not at the new wall.
             addWall(t, test::kArch, {3, 2, 4, 2, 0});
         },
         {2, 2, 3, 2, 0},
         wall,
         {{77, 3.5f, 2, 0}},
         false},
        {"an arch meets a wall",
         [](TerrainLot& t) {
             // The same meeting with the roles swapped gives 80 instead of 77: the code depends on
             // which of the two is new.
             addWall(t, test::kPlainWall, {3, 2, 4, 2, 0});
         },
         {2, 2, 3, 2, 0},
         arch,
         {{80, 3.5f, 2, 0}},
         false},
        {"a fence meets a fence",
         [](TerrainLot& t) {
             addWall(t, test::kFence, {3, 2, 4, 2, 0});
         },
         {2, 2, 3, 2, 0},
         fence,
         {},
         true},
        {"a diagonal not allowed", none, {2, 2, 3, 3, 0}, straightOnly, {{76, 2.5f, 2.5f, 0}}, false},
        {"crossing a diagonal wall",
         [](TerrainLot& t) {
             // This wall takes the other diagonal of the same tile. The refusal is 76 at the
             // tile's centre, the same as for a kind that may not be placed diagonally.
             addWall(t, test::kPlainWall, {3, 2, 2, 3, 0});
         },
         {2, 2, 3, 3, 0},
         wall,
         {{76, 2.5f, 2.5f, 0}},
         false},
        {"a diagonal inside", none, {2, 2, 3, 3, 0}, wall, {}, true},
        {"a tile outside the lot",
         [](TerrainLot& t) { t.setCell(3, 1, 2, 1, 0, 0, "\x01", 1); },
         {2, 2, 3, 2, 0},
         wall,
         {{69, 2.5f, 2, 0}},
         false},
        {"a wall on the rim", none, {1, 1, 1, 2, 0}, wall, {{69, 1, 1.5f, 0}}, false},
        {"a half wall on the rim", none, {1, 1, 1, 2, 0}, half, {{69, 1, 1.5f, 0}}, false},
        {"ground not level",
         [](TerrainLot& t) { t.setHeight(3, 2, 0, 0.5f); },
         {2, 2, 3, 2, 0},
         wall,
         {{73, 2.5f, 2, 0}},
         false},
        {"nothing underneath", none, {2, 2, 3, 2, 1}, wall, {{72, 2.5f, 2, 1}}, false},
        {"a wall underneath",
         [](TerrainLot& t) {
             // The wall on level 0 right below carries the new one. The same segment with nothing
             // under it gives 72.
             addWall(t, test::kPlainWall, {2, 2, 3, 2, 0});
         },
         {2, 2, 3, 2, 1},
         wall,
         {},
         true},
        {"a floor underneath",
         [](TerrainLot& t) {
             // Only tile 2, 1 gets a floor, which is on one side of the segment along y 2. Support
             // from one side is enough.
             t.setCell(0, 8, 2, 1, 1, 0, "\x01\x00\x01\x00\x01\x00\x01\x00", 8);
             t.setCell(21, 4, 2, 1, 1, 0, "\x01\x01\x01\x01", 4);
         },
         {2, 2, 3, 2, 1},
         wall,
         {},
         true},
        {"supported quarters",
         [](TerrainLot& t) { t.edit->quarterSupported = [](const TileQuarter& q) { return q.y == 2; }; },
         {2, 2, 3, 2, 1},
         wall,
         {},
         true},
        {"a platform region below",
         [](TerrainLot& t) {
             // Every quarter counts as supported, so that 72 can't answer in place of the platform
             // rule. The two sides of the wall then lie over regions 3 and 5. The refusal names
             // the centre of the quarter next to the wall: its corners are 2, 2 and 3, 2 and the
             // tile's centre 2.5, 1.5, which gives y (2 + 2 + 1.5) / 3, or 1.5 + 1/3.
             t.edit->quarterSupported = [](const TileQuarter&) { return true; };
             t.setPlatform(2, 1, 0, 3);
             t.setPlatform(2, 2, 0, 5);
         },
         {2, 2, 3, 2, 1},
         wall,
         {{70, 2.5f, 1.5f + 1.0f / 3.0f, 1}},
         false},
        {"half on a platform",
         [](TerrainLot& t) {
             // Only one side lies over a platform region here, and that passes.
             t.edit->quarterSupported = [](const TileQuarter&) { return true; };
             t.setPlatform(2, 1, 0, 3);
         },
         {2, 2, 3, 2, 1},
         wall,
         {},
         true},
        {"under water", [](TerrainLot& t) { t.setWater(2, 2, 0.5f); }, {2, 2, 3, 2, 0}, dry, {{71, 2.5f, 2, 0}}, false},
        {"under water but submersible", [](TerrainLot& t) { t.setWater(2, 2, 0.5f); }, {2, 2, 3, 2, 0}, wall, {}, true},
        {"both ends in the edge band",
         [](TerrainLot& t) { t.open(2); },
         {2, 2, 3, 2, 0},
         wall,
         {{164, 2.5f, 2, 0}},
         false},
        {"a Sim in the way",
         [](TerrainLot& t) {
             // The tile holds a Sim and an ordinary object, and a single 75 comes back for it.
             auto sim = blocker(2.5f, 1.5f);
             sim.isPerson = 1;
             t.objects[{2, 1, 0}] = {sim, blocker(2.5f, 1.5f)};
         },
         {2, 2, 3, 2, 0},
         wall,
         {{75, 2.5f, 1.5f, 0}},
         false},
        {"an object's side",
         [](TerrainLot& t) {
             // Bit 0x100 marks one side of the object as closed to walls. Facing 2 turns that side
             // onto the tile's low x edge, which is exactly the new segment.
             auto o = blocker(2.5f, 1.5f);
             o.word77 |= 0x100;
             o.facing = 2;
             t.objects[{2, 1, 0}] = {o};
         },
         {2, 1, 2, 2, 0},
         wall,
         {{12, 2.5f, 1.5f, 0}},
         false},
        {"an object's side left alone by its word 98",
         [](TerrainLot& t) {
             // The object and wall are those of the case before; setting word 98 to 1 is what lets
             // the wall stand there.
             auto o = blocker(2.5f, 1.5f);
             o.word77 |= 0x100;
             o.facing = 2;
             o.word98 = 1;
             t.objects[{2, 1, 0}] = {o};
         },
         {2, 1, 2, 2, 0},
         wall,
         {},
         true},
        {"a half wall beside an object that allows it",
         [](TerrainLot& t) {
             // Bit 0x1000 of word 106 opens the marked side to a half wall. The marked side itself
             // is the one that refused a full wall above.
             auto o = blocker(2.5f, 1.5f);
             o.word77 |= 0x100;
             o.facing = 2;
             o.word106 |= 0x1000;
             t.objects[{2, 1, 0}] = {o};
         },
         {2, 1, 2, 2, 0},
         half,
         {},
         true},
        {"a footprint crossed on a diagonal",
         [](TerrainLot& t) {
             // The rectangle holds low x, low y, high x and high y, here the whole of tile 2, 1,
             // so the diagonal across that tile cuts it. No side bit is set.
             auto o = blocker(2.5f, 1.5f);
             o.footprint = {{2, 1, 3, 2}};
             t.objects[{2, 1, 0}] = {o};
         },
         {2, 1, 3, 2, 0},
         wall,
         {{12, 2.5f, 1.5f, 0}, {12, 2.5f, 1.5f, 0}},
         false}, // both sides are that tile
        {"a wall through a footprint",
         [](TerrainLot& t) {
             // Clearing word 77 removes the side bits, so the refusal has to come from the
             // footprint. It spans two tiles, x 2 to 4, and the stored wall at x 3 runs through
             // its middle.
             addWall(t, test::kPlainWall, {3, 1, 3, 2, 0});
             auto o = blocker(2.5f, 1.5f);
             o.word77 = 0;
             o.footprintFlag = 1;
             o.footprint = {{2, 1, 4, 2}};
             t.objects[{2, 1, 0}] = {o};
         },
         {2, 1, 2, 2, 0},
         wall,
         {{12, 2.5f, 1.5f, 0}},
         false},
        {"a fence below the ground", none, {2, 2, 3, 2, -1}, fence, {{28, 2.5f, 2, -1}}, false},
        {"a fence too steep",
         [](TerrainLot& t) { t.setHeight(3, 2, 0, 2.0f); },
         {2, 2, 3, 2, 0},
         steepFence,
         {{49, 2.5f, 2, 0}},
         false},
        {"a taken diagonal",
         [](TerrainLot& t) { t.setCell(27, 8, 0, 0, 0, 0, "\0\0\0\0", 4); },
         {2, 2, 3, 3, 0},
         wall,
         {},
         false},
        {"an arch on a taken diagonal",
         [](TerrainLot& t) { t.setCell(27, 8, 0, 0, 0, 0, "\0\0\0\0", 4); },
         {2, 2, 3, 3, 0},
         arch,
         {},
         true},
    };
    // The call without a list comes second on the same lot and must give the same answer, so the
    // check may neither depend on the list nor leave anything behind.
    for (const auto& c : cases) {
        TerrainLot t;
        c.setup(t);
        BuildRefusals list;
        EXPECT_EQ(t.edit->canPlaceWall(c.segment, c.kind, &list), c.allowed) << c.name;
        EXPECT_EQ(list, c.refusals) << c.name;
        EXPECT_EQ(t.edit->canPlaceWall(c.segment, c.kind, nullptr), c.allowed) << c.name;
    }
}

TEST(CanPlaceWall, RefusalsFromBeforeTheCallAreLeftAlone) {
    TerrainLot t;
    BuildRefusals list{{99, 0, 0, 0}};
    // The answer depends on what this call adds, not on whether the list is empty: it is true
    // although an old refusal is in the list.
    EXPECT_TRUE(t.edit->canPlaceWall({2, 2, 3, 2, 0}, kindOf(0), &list));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_FALSE(t.edit->canPlaceWall({0, 0, 1, 0, 0}, kindOf(0), &list));
    EXPECT_EQ(list.size(), 2u);
}

TEST(CanPlaceWall, StoredTypesMapToKinds) {
    TerrainLot t;
    // These are the same kind numbers that the placement table passes in: 0 for a wall, 1 for a
    // fence and 3 for a half wall.
    EXPECT_EQ(t.edit->wallKindOf(int(test::kPlainWall)), 0);
    EXPECT_EQ(t.edit->wallKindOf(int(test::kFence)), 1);
    EXPECT_EQ(t.edit->wallKindOf(int(test::kHalfWall)), 3);
    EXPECT_EQ(t.edit->wallKindOf(300), 4);
    EXPECT_EQ(t.edit->wallKindOf(301), 5);
}

TEST(BuildRuleGeometry, TileRangesAndTheirHalfTileEnds) {
    // Each bound is cut down to its tile number. A flag marks an end tile of which only the far or
    // near half is covered: 1.6 starts past the middle of tile 1 and 3.3 stops before the middle
    // of tile 3, while 2.2 and 4.7 take in the middles of their tiles.
    const TileRange r = tileRange(1.6f, 2.2f, 3.3f, 4.7f);
    EXPECT_EQ(std::tie(r.x0, r.y0, r.x1, r.y1), std::make_tuple(1, 2, 3, 4));
    EXPECT_TRUE(r.loX);
    EXPECT_FALSE(r.loY);
    EXPECT_TRUE(r.hiX);
    EXPECT_FALSE(r.hiY);
}

TEST(BuildRuleGeometry, FootprintsCutTheDiagonalsTheyCover) {
    struct Case {
        const char* name;
        std::array<float, 4> rect;
        bool rising, falling;
    };
    const Case cases[] = {
        {"a whole tile", {2, 1, 3, 2}, true, true},
        {"the low corner of a tile", {2, 1, 2.4f, 1.4f}, true, false},
        {"the high-x low-y corner", {2.6f, 1, 3, 1.4f}, false, true},
        {"a long row", {0, 0, 5, 1}, true, true},
        {"empty", {2, 1, 2, 2}, false, false},
        {"no number", {std::nanf(""), 1, 3, 2}, false, false},
    };
    for (const auto& c : cases) {
        // The second argument picks the diagonal: 4 is the one from the low corner of a tile to
        // its high corner, 8 the other one. An empty rectangle, or one with a bound that is no
        // number, cuts neither.
        EXPECT_EQ(footprintCut({c.rect}, 4), c.rising) << c.name;
        EXPECT_EQ(footprintCut({c.rect}, 8), c.falling) << c.name;
    }
}

TEST(BuildRuleGeometry, ObjectSidesTurnWithTheFacing) {
    struct Case {
        int facing;
        WallSegment side; // the side of word 77's bit 0x100
    };
    // The marked side moves round the tile with the facing: low x for 2, low y for 4, high x for 6
    // and high y for 0. Facing 3 shares the side of 2, written here in the opposite direction.
    const Case cases[] = {
        {2, {2, 1, 2, 2, 0}}, {3, {2, 2, 2, 1, 0}}, {4, {2, 1, 3, 1, 0}}, {6, {3, 2, 3, 1, 0}}, {0, {3, 2, 2, 2, 0}},
    };
    for (const auto& c : cases) {
        TerrainObject o = blocker(2.5f, 1.5f);
        o.word77 |= 0x100;
        o.facing = c.facing;
        EXPECT_TRUE(onObjectSide(o, c.side)) << c.facing;
        // With the bit cleared the same side no longer matches, which shows that the bit decides
        // and not the position alone.
        o.word77 &= ~0x100;
        EXPECT_FALSE(onObjectSide(o, c.side)) << c.facing;
    }
}

TEST(BuildRulesBadInput, NoNumbersAndFarPlacesAreRefusedWithoutHarm) {
    TerrainLot t;
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    for (const WallSegment& s : {WallSegment{nan, 2, 3, 2, 0}, WallSegment{2, 2, inf, 2, 0},
                                 WallSegment{1e30f, -1e30f, 3, 2, 0}, WallSegment{2, 2, 3, 2, 1 << 30}}) {
        BuildRefusals list;
        // Kinds -1 and 6 lie outside the 0 to 5 that wallKindOf gives in these tests, so kind
        // numbers beyond the usual ones are tried too.
        for (int kind = -1; kind <= 6; ++kind) EXPECT_FALSE(t.edit->canPlaceWall(s, kindOf(kind), &list));
    }
    const std::int32_t big = std::numeric_limits<std::int32_t>::max(), small = std::numeric_limits<std::int32_t>::min();
    // The first two corners sit at the ends of the integer range, where adding or subtracting one
    // for a neighbouring tile or level would overflow. The third is a good corner, so there the
    // height alone must cause the refusal.
    for (const TerrainCorner& c :
         {TerrainCorner{big, big, big}, TerrainCorner{small, small, small}, TerrainCorner{3, 2, 0}})
        for (const float h : {nan, inf, -inf, 1e30f}) {
            BuildRefusals list;
            // Every bit is set here, including those that kHeightFlags doesn't contain.
            EXPECT_FALSE(t.edit->canSetHeight(c, h, 0xFFFFFFFFu, &list));
        }
    // A lot without any grids turns every grid's rule off.
    TerrainLot bare;
    bare.lot.levelGrids.clear();
    bare.lot.tileGrids.clear();
    // open() comes after the clearing because the checks have to work on the lot without its
    // grids.
    bare.open();
    EXPECT_TRUE(bare.edit->canSetHeight({3, 2, 0}, 0.5f, kAll, nullptr));
    EXPECT_TRUE(bare.edit->canPlaceWall({2, 2, 3, 2, 0}, kindOf(0), nullptr));
}

} // namespace
} // namespace ts2::content
