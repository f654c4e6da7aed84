// The game-mode sequence with a stand-in run of the game: what the run sees and what is left.

#include "app/start_up.hpp"

#include "diagnostics/log.hpp"
#include "platform/platform_window.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The buffer starts at the log's full size because `copyRecentLines` writes into memory it is
// given. The count it returns then cuts off the unused zero bytes, so a failed check prints only
// log text.
std::string recentLog() {
    std::string buffer(ts2::log::kRecentLinesBufferSize, '\0');
    buffer.resize(ts2::log::copyRecentLines(buffer.data(), buffer.size()));
    return buffer;
}

void put(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).close();
}

class StartGame : public ::testing::Test {
protected:
    // The variables must be in place before `startGame` runs. The two folders point into `temp`,
    // so a Wine prefix or data folder of the machine itself stays out of the test.
    void SetUp() override {
        ::setenv("SDL_VIDEO_DRIVER", "dummy", 1);
        ::setenv("WINEPREFIX", (temp / "prefix").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (temp / "share").c_str(), 1);
        // These two empty files are what make two products: the run test expects "2 products in "
        // and the mask 0x1003 in the log from them. Another product here would change both texts.
        put(temp / "install" / "The Sims 2" / "TSData" / "Res" / "Objects" / "objects.package");
        put(temp / "install" / "The Sims 2 University" / "TSData" / "Res" / "Objects" / "objects.package");
    }
    void TearDown() override {
        ::unsetenv("WINEPREFIX");
        ::unsetenv("XDG_DATA_HOME");
    }
    ts2::test::TempFolder temp;
};

TEST_F(StartGame, RunsTheGameWithTheHeldFolderAndReleasesIt) {
    app::MenuOptions options;
    options.user = temp / "saves" / "Game";
    options.shot = temp / "x.png";
    // The lock file lies beside the save folder, not in it: `Game` is claimed by
    // `Game.orvane-lock`.
    const fs::path lock = temp / "saves" / "Game.orvane-lock";
    bool sawLock = false;
    const int code =
        app::startGame(temp / "install", options, [&](const fs::path&, const fs::path& shaders, app::MenuOptions& o) {
            EXPECT_EQ(shaders.filename(), "shaders");
            EXPECT_TRUE(o.saveFolder && o.saveFolder->held);
            EXPECT_TRUE(o.damageReport);
            // This has to be read inside the run, as the lock is gone once `startGame` returns.
            sawLock = fs::exists(lock);
            return 7;
        });
    EXPECT_EQ(code, 7) << "the game's result is the exit code";
    EXPECT_TRUE(sawLock);
    EXPECT_FALSE(fs::exists(lock)) << "the claim is released after the run";
    const std::string log = recentLog();
    EXPECT_NE(log.find("2 products in "), std::string::npos) << log;
    EXPECT_NE(log.find("The Sims 2 (The Sims 2), University (The Sims 2 University) (installed mask 0x1003)"),
              std::string::npos)
        << log;
}

TEST_F(StartGame, AnErrorOfTheGameEndsWithOne) {
    app::MenuOptions options;
    options.user = temp / "saves" / "Game";
    options.shot = temp / "x.png";
    const int code =
        app::startGame(temp / "install", options, [](const fs::path&, const fs::path&, app::MenuOptions&) -> int {
            throw std::runtime_error("the lot fell over");
        });
    EXPECT_EQ(code, 1);
    EXPECT_NE(recentLog().find("error: the lot fell over"), std::string::npos);
    // The claim must also be released when the run ends by an exception.
    EXPECT_FALSE(fs::exists(temp / "saves" / "Game.orvane-lock"));
}

} // namespace
