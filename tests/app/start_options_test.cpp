// The game's and the lot viewer's command lines.

#include "app/start_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app::MenuOptions;
using app::ViewerOptions;

// An argument list as main gets it: program, install, mode, then the given arguments.
struct Args {
    explicit Args(std::vector<std::string> rest, std::string mode = "--menu") : text{"orvane", "I", std::move(mode)} {
        text.insert(text.end(), rest.begin(), rest.end());
        for (auto& t : text) ptrs.push_back(t.data());
        ptrs.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(text.size()); }
    char** argv() { return ptrs.data(); }
    std::vector<std::string> text;
    std::vector<char*> ptrs;
};

MenuOptions menu(std::vector<std::string> rest) {
    Args a(std::move(rest));
    return app::readMenuOptions(a.argc(), a.argv());
}

TEST(MenuOptions, DefaultsWithoutArguments) {
    const MenuOptions o = menu({});
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 800);
    EXPECT_FALSE(o.sizeGiven);
    EXPECT_EQ(o.uiScale, 100);
    EXPECT_TRUE(o.bumps);
    EXPECT_EQ(o.lot, 0);
    EXPECT_EQ(o.preview, -1);
    EXPECT_TRUE(o.shot.empty());
    EXPECT_EQ(o.renderer, ts2::render::RendererKind::SdlGpu);
    EXPECT_EQ(o.saveFolder, nullptr);
}

TEST(MenuOptions, ValuesAndPassedOverArguments) {
    struct Case {
        std::vector<std::string> args;
        std::function<bool(const MenuOptions&)> check;
    };
    const std::vector<Case> cases = {
        {{"--size", "640", "480"}, [](auto& o) { return o.sizeGiven && o.width == 640 && o.height == 480; }},
        {{"--size", "640"}, [](auto& o) { return !o.sizeGiven && o.width == 1280; }},
        {{"--shot"}, [](auto& o) { return o.shot.empty(); }},
        {{"--shot", "a.png", "--lot", "3"}, [](auto& o) { return o.shot == "a.png" && o.lot == 3; }},
        {{"--ui-scale", "120"}, [](auto& o) { return o.uiScale == 100 && !o.uiScaleGiven; }},
        {{"--ui-scale", "150"}, [](auto& o) { return o.uiScale == 150 && o.uiScaleGiven; }},
        {{"--bumps", "on"}, [](auto& o) { return o.bumps; }},
        {{"--bumps", "off", "--wall-bumps", "off"}, [](auto& o) { return !o.bumps && !o.wallBumps; }},
        {{"--bumps", "--mute"}, [](auto& o) { return o.bumps && o.mute; }},
        {{"--speed", "fast"}, [](auto& o) { return o.speed == 2; }},
        {{"--speed", "ultra"}, [](auto& o) { return o.speed == 4; }},
        {{"--speed", "high"}, [](auto& o) { return o.speed == 3; }},
        {{"--lot", " -2"}, [](auto& o) { return o.lot == -2; }},
        {{"--lot", "7x"}, [](auto& o) { return o.lot == 7; }},
        {{"--lot", "1", "--lot", "4"}, [](auto& o) { return o.lot == 4; }},
        {{"--seed", "4294967295"}, [](auto& o) { return o.seed == 4294967295u; }},
        {{"--view", "0.5", "1", "30"}, [](auto& o) { return o.view && (*o.view)[2] == 30.0f; }},
        {{"--choose", "12", "0"}, [](auto& o) { return o.choose == std::pair<int, int>(12, 0); }},
        {{"--play-sound", "tone_xa", "--no-audio"}, [](auto& o) { return o.playSound == "tone_xa" && o.noAudio; }},
        {{"--renderer", "sdlgpu"}, [](auto& o) { return o.renderer == ts2::render::RendererKind::SdlGpu; }},
        {{"--unknown", "--menu", "5"}, [](auto& o) { return o.lot == 0 && o.play == -1; }},
        {{"--mouse-at", "1", "0", "5", "6", "--save-lot"},
         [](auto& o) { return o.mouseEvents.size() == 1 && o.mouseEvents[0][3] == 6.0 && o.saveLot; }},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_TRUE(c.check(menu(c.args))) << line;
    }
}

TEST(MenuOptions, UiEventsKeepCommandLineOrder) {
    const MenuOptions o = menu({"--ui-hover", "5", "6", "--ui-click", "7", "8", "--ui-right-click", "1", "2"});
    ASSERT_EQ(o.uiEvents.size(), 3u);
    EXPECT_EQ(o.uiEvents[0].kind, 2);
    EXPECT_EQ(o.uiEvents[0].x, 5);
    EXPECT_EQ(o.uiEvents[1].kind, 0);
    EXPECT_EQ(o.uiEvents[1].y, 8);
    EXPECT_EQ(o.uiEvents[2].kind, 1);
}

TEST(MenuOptions, RefusedRendererAndBadValues) {
    try {
        menu({"--renderer", "gl2"});
        FAIL();
    } catch (const app::UnknownRenderer& e) {
        EXPECT_STREQ(e.what(), "Unknown renderer: use sdlgpu");
    }
    EXPECT_THROW(menu({"--renderer", "vulkan"}), app::UnknownRenderer);
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"--lot", "x"}, "orvane: --lot needs a whole number, not \"x\""},
        {{"--lot", "99999999999"}, "orvane: --lot needs a whole number, not \"99999999999\""},
        {{"--run", "soon"}, "orvane: --run needs a number, not \"soon\""},
        {{"--seed", "-"}, "orvane: --seed needs a whole number from 0 to 4294967295, not \"-\""},
        {{"--user", "\xff\xfe"}, "orvane: --user needs a path in UTF-8, not \"(a name that can't be shown)\""},
    };
    for (const auto& [args, text] : bad) {
        try {
            menu(args);
            ADD_FAILURE() << text;
        } catch (const app::OptionError& e) {
            EXPECT_EQ(e.what(), text);
        }
    }
}

std::optional<ViewerOptions> viewer(std::vector<std::string> rest) {
    Args a(std::move(rest), "lot.package");
    return app::readViewerOptions(a.argc(), a.argv());
}

TEST(ViewerOptions, ShotCameraRule) {
    auto o = viewer({"--shot", "p.png", "-0.785", "0.7", "30"});
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->shotCameraGiven);
    EXPECT_FLOAT_EQ(o->shotYaw, -0.785f);
    EXPECT_FLOAT_EQ(o->shotDistance, 30.0f);
    o = viewer({"--shot", "p.png", "--walls", "down", "--level", "2"});
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->shotCameraGiven);
    EXPECT_EQ(o->walls, 2);
    EXPECT_EQ(*o->shot, "p.png");
    EXPECT_FALSE(viewer({"--shot", "p.png", "1", "2"})) << "two values: the first is an unknown argument";
}

TEST(ViewerOptions, WrongCommandLines) {
    const std::vector<std::vector<std::string>> wrong = {
        {"--walls", "sideways"}, {"--roofs", "on"}, {"--bumps", "on"}, {"--level"},     {"--level", "x"},
        {"--nonsense"},          {"--size", "640"}, {"--clock", "7"},  {"--seed", "x"},
    };
    for (const auto& args : wrong) EXPECT_FALSE(viewer(args)) << args[0];
    Args two({}, "x");
    EXPECT_FALSE(app::readViewerOptions(2, two.argv()));
    EXPECT_THROW(viewer({"--renderer", "gl2"}), app::UnknownRenderer);
}

TEST(ViewerOptions, ClampsAndValues) {
    auto o = viewer({"--clock", "25", "70", "--bench", "200000", "--roofs", "off", "--size", "640", "480", "--target",
                     "1", "2", "3", "--light-state", "night", "--top-down"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->clockHour, 23);
    EXPECT_EQ(o->clockMinute, 59);
    EXPECT_EQ(o->bench, 100000);
    EXPECT_FALSE(o->roofs);
    EXPECT_EQ(o->width, 640);
    EXPECT_TRUE(o->targetGiven);
    EXPECT_FLOAT_EQ(o->target[2], 3.0f);
    EXPECT_EQ(o->lightState, "night");
    EXPECT_TRUE(o->topDown);
    o = viewer({"--bench", "-5"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->bench, 0);
}

} // namespace
