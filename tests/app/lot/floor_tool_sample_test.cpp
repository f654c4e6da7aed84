// The floor tool on the sample's lot 1 as read, with the sample's priced floor coverings and the
// lot's own floor support: the room's oak lifted for a refund, marble laid on the ground and over
// the room's ceiling, the level above refused outside the rooms, a fill on a lot that keeps no room
// grid, and every bought step undone to the lot's bytes and redone.
// ORVANE_SAMPLE_MAKER names the sample maker (the test is skipped without it).

#include "app/lot/floor_tool.hpp"

#include "content/covering_catalog.hpp"
#include "content/install_products.hpp"
#include "content/lot.hpp"
#include "content/lot_reader.hpp"
#include "content/wall_manager.hpp"
#include "formats/lot_layers.hpp"
#include "scene/assets.hpp"
#include "support/sample_install.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

using app::FloorQuarter;

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The sample's lot with a floor site whose callbacks answer from this object's own members. They
// capture this, so an instance must stay where it was built. The tests skip before making one when
// the variable is unset, since the maker's name would be null.
struct SampleFloors {
    ts2::test::FreshSample sample{std::getenv("ORVANE_SAMPLE_MAKER")};
    std::unique_ptr<ts2::scene::Assets> assets;
    ts2::content::Lot lot;
    std::unique_ptr<ts2::content::WallManager> walls;
    std::map<std::string, int> prices; // by the covering's name, with and without "floor_"
    // Empty until the tool first asks about support, and again after each drop.
    std::optional<ts2::sim::FloorSupport> support;
    app::FloorTool tool;
    app::FloorSite site;
    std::vector<std::pair<unsigned, std::int64_t>> history;
    std::vector<int> tips;

    SampleFloors() {
        // Without a sample the assets, the walls and the site stay unset, so each test asserts
        // sample.made before it uses them.
        if (!sample.made) return;
        assets = std::make_unique<ts2::scene::Assets>(sample.root / "install");
        lot = ts2::content::readLot(sample.lot);
        for (const auto& p : ts2::content::readPatterns(ts2::content::installProducts(sample.root / "install")))
            if (!p.isWall) {
                const std::string name = lower(p.filename);
                prices[name] = static_cast<int>(p.cost);
                // The lot names its floors without the prefix, as in "sample_oak", so a price is
                // kept under both forms; 6 is the length of "floor_". Wall patterns are passed
                // over, so a wall covering has no price here.
                if (name.starts_with("floor_")) prices[name.substr(6)] = static_cast<int>(p.cost);
            }
        walls = std::make_unique<ts2::content::WallManager>(lot.wallGraphs, lot.levelGrids, lot.wallLayerAsRead,
                                                            lot.wallPatternMap, lot.worldBounds, assets->buildScripts);
        site.lot = &lot;
        site.walls = [this]() -> ts2::content::WallManager& { return *walls; };
        site.catalog = &assets->buildScripts;
        site.objectsAt = [](int, int, int) { return std::vector<ts2::content::TerrainObject>{}; };
        // Builds the support from the lot on the first question and keeps it for the following
        // ones. After a change to the lot it must be dropped, or the answers would still describe
        // the lot before the change.
        site.supported = [this](int level, int i, int j) {
            if (!support) support = app::floorSupport(lot, *assets, nullptr, {});
            return support->isSupported(level, i, j);
        };
        // Both callbacks reset the one support kept here, so dropping either makes the next
        // question build it again.
        site.dropSupports = site.dropHandSupport = [this] { support.reset(); };
        site.price = [this](std::string_view name) -> std::optional<int> {
            const auto found = prices.find(lower(name));
            return found == prices.end() ? std::nullopt : std::optional(found->second);
        };
        site.funds = 1000;
        site.showTip = [this](int code, const FloorQuarter&) { tips.push_back(code); };
        site.recordStep = [this](unsigned step, std::int64_t amount) { history.emplace_back(step, amount); };
        // Writes the new funds back into the site, so each drag pays from what the earlier ones
        // left.
        site.setFunds = [this](std::int64_t funds) { site.funds = funds; };
    }
    // Plays one drag: a preview at the start, the button pressed, a preview at the end, then the
    // release. Returns the amount of the step the release recorded, negative for a refund. If it
    // recorded none the result is the smallest number, which can't be mistaken for a free step of
    // 0.
    std::int64_t drag(const FloorQuarter& from, const FloorQuarter& to, app::FloorKeys keys = {},
                      const std::string& covering = "sample_marble") {
        tool.hover = from;
        app::updateFloorPreview(tool, site, keys, covering);
        app::floorButtonDown(tool);
        tool.hover = to;
        app::updateFloorPreview(tool, site, keys, covering);
        // Taken just before the release, so a longer history means that this release bought
        // something and not an earlier one.
        const std::size_t before = history.size();
        app::releaseFloorDrag(tool, site, keys);
        return history.size() > before ? history.back().second : std::numeric_limits<std::int64_t>::min();
    }
    std::string covering(const FloorQuarter& q) const {
        return ts2::content::floorCoveringAt(lot, q.level, q.i, q.j, q.quarter);
    }
    // Every covering table entry's use count against the quarters that name its id.
    std::map<std::uint16_t, std::pair<std::uint32_t, std::uint32_t>> usesAndQuarters() const {
        // Built from both sides: a table entry that no quarter names keeps 0 as its second number,
        // and an id in the grid without a table entry gets 0 uses. Either shows as a mismatch in
        // the tests. Id 0 means no covering and isn't counted.
        std::map<std::uint16_t, std::pair<std::uint32_t, std::uint32_t>> out;
        for (const auto& [id, entry] : lot.floorPatternMap) out[id].first = entry.useCount;
        const auto found = lot.levelGrids.find(0);
        if (found == lot.levelGrids.end()) return out;
        const auto& grid = found->second;
        for (std::uint32_t level = 0; level < grid.levelCount; ++level)
            for (std::uint32_t i = 0; i < grid.sizeX; ++i)
                for (std::uint32_t j = 0; j < grid.sizeY; ++j)
                    for (std::size_t quarter = 0; quarter < 4; ++quarter)
                        if (const auto id = grid.u16At(int(level), int(i), int(j), quarter); id != 0) ++out[id].second;
        return out;
    }
    // The cells of every level grid and the covering table in its written form, so a comparison
    // catches a wrong id or use count as well as a wrong floor.
    std::pair<std::map<std::uint32_t, std::vector<std::byte>>, std::vector<std::byte>> bytes() const {
        std::map<std::uint32_t, std::vector<std::byte>> grids;
        for (const auto& [id, grid] : lot.levelGrids) grids[id] = grid.cells;
        return {grids, ts2::lotrecords::writeStringMap(lot.floorPatternMap)};
    }
};

TEST(FloorToolSample, TheSamplesFloorsArePricedLiftedLaidAndReplayedToTheLotsBytes) {
    if (!std::getenv("ORVANE_SAMPLE_MAKER")) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleFloors s;
    ASSERT_TRUE(s.sample.made);
    ASSERT_EQ(s.prices.count("sample_oak"), 1u) << "the lot's own floor has a price";
    ASSERT_EQ(s.prices.count("sample_marble"), 1u);
    const int g = s.lot.groundLevelIndex();
    ASSERT_EQ(s.covering({g, 9, 9, 0}), "sample_oak");
    const auto before = s.bytes();

    struct Step {
        const char* what;
        FloorQuarter from, to;
        app::FloorKeys keys;
        std::int64_t charged; // the smallest number: nothing bought
    };
    const std::int64_t none = std::numeric_limits<std::int64_t>::min();
    // The steps run in order on one lot. A lifted quarter gives 9 / 4 = 2.25, so eight give 18; a
    // marble quarter costs 20 / 4 = 5, so two tiles cost 40 and one costs 20. The ceiling tile
    // already carries oak, yet marble over it costs its full price with nothing back for the oak.
    for (const Step& step : {
             Step{"two tiles of the room's oak lifted: 8 quarters of floor(12 x 0.8) / 4",
                  {g, 8, 8, 0},
                  {g, 8, 9, 2},
                  {true, false},
                  -18},
             Step{"marble on the grass: a quarter of 20 a quarter", {g, 2, 2, 0}, {g, 2, 3, 0}, {}, 40},
             Step{"marble over one tile of the room's ceiling, which its walls carry",
                  {g + 1, 10, 10, 0},
                  {g + 1, 10, 10, 0},
                  {},
                  20},
             Step{"the level above outside the rooms takes no floor", {g + 1, 2, 2, 0}, {g + 1, 3, 3, 0}, {}, none},
             Step{"a fill on a lot without a room grid plans nothing", {g, 5, 5, 0}, {g, 5, 5, 0}, {false, true}, none},
         }) {
        EXPECT_EQ(s.drag(step.from, step.to, step.keys), step.charged) << step.what;
    }
    // A drag updates the preview twice, before and after the button goes down, so the one fill
    // leaves two tips. The refused level above leaves none.
    EXPECT_EQ(s.tips, (std::vector<int>{88, 88})) << "each plan of the fill says why";
    EXPECT_TRUE(s.covering({g, 8, 9, 0}).empty());
    EXPECT_EQ(s.covering({g, 9, 9, 0}), "sample_oak");
    EXPECT_EQ(s.covering({g, 2, 3, 1}), "sample_marble");
    EXPECT_EQ(s.covering({g + 1, 10, 10, 3}), "sample_marble");
    // 958 is left. The two drags that bought nothing don't touch the funds.
    EXPECT_EQ(*s.site.funds, 1000 + 18 - 40 - 20);
    for (const auto& [id, counts] : s.usesAndQuarters())
        EXPECT_EQ(counts.first, counts.second) << "covering " << id << ": uses against quarters";
    const auto after = s.bytes();

    // Newest first, so each step is taken back from the state it left behind. Both loops walk the
    // history itself and rely on a replay recording no step: adding one to the vector could
    // invalidate the iterators.
    for (auto it = s.history.rbegin(); it != s.history.rend(); ++it)
        app::applyFloorStep(s.tool, s.site, it->first, false);
    EXPECT_TRUE(s.bytes() == before) << "undone to the lot as read";
    for (const auto& [step, amount] : s.history) app::applyFloorStep(s.tool, s.site, step, true);
    EXPECT_TRUE(s.bytes() == after) << "redone to the bought lot";
}

TEST(FloorToolSample, EachLotsCoveringsCountTheQuartersThatCarryThem) {
    if (!std::getenv("ORVANE_SAMPLE_MAKER")) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleFloors s;
    ASSERT_TRUE(s.sample.made);
    const auto lots = s.sample.save / "Neighborhoods" / "N001" / "Lots";
    for (const char* name : {"N001_Lot1.package", "N001_Lot2.package"}) {
        // Only the lot is replaced; the walls and the site were set up for the first one, so this
        // test just counts and makes no drag.
        s.lot = ts2::content::readLot(lots / name);
        const auto counts = s.usesAndQuarters();
        EXPECT_FALSE(counts.empty()) << name;
        for (const auto& [id, pair] : counts)
            EXPECT_EQ(pair.first, pair.second) << name << ", covering " << id << ": uses against quarters";
    }
}

TEST(FloorToolSample, TheWholeFirstRoomLiftedKeepsTheOakOfTheRest) {
    if (!std::getenv("ORVANE_SAMPLE_MAKER")) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleFloors s;
    ASSERT_TRUE(s.sample.made);
    const int g = s.lot.groundLevelIndex();
    const auto before = s.bytes();
    // 16 tiles, 64 quarters, each refunded floor(12 x 0.8) / 4: more quarters than a short count keeps.
    EXPECT_EQ(s.drag({g, 8, 8, 0}, {g, 11, 11, 2}, {true, false}), -144);
    // All four quarters are checked in every tile, including the end tile (11, 11), although the
    // drag names only quarter 0 at its start and quarter 2 at its end.
    for (int i = 8; i < 12; ++i)
        for (int j = 8; j < 12; ++j)
            for (int quarter = 0; quarter < 4; ++quarter)
                EXPECT_TRUE(s.covering({g, i, j, quarter}).empty()) << i << ", " << j << ", " << quarter;
    EXPECT_EQ(s.covering({g, 12, 12, 0}), "sample_oak") << "the second room keeps its floor";
    EXPECT_EQ(s.covering({g + 1, 9, 9, 0}), "sample_oak") << "the ceiling above keeps its floor";
    const auto counts = s.usesAndQuarters();
    for (const auto& [id, pair] : counts) EXPECT_EQ(pair.first, pair.second) << "covering " << id;

    // Lifting the second room and both ceilings lifts the last oak: then, and only then, the name goes.
    EXPECT_EQ(s.drag({g, 8, 12, 0}, {g, 13, 13, 2}, {true, false}), -108);
    // A tile of oak gives back 4 x 2.25 = 9. The drag above took 6 x 2 tiles for 108, this one
    // takes 2 x 4 for 72, and the ceilings' 6 x 6 give 324. With the first room's 16 tiles, all 36
    // on the ground are then bare.
    EXPECT_EQ(s.drag({g, 12, 8, 0}, {g, 13, 11, 2}, {true, false}), -72);
    EXPECT_EQ(s.drag({g + 1, 8, 8, 0}, {g + 1, 13, 13, 2}, {true, false}), -324);
    for (const auto& [id, pair] : s.usesAndQuarters()) EXPECT_EQ(pair.first, pair.second) << "covering " << id;
    // The table is searched by name because the entry itself has to go once its last quarter is
    // lifted; an entry left with a count of 0 would pass the comparison above.
    bool oakNamed = false;
    for (const auto& [id, entry] : s.lot.floorPatternMap) oakNamed = oakNamed || entry.name == "sample_oak";
    EXPECT_FALSE(oakNamed) << "no quarter carries the oak any more";

    // The grids hold ids and not names, so equal bytes need the oak's entry back under the id it
    // had, with its old count.
    for (auto it = s.history.rbegin(); it != s.history.rend(); ++it)
        app::applyFloorStep(s.tool, s.site, it->first, false);
    EXPECT_TRUE(s.bytes() == before) << "undone to the lot as read, the oak's name and count with it";
}

} // namespace
