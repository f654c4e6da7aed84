/*
 * Checks the rules for what a click may do and for how bright the night is, with plain values and
 * no window or screen. The click rules are tables of cases run through a single function each, so
 * a new case needs just a new row. The lighting test builds its lights in memory and changes one
 * light at a time between its checks.
 */
#include "app/game/neighborhood_lighting.hpp"
#include "app/game/parts.hpp"
#include "app/widgets/window_clicks.hpp"

#include <gtest/gtest.h>

namespace {

using app::LeaveChoice;
using Action = app::NeighborhoodUi::Action;

TEST(WindowClicks, LeaveBoxButtonsConfirmAndSaveByTheBoxOffer) {
    struct Case {
        std::uint32_t button;
        bool offersSaving;
        std::optional<LeaveChoice> choice;
    };
    // The first flag of a choice is leaving, the second saving. Going on saves only if the box
    // offers it, and a button that isn't the box's gives no choice at all.
    const Case cases[] = {
        {app::kBoxCancel, false, LeaveChoice{false, false}},
        {app::kBoxCancel, true, LeaveChoice{false, false}},
        // Without anything to save, "without saving" leaves nothing: it only closes the box.
        {app::kBoxWithoutSaving, false, LeaveChoice{false, false}},
        {app::kBoxWithoutSaving, true, LeaveChoice{true, false}},
        {app::kBoxGoOn, false, LeaveChoice{true, false}},
        {app::kBoxGoOn, true, LeaveChoice{true, true}},
        {0xA210, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::leaveChoice(c.button, c.offersSaving), c.choice)
            << std::hex << c.button << " " << c.offersSaving;
}

TEST(WindowClicks, AnOrdinaryClickLogsItsIdInEightLowerCaseDigits) {
    EXPECT_EQ(app::clickedLine(0xA210), "clicked 0x0000a210");
    EXPECT_EQ(app::clickedLine(0xABCDEF12), "clicked 0xabcdef12");
}

TEST(WindowClicks, NeighborhoodActionsWaitForTheirJobs) {
    struct Case {
        Action action;
        app::ClickJobs jobs;
        bool runs;
    };
    // The main menu waits only for the first job, while entering a lot waits for each of the
    // three. Quitting, audio options and day or night run whatever is going on; None never runs.
    const Case cases[] = {
        {Action::None, {}, false},
        {Action::MainMenu, {}, true},
        {Action::MainMenu, {true, false, false}, false},
        {Action::MainMenu, {false, true, true}, true},
        {Action::EnterLot, {}, true},
        {Action::EnterLot, {true, false, false}, false}, // the earlier lot still builds: click again later
        {Action::EnterLot, {false, true, false}, false},
        {Action::EnterLot, {false, false, true}, false},
        {Action::QuitGame, {true, true, true}, true},
        {Action::AudioOptionsChanged, {true, true, true}, true},
        {Action::ToggleDayNight, {true, true, true}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::neighborhoodActionRuns(c.action, c.jobs), c.runs) << static_cast<int>(c.action);
}

// A light whose light map is one grey of 4 x 4 texels, tinted.
ts2::scene::TerrainLight greyLight(float tint) {
    ts2::scene::TerrainLight light;
    light.shading.lightMap.width = light.shading.lightMap.height = 4;
    // 4 x 4 texels of four bytes make 64. With all of them at 255, the tint alone decides the
    // brightness.
    light.shading.lightMap.pixels.assign(64, 255);
    light.shading.color = {tint, tint, tint};
    return light;
}

TEST(NeighborhoodLighting, NightBrightnessIsTheUsedLightOverTheDayLight) {
    app::NeighborhoodLighting lighting;
    lighting.day = greyLight(1);
    lighting.night = greyLight(0.25f);
    EXPECT_FLOAT_EQ(lighting.nightBrightness(), 1); // by day
    lighting.showsAtNight = true;
    EXPECT_NEAR(lighting.nightBrightness(), 0.25f, 0.01f);
    // Four times the day's light is held at 1.
    lighting.night = greyLight(4);
    EXPECT_FLOAT_EQ(lighting.nightBrightness(), 1); // never brighter than the day
    // A day luminance of 0 can't be divided by, so the result is 1.
    lighting.day = greyLight(0);
    EXPECT_FLOAT_EQ(lighting.nightBrightness(), 1); // a black day
    // Night shown without a night light uses the day.
    app::NeighborhoodLighting dayOnly;
    dayOnly.showsAtNight = true;
    EXPECT_EQ(&dayOnly.used(), &dayOnly.day);
    // Pure red gives just red's weight in the luminance sum.
    EXPECT_FLOAT_EQ(app::lightLuminance({1, 0, 0}), 0.299f);
}

} // namespace
