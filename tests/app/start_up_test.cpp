// The save folder's check and claim, the damage report, the Downloads index name and the box.

#include "app/start_up.hpp"

#include "report/scripted_dialogs.hpp"
#include "support/temp_folder.hpp"

#include "formats/resource_key.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using ts2::test::TempFolder;

// The refusal texts give the folder a paragraph of its own, so the path is compared with a blank
// line on either side. A change of that layout in the app needs a change here only.
std::string shown(const fs::path& p) { return "\n\n" + p.string() + "\n\n"; }

TEST(CheckSaveFolder, ClaimsANewFolderBesideItsParent) {
    TempFolder t;
    fs::create_directories(t / "install");
    const fs::path folder = t.path() / "deep" / "Saves";
    std::optional<ts2::paths::SaveFolder> claim;
    EXPECT_EQ(app::checkSaveFolder(t / "install", folder, claim), "");
    // The claim is an optional filled in by the check: an empty text alone does not show that the
    // lock is really held, so both are tested.
    ASSERT_TRUE(claim && claim->held);
    // The lock lies beside the save folder, under the folder's name plus an ending. Its parent
    // "deep" did not exist before the check, so claiming has to make the parents.
    EXPECT_TRUE(fs::exists(t.path() / "deep" / "Saves.orvane-lock"));
    EXPECT_FALSE(fs::exists(folder)) << "the filling makes the folder itself";

    std::optional<ts2::paths::SaveFolder> second;
    // The first claim is still alive here, so even a second try from the same process is refused.
    EXPECT_EQ(app::checkSaveFolder(t / "install", folder, second),
              "Another Orvane is already playing with this save folder:" + shown(folder) +
                  "Close it first, or choose another save folder.");
    // The lock file lives as long as the claim object. Resetting the optional removes the file,
    // and the same folder can then be claimed again.
    claim.reset();
    EXPECT_FALSE(fs::exists(t.path() / "deep" / "Saves.orvane-lock"));
    EXPECT_EQ(app::checkSaveFolder(t / "install", folder, second), "");
}

TEST(CheckSaveFolder, RefusalTexts) {
    TempFolder t;
    fs::create_directories(t / "install");
    const std::string tail = "\n\nChoose another save folder, one in your Documents for example.";
    {
        // Four bytes of content mark the file as somebody's own. The empty lock file further down
        // is taken over instead, so the content decides between the two.
        std::ofstream(t / "Mine.orvane-lock") << "keep";
        std::optional<ts2::paths::SaveFolder> claim;
        EXPECT_EQ(app::checkSaveFolder(t / "install", t / "Mine", claim),
                  "Orvane can't use this save folder:" + shown(t / "Mine") +
                      "A file of yours has the name Orvane uses for its lock file, so it was left alone." + tail);
        // Still four bytes: the refusal neither emptied nor replaced the file.
        EXPECT_EQ(fs::file_size(t / "Mine.orvane-lock"), 4u);
    }
    {
        // A folder bearing the lock file's name, which gets a text of its own.
        fs::create_directories(t / "Blocked.orvane-lock");
        std::optional<ts2::paths::SaveFolder> claim;
        EXPECT_EQ(app::checkSaveFolder(t / "install", t / "Blocked", claim),
                  "Orvane can't use this save folder:" + shown(t / "Blocked") +
                      "Something other than a file is in the way of its lock file." + tail);
    }
    {
        std::optional<ts2::paths::SaveFolder> claim;
        const fs::path inside = t.path() / "install" / "saves";
        EXPECT_EQ(app::checkSaveFolder(t / "install", inside, claim),
                  "Orvane can't use this save folder:" + shown(inside) +
                      "It is inside the game's install, or holds it. Saves are kept apart from the install." + tail);
        EXPECT_FALSE(claim);
        // The place is judged before anything is claimed, so a refused folder leaves no lock file
        // inside the install.
        EXPECT_FALSE(fs::exists(t.path() / "install" / "saves.orvane-lock"));
    }
    {
        // An empty lock file left by a program that died is taken over.
        std::ofstream(t / "Left.orvane-lock").close();
        std::optional<ts2::paths::SaveFolder> claim;
        EXPECT_EQ(app::checkSaveFolder(t / "install", t / "Left", claim), "");
        EXPECT_TRUE(claim->held);
    }
}

TEST(DamageScan, ReportsOnceWithFiveExamples) {
    // The state is handed in and filled by the test, so the report can be checked without waiting
    // for a scan.
    auto state = std::make_shared<app::DamageScan::State>();
    app::DamageScan scan("/games/ts2", state);
    // As long as the examples have no value the scan counts as still running, and the report stays
    // empty.
    EXPECT_EQ(scan.report(), "") << "not finished";
    {
        std::lock_guard lock(state->mutex);
        // The count may be larger than the list: seven files are reported with five examples, each
        // shown relative to the install.
        state->count = 7;
        state->examples =
            std::vector<fs::path>{"/games/ts2/a/1.package", "/games/ts2/a/2.package", "/games/ts2/b/3.package",
                                  "/games/ts2/4.package", "/games/ts2/c/d/5.package"};
    }
    EXPECT_EQ(scan.report(),
              "7 of the game's files are damaged or incomplete, for example:\n\na/1.package\na/2.package\n"
              "b/3.package\n4.package\nc/d/5.package\n\nRepair or reinstall the game, then start Orvane again. "
              "Orvane goes on now, but some of the game may be missing.");
    // A finished report is given once. Whoever asks must keep the text, as the next call returns
    // an empty one.
    EXPECT_EQ(scan.report(), "");

    auto clean = std::make_shared<app::DamageScan::State>();
    // A list that exists but is empty means finished with nothing found, unlike a list without a
    // value.
    clean->examples.emplace();
    app::DamageScan none("/games/ts2", clean);
    EXPECT_EQ(none.report(), "");
}

TEST(DamageScan, FindsDamagedPackagesOnItsThread) {
    TempFolder t;
    // A package begins with these four letters; here the file ends right after them, so the rest
    // of its header is missing.
    std::ofstream(t / "cut.package") << "DBPF";
    app::DamageScan scan(t.path());
    std::string text;
    // Waits up to 500 times 10 ms, about five seconds, and stops at the first text because a later
    // call would give an empty one.
    for (int i = 0; i < 500 && text.empty(); ++i) {
        text = scan.report();
        if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Searching backwards from position 0 can match only at the start, so this compares the
    // beginning and leaves the closing advice open.
    EXPECT_EQ(text.rfind("1 of the game's files are damaged or incomplete, for example:\n\ncut.package\n\n", 0), 0u)
        << text;
}

TEST(DownloadsIndex, NamedByTheHashOfTheNormalizedPath) {
    // A trailing slash and a detour through "x/.." both come down to /home/p/Saves, so one
    // Downloads folder keeps one index however its path is written.
    const fs::path a = app::downloadsIndexPath("/prefs", "/home/p/Saves/");
    const fs::path b = app::downloadsIndexPath("/prefs", "/home/p/x/../Saves");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, fs::path("/prefs") /
                     ("downloads-" + std::to_string(ts2::dbpf::instanceOfName("/home/p/Saves")) + ".index"));
    EXPECT_NE(a, app::downloadsIndexPath("/prefs", "/home/p/Other"));
    // Without a preferences folder there is no place for an index, which the empty path tells the
    // caller.
    EXPECT_TRUE(app::downloadsIndexPath("", "/home/p/Saves").empty());
}

TEST(MessageBox, GoesThroughTheDialogs) {
    ts2::test::ScriptedDialogs dialogs;
    dialogs.answers = {0};
    app::showMessageBox(dialogs, 2, "Orvane had to close.", nullptr);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Orvane had to close.");
}

// An empty text for a path that does not exist: the report raises no complaint of its own here.
TEST(InstallReport, MissingInstallGoesOn) { EXPECT_EQ(app::reportInstall("/nonexistent/orvane/install"), ""); }

} // namespace
