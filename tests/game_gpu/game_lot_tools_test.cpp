// The lot frame's tools, hand, labels, portraits and stamps on the game object under Xvfb.

#include "game_fixture.hpp"

#include "app/camera/view_math.hpp"
#include "app/lot/lot_life.hpp"
#include "formats/object_data.hpp"

#include <algorithm>

namespace {

// The sample's dining chair, a catalog object of buy mode.
constexpr std::uint32_t kSampleChair = 0x5A3C0001;

using namespace game_test;

constexpr std::uint64_t kSecond = 1'000'000'000;

TEST_F(GameTest, LeavingBuyOrBuildSettlesTheHand) {
    openFirstNeighborhood();
    enter(1);
    struct Case {
        const char* what;
        int from, to;
        std::int16_t moved;
        std::optional<std::uint32_t> guid;
        bool refused;
        int putBacks, putDowns;
        bool historyKept;
    };
    for (const Case& c : {Case{"a moved object that fits, to live", 2, 0, 9, {}, false, 0, 1, false},
                          Case{"a moved object that doesn't fit", 2, 0, 9, {}, true, 1, 0, false},
                          Case{"a new object", 1, 0, 0, 0x1234u, false, 1, 0, false},
                          Case{"a moved object, to options", 2, 3, 9, {}, false, 1, 0, true},
                          Case{"a new object, buy to build", 1, 2, 0, 0x1234u, false, 1, 0, true}}) {
        SCOPED_TRACE(c.what);
        game->shownLot->buyHand = app::BuyHand{};
        game->lotUi.mode = c.from;
        game->frame();
        auto& hand = game->shownLot->buyHand;
        hand.heldObject = c.moved;
        hand.heldGuid = c.guid;
        hand.placeRefused = c.refused;
        hand.undoSteps = {app::BuyHand::Step{}};
        hand.redoSteps = {app::BuyHand::Step{}};
        game->frame(); // staying in the mode settles nothing
        ASSERT_TRUE(hand.holds());
        game->lotUi.mode = c.to;
        game->frame();
        EXPECT_FALSE(hand.holds());
        EXPECT_EQ(hand.putBacks, c.putBacks);
        EXPECT_EQ(hand.putDowns, c.putDowns);
        EXPECT_EQ(hand.canUndo(), c.historyKept);
        EXPECT_EQ(hand.canRedo(), c.historyKept);
        game->lotUi.mode = 0;
        game->frame();
    }

    // Build mode takes the camera asked for and live mode the live one; leaving build mode sets
    // the day period from the hour again.
    auto& globals = game->shownLot->lotLife->simulation().vm.globals;
    game->shownLot->lotLife->setPaused(true);
    game->lotUi.mode = 2;
    game->frame();
    game->lotAction(app::LotUi::BuildCamera);
    ASSERT_EQ(game->shownLot->cameraKind, 1);
    game->frame();
    EXPECT_TRUE(game->lotUi.buildCameraShown);
    globals[0] = 20;
    globals[4] = 0;
    game->lotUi.mode = 0;
    game->frame();
    EXPECT_EQ(game->shownLot->cameraKind, 0);
    EXPECT_FALSE(game->lotUi.buildCameraShown);
    EXPECT_EQ(globals[4], 2);
    game->lotUi.mode = 1;
    game->frame();
    EXPECT_EQ(game->shownLot->cameraKind, 1);
}

TEST_F(GameTest, ToolsFollowTheirButtonsAndFallBackWithTheCatalog) {
    openFirstNeighborhood();
    enter(1);
    auto& ui = game->lotUi;
    auto& hand = game->shownLot->buyHand;
    ui.mode = 2;
    game->frame();
    for (const auto& [kind, cursor] :
         std::initializer_list<std::pair<int, int>>{{1, 57}, {2, 56}, {3, 60}, {4, 1}, {0, 1}}) {
        game->shownLot->chooseTool(kind);
        EXPECT_EQ(game->shownLot->toolKind, kind);
        EXPECT_EQ(game->shownLot->currentCursor, cursor);
    }
    game->lotAction(app::LotUi::SledgehammerTool);
    EXPECT_EQ(game->shownLot->toolKind, 3);
    // A moved object in the hand keeps the tool; a new one is put back for it.
    game->shownLot->chooseTool(0);
    hand.heldObject = 9;
    game->shownLot->chooseTool(2);
    EXPECT_EQ(game->shownLot->toolKind, 0);
    hand = app::BuyHand{};
    hand.heldGuid = 5;
    game->shownLot->chooseTool(2);
    EXPECT_EQ(game->shownLot->toolKind, 2);
    EXPECT_FALSE(hand.holds());

    // The floor tool stays while the floors category is shown and falls back when another is chosen.
    ui.buildCatalog.category = 3;
    ui.floorToolPicked = true;
    game->frame();
    EXPECT_FALSE(ui.floorToolPicked);
    EXPECT_EQ(game->shownLot->toolKind, 5);
    EXPECT_EQ(ui.tool, 5);
    game->frame();
    EXPECT_EQ(game->shownLot->toolKind, 5);
    ui.buildCatalog.category = 4;
    game->frame();
    EXPECT_EQ(game->shownLot->toolKind, 0);
    EXPECT_EQ(ui.tool, 0);
    // The terrain button: a paint or a sculpt kind; either starts afresh.
    ui.buildCatalog.selector = 7;
    for (const auto& [paint, kind] : std::initializer_list<std::pair<bool, int>>{{true, 10}, {false, 9}}) {
        ui.terrainPaints = {app::LotUi::TerrainPaintEntry{}};
        ui.terrainTools = {app::LotUi::TerrainToolEntry{0, paint, "", "", 1, {}}};
        ui.chosenTerrainIndex = 0;
        ui.terrainToolPicked = true;
        ui.terrainFreshStart = false;
        game->frame();
        EXPECT_EQ(game->shownLot->toolKind, kind);
        EXPECT_TRUE(ui.terrainFreshStart);
    }
    // Leaving build mode drops the tool.
    ui.mode = 0;
    game->frame();
    EXPECT_EQ(game->shownLot->toolKind, 0);

    // A catalog click in live mode is dropped; in buy mode the entry goes into the hand.
    ui.catalogClick = kSampleChair;
    game->frame();
    EXPECT_FALSE(ui.catalogClick);
    EXPECT_FALSE(hand.holds());
    ui.mode = 1;
    game->frame();
    ui.catalogClick = kSampleChair;
    ui.catalogDesign = {{"sample_chair_cres", "frame", "sample_chair_frame_oak", "oak"}};
    game->frame();
    EXPECT_EQ(hand.heldGuid, kSampleChair);
    EXPECT_EQ(hand.heldDesign, (app::DesignChoices{{"sample_chair_cres", "frame", "sample_chair_frame_oak", "oak"}}));
    EXPECT_EQ(game->shownLot->currentCursor, 26);
    EXPECT_EQ(ui.heldObject, 0);
    ui.catalogDesign = {{"sample_chair_cres", "frame", "sample_chair_frame_red", "red"}};
    ui.designChanged = true;
    game->frame();
    EXPECT_FALSE(ui.designChanged);
    EXPECT_EQ(hand.heldDesign, (app::DesignChoices{{"sample_chair_cres", "frame", "sample_chair_frame_red", "red"}}));
    // The new object leaving the hand closes the catalog's grid; the undo buttons show the history.
    ui.catalogGrid.highlight(static_cast<int>(kSampleChair));
    hand.putBack(*game->shownLot->lotLife);
    hand.undoSteps = {app::BuyHand::Step{}};
    game->frame();
    EXPECT_FALSE(ui.catalogGrid.highlighted);
    EXPECT_TRUE(ui.undoShown);
    EXPECT_FALSE(ui.redoShown);
    hand.heldObject = 9;
    game->frame();
    EXPECT_EQ(ui.heldObject, 9);
}

TEST_F(GameTest, TheLotFrameDrawsPortraitsStampsWhatIsSeenAndTimesTheNameLabel) {
    openFirstNeighborhood();
    enter(1);
    auto& life = *game->shownLot->lotLife;
    // The household's portraits come in a frame of their own.
    ASSERT_TRUE(until([&] { return game->shownLot->portraitsDrawn; }));
    EXPECT_EQ(game->shownLot->householdList, life.householdSims());
    EXPECT_EQ(game->lotUi.portraits.size(), game->shownLot->householdList.size());
    EXPECT_NE(recentLog().find("household portraits drawn"), std::string::npos);

    life.setPaused(true);
    auto& world = life.simulation().world;
    ASSERT_FALSE(world.objects.empty());
    const std::int16_t id = world.objects.begin()->first;
    ts2::sim::SimObject& object = *world.objects.begin()->second;

    // A change of the household draws the portraits again: a Sim of the household leaves the
    // family.
    const auto family = world.householdFamily();
    ASSERT_TRUE(family);
    const std::size_t before = game->shownLot->householdList.size();
    ASSERT_GE(before, 2u) << "the sample's couple is its household";
    const std::int16_t leaving = game->shownLot->householdList.back();
    const ts2::sim::SimObject* person = world.object(leaving);
    ASSERT_NE(person, nullptr);
    const auto saved = world.savedNeighborhood;
    auto changed = std::make_shared<ts2::sim::SavedNeighborhood>(*saved);
    std::erase(changed->familyMembers[static_cast<std::int32_t>(*family)], static_cast<std::int32_t>(person->guid()));
    world.savedNeighborhood = changed;
    game->frame();
    EXPECT_EQ(game->shownLot->householdList.size(), before - 1);
    EXPECT_EQ(game->shownLot->householdList, life.householdSims());
    EXPECT_EQ(game->lotUi.portraits.size(), game->shownLot->householdList.size());
    world.savedNeighborhood = saved;
    game->frame();
    EXPECT_EQ(game->shownLot->householdList.size(), before);

    // A changed look is drawn again only once lot life has put it on.
    object.pendingOutfit = ts2::sim::SimObject::PendingOutfit{};
    life.agedActors = {id};
    game->frame();
    EXPECT_EQ(game->shownLot->pendingPortrait, id);
    EXPECT_TRUE(life.agedActors.empty());
    game->frame();
    EXPECT_EQ(game->shownLot->pendingPortrait, id);
    object.pendingOutfit.reset();
    game->frame();
    EXPECT_FALSE(game->shownLot->pendingPortrait);

    // Testing cheats reach the simulation from the next frame on.
    game->cheatProps["testingCheatsEnabled"] = true;
    game->frame();
    EXPECT_EQ(world.testingCheats, 1);
    game->cheatProps.clear();
    game->frame();
    EXPECT_EQ(world.testingCheats, 0);

    // An actor in front of the camera stamps its object with the time of day.
    auto& globals = life.simulation().vm.globals;
    globals[0] = 13;
    globals[5] = 7;
    object.objectData[ts2::xobj::od::lastSeen] = 0;
    ts2::scene::Actor actor;
    actor.id = static_cast<std::uint32_t>(id);
    const auto target = game->orbit.view().target;
    actor.placement = ts2::scene::Transform::fromPositionYaw(target[0], target[1], target[2], 0);
    game->scene.actors.push_back(actor);
    game->frame();
    EXPECT_EQ(object.objectData[ts2::xobj::od::lastSeen], 13 * 60 + 7 + 1);
    game->scene.actors.pop_back();

    // A Sim's name label stands over its point for 3 s.
    const std::uint64_t shown = game->lastFrameAt + kSecond;
    game->shownLot->nameLabel = app::NameLabel{7, target, shown};
    game->lastFrameAt = shown;
    game->mouseMoved = false;
    game->shownLot->updateLot(shown + kSecond);
    ASSERT_TRUE(game->shownLot->nameLabel.shownSince);
    const auto pixel = app::windowPoint(game->orbit.view(), game->windowWidth, game->windowHeight, target);
    ASSERT_TRUE(pixel);
    EXPECT_EQ(game->screen.labelX, game->shownLot->toUiPoint(static_cast<float>(pixel->x), 0)[0]);
    EXPECT_EQ(game->screen.labelY, game->shownLot->toUiPoint(0, static_cast<float>(pixel->y))[1]);
    game->shownLot->updateLot(shown + 3 * kSecond);
    EXPECT_FALSE(game->shownLot->nameLabel.shownSince);
    EXPECT_EQ(game->screen.hoverLabel, "");

    // A label behind the camera goes at once.
    const auto eye = game->orbit.view().eye;
    game->shownLot->nameLabel =
        app::NameLabel{7, {2 * eye[0] - target[0], 2 * eye[1] - target[1], 2 * eye[2] - target[2]}, shown};
    game->shownLot->updateLot(shown + 2 * kSecond);
    EXPECT_FALSE(game->shownLot->nameLabel.shownSince);

    // A 2 s frame moves the shading clock 0.1 s and gives lot life 100 ms; paused, the shading stays.
    life.setPaused(false);
    life.lastWorkMs = 0;
    const double lifeBefore = life.lotClockMs, shadingBefore = game->shownLot->shadingClock;
    game->lastFrameAt = shown;
    game->shownLot->updateLot(shown + 2 * kSecond);
    EXPECT_NEAR(life.lotClockMs - lifeBefore - life.lastWorkMs, 100.0, 1e-6);
    EXPECT_NEAR(game->shownLot->shadingClock - shadingBefore, 0.1, 1e-6);
    life.setPaused(true);
    game->shownLot->updateLot(shown + 4 * kSecond);
    EXPECT_NEAR(game->shownLot->shadingClock - shadingBefore, 0.1, 1e-6);

    // The followed Sim's storey goes up with the Sim, and the lot interface marks the Sim.
    ASSERT_LT(game->storeys.lowest, game->storeys.highest);
    ts2::sim::SimObject& sim = *world.objects.at(leaving);
    game->shownLot->followedSim = leaving; // Sims have no bones to centre on yet
    game->orbit.follow = [] { return std::optional<std::array<float, 3>>(); };
    game->storeys.storey = game->storeys.lowest;
    sim.level = 2;
    sim.x = sim.y = ts2::sim::kFixedOne / 2;
    game->frame();
    EXPECT_EQ(game->storeys.storey, game->storeys.lowest + 1);
    EXPECT_EQ(game->lotUi.markedSim, leaving);
    game->orbit.follow = nullptr;
    game->shownLot->followedSim = 0;
    game->frame();
    EXPECT_EQ(game->lotUi.markedSim, 0);

    // The free camera takes the tip and the label away in the frame it comes on.
    game->shownLot->nameLabel = app::NameLabel{7, target, ts2::platform::ticksNs()};
    game->showTip("a tip", target);
    game->toggleFreeCamera();
    game->frame();
    EXPECT_FALSE(game->shownLot->nameLabel.shownSince);
    EXPECT_FALSE(game->tipStart);
    EXPECT_EQ(game->screen.balloonText, "");
    game->toggleFreeCamera();
    game->frame();
}

} // namespace
