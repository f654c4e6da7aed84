// The launcher's logic over fixture homes: settings, common folders, save folders, choices,
// Steam discovery, game names and the game's command line.
#include "launcher/launcher.hpp"

#include "content/save_folder.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace launcher;

namespace {

// Creates the parent folders first, so a fixture can be laid out by naming only its deepest files.
// Binary mode keeps \r\n and stray bytes as given, and the temporary stream closes at the end of
// the statement, so code called next reads the complete text.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A file that can't be opened reads as an empty string, so a comparison with the expected text
// fails instead of the test throwing.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fake install whose check finds the base game.
fs::path makeInstall(const fs::path& root) {
    // One byte is enough, as the check goes by the file's presence. FolderDialogHandOver expects
    // this same path in the message about an install that lacks it.
    write(root / "Base" / "TSData" / "Res" / "Objects" / "objects.package", "x");
    return root;
}

// Sets an environment variable for the length of a scope and puts the earlier state back on
// destruction. The variable is process-wide, so the object has to be built before the launcher
// call that reads it and must outlive that call.
struct ScopedEnv {
    std::string name;
    std::optional<std::string> old;
    ScopedEnv(std::string n, const std::string& value) : name(std::move(n)) {
        // The value is copied into a string before setenv runs, because the pointer from getenv
        // may no longer be valid afterwards. A variable that was not set leaves old without a
        // value, which makes the destructor unset it.
        if (const char* o = std::getenv(name.c_str())) old = o;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old) ::setenv(name.c_str(), old->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
};

} // namespace

TEST(LauncherSettings, ParseTable) {
    const std::string head = "Orvane launcher settings 1\n";
    // The last two fields count only when parses is true; the loop skips them for text that is
    // refused as a whole.
    struct Case {
        std::string text;
        bool parses;
        bool smoothFollow;
        std::string renderer;
    };
    // The header must match exactly after an optional byte order mark: another number or a
    // trailing space refuses the whole text. Values are just as strict, but a bad one only leaves
    // its setting at the default, as with ON or a space after on. The first of two renderer lines
    // wins, and the last line needs no line break.
    const Case cases[] = {
        {"\xEF\xBB\xBFOrvane launcher settings 1\r\nsmooth-follow=on\r\n", true, true, ""},
        {head + "smooth-follow=ON\n", true, false, ""},
        {head + "smooth-follow=on \n", true, false, ""},
        {head + "renderer=sdlgpu\nrenderer=vulkan\n", true, false, "sdlgpu"},
        {head + "renderer=gl2", true, false, "gl2"},
        {"Orvane launcher settings 2\n", false, false, ""},
        {"Orvane launcher settings 1 \n", false, false, ""},
        {"", false, false, ""},
        {"\xEF\xBB\xBF", false, false, ""},
    };
    for (const auto& c : cases) {
        const auto s = parseSettings(c.text);
        ASSERT_EQ(s.has_value(), c.parses) << c.text;
        // A refused text holds no settings, so reading through s below would be undefined.
        if (!s) continue;
        EXPECT_EQ(s->smoothFollow, c.smoothFollow) << c.text;
        EXPECT_EQ(s->renderer, c.renderer) << c.text;
    }
}

TEST(LauncherSettings, PathsListsAndLimits) {
    // Lines that can't be used are skipped without refusing the text: the relative install gives
    // way to the absolute one after it, and the junk, nameless and unknown lines change nothing.
    std::string text = "Orvane launcher settings 1\ninstall=relative/x\ninstall=/games/ts2\nsave-folder=/s\n"
                       "added-install=/a//b\nadded-install=/a/b\nadded-install=/A/b\nbackup-reminder=seen\n"
                       "junk line\n=\nunknown=/x\n";
    // Offers 70 distinct folders, six more than the list of 64 that is expected below.
    for (int i = 0; i < 70; ++i) text += "added-save-folder=/f/" + std::to_string(i) + "\n";
    // The byte 0xff never occurs in UTF-8, so this path is unreadable as text and must not disturb
    // the install already taken.
    text += "install=/bad/\xff\n";
    const auto s = parseSettings(text);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->install, "/games/ts2");
    EXPECT_EQ(s->saveFolder, "/s");
    // Three lines give two entries: /a//b and /a/b are one folder once the doubled slash is
    // folded, while /A/b differs by case and stays.
    EXPECT_EQ(s->addedInstalls.size(), 2u);
    EXPECT_EQ(s->addedSaveFolders.size(), 64u);
    EXPECT_TRUE(s->backupReminderSeen);
    // Round trip through the writer.
    const auto again = parseSettings(s->toText());
    ASSERT_TRUE(again);
    EXPECT_TRUE(sameSettings(*s, *again));
    EXPECT_EQ(again->toText(), s->toText());
    // A folder name with a line break is left out rather than written as lines of its own.
    Settings injected;
    // Written out as it is, the first name would come back as an added install /a plus a renderer
    // line. The second would lose its \r on reading, since lines may end in \r\n, and so name
    // another folder.
    injected.addedInstalls = {"/a\nrenderer=sdlgpu", "/b\r", "/c"};
    EXPECT_EQ(injected.toText(), "Orvane launcher settings 1\nadded-install=/c\n");
    // Exactly 65536 bytes are read, one more is not.
    std::string big = "Orvane launcher settings 1\n";
    // The padding follows the header as one long line of x, which is skipped like other junk, so
    // only the size decides between the two results.
    big.resize(65536, 'x');
    EXPECT_TRUE(parseSettings(big));
    big.push_back('x');
    EXPECT_FALSE(parseSettings(big));
}

TEST(LauncherSettings, LoadAndSave) {
    ts2::test::TempFolder home;
    const fs::path file = home.path() / "Orvane" / "launcher-settings.txt";
    // A file that does not exist is no error, unlike one that exists but is empty, which the loop
    // below expects to be reported.
    EXPECT_TRUE(loadSettings(file).message.empty()); // first start
    Settings s;
    s.install = "/games/ts2";
    s.smoothSims = true;
    // The Orvane folder does not exist yet, so saving has to create it as well as the file.
    ASSERT_TRUE(saveSettings(file, s));
    // No file with the .new suffix may stay beside the settings after a successful save.
    EXPECT_FALSE(fs::exists(file.string() + ".new"));
    const auto loaded = loadSettings(file);
    EXPECT_TRUE(loaded.message.empty());
    EXPECT_TRUE(sameSettings(loaded.settings, s));
    // Three ways for an existing file to be unreadable: no header at all, one byte above the 65536
    // limit, and a header with another number.
    for (const std::string& bad :
         {std::string(), std::string(65537, 'x'), std::string("Orvane launcher settings 2\n")}) {
        write(file, bad);
        EXPECT_EQ(loadSettings(file).message, settingsUnreadable);
    }
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(loadSettings(file).message, settingsUnreadable);
    EXPECT_FALSE(saveSettings(file, s)); // a folder in the file's place
}

TEST(LauncherSettings, SaveStepWritesOnlyOnChange) {
    ts2::test::TempFolder home;
    Launcher l;
    l.settingsPath = home.path() / "launcher-settings.txt";
    // Applying settings also records them as the last saved ones, so the save step right after it
    // finds no difference and creates no file.
    l.applySettings(Settings{}, {}, {});
    l.saveIfChanged();
    EXPECT_FALSE(fs::exists(l.settingsPath));
    l.noGameTips = true;
    l.saveIfChanged();
    EXPECT_EQ(read(l.settingsPath), "Orvane launcher settings 1\nno-game-tips=on\n");
    // A failed save is not retried until the next change.
    fs::remove(l.settingsPath);
    // The parent of the new path is a regular file, so neither the folder nor the settings file
    // can be created and the save must fail.
    l.settingsPath = home.path() / "file" / "x.txt";
    write(home.path() / "file", "not a folder");
    l.smoothSims = true;
    l.saveIfChanged();
    EXPECT_EQ(l.status, "The launcher couldn't save your choices, so it won't remember them next time.");
    // Cleared so that a second attempt would show itself by setting the message again. The choice
    // still differs from what is on disk, so the launcher has to remember the failed attempt too.
    l.status.clear();
    l.saveIfChanged();
    EXPECT_TRUE(l.status.empty());
}

TEST(LauncherInstalls, CommonFolder) {
    EXPECT_EQ(commonFolder({}), fs::path());
    // Path parts are compared without regard to case or a trailing dot, so "EA GAMES" and "ea
    // games." are the same folder. The result keeps the first path's spelling.
    EXPECT_EQ(commonFolder({"/g/EA GAMES/The Sims 2", "/g/ea games./Nightlife"}), fs::path("/g/EA GAMES"));
    // Sharing nothing but the root counts as having no common folder.
    EXPECT_EQ(commonFolder({"/a/x", "/b/y"}), fs::path());
    // A single path is its own common folder, with the ".." resolved from the text alone; the test
    // creates none of these folders.
    EXPECT_EQ(commonFolder({"/a/x/../y"}), fs::path("/a/y"));
}

TEST(LauncherInstalls, SteamLibrariesAndManifests) {
    ts2::test::TempFolder t;
    const fs::path home = t.path() / "home";
    const fs::path steam = home / ".steam" / "steam";
    const fs::path other = t.path() / "lib2";
    write(steam / "steamapps" / "libraryfolders.vdf", "\"libraryfolders\" { \"0\" { \"path\" \"" + steam.string() +
                                                          "\" } \"1\" { \"path\" \"" + other.string() + "\" } }");
    // The installdir ".." would lead out of the common folder to steamapps itself. This manifest
    // must give no row, which is why just one install is expected from two libraries.
    write(steam / "steamapps" / "appmanifest_3314070.acf", "AppState { installdir \"..\" }");
    write(other / "steamapps" / "appmanifest_3314070.acf", "\"AppState\" { \"installdir\" \"The Sims 2 Legacy\" }");
    makeInstall(other / "steamapps" / "common" / "The Sims 2 Legacy");
    // The save folder is looked for in the compatdata folder with the same number as the manifest.
    // The file x is there only to make the folders exist.
    write(other / "steamapps" / "compatdata" / "3314070" / "pfx" / "drive_c" / "users" / "steamuser" / "Documents" /
              "EA Games" / "The Sims 2 Legacy" / "x",
          "");
    // Both variables point into the fixture before the search, so a Steam library of the user
    // running the tests can't add rows.
    ScopedEnv h("HOME", home.string());
    ScopedEnv x("XDG_DATA_HOME", (home / ".local" / "share").string());
    const auto found = storeInstalls();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].edition, 1);
    // The found folder has its links resolved, so the expected path needs the same treatment in
    // case the temporary folder lies behind a link.
    EXPECT_EQ(found[0].folder, fs::canonical(other / "steamapps" / "common" / "The Sims 2 Legacy"));
    EXPECT_TRUE(usable(found[0].check));
    ASSERT_EQ(found[0].saveFolders.size(), 1u);
    EXPECT_EQ(found[0].saveFolders[0].filename(), "The Sims 2 Legacy");
}

TEST(LauncherSaveFolders, MakeNumberedAndNamed) {
    ts2::test::TempFolder t;
    const fs::path ea = t.path() / "EA Games";
    // With no parent folder the call must return an error, as a relative path would otherwise put
    // the save folder in the working directory.
    EXPECT_EQ(makeSaveFolderNamed({}, "").error, "There is no Documents folder to put it in.");
    // A name of nothing but spaces counts as no name, so the first free number is used. The parent
    // folder does not exist yet and is created on the way.
    EXPECT_EQ(makeSaveFolderNamed(ea, "  ").folder, ea / "The Sims 2 Orv - 1");
    EXPECT_EQ(makeSaveFolderNamed(ea, "").folder, ea / "The Sims 2 Orv - 2");
    // A plain file takes up its number as much as a folder does, so the next folder made is 4.
    write(ea / "The Sims 2 Orv - 3", "a file");
    EXPECT_EQ(makeSaveFolderNamed(ea, "").folder, ea / "The Sims 2 Orv - 4");
    EXPECT_EQ(makeSaveFolderNamed(ea, "  Test  ").folder, ea / "The Sims 2 Orv - Test");
    const std::string nameMessage =
        "A folder name can't use < > : \" / \\ | ? *, can't end with a dot, and has to be short.";
    struct Case {
        std::string name;
        std::string error;
    };
    std::string cyrillic22;
    // The length limit is in bytes, not characters: 22 characters of three bytes each make 66,
    // over the limit of 64, though 22 letters of one byte would pass.
    for (int i = 0; i < 22; ++i) cyrillic22 += "\xe2\x82\xac"; // 66 bytes
    // The rows rely on the calls above: TEST collides with the folder made for "  Test  " because
    // case is ignored. Spaces are trimmed before the checks, so "dot.  " still ends with a dot,
    // and "test.." is refused for its dots before any look at existing folders.
    const Case cases[] = {
        {std::string(64, 'a'), ""},
        {std::string(65, 'a'), nameMessage},
        {cyrillic22, nameMessage},
        {"dot.", nameMessage},
        {"dot.  ", nameMessage},
        {"tab\there", nameMessage},
        {"a*b", nameMessage},
        {"a:b", nameMessage},
        {"x.orvane-new", "That name ends like the folders Orvane makes for itself while it works."},
        {"TEST", "A save folder with that name already exists."},
        {"test..", nameMessage},
        {"bad\xff", "That name can't be used for a folder."},
    };
    for (const auto& c : cases) {
        const auto made = makeSaveFolderNamed(ea, c.name);
        EXPECT_EQ(made.error, c.error) << c.name;
        // Exactly one of folder and error is filled in, so a caller can test either one.
        EXPECT_EQ(made.folder.empty(), !c.error.empty()) << c.name;
    }
}

TEST(LauncherSaveFolders, Listing) {
    ts2::test::TempFolder t;
    const fs::path ea = t.path();
    for (const char* f : {"The Sims 2 Orv - 2", "The Sims 2 Orv - 10", "the sims 2 orv - x", "The Sims 2 Orv -y",
                          "The Sims 2 Orv-1", "The Sims 2 Orv - 5.orvane-new", "The Sims 2"})
        fs::create_directories(ea / f);
    // A file and a link to a folder both carry a matching name, yet neither may be listed: only
    // real folders count.
    write(ea / "The Sims 2 Orv - file", "");
    fs::create_directory_symlink(ea / "The Sims 2", ea / "The Sims 2 Orv - link");
    const auto list = saveFoldersOf(ea);
    std::vector<std::string> names;
    for (const auto& p : list) names.push_back(p.filename().string());
    // The prefix up to the hyphen is matched without regard to case, and a space after the hyphen
    // is not required, so " -y" is in but "Orv-1" is out. The order is plain byte order: 10 comes
    // before 2, and lower-case t comes after upper-case T.
    EXPECT_EQ(names, (std::vector<std::string>{"The Sims 2 Orv - 10", "The Sims 2 Orv - 2", "The Sims 2 Orv -y",
                                               "the sims 2 orv - x"}));
}

TEST(LauncherChoices, ApplyAddRemove) {
    ts2::test::TempFolder t;
    const fs::path a = makeInstall(t.path() / "a");
    const fs::path b = t.path() / "b"; // not usable
    fs::create_directories(b);
    const fs::path c = makeInstall(t.path() / "c");
    fs::create_directory_symlink(c, t.path() / "c-link");
    const fs::path ea = t.path() / "EA Games";
    fs::create_directories(ea / "The Sims 2 Orv - 1");
    std::vector<Install> found(2);
    // The unusable folder comes first, so a fallback that simply took row 0 would be noticed.
    found[0].folder = b;
    found[0].check = ts2::paths::findStagedDownloads(b);
    found[1].folder = a;
    found[1].check = ts2::paths::findStagedDownloads(a);
    found[1].saveFolders = {t.path() / "game-saves"};
    Settings s;
    // This path matches no install, which forces the fallback to the first usable row.
    s.install = "/nowhere";
    s.renderer = "gl2";
    s.addedInstalls = {c};
    s.addedSaveFolders = {t.path() / "mine"};
    Launcher l;
    l.applySettings(s, found, ea);
    EXPECT_EQ(l.chosenInstall, 1); // the first usable one
    // The parser accepts gl2 as text, but applying the settings drops it.
    EXPECT_EQ(l.renderer, "");
    ASSERT_EQ(l.installs.size(), 3u);
    EXPECT_EQ(l.installs[2].edition, 2);
    // Its own game-saves, "The Sims 2 Orv - 1" found in the EA Games folder, and the added folder
    // "mine", which is the last, at index 2.
    EXPECT_EQ(l.installs[1].saveFolders.size(), 3u);
    EXPECT_EQ(l.installs[2].saveFolders.size(), 2u); // a copy of the first install's (none) plus the two added
    EXPECT_TRUE(sameSettings(l.lastSaved, l.currentSettings()));
    // The same folder through a link gives no new row and nothing in the added list.
    EXPECT_EQ(l.addInstall(t.path() / "c-link"), 2);
    EXPECT_EQ(l.addedInstalls.size(), 1u);
    // Removing the chosen save folder picks the first left; removing another keeps the choice.
    l.chosenSaveFolder = 2;
    l.removeSaveFolder(t.path() / "game-saves");
    // The list got shorter, so the index has to move from 2 to 1 to keep pointing at "mine".
    EXPECT_EQ(l.installs[1].saveFolders[l.chosenSaveFolder], t.path() / "mine");
    l.removeSaveFolder(t.path() / "mine");
    EXPECT_EQ(l.chosenSaveFolder, 0);
    // The removed folder must leave the saved list too, or the next start would bring it back.
    EXPECT_TRUE(l.addedSaveFolders.empty());
    // Removing an install above the chosen one keeps that install chosen; removing the chosen one
    // picks the first usable left.
    l.chosenInstall = 2;
    // The rows are b, a, c with c chosen. Without b, c moves from 2 to 1. Removing c then leaves a
    // alone at 0 and empties the added list, as c was its one entry.
    l.removeInstall(0);
    EXPECT_EQ(l.chosenInstall, 1);
    l.removeInstall(1);
    EXPECT_EQ(l.chosenInstall, 0);
    EXPECT_TRUE(l.addedInstalls.empty());
}

TEST(LauncherChoices, FolderDialogHandOver) {
    ts2::test::TempFolder t;
    const fs::path a = makeInstall(t.path() / "a");
    std::vector<Install> found(1);
    found[0].folder = a;
    found[0].check = ts2::paths::findStagedDownloads(a);
    Launcher l;
    l.applySettings(Settings{}, found, t.path() / "EA Games");
    // Plays one round of the folder dialog: the mode is set first (1 for an install, 2 for a save
    // folder), the callback hands over a list ended by a null pointer, and takeChosenFolder then
    // acts on it.
    auto pick = [&](int mode, const char* name) {
        l.folderDialog.mode = mode;
        const char* list[] = {name, nullptr};
        onFolderChosen(&l.folderDialog, name ? list : nullptr, 0);
        l.takeChosenFolder();
    };
    pick(2, "/usr");
    EXPECT_EQ(l.status, "/usr: It is a system folder, and Orvane never keeps saves in one.");
    pick(2, (a / "Base").c_str());
    EXPECT_NE(l.status.find("inside the game's install"), std::string::npos);
    fs::create_directories(t.path() / "saves");
    pick(2, (t.path() / "saves").c_str());
    EXPECT_TRUE(l.status.empty());
    // The two refused folders were not added, so the accepted one is the first row, and its
    // acceptance also clears the earlier message.
    EXPECT_EQ(l.chosenSaveFolder, 0);
    EXPECT_EQ(l.addedSaveFolders.size(), 1u);
    fs::create_directories(t.path() / "empty");
    pick(1, (t.path() / "empty").c_str());
    // An install that lacks the base game is still added and chosen; the status line tells which
    // file is missing.
    EXPECT_EQ(l.chosenInstall, 1);
    EXPECT_EQ(l.status, (t.path() / "empty").string() + ": Base/TSData/Res/Objects/objects.package is missing.");
    pick(1, "/bad\xff");
    EXPECT_EQ(l.status, "That folder's name can't be read.");
    pick(1, nullptr); // cancelled
    // Even without a chosen folder the mode goes back to 0, so a cancelled dialog does not stay
    // pending.
    EXPECT_EQ(l.folderDialog.mode, 0);
}

TEST(LauncherGame, ExeNames) {
    // The accepted form is sims2, then optionally ep or sp with one or two digits, then .exe, in
    // upper or lower case. The number is not checked against real packs, so ep99 passes, while no
    // digits or three digits fail.
    for (const char* yes : {"sims2.exe", "SIMS2.EXE", "Sims2EP9.exe", "sims2sp10.exe", "sims2ep99.exe"})
        EXPECT_TRUE(isGameExeName(yes)) << yes;
    for (const char* no : {"sims2ep.exe", "sims2ep123.exe", "sims2xx1.exe", "sims2", "orvane", "sims2ep1.ex"})
        EXPECT_FALSE(isGameExeName(no)) << no;
}

TEST(LauncherGame, ArgumentsInOrder) {
    // The five flags after the renderer share one type, so a swapped pair would still compile. In
    // order they are smooth-follow, smooth-lot-skirts, soft-skin-light, smooth-sims and
    // no-game-tips.
    EXPECT_EQ(
        gameArguments("/o/orvane", "/i", "/s", true, "sdlgpu", true, false, true, false, true),
        (std::vector<std::string>{"/o/orvane", "/i", "--menu", "--user", "/s", "--add-neighborhoods", "--renderer",
                                  "sdlgpu", "--smooth-follow", "--soft-skin-light", "--no-game-tips"}));
    // The renderer gl2 adds no --renderer option, and the install and save folder are passed on as
    // given.
    EXPECT_EQ(gameArguments("p", "i", "s", false, "gl2", false, true, false, true, false),
              (std::vector<std::string>{"p", "i", "--menu", "--user", "s", "--smooth-lot-skirts", "--smooth-sims"}));
}

TEST(LauncherGame, LockProbeBesideTheFolder) {
    ts2::test::TempFolder t;
    const fs::path folder = t.path() / "save";
    fs::create_directories(folder);
    // The probe must not keep the lock it tests, or the claim below would fail.
    EXPECT_FALSE(saveFolderInUse(folder));
    // The lock file's path comes from the normalized folder, and the probe has to arrive at the
    // same path. Holder and probe share one process here, so the lock must also conflict within a
    // process.
    auto claim = ts2::platform::claimLockFile(ts2::paths::lockFilePath(ts2::paths::normalize(folder)));
    ASSERT_EQ(claim.outcome, ts2::platform::LockOutcome::held);
    EXPECT_TRUE(saveFolderInUse(folder));
    claim.lock.release();
    EXPECT_FALSE(saveFolderInUse(folder));
    EXPECT_FALSE(saveFolderInUse(""));
}

// A Wine prefix whose registry names a base game and two packs: the install is named from the
// products found, and the collection's name needs the collection's own key.
TEST(LauncherInstalls, RegistryInstallIsNamedFromItsProducts) {
    ts2::test::TempFolder t;
    const fs::path common = t.path() / "EA GAMES";
    write(common / "The Sims 2" / "TSData" / "Res" / "Objects" / "objects.package", "x");
    write(common / "The Sims 2 University" / "TSData" / "Res" / "Objects" / "objects.package", "x");
    write(common / "Stuff Pack 8" / "TSData" / "Res" / "StuffPack" / "Objects" / "spobjects.package", "x");
    write(common / "Stuff Pack 8" / "TSData" / "Sys" / "TSAudioPackedSP8.ini", "x");
    const fs::path prefix = t.path() / "prefix";
    fs::create_directories(prefix / "dosdevices");
    // Drive Z: stands for the root of the file system, so the Windows paths in the registry
    // resolve to the fixture's folders.
    fs::create_directory_symlink("/", prefix / "dosdevices" / "z:");
    // Registry files escape each backslash, so every slash becomes two: /tmp/x turns into
    // Z:\\tmp\\x in the file.
    const auto windows = [](const fs::path& p) {
        std::string out = "Z:";
        for (const char c : p.string()) out += c == '/' ? std::string("\\\\") : std::string(1, c);
        return out;
    };
    const std::string appPaths = "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\";
    std::string entries;
    // Builds fifteen comma-separated names, with University's program first, Stuff Pack 8's last
    // and x.exe as filler between them.
    for (int n = 1; n <= 15; ++n)
        entries += std::string(n > 1 ? "," : "") + (n == 1 ? "Sims2EP1.exe" : n == 15 ? "Sims2SP8.exe" : "x.exe");
    // The App Paths key of the base game leads through "Game Registry" to a second key with the
    // list of packs. That value leaves out Wow6432Node, though the key itself lies under it, so
    // the lookup has to allow for the 32-bit view of a win64 prefix. Each pack has its own App
    // Paths key with its folder.
    write(prefix / "system.reg",
          "WINE REGISTRY Version 2\n\n#arch=win64\n\n" + appPaths + "Sims2.exe] 1700000000\n\"Game Registry\"=\"" +
              "Software\\\\EA GAMES\\\\The Sims 2\"\n\"Path\"=\"" + windows(common / "The Sims 2") + "\"\n\n" +
              "[Software\\\\Wow6432Node\\\\EA GAMES\\\\The Sims 2] 1700000000\n\"DisplayName\"=\"The Sims 2\"\n" +
              "\"EPsInstalled\"=\"" + entries + "\"\n\n" + appPaths +
              "Sims2EP1.exe] 1700000000\n\"Installed\"=dword:00000001\n" + "\"Path\"=\"" +
              windows(common / "The Sims 2 University") + "\"\n\n" + appPaths +
              "Sims2SP8.exe] 1700000000\n\"Installed\"=dword:00000001\n\"Path\"=\"" + windows(common / "Stuff Pack 8") +
              "\"\n");
    write(prefix / "user.reg", "WINE REGISTRY Version 2\n\n[Software\\\\Wine] 1700000000\n");
    ScopedEnv w("WINEPREFIX", prefix.string());
    auto found = registryInstall();
    ASSERT_TRUE(found);
    // The three products lie side by side, so the install's folder is their common parent and not
    // the base game's own folder.
    EXPECT_EQ(found->folder, common);
    EXPECT_EQ(installName(*found), "The Sims 2 with University and IKEA Home Stuff");

    // Only user.reg changes. The products in system.reg stay the same, so the new name and edition
    // come from the collection's key alone, read afresh by the second call.
    write(prefix / "user.reg", "WINE REGISTRY Version 2\n\n[Software\\\\Electronic Arts\\\\The Sims 2 Ultimate "
                               "Collection 25] 1700000000\n\"DisplayName\"=\"The Sims 2 Ultimate Collection\"\n");
    found = registryInstall();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->edition, 0);
    EXPECT_EQ(installName(*found), "The Sims 2 Ultimate Collection");
}

TEST(LauncherInstalls, ProductsName) {
    EXPECT_EQ(productsName({"base"}), "The Sims 2");
    // The order of the input does not matter: the base game leads, expansion packs come before
    // stuff packs, and "and" stands before the last name. The next case also has an unknown id,
    // which is left out.
    EXPECT_EQ(productsName({"sp8", "base", "ep1"}), "The Sims 2 with University and IKEA Home Stuff");
    EXPECT_EQ(productsName({"base", "ep2", "ep1", "sp1", "?"}),
              "The Sims 2 with University, Nightlife and Family Fun Stuff");
}

TEST(LauncherStartUp, NoDisplay) {
    const std::string none = "orvane-launcher needs a graphical session (no display found)";
    EXPECT_EQ(noDisplayMessage(nullptr, nullptr, nullptr), none);
    // Choosing the x11 driver does not replace a display, whereas the dummy driver below needs
    // none.
    EXPECT_EQ(noDisplayMessage("", "", "x11"), none);
    EXPECT_EQ(noDisplayMessage(":1", nullptr, nullptr), "");
    EXPECT_EQ(noDisplayMessage(nullptr, "wayland-0", nullptr), "");
    EXPECT_EQ(noDisplayMessage(nullptr, nullptr, "dummy"), "");
}

TEST(LauncherStartUp, MissingFiles) {
    ts2::test::TempFolder t;
    const fs::path dir = t.path() / "orvane";
    fs::create_directories(dir);
    EXPECT_EQ(missingFilesMessageFor(dir, "/elsewhere"),
              "Some of Orvane's files are missing next to the launcher:\n\n    orvane\n    shaders\n\n"
              "Extract the whole archive again, into a folder of its own.");
    // The second argument is the temporary folder. When the launcher's own folder lies inside it,
    // the message about missing files mentions that.
    EXPECT_NE(missingFilesMessageFor(dir, t.path()).find("temporary folder"), std::string::npos);
    // Presence is enough: an empty file and an empty folder satisfy the check, and lying in the
    // temporary folder is no reason for a message by itself.
    write(dir / "orvane", "");
    fs::create_directory(dir / "shaders");
    EXPECT_EQ(missingFilesMessageFor(dir, t.path()), "");
}
