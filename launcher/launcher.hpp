#pragma once
// The launcher: finds the installs of The Sims 2 and the save folders, remembers the player's
// choices and starts the game program "orvane" that lies beside it.

#include "content/install_scan.hpp"
#include "platform/key_values.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Process;
struct ImFont;

namespace launcher {

namespace fs = std::filesystem;
using KeyValues = ts2::platform::KeyValues;
using ts2::platform::appManifestInstallDir;
using ts2::platform::libraryFolders;
using InstallCheck = ts2::paths::InstallScan;

// ---- start-up and frame loop
struct Fonts {
    ImFont* regular = nullptr;
    ImFont* heading = nullptr;
};
int run();
class Launcher;
// Called after each frame is drawn, before it is presented, with the frame counter (at most 4);
// false ends the loop as a quit event would.
using FrameHook = std::function<bool(SDL_Window*, SDL_Renderer*, int frame, Launcher&)>;
// The window and its frame loop, after the start-up checks.
int runWindow(const FrameHook& afterFrame);
// The line for a run without a display server to show the window on; empty when there is one (or a
// video driver that needs none is chosen).
std::string noDisplayMessage(const char* display, const char* wayland, const char* videoDriver);
// Empty when the files shipped with the launcher lie beside it.
std::string missingFilesMessage();
std::string missingFilesMessageFor(const fs::path& launcherFolder, const fs::path& tempFolder);
bool anotherLauncherRunning();
void showMessageUtf8(const std::string& text, bool error);
std::optional<fs::path> pathFromUtf8(std::string_view text);
Fonts applyUiScale(float scale);
Fonts loadFonts(float scale);
ImFont* addEmbeddedFont(const unsigned char* data, int size, float pixels);

// ---- settings file
struct Settings {
    fs::path install;
    fs::path saveFolder;
    std::vector<fs::path> addedInstalls;
    std::vector<fs::path> addedSaveFolders;
    bool backupReminderSeen = false;
    std::string renderer;
    bool smoothFollow = false;
    bool smoothLotSkirts = false;
    bool softSkinLight = false;
    bool smoothSims = false;
    bool noGameTips = false;

    std::string toText() const;
};
struct LoadedSettings {
    Settings settings;
    std::string message;
};
inline constexpr std::size_t maxSettingsBytes = 65536;
inline constexpr std::size_t maxAddedPaths = 64;
inline constexpr std::string_view settingsUnreadable =
    "The launcher's settings couldn't be read, so it started with its defaults.";
fs::path settingsPath();
LoadedSettings loadSettings(const fs::path& path);
std::optional<Settings> parseSettings(std::string_view text);
void appendSetting(std::string& text, std::string_view key, const fs::path& value);
bool saveSettings(const fs::path& path, const Settings& settings);
void addUniquePath(std::vector<fs::path>& list, const fs::path& path);
// Lexical comparison: "/" separates, runs of separators count as one, case matters.
bool samePathText(const fs::path& a, const fs::path& b);
bool sameSettings(const Settings& a, const Settings& b);

// ---- installs
struct Install {
    std::int32_t edition = 2;
    std::string name; // the name the player sees; empty: the edition's
    fs::path folder;
    std::vector<fs::path> saveFolders;
    InstallCheck check;
};
// Where the environment's folders are; tests point them at fixture homes.
struct Places {
    fs::path documents; // the launcher's own Documents folder
};
std::vector<Install> findInstalls();
std::optional<Install> registryInstall();
std::vector<Install> storeInstalls();
fs::path commonFolder(const std::vector<fs::path>& paths);
std::string_view editionName(std::int32_t edition);
// The install's own name, else its edition's.
std::string installName(const Install& install);
// The name of an install from the products found in it: the base game's name and its packs in
// release order ("The Sims 2 with University and IKEA Home Stuff").
std::string productsName(const std::vector<std::string>& productCodes);
std::optional<std::string> readTextFile(const fs::path& path);
// The Documents folder of a user inside a Wine prefix (drive_c/users/<user>/Documents, by name
// key); empty when there is none.
fs::path prefixDocuments(const fs::path& prefix);
bool usable(const InstallCheck& check);

// ---- save folders
inline constexpr std::string_view saveFolderPrefix = "The Sims 2 Orv - ";
struct NewSaveFolder {
    fs::path folder;
    std::string error;
};
fs::path documentsFolder();
fs::path eaGamesFolder();
std::vector<fs::path> saveFoldersOf(const fs::path& eaGames);
fs::path saveFolderPath(const fs::path& parent, std::string_view name);
bool saveFolderNameTaken(const fs::path& parent, const fs::path& candidate);
NewSaveFolder makeSaveFolder(const fs::path& eaGames, std::string_view name);
NewSaveFolder makeSaveFolderNamed(const fs::path& eaGames, std::string_view name);

// ---- choices
struct FolderDialog {
    std::mutex mutex;
    std::int32_t mode = 0;
    std::optional<std::string> chosen;
};
bool samePath(const fs::path& a, const fs::path& b);
bool containsPath(const std::vector<fs::path>& list, const fs::path& path);
void onFolderChosen(void* userData, const char* const* fileList, int filter);

// ---- window
std::string installProblemText(const InstallCheck& check);
std::string saveFolderStatusText(const fs::path& folder, const fs::path& install);
std::string displayName(const fs::path& path);
std::string elidePath(const std::string& text, float width);
std::string elideAt(const std::string& text, const std::vector<std::size_t>& starts, std::size_t kept);
void drawPathText(const fs::path& path, float width, bool disabled);
bool removeButton(const std::vector<fs::path>& list, const fs::path& path, float rightEdge);
// Ends a modal popup; Esc closes it like its Cancel button.
void endPopupClosingOnEscape();

// ---- the game program
std::optional<std::string> pathArgument(const fs::path& path);
bool saveFolderInUse(const fs::path& folder);
bool gameIsRunning();
bool isGameExeName(std::string_view name);
// The game program's argument list (the program first).
std::vector<std::string> gameArguments(const std::string& program, const std::string& install,
                                       const std::string& saveFolder, bool addNeighborhoods,
                                       const std::string& renderer, bool smoothFollow, bool smoothLotSkirts,
                                       bool softSkinLight, bool smoothSims, bool noGameTips);
SDL_Process* startGameProcess(const fs::path& install, const fs::path& saveFolder, bool addNeighborhoods,
                              const std::string& renderer, bool smoothFollow, bool smoothLotSkirts, bool softSkinLight,
                              bool smoothSims, bool noGameTips, std::string& status);

struct PathLess {
    bool operator()(const fs::path& a, const fs::path& b) const;
};

class Launcher {
public:
    std::vector<Install> installs;
    std::int32_t chosenInstall = -1;
    std::int32_t chosenSaveFolder = -1;
    std::string status;
    SDL_Process* game = nullptr;
    bool openNoNeighborhoods = false;
    bool openBackupReminder = false;
    bool backupReminderSeen = false;
    std::string renderer;
    bool smoothFollow = false;
    bool smoothLotSkirts = false;
    bool softSkinLight = false;
    bool smoothSims = false;
    bool noGameTips = false;
    std::array<char, 128> newFolderName{};
    std::string newFolderError;
    FolderDialog folderDialog;
    std::map<fs::path, std::string, PathLess> saveFolderStatus;
    std::vector<fs::path> addedInstalls;
    std::vector<fs::path> addedSaveFolders;
    fs::path settingsPath;
    Settings lastSaved;
    fs::path eaGamesFolder;
    float wantedWidth = 0, playRowWidth = 0, sectionsHeight = 0, playRowHeight = 0, wantedHeight = 0,
          leftColumnWidth = 0, rightColumnWidth = 0, maxWidth = 0, leftColumnRight = 0;

    // Choices.
    void applySettings(const Settings& settings);
    // The same over given installs and save folders (what discovery found), for tests and tools.
    void applySettings(const Settings& settings, std::vector<Install> found, const fs::path& eaGames);
    Settings currentSettings() const;
    int addInstall(const fs::path& path);
    int addSaveFolder(const fs::path& path);
    void removeInstall(int index);
    void removeSaveFolder(const fs::path& path);
    bool hasSaveFolderChoice() const;
    void chooseFolder(SDL_Window* window, int mode);
    void takeChosenFolder();

    // Window.
    void draw(SDL_Window* window, const Fonts& fonts);
    void drawChoiceColumn(SDL_Window* window, const Fonts& fonts, float width);
    void drawInstallPanel(SDL_Window* window, const Fonts& fonts);
    void drawSaveFolderPanel(SDL_Window* window, const Fonts& fonts);
    void drawGraphicsPanel(const Fonts& fonts);
    void drawNewSaveFolderDialog();
    void saveIfChanged();

    // The game program.
    void drawPlayPanel(const Fonts& fonts);
    void play();
    void startGame(bool addNeighborhoods);
    void watchGame();

private:
    int firstUsableInstall() const;
};

} // namespace launcher
