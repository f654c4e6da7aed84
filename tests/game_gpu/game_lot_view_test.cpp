// The game object's lot camera bounds and the message box's picture frame over the sample install.

#include "game_fixture.hpp"

#include "app/lot/lot_life.hpp"

#include <fmt/format.h>

namespace game_test {
namespace {

TEST_F(GameTest, KeepNearLotHoldsPointsInsideTheLotAndIsEmptyWithoutOne) {
    EXPECT_FALSE(game->keepNearLot(1.0f)) << "the menu shows no lot";
    game->scene.lotSize = {20, 30};
    EXPECT_FALSE(game->keepNearLot(1.0f)) << "no lot is shown";
    game->shownLot = std::make_unique<app::ShownLot>(*game);
    game->shownLot->lotPlacement = ts2::scene::Transform::fromPositionYaw(100, 200, 0, 0);
    const auto keep = game->keepNearLot(2.0f);
    ASSERT_TRUE(keep);
    struct Case {
        std::array<float, 3> in, out;
    };
    const std::vector<Case> cases = {
        {{110, 215, 7}, {110, 215, 7}},  // inside: unchanged
        {{90, 190, -3}, {102, 202, -3}}, // before both edges; height kept
        {{150, 260, 0}, {118, 228, 0}},  // past both edges
        {{102, 228, 1}, {102, 228, 1}},  // on the margins
    };
    for (const auto& c : cases) {
        auto p = c.in;
        keep(p);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(p[k], c.out[k]) << c.in[0] << "," << c.in[1];
    }
    std::array<float, 3> p{105, 205, 0};
    game->keepNearLot(12.0f)(p); // more than half the width: x at width less margin; y fits
    EXPECT_FLOAT_EQ(p[0], 108);
    EXPECT_FLOAT_EQ(p[1], 212);
    game->scene.lotSize = {20, 0};
    EXPECT_FALSE(game->keepNearLot(1.0f));
}

TEST_F(GameTest, APictureSitsInTheInstallsFrame) {
    ts2::tga::Pixels picture;
    picture.width = picture.height = 32;
    picture.rgba.assign(32 * 32 * 4, 255);
    const auto framed = game->framePicture(picture);
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->width, 64);
    EXPECT_EQ(framed->height, 64);
    EXPECT_EQ(framed->rgba[3], 0) << "the mask cuts the corner";
    const std::size_t middle = (32 * 64 + 32) * 4;
    EXPECT_EQ(framed->rgba[middle + 3], 255);
    EXPECT_EQ(framed->rgba[middle + 1], 255) << "the picture shows in the middle";
    picture.width = picture.height = 65;
    picture.rgba.assign(65 * 65 * 4, 255);
    EXPECT_FALSE(game->framePicture(picture)) << "larger than the frame";
    EXPECT_NE(recentLog().find("message box: its picture frame is missing, the picture is left out"),
              std::string::npos);
}

} // namespace
} // namespace game_test

namespace game_test {
namespace {

TEST_F(GameTest, ChangedWaterSwitchesBuildTheShownNeighborhoodAgain) {
    game->refreshSkirtSource();
    EXPECT_FALSE(game->rebuildJob.valid()) << "no neighborhood shown";
    openFirstNeighborhood();
    game->refreshSkirtSource();
    EXPECT_FALSE(game->rebuildJob.valid()) << "the switches are as built";
    game->poolStyleSea = true;
    game->refreshSkirtSource();
    ASSERT_TRUE(game->rebuildJob.valid());
    ASSERT_TRUE(until([&] { return game->neighborhood.seaPoolStyle; }));
    EXPECT_FALSE(game->neighborhood.pondsPoolStyle);
    EXPECT_NE(recentLog().find("neighborhood: built again for the new Water"), std::string::npos);
}

} // namespace
} // namespace game_test

namespace game_test {
namespace {

// The lot job places a lot that has a footprint where the footprint says and turns its camera
// with it; a lot without one (another lot's footprint only) stays at its own origin.
TEST_F(GameTest, ALotIsPlacedByItsFootprintAndAloneWithoutOne) {
    openFirstNeighborhood();
    // A neighborhood without terrain or scenery: nothing to set the lot into.
    game->neighborhood.scene.terrain.reset();
    game->neighborhood.scene.instances.clear();
    ts2::scene::LotFootprint other;
    other.lotId = 2;
    other.placement = ts2::scene::Transform::fromPositionYaw(-50, -50, 0, 1.0f);
    game->neighborhood.footprints = {other};
    enter(1);
    EXPECT_EQ(game->shownLot->lotPlacement, ts2::scene::Transform{});
    EXPECT_FALSE(game->shownLot->skirtSource);
    EXPECT_EQ(game->shownLot->neighborhoodInstances, 0u);
    const auto target = game->orbit.target;
    const float yaw = game->orbit.yaw;
    // The slots that the interface's pictures were drawn in and left free are no part of the lot.
    const auto liveInstances = [&] {
        return game->scene.instances.size() - game->shownLot->lotLife->freeInstances.size();
    };
    const std::size_t instances = liveInstances();
    game->lotAction(app::LotUi::GoToNeighborhood);
    ASSERT_FALSE(game->onLot);

    ts2::scene::LotFootprint mine;
    mine.lotId = 1;
    mine.placement = ts2::scene::Transform::fromPositionYaw(100, 200, 3, 1.5707964f);
    game->neighborhood.footprints.push_back(mine);
    enter(1);
    EXPECT_EQ(game->shownLot->lotPlacement, mine.placement);
    EXPECT_FALSE(game->shownLot->skirtSource) << "no terrain to continue";
    EXPECT_EQ(liveInstances(), instances) << "an empty neighborhood adds no ground";
    auto moved = target;
    mine.placement.apply(moved, true);
    EXPECT_NEAR(game->orbit.target[0], moved[0], 1e-3);
    EXPECT_NEAR(game->orbit.target[1], moved[1], 1e-3);
    EXPECT_NEAR(std::remainder(game->orbit.yaw - yaw - 1.5707964f, 6.2831853f), 0.0f, 1e-4);
    EXPECT_FLOAT_EQ(game->orbit.minFar, 2000.0f);
}

// A shown lot's skirt follows the sea's look: its source is made again with the new switch.
TEST_F(GameTest, TheSeaSwitchRemakesTheShownLotsSkirtSource) {
    openFirstNeighborhood();
    enter(1);
    auto source = std::make_shared<app::Game::SkirtSource>();
    source->baseSkirtSize = 3;
    game->shownLot->skirtSource = source;
    game->lotView.skirtSizeIncrease.reset(); // the install's own size, not the options'
    game->refreshSkirtSource();
    EXPECT_EQ(game->shownLot->skirtSource, source) << "the switch is as built";
    game->poolStyleSea = true;
    game->refreshSkirtSource();
    ASSERT_NE(game->shownLot->skirtSource, source);
    EXPECT_TRUE(game->shownLot->skirtSource->seaPoolStyle);
    EXPECT_EQ(game->shownLot->skirtSource->baseSkirtSize, 3u);
    EXPECT_TRUE(game->shownLot->surroundingsJob.valid()) << "the ring of 3 tiles with the new sea is built";
    EXPECT_FALSE(game->rebuildJob.valid()) << "the neighborhood waits until the lot is left";
    game->shownLot->surroundingsJob.wait();
}

// The lot view options ask again for the ring the lot shows: nothing is started for it; another
// ring is asked for.
TEST_F(GameTest, LotViewOptionsAskOnlyForARingTheLotDoesNotShow) {
    openFirstNeighborhood();
    enter(1);
    auto source = std::make_shared<app::Game::SkirtSource>();
    source->baseSkirtSize = 3;
    game->shownLot->skirtSource = source;
    // The install's global properties give the options a ring of 20 tiles.
    game->shownLot->shownMarginKey = 40;
    EXPECT_EQ(game->shownLot->wantedMargin(), 20u);
    game->applyLotViewOptions();
    EXPECT_FALSE(game->shownLot->surroundingsJob.valid());
    game->shownLot->showMargin(5);
    EXPECT_TRUE(game->shownLot->surroundingsJob.valid());
    game->shownLot->surroundingsJob.wait();
}

// Another ring is built once on its job, appended to the lot view and shown instead of the first;
// going back to a built ring shows it at once.
TEST_F(GameTest, AnotherRingIsBuiltOnceAppendedAndShownInsteadOfTheFirst) {
    openFirstNeighborhood();
    enter(1);
    app::ShownLot& lot = *game->shownLot;
    ASSERT_TRUE(lot.skirtSource);
    const std::uint32_t firstKey = lot.shownMarginKey;
    ASSERT_EQ(lot.builtMargins.count(firstKey), 1u);
    const auto first = lot.builtMargins.at(firstKey);
    EXPECT_EQ(first.firstInstance, 0u);
    const std::size_t before = game->scene.instances.size();
    const int margin = static_cast<int>(firstKey / 2) + 2;
    const std::uint32_t key = 2 * static_cast<std::uint32_t>(margin) + (firstKey % 2);
    game->lotView.skirtSizeIncrease = margin;
    lot.showMargin(margin);
    ASSERT_TRUE(lot.surroundingsJob.valid());
    lot.showMargin(margin + 1); // one job at a time: the wanted ring is asked for when it is taken
    ASSERT_TRUE(until([&] { return lot.builtMargins.size() == 2; }));
    const auto& ring = lot.builtMargins.at(key);
    EXPECT_EQ(ring.firstInstance, before);
    EXPECT_GT(ring.instanceCount, 0u);
    EXPECT_EQ(game->scene.instances.size(), before + ring.instanceCount);
    EXPECT_EQ(lot.shownMarginKey, key);
    EXPECT_NE(recentLog().find(fmt::format("lot view: the ground {} tiles around the lot built", margin)),
              std::string::npos);
    EXPECT_FALSE(lot.surroundingsJob.valid()) << "the wanted ring is the one built";
    game->frame();
    ASSERT_GE(lot.shownInstances.size(), before + ring.instanceCount);
    for (std::uint64_t i = 0; i < first.instanceCount; ++i) EXPECT_EQ(lot.shownInstances[i], 0) << i;

    game->lotView.skirtSizeIncrease = static_cast<int>(firstKey / 2);
    lot.showMargin(static_cast<int>(firstKey / 2));
    EXPECT_EQ(lot.shownMarginKey, firstKey);
    EXPECT_FALSE(lot.surroundingsJob.valid()) << "a built ring needs no job";
    game->frame();
    for (std::uint64_t i = ring.firstInstance; i < ring.firstInstance + ring.instanceCount; ++i)
        EXPECT_EQ(lot.shownInstances[i], 0) << i;
}

// The lot interface's actions that hold the lot, switch the walls and take the options.
TEST_F(GameTest, LotActionsHoldTheLotSwitchWallsAndTakeTheGameOptions) {
    openFirstNeighborhood();
    enter(1);
    auto& life = *game->shownLot->lotLife;
    life.setPaused(false);
    game->lotAction(app::LotUi::PausingTabOpened);
    EXPECT_TRUE(life.paused());
    game->lotAction(app::LotUi::PausingTabClosed);
    EXPECT_FALSE(life.paused()) << "the pause before the tab comes back";
    game->lotAction(app::LotUi::PausingTabClosed);
    EXPECT_FALSE(life.paused()) << "closed twice, nothing to restore";

    game->lotUi.wallView = 1;
    game->lotAction(app::LotUi::WallViewChosen);
    EXPECT_EQ(game->storeys.walls(), 1);

    auto& word = life.simulation().gameOptionWord;
    word = 7;
    game->gameOptions.setSimulationOption(true);
    game->lotAction(app::LotUi::GameOptionsChanged);
    EXPECT_EQ(word, 7) << "without a click on the free-will pair the word stays";
    game->gameOptions.freeWillChange = false;
    game->lotAction(app::LotUi::GameOptionsChanged);
    EXPECT_EQ(word, 0);
    EXPECT_FALSE(game->gameOptions.freeWillChange) << "the change is taken once";
    game->gameOptions.freeWillChange = true;
    game->lotAction(app::LotUi::GameOptionsChanged);
    EXPECT_EQ(word, 1);

    // The hand's changes alone make leaving ask to save.
    game->shownLot->lotChanged = false;
    game->shownLot->buyHand.lotChanged = true;
    game->lotAction(app::LotUi::GoToNeighborhood);
    EXPECT_TRUE(game->onLot);
    ASSERT_TRUE(game->messageBox.isOpen());
    EXPECT_EQ(game->messageBox.buttonIds.size(), 3u) << "save, leave, stay";
}

} // namespace
} // namespace game_test

#include "app/lot/lot_life.hpp"
#include "render/renderer_state.hpp"

namespace game_test {
namespace {

// The graphics choices at start: both panel copies agree and learn the window, the UI scale and
// the sample limit; realistic water draws ponds and sea pool-style; the renderer takes the rest.
TEST_F(GameTest, TheGraphicsChoicesReachBothPanelsTheSwitchesAndTheRenderer) {
    auto* state = dynamic_cast<ts2::render::RendererState*>(renderer.get());
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(game->poolStyleSea) << "the defaults draw plain water";
    EXPECT_FLOAT_EQ(state->terrainDetail, 0.0f);
    struct Case {
        std::int32_t detail;
        float expected;
    };
    for (const Case c : {Case{1, 9.0f}, Case{2, 6.5f}, Case{3, 0.0f}, Case{0, 0.0f}}) {
        auto& choices = game->lotUi.graphicsOptions.displayChoices;
        choices.realisticWater = choices.realisticSky = true;
        choices.terrainDetail = c.detail;
        game->applyStartGraphics();
        EXPECT_FLOAT_EQ(state->terrainDetail, c.expected) << c.detail;
    }
    EXPECT_TRUE(game->poolStylePonds && game->poolStyleSea && game->realisticSky);
    const auto& hood = game->neighborhoodUi.graphicsOptions;
    EXPECT_TRUE(hood.displayChoices.realisticWater) << "the neighborhood's copy follows";
    const std::array<const app::GraphicsOptionsPanel*, 2> panels{&game->lotUi.graphicsOptions, &hood};
    for (const auto* panel : panels) {
        EXPECT_EQ(panel->displayChoices.width, 800);
        EXPECT_EQ(panel->displayChoices.height, 600);
        EXPECT_EQ(panel->displayChoices.uiScale, 100);
        EXPECT_EQ(panel->largestSmoothEdges, std::max(renderer->capabilities().maxSamples, 1));
    }
}

} // namespace
} // namespace game_test

namespace game_test {
namespace {

// A lot's tip sits over its centre, 2 below its ground, in UI units.
TEST_F(GameTest, ALotsScreenPointIsItsCentreSeenByTheOrbit) {
    game->neighborhood.lotRects = {{3, 10, 20, 30, 40, 7}};
    game->orbit.target = {20, 30, 5};
    EXPECT_FALSE(game->lotScreenPoint(4)) << "not in the list";
    struct Case {
        float scale;
        std::array<int, 2> expected;
    };
    for (const Case c : {Case{1, {400, 300}}, Case{2, {200, 150}}}) {
        game->uiScale = c.scale;
        const auto point = game->lotScreenPoint(3);
        ASSERT_TRUE(point);
        EXPECT_NEAR((*point)[0], c.expected[0], 1) << c.scale;
        EXPECT_NEAR((*point)[1], c.expected[1], 1) << c.scale;
    }
    game->uiScale = 1;
}

// Ceilings flip with their log line; a Sim without a body can't be followed, and following the
// followed Sim again stops.
TEST_F(GameTest, CeilingsToggleAndFollowingStopsOnTheFollowedSim) {
    openFirstNeighborhood();
    enter(1);
    const bool before = game->storeys.ceilings;
    game->lotAction(app::LotUi::ToggleCeilings);
    EXPECT_NE(game->storeys.ceilings, before);
    EXPECT_NE(recentLog().find(before ? "view: ceilings off" : "view: ceilings on"), std::string::npos);
    game->lotAction(app::LotUi::ToggleCeilings);
    EXPECT_EQ(game->storeys.ceilings, before);

    game->lotUi.chosenSim = 999;
    game->lotAction(app::LotUi::FollowSim);
    EXPECT_FALSE(game->orbit.follow) << "no such Sim to centre on";
    EXPECT_EQ(game->shownLot->followedSim, 0);
    game->shownLot->followedSim = 999;
    game->orbit.follow = [] { return std::optional<std::array<float, 3>>(); };
    game->lotAction(app::LotUi::FollowSim);
    EXPECT_FALSE(game->orbit.follow);
    EXPECT_EQ(game->shownLot->followedSim, 0);
}

} // namespace
} // namespace game_test

namespace game_test {
namespace {

// What a save says when it can't be made; nothing is written then.
TEST_F(GameTest, ASaveThatCantBeMadeSaysWhy) {
    std::string after = "unset";
    game->requestSave([&](const std::string& text) { after = text; });
    game->frame();
    game->frame();
    EXPECT_EQ(after, "not on a lot");
    openFirstNeighborhood();
    enter(1);
    const fs::path neighborhoodPackage =
        game->neighborhoodFile / (app::folderName(game->neighborhoodFile) + "_Neighborhood.package");
    struct Case {
        const char* expected;
        std::function<void()> spoil, mend;
    };
    const fs::path aside = save / "aside";
    const std::vector<Case> cases = {
        {"the save folder is not held by this game", [&] { options.saveFolder = nullptr; },
         [&] { options.saveFolder = &*claim; }},
        {"the lot's package could not be read: could not open N001_Lot1.package to read it",
         [&] { fs::rename(game->lotPackage, aside); }, [&] { fs::rename(aside, game->lotPackage); }},
        {"the neighborhood's package could not be read", [&] { fs::rename(neighborhoodPackage, aside); },
         [&] { fs::rename(aside, neighborhoodPackage); }},
    };
    for (const auto& c : cases) {
        game->shownLot->lotChanged = true;
        c.spoil();
        EXPECT_EQ(game->saveLot(), c.expected);
        c.mend();
        EXPECT_TRUE(game->shownLot->lotChanged) << c.expected << ": still unsaved";
    }
    EXPECT_EQ(game->saveLot(), "");
    EXPECT_FALSE(game->shownLot->lotChanged);
}

} // namespace
} // namespace game_test

namespace game_test {
namespace {

// Leaving hands the lot's daylight and TV stations to the job that destroys the lot and brings
// the neighborhood's panels back.
TEST_F(GameTest, LeavingTakesTheLotsLightAndStationsAway) {
    openFirstNeighborhood();
    enter(1);
    EXPECT_FALSE(game->neighborhoodUi.hiddenWindows.empty());
    EXPECT_TRUE(game->shownLot->lotDaylight);
    EXPECT_TRUE(game->shownLot->tvStations);
    game->lotAction(app::LotUi::GoToNeighborhood);
    EXPECT_FALSE(game->shownLot && game->shownLot->lotDaylight);
    EXPECT_FALSE(game->shownLot && game->shownLot->tvStations);
    EXPECT_FALSE(game->shownLot) << "the skirt's source goes with the lot";
    EXPECT_TRUE(game->neighborhoodUi.hiddenWindows.empty());
    ASSERT_TRUE(game->lotDisposal.valid());
    game->lotDisposal.wait();
}

} // namespace
} // namespace game_test

namespace game_test {
namespace {

// The neighbors' imposters in the shown ring fade when they stand between the eye and the lot, and
// take their full look back with the eye above the lot or without a fade distance; props without
// a rectangle never fade.
TEST_F(GameTest, ImpostersBetweenTheEyeAndTheLotFadeAndComeBackWithoutAFadeDistance) {
    openFirstNeighborhood();
    enter(1);
    app::ShownLot& lot = *game->shownLot;
    ASSERT_TRUE(lot.skirtSource);
    game->frame();
    const auto& margin = lot.builtMargins.at(lot.shownMarginKey);
    ASSERT_EQ(margin.fades.size(), margin.groundInstanceCount) << "made on the first frame";
    for (const auto& fade : margin.fades) EXPECT_FALSE(fade.candidate) << "the neighborhood's props have no rectangle";
    ASSERT_TRUE(margin.lotBoxes);
    ASSERT_FALSE(margin.lotBoxes->empty()) << "the sample's ring holds a neighbor's imposter";
    const auto& [neighbor, box] = *margin.lotBoxes->begin();
    EXPECT_NE(neighbor, 1u) << "not the entered lot's own";
    std::array<float, 3> eye{};
    for (std::size_t c = 0; c < 3; ++c) eye[c] = (box.min[c] + box.max[c]) / 2;
    game->lotView.propFadeDistanceSquared = 1e9f;
    lot.fadeInstances(eye);
    ASSERT_EQ(lot.imposterFades.count(neighbor), 1u);
    EXPECT_LT(lot.imposterFades.at(neighbor), 1.0f);
    const std::array<float, 3> above{game->scene.lotSize[0] / 2, game->scene.lotSize[1] / 2, 100};
    lot.fadeInstances(above);
    EXPECT_TRUE(lot.imposterFades.empty()) << "the eye above the lot";
    lot.fadeInstances(eye);
    game->lotView.propFadeDistanceSquared = 0;
    lot.fadeInstances(eye);
    EXPECT_TRUE(lot.imposterFades.empty());
    game->lotView.propFadeDistanceSquared = 1e9f;
    lot.fadeInstances(eye);
    ASSERT_FALSE(lot.imposterFades.empty());
    lot.clearImposterFades();
    EXPECT_TRUE(lot.imposterFades.empty());
}

} // namespace
} // namespace game_test
