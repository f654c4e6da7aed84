// The build tools' floor questions: the quarter of a point, the quarters a drag plans, what
// laying and lifting cost, and the floor supports dropped when an object that carries floors goes
// or is held.

#include "app/lot/floor_support.hpp"

#include "app/lot/covering_tool.hpp"

#include "lot_life_fixture.hpp"

#include "../../content/lot_fixture.hpp"
#include "content/lot_layer_queries.hpp"

#include <gtest/gtest.h>

namespace {

using app::FloorQuarter;

std::vector<int> quartersOf(const std::vector<app::FloorPiece>& pieces) {
    std::vector<int> out;
    for (const auto& p : pieces) out.push_back(p.quarter.quarter);
    return out;
}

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
    for (const Case& c : {Case{0, {0, 1, 2, 3}}, Case{1, {2, 3}}, Case{2, {0, 3}}}) {
        const auto pieces = app::planFloorPieces(lot, q3, q3, "tile", 0, [&](int, int, int) { return c.diagonal; }, {});
        EXPECT_EQ(quartersOf(pieces), c.quarters) << c.diagonal;
    }
    EXPECT_EQ(app::planFloorPieces(lot, {0, 1, 1, 0}, {0, 2, 3, 2}, "tile", 0, {}, {}).size(), 2u * 3u * 4u);
    EXPECT_EQ(quartersOf(app::planFloorPieces(lot, q3, q3, "tile", 1, {}, {})), (std::vector<int>{3}));
    EXPECT_TRUE(app::planFloorPieces(lot, q3, q3, "tile", 0, {}, [](int, int, int) { return false; }).empty())
        << "a new floor needs support";
    lot.levelGrids[21] = ts2::test::emptyLevelGrid(9, 1, 4); // every quarter marked as taking no floor
    EXPECT_TRUE(app::planFloorPieces(lot, q3, q3, "tile", 0, {}, {}).empty());
    EXPECT_FALSE(app::floorAllowedAt(lot, q3));
    EXPECT_TRUE(app::floorAllowedAt(lot, {0, 20, 20, 0})) << "outside the grid";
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
    const std::vector<app::FloorPiece> lift{{{0, 2, 2, 0}, "", true}, {{0, 2, 2, 1}, "", true}};
    EXPECT_FLOAT_EQ(app::floorPiecesCost(lot, lift, true, price), -2.0f) << "only the quarter with a floor";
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
    auto& words = fixture.assets.objectDefinitions.at(ts2::test::kLampGuid).definition.words;
    words[9] = 5;  // carries the floor above
    words[74] = 8; // wherever it stands
    auto& lamp = fixture.object(fixture.lamp);
    lamp.x = 3 * 65536;
    lamp.y = 4 * 65536 + 0x8000;
    const auto bearers = app::floorBearingTiles(lot, fixture.assets, fixture.world(), {});
    ASSERT_EQ(bearers.size(), 1u);
    EXPECT_EQ(bearers[0][1], 3);
    EXPECT_EQ(bearers[0][2], 4);
    EXPECT_EQ(app::supportingObjectTiles(lot, fixture.assets, fixture.world(), {}).size(), 1u);
    EXPECT_EQ(app::supportObjectValue(fixture.assets, ts2::test::kSimGuid), std::nullopt);

    app::ToolFloorSupports supports;
    supports.draw = app::floorSupport(lot, fixture.assets, &fixture.world(), {});
    supports.hand = supports.draw;
    supports.bearers = bearers;
    EXPECT_FALSE(supports.watch(app::floorBearingTiles(lot, fixture.assets, fixture.world(), {})));
    EXPECT_TRUE(supports.draw && supports.hand);
    const app::HeldPieces held = [&](std::uint16_t id) { return id == static_cast<std::uint16_t>(fixture.lamp); };
    EXPECT_TRUE(app::floorBearingTiles(lot, fixture.assets, fixture.world(), held).empty()) << "held";
    fixture.world().removeObject(lamp);
    EXPECT_TRUE(supports.watch(app::floorBearingTiles(lot, fixture.assets, fixture.world(), {})));
    EXPECT_FALSE(supports.draw || supports.hand) << "its floor preview is dropped";
}

} // namespace
