// The wall tool on a small lot without a game: its plans, keys and piece rules, the previews of
// building and demolishing as scripts of steps whose undo leaves the lot as it was and whose
// redo brings the built lot back (also through the buy hand's history, with covering runs and a
// Design Tool change and the household's funds), refusals, and the post test's walk over
// resource names.

#include "app/lot/wall_tool.hpp"

#include "app/lot/buy_hand.hpp"
#include "app/lot/covering_tool.hpp"
#include "app/lot/lot_life.hpp"

#include "../../content/terrain_fixture.hpp"
#include "formats/lot_grid.hpp"
#include "formats/lot_layers.hpp"
#include "formats/object_data.hpp"
#include "formats/wall_graph.hpp"
#include "lot_life_fixture.hpp"
#include "scene/assets.hpp"
#include "sim/sim_clock.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using app::WallTool;
using Corner = WallTool::Corner;
namespace t = ts2::test;

TEST(WallToolPlans, LinesFollowTheNearestOfEightDirections) {
    struct Case {
        std::array<float, 2> to;
        Corner end;
        std::size_t segments;
        bool diagonal;
    };
    const Corner a{0, 0, 1};
    for (const Case& c :
         {Case{{2.4f, 0.6f}, {2, 0, 1}, 2, false}, Case{{2, 2}, {2, 2, 1}, 2, true}, Case{{0, 0}, {0, 0, 1}, 0, false},
          Case{{-3, 0.2f}, {-3, 0, 1}, 3, false}, Case{{0.1f, -4}, {0, -4, 1}, 4, false}}) {
        const WallTool::Plan p = WallTool::linePlan(a, c.to);
        EXPECT_EQ(p.end, c.end) << c.to[0] << "," << c.to[1];
        EXPECT_EQ(p.segments.size(), c.segments);
        EXPECT_EQ(p.diagonal, c.diagonal);
        EXPECT_EQ(p.kind, 0);
    }
    EXPECT_EQ(WallTool::linePlan(a, {2, 2}).segments[1], (WallTool::Segment{Corner{1, 1, 1}, Corner{2, 2, 1}}));
}

TEST(WallToolPlans, RoomsDiagonalRoomsAndStamps) {
    const Corner a{1, 1, 2};
    const WallTool::Plan room = WallTool::roomPlan(a, {5.2f, 3.9f});
    EXPECT_EQ(room.kind, 1);
    EXPECT_EQ(room.segments.size(), 14u);
    EXPECT_EQ(room.segments.front()[0], a);
    EXPECT_EQ(room.segments.back()[1], a);
    EXPECT_EQ(WallTool::roomPlan(a, {4, 1}).kind, 0); // one extent zero: a straight run
    EXPECT_EQ(WallTool::roomPlan(a, {4, 1}).segments.size(), 3u);
    EXPECT_TRUE(WallTool::roomPlan(a, {1.2f, 0.9f}).segments.empty());

    const WallTool::Plan diagonal = WallTool::diagonalRoomPlan({0, 0, 1}, {2.9f, 0.5f});
    EXPECT_EQ(diagonal.kind, 2);
    EXPECT_TRUE(diagonal.diagonal);
    EXPECT_EQ(diagonal.end, (Corner{3, 1, 1}));
    // A rhombus of 45-degree sides: 2 + 1 + 2 + 1 unit segments.
    EXPECT_EQ(diagonal.segments.size(), 6u);
    for (const auto& s : diagonal.segments) {
        EXPECT_EQ(std::abs(s[1].x - s[0].x), 1);
        EXPECT_EQ(std::abs(s[1].y - s[0].y), 1);
    }
    // An end on a diagonal through the anchor makes a diagonal run.
    const WallTool::Plan run = WallTool::diagonalRoomPlan({0, 0, 1}, {2.1f, 1.8f});
    EXPECT_EQ(run.kind, 0);
    EXPECT_TRUE(run.diagonal);

    const WallTool::Plan stamp = WallTool::roomStampPlan({10, 10, 1}, 3, 0);
    std::vector<std::array<int, 2>> corners;
    for (const auto& s : stamp.segments) corners.push_back({s[0].x, s[0].y});
    EXPECT_EQ(corners, (std::vector<std::array<int, 2>>{
                           {10, 9}, {11, 10}, {11, 11}, {10, 12}, {9, 12}, {8, 11}, {8, 10}, {9, 9}}));
    EXPECT_EQ(stamp.end, (Corner{8, 12, 1}));
    EXPECT_EQ(stamp.kind, 3);
    for (const int size : {4, 5, 6, 9})
        EXPECT_EQ(WallTool::roomStampPlan({0, 0, 1}, size, 2).segments.size(),
                  static_cast<std::size_t>(4 * size - 4 * (size / 3)));
}

TEST(WallToolPlans, ModesKeysAndSnapping) {
    EXPECT_EQ(WallTool::modeOfKeys(true, false, true, 2), WallTool::Demolish);
    EXPECT_EQ(WallTool::modeOfKeys(true, true, false, 0), WallTool::DiagonalRoom);
    EXPECT_EQ(WallTool::modeOfKeys(true, true, true, 0), WallTool::RoomStamp);
    EXPECT_EQ(WallTool::modeOfKeys(false, false, true, 0), WallTool::Room);
    EXPECT_EQ(WallTool::modeOfKeys(false, true, true, 3), 3);
    EXPECT_EQ(WallTool::modeOfPiece(2), WallTool::DiagonalRoom);
    EXPECT_EQ(WallTool::modeOfPiece(std::nullopt), WallTool::Walls);
    EXPECT_EQ(WallTool::snapCorner(2.49f, -0.5f, 2), (Corner{2, 0, 2}));
    EXPECT_EQ(WallTool::segmentOf({Corner{1, 2, 1}, Corner{1, 3, 1}}), (ts2::content::WallSegment{2, 1, 3, 1, 0}));

    WallTool tool;
    EXPECT_TRUE(tool.key(30)); // minus at 3 stays 3, still used
    EXPECT_EQ(tool.stampSize, 3);
    EXPECT_TRUE(tool.key(31));
    EXPECT_EQ(tool.stampSize, 4);
    EXPECT_FALSE(tool.key(28)); // turning outside stamp mode
    tool.mode = WallTool::RoomStamp;
    EXPECT_TRUE(tool.key(29));
    EXPECT_EQ(tool.stampTurn, 6);
    EXPECT_TRUE(tool.key(28));
    EXPECT_EQ(tool.stampTurn, 0);
    EXPECT_FALSE(tool.key(51));
    EXPECT_EQ(tool.currentPlan(WallTool::Walls), WallTool::Plan{});
}

// What a wall edit may change: the walls standing with their types and coverings on every unit
// segment, and the bytes of the lot's wall graphs, wall layers, grids, covering names and posts.
struct Snapshot {
    std::vector<ts2::content::WallManager::Kept> walls;
    std::map<std::uint32_t, std::vector<std::byte>> graphs, grids;
    std::vector<std::byte> layer, patterns, posts, arches;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snapshot(const ts2::content::Lot& lot, const ts2::content::WallManager& walls) {
    Snapshot s;
    for (int x = 0; x <= 12; ++x)
        for (int y = 0; y <= 10; ++y)
            for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {1, 1}, {1, -1}})
                if (const auto kept = walls.patternsAt({float(x), float(y), float(x + dx), float(y + dy), 0}))
                    s.walls.push_back(*kept);
    for (const auto& [id, g] : lot.wallGraphs) s.graphs[id] = ts2::lotrecords::writeWallGraph(g);
    for (const auto& [id, g] : lot.levelGrids) s.grids[id] = g.cells;
    s.layer = ts2::lotrecords::writeWallLayer(lot.wallLayerAsRead);
    s.patterns = ts2::lotrecords::writeStringMap(lot.wallPatternMap);
    s.posts = ts2::lotrecords::writeFencePostLayer(lot.fencePosts);
    s.arches = ts2::lotrecords::writeWallLayer(lot.archWallLayer);
    return s;
}

// The parts of two snapshots that differ, by name.
std::vector<std::string> differing(const Snapshot& a, const Snapshot& b) {
    std::vector<std::string> out;
    if (a.walls != b.walls) out.push_back("walls");
    for (const auto& [id, bytes] : a.graphs)
        if (!b.graphs.count(id) || b.graphs.at(id) != bytes) out.push_back("graph " + std::to_string(id));
    if (a.layer != b.layer) out.push_back("layer");
    for (const auto& [id, bytes] : a.grids)
        if (!b.grids.count(id) || b.grids.at(id) != bytes) out.push_back("grid " + std::to_string(id));
    if (a.patterns != b.patterns) out.push_back("patterns");
    if (a.posts != b.posts) out.push_back("posts");
    if (a.arches != b.arches) out.push_back("arches");
    return out;
}

void PrintTo(const Snapshot&, std::ostream* os) { *os << "a snapshot"; }

// The terrain lot with a wall tool over it, money kept as a plain number.
struct Bench {
    t::TerrainLot land{12, 10, 0, 1};
    app::test::Lot live; // its Sim stands where a test puts it
    WallTool tool;
    app::WallSite site;
    std::map<std::uint32_t, ts2::scene::FenceEntry> fences;
    std::int64_t funds = 1000;
    std::vector<std::pair<unsigned, std::int64_t>> history; // step, amount
    std::vector<int> refusals;
    int writeBacks = 0;

    Bench() {
        ts2::scene::FenceEntry fence;
        fence.post = "fence_post";
        fence.postTileSpacing = 2;
        fences[t::kFence] = fence;
        site.lot = &land.lot;
        site.life = live.life.get();
        site.walls = land.walls.get();
        site.catalog = &land.catalog;
        site.fenceEntry = [this](std::uint32_t id) -> const ts2::scene::FenceEntry* {
            const auto it = fences.find(id);
            return it == fences.end() ? nullptr : &it->second;
        };
        site.objectsAt = [](int, int, int) { return std::vector<ts2::content::TerrainObject>{}; };
        site.writeBackWalls = [this] {
            land.walls->writeBack();
            ++writeBacks;
        };
        site.refuse = [this](int code, float, float, int) { refusals.push_back(code); };
        site.buildIsFree = [] { return false; };
        site.canAfford = [this](std::int64_t amount) { return amount <= funds; };
        site.charge = [this](std::int64_t amount) { funds -= amount; };
        site.recordWallStep = [this](unsigned step, std::int64_t amount) { history.emplace_back(step, amount); };
        site.catalogPrice = [](std::uint32_t id) { return id == t::kFence ? 5 : 15; };
    }

    void drag(std::uint32_t piece, std::int64_t price, int mode, Corner from, std::array<float, 2> to) {
        site.piece = piece;
        site.piecePrice = price;
        tool.anchor = from;
        tool.cursor = to;
        tool.mode = tool.shownMode = mode;
        if (mode == WallTool::Demolish) showDemolishPlan(tool, site, WallTool::linePlan(from, to).segments);
        else showPlannedWalls(tool, site, tool.currentPlan(mode));
        placeWalls(tool, site);
        tool.anchor.reset();
    }
    // The hand's history: undo newest first, redo oldest first, the money with it.
    void undoAll() {
        for (auto it = history.rbegin(); it != history.rend(); ++it) {
            applyWallStep(tool, site, it->first, false);
            funds += it->second;
        }
    }
    void redoAll() {
        for (const auto& [step, amount] : history) {
            applyWallStep(tool, site, step, true);
            funds -= amount;
        }
    }
};

struct Script {
    const char* name;
    std::function<void(Bench&)> steps;
    std::size_t walls; // walls standing after the script
    std::int64_t funds;
};

TEST(WallToolSteps, UndoingAllRestoresTheLotAndRedoingRestoresTheBuiltLot) {
    const Script scripts[] = {
        {"a 4 x 3 room",
         [](Bench& b) {
             b.drag(t::kPlainWall, 10, WallTool::Room, {2, 2, 1}, {6, 5});
         },
         14, 1000 - 140},
        {"a fence with posts",
         [](Bench& b) {
             b.drag(t::kFence, 5, WallTool::Walls, {2, 3, 1}, {8, 3});
         },
         6, 1000 - 30},
        {"a diagonal room",
         [](Bench& b) {
             b.drag(t::kPlainWall, 10, WallTool::DiagonalRoom, {4, 4, 1}, {6.9f, 4.5f});
         },
         6, 1000 - 60},
        {"a room, then one side demolished",
         [](Bench& b) {
             b.drag(t::kPlainWall, 10, WallTool::Room, {2, 2, 1}, {5, 4});
             b.drag(t::kPlainWall, 10, WallTool::Demolish, {2, 2, 1}, {5, 2});
         },
         7, 1000 - 100 + 3 * 12},
        {"a room over one wall that stands",
         [](Bench& b) {
             b.drag(t::kPlainWall, 10, WallTool::Walls, {3, 3, 1}, {4, 3});
             b.drag(t::kPlainWall, 10, WallTool::Room, {3, 3, 1}, {5, 5});
         },
         8, 1000 - 80},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        Bench b;
        const Snapshot before = snapshot(b.land.lot, *b.land.walls);
        script.steps(b);
        const Snapshot after = snapshot(b.land.lot, *b.land.walls);
        EXPECT_NE(after, before);
        EXPECT_EQ(b.funds, script.funds);
        EXPECT_EQ(after.walls.size(), script.walls);
        b.undoAll();
        EXPECT_EQ(differing(snapshot(b.land.lot, *b.land.walls), before), std::vector<std::string>{});
        EXPECT_EQ(b.funds, 1000);
        b.redoAll();
        EXPECT_EQ(differing(snapshot(b.land.lot, *b.land.walls), after), std::vector<std::string>{});
        EXPECT_EQ(b.funds, script.funds);
        EXPECT_TRUE(b.refusals.empty());
    }
}

// Walls that come back keep their ids, order and covering ids: a demolition drawn against the
// walls' own direction, over sides painted apart, after a longer preview, with a free covering id
// below the ones in use.
TEST(WallToolSteps, DemolishedWallsComeBackAsTheyStood) {
    Bench b;
    b.drag(t::kPlainWall, 10, WallTool::Room, {2, 2, 1}, {5, 4});
    b.drag(t::kPlainWall, 10, WallTool::Walls, {7, 2, 1}, {9, 2});
    auto& walls = *b.land.walls;
    walls.paintWall({2, 3, 2, 4, 0}, "brick");
    walls.paintWall({2, 4, 2, 3, 0}, "stone");
    walls.paintWall({2, 4, 2, 5, 0}, "moss");
    walls.paintWall({2, 4, 2, 5, 0}, "stone"); // frees the id "moss" had, below the others
    b.site.writeBackWalls();
    b.history.clear();
    b.funds = 1000;
    const Snapshot before = snapshot(b.land.lot, walls);

    b.site.piece = t::kPlainWall;
    b.tool.anchor = Corner{5, 2, 1};
    b.tool.shownMode = WallTool::Demolish;
    showDemolishPlan(b.tool, b.site, WallTool::linePlan({5, 2, 1}, {2, 2}).segments);
    EXPECT_EQ(b.tool.removedWalls.size(), 3u);
    showDemolishPlan(b.tool, b.site, WallTool::linePlan({5, 2, 1}, {3, 2}).segments);
    EXPECT_EQ(b.tool.removedWalls.size(), 2u);
    placeWalls(b.tool, b.site);
    b.tool.anchor.reset();
    b.drag(t::kPlainWall, 10, WallTool::Demolish, {9, 2, 1}, {7, 2});
    const Snapshot after = snapshot(b.land.lot, walls);
    EXPECT_EQ(b.funds, 1000 + 4 * 12);
    EXPECT_FALSE(walls.hasWall({2, 4, 2, 5, 0}));

    b.undoAll();
    EXPECT_EQ(differing(snapshot(b.land.lot, walls), before), std::vector<std::string>{});
    EXPECT_EQ(walls.patternOfSide({2, 4, 2, 3, 0}), "stone");
    EXPECT_EQ(walls.patternOfSide({2, 3, 2, 4, 0}), "brick");
    b.redoAll();
    EXPECT_EQ(differing(snapshot(b.land.lot, walls), after), std::vector<std::string>{});
    b.undoAll();
    EXPECT_EQ(differing(snapshot(b.land.lot, walls), before), std::vector<std::string>{});
    EXPECT_EQ(b.funds, 1000);
}

// The tools' steps as the buy hand keeps them: the wall tool's previews and commits, the covering
// tool's bought drags and a Design Tool change, each recorded in one history with its charge,
// undone and redone through the hand with the household's funds.
struct HandBench : Bench {
    app::BuyHand hand;
    app::CoveringTool coverings;
    std::map<std::string, int, std::less<>> prices{{"tile", 10}, {"plaster", 0}};
    app::CoveringWalls coveringWalls{*land.walls, land.catalog, site.fenceEntry,
                                     [this](std::string_view name) -> std::optional<int> {
                                         const auto found = prices.find(name);
                                         return found == prices.end() ? std::nullopt : std::optional(found->second);
                                     }};

    HandBench() {
        land.catalog.wallStyles[t::kPlainWall].defaultPattern = "plaster";
        app::LotLife& life = *live.life;
        life.selectSim(live.sim); // a household pays for building
        ts2::sim::setFamilyFunds(life.simulation().vm.globals, 5000);
        site.writeBackWalls = [this] { writeBack(); };
        site.canAfford = [&life](std::int64_t amount) { return app::canAfford(&life, amount); };
        site.charge = [&life](std::int64_t amount) { life.charge(amount); };
        site.recordWallStep = [this](unsigned step, std::int64_t amount) { hand.recordWallStep(step, amount); };
        hand.buildStepUndo[0] = [this](unsigned step, bool undo) { applyWallStep(tool, site, step, !undo); };
        hand.buildStepUndo[4] = [this](unsigned step, bool undo) {
            coverings.replay(*land.walls, step, !undo);
            writeBack();
        };
    }
    void writeBack() {
        land.walls->writeBack();
        land.lot.syncFromElements();
    }
    std::int32_t funds() { return ts2::sim::familyFunds(live.life->simulation().vm.globals); }
    // A Shift drag of the covering tool over one side, bought.
    void coverRun(const ts2::sim::WallPiece& side, const std::string& covering) {
        coverings.buttonDown = true;
        coverings.dragKey.clear();
        if (coverings.frame(coveringWalls, land.lot, side, false, true, covering)) writeBack();
        coverings.buttonDown = false;
        const auto bought = coverings.release(*land.walls, funds());
        ASSERT_TRUE(bought);
        live.life->charge(bought->charged);
        hand.recordCoveringStep(bought->step, bought->charged);
        writeBack();
    }
    // A lamp hung on the wall store's side from (2, 3) to (2, 4): the tool's wall from (3, 2) to
    // (4, 2).
    std::int16_t hangPainting() {
        const std::int16_t lamp = live.lamp;
        ts2::sim::SimObject& o = live.object(lamp);
        o.x = (3 << 16) + 0x8000;
        o.y = (2 << 16) + 0x8000;
        o.level = 1;
        namespace dw = ts2::xobj::dataWord;
        o.objectData[static_cast<std::size_t>(ts2::xobj::objectDataIndex(dw::placementFlags))] = 0x100 | 0x20;
        o.objectData[static_cast<std::size_t>(ts2::xobj::objectDataIndex(dw::facing))] = 0;
        return lamp;
    }
};

// What undo and redo must give back besides the walls: the funds and which objects stand.
struct HandState {
    Snapshot lot;
    std::int32_t funds = 0;
    std::vector<std::int16_t> objects;
    friend bool operator==(const HandState&, const HandState&) = default;
};
void PrintTo(const HandState& s, std::ostream* os) {
    *os << "funds " << s.funds << ", " << s.objects.size() << " objects";
}

HandState handState(HandBench& b) {
    b.writeBack();
    HandState s{snapshot(b.land.lot, *b.land.walls), b.funds(), {}};
    b.live.life->simulation().world.objectIds(0, s.objects);
    return s;
}

TEST(BuildStepsThroughTheHand, UndoingAllGivesTheLotAndFundsBackAndRedoingAllTheStateAfter) {
    const auto room = [](HandBench& b) { b.drag(t::kPlainWall, 10, WallTool::Room, {2, 2, 1}, {5, 4}); };
    const auto side = [](float x0, float y0, float x1, float y1) {
        return ts2::sim::WallPiece{{0, x0, y0, 0}, {0, x1, y1, 0}, t::kPlainWall};
    };
    struct Script {
        const char* name;
        std::function<void(HandBench&)> steps;
        std::size_t historySize;
        std::int32_t spent; // funds before minus funds after
    };
    const Script scripts[] = {
        {"a room", room, 1, 100},
        {"a fence with posts",
         [](HandBench& b) {
             b.drag(t::kFence, 5, WallTool::Walls, {2, 3, 1}, {8, 3});
         },
         1, 30},
        {"a diagonal room",
         [](HandBench& b) {
             b.drag(t::kPlainWall, 10, WallTool::DiagonalRoom, {4, 4, 1}, {6.9f, 4.5f});
         },
         1, 60},
        {"a stamp",
         [](HandBench& b) {
             b.tool.stamp = WallTool::roomStampPlan({5, 5, 1}, 3, 0);
             b.drag(t::kPlainWall, 10, WallTool::RoomStamp, {5, 5, 1}, {5, 5});
         },
         1, 80},
        {"a room and a demolished side with a painting",
         [room](HandBench& b) {
             room(b);
             b.hangPainting();
             b.drag(t::kPlainWall, 10, WallTool::Demolish, {2, 2, 1}, {5, 2});
             EXPECT_EQ(b.live.world().object(b.live.lamp), nullptr) << "the painting went with its wall";
         },
         2, 100 - 3 * 12},
        {"a room and a demolition a Sim stops at its wall",
         [room](HandBench& b) {
             room(b);
             ts2::sim::SimObject& sim = b.live.object(b.live.sim);
             sim.x = (4 << 16) + 0x8000; // beside the wall from (4, 2) to (5, 2)
             sim.y = (2 << 16) + 0x8000;
             sim.level = 1;
             b.drag(t::kPlainWall, 10, WallTool::Demolish, {1, 2, 1}, {5, 2}); // from bare ground
             EXPECT_EQ(b.refusals, std::vector<int>{75});
         },
         2, 100 - 2 * 12},
        {"a room and a Shift covering run",
         [room, side](HandBench& b) {
             room(b);
             b.coverRun(side(2, 2, 2, 3), "tile");
         },
         2, 100 + 100},
        {"a room, a covering run and a Design Tool change",
         [room, side](HandBench& b) {
             room(b);
             b.coverRun(side(2, 2, 2, 3), "tile");
             const app::DesignChoices before = b.live.life->designChoices(b.live.lamp);
             b.live.life->charge(15);
             b.hand.recordDesignChange(b.live.lamp, before, before, 15);
         },
         3, 100 + 100 + 15},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        HandBench b;
        const HandState before = handState(b);
        script.steps(b);
        const HandState after = handState(b);
        EXPECT_NE(after.lot, before.lot);
        EXPECT_EQ(b.hand.undoSteps.size(), script.historySize);
        EXPECT_EQ(before.funds - after.funds, script.spent);
        while (b.hand.undo(*b.live.life)) {}
        const HandState undone = handState(b);
        EXPECT_EQ(differing(undone.lot, before.lot), std::vector<std::string>{});
        EXPECT_EQ(undone, before);
        while (b.hand.redo(*b.live.life)) {}
        const HandState redone = handState(b);
        EXPECT_EQ(differing(redone.lot, after.lot), std::vector<std::string>{});
        EXPECT_EQ(redone, after);
    }
}

TEST(WallToolSteps, AFenceRunGetsPostsAtItsEndsAndEverySecondPoint) {
    Bench b;
    b.drag(t::kFence, 5, WallTool::Walls, {2, 3, 1}, {8, 3});
    std::vector<float> along;
    for (const auto& p : b.land.lot.fencePosts) along.push_back(p.y); // the run goes along the lot-plane x
    std::sort(along.begin(), along.end());
    EXPECT_EQ(along, (std::vector<float>{2, 4, 6, 8}));
    ASSERT_EQ(b.tool.steps.size(), 1u);
    EXPECT_EQ(b.tool.steps[0].addedPosts.size(), 4u);
}

TEST(WallToolSteps, RefusalsAndMoneyBuildNothing) {
    {
        // Off the lot: the rules refuse, the preview goes back, nothing is charged.
        Bench b;
        const Snapshot before = snapshot(b.land.lot, *b.land.walls);
        b.drag(t::kPlainWall, 10, WallTool::Walls, {8, 8, 1}, {12, 8});
        EXPECT_FALSE(b.refusals.empty());
        EXPECT_TRUE(b.tool.steps.empty());
        EXPECT_EQ(differing(snapshot(b.land.lot, *b.land.walls), before), std::vector<std::string>{});
        EXPECT_EQ(b.funds, 1000);
    }
    {
        // Too dear: code 22, the preview goes back.
        Bench b;
        b.funds = 25;
        const Snapshot before = snapshot(b.land.lot, *b.land.walls);
        b.drag(t::kPlainWall, 10, WallTool::Walls, {2, 2, 1}, {5, 2});
        EXPECT_EQ(b.refusals, std::vector<int>{22});
        EXPECT_EQ(differing(snapshot(b.land.lot, *b.land.walls), before), std::vector<std::string>{});
        EXPECT_TRUE(b.history.empty());
    }
    {
        // A press and release on one corner plans nothing; demolishing bare ground pays nothing.
        Bench b;
        b.drag(t::kPlainWall, 10, WallTool::Walls, {2, 2, 1}, {2.2f, 1.9f});
        b.drag(t::kPlainWall, 10, WallTool::Demolish, {2, 2, 1}, {5, 2});
        EXPECT_TRUE(b.history.empty());
        EXPECT_TRUE(b.refusals.empty());
        EXPECT_EQ(b.funds, 1000);
    }
}

TEST(WallToolSteps, ASimBesideAWallStopsItsDemolition) {
    Bench b;
    b.drag(t::kPlainWall, 10, WallTool::Walls, {2, 3, 1}, {5, 3});
    const Snapshot built = snapshot(b.land.lot, *b.land.walls);
    ts2::sim::SimObject& sim = b.live.object(b.live.sim);
    sim.x = (4 << 16) + 0x8000; // beside the wall from (4, 3) to (5, 3)
    sim.y = (3 << 16) + 0x8000;
    sim.level = 1;
    b.drag(t::kPlainWall, 10, WallTool::Demolish, {2, 3, 1}, {5, 3});
    EXPECT_EQ(b.refusals, std::vector<int>{75});
    EXPECT_EQ(differing(snapshot(b.land.lot, *b.land.walls), built), std::vector<std::string>{})
        << "the release takes the preview back";
    EXPECT_EQ(b.history.size(), 1u);
    EXPECT_EQ(b.funds, 1000 - 30);

    // With an earlier segment of the line bare, the Sim's wall only stays (the tip still names
    // why) and the others go.
    b.refusals.clear();
    b.drag(t::kPlainWall, 10, WallTool::Demolish, {1, 3, 1}, {5, 3});
    EXPECT_EQ(b.refusals, std::vector<int>{75});
    EXPECT_EQ(b.history.size(), 2u);
    EXPECT_EQ(b.funds, 1000 - 30 + 2 * 12);
    EXPECT_TRUE(b.land.walls->hasWall({3, 4, 3, 5, 0}));
    EXPECT_FALSE(b.land.walls->hasWall({3, 2, 3, 3, 0}));
    b.undoAll();
    EXPECT_EQ(b.funds, 1000);
}

TEST(WallToolSteps, ShowingTheSamePlanTwiceChangesNothing) {
    Bench b;
    b.site.piece = t::kPlainWall;
    b.tool.anchor = Corner{2, 2, 1};
    b.tool.cursor = {5, 2};
    showPlannedWalls(b.tool, b.site, b.tool.currentPlan(WallTool::Walls));
    const int writes = b.writeBacks;
    showPlannedWalls(b.tool, b.site, b.tool.currentPlan(WallTool::Walls));
    EXPECT_EQ(b.writeBacks, writes);
    EXPECT_EQ(b.tool.placedWalls.size(), 3u);
    showPlannedWalls(b.tool, b.site, {});
    EXPECT_TRUE(b.tool.placedWalls.empty());
    EXPECT_FALSE(b.land.walls->hasWall({2, 2, 2, 3, 0}));
}

TEST(WallPieceRules, KindsAndFlagsByPiece) {
    const ts2::content::BuildCatalog catalog = t::testCatalog();
    ts2::scene::FenceEntry half, fence;
    half.isHalfWall = true;
    fence.bearsLoad = true;
    fence.mayWalkOver = true;
    EXPECT_EQ(app::wallPieceRule(&half, catalog, 104).kind, 3);
    const auto f = app::wallPieceRule(&fence, catalog, 100);
    EXPECT_EQ(f.kind, 1);
    EXPECT_TRUE(f.mayPlaceDiagonal && f.requiresFlatBottom && f.requiresSupportUnderneath);
    EXPECT_FALSE(f.submersible || f.blocksLocomotion);
    ts2::content::BuildCatalog arches = catalog;
    arches.fenceArchIds.insert(t::kArch);
    EXPECT_EQ(app::wallPieceRule(nullptr, arches, t::kArch).kind, 2);
    EXPECT_EQ(app::wallPieceRule(nullptr, catalog, 300).kind, 4);
    EXPECT_EQ(app::wallPieceRule(nullptr, catalog, 301).kind, 5);
    EXPECT_EQ(app::wallPieceRule(nullptr, catalog, 7777).kind, 0);
}

ts2::scenegraph::ResourceNode naming(std::vector<std::string> references, bool post = false) {
    ts2::scenegraph::ResourceNode node;
    for (auto& name : references) {
        ts2::scenegraph::SceneNode n;
        n.kind = ts2::scenegraph::NodeKind::innerResourceNode;
        n.name = std::move(name);
        node.nodes.push_back(std::move(n));
    }
    if (post) {
        ts2::scenegraph::SceneNode n;
        n.kind = ts2::scenegraph::NodeKind::transform;
        n.name = "POST_trans";
        node.nodes.push_back(std::move(n));
    }
    return node;
}

TEST(PostTest, SelfNamingResourcesAreReadOnceAndChainsStopAtDepthNine) {
    // A resource that names itself k times: each name is read once, not k^8 times.
    std::map<std::string, ts2::scenegraph::ResourceNode> nodes;
    nodes["loop_cres"] = naming(std::vector<std::string>(6, "loop_cres"));
    const app::PostTest::Read read = [&](const std::string& name) -> std::optional<ts2::scenegraph::ResourceNode> {
        const auto it = nodes.find(name);
        if (it == nodes.end()) return std::nullopt;
        return it->second;
    };
    app::PostTest test;
    EXPECT_FALSE(test("loop", read));
    EXPECT_EQ(test.reads, 1u);
    EXPECT_FALSE(test("loop", read)); // the answer is kept
    EXPECT_EQ(test.reads, 1u);

    // Two that name each other and a third, which holds the post.
    nodes["a_cres"] = naming({"b_cres", "a_cres"});
    nodes["b_cres"] = naming({"a_cres", "c"});
    nodes["c_cres"] = naming({}, true);
    app::PostTest second;
    EXPECT_TRUE(second("a", read));
    EXPECT_EQ(second.reads, 3u);

    // A chain of ten: the tenth holds the post but lies beyond depth 8.
    for (int i = 0; i < 10; ++i)
        nodes["n" + std::to_string(i) + "_cres"] = naming({"n" + std::to_string(i + 1)}, i == 9);
    app::PostTest chain;
    EXPECT_FALSE(chain("n0", read));
    EXPECT_EQ(chain.reads, 9u);
    nodes["n8_cres"] = naming({}, true);
    app::PostTest shorter;
    EXPECT_TRUE(shorter("n0", read));
}

} // namespace
