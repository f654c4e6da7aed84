#pragma once
// The command lines of the game program: the game's start options ("--menu") and the lot
// viewer's options. Both are read before SDL starts, so a wrong line costs no window.

#include "render/renderer.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ts2::paths {
class SaveFolder;
}

namespace app {

// The start options of the game, filled from the command line and completed by the start-up.
struct MenuOptions {
    struct UiEvent {
        int x = 0;
        int y = 0;
        int kind = 0; // 0 click, 1 right click, 2 hover
    };

    int width = 1280;
    int height = 800;
    bool fitScreen = false;
    std::filesystem::path shot;
    std::filesystem::path user;
    bool addNeighborhoods = false;
    int preview = -1;
    int play = -1;
    std::string bin;
    int lot = 0;
    int clickX = -1, clickY = -1;
    int cardX = -1, cardY = -1;
    int hoverX = -1, hoverY = -1;
    std::vector<UiEvent> uiEvents;
    std::vector<std::array<double, 3>> uiClicksAt;
    std::vector<std::array<double, 4>> mouseEvents;
    // Keys (down then up, by name, with Shift and Ctrl) and typed texts at times of the run.
    struct KeyAt {
        double seconds = 0;
        std::string key;
        bool shift = false, ctrl = false;
    };
    std::vector<KeyAt> keysAt;
    std::vector<std::pair<double, std::string>> textsAt;
    // The scripted build's steps file, run once the lot lives.
    std::filesystem::path buildSteps;
    std::optional<std::array<float, 3>> view;
    std::optional<std::array<int, 3>> groundClick;
    std::optional<std::pair<int, int>> choose;
    double run = 0;
    bool unpaused = false;
    std::optional<std::int16_t> speed;
    bool noGameTips = false;
    bool smoothFollow = false;
    bool poolStylePonds = false;
    bool poolStyleSea = false;
    bool smoothLotSkirts = false;
    bool softSkinLight = false;
    int uiScale = 100;
    bool uiScaleGiven = false;
    bool bumps = true;
    bool wallBumps = true;
    bool sizeGiven = false;
    ts2::render::RendererKind renderer = ts2::render::RendererKind::SdlGpu;
    bool timings = false;
    std::string playSound;
    bool noAudio = false;
    bool mute = false;
    std::optional<std::uint32_t> seed;
    std::function<std::string()> damageReport;
    ts2::paths::SaveFolder* saveFolder = nullptr;
    bool saveLot = false;
};

// A start option whose value can't be used; what() is the whole line for the player.
class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A renderer name this build doesn't offer; what() is the line without its line break.
class UnknownRenderer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Unknown renderer: use sdlgpu" for this build.
std::string unknownRendererText();

// Reads the game's options from argv[3] on (argv[1] the install, argv[2] "--menu") through the
// option table. Throws UnknownRenderer for a renderer name this build doesn't offer and
// OptionError, with the player's whole line, for anything else the table refuses: an unknown
// option, a missing or malformed value, a value outside its set, an option of another mode.
// "--smooth-sims" and "--bounce-light" take effect at once.
MenuOptions readMenuOptions(int argc, char** argv);

// The lot viewer's options.
struct ViewerOptions {
    std::optional<std::string> shot;
    std::optional<std::string> trace;
    bool shotCameraGiven = false;
    float shotYaw = 0, shotPitch = 0, shotDistance = 0;
    int walls = 0; // 0 up, 1 cutaway, 2 down
    bool targetGiven = false;
    std::array<float, 3> target{0, 0, 0};
    int level = 0;
    bool roofs = true;
    float fov = 0;
    int width = 1280, height = 800;
    double time = 0;
    std::optional<std::pair<int, int>> choose;
    bool bumps = true;
    bool wallBumps = true;
    bool poolStylePonds = false;
    int bench = 0;
    std::string lightState;
    int clockHour = -1, clockMinute = 0;
    std::optional<std::uint32_t> seed;
    bool topDown = false;
    float ambientOcclusion = 0;
    bool fullSizeOcclusion = false;
    ts2::render::RendererKind renderer = ts2::render::RendererKind::SdlGpu;
};

// Reads the viewer's options from argv[3] on (argv[2] the lot); none when the table refuses the
// command line. Throws UnknownRenderer, as the game does, for a renderer name this build doesn't
// offer. "--bounce-light" takes effect at once.
std::optional<ViewerOptions> readViewerOptions(int argc, char** argv);

// What the program runs: chosen by "--menu", a lot after the install, or "--play-sound".
enum class StartMode { game, viewer, soundTest };

// The whole command line read through the option table.
struct StartLine {
    StartMode mode = StartMode::game;
    std::filesystem::path install;
    std::filesystem::path lot;       // the viewer's lot package or neighborhood folder
    std::vector<std::string> sounds; // the sound test's names
    MenuOptions menu;
    ViewerOptions viewer;
};

// Reads argv[1..] (the diagnostics options may be among them): nothing when the program goes on,
// with `line` filled; otherwise the exit code after the usage, the version (0) or the refusal's
// one line (2) went to `out` or `err`.
std::optional<int> readStartLine(int argc, const char* const* argv, StartLine& line, std::string& out,
                                 std::string& err);

// "orvane --help": the modes and every option of the table with its values and help.
std::string startHelpText();
// "orvane 0.1.0 (commit abc1234)".
std::string versionLine();

// The checks of a read command line against the disk, before anything is written or shown: the
// install exists and holds the base game; in the game, the neighborhood of "--play" and the lot of
// "--lot" are in the save folder. Empty when the program may go on, else the refusal's line.
std::string checkStartLine(const StartLine& line);

// The save folder the game uses: "--user", else Documents/EA Games/The Sims(TM) 2 Ultimate
// Collection; empty when neither is known.
std::filesystem::path saveFolderOf(const MenuOptions& options);

// The program's first step: reads and checks the command line, printing the help, the version
// or the refusal. Nothing when the program goes on; else its exit code. Left to the diagnostics
// when "--send-report" is among the arguments.
std::optional<int> checkCommandLine(int argc, char** argv);

} // namespace app
