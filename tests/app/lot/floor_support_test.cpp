// The build tools' floor questions: the quarter of a point, the quarters a drag plans, what
// laying and lifting cost, and the floor supports dropped when an object that carries floors goes
// or is held.

#include "app/lot/floor_support.hpp"

#include "app/lot/covering_tool.hpp"

#include "lot_life_fixture.hpp"

#include "../../content/lot_fixture.hpp"
#include "content/lot_layer_queries.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using app::FloorQuarter;

// Keeps the plan's order, so a comparison with a literal list checks the order of the quarters as
// well as which ones are there.
std::vector<int> quartersOf(const std::vector<app::FloorPiece>& pieces) {
    std::vector<int> out;
    for (const auto& p : pieces) out.push_back(p.quarter.quarter);
    return out;
}

// In tile (2, 3), quarter 0 lies at the low edge of the first coordinate, 1 at the high edge of
// the second, 2 at the high edge of the first and 3 at the low edge of the second. (2.8, 3.8) is
// 0.2 from edges 1 and 2 and gives 1; the tile's middle is as near to all four and gives 0.
TEST(FloorSupportTools, ThePointsQuarterIsTheNearestEdgeTheEarlierOnATie) {
    struct Case {
        float a, b;
        int quarter;
    };
    for (const Case& c : {Case{2.1f, 3.5f, 0}, Case{2.5f, 3.9f, 1}, Case{2.9f, 3.5f, 2}, Case{2.5f, 3.1f, 3},
                          Case{2.5f, 3.5f, 0}, Case{2.8f, 3.8f, 1}, Case{2.2f, 3.2f, 0}}) {
        const FloorQuarter q = app::floorQuarterAt(c.a, c.b, 1);
        EXPECT_EQ(q, (FloorQuarter{1, 2, 3, c.quarter})) << c.a << " " << c.b;
    }
}

TEST(FloorSupportTools, ADragPlansTilesOrTheHalfOfADiagonalAndLeavesOutQuartersThatTakeNoFloor) {
    ts2::content::Lot lot;
    const FloorQuarter q3{0, 2, 2, 3};
    struct Case {
        int diagonal;
        std::vector<int> quarters;
    };
    // Diagonal 1 splits a tile into quarters 0, 1 and 2, 3; diagonal 2 into 0, 3 and 1, 2. The
    // drag starts on quarter 3, so the half holding 3 is planned and the other half stays out.
    for (const Case& c : {Case{0, {0, 1, 2, 3}}, Case{1, {2, 3}}, Case{2, {0, 3}}}) {
        const auto pieces = app::planFloorPieces(lot, q3, q3, "tile", 0, [&](int, int, int) { return c.diagonal; }, {});
        EXPECT_EQ(quartersOf(pieces), c.quarters) << c.diagonal;
    }
    // Tiles 1 to 2 by 1 to 3, both ends included, make six tiles of four quarters. The quarters
    // named at the two ends, 0 and 2, don't narrow the end tiles, and the empty callbacks stand
    // for no diagonals and no support check.
    EXPECT_EQ(app::planFloorPieces(lot, {0, 1, 1, 0}, {0, 2, 3, 2}, "tile", 0, {}, {}).size(), 2u * 3u * 4u);
    // With 1 as the fifth argument the plan works by the quarter: a drag that starts and ends on
    // quarter 3 gives that one alone, where 0 gave the whole tile.
    EXPECT_EQ(quartersOf(app::planFloorPieces(lot, q3, q3, "tile", 1, {}, {})), (std::vector<int>{3}));
    EXPECT_TRUE(app::planFloorPieces(lot, q3, q3, "tile", 0, {}, [](int, int, int) { return false; }).empty())
        << "a new floor needs support";
    // Grid 21 keeps one byte a quarter, four a cell, and a zero byte refuses floor. The plans
    // above ran without this grid, so a lot that lacks it refuses nothing.
    lot.levelGrids[21] = ts2::test::emptyLevelGrid(9, 1, 4); // every quarter marked as taking no floor
    EXPECT_TRUE(app::planFloorPieces(lot, q3, q3, "tile", 0, {}, {}).empty());
    EXPECT_FALSE(app::floorAllowedAt(lot, q3));
    EXPECT_TRUE(app::floorAllowedAt(lot, {0, 20, 20, 0})) << "outside the grid";
}

// A grid of 4 x 3 tiles of one level, every cell zero.
ts2::lotrecords::LevelGrid grid4x3(std::size_t bytesPerCell) {
    // The fixture makes a square grid of 4 x 4, so the cells are cut to 12 along with sizeY; a
    // size that disagrees with the cell array would break lookups by tile.
    auto g = ts2::test::emptyLevelGrid(4, 1, bytesPerCell);
    g.sizeY = 3;
    g.cells.resize(4 * 3 * bytesPerCell);
    return g;
}

void setArea(ts2::content::Lot& lot, const FloorQuarter& q, std::uint16_t number) {
    // A cell of grid 9 holds four 16-bit area numbers, one a quarter, so quarter 3 sits at bytes 6
    // and 7. The grid must already be in the lot, since at() throws when it is missing.
    std::memcpy(lot.levelGrids.at(9).mutableCell(q.level, q.i, q.j).data() + 2 * q.quarter, &number, 2);
}

// (i, j, quarter) of each piece, in the plan's order.
std::vector<std::array<int, 3>> placesOf(const std::vector<app::FloorPiece>& pieces) {
    std::vector<std::array<int, 3>> out;
    for (const auto& p : pieces) out.push_back({p.quarter.i, p.quarter.j, p.quarter.quarter});
    return out;
}

TEST(FloorSupportTools, AFillPlansTheRoomInGridOrderAndTheOpenFloorInTheOrderItSpreads) {
    ts2::content::Lot lot;
    lot.levelGrids[0] = grid4x3(8);
    lot.levelGrids[9] = grid4x3(8);
    lot.levelGrids[21] = grid4x3(4);
    std::fill(lot.levelGrids[21].cells.begin(), lot.levelGrids[21].cells.end(), std::byte{1});
    lot.levelGrids[21].mutableCell(0, 1, 0)[3] = std::byte{0}; // takes no floor
    // The callback answers whether a tile is supported, so true is the usual answer and tile (2,
    // 1) alone gets false.
    const auto unsupported = [](int, int i, int j) { return !(i == 2 && j == 1); };

    // A room: area 2 over tile (1, 0), tile (1, 1) and half of tile (2, 1), the rest area 1.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            for (int q = 0; q < 4; ++q) setArea(lot, {0, i, j, q}, 1);
    for (int q = 0; q < 4; ++q) {
        setArea(lot, {0, 1, 0, q}, 2);
        setArea(lot, {0, 1, 1, q}, 2);
    }
    // The room now has ten quarters. Quarter 3 of (1, 0) takes no floor, quarter 2 of (1, 1) gets
    // oak while the start is bare, and the two quarters of (2, 1) have no support, which leaves
    // the six expected below. The drag's end at (3, 2) lies in area 1 and adds nothing.
    setArea(lot, {0, 2, 1, 0}, 2);
    setArea(lot, {0, 2, 1, 1}, 2);
    ts2::content::setFloorCoverings(lot, {{0, 1, 1, 2, "oak", 0}});
    EXPECT_EQ(placesOf(app::planFloorPieces(lot, {0, 1, 1, 0}, {0, 3, 2, 1}, "tile", 0x100, {}, unsupported)),
              (std::vector<std::array<int, 3>>{{1, 0, 0}, {1, 0, 1}, {1, 0, 2}, {1, 1, 0}, {1, 1, 1}, {1, 1, 3}}));

    // Open floor: oak (by any case) over tiles outside every room, one of them apart, spread
    // depth first from the start; marble and the quarter that takes no floor stay out.
    std::fill(lot.levelGrids[9].cells.begin(), lot.levelGrids[9].cells.end(), std::byte{0});
    // Six tiles make 24 quarters. Without the marble one, the refusing one and the four of (3, 2),
    // which no oak tile touches by an edge, 18 are left. Tile (2, 1) is planned although it has no
    // support, because only a quarter without a floor needs it.
    std::vector<ts2::content::QuarterCovering> oak;
    for (const auto& [i, j] : {std::pair{0, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 2}, {1, 0}})
        for (int q = 0; q < 4; ++q) oak.push_back({0, i, j, q, i == 2 && q == 1 ? "OAK" : "oak", 0});
    ts2::content::setFloorCoverings(lot, oak);
    // Has to follow the oak, which covers this quarter too and would otherwise replace the marble.
    ts2::content::setFloorCoverings(lot, {{0, 1, 1, 1, "marble", 0}});
    // The spread passes between tiles through the quarters that face each other over an edge: from
    // quarter 0 of (1, 1) to quarter 2 of (0, 1), and later from quarter 3 of (0, 1) to quarter 1
    // of (0, 0).
    EXPECT_EQ(placesOf(app::planFloorPieces(lot, {0, 1, 1, 0}, {0, 1, 1, 0}, "tile", 0x100, {}, unsupported)),
              (std::vector<std::array<int, 3>>{{1, 1, 0},
                                               {0, 1, 2},
                                               {0, 1, 1},
                                               {0, 1, 0},
                                               {0, 1, 3},
                                               {0, 0, 1},
                                               {0, 0, 0},
                                               {0, 0, 3},
                                               {0, 0, 2},
                                               {1, 0, 0},
                                               {1, 0, 2},
                                               {1, 0, 1},
                                               {1, 1, 3},
                                               {1, 1, 2},
                                               {2, 1, 0},
                                               {2, 1, 3},
                                               {2, 1, 2},
                                               {2, 1, 1}}));
}

TEST(FloorSupportTools, LayingCostsAQuarterOfThePriceAndLiftingRefundsFourFifthsOfIt) {
    ts2::content::Lot lot;
    lot.levelGrids[0] = ts2::test::emptyLevelGrid(9, 1, 8);
    ts2::content::setFloorCoverings(lot, {{0, 2, 2, 0, "Tile", 0}});
    int asked = 0;
    const auto price = [&](std::string_view name) -> std::optional<int> {
        ++asked;
        return app::sameCovering(name, "tile") ? std::optional(10) : std::nullopt;
    };
    // Lifting gives floor(10 x 0.8) = 8 a tile, so 2 a quarter, and a refund is negative. Quarter
    // 1 of the tile is bare and adds nothing.
    const std::vector<app::FloorPiece> lift{{{0, 2, 2, 0}, "", true}, {{0, 2, 2, 1}, "", true}};
    EXPECT_FLOAT_EQ(app::floorPiecesCost(lot, lift, true, price), -2.0f) << "only the quarter with a floor";
    // Laying costs 10 / 4 = 2.5 a quarter, 5 for the two. The sum is a float because one quarter's
    // share need not be whole.
    const std::vector<app::FloorPiece> lay{{{0, 3, 3, 0}, "tile", true}, {{0, 3, 3, 1}, "tile", true}};
    asked = 0;
    EXPECT_FLOAT_EQ(app::floorPiecesCost(lot, lay, false, price), 5.0f);
    EXPECT_EQ(asked, 1) << "one price a name";
    EXPECT_TRUE(app::planFloorPieces(lot, {0, 2, 2, 0}, {0, 2, 2, 0}, "tILE", 1, {}, {}).empty())
        << "the same covering by case changes nothing";
}

TEST(FloorSupportTools, TheSupportsGoWhenAnObjectThatCarriesFloorsGoesOrIsHeld) {
    app::test::Lot fixture;
    ts2::content::Lot lot;
    ASSERT_TRUE(fixture.assets.objectDefinition(ts2::test::kLampGuid));
    // A reference into the assets' own table, so the two words changed here are what the floor
    // questions below read for the lamp.
    auto& words = fixture.assets.objectDefinitions.at(ts2::test::kLampGuid).definition.words;
    words[9] = 5;  // carries the floor above
    words[74] = 8; // wherever it stands
    auto& lamp = fixture.object(fixture.lamp);
    // Positions are fixed point with 65536 to a tile: x is 3.0 and y is 4.5, and the fraction is
    // dropped to give tile (3, 4).
    lamp.x = 3 * 65536;
    lamp.y = 4 * 65536 + 0x8000;
    const auto bearers = app::floorBearingTiles(lot, fixture.assets, fixture.world(), {});
    ASSERT_EQ(bearers.size(), 1u);
    EXPECT_EQ(bearers[0][1], 3);
    EXPECT_EQ(bearers[0][2], 4);
    EXPECT_EQ(app::supportingObjectTiles(lot, fixture.assets, fixture.world(), {}).size(), 1u);
    EXPECT_EQ(app::supportObjectValue(fixture.assets, ts2::test::kSimGuid), std::nullopt);

    // The watch compares the bearing tiles it is given with those it keeps. The same list returns
    // false and leaves both supports; a changed one returns true and drops both, so they are built
    // anew from the objects that remain.
    app::ToolFloorSupports supports;
    supports.draw = app::floorSupport(lot, fixture.assets, &fixture.world(), {});
    supports.hand = supports.draw;
    supports.bearers = bearers;
    EXPECT_FALSE(supports.watch(app::floorBearingTiles(lot, fixture.assets, fixture.world(), {})));
    EXPECT_TRUE(supports.draw && supports.hand);
    // Ids reach the callback as 16 bits, so the fixture's id is narrowed before the comparison. A
    // held lamp still stands in the world but bears no floor.
    const app::HeldPieces held = [&](std::uint16_t id) { return id == static_cast<std::uint16_t>(fixture.lamp); };
    EXPECT_TRUE(app::floorBearingTiles(lot, fixture.assets, fixture.world(), held).empty()) << "held";
    fixture.world().removeObject(lamp);
    EXPECT_TRUE(supports.watch(app::floorBearingTiles(lot, fixture.assets, fixture.world(), {})));
    EXPECT_FALSE(supports.draw || supports.hand) << "its floor preview is dropped";
}

} // namespace
