// The stored window choices against the command line's: what the command line gave wins.

#include "app/game/graphics_options.hpp"
#include "app/start_options.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

namespace {

TEST(GraphicsOptions, SaveFoldersStoreNoChoicesYet) {
    ts2::test::TempFolder t;
    const app::GraphicsOptions read = app::readGraphicsOptions(t.path());
    EXPECT_EQ(read.width, 0);
    EXPECT_EQ(read.height, 0);
    EXPECT_FALSE(read.fullscreen);
    EXPECT_EQ(read.uiScale, 100);
}

TEST(GraphicsOptions, WindowChoiceLetsTheCommandLineWin) {
    struct Case {
        const char* what;
        bool scaleGiven, sizeGiven, fit;
        app::GraphicsOptions stored;
        int scale;
        bool fullscreen;
        std::optional<std::array<int, 2>> size;
    };
    const std::vector<Case> cases = {
        {"nothing stored", false, false, false, {}, 100, false, std::nullopt},
        {"stored scale", false, false, false, {0, 0, false, 150}, 150, false, std::nullopt},
        {"given scale wins", true, false, false, {0, 0, false, 150}, 125, false, std::nullopt},
        {"stored size", false, false, false, {1024, 768, false, 100}, 100, false, std::array<int, 2>{1024, 768}},
        {"given size wins", false, true, false, {1024, 768, false, 100}, 100, false, std::nullopt},
        {"fit screen wins", false, false, true, {1024, 768, false, 100}, 100, false, std::nullopt},
        {"fullscreen before size", false, true, false, {1024, 768, true, 100}, 100, true, std::nullopt},
        {"a size without height", false, false, false, {1024, 0, false, 100}, 100, false, std::nullopt},
    };
    for (const auto& c : cases) {
        app::MenuOptions options;
        options.uiScale = c.scaleGiven ? 125 : 100;
        options.uiScaleGiven = c.scaleGiven;
        options.sizeGiven = c.sizeGiven;
        options.fitScreen = c.fit;
        const app::WindowChoice choice = app::windowChoice(options, c.stored);
        EXPECT_EQ(choice.uiScale, c.scale) << c.what;
        EXPECT_EQ(choice.fullscreen, c.fullscreen) << c.what;
        EXPECT_EQ(choice.size, c.size) << c.what;
    }
}

} // namespace
