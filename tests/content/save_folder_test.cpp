/*
 * Checks the rules for choosing a save folder and the claim that keeps two games out of the same
 * one. The path checks come first: which places are refused and with which text, which count as
 * system folders or as the game's own, and what state a folder is in. The last test makes
 * SaveFolder objects, which run those checks and then hold a lock file beside the folder for as
 * long as they live. Links, letter case and trailing characters are varied throughout, since one
 * folder can be written in many ways.
 */
#include "content/save_folder.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using namespace ts2::paths;

// These texts are compared word for word, so a change of wording in the program has to be made
// here too.
const std::string kNoFolder = "The path doesn't name a folder.";
const std::string kSystem = "It is a system folder, and Orvane never keeps saves in one.";
const std::string kInstall = "It is inside the game's install, or holds it. Saves are kept apart from the install.";
const std::string kWork = "Its name ends like the folders Orvane makes for itself while it works.";

TEST(SaveFolderChecks, ProblemsInTheirOrder) {
    ts2::test::TempFolder t;
    const fs::path install = t.path() / "Games" / "The Sims 2";
    fs::create_directories(install);
    fs::create_directory_symlink(t.path() / "Games", t.path() / "GamesLink");

    EXPECT_EQ(saveFolderProblem("/", install), kNoFolder);
    EXPECT_EQ(saveFolderProblem("", install), kNoFolder);
    EXPECT_EQ(saveFolderProblem("/usr/share/Saves", install), kSystem);
    // The path is resolved to /etc before it is judged; compared as written, it would seem to lie
    // below /var.
    EXPECT_EQ(saveFolderProblem("/var/../etc", install), kSystem);
    EXPECT_EQ(saveFolderProblem(install, install), kInstall);
    EXPECT_EQ(saveFolderProblem(install / "Saves", install), kInstall);
    EXPECT_EQ(saveFolderProblem(t.path() / "games", install), kInstall); // holds it, by name key
    EXPECT_EQ(saveFolderProblem(t.path() / "GamesLink" / "The Sims 2" / "x", install), kInstall); // through a link
    // Neither capitals nor a trailing dot may hide the ending.
    EXPECT_EQ(saveFolderProblem(t.path() / "Saves.ORVANE-OLD.", install), kWork);
    EXPECT_EQ(saveFolderProblem(t.path() / "Saves", install), std::nullopt);

    EXPECT_EQ(normalize("/a/b/../c/"), "/a/c");
    EXPECT_TRUE(hasWorkSuffix("x.orvane-journal"));
    // The ending counts only at the very end of the name.
    EXPECT_FALSE(hasWorkSuffix("x.orvane-journal.txt"));
}

TEST(SaveFolderChecks, TheUsersPlacesBelowSystemFoldersAreNotSystemFolders) {
    const char* old = std::getenv("HOME");
    // Copied before setenv, which may overwrite what getenv's pointer refers to.
    const std::string saved = old ? old : "";
    ::setenv("HOME", "/var/home/tester", 1);
    EXPECT_FALSE(isSystemFolder("/var/home/tester/Documents/EA Games/Saves"));
    // Drives plugged in by the user appear below /run/media, so that part is exempt while the rest
    // of /run isn't.
    EXPECT_FALSE(isSystemFolder("/run/media/tester/USB/Saves"));
    EXPECT_TRUE(isSystemFolder("/var/lib/Saves"));
    EXPECT_TRUE(isSystemFolder("/run/user/1000/Saves"));
    ::setenv("HOME", "/var", 1); // a home that is a system folder exempts nothing
    EXPECT_TRUE(isSystemFolder("/var/lib/Saves"));
    if (old) ::setenv("HOME", saved.c_str(), 1);
    else ::unsetenv("HOME");
}

TEST(SaveFolderChecks, TheGamesOwnSaveFolders) {
    ts2::test::TempFolder t;
    const std::vector<std::string> names{"The Sims 2", "The Sims 2 Legacy", "The Sims 2 Orv - Mine"};
    const fs::path ea = t.path() / "EA GAMES";
    // Not in the list, yet it counts: a Sims name directly in EA GAMES is enough. A name with "Orv
    // - " must be listed, so Other is refused below and Mine is accepted.
    EXPECT_TRUE(isGameSaveFolder(ea / "The Sims 3", names));
    EXPECT_TRUE(isGameSaveFolder(ea / "the sims 2 ultimate collection", names));
    EXPECT_FALSE(isGameSaveFolder(ea / "The Sims 2 Orv - Other", names));
    EXPECT_TRUE(isGameSaveFolder(ea / "The Sims 2 Orv - Mine", names));
    EXPECT_FALSE(isGameSaveFolder(t.path() / "Other" / "The Sims 2", names));
    EXPECT_FALSE(isGameSaveFolder(ea / "The Sim", names));
    // A link whose canonical form lies directly in EA Games.
    fs::create_directories(ea / "The Sims 2");
    fs::create_directory_symlink(ea / "The Sims 2", t.path() / "Mine");
    EXPECT_TRUE(isGameSaveFolder(t.path() / "Mine", names));
    // The root has no folder name to judge and counts as the game's, which is the cautious answer.
    EXPECT_TRUE(isGameSaveFolder("/", names));
}

TEST(SaveFolderChecks, FolderStatesAndNeighborhoods) {
    ts2::test::TempFolder t;
    const fs::path empty = t.path() / "empty";
    const fs::path full = t.path() / "full";
    fs::create_directories(empty);
    fs::create_directories(full);
    ts2::test::writeFile(full / "userProps.xml", {});
    fs::create_directory_symlink(full, t.path() / "link");
    fs::create_symlink(t.path() / "missing", t.path() / "broken");
    // 0 is missing or empty, 1 a folder with something in it, 2 a link to a folder, and 3 anything
    // else, such as a file or a link that leads nowhere.
    EXPECT_EQ(folderState(t.path() / "missing"), 0);
    EXPECT_EQ(folderState(empty), 0);
    EXPECT_EQ(folderState(full), 1);
    EXPECT_EQ(folderState(t.path() / "link"), 2);
    EXPECT_EQ(folderState(full / "userProps.xml"), 3);
    EXPECT_EQ(folderState(t.path() / "broken"), 3);

    EXPECT_TRUE(hasNoNeighborhoods(full));
    // An empty save folder gives false, because it is due for the full set-up and not for
    // neighborhoods alone.
    EXPECT_FALSE(hasNoNeighborhoods(empty));
    fs::create_directories(full / "NEIGHBORHOODS");
    EXPECT_TRUE(hasNoNeighborhoods(full));
    ts2::test::writeFile(full / "NEIGHBORHOODS" / "x", {});
    EXPECT_FALSE(hasNoNeighborhoods(full));
    fs::remove_all(full / "NEIGHBORHOODS");
    // A link counts as neighborhoods being there even though its target is empty, so it won't be
    // replaced.
    fs::create_directory_symlink(empty, full / "Neighborhoods");
    EXPECT_FALSE(hasNoNeighborhoods(full));
}

TEST(SaveFolderClaim, LockFileBesideTheFolder) {
    ts2::test::TempFolder t;
    const fs::path saves = t.path() / "My Saves";
    fs::create_directories(saves);
    const fs::path lockPath = t.path() / "My Saves.orvane-lock";
    EXPECT_EQ(lockFilePath(saves), lockPath);
    {
        // Joining an empty name adds a trailing slash, which the claim must drop; otherwise the
        // lock file's name would come out differently.
        SaveFolder claim(saves / "");
        EXPECT_EQ(claim.folder, saves);
        EXPECT_TRUE(claim.held);
        EXPECT_TRUE(claim.problem.empty());
        EXPECT_TRUE(fs::exists(lockPath));

        // A folder in use is told by inUse alone, and problem stays empty.
        SaveFolder second(saves);
        EXPECT_TRUE(second.inUse);
        EXPECT_FALSE(second.held);
        EXPECT_TRUE(second.problem.empty());
    }
    // The claim has ended with its block and must have removed its lock file.
    EXPECT_FALSE(fs::exists(lockPath));

    ts2::test::writeFile(lockPath, {}); // left behind: reused
    // A temporary claim, released at the end of the statement, so the file can be replaced below.
    EXPECT_TRUE(SaveFolder(saves).held);

    // A single byte makes the file someone's own: an empty leftover is reused, but this one must
    // keep its content.
    ts2::test::writeFile(lockPath, std::vector<std::byte>{std::byte{'k'}});
    SaveFolder foreign(saves);
    EXPECT_FALSE(foreign.held);
    EXPECT_EQ(foreign.problem, "A file of yours has the name Orvane uses for its lock file, so it was left alone.");
    EXPECT_EQ(fs::file_size(lockPath), 1u);

    fs::remove(lockPath);
    fs::create_directory(lockPath);
    EXPECT_EQ(SaveFolder(saves).problem, "Something other than a file is in the way of its lock file.");

    EXPECT_EQ(SaveFolder("/").problem, kNoFolder);
    EXPECT_EQ(SaveFolder("/usr/lib/saves").problem, kSystem);
    // The lock file would go into a parent folder that doesn't exist. The text ends with the
    // system's reason, so just its beginning is compared.
    const SaveFolder unmade(t.path() / "missing" / "Saves");
    EXPECT_TRUE(
        unmade.problem.starts_with("Its lock file, which keeps two games from saving to it at once, can't be made: "))
        << unmade.problem;
}

} // namespace
