// Neighbors as real houses around the entered sample lot: planned from the shown ring, built on the
// house jobs, taken into the lot view with their imposters left out, and hidden again when the
// options turn them off.

#include "game_fixture.hpp"

#include "app/lot/lot_life.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace game_test {
namespace {

bool housesIdle(const app::ShownLot& lot) {
    return lot.housesToBuild.empty() &&
           std::none_of(lot.houseSlots.begin(), lot.houseSlots.end(),
                        [](const app::ShownLot::NeighborHouseSlot& slot) { return slot.houseJob.valid(); });
}

TEST_F(GameTest, WithRealHousesTheNeighborsInTheRingStandWholeInTheLotView) {
    openFirstNeighborhood();
    game->gameOptions.lotImposters = 2;
    game->gameOptions.userProps["optionLotSkirtSizeIncrease"] = "3";
    enter(1);
    ASSERT_TRUE(game->lotView.realHouses);
    app::ShownLot& lot = *game->shownLot;
    ASSERT_TRUE(until([&] { return housesIdle(lot); }));
    EXPECT_NE(recentLog().find("lot view: lot 2 shows as a real house"), std::string::npos) << recentLog();
    for (const auto& slot : lot.houseSlots) EXPECT_TRUE(slot.assets) << "each slot keeps the packages it opened";
    const auto house = std::find_if(lot.realHouses.begin(), lot.realHouses.end(),
                                    [](const app::ShownLot::RealHouse& h) { return h.lotId == 2; });
    ASSERT_NE(house, lot.realHouses.end());
    EXPECT_GT(house->instanceCount, 0u);
    EXPECT_EQ(house->fade, 1.0f) << "nothing fades with real houses";
    ASSERT_EQ(lot.realHouseAreas.size(), lot.realHouses.size());
    EXPECT_EQ(lot.realHouseAreas.front(), lot.realHouses.front().area);
    const auto& bounds = house->footprint.bounds;
    EXPECT_EQ(house->area, (std::array<float, 4>{bounds[0], bounds[2], bounds[1], bounds[3]}));
    game->frame();
    const std::uint64_t firstInstance = house->firstInstance, instanceCount = house->instanceCount;
    const auto drawn = [&] {
        std::size_t n = 0;
        for (std::uint64_t i = firstInstance; i < firstInstance + instanceCount; ++i)
            n += lot.shownInstances.at(static_cast<std::size_t>(i));
        return n;
    };
    EXPECT_GT(drawn(), 0u);

    // Between the eye and the lot within the fade range a house fades, and comes back without one.
    std::array<float, 3> eye{};
    for (std::size_t c = 0; c < 3; ++c) eye[c] = (house->box.min[c] + house->box.max[c]) / 2;
    game->lotView.propFadeDistanceSquared = 1e9f;
    lot.fadeRealHouses(eye);
    EXPECT_LT(house->fade, 1.0f);
    const auto& first = game->scene.instances.at(static_cast<std::size_t>(house->firstInstance));
    ASSERT_TRUE(first.tint);
    EXPECT_EQ((*first.tint)[3], house->fade);
    game->lotView.propFadeDistanceSquared = 0;
    lot.fadeRealHouses(eye);
    EXPECT_EQ(house->fade, 1.0f);
    EXPECT_FALSE(first.tint);

    // A house lit for another time of day is lit again: only its light maps change.
    const std::size_t instances = game->scene.instances.size();
    const std::string environment = house->lightName;
    house->lightName = "another hour";
    ASSERT_TRUE(until([&] { return house->lightName == environment && housesIdle(lot); }));
    EXPECT_EQ(game->scene.instances.size(), instances);

    // Planned again, the houses shown are not built twice; 32 houses shown leave room for none.
    lot.planNeighborHouses();
    EXPECT_TRUE(
        std::none_of(lot.housesToBuild.begin(), lot.housesToBuild.end(), [](const auto& f) { return f.lotId == 2; }));
    const auto shownHouses = lot.realHouses;
    for (std::uint32_t id = 100; lot.realHouses.size() < 32; ++id) {
        app::ShownLot::RealHouse filler;
        filler.lotId = id;
        lot.realHouses.push_back(filler);
    }
    lot.realHouses.erase(
        std::remove_if(lot.realHouses.begin(), lot.realHouses.end(), [](const auto& h) { return h.lotId == 2; }),
        lot.realHouses.end());
    lot.realHouses.push_back(app::ShownLot::RealHouse{});
    lot.planNeighborHouses();
    EXPECT_TRUE(lot.housesToBuild.empty()) << "lot 2 is not shown, but 32 houses are";
    lot.realHouses = shownHouses;
    // Turned off: the plan is empty, no imposter is left out and the houses stay, hidden.
    game->lotView.realHouses = false;
    lot.refreshRealHouses();
    EXPECT_TRUE(lot.housesToBuild.empty());
    EXPECT_TRUE(lot.realHouseAreas.empty());
    game->frame();
    EXPECT_EQ(drawn(), 0u);
    EXPECT_FALSE(lot.realHouses.empty());
}

// Of two overlapping neighbors the one with the smaller id keeps the shared ground; the entered
// lot's ground is kept from both.
TEST_F(GameTest, OverlappingNeighborsLeaveTheirSharedGroundToTheSmallerId) {
    openFirstNeighborhood();
    enter(1);
    app::ShownLot& lot = *game->shownLot;
    ASSERT_TRUE(lot.skirtSource);
    const auto entered = lot.skirtSource->footprint.bounds;
    const auto footprint = [](std::uint32_t id, std::array<float, 4> bounds) {
        ts2::scene::LotFootprint f;
        f.lotId = id;
        f.bounds = bounds;
        return f;
    };
    const float x = entered[2], y = entered[1];
    game->neighborhood.footprints = {footprint(7, {x - 5, y, x + 20, y + 20}),
                                     footprint(9, {x + 10, y, x + 30, y + 20}),
                                     footprint(4, {x + 40, y, x + 50, y + 20})};
    using Rects = std::vector<std::array<float, 4>>;
    EXPECT_EQ(lot.coveringLots(game->neighborhood.footprints[0]), (Rects{entered}));
    EXPECT_EQ(lot.coveringLots(game->neighborhood.footprints[1]), (Rects{game->neighborhood.footprints[0].bounds}));
    EXPECT_TRUE(lot.coveringLots(game->neighborhood.footprints[2]).empty()) << "touching no other lot";
}

// A house for a lot no longer planned is dropped; a failed one is taken out of the plan and not retried.
TEST_F(GameTest, AHouseNotPlannedOrFailedIsNeverTaken) {
    openFirstNeighborhood();
    enter(1);
    app::ShownLot& lot = *game->shownLot;
    const std::size_t instances = game->scene.instances.size();
    app::ShownLot::NeighborBuilt late;
    late.lotId = 2;
    late.scene.instances.resize(3);
    lot.takeNeighborHouse(std::move(late));
    EXPECT_EQ(game->scene.instances.size(), instances);
    ts2::scene::LotFootprint planned;
    planned.lotId = 2;
    lot.housesToBuild = {planned};
    app::ShownLot::NeighborBuilt failed;
    failed.lotId = 2;
    failed.failed = true;
    failed.scene.instances.resize(3);
    lot.takeNeighborHouse(std::move(failed));
    EXPECT_TRUE(lot.housesToBuild.empty());
    EXPECT_TRUE(lot.realHouses.empty());
    EXPECT_EQ(game->scene.instances.size(), instances);
}

} // namespace
} // namespace game_test
