// The build and buy services on the sample's lot 1, in-process: what the buy hand buys, sells and
// takes back leaves the World and the funds as they were; a relocation runs the function entries
// in their order; the mug goes into the slot the counter's Slot Redirection names; two stair
// pieces are linked into a staircase and the stairs tool's probe goes again; and the selected
// Sim's panels show the sample's memory, queue, holds, portrait and relationship; the lot's
// globals hold its household's funds.
// ORVANE_SAMPLE_MAKER names the sample maker (the test is skipped without it).

#include "app/lot/lot_life.hpp"
#include "formats/object_data.hpp"
#include "scene/assets.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"
#include "support/sample_install.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The sample maker's GUIDs of the objects the build and buy tools deal in.
constexpr std::uint32_t kCounter = 0x5A3C0050, kMug = 0x5A3C0051, kTable = 0x5A3C0052, kStair = 0x5A3C0055,
                        kOtherMug = 0x5A3C0057, kHeirloom = 0x5A3C0058, kFloorTile = 0x5A3C0059, kMemory = 0x5A3C005A;
constexpr std::size_t kTurnGlobal = 100;
constexpr std::int16_t kHusband = 4, kWife = 5;
constexpr std::int16_t kHusbandNeighbor = 1, kWifeNeighbor = 2;
constexpr std::uint32_t kChair = 0x5A3C0001;

struct SampleLot {
    ts2::test::TempFolder folder;
    std::filesystem::path install, lot;
    std::unique_ptr<ts2::scene::Assets> assets;
    std::unique_ptr<app::LotLife> life;

    explicit SampleLot(const char* maker) {
        const auto root = folder.path() / "sample";
        if (!ts2::test::makeSample(maker, root)) return;
        install = root / "install";
        const auto hood = root / "save" / "The Sims 2" / "Neighborhoods" / "N001";
        lot = hood / "Lots" / "N001_Lot1.package";
        assets = std::make_unique<ts2::scene::Assets>(install);
        auto loaded = app::loadSimulation(install, lot, 1u, std::nullopt);
        if (!loaded.simulation) return;
        life = std::make_unique<app::LotLife>(std::move(loaded), *assets, nullptr);
    }
    ts2::sim::World& world() { return life->simulation().world; }
    ts2::sim::SimObject& object(std::int32_t id) {
        return *world().objectIncludingRemoved(static_cast<std::int16_t>(id));
    }
    std::int32_t funds() { return ts2::sim::familyFunds(life->simulation().vm.globals); }
    // Bought as the buy hand buys: made, put down where the player clicked and paid for.
    std::int16_t buy(std::uint32_t guid, float x, float y) {
        const auto id = life->createObject(guid);
        EXPECT_TRUE(id) << std::hex << guid;
        if (!id) return 0;
        app::LotLife::PlaceTarget t;
        t.x = x;
        t.y = y;
        t.level = 1;
        life->relocateObject(*id, t);
        life->addFunds(-life->objectPrice(*id));
        return static_cast<std::int16_t>(*id);
    }
    // The turns at which function entry `entry` of the object ran, earliest first.
    std::vector<int> turns(std::int16_t id, int entry) {
        static const std::map<int, std::size_t> attribute{{7, 0}, {9, 1}, {10, 2}, {11, 3}, {12, 4}, {50, 5}};
        std::vector<int> out;
        for (int v = object(id).attributes.at(attribute.at(entry)); v != 0; v /= 32) out.insert(out.begin(), v % 32);
        return out;
    }
    void clearTurns(std::initializer_list<std::int16_t> ids) {
        life->simulation().vm.globals[kTurnGlobal] = 0;
        for (const auto id : ids) std::fill(object(id).attributes.begin(), object(id).attributes.end(), 0);
    }
    // Every (object, entry) that ran, in the order they ran.
    std::vector<std::pair<std::int16_t, int>> order(std::initializer_list<std::int16_t> ids) {
        std::map<int, std::pair<std::int16_t, int>> byTurn;
        for (const auto id : ids)
            for (const int entry : {7, 9, 10, 11, 12, 50})
                for (const int turn : turns(id, entry)) byTurn[turn] = {id, entry};
        std::vector<std::pair<std::int16_t, int>> out;
        for (const auto& [turn, ran] : byTurn) out.push_back(ran);
        return out;
    }
};

const char* sampleMaker() { return std::getenv("ORVANE_SAMPLE_MAKER"); }

TEST(LotLifeBuySample, BuyingSellingAndTakingBackLeaveTheLotAndTheFundsAsTheyWere) {
    if (!sampleMaker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLot lot(sampleMaker());
    ASSERT_TRUE(lot.life);
    auto& life = *lot.life;
    // The lot's globals hold the funds of its household's family record.
    const auto& hood = *lot.world().savedNeighborhood;
    ASSERT_TRUE(lot.world().householdFamily());
    ASSERT_TRUE(hood.familyFunds.contains(static_cast<std::int32_t>(*lot.world().householdFamily())));
    EXPECT_EQ(lot.funds(), hood.familyFunds.at(static_cast<std::int32_t>(*lot.world().householdFamily())));
    EXPECT_EQ(lot.funds(), 20000);
    const std::int32_t before = lot.funds();
    const std::int16_t counter = lot.buy(kCounter, 3.5f, 3.5f);
    const std::int16_t mug = lot.buy(kMug, 5.5f, 3.5f);
    ASSERT_NE(counter, 0);
    ASSERT_NE(mug, 0);
    EXPECT_EQ(lot.funds(), before - 320);
    EXPECT_EQ(life.objectPlace(counter), (app::LotLife::PlaceTarget{3.5f, 3.5f, 1, 0, 0, -1}));

    // The mug goes into the slot the counter's Slot Redirection names: its third.
    app::LotLife::PlaceTarget hand;
    hand.x = 3.8f;
    hand.y = 3.2f;
    hand.level = 1;
    const auto slot = life.slotPlaceAt(mug, hand);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->container, counter);
    EXPECT_EQ(slot->slot, 2);
    EXPECT_EQ(life.handAnchor, (std::array<std::int16_t, 2>{2, counter}));
    life.relocateObject(mug, *slot);
    EXPECT_EQ(lot.object(counter).slotContents.at(2), mug);
    EXPECT_EQ(lot.object(mug).objectData[ts2::xobj::od::container], counter);

    // Sold with the mug on it, and the sale undone with the refund taken back.
    const auto digest = life.simulation().digest();
    const std::int32_t bought = lot.funds();
    const auto refund = life.sellForValue(counter);
    ASSERT_TRUE(refund);
    EXPECT_EQ(*refund, 300);
    EXPECT_EQ(lot.funds(), bought + 300);
    EXPECT_FALSE(lot.world().object(counter));
    EXPECT_FALSE(lot.world().object(mug)) << "what stands in its slots goes with it";
    ASSERT_TRUE(life.bringBackObject(counter, -*refund));
    EXPECT_EQ(lot.funds(), bought);
    EXPECT_EQ(life.simulation().digest(), digest);
    EXPECT_EQ(lot.object(counter).slotContents.at(2), mug);

    // The table's second part halves the table's value; the heirloom is worth nothing and isn't
    // sold; the other mug is listed under the mug's GUID; the floor tile is bought again.
    const std::int16_t table = lot.buy(kTable, 7.5f, 3.5f);
    const auto parts = life.groupOf(table);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(life.objectPlace(parts[1])->y, 4.5f) << "a tile along the lead's y";
    ASSERT_TRUE(life.objectValue(table));
    EXPECT_EQ(life.objectValue(table)->value, 200);
    EXPECT_EQ(life.objectValue(table)->guid, kTable) << "the master's GUID";
    const std::int16_t heirloom = lot.buy(kHeirloom, 9.5f, 3.5f);
    EXPECT_EQ(life.objectValue(heirloom)->value, 0);
    EXPECT_FALSE(life.maySell(heirloom, false));
    const std::int16_t other = lot.buy(kOtherMug, 5.5f, 5.5f);
    EXPECT_EQ(life.catalogGuid(other), kMug);
    EXPECT_EQ(life.alternateGuid(kOtherMug), kMug);
    const std::int16_t tile = lot.buy(kFloorTile, 9.5f, 5.5f);
    EXPECT_TRUE(life.keepsBuying(tile, kFloorTile, false));
    EXPECT_FALSE(life.keepsBuying(mug, kMug, false));
}

TEST(LotLifeBuySample, RelocationRunsTheFunctionEntriesInTheirOrder) {
    if (!sampleMaker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLot lot(sampleMaker());
    ASSERT_TRUE(lot.life);
    auto& life = *lot.life;
    const std::int16_t counter = lot.buy(kCounter, 3.5f, 3.5f);
    const std::int16_t mug = lot.buy(kMug, 5.5f, 3.5f);
    app::LotLife::PlaceTarget slot;
    slot.container = counter;
    slot.slot = 1;
    life.moveObject(mug, slot);
    lot.clearTurns({counter, mug});
    app::LotLife::PlaceTarget floor;
    floor.x = 6.5f;
    floor.y = 2.5f;
    floor.level = 1;
    floor.facing = 2;
    life.relocateObject(mug, floor);
    // Placed where it was (9), lifted (10), the counter it left told (9), placed again after the
    // move (9) and put down by the player (11). Entry 7 follows a placement only when the object's
    // pair of rooms changed, which only objects with a passage between rooms have: the mug has
    // none, so it never runs here.
    const std::vector<std::pair<std::int16_t, int>> expected{{mug, 9}, {mug, 10}, {counter, 9}, {mug, 9}, {mug, 11}};
    EXPECT_EQ(lot.order({counter, mug}), expected);
    EXPECT_EQ(life.objectPlace(mug), (app::LotLife::PlaceTarget{6.5f, 2.5f, 1, 2, 0, -1}));
    EXPECT_EQ(lot.object(counter).slotContents.at(1), 0);
}

TEST(LotLifeBuySample, TwoStairPiecesAreLinkedAndTheProbeGoes) {
    if (!sampleMaker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLot lot(sampleMaker());
    ASSERT_TRUE(lot.life);
    auto& life = *lot.life;
    std::vector<std::int16_t> before;
    lot.world().objectIds(0, before);
    // The stairs tool tries the spot with its probe, then lays the two pieces.
    (void)life.probeRefuses(kStair, 3.5f, 6.5f, 1, 0);
    ASSERT_TRUE(life.temporaryObjects.contains(kStair));
    const std::int16_t probe = static_cast<std::int16_t>(life.temporaryObjects.at(kStair));
    EXPECT_TRUE(lot.world().object(probe));
    life.removeTemporaryObjects();
    EXPECT_TRUE(life.temporaryObjects.empty());
    EXPECT_FALSE(lot.world().object(probe));
    std::vector<std::int32_t> steps;
    for (const float y : {6.5f, 7.5f}) {
        ts2::content::StairPiece piece;
        piece.guid = kStair;
        piece.x = 3.5f;
        piece.y = y;
        piece.level = 1;
        piece.staircaseHeight = y - 6.0f;
        const auto made = life.placeStairPiece(piece);
        ASSERT_TRUE(made) << y;
        EXPECT_EQ(lot.object(*made).fixedHeight(), std::optional<float>(y - 6.0f));
        steps.push_back(*made);
    }
    life.linkStaircase(steps, steps);
    const std::int32_t number = lot.object(steps[0]).staircase;
    ASSERT_TRUE(lot.world().staircases.contains(number));
    EXPECT_EQ(lot.world().staircases.at(number),
              (std::vector<std::int16_t>{static_cast<std::int16_t>(steps[0]), static_cast<std::int16_t>(steps[1])}));
    EXPECT_EQ(lot.object(steps[0]).previousPiece, -1);
    EXPECT_EQ(lot.object(steps[0]).nextPiece, steps[1]);
    EXPECT_EQ(lot.object(steps[1]).previousPiece, steps[0]);
    EXPECT_EQ(lot.object(steps[1]).nextPiece, -1);
    EXPECT_EQ(lot.object(steps[1]).staircase, number);
    std::vector<std::int16_t> after;
    lot.world().objectIds(0, after);
    EXPECT_EQ(after.size(), before.size() + 2) << "the two pieces and no probe";
}

TEST(LotLifeBuySample, TheSelectedSimsPanelsShowTheSample) {
    if (!sampleMaker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLot lot(sampleMaker());
    ASSERT_TRUE(lot.life);
    auto& life = *lot.life;
    life.selectSim(kWife);
    const std::int16_t sim = life.selectedSim();
    ASSERT_EQ(sim, kWife);

    const auto memories = life.memoriesOf(sim);
    ASSERT_EQ(memories.size(), 1u);
    EXPECT_EQ(memories[0].tokenGuid, kMemory);
    EXPECT_EQ(memories[0].subjectGuid, kCounter);
    EXPECT_EQ(memories[0].title, "Bought Sample Counter");
    EXPECT_EQ(memories[0].text, "The new Sample Counter stands in the kitchen; Sample Counter!");
    EXPECT_TRUE(memories[0].subjectName.empty()) << "the subject is no Sim";

    // The chair's walk, queued for her in the saved lot, with the chair's picture as its icon.
    const auto queue = life.queueEntries(sim);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].queueId, 1u);
    EXPECT_FALSE(queue[0].active);
    EXPECT_EQ(queue[0].iconGuid, kChair);
    EXPECT_EQ(queue[0].iconNeighbor, 0);
    EXPECT_EQ(queue[0].name, "Go To Chair");

    // She may hold one want: holding another lets the one she held go. The husband may hold two.
    const auto held = [&](std::int16_t id) {
        std::vector<int> bits;
        for (const auto& w : life.wantsOf(id)) bits.push_back(w.flag & 1);
        return bits;
    };
    EXPECT_EQ(life.wantSlots(sim), (std::array<std::uint32_t, 3>{4, 3, 1}));
    EXPECT_EQ(held(sim), (std::vector<int>{0, 0, 1, 0}));
    life.toggleHold(sim, 0, false);
    EXPECT_EQ(held(sim), (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(life.wantSlots(kHusband), (std::array<std::uint32_t, 3>{4, 3, 2}));
    life.toggleHold(kHusband, 0, false);
    EXPECT_EQ(held(kHusband), (std::vector<int>{1, 0, 1, 0}));
    life.toggleHold(kHusband, 1, false);
    EXPECT_EQ(held(kHusband), (std::vector<int>{1, 1, 0, 0}));
    EXPECT_EQ(life.memoriesOf(kHusband).size(), 1u) << "he keeps the memory too";

    // Her portrait is the adult's picture in her character file; her relationship is with her
    // husband, on the lot.
    const std::int16_t self = lot.world().neighborIdOf(lot.object(sim));
    ASSERT_EQ(self, kWifeNeighbor);
    const auto portrait = life.portrait(self);
    ASSERT_TRUE(portrait);
    EXPECT_EQ(portrait->path.filename(), "N001_User00002.package");
    EXPECT_EQ(portrait->instance, 0x08u) << "the adult's age bit";
    EXPECT_TRUE(life.portrait(kHusbandNeighbor));
    const auto relationships = life.relationshipsOf(sim);
    ASSERT_EQ(relationships.size(), 1u);
    const auto& r = relationships[0];
    EXPECT_EQ(r.neighbor, kHusbandNeighbor);
    EXPECT_EQ(r.value0, 72);
    EXPECT_EQ(r.value1, 55);
    EXPECT_EQ(r.value2, 3);
    EXPECT_FALSE(r.value3Set);
    EXPECT_EQ(r.person58, 19) << "his age code";
    EXPECT_TRUE(r.onLot);
}

} // namespace
