// The floor point under the cursor on a lot that is wider than deep, the floating cost's rise and
// fade, the price label's lines, and the texts of amounts and drag sizes.

#include "app/lot/buy_hand.hpp"

#include "content/lot.hpp"
#include "content/ui_data.hpp"
#include "scene/picking.hpp"
#include "scene/scene.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

using FloorPoint = app::BuyHand::FloorPoint;

// A lot of 5 x 3 corners whose ground rises along x (height = x / 2), with its terrain instance
// moved to (10, 20, 0); tile (1, 1) has no floor in any of its quarters.
struct WideLot {
    ts2::content::Lot lot;
    ts2::scene::Scene scene;
    ts2::scene::Picker picker;

    WideLot() {
        ts2::lotrecords::LevelGrid heights;
        heights.typeId = 1;
        heights.sizeX = 5;
        heights.sizeY = 3;
        heights.levelCount = 1;
        heights.bytesPerCell = 4;
        heights.cells.resize(5 * 3 * 4);
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 3; ++y) {
                const float h = 0.5f * float(x);
                std::memcpy(&heights.cells[std::size_t(x * 3 + y) * 4], &h, 4);
            }
        lot.levelGrids[1] = heights;
        ts2::lotrecords::LevelGrid quarters;
        quarters.typeId = 21;
        quarters.sizeX = 4;
        quarters.sizeY = 2;
        quarters.levelCount = 1;
        quarters.bytesPerCell = 4;
        quarters.cells.assign(4 * 2 * 4, std::byte{1});
        for (int q = 0; q < 4; ++q) quarters.cells[std::size_t(1 * 2 + 1) * 4 + std::size_t(q)] = std::byte{0};
        lot.levelGrids[21] = quarters;
        ts2::scene::Instance terrain;
        terrain.name = "terrain";
        terrain.placement.m[3] = 10;
        terrain.placement.m[7] = 20;
        scene.instances.push_back(terrain);
    }
    std::optional<FloorPoint> down(float x, float y, bool anyGround = true) {
        return app::BuyHand::floorPoint(scene, {}, picker, {10 + x, 20 + y, 50}, {0, 0, -1}, 0, &lot, anyGround);
    }
};

TEST(FloorPoint, AStraightDownRayFindsTheGroundOnlyWithinTheLotsOwnExtents) {
    WideLot w;
    struct Case {
        float x, y;
        bool found;
        float z;
    };
    // The lot is 4 tiles along x and 2 along y: (3.7, 1.2) lies on it, (1.2, 3.7) does not.
    for (const Case& c : {Case{3.7f, 1.2f, true, 1.85f}, Case{1.2f, 3.7f, false, 0}, Case{0.5f, 0.5f, true, 0.25f},
                          Case{-0.5f, 1.0f, false, 0}, Case{2.0f, 2.5f, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const auto point = w.down(c.x, c.y);
        ASSERT_EQ(point.has_value(), c.found);
        if (!point) continue;
        EXPECT_NEAR(point->x, 10 + c.x, 1e-4);
        EXPECT_NEAR(point->y, 20 + c.y, 1e-4);
        EXPECT_NEAR(point->z, c.z, 1e-4);
        EXPECT_EQ(point->level, 1);
    }
    // Over a tile without floor only "any ground" counts.
    EXPECT_TRUE(w.down(1.5f, 1.4f, true));
    EXPECT_FALSE(w.down(1.5f, 1.4f, false));
    EXPECT_TRUE(w.down(2.5f, 1.4f, false));
    // Without the lot only picked instances count, and nothing is drawn here.
    EXPECT_FALSE(app::BuyHand::floorPoint(w.scene, {}, w.picker, {13, 21, 50}, {0, 0, -1}, 0, nullptr, true));
}

TEST(FloorPoint, ASlantedRayMeetsTheRisingGroundWhereItFirstReachesIt) {
    WideLot w;
    // From above the lot's low edge along x, falling 1 for every 1 forward: it meets h = x / 2 at
    // x = 2 (z = 1) when starting at height 3 over x = 0.
    const auto t = app::BuyHand::terrainHit(w.scene, w.lot, {10, 21, 3}, {1, 0, -1}, true);
    ASSERT_TRUE(t);
    EXPECT_NEAR(*t, 2.0f, 1e-3);
    const auto point = app::BuyHand::floorPoint(w.scene, {}, w.picker, {10, 21, 3}, {1, 0, -1}, 0, &w.lot, true);
    ASSERT_TRUE(point);
    EXPECT_NEAR(point->x, 12, 1e-3);
    EXPECT_NEAR(point->z, 1, 1e-3);
    // A level ray above the ground never meets it; one starting below it meets it where it enters.
    EXPECT_FALSE(app::BuyHand::terrainHit(w.scene, w.lot, {10, 21, 5}, {1, 0, 0}, true));
    const auto under = app::BuyHand::terrainHit(w.scene, w.lot, {12, 21, -1}, {0, 1, 0}, true);
    ASSERT_TRUE(under);
    EXPECT_NEAR(*under, 0, 1e-6);
    // A lot without a height grid, or a scene without the lot's terrain, has no ground.
    ts2::content::Lot bare;
    EXPECT_FALSE(app::BuyHand::terrainHit(w.scene, bare, {12, 21, 3}, {0, 0, -1}, true));
    w.scene.instances[0].outsideLot = 1;
    EXPECT_FALSE(app::BuyHand::terrainHit(w.scene, w.lot, {12, 21, 3}, {0, 0, -1}, true));
}

TEST(CostTexts, AmountsAndDragSizesReadAsTheGameShowsThem) {
    EXPECT_EQ(app::amountText(1500), "-§1,500");
    EXPECT_EQ(app::amountText(-300), "+§300");
    EXPECT_EQ(app::amountText(0), "§0");
    struct Case {
        std::array<int, 2> anchor, end;
        bool diagonal;
        const char* text;
    };
    for (const Case& c :
         {Case{{2, 3}, {7, 3}, false, "5 x 0"}, Case{{2, 3}, {5, 7}, false, "3 x 4"},
          Case{{2, 3}, {2 + 2 + 3, 3 + 2 - 3}, true, "2 x 3 (diagonal)"},
          Case{{0, 0}, {4, 4}, true, "4 x 0 (diagonal)"}, Case{{0, 0}, {3, -3}, true, "0 x 3 (diagonal)"}}) {
        EXPECT_EQ(app::dragSizeText(c.anchor, c.end, c.diagonal), c.text);
    }
}

struct IndicatorScreen : ::testing::Test {
    ts2::test::UiInstall install{{}};
    ts2::content::UiData data{install.install};
    ts2::ui::Fonts fonts;
    ts2::ui::Screen screen{data, fonts};
};

TEST_F(IndicatorScreen, TheCostRisesAndFadesOverOneAndAHalfSeconds) {
    app::CostIndicator cost;
    cost.update(screen, 0.1); // nothing shown yet
    EXPECT_EQ(cost.window, -1);
    cost.show(screen, 1500, 400, 300);
    ASSERT_GE(cost.window, 0);
    const auto* window = screen.window(cost.window);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->passive);
    EXPECT_EQ(window->width, 128) << "a short text still gets the full canvas";
    EXPECT_TRUE(screen.isVisible(cost.window));
    EXPECT_EQ(screen.x(cost.window), 400 - 128 - 15);
    EXPECT_EQ(screen.y(cost.window), 300 - 15);
    EXPECT_FLOAT_EQ(window->color[3], 1.0f);
    cost.update(screen, 0.75);
    EXPECT_EQ(screen.y(cost.window), 300 - 100 - 15);
    EXPECT_FLOAT_EQ(window->color[3], 127.0f / 255.0f);
    cost.update(screen, 0.8);
    EXPECT_FALSE(screen.isVisible(cost.window));
    EXPECT_EQ(cost.remaining, 0);
    cost.update(screen, 0.1);
    EXPECT_FALSE(screen.isVisible(cost.window));
    // A new amount starts again at once, in the same window.
    const int first = cost.window;
    cost.show(screen, -300, 100, 100);
    EXPECT_EQ(cost.window, first);
    EXPECT_TRUE(screen.isVisible(cost.window));
    cost.hide(screen);
    EXPECT_FALSE(screen.isVisible(cost.window));
}

TEST_F(IndicatorScreen, ThePriceLabelRedrawsInRedWhenTheHouseholdCannotPayAndHidesAnEmptyNote) {
    app::PriceLabel label;
    label.show(screen, 120, false, "3 x 4", 300, 200);
    ASSERT_GE(label.priceWindow, 0);
    ASSERT_GE(label.noteWindow, 0);
    EXPECT_EQ(label.priceText, "-§120");
    EXPECT_EQ(label.noteText, "3 x 4");
    EXPECT_NEAR(screen.window(label.priceWindow)->color[3], 150.0f / 255.0f, 1e-6);
    EXPECT_EQ(screen.y(label.priceWindow), 200 - 15);
    EXPECT_EQ(screen.y(label.noteWindow), 200 + 5) << "20 pixels below the price";
    EXPECT_EQ(screen.x(label.priceWindow), 300 - screen.width(label.priceWindow) - 15);
    label.show(screen, 120, true, "", 300, 200);
    EXPECT_TRUE(label.cannotAfford);
    EXPECT_EQ(label.priceText, "-§120") << "drawn again in its new colour";
    EXPECT_FLOAT_EQ(screen.window(label.priceWindow)->color[3], 1.0f);
    EXPECT_FALSE(screen.isVisible(label.noteWindow));
    label.hide(screen);
    EXPECT_FALSE(screen.isVisible(label.priceWindow));
}

} // namespace
