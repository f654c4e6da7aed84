// Found by name key: the cheat console's font among the user's fonts first, then in the Wine
// prefixes in their order; the save folder's music.

#include "app/game/folders.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "font";
}

TEST(CheatConsoleFont, UserFontsThenWinePrefixesInOrder) {
    ts2::test::TempFolder t;
    const fs::path user = t.path() / "fonts", first = t.path() / "first", second = t.path() / "second";
    fs::create_directories(user);
    fs::create_directories(first / "drive_c" / "windows" / "Fonts"); // the folder, without the file
    touch(second / "Drive_C" / "Windows" / "Fonts" / "LUCON.TTF");
    touch(t.path() / "third" / "drive_c" / "windows" / "Fonts" / "lucon.ttf");
    const std::vector<fs::path> prefixes = {t.path() / "missing", first, second, t.path() / "third"};

    EXPECT_EQ(app::cheatConsoleFont(user, prefixes), second / "Drive_C" / "Windows" / "Fonts" / "LUCON.TTF");
    EXPECT_EQ(app::cheatConsoleFont(fs::path(), {first}), fs::path());
    EXPECT_EQ(app::cheatConsoleFont(user, {}), fs::path());
    touch(user / "Lucon.ttf");
    EXPECT_EQ(app::cheatConsoleFont(user, prefixes), user / "Lucon.ttf");
}

TEST(MusicFolder, FoundByNameKeyElseTheUsualName) {
    ts2::test::TempFolder t;
    EXPECT_EQ(app::musicFolder(t.path()), t.path() / "Music");
    fs::create_directories(t.path() / "MUSIC");
    EXPECT_EQ(app::musicFolder(t.path()), t.path() / "MUSIC");
}

} // namespace
