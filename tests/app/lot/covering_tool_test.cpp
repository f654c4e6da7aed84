// The wall covering tool on a small lot of one room: the side a hit point lies on, a hovered side
// taken back, a drag bought with its price, a refund of the default covering, a household that
// cannot pay, a Shift run stopping at another covering, and undo and redo of every bought drag
// leaving the lot's coverings and the funds as they were.

#include "app/lot/covering_tool.hpp"

#include "../../content/lot_fixture.hpp"
#include "scene/assets.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using app::CoveringTool;
using ts2::sim::WallPiece;
using namespace ts2::test;

constexpr std::uint32_t kPlasteredWall = 5; // an ordinary wall that comes with "plaster"
constexpr std::uint32_t kFixedWall = 6;     // its surface may not change

// A side between two corners of the wall graph's plane, as the wall outline keeps it.
WallPiece side(float x0, float y0, float x1, float y1, std::uint32_t type = kPlainWall) {
    return {{0, x0, y0, 0}, {0, x1, y1, 0}, type};
}
WallPiece reversed(const WallPiece& p) { return {p.b, p.a, p.kind}; }

// A 2 x 2 room of unit walls from (2, 2) to (4, 4), "brick" on both sides, a plastered wall and a
// fixed wall standing apart, and the prices of the coverings.
struct Room {
    EditedLot edited{emptyLot(8)};
    ts2::scene::FenceEntry halfWall;
    std::map<std::string, int, std::less<>> prices{{"brick", 5}, {"tile", 10}, {"paint", 3}, {"plaster", 0}};
    app::CoveringWalls walls{*edited.walls, edited.catalog,
                             [this](std::uint32_t id) { return id == kHalfWall ? &halfWall : nullptr; },
                             [this](std::string_view name) -> std::optional<int> {
                                 const auto found = prices.find(name);
                                 return found == prices.end() ? std::nullopt : std::optional(found->second);
                             }};
    CoveringTool tool;

    Room() {
        halfWall.isHalfWall = true;
        edited.catalog.wallStyles[kPlasteredWall].defaultPattern = "plaster";
        edited.catalog.wallStyles[kFixedWall].mayChangeSurface = false;
        for (const auto& s : loop({{2, 2}, {4, 2}, {4, 4}, {2, 4}}))
            EXPECT_TRUE(edited.walls->add(kPlainWall, "brick", "brick", s));
        EXPECT_TRUE(edited.walls->add(kPlasteredWall, "tile", "tile", seg(6, 1, 7, 1)));
        EXPECT_TRUE(edited.walls->add(kFixedWall, "brick", "brick", seg(6, 3, 7, 3)));
        writeBack();
    }
    void writeBack() {
        edited.walls->writeBack();
        edited.lot.syncFromElements();
    }
    std::string covering(const WallPiece& p) const {
        return edited.walls->patternOfSide(app::sideSegment(p)).value_or("(none)");
    }
    bool frame(const std::optional<WallPiece>& face, bool ctrl = false, bool shift = false,
               const std::string& chosen = "tile") {
        return tool.frame(walls, edited.lot, face, ctrl, shift, chosen);
    }
};

TEST(CoveringTool, TheSideOfAHitIsTheOneThePointLiesOnAndTheTopIsNone) {
    ts2::lotrecords::WallGraph::Node a{7, 2, 2, 1}, b{8, 3, 2, 1};
    struct Case {
        float p0, p1; // lot plane: the graph's y first
        std::optional<bool> forward;
    };
    for (const Case& c : {Case{1.9f, 2.5f, true}, Case{2.1f, 2.5f, false}, Case{2.05f, 2.5f, std::nullopt},
                          Case{1.95f, 2.5f, std::nullopt}}) {
        const auto found = app::sideOfHit(a, b, kPlainWall, c.p0, c.p1, 0.075f);
        ASSERT_EQ(found.has_value(), c.forward.has_value()) << c.p0;
        if (!found) continue;
        EXPECT_EQ(found->a.id, *c.forward ? 7 : 8) << c.p0;
        EXPECT_EQ(found->kind, kPlainWall);
        const auto s = app::sideSegment(*found);
        EXPECT_EQ(s, *c.forward ? seg(2, 2, 3, 2, 1) : seg(3, 2, 2, 2, 1)) << "graph coordinates come back";
    }
    EXPECT_FALSE(app::sideOfHit(a, a, kPlainWall, 0, 0, 0.075f)) << "a wall of no length";
    EXPECT_FALSE(app::sideOfHit(a, b, kPlainWall, std::nanf(""), 2.5f, 0.075f));
}

TEST(CoveringTool, WhichSidesTakeCoveringsAndWhatComesBackWithCtrl) {
    Room room;
    EXPECT_TRUE(app::takesCovering(room.walls, kPlainWall));
    EXPECT_TRUE(app::takesCovering(room.walls, kHalfWall));
    EXPECT_FALSE(app::takesCovering(room.walls, kFence)) << "a fence that is not a half wall";
    EXPECT_FALSE(app::takesCovering(room.walls, kStageWall));
    EXPECT_FALSE(app::takesCovering(room.walls, kFixedWall));
    EXPECT_EQ(app::defaultCovering(room.edited.catalog, kPlasteredWall), "plaster");
    EXPECT_EQ(app::defaultCovering(room.edited.catalog, kPlainWall), "blank");
    EXPECT_TRUE(app::sameCovering("Brick", "bRICK"));
    EXPECT_FALSE(app::sameCovering("brick", "bricks"));
}

TEST(CoveringTool, AHoveredSideIsTakenBackAndADragIsBoughtAtItsPrice) {
    Room room;
    const WallPiece a = side(2, 2, 3, 2), b = side(3, 2, 4, 2), c = side(4, 2, 4, 3);
    // Resting on a side shows the covering; moving away leaves the wall as it was, free.
    EXPECT_TRUE(room.frame(a));
    EXPECT_EQ(room.covering(a), "tile");
    EXPECT_EQ(room.covering(reversed(a)), "brick") << "only the pointed side";
    EXPECT_EQ(room.tool.pendingCost, 10);
    EXPECT_FALSE(room.frame(a)) << "an unchanged frame does nothing";
    EXPECT_TRUE(room.frame(std::nullopt));
    EXPECT_EQ(room.covering(a), "brick");
    EXPECT_TRUE(room.tool.pending.empty());
    EXPECT_EQ(room.tool.pendingCost, 0);

    // Held down over three sides: three changes, 30; the household pays with 30 exactly.
    room.tool.buttonDown = true;
    room.tool.dragKey.clear();
    for (const auto& p : {a, b, c, b}) room.frame(p);
    EXPECT_EQ(room.tool.pending.size(), 3u);
    EXPECT_EQ(room.tool.pendingCost, 30);
    const auto bought = room.tool.release(*room.edited.walls, 30);
    ASSERT_TRUE(bought);
    EXPECT_EQ(bought->step, 0u);
    EXPECT_EQ(bought->charged, 30);
    ASSERT_EQ(room.tool.history.size(), 1u);
    EXPECT_EQ(room.tool.history[0][1], (app::CoveringChange{app::sideSegment(b), "brick", "tile"}));
    EXPECT_TRUE(room.tool.pending.empty());
    for (const auto& p : {a, b, c}) EXPECT_EQ(room.covering(p), "tile");
}

TEST(CoveringTool, PricesOfPaintingRefundsAndAHouseholdThatCannotPay) {
    struct Case {
        const char* name;
        WallPiece face;
        bool ctrl;
        std::string chosen;
        std::optional<std::int64_t> funds;
        std::int64_t cost;
        std::optional<std::int64_t> charged; // none: taken back
    };
    const WallPiece plastered = side(6, 1, 7, 1, kPlasteredWall);
    for (const Case& c : {
             Case{"a covering costs its price", side(2, 2, 3, 2), false, "tile", 100, 10, 10},
             Case{"the default back refunds four fifths", plastered, true, "paint", 100, -8, -8},
             Case{"a refund is always paid", plastered, true, "paint", 0, -8, -8},
             Case{"no default pattern: blank, no refund", side(2, 2, 3, 2), true, "tile", 100, 0, 0},
             Case{"too little money", side(2, 2, 3, 2), false, "tile", 9, 10, std::nullopt},
             Case{"nobody pays: free", side(2, 2, 3, 2), false, "tile", std::nullopt, 10, 0},
             Case{"a covering the catalog lacks is free", side(2, 2, 3, 2), false, "mystery", 0, 0, 0},
         }) {
        Room room;
        const std::string before = room.covering(c.face);
        room.tool.buttonDown = true;
        room.frame(c.face, c.ctrl, false, c.chosen);
        EXPECT_EQ(room.tool.pendingCost, c.cost) << c.name;
        const auto bought = room.tool.release(*room.edited.walls, c.funds);
        ASSERT_EQ(bought.has_value(), c.charged.has_value()) << c.name;
        if (bought) EXPECT_EQ(bought->charged, *c.charged) << c.name;
        else EXPECT_EQ(room.covering(c.face), before) << c.name << ": taken back";
    }
    // Sides that never take a covering.
    Room room;
    for (const WallPiece& p : {side(6, 3, 7, 3, kFixedWall), side(2, 2, 3, 2, kStageWall), side(0, 0, 1, 0)})
        EXPECT_FALSE(room.tool.paint(room.walls, p, "tile"));
    EXPECT_FALSE(room.tool.paint(room.walls, side(2, 2, 3, 2), "BRICK")) << "already shown, by case";
    EXPECT_TRUE(room.tool.pending.empty());
}

TEST(CoveringTool, ShiftPaintsTheRoomsRunAndStopsAtAnotherCoveringBothWays) {
    Room room;
    const WallPiece face = side(2, 2, 3, 2);
    room.frame(std::nullopt); // builds the outline
    const auto run = room.tool.outline->faceLoop(face);
    ASSERT_EQ(run.size(), 8u) << "the eight unit sides around the room";
    room.edited.walls->paintWall(app::sideSegment(run[3]), "paint");
    room.tool.buttonDown = true;
    room.frame(face, false, true);
    for (std::size_t k = 0; k < run.size(); ++k) {
        EXPECT_EQ(room.covering(run[k]), k == 3 ? "paint" : "tile") << k;
        EXPECT_EQ(room.covering(reversed(run[k])), "brick") << "the other face stays " << k;
    }
    EXPECT_EQ(room.tool.pending.size(), 7u);
    EXPECT_EQ(room.tool.pendingCost, 70);
    // Letting go of Shift while the button is held takes the run back and paints the side alone.
    room.frame(face, false, false);
    EXPECT_EQ(room.tool.pending.size(), 1u);
    EXPECT_EQ(room.covering(run[1]), "brick");
}

TEST(CoveringTool, UndoOfEveryDragLeavesTheCoveringsAndFundsAsTheyWereAndRedoRestores) {
    Room room;
    const auto lotState = [&] {
        room.writeBack();
        return std::tuple{room.edited.lot.wallLayerAsRead, room.edited.lot.wallLayer, room.edited.lot.wallPatternMap};
    };
    const auto before = lotState();
    std::int64_t funds = 1000;
    std::vector<std::int64_t> charges;
    const auto drag = [&](const std::vector<WallPiece>& faces, bool ctrl, bool shift, const std::string& chosen) {
        room.tool.buttonDown = true;
        room.tool.dragKey.clear();
        for (const auto& f : faces) room.frame(f, ctrl, shift, chosen);
        room.tool.buttonDown = false;
        const auto bought = room.tool.release(*room.edited.walls, funds);
        ASSERT_TRUE(bought);
        funds -= bought->charged;
        charges.push_back(bought->charged);
    };
    drag({side(2, 2, 3, 2), side(3, 2, 4, 2)}, false, false, "tile");
    drag({side(2, 2, 3, 2)}, false, true, "paint"); // a Shift run over the new and the old coverings
    drag({side(6, 1, 7, 1, kPlasteredWall)}, true, false, "tile");
    const auto after = lotState();
    const std::int64_t fundsAfter = funds;
    ASSERT_NE(after, before);

    // As the hand undoes them, newest first, paying each charge back; then redoes them in order.
    for (unsigned step = 3; step-- > 0;) {
        ASSERT_TRUE(room.tool.replay(*room.edited.walls, step, false));
        funds += charges[step];
    }
    EXPECT_EQ(lotState(), before);
    EXPECT_EQ(funds, 1000);
    for (unsigned step = 0; step < 3; ++step) {
        ASSERT_TRUE(room.tool.replay(*room.edited.walls, step, true));
        funds -= charges[step];
    }
    EXPECT_EQ(lotState(), after);
    EXPECT_EQ(funds, fundsAfter);
    EXPECT_FALSE(room.tool.replay(*room.edited.walls, 3, true)) << "past the history's end";
}

} // namespace
