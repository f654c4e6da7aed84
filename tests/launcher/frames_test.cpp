// The launcher's window drawn without SDL: Dear ImGui's item hooks tell where each item is, and a
// small driver clicks and types through the IO's events. Play starts the stub game beside the tests.
#include "launcher/item_hooks.hpp"
#include "launcher/launcher.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <SDL3/SDL.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace launcher;

namespace {

// The parent folders are made first, as an ofstream doesn't create them. The stream is a
// temporary, so the file is closed and complete on return.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A file that can't be opened gives an empty list, not an error, so callers check for lines before
// using them.
std::vector<std::string> lines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// SDL starts processes with its own copy of the environment.
void setEnv(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value.c_str(), true);
}
// Variables set for one test stay in this process, so each has to be removed or stubs started
// later would inherit it.
void unsetEnv(const char* name) {
    ::unsetenv(name);
    SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name);
}

// Owns a launcher, its fonts and the recorder for one test. Lookups and clicks work from the item
// places recorded in the latest frame().
class Frames : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        // With no ini file, window state is neither read from disk nor carried from one test to
        // the next.
        ImGui::GetIO().IniFilename = nullptr;
        fonts = applyUiScale(1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Dear ImGui needs a built font atlas before NewFrame. No renderer backend is here to
        // build it, so asking for the pixels does; the pixels themselves go unused.
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        attachRecorder(&items);
    }
    void TearDown() override {
        attachRecorder(nullptr);
        // Waits for a game the test left running before giving up its handle, since destroying an
        // SDL process handle doesn't end the process.
        if (l.game) {
            int code = 0;
            SDL_WaitProcess(l.game, true, &code);
            SDL_DestroyProcess(l.game);
        }
        ImGui::DestroyContext();
    }

    // Runs one whole launcher frame. The recorder is emptied first, so an item no longer drawn
    // isn't found, and pointers from item() must not be used after the next call.
    void frame() {
        items.clear();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1200, 900);
        io.DeltaTime = 1.0f / 60.0f;
        // Polled before drawing, so a game's end shows in the status of this same frame.
        l.watchGame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("Orvane", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove);
        l.maxWidth = 1200;
        l.draw(nullptr, fonts);
        ImGui::End();
        ImGui::Render();
    }
    const ItemRecorder::Item* item(std::string_view label) { return items.find(label); }
    // Moves, presses and releases in separate frames, because ImGui needs the item hovered before
    // the press and a button normally fires on release. The item's place is read before the first
    // frame() clears it. False means the label wasn't drawn in the last frame.
    bool click(std::string_view label) {
        const auto* it = item(label);
        if (!it) return false;
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent((it->x0 + it->x1) / 2, (it->y0 + it->y1) / 2);
        frame();
        io.AddMouseButtonEvent(0, true);
        frame();
        io.AddMouseButtonEvent(0, false);
        frame();
        return true;
    }
    // A usable install and one save folder, with nothing on screen measured yet.
    void setUpChoice(const fs::path& root, const fs::path& save) {
        write(root / "install" / "Base" / "TSData" / "Res" / "Objects" / "objects.package", "x");
        std::vector<Install> found(1);
        found[0].edition = 1;
        found[0].folder = root / "install";
        found[0].check = ts2::paths::findStagedDownloads(found[0].folder);
        found[0].saveFolders = {save};
        l.applySettings(Settings{}, found, root / "EA Games");
        // Several frames let sizes measured in one be used in the next, and leave item places for
        // the first click.
        for (int i = 0; i < 4; ++i) frame();
    }

    Fonts fonts;
    ItemRecorder items;
    Launcher l;
};

} // namespace

TEST_F(Frames, NoInstallsShowsTheEmptySections) {
    frame();
    frame();
    EXPECT_TRUE(item("Add another install..."));
    EXPECT_FALSE(item("New save folder..."));
    EXPECT_TRUE(item("Play"));
    EXPECT_GT(l.wantedHeight, 0.0f);
    EXPECT_GT(l.leftColumnWidth, 0.0f);
}

TEST_F(Frames, NewSaveFolderDialogTypesAndCreates) {
    ts2::test::TempFolder t;
    setUpChoice(t.path(), t.path() / "game-save");
    ASSERT_TRUE(click("New save folder..."));
    // Draws the dialog the click has opened, so its items are recorded.
    frame();
    ASSERT_TRUE(item("##name"));
    // The name field is never clicked, so this also depends on the dialog giving it keyboard
    // focus.
    ImGui::GetIO().AddInputCharactersUTF8("Mine");
    frame();
    ASSERT_TRUE(click("Create"));
    EXPECT_TRUE(fs::is_directory(t.path() / "EA Games" / "The Sims 2 Orv - Mine"));
    EXPECT_EQ(l.installs[0].saveFolders.back(), t.path() / "EA Games" / "The Sims 2 Orv - Mine");
    // The new folder is appended after game-save, index 0, so choosing it gives index 1.
    EXPECT_EQ(l.chosenSaveFolder, 1);
}

TEST_F(Frames, OptionToggleRewritesTheSettings) {
    ts2::test::TempFolder t;
    l.settingsPath = t.path() / "launcher-settings.txt";
    setUpChoice(t.path(), t.path() / "game-save");
    // Applying settings and drawing frames must not write the file; only the toggle below does.
    EXPECT_FALSE(fs::exists(l.settingsPath));
    ASSERT_TRUE(click("Smoother Sims (experimental)"));
    EXPECT_TRUE(l.smoothSims);
    const auto text = lines(l.settingsPath);
    EXPECT_NE(std::find(text.begin(), text.end(), "smooth-sims=on"), text.end());
}

TEST_F(Frames, PlayStartsTheStubAndReportsItsEnd) {
    ts2::test::TempFolder t;
    const fs::path out = t.path() / "stub.txt";
    // Set before Play, as the stub gets its environment when it is started.
    setEnv("STUB_OUT", out.string());
    setEnv("STUB_EXIT", "3");
    const fs::path save = t.path() / "save";
    setUpChoice(t.path(), save);
    l.smoothFollow = true;
    l.noGameTips = true;
    ASSERT_TRUE(click("Play"));
    ASSERT_NE(l.game, nullptr);
    // Waits about 5 seconds at most (500 times 10 ms). The frames matter as much as the sleep:
    // watchGame() runs in them and notices the end.
    for (int i = 0; i < 500 && l.game; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame();
    }
    unsetEnv("STUB_EXIT");
    unsetEnv("STUB_OUT");
    EXPECT_EQ(l.game, nullptr);
    EXPECT_EQ(l.status, "Orvane stopped with exit code 3.");
    auto args = lines(out);
    ASSERT_FALSE(args.empty());
    args.erase(args.begin()); // the pid
    const char* base = SDL_GetBasePath();
    // The whole list is compared, so order counts too. SDL's base path ends in a separator, so the
    // program name follows directly. The last two flags come from the options set above.
    EXPECT_EQ(args, (std::vector<std::string>{std::string(base) + "orvane", (t.path() / "install").string(), "--menu",
                                              "--user", save.string(), "--smooth-follow", "--no-game-tips"}));
}

TEST_F(Frames, SignalEndsShowNegativeCodes) {
    ts2::test::TempFolder t;
    // SDL reports a process ended by a signal as the negated signal number: SIGABRT is 6 on Linux,
    // so the status ends in "-6.".
    setEnv("STUB_SIGNAL", std::to_string(SIGABRT));
    setUpChoice(t.path(), t.path() / "save");
    ASSERT_TRUE(click("Play"));
    for (int i = 0; i < 500 && l.game; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame();
    }
    unsetEnv("STUB_SIGNAL");
    EXPECT_EQ(l.status, "Orvane stopped with exit code -" + std::to_string(SIGABRT) + ".");
}

TEST_F(Frames, HeldLockRefusesAndReleasedHandleLeavesTheGameRunning) {
    ts2::test::TempFolder t;
    const fs::path save = t.path() / "save";
    const fs::path out = t.path() / "stub.txt";
    fs::create_directories(save);
    setEnv("STUB_OUT", out.string());
    setEnv("STUB_LOCK", save.string());
    setEnv("STUB_SLEEP", "3000");
    setUpChoice(t.path(), save);
    ASSERT_TRUE(click("Play"));
    // The running stub keeps its own copy of the environment, so clearing these now doesn't affect
    // it.
    unsetEnv("STUB_LOCK");
    unsetEnv("STUB_SLEEP");
    unsetEnv("STUB_OUT");
    ASSERT_NE(l.game, nullptr);
    // The stub's output file is the sign that it has started; the wait is about 3 seconds at most.
    for (int i = 0; i < 300 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A second start on the same folder is refused while the first holds the lock.
    SDL_Process* first = l.game;
    // With the handle put aside, the refusal must come from the folder's lock and not from a game
    // the launcher still holds. TearDown won't wait for this process either.
    l.game = nullptr;
    l.startGame(false);
    EXPECT_EQ(l.status, "Orvane is already playing with this save folder.");
    EXPECT_EQ(l.game, nullptr);
    // Releasing the handle, as closing the launcher does, leaves the game running.
    const auto pidLine = lines(out).at(0);
    // The first four characters of the line come before the number and are skipped.
    const pid_t pid = std::stoi(pidLine.substr(4));
    SDL_DestroyProcess(first);
    // Signal 0 delivers nothing; kill only tells whether the process exists.
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGTERM);
}

TEST_F(Frames, BackupReminderOnceThenPlay) {
    ts2::test::TempFolder t;
    const fs::path save = t.path() / "save";
    // A save with content under Neighborhoods brings up the reminder; in the other tests the save
    // folder has none and Play starts at once.
    write(save / "Neighborhoods" / "N001" / "x", "x");
    setUpChoice(t.path(), save);
    ASSERT_TRUE(click("Play"));
    EXPECT_EQ(l.game, nullptr);
    ASSERT_TRUE(item("This reminder shows once.") || item("Back up your saves"));
    // Esc closes it like Cancel: nothing starts, nothing is remembered.
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    // Key down and key up get a frame each, so the press is seen before the release.
    frame();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    frame();
    EXPECT_FALSE(item("Back up your saves"));
    EXPECT_FALSE(l.backupReminderSeen);
    ASSERT_TRUE(click("Play"));
    frame();
    // The reminder's own Play button is the second item labelled "Play".
    const ItemRecorder::Item* second = nullptr;
    // click() can't be used here, since a lookup by label gives a single item. The ids tell the
    // two buttons apart.
    for (unsigned id : items.order)
        if (items.byId[id].label == "Play" && items.byId[id].id != item("Play")->id) second = &items.byId[id];
    ASSERT_NE(second, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent((second->x0 + second->x1) / 2, (second->y0 + second->y1) / 2);
    frame();
    io.AddMouseButtonEvent(0, true);
    frame();
    io.AddMouseButtonEvent(0, false);
    frame();
    EXPECT_TRUE(l.backupReminderSeen);
    // This stub is still held by the launcher, so TearDown waits for it.
    EXPECT_NE(l.game, nullptr);
}
