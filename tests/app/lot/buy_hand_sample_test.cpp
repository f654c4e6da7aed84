// The buy hand on the sample's lot 1, in-process: a chair bought from the catalog, put down,
// turned, moved and sold, with the funds and the World's objects at each step; what it refuses
// and why; undoing every step gives the lot and the funds back exactly and redoing them the state
// after; and the tools' steps of every kind give their charge back on undo.
// ORVANE_SAMPLE_MAKER names the sample maker (the test is skipped without it).

#include "app/lot/buy_hand.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/wall_masks.hpp"
#include "content/lot_reader.hpp"
#include "formats/object_data.hpp"
#include "scene/assets.hpp"
#include "scene/scene.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/sim_clock.hpp"
#include "support/sample_install.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kChair = 0x5A3C0001;
constexpr std::int32_t kChairPrice = 80;
constexpr std::uint32_t kDoor = 0x5A3C0005;
constexpr std::int32_t kDoorPrice = 150;

struct SampleLot {
    ts2::test::TempFolder folder;
    std::unique_ptr<ts2::scene::Assets> assets;
    std::unique_ptr<app::LotLife> life;
    ts2::scene::Scene scene; // flat: every point on the ground

    explicit SampleLot(const char* maker) {
        const auto root = folder.path() / "sample";
        if (!ts2::test::makeSample(maker, root)) return;
        const auto lot = root / "save" / "The Sims 2" / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
        assets = std::make_unique<ts2::scene::Assets>(root / "install");
        auto loaded = app::loadSimulation(root / "install", lot, 1u, std::nullopt);
        if (!loaded.simulation) return;
        life = std::make_unique<app::LotLife>(std::move(loaded), *assets, nullptr);
    }
    std::int32_t funds() { return ts2::sim::familyFunds(life->simulation().vm.globals); }
    void setFunds(std::int32_t f) { ts2::sim::setFamilyFunds(life->simulation().vm.globals, f); }
    std::vector<std::int16_t> objects() {
        std::vector<std::int16_t> ids;
        life->simulation().world.objectIds(0, ids);
        return ids;
    }
    bool onLot(std::int16_t id) { return life->simulation().world.object(id) != nullptr; }
    // The sample's objects may be lifted by the hand: their init trees give the flag.
    bool liftable(std::int16_t id) {
        return (life->simulation().world.object(id)->objectData[ts2::xobj::objectDataIndex(
                    ts2::xobj::dataWord::handFlags)] &
                0x2) != 0;
    }
    // The floor point of a lot-plane point on the ground, as the frame hands it to the hand.
    app::BuyHand::FloorPoint at(float x, float y) {
        const auto p = life->worldPoint(x, y, 1, scene);
        return {p[0], p[1], p[2], 1};
    }
};

const char* sampleMaker() { return std::getenv("ORVANE_SAMPLE_MAKER"); }

using Place = app::LotLife::PlaceTarget;

// What undo and redo must give back: the World's objects, the funds and where the chair stands.
struct LotState {
    std::vector<std::int16_t> objects;
    std::int32_t funds = 0;
    std::optional<Place> chair;
    friend bool operator==(const LotState&, const LotState&) = default;
};

TEST(BuyHandSample, AChairIsBoughtPutDownTurnedMovedSoldAndEveryStepUndoneAndRedone) {
    if (!sampleMaker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLot lot(sampleMaker());
    ASSERT_TRUE(lot.life);
    auto& life = *lot.life;
    app::BuyHand hand;
    std::int16_t chair = 0;
    const auto state = [&] { return LotState{lot.objects(), lot.funds(), life.objectPlace(chair)}; };
    std::vector<LotState> states{state()};
    const std::int32_t start = lot.funds();

    // Taken from the catalog: a new object follows the cursor, not paid for.
    hand.takeFromCatalog(life, kChair, {});
    ASSERT_TRUE(hand.holdsNew());
    chair = hand.heldObject;
    ASSERT_NE(chair, 0);
    hand.moveTo(life, lot.at(3.3f, 3.8f));
    EXPECT_FALSE(hand.placeRefused);
    EXPECT_EQ(life.objectPlace(chair), (Place{3.5f, 3.5f, 1, 0, 0, -1})) << "centred on its tile";
    EXPECT_EQ(life.heldObjectId, static_cast<std::uint32_t>(chair));
    EXPECT_EQ(lot.funds(), start);

    // Bought where it stands.
    const auto bought = hand.click(life, 0);
    EXPECT_EQ(bought.code, 1);
    EXPECT_EQ(bought.amount, kChairPrice);
    EXPECT_NE(bought.sound, 0u);
    EXPECT_FALSE(hand.holds()) << "the chair leaves no copy in the hand";
    EXPECT_EQ(lot.funds(), start - kChairPrice);
    EXPECT_TRUE(lot.onLot(chair));
    states.push_back(state());

    // Picked up, turned a quarter, moved and put down.
    EXPECT_TRUE(lot.liftable(chair));
    EXPECT_EQ(hand.click(life, static_cast<std::uint32_t>(chair)).code, 4);
    ASSERT_TRUE(hand.holdsMoved());
    hand.turnBy(life, 1);
    EXPECT_EQ(life.objectFacing(chair), 2);
    hand.moveTo(life, lot.at(6.6f, 2.2f));
    EXPECT_EQ(hand.click(life, 0).code, 5);
    EXPECT_EQ(life.objectPlace(chair), (Place{6.5f, 2.5f, 1, 2, 0, -1}));
    EXPECT_EQ(lot.funds(), start - kChairPrice);
    states.push_back(state());

    // Sold off the lot for its value.
    const auto refund = hand.sell(life, static_cast<std::uint32_t>(chair));
    ASSERT_TRUE(refund);
    EXPECT_EQ(*refund, kChairPrice);
    EXPECT_EQ(lot.funds(), start);
    EXPECT_FALSE(lot.onLot(chair));
    states.push_back(state());
    ASSERT_EQ(hand.undoSteps.size(), 3u);
    EXPECT_EQ(hand.undoSteps[0].kind, 2);
    EXPECT_EQ(hand.undoSteps[1].kind, 0);
    EXPECT_EQ(hand.undoSteps[2].kind, 1);

    for (std::size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(hand.undo(life)) << i;
        LotState now = state();
        if (i == 1) {
            EXPECT_FALSE(lot.onLot(chair)) << "the purchase undone holds the chair back";
            now.chair.reset();
        }
        EXPECT_EQ(now, states[i - 1]) << "undone to step " << i - 1;
    }
    EXPECT_FALSE(hand.undo(life));
    EXPECT_EQ(lot.funds(), start);
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(hand.redo(life)) << i;
        EXPECT_EQ(state(), states[i]) << "redone to step " << i;
    }
    EXPECT_FALSE(hand.redo(life));
    EXPECT_TRUE(hand.lotChanged);

    // Forgetting the history deletes the sold chair for good: it is held back no longer, so the
    // World's next collection of removed objects takes it.
    hand.clearHistory(life);
    EXPECT_FALSE(hand.canUndo());
    EXPECT_FALSE(life.bringBackObject(chair, 0));
    life.simulation().world.collectRemoved();
    EXPECT_FALSE(life.simulation().world.objectIncludingRemoved(chair));
}

TEST(BuyHandSample, ThePurchaseIsRefusedWithoutTheMoneyAndThePlacementWhereTheChairDoesNotFit) {
    if (!sampleMaker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLot lot(sampleMaker());
    ASSERT_TRUE(lot.life);
    auto& life = *lot.life;
    app::BuyHand hand;

    // Too little money: code 2 with the price; nothing changes and the chair stays in the hand.
    lot.setFunds(kChairPrice - 1);
    hand.takeFromCatalog(life, kChair, {});
    hand.moveTo(life, lot.at(3.5f, 3.5f));
    const auto before = lot.objects();
    const auto poor = hand.click(life, 0);
    EXPECT_EQ(poor.code, 2);
    EXPECT_EQ(poor.amount, kChairPrice);
    EXPECT_TRUE(hand.holdsNew());
    EXPECT_EQ(lot.funds(), kChairPrice - 1);
    EXPECT_EQ(lot.objects(), before);
    EXPECT_FALSE(hand.canUndo());

    // With the money it is bought; a second chair on the same tile does not fit: it follows the
    // cursor tinted, and the click gives the placement test's reason and point.
    lot.setFunds(1000);
    const std::int16_t first = hand.heldObject;
    ASSERT_EQ(hand.click(life, 0).code, 1);
    hand.takeFromCatalog(life, kChair, {});
    const std::int16_t second = hand.heldObject;
    hand.moveTo(life, lot.at(3.4f, 3.6f));
    ASSERT_TRUE(hand.placeRefused);
    EXPECT_FALSE(life.heldObjectFits);
    EXPECT_TRUE(life.refusedObjects.contains(second));
    const auto refused = hand.click(life, 0);
    EXPECT_EQ(refused.code, 3);
    EXPECT_NE(refused.refusal.reason, 0);
    EXPECT_EQ(refused.refusal.reason, hand.refusal.code);
    EXPECT_EQ(refused.refusal.object, second);
    ASSERT_TRUE(refused.refusal.point);
    EXPECT_EQ((*refused.refusal.point)[2], 1.0f);
    EXPECT_EQ(lot.funds(), 1000 - kChairPrice);
    // Within the same tile a refused chair follows the cursor without a new test.
    hand.moveTo(life, lot.at(3.2f, 3.7f));
    ASSERT_TRUE(life.objectPlace(second));
    EXPECT_NEAR(life.objectPlace(second)->x, 3.2f, 1e-4);
    EXPECT_NEAR(life.objectPlace(second)->y, 3.7f, 1e-4);

    // Put back, the new chair is gone; a picked-up object stops undo without losing the history.
    hand.putBack(life);
    EXPECT_FALSE(hand.holds());
    EXPECT_FALSE(lot.onLot(second));
    EXPECT_TRUE(lot.liftable(first));
    ASSERT_EQ(hand.click(life, static_cast<std::uint32_t>(first)).code, 4);
    EXPECT_FALSE(hand.undo(life));
    EXPECT_EQ(hand.undoSteps.size(), 1u);
}

// A door bought into the house's west wall beside the one that stands there: its wall's cut-out
// (the point where the walls open for it) comes with it; undoing the purchase gives the World's
// objects, the funds and the cut-outs back exactly, and redoing it the state after.
TEST(BuyHandSample, ADoorBoughtIntoAWallIsUndoneAndRedoneWithItsCutOut) {
    if (!sampleMaker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLot lot(sampleMaker());
    ASSERT_TRUE(lot.life);
    auto& life = *lot.life;
    const ts2::content::Lot walls = ts2::content::readLot(lot.folder.path() / "sample" / "save" / "The Sims 2" /
                                                          "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package");
    struct DoorState {
        std::vector<std::int16_t> objects;
        std::int32_t funds = 0;
        std::vector<std::array<float, 3>> cutOuts; // x, y, level of every door and window point
        bool operator==(const DoorState&) const = default;
    };
    const auto state = [&] {
        DoorState s{lot.objects(), lot.funds(), {}};
        for (const auto& p : app::doorAndWindowPoints(walls, life.simulation().world, 0))
            s.cutOuts.push_back({p.x, p.y, static_cast<float>(p.level)});
        return s;
    };
    const DoorState before = state();
    app::BuyHand hand;
    hand.takeFromCatalog(life, kDoor, {});
    ASSERT_TRUE(hand.holdsNew());
    const std::int16_t door = hand.heldObject;
    hand.moveTo(life, lot.at(8.5f, 11.5f));
    hand.turnTo(life, 0);
    ASSERT_FALSE(hand.placeRefused) << "the wall at its side takes it, refusal " << hand.refusal.code;
    const auto bought = hand.click(life, 0);
    ASSERT_EQ(bought.code, 1);
    EXPECT_EQ(bought.amount, kDoorPrice);
    const DoorState after = state();
    EXPECT_EQ(after.funds, before.funds - kDoorPrice);
    EXPECT_EQ(after.cutOuts.size(), before.cutOuts.size() + 1) << "the walls open for the new door";
    ASSERT_TRUE(life.objectPlace(door));

    while (hand.undo(life)) {}
    EXPECT_TRUE(state() == before) << "undone: no new door, no new cut-out, the funds as they were";
    while (hand.redo(life)) {}
    EXPECT_TRUE(state() == after) << "redone: the door and its cut-out again";
}

// A call of a tool's undo: its slot in the hand's list, the step and whether it undoes.
struct Call {
    std::size_t slot;
    unsigned step;
    bool undo;
    friend bool operator==(const Call&, const Call&) = default;
};

TEST(BuyHandSample, EveryKindOfStepGivesItsChargeBackOnUndoAndChargesItAgainOnRedo) {
    if (!sampleMaker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLot lot(sampleMaker());
    ASSERT_TRUE(lot.life);
    auto& life = *lot.life;
    app::BuyHand hand;
    std::vector<Call> calls;
    for (std::size_t slot = 0; slot < hand.buildStepUndo.size(); ++slot)
        hand.buildStepUndo[slot] = [&calls, slot](unsigned step, bool undo) { calls.push_back({slot, step, undo}); };
    struct Case {
        int kind;
        std::size_t slot; // the tool's undo in the hand's list
        int amount;
    };
    const std::int16_t object = lot.objects().front();
    for (const Case& c : {Case{3, 9, 15}, Case{4, 0, 120}, Case{5, 1, 40}, Case{6, 2, 300}, Case{7, 4, 24},
                          Case{8, 5, 200}, Case{9, 3, 16}, Case{9, 3, -30}}) {
        SCOPED_TRACE(c.kind);
        calls.clear();
        const std::int32_t paid = lot.funds();
        if (c.kind == 3) hand.recordDesignChange(object, life.designChoices(object), {}, c.amount);
        else hand.recordToolStep(c.kind, 7, c.amount);
        EXPECT_FALSE(hand.canRedo());
        ASSERT_TRUE(hand.undo(life));
        EXPECT_EQ(lot.funds(), paid + c.amount) << "the charge given back";
        ASSERT_TRUE(hand.redo(life));
        EXPECT_EQ(lot.funds(), paid) << "charged again";
        if (c.kind == 3) EXPECT_TRUE(calls.empty());
        else EXPECT_EQ(calls, (std::vector<Call>{{c.slot, 7, true}, {c.slot, 7, false}}));
    }
    // A step that cannot be applied empties its stack and keeps the other one.
    hand.recordToolStep(4, 1, 0);
    ASSERT_TRUE(hand.undo(life));
    app::BuyHand::Step lost;
    lost.kind = 2;
    lost.object = 0x7FFF; // no object
    hand.undoSteps.push_back(lost);
    EXPECT_FALSE(hand.undo(life));
    EXPECT_FALSE(hand.canUndo());
    EXPECT_TRUE(hand.canRedo());
}

} // namespace
