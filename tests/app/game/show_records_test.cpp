// What showing a lot and opening a neighborhood keep: the lot view key, the neighborhood numbers,
// the cheat properties, the build tools emptied for a new lot and the orbit held by its constraint.

#include "app/camera/orbit.hpp"
#include "app/game/show_records.hpp"
#include "app/lot/build_tools.hpp"
#include "app/lot/lot_ui.hpp"
#include "platform/platform_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The pool flag sits in the lowest bit, so lot 7 gives 14 without it and 15 with it. The largest
// lot that fits is 0x7FFFFFFF: doubled it is 0xFFFFFFFE, and the flag makes it 0xFFFFFFFF. A
// larger lot would lose its top bit and share a key with another.
TEST(LotViewKey, TwiceTheLotPlusThePoolStyleSea) {
    struct Case {
        std::uint32_t lot;
        bool poolSea;
        std::uint32_t key;
    };
    for (const Case c : {Case{0, false, 0}, Case{1, false, 2}, Case{1, true, 3}, Case{7, false, 14}, Case{7, true, 15},
                         Case{0x7FFFFFFF, true, 0xFFFFFFFF}})
        EXPECT_EQ(app::lotViewKey(c.lot, c.poolSea), c.key) << c.lot << " " << c.poolSea;
    // Checked while compiling, so lotViewKey has to stay constexpr.
    static_assert(app::lotViewKey(3, true) != app::lotViewKey(3, false), "the two looks keep records of their own");
}

// take moves the current number to previous only when a different one arrives. Empty values and
// repeats change nothing; otherwise a repeat would overwrite the previous number with the current
// one.
TEST(NeighborhoodNumbers, ANewNumberPushesTheCurrentOneBack) {
    using N = std::optional<std::int16_t>;
    struct Case {
        const char* what;
        std::vector<N> carried;
        N current, previous;
    };
    // Traced for 5, 9, 5: the first take gives current 5 and no previous, the second 9 and 5, the
    // third 5 and 9. Only the last two numbers are kept, and a missing number is an empty
    // optional, so 0 and negative values are ordinary numbers.
    const std::vector<Case> cases = {
        {"nothing carried", {std::nullopt}, std::nullopt, std::nullopt},
        {"a first number", {N{5}}, N{5}, std::nullopt},
        {"a second one", {N{5}, N{9}}, N{9}, N{5}},
        {"the same again keeps the previous", {N{5}, N{9}, N{9}}, N{9}, N{5}},
        {"none carried keeps both", {N{5}, N{9}, std::nullopt}, N{9}, N{5}},
        {"back to the first", {N{5}, N{9}, N{5}}, N{5}, N{9}},
        {"negative numbers count", {N{-2}, N{0}}, N{0}, N{-2}},
    };
    for (const auto& c : cases) {
        app::NeighborhoodNumbers numbers;
        for (const N& n : c.carried) numbers.take(n);
        EXPECT_EQ(numbers.current, c.current) << c.what;
        EXPECT_EQ(numbers.previous, c.previous) << c.what;
    }
}

// Set false, never set and an empty property list all read as false, so a caller can't tell them
// apart by the result.
TEST(CheatProps, OnlyANameSetTrueIsTrue) {
    app::CheatProps props;
    props = {{"testingCheatsEnabled", true}, {"displayFps", false}};
    EXPECT_TRUE(app::cheatBoolProp(props, "testingCheatsEnabled"));
    EXPECT_FALSE(app::cheatBoolProp(props, "displayFps")) << "set false";
    EXPECT_FALSE(app::cheatBoolProp(props, "unknown")) << "never set";
    EXPECT_FALSE(app::cheatBoolProp(app::CheatProps{}, "testingCheatsEnabled"));
}

TEST(BuildTools, ANewLotEmptiesEveryTool) {
    app::BuildTools tools;
    // Every list, map and optional checked below is filled first, since a default BuildTools would
    // pass the emptiness checks without any reset. State added to a tool needs both a value here
    // and a check after resetForLot.
    tools.hoverMarks = {3};
    tools.floor.hover = app::FloorQuarter{0, 1, 2, 3};
    tools.floor.preview.emplace_back();
    tools.floor.steps.emplace_back();
    tools.covering.pending.push_back({});
    tools.covering.history.emplace_back();
    tools.walls.anchor = app::WallTool::Corner{4, 4, 1};
    tools.walls.steps.emplace_back();
    tools.walls.placedWalls.emplace_back();
    tools.walls.stampSize = 5;
    tools.platforms.records.emplace_back();
    tools.terrainChanges = {{0, 0, 0}};
    tools.stairs.records.emplace_back();
    tools.stairs.floorPoint.emplace();
    tools.wallMasks[{6, 6, 0}] = 2;
    tools.wallMaskPreview.emplace();
    tools.pickedWalls[{6, 6, 0}] = 3;
    tools.undoStep(app::BuildTools::Floors, 4, true);
    tools.resetForLot();
    EXPECT_TRUE(tools.hoverMarks.empty() && !tools.floor.hover && tools.floor.preview.empty() &&
                tools.floor.steps.empty());
    EXPECT_TRUE(tools.covering.pending.empty() && tools.covering.history.empty());
    EXPECT_TRUE(!tools.walls.anchor && tools.walls.steps.empty() && tools.walls.placedWalls.empty());
    EXPECT_EQ(tools.walls.stampSize, 5); // the stamp's size outlives the lot
    EXPECT_TRUE(tools.platforms.records.empty() && tools.terrainChanges.empty() && tools.stairs.records.empty() &&
                !tools.stairs.floorPoint);
    EXPECT_TRUE(tools.wallMasks.empty() && !tools.wallMaskPreview && tools.pickedWalls.empty());
    EXPECT_FALSE(tools.wallManager || tools.wallBuilder || tools.floorBuilder);
    EXPECT_TRUE(tools.undoneSteps.empty());
}

// The orbit holds its goal to its constraint in every fixed step, so panning and following stop
// at the edge and the camera eases toward the held goal.
TEST(Orbit, TheConstraintHoldsTheGoalInEveryStep) {
    // The move sets up one way of shifting the goal, and goalX is the goal's x after a single
    // update.
    struct Case {
        const char* what;
        std::function<void(app::Orbit&)> move;
        float goalX;
    };
    const std::vector<Case> cases = {
        {"a goal beyond the edge", [](app::Orbit& o) { (*o.goal)[0] = 30; }, 10},
        {"a goal inside", [](app::Orbit& o) { (*o.goal)[0] = 4; }, 4},
        {"following past the edge",
         [](app::Orbit& o) { o.follow = [] {
                                 return std::optional<app::Vec3f>(app::Vec3f{50, 0, 0});
                             }; }, 10},
        {"panning past the edge",
         [](app::Orbit& o) {
             o.panStep = {20, 0};
         },
         10},
    };
    for (const auto& c : cases) {
        app::Orbit o;
        // The goal is optional and two of the cases write through it, so it needs a value before
        // the move runs.
        o.goal = o.target;
        // No key counts as held, so the goal moves only by what the case sets up.
        o.keyDown = [](ts2::platform::Key) { return false; };
        // The constraint edits the point in place and caps x at 10, so 30 and the followed 50
        // become 10 while 4 stays as it is.
        o.constraint = [](app::Vec3f& p) { p[0] = std::min(p[0], 10.0f); };
        c.move(o);
        o.update(1.0f / 60, 800, 600);
        EXPECT_FLOAT_EQ((*o.goal)[0], c.goalX) << c.what;
        // After one step the camera has started toward the held goal but has not passed it, so its
        // x lies above 0 and at most at goalX.
        EXPECT_LE(o.target[0], c.goalX) << c.what;
        EXPECT_GT(o.target[0], 0) << c.what;
    }
    app::Orbit free;
    free.goal = free.target;
    free.keyDown = [](ts2::platform::Key) { return false; };
    (*free.goal)[0] = 30;
    free.update(1.0f / 60, 800, 600);
    EXPECT_FLOAT_EQ((*free.goal)[0], 30) << "without a constraint the goal stays";
}

} // namespace
