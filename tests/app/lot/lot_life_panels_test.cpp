// The live-mode panels' data of a Sim of the neighborhood: its memories with their subjects
// filled in, its relationships, and the holds on its wants and fears within its hold limit.

#include "lot_life_fixture.hpp"
#include "lot_life_services_fixture.hpp"

#include "diagnostics/log.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace app::test;

constexpr std::int16_t kNeighbor = 7;
constexpr std::int16_t kOtherNeighbor = 8;

// The services lot with its Sim made neighbor 7 of a saved neighborhood, with a hold limit.
struct PanelsLot : ServicesLot {
    explicit PanelsLot(std::int32_t holdLimit = 1) {
        auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
        auto& self = hood->neighbors[kNeighbor];
        self.guid = ts2::test::kSimGuid;
        self.personData.assign(256, 0);
        auto& other = hood->neighbors[kOtherNeighbor];
        other.guid = 0x0BADF00D;
        other.personData.assign(256, 0);
        other.personData[58] = 3;
        hood->wantSlots[kNeighbor] = {4, 3, holdLimit};
        auto& values = hood->relationships[{kNeighbor, kOtherNeighbor}];
        values.assign(10, 0);
        values[0] = 40;
        values[1] = -20;
        values[2] = 5;
        values[9] = 1;
        world().setSavedNeighborhood(hood);
    }
    ts2::swaf::Want want(std::uint32_t id, bool held = false) {
        ts2::swaf::Want w;
        w.simId = static_cast<std::uint16_t>(kNeighbor);
        w.wantId = id;
        w.flag = held ? 1 : 0;
        return w;
    }
    std::vector<std::uint8_t> heldBits(bool fear) {
        std::vector<std::uint8_t> bits;
        for (const auto& w : fear ? world().fearsOf(kNeighbor) : world().wantsOf(kNeighbor)) bits.push_back(w.flag & 1);
        return bits;
    }
};

TEST(LotLifePanels, MemoriesAreTheNewestFirstWithTheirSubjectFilledIn) {
    PanelsLot lot;
    ASSERT_EQ(lot.world().neighborIdOf(lot.object(lot.sim)), kNeighbor);
    ts2::Inventory inventory;
    const auto token = [](std::uint32_t guid, std::uint16_t flags, std::uint32_t subject) {
        ts2::InventoryToken t;
        t.guid = guid;
        t.flags = flags;
        t.properties.assign(12, 0);
        t.properties[5] = static_cast<std::int16_t>(subject & 0xFFFF);
        t.properties[6] = static_cast<std::int16_t>(subject >> 16);
        return t;
    };
    inventory.secondTokens.push_back(token(kMemoryGuid, 0x3, kMugGuid));
    inventory.secondTokens.push_back(token(kMemoryGuid, 0x1, kMugGuid)); // no memory: passed over
    inventory.secondTokens.push_back(token(kMugGuid, 0x3, 0));           // no memory object
    inventory.secondTokens.push_back(token(kMemoryGuid, 0x3, 0));
    lot.world().inventories[{3, kNeighbor}] = inventory;

    const auto memories = lot.life->memoriesOf(lot.sim);
    ASSERT_EQ(memories.size(), 2u);
    // The newest token first: no subject leaves "$Subject" with nothing.
    EXPECT_EQ(memories[0].title, "Met ");
    EXPECT_EQ(memories[0].subjectGuid, 0u);
    EXPECT_EQ(memories[1].subjectGuid, kMugGuid);
    EXPECT_EQ(memories[1].tokenGuid, kMemoryGuid);
    const std::string mug = "Mug";
    EXPECT_EQ(memories[1].title, "Met " + mug);
    EXPECT_EQ(memories[1].text, mug + " and " + mug + ", who said \"" + mug + "\"");
    EXPECT_TRUE(memories[1].flag);

    // Missing objects and objects that are no Sims have none.
    EXPECT_TRUE(lot.life->memoriesOf(0x7000).empty());
    EXPECT_TRUE(lot.life->memoriesOf(lot.make(kMugGuid)).empty());
}

TEST(LotLifePanels, HoldsKeepTheNewestWithinTheLimitAndLimitZeroReleasesAtOnce) {
    struct Case {
        std::int32_t limit;
        std::vector<std::pair<std::size_t, bool>> toggles; // index, fear
        std::vector<std::uint8_t> wants, fears;
        std::string lastLog;
    };
    const std::vector<Case> cases{
        {1, {{0, false}}, {1, 0, 0}, {0, 0}, "held a want"},
        {1, {{0, false}, {1, false}}, {0, 1, 0}, {0, 0}, "held a want"},
        {2, {{0, false}, {1, true}, {2, false}}, {0, 0, 1}, {0, 1}, "held a want"},
        {2, {{0, false}, {0, false}}, {0, 0, 0}, {0, 0}, "released a want"},
        {0, {{1, true}}, {0, 0, 0}, {0, 0}, "released a fear"},
        {1, {{5, false}}, {0, 0, 0}, {0, 0}, ""}, // outside the list: nothing
    };
    for (const Case& c : cases) {
        PanelsLot lot(c.limit);
        auto& wants = lot.world().wantsOf(kNeighbor);
        wants = {lot.want(11), lot.want(12), lot.want(13)};
        auto& fears = lot.world().fearsOf(kNeighbor);
        fears = {lot.want(21), lot.want(22)};
        EXPECT_EQ(lot.life->wantSlots(lot.sim)[2], static_cast<std::uint32_t>(c.limit));
        std::string log;
        for (const auto& [index, fear] : c.toggles) {
            const std::size_t at = index;
            const bool isFear = fear;
            log = logOf([&] { lot.life->toggleHold(lot.sim, at, isFear); });
        }
        EXPECT_EQ(lot.heldBits(false), c.wants) << c.limit << " " << c.lastLog;
        EXPECT_EQ(lot.heldBits(true), c.fears) << c.limit << " " << c.lastLog;
        if (c.lastLog.empty()) {
            EXPECT_EQ(log.find("held"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find(c.lastLog), std::string::npos) << log;
        }
        if (c.limit == 0) EXPECT_NE(log.find("released the oldest hold"), std::string::npos) << log;
    }
}

TEST(LotLifePanels, AHoldQueueStartsFromTheRecordsAlreadyHeld) {
    PanelsLot lot(2);
    lot.world().wantsOf(kNeighbor) = {lot.want(11, true), lot.want(12)};
    lot.world().fearsOf(kNeighbor) = {lot.want(21, true)};
    // Two already held, one more: the oldest (the held want, wants first) goes.
    lot.life->toggleHold(lot.sim, 1, false);
    EXPECT_EQ(lot.heldBits(false), (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(lot.heldBits(true), (std::vector<std::uint8_t>{1}));
}

TEST(LotLifePanels, RelationshipsListTheSavedPartnersWithTheirValues) {
    PanelsLot lot;
    EXPECT_TRUE(lot.life->relationshipsOf(lot.sim).empty()) << "person-data word 61 is 0";
    lot.object(lot.sim).personData()[61] = 1;
    const auto list = lot.life->relationshipsOf(lot.sim);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].neighbor, kOtherNeighbor);
    EXPECT_EQ(list[0].value0, 40);
    EXPECT_EQ(list[0].value1, -20);
    EXPECT_EQ(list[0].value2, 5);
    EXPECT_TRUE(list[0].value9Bit);
    EXPECT_FALSE(list[0].value3Set);
    EXPECT_EQ(list[0].person58, 3);
    EXPECT_FALSE(list[0].onLot);
    EXPECT_TRUE(lot.life->relationshipsOf(0x7000).empty());
}

} // namespace
