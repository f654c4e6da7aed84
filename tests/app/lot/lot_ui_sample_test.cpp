// The lot interface's live panels over the sample's lot 1: the wife's queued walk becomes a queue
// icon with her queue's id and name, stopping it through lot life takes the icon away on the next
// update, the wants panel is given an item per want and fear, and the tips' key is made. ORVANE_SAMPLE_MAKER names the
// sample maker (the test is skipped without it).

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_ui.hpp"
#include "content/picture_ops.hpp"
#include "scene/assets.hpp"
#include "sim/lot_simulation.hpp"
#include "support/sample_install.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::int16_t kHusband = 4, kWife = 5;

std::vector<std::int32_t> iconIds(const app::LotUi& ui) {
    std::vector<std::int32_t> ids;
    for (const auto& icon : ui.queueIcons) ids.push_back(icon.id);
    return ids;
}

TEST(LotUiLiveSample, TheQueuedWalkIsAnIconUntilItIsStopped) {
    const char* maker = std::getenv("ORVANE_SAMPLE_MAKER");
    if (!maker) GTEST_SKIP() << "no sample maker";
    const ts2::test::FreshSample sample(maker);
    ASSERT_TRUE(sample.made);
    ts2::scene::Assets assets(sample.install);
    auto loaded = app::loadSimulation(sample.install, sample.lot, 1u, std::nullopt);
    ASSERT_TRUE(loaded.simulation);
    app::LotLife life(std::move(loaded), assets, nullptr);
    life.selectSim(kWife);
    ASSERT_EQ(life.selectedSim(), kWife);

    app::LotUi ui;
    std::vector<app::Skewer::Sim> household;
    for (const std::int16_t sim : {kHusband, kWife})
        household.push_back({sim, ts2::tga::blankPicture(64, 64), false, false});
    ui.setHousehold(household);
    EXPECT_EQ(ui.portraits.size(), household.size());
    ui.showLife(life);

    const auto queue = life.queueEntries(kWife);
    ASSERT_FALSE(queue.empty()) << "the wife has the chair's walk queued";
    std::vector<std::int32_t> queued;
    for (const auto& entry : queue) queued.push_back(entry.queueId);
    EXPECT_EQ(iconIds(ui), queued);
    EXPECT_EQ(ui.queueIcons.front().name, queue.front().name);
    EXPECT_EQ(ui.shownWantItems.size(), life.wantsOf(kWife).size());
    EXPECT_EQ(ui.shownFearItems.size(), life.fearsOf(kWife).size());
    // The tips' key: the change counter, the selected Sim and its label value, then each Sim's.
    EXPECT_EQ(ui.tipKey.size(), 3 + 2 * life.householdSims().size());

    const std::int32_t stopped = queued.front();
    ASSERT_TRUE(life.stopInteraction(kWife, stopped));
    ui.showQueueIcons(life, kWife);
    const auto ids = iconIds(ui);
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), stopped) == ids.end()) << "a queued entry stops at once";
    EXPECT_EQ(ids.size(), life.queueEntries(kWife).size());
}

} // namespace
