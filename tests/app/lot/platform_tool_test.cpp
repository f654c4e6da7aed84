// The platform tool on a small lot without a game: plans priced and refused with the game's
// codes, decks, foundations and stages built and demolished with their sides, floors and corner
// heights, each edit undone and redone byte for byte, one deck tile smashed, and damaged drags
// kept bounded.

#include "app/lot/platform_tool.hpp"

#include "../../content/terrain_fixture.hpp"
#include "content/build_scripts.hpp"
#include "content/lot_layer_queries.hpp"
#include "formats/lot_layers.hpp"
#include "lot_life_fixture.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace t = ts2::test;
namespace tc = ts2::content;
using app::PlatformCorner;

// The types are keys into the bench's own catalog and the walls are keys into its wall styles; the
// values matter only in that they differ.
constexpr int kFoundationType = 1, kDeckType = 2, kStageType = 3, kOtherDeckType = 4;
constexpr std::uint32_t kDeckWall = 23, kFoundationWall = 16;

// The parts of the lot that an edit may change, copied so that states before and after undo and
// redo can be compared.
struct Snapshot {
    std::vector<tc::WallManager::Kept> walls, stageSides;
    std::map<std::uint32_t, std::vector<std::byte>> grids;
    std::vector<std::byte> floorNames, wallNames;
    std::vector<std::string> floors;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
// GoogleTest finds this by argument lookup and prints it for a failed comparison instead of
// dumping the bytes.
void PrintTo(const Snapshot&, std::ostream* os) { *os << "a snapshot"; }

// Names the parts that differ, so a failed undo says "walls" or "grid 8" instead of just being
// unequal.
std::vector<std::string> differing(const Snapshot& a, const Snapshot& b) {
    std::vector<std::string> out;
    if (a.walls != b.walls) out.push_back("walls");
    if (a.stageSides != b.stageSides) out.push_back("stage sides");
    for (const auto& [id, bytes] : a.grids)
        if (!b.grids.count(id) || b.grids.at(id) != bytes) out.push_back("grid " + std::to_string(id));
    if (a.floors != b.floors) out.push_back("floors");
    if (a.wallNames != b.wallNames) out.push_back("wall names");
    return out;
}

// A 12 x 10 lot on levels 0 to 2 with a floor covering grid, a catalog of a foundation, two
// decks and a stage, and money as a plain number.
struct Bench {
    // The site points into the other members and its callbacks capture this bench, so a bench must
    // stay where it was built; a copy would still work on the original's lot and funds.
    t::TerrainLot land;
    app::test::Lot live;
    std::vector<app::SmashedPlatform> records;
    app::PlatformSite site;
    std::int64_t funds = 5000;
    bool free = false;
    std::vector<std::pair<unsigned, std::int64_t>> history;
    std::vector<std::int64_t> shownCosts;

    explicit Bench(int tilesX = 12, int tilesY = 10, int minX = 0, int minY = 0)
        : land(tilesX, tilesY, 0, 2, minX, minY) {
        const std::uint16_t none = 0;
        for (int l = 0; l <= 2; ++l) {
            land.setCell(0, 8, minX, minY, l, 0, &none, 2);
            land.setCell(32, 2, minX, minY, l, 0, &none, 2);
        }
        auto& c = land.catalog;
        for (const std::uint32_t wall : {kDeckWall, kFoundationWall}) {
            tc::WallStyle style;
            style.deleteTool = tc::kDeleteLevelRoom;
            style.defaultPattern = wall == kDeckWall ? "deck_side" : "foundation_side";
            c.wallStyles[wall] = style;
        }
        c.deckFoundations[kFoundationType] = {tc::kFoundation, kFoundationWall, 0, 0, 0, 0};
        // The one type that asks for supports at its corners. The column test swaps its support
        // object for one that the test lot can create.
        c.deckFoundations[kDeckType] = {tc::kDeck, kDeckWall, 1, tc::kSupportCorners, 0x7777, 0};
        c.deckFoundations[kOtherDeckType] = {tc::kDeck, kDeckWall, 2, 0, 0, 0};
        c.deckFoundations[kStageType] = {tc::kStage, 301, 3, 0, 0, 0};
        c.deckFloorPatterns[kFoundationType] = "floor_found";
        c.deckFloorPatterns[kDeckType] = "floor_deck";
        c.deckFloorPatterns[kStageType] = "floor_stage";
        land.open();
        // The site borrows all of these; the bench owns them and keeps them alive as long as the
        // site.
        site.lot = &land.lot;
        site.walls = land.walls.get();
        site.catalog = &land.catalog;
        site.life = live.life.get();
        site.records = &records;
        // There are no fences and no objects on the lot, and everything counts as carried, so the
        // refusals in these tests come from the plan's other checks.
        site.fenceEntry = [](std::uint32_t) { return nullptr; };
        site.objectsAt = [](int, int, int) { return std::vector<tc::TerrainObject>{}; };
        site.carriedWithWorld = site.carriedWithoutWorld = [](int, int, int, int) { return true; };
        // Prices for one tile. Giving a tile back returns 80 percent, so 80 for a deck tile and 48
        // for a foundation tile.
        site.platformPrice = [](int type) {
            return type == kDeckType ? 100 : type == kFoundationType ? 60 : type == kStageType ? 40 : 20;
        };
        site.floorCoveringPrice = [](std::string_view key) -> std::optional<int> {
            if (key == "floor_deck") return 4;
            return std::nullopt;
        };
        site.catalogPrice = [](std::uint32_t) { return 10; };
        site.buildIsFree = [this] { return free; };
        // A refund is a negative amount and so passes for any funds that are not negative.
        site.canAfford = [this](std::int64_t amount) { return amount <= funds; };
        site.charge = [this](std::int64_t amount) { funds -= amount; };
        // One pair for each edit: the record's step and what it cost, negative when money came
        // back. Undo and redo work from this list.
        site.recordStep = [this](unsigned step, std::int64_t amount) { history.emplace_back(step, amount); };
        site.showCost = [this](std::int64_t amount) { shownCosts.push_back(amount); };
        site.writeBackWalls = [this] { land.walls->writeBack(); };
    }

    // Looks the type up with at(), which throws for a type the catalog lacks.
    app::PlatformPlan plan(int type, PlatformCorner from, PlatformCorner to, bool demolish = false,
                           bool diagonal = false) {
        const auto entry = land.catalog.deckFoundations.at(type);
        return app::planPlatform(site, {type, entry.kind, diagonal}, from, to, demolish);
    }
    // A drag planned and, when valid and affordable, built or demolished.
    bool drag(int type, PlatformCorner from, PlatformCorner to, bool demolish = false) {
        const app::PlatformPlan p = plan(type, from, to, demolish);
        // A refused or unaffordable plan returns false before anything is touched. The area is
        // read only after this check, since a plan need not have one.
        if (!p.valid() || !site.canAfford(p.price)) return false;
        const bool stage = land.catalog.deckFoundations.at(type).kind == tc::kStage;
        // demolishPlatform returns something only when it refuses, so an empty result means
        // success.
        if (demolish) return !app::demolishPlatform(site, *p.area, from.level, stage);
        app::buildPlatform(site, type, *p.area, from.level, p.height, p.price);
        return true;
    }
    void undoAll() {
        // Newest first, because each record puts back what its own edit found; undoing an older
        // one first would restore under edits that still stand. Adding the amount pays back a
        // charge and takes back a refund.
        for (auto it = history.rbegin(); it != history.rend(); ++it) {
            app::replayPlatform(site, it->first, false);
            funds += it->second;
        }
    }
    void redoAll() {
        // Oldest first, so that each edit meets the lot it was first made on.
        for (const auto& [step, amount] : history) {
            app::replayPlatform(site, step, true);
            funds -= amount;
        }
    }
    Snapshot snapshot() const {
        Snapshot s;
        for (int l = 0; l <= 2; ++l)
            for (int x = 0; x <= 12; ++x)
                for (int y = 0; y <= 10; ++y)
                    for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {1, 1}, {1, -1}}) {
                        // Four directions from each grid corner, along both axes and both
                        // diagonals, reach every unit segment of the lot once. The loops include
                        // 12 and 10 because there is one more corner than tiles in each direction.
                        const tc::WallSegment seg{float(x), float(y), float(x + dx), float(y + dy), l};
                        if (const auto kept = land.walls->patternsAt(seg)) s.walls.push_back(*kept);
                        if (land.walls->hasStageSide(seg)) s.stageSides.push_back({seg, 0, "", ""});
                    }
        // Grid 0 is left out because it holds numbers from the covering table, which may change
        // across an undo; its contents are compared by name below.
        for (const auto& [id, g] : land.lot.levelGrids)
            if (id != 0) s.grids[id] = g.cells;
        // Coverings by name: the covering table may number a returning name anew.
        for (int l = 0; l <= 2; ++l)
            for (int x = 0; x < 12; ++x)
                for (int y = 0; y < 10; ++y)
                    for (int q = 0; q < 4; ++q) s.floors.push_back(tc::floorCoveringAt(land.lot, l, x, y, q));
        s.wallNames = ts2::lotrecords::writeStringMap(land.lot.wallPatternMap);
        return s;
    }
    // Answers the platform type in one quarter of a tile, or -1 where there is none.
    int quarterType(int level, int x, int y, int q = 0) const { return tc::platformTypeAt(land.lot, level, x, y, q); }
};

// One planned drag: `before` prepares a fresh bench, then the plan's refusal code and price are
// compared.
struct PriceCase {
    const char* name;
    int type;
    PlatformCorner from, to;
    bool demolish;
    std::function<void(Bench&)> before;
    int code; // 0 for a valid plan
    std::int64_t price;
};

TEST(PlatformToolPlans, PricesAndRefusalCodes) {
    // A failed ASSERT in here leaves only the lambda, not the test, so the case would go on and
    // report its own mismatch as well.
    const auto deck2x2 = [](Bench& b) { ASSERT_TRUE(b.drag(kDeckType, {2, 2, 0}, {4, 4, 0})); };
    const PriceCase cases[] = {
        {"a 2 x 2 deck on open ground", kDeckType, {2, 2, 0}, {4, 4, 0}, false, {}, 0, 400},
        {"a click spans nothing", kDeckType, {3, 3, 0}, {3, 3, 0}, false, {}, 129, 0},
        {"a drag along one line", kDeckType, {3, 3, 0}, {6, 3, 0}, false, {}, 129, 0},
        {"over the same deck", kDeckType, {2, 2, 0}, {4, 4, 0}, false, deck2x2, 0, 0},
        {"over another deck: 100 - 80 a tile", kOtherDeckType, {2, 2, 0}, {4, 4, 0}, false, deck2x2, 0, 4 * (20 - 80)},
        {"the 2 x 2 deck demolished", kDeckType, {2, 2, 0}, {4, 4, 0}, true, deck2x2, 0, -320},
        {"bare ground demolished", kDeckType, {6, 6, 0}, {8, 8, 0}, true, {}, 0, 0},
        // Refused plans keep their price: the label shows it with the refusal.
        {"a foundation above the ground", kFoundationType, {2, 2, 1}, {4, 4, 1}, false, {}, 26, 4 * 60},
        {"a foundation click above the ground", kFoundationType, {2, 2, 1}, {2, 2, 1}, false, {}, 129, 0},
        {"past the grid", kDeckType, {8, 9, 0}, {14, 11, 0}, false, {}, 2, 12 * 100},
        {"below the grid", kDeckType, {-1, 2, 0}, {3, 4, 0}, false, {}, 2, 8 * 100},
        {"a stage on a deck", kStageType, {2, 2, 0}, {4, 4, 0}, false, deck2x2, 153, 4 * (40 - 80)},
        {"a stage on a slope",
         kStageType,
         {6, 6, 0},
         {8, 8, 0},
         false,
         [](Bench& b) { b.land.setHeight(7, 7, 0, 0.5f); },
         18,
         4 * 40},
    };
    for (const PriceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each case, so no platform or spent money carries over. The price is net
        // of what the old platform gives back: a 20 deck over four 100 deck tiles costs 4 * (20 -
        // 80) = -240. Tiles past the grid are priced too, as in 6 * 2 = 12 tiles for the drag to
        // (14, 11).
        Bench b;
        if (c.before) c.before(b);
        const app::PlatformPlan p = b.plan(c.type, c.from, c.to, c.demolish);
        EXPECT_EQ(p.refusal ? p.refusal->code : 0, c.code);
        EXPECT_EQ(p.price, c.price);
    }
    Bench b;
    b.free = true;
    EXPECT_EQ(b.plan(kDeckType, {2, 2, 0}, {4, 4, 0}).price, 0) << "building is free on a lot nobody pays for";
}

TEST(PlatformToolPlans, HeightsPreviewsAndSizeTextOnAShiftedNonSquareLot) {
    // The lot's corners start at world (3, 5): the planner's heights read the grid position plus
    // that origin; the previews come back in lot-plane order.
    Bench b(9, 6, 3, 5);
    b.land.setHeight(3 + 1, 5 + 2, 0, 0.25f); // grid tile (1, 2): the lot-plane corner (2, 1)
    // Drag corners are in lot-plane order and areas in grid order, with the two axes swapped: (2,
    // 1) to (5, 3) becomes the rectangle from (1, 2) to (3, 5), or 3 x 2 tiles.
    const app::PlatformPlan p = b.plan(kDeckType, {2, 1, 0}, {5, 3, 0});
    ASSERT_TRUE(p.area);
    // The base is the ground height at the corner where the drag starts. The deck stands 0.75
    // above it, so 0.25 gives 1.0, and the outline is drawn 0.02 higher still.
    EXPECT_EQ(p.base, 0.25f);
    EXPECT_EQ(p.height, 1.0f);
    EXPECT_EQ(p.floorLevel, 1);
    EXPECT_EQ(*p.area, tc::PlatformArea::rectangle(1, 2, 3, 5));
    EXPECT_EQ(p.sizeText, "3 x 2");
    EXPECT_EQ(p.outline.originX, 2.0f);
    EXPECT_EQ(p.outline.originY, 1.0f);
    EXPECT_EQ(p.outline.sideAX, 3.0f);
    EXPECT_EQ(p.outline.sideAY, 0.0f);
    EXPECT_EQ(p.outline.sideBX, 0.0f);
    EXPECT_EQ(p.outline.sideBY, 2.0f);
    EXPECT_EQ(p.outline.top, 1.02f);
    EXPECT_TRUE(p.outline.shown && p.outline.placeable);
    ASSERT_EQ(p.tiles.size(), 6u);
    EXPECT_EQ(p.tiles.front().x, 2.0f);
    EXPECT_EQ(p.tiles.front().y, 1.0f);
    EXPECT_EQ(p.tiles.front().corners[0], 0.25f);
    // Four bits, one for each quarter, so 15 is a whole tile.
    EXPECT_EQ(p.tiles.front().quarters, 15);
    EXPECT_EQ(p.tiles.front().onGrid, 1);
    EXPECT_EQ(p.tilesLevel, 1);
    // Demolishing previews the floor above, where nothing lies yet.
    EXPECT_TRUE(b.plan(kDeckType, {2, 1, 0}, {5, 3, 0}, true).tiles.empty());
    // A diagonal deck between two corners of a diamond.
    const app::PlatformPlan d = b.plan(kDeckType, {2, 2, 0}, {2, 4, 0}, false, true);
    // These two corners lie on one line, which a straight drag refuses with 129. The diagonal plan
    // takes them as opposite points of the diamond, so it has an area.
    ASSERT_TRUE(d.area);
    EXPECT_TRUE(d.area->diagonal);
    EXPECT_EQ(d.sizeText.find("(diagonal)") != std::string::npos, true);
}

struct Script {
    const char* name;
    std::function<void(Bench&)> steps;
    std::int64_t funds;
};

TEST(PlatformToolSteps, UndoingRestoresTheLotAndRedoingRestoresTheBuiltLot) {
    const Script scripts[] = {
        {"a 2 x 2 deck",
         [](Bench& b) {
             ASSERT_TRUE(b.drag(kDeckType, {2, 2, 0}, {4, 4, 0}));
             EXPECT_EQ(b.quarterType(0, 2, 2), kDeckType);
             EXPECT_EQ(b.quarterType(0, 3, 3, 3), kDeckType);
             // The end corner is exclusive: a drag to (4, 4) covers tiles 2 and 3 in each
             // direction.
             EXPECT_EQ(b.quarterType(0, 4, 4), -1);
             // Eight sides of the deck's wall with its covering, the floor on level 1, the raised
             // corners.
             int sides = 0;
             // The outline of 2 x 2 tiles has 4 * 2 = 8 unit sides; a wall left inside the deck
             // would raise the count.
             for (const auto& w : b.snapshot().walls) sides += w.type == int(kDeckWall) && w.frontName == "deck_side";
             EXPECT_EQ(sides, 8);
             EXPECT_EQ(tc::floorCoveringAt(b.land.lot, 1, 3, 3, 2), "floor_deck");
             // Flat ground at 0 plus the deck's 0.75. The corners one step outside are raised as
             // well, so undo has to lower more than the deck's own tiles.
             EXPECT_EQ(b.land.height(3, 3, 1), 0.75f);
             EXPECT_EQ(b.land.height(5, 5, 1), 0.75f) << "the ring around the deck";
         },
         5000 - 400},
        {"a 3 x 2 foundation then one tile demolished",
         [](Bench& b) {
             ASSERT_TRUE(b.drag(kFoundationType, {1, 1, 0}, {4, 3, 0}));
             ASSERT_TRUE(b.drag(kFoundationType, {3, 2, 0}, {4, 3, 0}, true));
             // The drag's tile (3, 2) in lot-plane order is grid tile (2, 3). It is a corner of
             // the foundation, so two of its sides were outline walls, and the two towards the
             // remaining tiles become the new outline.
             EXPECT_EQ(b.quarterType(0, 2, 3), -1);
             EXPECT_EQ(b.quarterType(0, 1, 3), kFoundationType);
             // The cut is closed by the foundation's wall.
             EXPECT_EQ(b.land.walls->wallAt({2, 3, 2, 4, 0}), int(kFoundationWall));
         },
         // The tile's 48 back, and 8 for each of its two outline walls that went.
         5000 - 6 * 60 + 48 + 2 * 8},
        {"two decks side by side share no wall",
         [](Bench& b) {
             ASSERT_TRUE(b.drag(kDeckType, {2, 2, 0}, {4, 4, 0}));
             ASSERT_TRUE(b.drag(kDeckType, {4, 2, 0}, {6, 4, 0}));
             // The shared line is x = 4 in the drags and y = 4 in the grid. The wall the first
             // deck put there must go when the second one joins it, while the far side at y = 6
             // keeps its wall.
             EXPECT_FALSE(b.land.walls->hasWall({2, 4, 3, 4, 0}));
             EXPECT_TRUE(b.land.walls->hasWall({2, 6, 3, 6, 0}));
         },
         5000 - 800},
        {"a stage",
         [](Bench& b) {
             ASSERT_TRUE(b.drag(kStageType, {5, 5, 0}, {7, 6, 0}));
             EXPECT_EQ(b.quarterType(0, 5, 5), kStageType);
             // A stage's floor lies on its own level, unlike a deck's, which lies on the level
             // above.
             EXPECT_EQ(tc::floorCoveringAt(b.land.lot, 0, 5, 5, 0), "floor_stage");
         },
         5000 - 80},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        Bench b;
        const Snapshot before = b.snapshot();
        script.steps(b);
        const Snapshot after = b.snapshot();
        EXPECT_NE(after, before);
        EXPECT_EQ(b.funds, script.funds);
        b.undoAll();
        // Compared through the list of differing parts, so a failure names what undo left behind.
        EXPECT_EQ(differing(b.snapshot(), before), std::vector<std::string>{});
        EXPECT_EQ(b.funds, 5000);
        b.redoAll();
        EXPECT_EQ(differing(b.snapshot(), after), std::vector<std::string>{});
        EXPECT_EQ(b.funds, script.funds);
    }
}

TEST(PlatformToolSteps, TheSledgehammerTakesOneDeckTile) {
    Bench b;
    ASSERT_TRUE(b.drag(kDeckType, {2, 2, 0}, {4, 4, 0}));
    const Snapshot built = b.snapshot();
    // Ground, a bare tile and a tile past the grid are not this smash's.
    EXPECT_FALSE(app::smashPlatformTile(b.site, 0, 2, 2).handled);
    EXPECT_FALSE(app::smashPlatformTile(b.site, 1, 7, 7).handled);
    EXPECT_FALSE(app::smashPlatformTile(b.site, 1, 500, -3).handled);
    // The level is that of the floor being hit, 1, while the deck tile that goes belongs to level
    // 0. That is why the same call on level 0 above was not handled.
    const app::PlatformSmash smash = app::smashPlatformTile(b.site, 1, 3, 3);
    EXPECT_TRUE(smash.handled);
    EXPECT_FALSE(smash.refusal);
    EXPECT_EQ(b.quarterType(0, 3, 3), -1);
    EXPECT_EQ(b.quarterType(0, 2, 2), kDeckType);
    // Entry 0 is the building and entry 1 the smash, whose amount is negative because it pays
    // back.
    ASSERT_EQ(b.history.size(), 2u);
    // 80 for the tile, the floor's refund (4 quarters of 4 at 80 %), no walls inside.
    EXPECT_LT(b.history[1].second, -80 + 1);
    EXPECT_EQ(b.records.size(), 2u);
    // Undoes step 1 alone, which must bring back the full deck and not the empty lot.
    app::replayPlatform(b.site, 1, false);
    EXPECT_EQ(differing(b.snapshot(), built), std::vector<std::string>{});
}

TEST(PlatformToolSteps, RefusedAndDamagedEditsChangeNothing) {
    Bench b;
    const Snapshot before = b.snapshot();
    // A replay of a record that does not exist, a plan past every limit, NaN-free huge corners.
    app::replayPlatform(b.site, 7, true);
    // Half the largest int, so that the distance from -big to big still fits in an int. The size
    // alone must be refused, with the same code as any drag past the grid.
    const int big = std::numeric_limits<int>::max() / 2;
    const app::PlatformPlan far = b.plan(kDeckType, {-big, -big, 0}, {big, big, 0});
    ASSERT_TRUE(far.refusal);
    EXPECT_EQ(far.refusal->code, 2);
    // The bench's lot ends at level 2, so level 40 has no grid cells to preview.
    const app::PlatformPlan high = b.plan(kDeckType, {2, 2, 40}, {4, 4, 40});
    EXPECT_TRUE(high.tiles.empty()) << "no tiles outside the lot's levels";
    EXPECT_EQ(differing(b.snapshot(), before), std::vector<std::string>{});
    EXPECT_TRUE(b.history.empty());
    // Without a lot life nothing is built.
    b.site.life = nullptr;
    // Called directly, without a plan, so buildPlatform itself has to notice the missing life
    // before it changes the lot or adds a record.
    app::buildPlatform(b.site, kDeckType, tc::PlatformArea::rectangle(2, 2, 4, 4), 0, 0.75f, 400);
    EXPECT_EQ(differing(b.snapshot(), before), std::vector<std::string>{});
    EXPECT_TRUE(b.records.empty());
}

} // namespace

namespace {

TEST(PlatformToolColumns, ADeckStandsOnAColumnAtEachCornerTileThatUndoTakesAway) {
    Bench b;
    // Must be set before the drag, which creates the columns as objects in the live world.
    b.land.catalog.deckFoundations[kDeckType].supportObject = t::kLampGuid;
    ASSERT_TRUE(b.drag(kDeckType, {2, 2, 0}, {5, 4, 0}));
    ASSERT_EQ(b.records.size(), 1u);
    // A reference into the records, so it is not used after the later drag: that adds a record and
    // may move the others.
    const auto& columns = b.records[0].columns;
    std::set<std::pair<int, int>> tiles;
    for (const std::int32_t id : columns) {
        const auto* o = b.live.world().object(static_cast<std::int16_t>(id));
        ASSERT_TRUE(o);
        // Object positions are 16.16 fixed point, so the shift leaves the whole tile; y comes
        // first to match the grid's axis order.
        tiles.insert({o->y >> 16, o->x >> 16}); // grid order
    }
    // The deck covers grid tiles (2..3, 2..4): one column inside each corner.
    EXPECT_EQ(tiles, (std::set<std::pair<int, int>>{{2, 2}, {2, 4}, {3, 2}, {3, 4}}));
    // Each new column is also listed as pending in the lot's life.
    EXPECT_EQ(b.live.life->pendingColumns.size(), columns.size());
    b.undoAll();
    for (const std::int32_t id : columns) EXPECT_FALSE(b.live.world().object(static_cast<std::int16_t>(id)));
    // Redo has to bring the columns back under their old ids, as the record refers to them by id.
    b.redoAll();
    for (const std::int32_t id : columns) EXPECT_TRUE(b.live.world().object(static_cast<std::int16_t>(id)));
    // A deck type without the corners layout gets none.
    EXPECT_TRUE(b.drag(kOtherDeckType, {7, 6, 0}, {9, 8, 0}));
    // This type's support field is 0, so its record lists no columns even though it is a deck too.
    EXPECT_TRUE(b.records.back().columns.empty());
}

} // namespace
