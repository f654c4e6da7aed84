/*
 * Builds a small install of two products in a temporary folder and checks what a new save folder
 * receives from it. The fixture writes the shipped files, setUp() claims the save folder and runs
 * the copy, and the tests then look at the files and at the result's done, problem, files and
 * bytes. A copy is put together in a work folder beside the save folder, with a mark file that
 * tells the program's own leftovers from a stranger's files, and is renamed into place at the end.
 * A run that isn't done but has no problem text had nothing to do, while a text means it was
 * refused or failed.
 */
#include "content/save_folder_setup.hpp"

#include "content/neighborhood.hpp"
#include "content/shipped_content.hpp"
#include "formats/package.hpp"
#include "formats/package_writer.hpp"
#include "support/package_builder.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace ts2;
using namespace ts2::content;

// Replaces a file that is already there. The stream is a temporary, so the file is written and
// closed when the statement ends.
void touch(const fs::path& path, std::string_view text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Writes a package with a single entry. Its instance number serves as a fingerprint: lots are
// renumbered on the way, and the instance still tells which shipped file a copy came from.
void writePackage(const fs::path& path, std::uint32_t instance) {
    dbpf::PackageImage image;
    image.put({0x856DDBAC, 0x1C0532FA, instance, 0}, test::bytesOf("picture " + std::to_string(instance)));
    fs::create_directories(path.parent_path());
    test::writeFile(path, image.toBytes());
}

// Reads four bytes, low byte first, by starting at the highest: the bytes 1, 0, 1, 0 give 0, 1,
// 256 and then 65537. at() throws when the file is too short, which fails the test instead of
// reading past the end.
std::uint32_t u32At(const fs::path& file, std::size_t offset) {
    const auto bytes = test::readFile(file);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint32_t>(bytes.at(offset + i));
    return v;
}

// Folders aren't listed, so an empty one has to be checked for separately. The sort is needed
// because a directory is walked in no fixed order, and a missing folder gives an empty list.
std::vector<std::string> filesBelow(const fs::path& folder) {
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (!e.is_directory()) out.push_back(e.path().lexically_relative(folder).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

// An install of the base game and University, each shipping user data, thumbnails and lots;
// the save folder "Mine" beside nothing yet.
class SaveFolderSetUp : public ::testing::Test {
protected:
    void SetUp() override {
        // The old value is copied into a string before setenv, which may overwrite what getenv's
        // pointer refers to. The prefix is pointed at a folder that doesn't exist, so a Wine
        // prefix set in the caller's environment can't affect the result.
        const char* old = std::getenv("WINEPREFIX");
        hadPrefix_ = old != nullptr;
        if (old) savedPrefix_ = old;
        ::setenv("WINEPREFIX", (t_.path() / "empty-prefix").c_str(), 1);

        touch(base / "TSData" / "Res" / "Objects" / "objects.package");
        touch(pack / "TSData" / "Res" / "Objects" / "objects.package");
        const fs::path baseData = base / "TSData" / "Res" / "UserData";
        const fs::path packData = pack / "TSData" / "Res" / "userdata"; // found by name key
        writePackage(baseData / "Neighborhoods" / "N001" / "N001_Neighborhood.package", 1);
        touch(baseData / "Neighborhoods" / "N001" / "Characters" / "N001_User00001.package");
        touch(baseData / "Neighborhoods" / "Tutorial" / "Tutorial_Neighborhood.package");
        touch(baseData / "Storytelling" / "base.txt");
        touch(baseData / "Config" / "shared.txt", "base");
        touch(baseData / "Accessory.cache", "base cache");
        writePackage(baseData / "Thumbnails" / "NThumbnails.package", 1);
        writePackage(baseData / "Thumbnails" / "Other.package", 2);
        // Not a package, so it must not turn up among the thumbnails.
        touch(baseData / "Thumbnails" / "readme.txt");
        // Written out of order on purpose. The base game's lots 3, 7 and 12 become 1, 2 and 3, and
        // the pack's lots 1 and 2 follow as 4 and 5.
        for (int old : {12, 3, 7}) writePackage(baseData / "LotCatalog" / fmt(old), static_cast<std::uint32_t>(old));
        // A Sim's file carries the number of its lot, so it has to follow the renumbering: 7
        // becomes 2 here, and the pack's Ann goes from 2 to 5. Bob names lot 99, which isn't
        // shipped, and is left out.
        touch(baseData / "LotCatalog" / "cx_character_cx_00000007_1.package", "a Sim of lot 7");

        writePackage(packData / "Neighborhoods" / "U001" / "U001_Neighborhood.package", 2);
        touch(packData / "Storytelling" / "pack.txt"); // the base game's alone are copied
        touch(packData / "Config" / "shared.txt", "pack");
        // The same name as the base game's NThumbnails.package apart from case, so the two are
        // merged into one file.
        writePackage(packData / "Thumbnails" / "nthumbnails.PACKAGE", 3);
        writePackage(packData / "LotCatalog" / "CX_00000001.PACKAGE", 21);
        writePackage(packData / "LotCatalog" / "cx_00000002.package", 22);
        touch(packData / "LotCatalog" / "cx_Character_cx_00000002_Ann.package", "a Sim of lot 2");
        touch(packData / "LotCatalog" / "cx_character_cx_00000099_Bob.package", "no lot of its own");
        fs::create_directories(saves);
    }
    // hadPrefix_ keeps an unset variable apart from an empty one, so a variable that didn't exist
    // is removed again instead of being left empty.
    void TearDown() override {
        if (hadPrefix_) ::setenv("WINEPREFIX", savedPrefix_.c_str(), 1);
        else ::unsetenv("WINEPREFIX");
    }
    // Pads to eight digits: 3 gives cx_00000003.package. Even the longest int leaves room in the
    // 32 characters.
    static std::string fmt(int old) {
        char name[32];
        std::snprintf(name, sizeof name, "cx_%08d.package", old);
        return name;
    }
    // The claim lives for this one call, so a test can run it several times in a row. A test that
    // holds its own claim on the folder must call the set-up directly, or this second claim would
    // find the folder in use.
    SetUpResult setUp() {
        paths::SaveFolder claim(save);
        return setUpSaveFolder(install, claim);
    }

    // Must stay the first member: the paths below are built from it in the order of declaration.
    test::TempFolder t_;
    fs::path install = t_.path() / "install";
    fs::path base = install / "The Sims 2";
    fs::path pack = install / "The Sims 2 University";
    fs::path saves = t_.path() / "saves";
    fs::path save = saves / "Mine";
    // The work folder and its mark lie beside the save folder, not in it, so an unfinished copy
    // never shows up as a save.
    fs::path work = saves / "Mine.orvane-setup";
    fs::path mark = saves / "Mine.orvane-setup.orvane-mark";

private:
    bool hadPrefix_ = false;
    std::string savedPrefix_;
};

TEST_F(SaveFolderSetUp, FillsANewSaveFolderFromEveryProduct) {
    const auto result = setUp();
    ASSERT_TRUE(result.done) << result.problem;
    EXPECT_EQ(result.problem, "");
    const std::vector<std::string> expected{
        "Accessory.cache",
        "Config/shared.txt",
        "LotCatalog/cx_00000001.package",
        "LotCatalog/cx_00000002.package",
        "LotCatalog/cx_00000003.package",
        "LotCatalog/cx_00000004.package",
        "LotCatalog/cx_00000005.package",
        "LotCatalog/cx_Character_cx_00000002_1.package",
        "LotCatalog/cx_Character_cx_00000005_Ann.package",
        "Neighborhoods/N001/Characters/N001_User00001.package",
        "Neighborhoods/N001/N001_Neighborhood.package",
        "Neighborhoods/Tutorial/Tutorial_Neighborhood.package",
        "Neighborhoods/U001/U001_Neighborhood.package",
        "Storytelling/base.txt",
        "Thumbnails/NThumbnails.package",
        "Thumbnails/Other.package",
    };
    // Names are compared in full, so this also fixes their spelling: cx_character becomes
    // cx_Character, and CX_00000001.PACKAGE arrives in lower case.
    EXPECT_EQ(filesBelow(save), expected);
    // Every copy counts, also the base game's Config file that the pack's then replaced.
    EXPECT_EQ(result.files, static_cast<std::int32_t>(expected.size()) + 1);
    // Starts at 4 for the base game's "base" in shared.txt, which was copied and then replaced by
    // the pack's "pack". That is also why 16 files on disk are counted as 17.
    std::uint64_t total = 4;
    for (const auto& f : expected) total += fs::file_size(save / f);
    EXPECT_EQ(result.bytes, total);
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(fs::exists(mark));

    // The later product's file of the same place wins; lots keep their order and their product.
    EXPECT_EQ(test::readFile(save / "Config" / "shared.txt").size(), 4u);
    // The lot from the base game and the one from the pack must differ here, so a lot keeps its
    // product after it has been renumbered.
    EXPECT_EQ(u32At(save / "LotCatalog" / "cx_00000001.package", 64), 65537u);
    EXPECT_EQ(u32At(save / "LotCatalog" / "cx_00000005.package", 64), 65538u);
    dbpf::Package first(save / "LotCatalog" / "cx_00000001.package");
    // Instance 3 shows that the lowest shipped number came first, although lot 12 was written
    // before it.
    EXPECT_EQ(first.entries.at(0).key.instance, 3u);
    dbpf::Package fourth(save / "LotCatalog" / "cx_00000004.package");
    EXPECT_EQ(fourth.entries.at(0).key.instance, 21u);
    dbpf::Package thumbnails(save / "Thumbnails" / "NThumbnails.package");
    // One entry from the base game, instance 1, and one from the pack, instance 3. With a plain
    // copy the later file would have replaced the earlier.
    EXPECT_EQ(thumbnails.entries.size(), 2u);
    const auto listed = listNeighborhoods(save / "Neighborhoods");
    ASSERT_EQ(listed.size(), 2u); // the tutorial isn't offered
    EXPECT_EQ(listed[0].folder.filename(), "N001");

    // A folder that holds something is left as it is.
    const auto again = setUp();
    EXPECT_FALSE(again.done);
    EXPECT_EQ(again.problem, "");
    EXPECT_EQ(again.files, 0);
}

TEST_F(SaveFolderSetUp, AnInterruptedSetUpIsClearedAndDoneAgain) {
    // Mark and work folder together are what a stopped run leaves behind. The mark is what permits
    // deleting the work folder, so half.package must be gone and not end up in the save folder.
    touch(mark, "");
    touch(work / "Neighborhoods" / "half.package");
    fs::create_directories(save); // the empty save folder is replaced
    const auto result = setUp();
    ASSERT_TRUE(result.done) << result.problem;
    EXPECT_FALSE(fs::exists(save / "Neighborhoods" / "half.package"));
    EXPECT_TRUE(fs::exists(save / "Neighborhoods" / "N001" / "N001_Neighborhood.package"));
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(fs::exists(mark));

    // A mark left after the rename is removed by the next run.
    fs::remove_all(save);
    touch(mark, "");
    EXPECT_TRUE(setUp().done);
    EXPECT_FALSE(fs::exists(mark));
}

TEST_F(SaveFolderSetUp, WhatIsNotTheProgramsOwnIsLeftAlone) {
    // The work folder's name with a file in it but no mark: it may be the player's, so the run has
    // to stop before it deletes or makes anything.
    touch(work / "mine.txt");
    auto result = setUp();
    EXPECT_FALSE(result.done);
    EXPECT_EQ(result.problem, work.string() + " isn't a copy Orvane made, so it was left alone");
    EXPECT_EQ(result.files, 0);
    EXPECT_TRUE(fs::exists(work / "mine.txt"));
    EXPECT_FALSE(fs::exists(save));

    fs::remove_all(work);
    // A mark is a file, so a folder of that name doesn't count as one and isn't removed either.
    fs::create_directories(mark);
    result = setUp();
    EXPECT_EQ(result.problem, mark.string() + " isn't a mark Orvane made, so it was left alone");
    EXPECT_TRUE(fs::is_directory(mark));

    fs::remove_all(mark);
    fs::create_directories(work); // empty and unmarked: taken
    result = setUp();
    EXPECT_TRUE(result.done) << result.problem;
}

// Each claim sits in a block of its own, so that its hold on the folder ends before the next one
// is made.
TEST_F(SaveFolderSetUp, RefusedClaims) {
    {
        paths::SaveFolder claim("");
        EXPECT_EQ(setUpSaveFolder(install, claim).problem, "the save folder isn't a usable folder");
    }
    {
        paths::SaveFolder holder(save);
        ASSERT_TRUE(holder.held);
        // The first claim is still alive here, so the second can't take the lock, and the set-up
        // names the folder in its text.
        paths::SaveFolder second(save);
        const auto result = setUpSaveFolder(install, second);
        EXPECT_EQ(result.problem, "another Orvane is using " + save.string());
    }
    {
        paths::SaveFolder inside(base / "Saves");
        EXPECT_EQ(setUpSaveFolder(install, inside).problem,
                  "It is inside the game's install, or holds it. Saves are kept apart from the install.");
    }
    fs::create_directories(t_.path() / "elsewhere" / "x");
    // A link in the save folder's place isn't replaced, as that would cut the player's link. It is
    // treated like a folder in use: nothing done, no problem reported.
    fs::create_directory_symlink(t_.path() / "elsewhere", save);
    const auto linked = setUp();
    EXPECT_FALSE(linked.done);
    EXPECT_EQ(linked.problem, "");
    EXPECT_FALSE(fs::exists(work));
}

TEST_F(SaveFolderSetUp, LinksInTheInstallAreNotFollowed) {
    const fs::path baseData = base / "TSData" / "Res" / "UserData";
    fs::create_directories(t_.path() / "outside");
    touch(t_.path() / "outside" / "secret.txt");
    // Links found below a shipped folder, to a folder or to a file, are passed over and the rest
    // is still copied.
    fs::create_directory_symlink(t_.path() / "outside", baseData / "Neighborhoods" / "Linked");
    fs::create_symlink(t_.path() / "outside" / "secret.txt", baseData / "Config" / "secret.txt");
    auto result = setUp();
    ASSERT_TRUE(result.done) << result.problem;
    EXPECT_FALSE(fs::exists(save / "Neighborhoods" / "Linked"));
    EXPECT_FALSE(fs::exists(save / "Config" / "secret.txt"));

    // Without this the second run would find a filled save folder and do nothing.
    fs::remove_all(save);
    fs::rename(baseData / "Thumbnails", t_.path() / "outside" / "Thumbnails");
    // Here the shipped folder itself is the link. That fails the whole run, since passing over it
    // would silently lose all the thumbnails.
    fs::create_directory_symlink(t_.path() / "outside" / "Thumbnails", baseData / "Thumbnails");
    result = setUp();
    EXPECT_FALSE(result.done);
    EXPECT_EQ(result.problem, (baseData / "Thumbnails").string() + " isn't a plain folder inside the install");
    EXPECT_FALSE(fs::exists(save));
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(fs::exists(mark));
}

TEST_F(SaveFolderSetUp, FailuresLeaveTheSaveFolderUntouched) {
    const fs::path baseData = base / "TSData" / "Res" / "UserData";
    fs::path deep = baseData / "Collections";
    // Runs kDeepestCopiedFolder + 1 times, so the file lies just past the depth that is allowed.
    for (int i = 0; i <= kDeepestCopiedFolder; ++i) deep /= "d";
    touch(deep / "f.txt");
    auto result = setUp();
    EXPECT_FALSE(result.done);
    EXPECT_EQ(result.problem, "folders nest too deep in " + (baseData / "Collections").string());
    // Other files may have been copied before the failure, but the counts go back to zero because
    // none of them is kept.
    EXPECT_EQ(result.files, 0);
    EXPECT_EQ(result.bytes, 0u);
    EXPECT_FALSE(fs::exists(save));
    EXPECT_FALSE(fs::exists(work));

    // The cause of each failure is taken away before the next is set up, as otherwise the earlier
    // one could be reported again.
    fs::remove_all(baseData / "Collections");
    touch(baseData / "LotCatalog" / "cx_00000009.package", "not a lot");
    result = setUp();
    EXPECT_FALSE(result.done);
    // rfind with position 0 tests for a prefix. What follows the colon is the package reader's own
    // text, which isn't fixed here.
    EXPECT_EQ(result.problem.rfind(
                  "can't import the lot " + (baseData / "LotCatalog" / "cx_00000009.package").string() + ": ", 0),
              0u)
        << result.problem;
    EXPECT_FALSE(fs::exists(save));
    EXPECT_FALSE(fs::exists(mark));

    fs::remove(baseData / "LotCatalog" / "cx_00000009.package");
    // Matches the base game's Other.package by name key, so it has to be opened for merging. The
    // text names the file as the base game spells it.
    touch(pack / "TSData" / "Res" / "userdata" / "Thumbnails" / "other.package", "not a package");
    result = setUp();
    EXPECT_EQ(result.problem.rfind("can't merge the thumbnails in Other.package: ", 0), 0u) << result.problem;
    EXPECT_FALSE(fs::exists(save));
}

TEST_F(SaveFolderSetUp, CopyLimitsAndFolderChecks) {
    SetUpResult result;
    // InstallCopy keeps a pointer to the result and counts in it, so the result must outlive the
    // copy. Setting the count beforehand reaches the limit without making that many files.
    InstallCopy copy{&result, fs::canonical(install)};
    result.files = kMostSetUpFiles - 1;
    const fs::path source = base / "TSData" / "Res" / "UserData" / "Storytelling" / "base.txt";
    // The limit itself is allowed: this file brings the count to kMostSetUpFiles, and the next one
    // is refused before anything is written.
    EXPECT_TRUE(copy.copyFile(source, t_.path() / "out" / "a.txt"));
    EXPECT_FALSE(copy.copyFile(source, t_.path() / "out" / "b.txt"));
    EXPECT_EQ(result.problem, std::string(kTooMuchShipped));
    EXPECT_FALSE(fs::exists(t_.path() / "out" / "b.txt"));
    // fail returns false, so a caller can return its value directly. It keeps the first text,
    // which names the cause and not what followed from it.
    EXPECT_FALSE(copy.fail("a later failure"));
    EXPECT_EQ(result.problem, std::string(kTooMuchShipped)); // the first text stays

    SetUpResult bytes;
    InstallCopy counting{&bytes, fs::canonical(install)};
    // Exactly the limit passes, and a single byte more doesn't.
    EXPECT_TRUE(counting.countBytes(kMostSetUpBytes));
    EXPECT_FALSE(counting.countBytes(1));
    EXPECT_EQ(bytes.problem, std::string(kTooMuchShipped));

    SetUpResult checks;
    InstallCopy checking{&checks, fs::canonical(install)};
    // A product needn't ship every folder, so an absent one is fine and leaves no problem text.
    // One that exists outside the install is refused.
    const auto absent = checking.checkInstallFolder(install / "nothing");
    EXPECT_FALSE(absent.exists);
    EXPECT_TRUE(absent.ok);
    EXPECT_TRUE(checking.checkInstallFolder(base).ok);
    EXPECT_FALSE(checking.checkInstallFolder(saves).ok);
    EXPECT_EQ(checks.problem, saves.string() + " isn't a plain folder inside the install");

    // The user data folder is found from a product's object packages, so a product without any has
    // none. Neither has one whose package doesn't lie in folders like the fixture's.
    InstallProduct none;
    EXPECT_FALSE(userDataFolder(none).has_value());
    InstallProduct noRes;
    noRes.objectPackages = {t_.path() / "a" / "objects.package"};
    EXPECT_FALSE(userDataFolder(noRes).has_value());
}

// The save folder already holds a file, so the full set-up would leave it alone. This call adds
// the neighborhoods and nothing else, under a claim the caller made and still holds.
TEST_F(SaveFolderSetUp, AddsTheInstallsNeighborhoodsToASaveFolderWithoutAny) {
    touch(save / "Config" / "userProps.xml");
    {
        paths::SaveFolder claim(save);
        const auto result = addInstallNeighborhoods(install, claim);
        ASSERT_TRUE(result.done) << result.problem;
        // Two files of N001, one of Tutorial and one of U001.
        EXPECT_EQ(result.files, 4);
        EXPECT_TRUE(fs::exists(save / "Neighborhoods" / "N001" / "N001_Neighborhood.package"));
        EXPECT_TRUE(fs::exists(save / "Neighborhoods" / "U001" / "U001_Neighborhood.package"));
        EXPECT_FALSE(fs::exists(saves / "Mine.orvane-neighborhoods"));
        EXPECT_FALSE(fs::exists(saves / "Mine.orvane-neighborhoods.orvane-mark"));

        // The same claim serves again. The neighborhoods are there now, so nothing is done and no
        // problem is given.
        const auto again = addInstallNeighborhoods(install, claim);
        EXPECT_FALSE(again.done);
        EXPECT_EQ(again.problem, "");
    }
    {
        paths::SaveFolder notHeld("");
        EXPECT_EQ(addInstallNeighborhoods(install, notHeld).problem, "the save folder isn't held for this game");
    }
    fs::remove_all(save / "Neighborhoods");
    fs::create_directories(save / "Neighborhoods"); // empty: replaced
    // With both products' neighborhoods gone there is nothing to put in place. The run must report
    // that and keep the empty folder, instead of removing it first.
    fs::remove_all(base / "TSData" / "Res" / "UserData" / "Neighborhoods");
    fs::remove_all(pack / "TSData" / "Res" / "userdata" / "Neighborhoods");
    paths::SaveFolder claim(save);
    const auto none = addInstallNeighborhoods(install, claim);
    EXPECT_FALSE(none.done);
    EXPECT_EQ(none.problem, "your install ships no neighborhoods");
    EXPECT_EQ(none.files, 0);
    EXPECT_TRUE(fs::is_directory(save / "Neighborhoods"));
}

// A save folder gets its Thumbnails and LotCatalog folders even when no product ships them.
TEST_F(SaveFolderSetUp, EmptyShippedFoldersAreStillMade) {
    fs::remove_all(base / "TSData" / "Res" / "UserData" / "Thumbnails");
    fs::remove_all(base / "TSData" / "Res" / "UserData" / "LotCatalog");
    fs::remove_all(pack / "TSData" / "Res" / "userdata" / "Thumbnails");
    fs::remove_all(pack / "TSData" / "Res" / "userdata" / "LotCatalog");
    const auto result = setUp();
    ASSERT_TRUE(result.done) << result.problem;
    EXPECT_TRUE(fs::is_directory(save / "Thumbnails"));
    EXPECT_TRUE(fs::is_directory(save / "LotCatalog"));
    EXPECT_TRUE(fs::is_empty(save / "LotCatalog"));
}

} // namespace
