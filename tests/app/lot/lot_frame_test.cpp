// The lot frame's pure pieces: the live cursor over what the mouse points at, and the scene's
// storey view of the player's.

#include "app/game/parts.hpp"
#include "app/lot/lot_frame.hpp"
#include "app/lot/lot_ui.hpp"
#include "scene/lot_levels.hpp"
#include "scene/scene.hpp"

#include <gtest/gtest.h>

namespace {

// These tests check two functions that turn lot state into what is shown: the cursor number for
// the thing under the mouse, and the scene's level view built from the player's storey view. This
// helper makes the bare scene instances that the cursor cases point to.
ts2::scene::Instance instance(const char* name, std::uint8_t kind, std::int32_t objectId) {
    ts2::scene::Instance i;
    i.name = name;
    i.kind = kind;
    i.objectId = objectId;
    return i;
}

TEST(LotFrame, TheLiveCursorFollowsWhatTheMousePointsAt) {
    // Floor and pool water share kind 2 and object id 0, so only the name can tell them apart: 43
    // for the floor, 45 for the water.
    const auto ground = instance("terrain", 0, 0), floor = instance("floor 1", 2, 0),
               water = instance("pool water", 2, 0), wall = instance("wall", 4, 0), roof = instance("roof", 3, 0),
               chair = instance("chair", 1, 12);
    struct Case {
        bool actionable, sim;
        const ts2::scene::Instance* hit;
        int cursor;
    };
    // An actionable hit gives 44 for a Sim and 45 otherwise; without an action the instance
    // decides, and pointing at nothing gives 46 like a wall.
    for (const Case& c :
         {Case{true, true, &chair, 44}, Case{true, false, &chair, 45}, Case{false, false, &chair, 46},
          Case{false, false, nullptr, 46}, Case{false, false, &ground, 43}, Case{false, false, &floor, 43},
          Case{false, false, &water, 45}, Case{false, false, &wall, 46}, Case{false, false, &roof, 46}})
        EXPECT_EQ(app::liveCursor(c.actionable, c.sim, c.hit), c.cursor) << (c.hit ? c.hit->name : "nothing");
}

TEST(LotFrame, TheScenesViewTakesTheStoreyViewWhole) {
    app::StoreyView storeys;
    storeys.setWalls(1);
    storeys.storey = 2;
    storeys.heading = {0.6f, -0.8f};
    storeys.ceilings = true;
    storeys.grid = true;
    storeys.ceilingCut = 4.5f;
    const ts2::scene::LevelView view = app::levelViewOf(storeys);
    EXPECT_EQ(view.wallMode, ts2::scene::kWallsCutaway);
    EXPECT_EQ(view.level, 2);
    EXPECT_FLOAT_EQ(view.viewX, 0.6f);
    EXPECT_FLOAT_EQ(view.viewY, -0.8f);
    EXPECT_FALSE(view.roofs);
    EXPECT_TRUE(view.ceilings);
    EXPECT_TRUE(view.grid);
    EXPECT_FLOAT_EQ(view.ceilingCutHeight, 4.5f);
    // The view taken earlier is a copy, so the changed walls need a new call; setting 3 brings the
    // roofs that setting 1 left out.
    storeys.setWalls(3);
    EXPECT_TRUE(app::levelViewOf(storeys).roofs);
    EXPECT_EQ(app::levelViewOf(storeys).wallMode, ts2::scene::kWallsUp);
}

} // namespace
