// The floor tool on a small lot without a game, not square and away from the origin, with a
// basement, a ground level and an upper level: the quarter a ray meets, the prices and size notes
// of drags and fills, refusals and who pays, and scripts of bought steps whose undo gives the
// lot's grids back byte for byte and whose redo brings the bought lot back; bad input stays bounded.

#include "app/lot/floor_tool.hpp"

#include "../../content/terrain_fixture.hpp"
#include "formats/lot_layers.hpp"
#include "scene/lot_walls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using app::FloorQuarter;
using app::FloorTool;
namespace t = ts2::test;

// Two coordinate systems meet in these tests. A FloorQuarter counts tiles from the lot's own
// corner, while setCell, setHeight and height take world coordinates, so heights are given as
// kMinX + i and kMinY + j. A nonzero origin that differs between the axes makes a forgotten or
// swapped offset show up as a wrong tile.
constexpr int kMinX = 3, kMinY = 2; // the lot's world origin
// Level indices count from the lot's lowest level, which is -1 in the world. Ground, index 1, is
// therefore world level 0 and the upper floor, index 2, is world level 1, the number that
// setHeight and the object map take.
constexpr int kBasement = 0, kGround = 1, kUpper = 2;

// Holds a lot, the tool and a site whose callbacks write what the tool reports into the fields
// below, so a test reads results here instead of from a game. The callbacks capture this and
// site.lot points into land, so a Bench must stay where it was built: a copy would go on writing
// to the first one.
struct Bench {
    t::TerrainLot land{8, 5, -1, 2, kMinX, kMinY};
    FloorTool tool;
    app::FloorSite site;
    // The transparent comparator lets find take the string_view of the price callback without
    // building a string. The lookup is case-sensitive and the keys are lower case.
    std::map<std::string, int, std::less<>> prices{{"oak", 12}, {"marble", 20}};
    std::vector<std::pair<unsigned, std::int64_t>> history; // step, charge
    std::vector<std::string> sounds;
    std::vector<int> tips;
    std::vector<std::int64_t> costs;
    int redraws = 0, terrainRedraws = 0, finishes = 0, handBacks = 0;
    std::string size;
    bool cannotAfford = false;

    Bench() {
        // Floors, area numbers and quarter values on every level.
        const std::uint16_t none = 0;
        land.setCell(0, 8, kMinX, kMinY, 0, 0, &none, 2);
        land.setCell(32, 2, kMinX, kMinY, 0, 0, &none, 2);
        site.lot = &land.lot;
        site.walls = [this]() -> ts2::content::WallManager& { return *land.walls; };
        site.catalog = &land.catalog;
        // The key mixes both systems: the tile is relative to the lot but the level is the
        // world's, so an object on ground tile 1, 1 is stored under {1, 1, 0}.
        site.objectsAt = [this](int x, int y, int level) {
            const auto it = land.objects.find({x, y, level});
            return it == land.objects.end() ? std::vector<ts2::content::TerrainObject>{} : it->second;
        };
        // Support is granted everywhere, so the upper-floor cases need no walls beneath them.
        site.supported = [](int, int, int) { return true; };
        site.price = [this](std::string_view name) -> std::optional<int> {
            const auto found = prices.find(name);
            return found == prices.end() ? std::nullopt : std::optional(found->second);
        };
        // The undo test compares against this starting amount. A case can replace it with an empty
        // optional, which stands for a lot nobody pays for.
        site.funds = 1000;
        site.redrawFloors = [this](const std::set<std::int32_t>&) { ++redraws; };
        site.redrawTerrain = [this] { ++terrainRedraws; };
        site.finishFloorEdit = [this] { ++finishes; };
        site.handLotToSimulation = [this] { ++handBacks; };
        site.play = [this](const char* name) { sounds.push_back(name); };
        site.showTip = [this](int code, const FloorQuarter&) { tips.push_back(code); };
        // Clearing is logged as 0 in the same list as the tip codes, so one comparison checks both
        // what was shown and the order: a tip shown and then taken away reads 88, 0.
        site.clearTip = [this] { tips.push_back(0); };
        // The amount is signed: a purchase is positive and a refund negative. That lets undoAll
        // add it back and redoAll subtract it without telling the two apart.
        site.recordStep = [this](unsigned step, std::int64_t amount) { history.emplace_back(step, amount); };
        site.setFunds = [this](std::int64_t funds) { site.funds = funds; };
        site.showCost = [this](std::int64_t amount) { costs.push_back(amount); };
        site.showPrice = [this](int, bool notAffordable, const std::string& note) {
            size = note;
            cannotAfford = notAffordable;
        };
    }
    // A covering laid straight into the lot, as a lot would be read.
    void lay(const FloorQuarter& q, const std::string& covering) {
        // This goes around the tool, so it leaves no step, no charge and no redraw count. Floors
        // laid this way are part of the starting state that a snapshot taken afterwards holds.
        ts2::content::setFloorCoverings(land.lot, {{q.level, q.i, q.j, q.quarter, covering, 1}});
    }
    void area(const FloorQuarter& q, std::int16_t number) {
        const auto& b = *land.lot.worldBounds;
        // A cell of grid 9 is eight bytes, a 16-bit area number for each of four quarters, so
        // quarter q starts at byte 2 * q: quarter 3 fills bytes 6 and 7. The lot's minimums are
        // added because setCell addresses the world.
        land.setCell(9, 8, q.i + b.minX, q.j + b.minY, q.level + b.minLevel, 2 * std::size_t(q.quarter), &number, 2);
    }
    std::string covering(const FloorQuarter& q) const {
        return ts2::content::floorCoveringAt(land.lot, q.level, q.i, q.j, q.quarter);
    }
    // One frame of the tool with the hover at a quarter.
    void frame(const FloorQuarter& at, app::FloorKeys keys = {}, const std::string& chosen = "marble") {
        tool.hover = at;
        app::updateFloorPreview(tool, site, keys, chosen);
    }
    // A press on one quarter, frames over the others, and the release.
    void drag(const std::vector<FloorQuarter>& path, app::FloorKeys keys = {}, const std::string& chosen = "marble") {
        // The hover has to be set before the press, because floorButtonDown gets just the tool and
        // can learn the quarter from nowhere else. The path must hold at least one quarter; with
        // exactly one, this is a plain click.
        frame(path.front(), keys, chosen);
        app::floorButtonDown(tool);
        for (const auto& q : path) frame(q, keys, chosen);
        app::releaseFloorDrag(tool, site, keys);
    }
    // Steps go back newest first, since each one was made on the lot its predecessors left. The
    // history is kept, so redoAll can replay the same list afterwards. Both need funds to hold a
    // value, as they dereference it.
    void undoAll() {
        for (auto it = history.rbegin(); it != history.rend(); ++it) {
            app::applyFloorStep(tool, site, it->first, false);
            *site.funds += it->second;
        }
    }
    void redoAll() {
        for (const auto& [step, amount] : history) {
            app::applyFloorStep(tool, site, step, true);
            *site.funds -= amount;
        }
    }
};

// The bytes of every grid a floor edit may touch, and the covering names with their counts.
struct Snapshot {
    // A grid the lot doesn't have gets no entry, so a grid that an edit creates and undo leaves
    // behind makes two snapshots unequal even if its cells are all zero.
    std::map<std::uint32_t, std::vector<std::byte>> grids;
    std::vector<std::byte> names;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
// GoogleTest finds this by argument-dependent lookup and prints it when a comparison fails, which
// gives one short line in place of a dump of whole grids. Equality doesn't use the sums; it
// compares the bytes themselves.
void PrintTo(const Snapshot& s, std::ostream* os) {
    *os << "grids";
    for (const auto& [id, bytes] : s.grids) {
        std::size_t sum = 0;
        // Weighting by position tells moved bytes apart: {1, 0} sums to 1 and {0, 1} to 2. The
        // weights run from 1 to 251 and then repeat, so different grids can still print the same
        // sum.
        for (std::size_t k = 0; k < bytes.size(); ++k) sum += std::to_integer<std::size_t>(bytes[k]) * (k % 251 + 1);
        *os << " " << id << ":" << sum;
    }
    *os << " names " << s.names.size();
}

Snapshot snapshot(const ts2::content::Lot& lot) {
    Snapshot s;
    for (const std::uint32_t id : {0u, 1u, 9u, 20u, 21u, 32u})
        if (const auto it = lot.levelGrids.find(id); it != lot.levelGrids.end()) s.grids[id] = it->second.cells;
    s.names = ts2::lotrecords::writeStringMap(lot.floorPatternMap);
    return s;
}

TEST(FloorToolHits, ARayMeetsALevelsPlaneOnTheTileUnderItAndNothingElse) {
    // Levels 3 apart, the lot plane's x and y as the world's; level 2 rises from x = 4 on.
    const auto world = [](int level) {
        return [level](float x, float y) {
            // The slope makes the slanted case depend on the height under the point hit. From
            // height 7 the ray reaches x = 0.5 + s at height 7 - s; setting that equal to 3 + 0.5
            // * (s - 3.5) gives s = 23/6 and x = 13/3. Taking level 2 as flat would give 4.5
            // instead.
            const float slope = level == 2 && x >= 4 ? 0.5f * (x - 4) : 0.0f;
            return std::array<float, 3>{x, y, 3.0f * float(level - 1) + slope};
        };
    };
    const auto plane = [](const std::array<float, 3>& p) { return std::array<float, 2>{p[0], p[1]}; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        int level;
        std::array<float, 3> eye, ray;
        std::optional<std::array<float, 2>> hit;
    };
    for (const Case& c : {
             Case{"straight down on the ground", 1, {2.25f, 3.75f, 10}, {0, 0, -1}, std::array{2.25f, 3.75f}},
             Case{"a slanted ray on a sloped level", 2, {0.5f, 0.5f, 7}, {1, 1, -1}, std::array{13 / 3.0f, 13 / 3.0f}},
             Case{"a ray along the plane", 1, {0, 0, 0}, {1, 0, 0}, std::nullopt},
             Case{"the plane behind the eye", 1, {0, 0, 5}, {0, 0, 1}, std::nullopt},
             Case{"a ray of no numbers", 1, {0, 0, 5}, {nan, 0, -1}, std::nullopt},
             Case{"an eye of no numbers", 1, {nan, nan, nan}, {0, 0, -1}, std::nullopt},
         }) {
        const auto hit = app::levelPlaneHit(world(c.level), plane, c.eye, c.ray, {0.5f, 0.5f});
        ASSERT_EQ(hit.has_value(), c.hit.has_value()) << c.what;
        // The assertion above has shown that both are empty or both are set, so the misses stop
        // here and the dereferences below are valid.
        if (!hit) continue;
        EXPECT_NEAR((*hit)[0], (*c.hit)[0], 1e-4f) << c.what;
        EXPECT_NEAR((*hit)[1], (*c.hit)[1], 1e-4f) << c.what;
    }
    // The quarter of a plane point: its second coordinate gives the row; far or broken points none.
    EXPECT_EQ(app::floorQuarterOfPoint({2.25f, 3.95f}, 1), (FloorQuarter{1, 3, 2, 2}));
    // The nearest tile edge picks the quarter. This point lies 0.05 from the low edge of the first
    // coordinate, which is quarter 3; the point above lies 0.05 from the high edge of the second,
    // which is quarter 2.
    EXPECT_EQ(app::floorQuarterOfPoint({2.05f, 3.5f}, 1), (FloorQuarter{1, 3, 2, 3}));
    EXPECT_FALSE(app::floorQuarterOfPoint({nan, 1}, 1));
    // The value is finite but far outside the range of int, and converting such a float to int is
    // undefined in C++, so a check for NaN and infinity alone wouldn't cover it.
    EXPECT_FALSE(app::floorQuarterOfPoint({1e30f, 1}, 1));
    EXPECT_FALSE(app::floorQuarterOfPoint({std::numeric_limits<float>::infinity(), 1}, 1));
}

TEST(FloorToolHits, DiagonalWallsHalveTheirTileByDirection) {
    ts2::scene::LotWalls walls;
    ts2::scene::LotWall rising, falling;
    rising.x0 = 2, rising.y0 = 3, rising.x1 = 3, rising.y1 = 4, rising.level = 1;
    // The ends are listed with the larger x first, so the wall's tile is the minimum of both ends,
    // 4 and 2, and not the tile of its first point.
    falling.x0 = 5, falling.y0 = 2, falling.x1 = 4, falling.y1 = 3, falling.level = 1;
    walls.records = {rising, falling};
    EXPECT_EQ(app::diagonalWallAt(&walls, 1, 2, 3), 1);
    EXPECT_EQ(app::diagonalWallAt(&walls, 1, 4, 2), 2);
    EXPECT_EQ(app::diagonalWallAt(&walls, 2, 2, 3), 0) << "another level";
    EXPECT_EQ(app::diagonalWallAt(&walls, 1, 3, 3), 0);
    EXPECT_EQ(app::diagonalWallAt(nullptr, 1, 2, 3), 0);
}

TEST(FloorToolPreview, DragsAndFillsArePricedAndSizedAsTheyGo) {
    struct Case {
        const char* what;
        std::function<void(Bench&)> setUp;
        FloorQuarter from, to;
        app::FloorKeys keys;
        bool quarterMode;
        std::size_t pieces;
        float price;
        std::string size;
    };
    const FloorQuarter a{kGround, 1, 1, 0};
    // Marble at 20 a tile is 5 a quarter, so two by three tiles are 24 quarters and 120. Lifting
    // refunds four fifths in whole numbers: 12 becomes 9, a quarter of it is 2.25, and five
    // quarters give -11.25. The rim case starts at column 6, row 3 and is cut to columns 6 to 8
    // and rows 0 to 3, hence 3 x 4. Fills show tiles as quarters divided by four, so six quarters
    // read 1.5.
    for (const Case& c : {
             Case{"one tile of marble", {}, a, a, {}, false, 4, 20, "1 x 1"},
             Case{"a drag of two by three tiles", {}, a, {kGround, 2, 3, 1}, {}, false, 24, 120, "2 x 3"},
             Case{"the other way round", {}, {kGround, 2, 3, 1}, a, {}, false, 24, 120, "2 x 3"},
             Case{"a single quarter", {}, a, a, {}, true, 1, 5, "1 x 1"},
             Case{"oak lifted: a quarter of four fifths of 12 each",
                  [](Bench& b) {
                      // The drag covers two tiles, eight quarters, but five carry a floor. Lifting
                      // plans just those five, while the size note still gives the dragged
                      // rectangle.
                      for (int q = 0; q < 4; ++q) b.lay({kGround, 1, 1, q}, "oak");
                      b.lay({kGround, 1, 2, 0}, "oak");
                  },
                  a,
                  {kGround, 1, 2, 0},
                  {true, false},
                  false,
                  5,
                  -11.25f,
                  "1 x 2"},
             Case{"marble over marble costs nothing",
                  [](Bench& b) {
                      // The capital letter is deliberate: the covering in the lot and the chosen
                      // one must match regardless of case for the plan to come out empty.
                      for (int q = 0; q < 4; ++q) b.lay({kGround, 1, 1, q}, "Marble");
                  },
                  a,
                  a,
                  {},
                  false,
                  0,
                  0,
                  "1 x 1"},
             Case{"a fill of a room of six quarters",
                  [](Bench& b) {
                      for (int q = 0; q < 4; ++q) b.area({kGround, 1, 1, q}, 5);
                      b.area({kGround, 1, 2, 0}, 5);
                      b.area({kGround, 1, 2, 3}, 5);
                  },
                  a,
                  a,
                  {false, true},
                  false,
                  6,
                  30,
                  "1.5"},
             Case{"a fill of two whole tiles",
                  [](Bench& b) {
                      for (int q = 0; q < 4; ++q) {
                          b.area({kGround, 1, 1, q}, 5);
                          b.area({kGround, 1, 2, q}, 5);
                      }
                  },
                  a,
                  a,
                  {false, true},
                  false,
                  8,
                  40,
                  "2"},
             Case{"a drag past the lot's rim plans its last tiles",
                  {},
                  {kGround, 6, 3, 0},
                  {kGround, 500, -70, 2},
                  {},
                  false,
                  4 * 3 * 4,
                  240,
                  "3 x 4"},
             Case{"the basement", {}, {kBasement, 0, 0, 0}, {kBasement, 0, 0, 0}, {}, false, 4, 20, "1 x 1"},
         }) {
        SCOPED_TRACE(c.what);
        Bench b;
        // Cases without preparation hold an empty std::function, and calling one throws
        // std::bad_function_call.
        if (c.setUp) c.setUp(b);
        b.tool.quarterMode = c.quarterMode;
        b.frame(c.from, c.keys);
        app::floorButtonDown(b.tool);
        // The button isn't released, so the checks see the plan of a drag still under way, before
        // anything is bought.
        b.frame(c.to, c.keys);
        EXPECT_EQ(b.tool.preview.size(), c.pieces);
        EXPECT_FLOAT_EQ(b.tool.dragPrice, c.price);
        EXPECT_EQ(b.size, c.size);
    }
}

TEST(FloorToolPreview, TheLotShowsThePreviewAndGetsItsQuartersBackWhenItMoves) {
    Bench b;
    b.lay({kGround, 1, 1, 0}, "oak");
    const Snapshot before = snapshot(b.land.lot);
    b.frame({kGround, 1, 1, 0});
    // The preview is written into the lot itself, and the coverings it displaced wait in replaced.
    // Whatever moves or ends the preview must put them back first, or the lot would keep a floor
    // nobody bought.
    EXPECT_EQ(b.covering({kGround, 1, 1, 0}), "marble");
    EXPECT_EQ(b.tool.replaced.size(), 4u);
    EXPECT_EQ(b.tool.replaced[0].covering, "oak");
    EXPECT_EQ(b.redraws, 1);
    b.frame({kGround, 1, 1, 0});
    EXPECT_EQ(b.redraws, 1) << "the same inputs plan nothing again";
    b.frame({kGround, 1, 1, 2});
    EXPECT_EQ(b.redraws, 1) << "another quarter of the tile: the same plan, shown again undrawn";
    b.frame({kGround, 3, 3, 1});
    EXPECT_EQ(b.covering({kGround, 1, 1, 0}), "oak");
    EXPECT_EQ(b.covering({kGround, 3, 3, 1}), "marble");
    app::cancelFloorTool(b.tool, b.site);
    // Equality covers the covering names and their counts too, so a preview has to release the
    // name it added as well as restore the cells.
    EXPECT_EQ(snapshot(b.land.lot), before);
    EXPECT_FALSE(b.tool.hover);
    EXPECT_TRUE(b.tool.preview.empty() && b.tool.replaced.empty());
    EXPECT_TRUE(b.history.empty());
}

TEST(FloorToolPreview, QuarterModeEndsWhenTheDragLeavesItsQuarterAndAFillOutsideARoomTips) {
    Bench b;
    b.tool.quarterMode = true;
    b.frame({kGround, 1, 1, 0});
    app::floorButtonDown(b.tool);
    b.frame({kGround, 1, 1, 0});
    EXPECT_TRUE(b.tool.quarterMode);
    EXPECT_EQ(b.tool.preview.size(), 1u);
    // The hover is still on the same tile, but a different quarter is enough to end quarter mode;
    // the plan then grows from one quarter to the tile's four.
    b.frame({kGround, 1, 1, 1});
    EXPECT_FALSE(b.tool.quarterMode);
    EXPECT_EQ(b.tool.preview.size(), 4u);

    Bench fill;
    fill.frame({kGround, 2, 2, 0}, {false, true});
    EXPECT_TRUE(fill.tool.preview.empty()) << "no room, no floor: nothing to fill";
    EXPECT_EQ(fill.tips, std::vector<int>{88});
    fill.frame({kGround, 2, 2, 0}, {false, false});
    EXPECT_EQ(fill.tips, (std::vector<int>{88, 0})) << "the tip goes with Shift";
}

TEST(FloorToolSteps, MoneyRefusesWhatCannotBePaidAndNobodyPaysForAFreeLot) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> funds;
        bool ctrl;
        std::optional<std::int64_t> charged; // none: refused
        std::vector<std::string> sounds;
    };
    // The drag covers two by two tiles, 80 in marble. Half of it lies on oak, yet the full 80 is
    // charged, so painting over a floor earns no refund. Lifting finds eight oak quarters at 2.25
    // each and returns 18.
    for (const Case& c : {
             Case{"exactly the money", 80, false, 80, {"ui_build_flooring_plop", "ui_object_buy"}},
             Case{"one short", 79, false, std::nullopt, {"ui_error"}},
             Case{"nobody pays", std::nullopt, false, 0, {"ui_build_flooring_plop"}},
             Case{"lifting refunds", 0, true, -18, {"ui_build_flooring_plop", "ui_object_sell"}},
         }) {
        SCOPED_TRACE(c.what);
        Bench b;
        b.site.funds = c.funds;
        for (int j = 1; j <= 2; ++j)
            for (int q = 0; q < 4; ++q) b.lay({kGround, 1, j, q}, "oak");
        const Snapshot before = snapshot(b.land.lot);
        b.drag({{kGround, 1, 1, 0}, {kGround, 2, 2, 0}}, {c.ctrl, false});
        EXPECT_EQ(b.sounds, c.sounds);
        // This has to be an assertion that stops the test, because the code below reads
        // history[0].
        ASSERT_EQ(b.history.size(), c.charged ? 1u : 0u);
        if (!c.charged) {
            EXPECT_EQ(snapshot(b.land.lot), before) << "the preview is taken off";
            EXPECT_TRUE(b.tool.steps.empty());
            EXPECT_EQ(b.site.funds, c.funds);
            continue;
        }
        EXPECT_EQ(b.history[0].second, *c.charged);
        EXPECT_EQ(b.costs.empty(), *c.charged == 0);
        if (c.funds) {
            EXPECT_EQ(*b.site.funds, *c.funds - *c.charged);
        }
        EXPECT_TRUE(b.tool.preview.empty() && b.tool.replaced.empty() && !b.tool.dragStart);
    }
    // A press and release without a hover buys nothing.
    Bench none;
    app::floorButtonDown(none.tool);
    app::releaseFloorDrag(none.tool, none.site, {});
    EXPECT_TRUE(none.history.empty() && none.sounds.empty());
}

TEST(FloorToolSteps, UndoingEveryStepGivesTheGridsBackAndRedoingBringsTheBoughtLotBack) {
    struct Script {
        const char* what;
        std::function<void(Bench&)> setUp, steps;
        int terrainRedraws;
    };
    // Each script pairs a starting lot with bought steps. The last field counts terrain redraws:
    // levelling the ground asks for one, while evening the corners of an upper level asks for
    // none.
    const Script scripts[] = {
        {"ground painted over a bump, which is levelled",
         [](Bench& b) { b.land.setHeight(kMinX + 2, kMinY + 2, 0, 0.5f); },
         [](Bench& b) {
             b.drag({{kGround, 1, 1, 0}, {kGround, 2, 3, 0}});
         },
         1},
        {"an upper floor beside uneven corners, which are evened",
         [](Bench& b) { b.land.setHeight(kMinX + 3, kMinY + 2, 1, 3.75f); },
         [](Bench& b) {
             // The raised corner lies on the edge the two dragged tiles share. Undo therefore has
             // to bring back a height as well as the floors.
             b.drag({{kUpper, 2, 1, 0}, {kUpper, 2, 2, 0}}, {}, "oak");
         },
         0},
        {"painted, then partly lifted, then filled from a floor, then one quarter's half",
         [](Bench& b) {
             b.lay({kGround, 3, 3, 0}, "oak");
         },
         [](Bench& b) {
             b.drag({{kGround, 1, 1, 0}, {kGround, 2, 2, 0}});
             b.drag({{kGround, 1, 1, 0}, {kGround, 1, 2, 0}}, {true, false});
             // Shift outside a numbered room works here because the fill starts on the oak quarter
             // laid in the setup; with neither a room nor a floor under the hover it would plan
             // nothing.
             b.drag({{kGround, 3, 3, 0}}, {false, true}, "marble");
             b.drag({{kGround, 2, 2, 3}}, {}, "oak");
         },
         0},
        {"single quarters, shifted fills of a room",
         [](Bench& b) {
             for (int q = 0; q < 4; ++q) b.area({kGround, 4, 1, q}, 7);
         },
         [](Bench& b) {
             b.tool.quarterMode = true;
             b.drag({{kGround, 4, 1, 2}}, {}, "oak");
             b.drag({{kGround, 4, 1, 0}}, {false, true});
         },
         0},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.what);
        Bench b;
        script.setUp(b);
        const Snapshot before = snapshot(b.land.lot);
        script.steps(b);
        const Snapshot after = snapshot(b.land.lot);
        const std::int64_t fundsAfter = *b.site.funds;
        // Without this, a script whose steps were all refused would pass the undo and redo checks,
        // having changed nothing.
        EXPECT_NE(after, before);
        EXPECT_EQ(b.tool.steps.size(), b.history.size());
        EXPECT_EQ(b.terrainRedraws, script.terrainRedraws);
        b.undoAll();
        EXPECT_EQ(snapshot(b.land.lot), before);
        EXPECT_EQ(*b.site.funds, 1000);
        b.redoAll();
        EXPECT_EQ(snapshot(b.land.lot), after);
        EXPECT_EQ(*b.site.funds, fundsAfter);
        app::applyFloorStep(b.tool, b.site, static_cast<unsigned>(b.tool.steps.size()), false);
        EXPECT_EQ(snapshot(b.land.lot), after) << "an index past the history does nothing";
    }
}

TEST(FloorToolSteps, TheGroundIsLevelledAtTheDragStartsCornerUnlessFillingOrLifting) {
    struct Case {
        const char* what;
        app::FloorKeys keys;
        float bump; // the height the bump keeps
    };
    for (const Case& c :
         {Case{"painting", {}, 0.0f}, Case{"filling", {false, true}, 0.5f}, Case{"lifting", {true, false}, 0.5f}}) {
        Bench b;
        // The area number gives the Shift case a room to fill. Without it nothing would be bought
        // and the check for one history entry would fail.
        for (int q = 0; q < 4; ++q) b.area({kGround, 1, 1, q}, 3);
        if (c.keys.ctrl) // lifting needs a floor to lift
            for (int q = 0; q < 4; ++q) b.lay({kGround, 1, 1, q}, "oak");
        b.land.setHeight(kMinX + 1, kMinY + 2, 0, 0.5f); // the tile's high-j corner, on the world grid
        b.drag({{kGround, 1, 1, 0}}, c.keys);
        EXPECT_EQ(b.history.size(), 1u) << c.what;
        EXPECT_FLOAT_EQ(b.land.height(kMinX + 1, kMinY + 2, 0), c.bump) << c.what;
        EXPECT_FLOAT_EQ(b.land.height(kMinX + 3, kMinY + 3, 0), 0.0f) << c.what << ": outside the drag";
    }
}

TEST(FloorToolSteps, ObjectsOnATileOrUnderALowFloorKeepNewFloorsOff) {
    Bench b;
    ts2::content::TerrainObject chair;
    chair.word106 = 0; // nothing may stand over it
    b.land.objects[{1, 1, 0}] = {chair};
    ts2::content::TerrainObject post;
    post.word106 = 0;
    post.passOver = 1;
    b.land.objects[{3, 1, -1}] = {post};
    b.land.objects[{4, 1, -1}] = {chair};
    // Each of the two tiles gets one corner raised to -1, a single unit under the ground at 0. The
    // post passes there because of passOver and the chair doesn't.
    for (const int i : {3, 4}) b.land.setHeight(kMinX + i, kMinY + 1, -1, -1.0f); // a low basement ceiling
    EXPECT_TRUE(app::floorBlocked(b.tool, b.site, kGround, 1, 1));
    EXPECT_FALSE(app::floorBlocked(b.tool, b.site, kGround, 2, 1));
    EXPECT_FALSE(app::floorBlocked(b.tool, b.site, kGround, 3, 1)) << "a post fits under a storey";
    EXPECT_TRUE(app::floorBlocked(b.tool, b.site, kGround, 4, 1)) << "a basement object under a low ceiling";
    // The objects are gone, but the tool keeps the answers it has already worked out. Canceling
    // drops them, which is why the last check sees the tile free again.
    b.land.objects.clear();
    EXPECT_TRUE(app::floorBlocked(b.tool, b.site, kGround, 1, 1)) << "cached until the next commit";
    b.frame({kGround, 1, 1, 0});
    EXPECT_TRUE(b.tool.preview.empty());
    app::cancelFloorTool(b.tool, b.site);
    EXPECT_FALSE(app::floorBlocked(b.tool, b.site, kGround, 1, 1));
}

TEST(FloorToolSteps, WholeLevelFillsAndDragsOverTheWholeLotStayBounded) {
    Bench b;
    // Enough money that the price of a whole level can't be the reason for a refusal.
    b.site.funds = 100000;
    const auto& floors = b.land.lot.levelGrids.at(0);
    const int tilesI = static_cast<int>(floors.sizeX), tilesJ = static_cast<int>(floors.sizeY);
    for (int i = 0; i < tilesI; ++i)
        for (int j = 0; j < tilesJ; ++j)
            for (int q = 0; q < 4; ++q) b.area({kGround, i, j, q}, 1);
    b.drag({{kGround, 0, 0, 0}}, {false, true});
    ASSERT_EQ(b.history.size(), 1u);
    EXPECT_EQ(b.tool.steps[0].after.size(), std::size_t(tilesI) * tilesJ * 4);
    // Both ends lie far outside the lot, so the rectangle has to be cut to the grid before its
    // tiles are walked. The step then holds four entries per tile and no more.
    b.drag({{kGround, -100000, -100000, 0}, {kGround, 100000, 100000, 3}}, {true, false});
    EXPECT_EQ(b.tool.steps.back().after.size(), std::size_t(tilesI) * tilesJ * 4) << "every quarter lifted";
    b.undoAll();
    EXPECT_TRUE(b.covering({kGround, 0, 0, 0}).empty());
}

} // namespace
