// The game program's command line: one table of options, each with its values, its one line of
// help and the modes it belongs to, that both reads the command line (through the shared CLI11
// set-up) and prints the help.

#include "app/start_options.hpp"

#include "app/game/scripted_keys.hpp"

#include "app/report/diagnostics_startup.hpp"
#include "content/install_products.hpp"
#include "content/neighborhood.hpp"
#include "platform/command_line.hpp"
#include "platform/path_from_utf8.hpp"
#include "platform/platform_window.hpp"
#include "platform/utf8_name.hpp"
#include "scene/lit_ground.hpp"
#include "scene/subdivision.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string_view>

#ifndef ORVANE_COMMIT
// Used when the build passes no commit; versionLine prints it.
#define ORVANE_COMMIT "unknown"
#endif

namespace app {

namespace {

namespace fs = std::filesystem;

// The modes an option belongs to.
enum ModeBits : unsigned {
    // One bit for each mode, so a row can belong to several. All three together also serve
    // readLine as a mask that matches a row of whatever mode.
    kGame = 1,
    kViewer = 2,
    kSound = 4,
    kCrash = kGame | kViewer | kSound, // the diagnostics' options, in every mode
};

// Worded to fit inside the refusals, as in "--walls belongs to the lot viewer, not the game
// (--menu)".
const char* modeName(StartMode mode) {
    switch (mode) {
    case StartMode::game: return "the game (--menu)";
    case StartMode::viewer: return "the lot viewer";
    default: return "the sound test (--play-sound)";
    }
}

unsigned bitOf(StartMode mode) {
    return mode == StartMode::game ? kGame : mode == StartMode::viewer ? kViewer : kSound;
}

// One value of an option, converted as its kind says; what doesn't convert is refused with the
// option's name.
class Values {
public:
    // The option's name travels with its words so that each refusal can say which option was
    // wrong.
    Values(std::string option, std::vector<std::string> words) : option_(std::move(option)), words_(std::move(words)) {}

    std::size_t size() const { return words_.size(); }
    // There is no range check: k must be below size(). readLine compares the count with the row
    // before it calls apply, so an apply function may index up to the row's required count freely
    // and must test size() for more.
    const std::string& text(std::size_t k) const { return words_[k]; }

    // The reader's result is checked against int's limits before the cast, so 3000000000 is
    // refused instead of turning into another number.
    int whole(std::size_t k) const {
        const auto n = ts2::platform::wholeNumberOf(words_[k]);
        if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
            refuse(k, "a whole number");
        return static_cast<int>(*n);
    }
    double number(std::size_t k) const {
        const auto n = ts2::platform::numberOf(words_[k]);
        if (!n) refuse(k, "a number");
        return *n;
    }
    float single(std::size_t k) const { return static_cast<float>(number(k)); }
    // Separate from whole() because the upper half of the range, from 2147483648 on, doesn't fit
    // an int.
    std::uint32_t seed(std::size_t k) const {
        const auto n = ts2::platform::wholeNumberOf(words_[k]);
        if (!n || *n < 0 || *n > 0xFFFFFFFFll) refuse(k, "a whole number from 0 to 4294967295");
        return static_cast<std::uint32_t>(*n);
    }
    fs::path path(std::size_t k) const {
        // A failed conversion is turned into an OptionError, so callers handle it like any other
        // bad value.
        try {
            return pathFromUtf8(words_[k].c_str());
        } catch (const std::system_error&) {
            // The value itself isn't UTF-8, so it is left out of the line rather than printed raw.
            throw OptionError(
                fmt::format("orvane: {} needs a path in UTF-8, not \"(a name that can't be shown)\"", option_));
        }
    }
    // Being noreturn, it lets the converters above use their optional right after the test. The
    // result reads like: orvane: --play needs a whole number, not "x".
    [[noreturn]] void refuse(std::size_t k, std::string_view what) const {
        throw OptionError(fmt::format("orvane: {} needs {}, not \"{}\"", option_, what, words_[k]));
    }

private:
    std::string option_;
    std::vector<std::string> words_;
};

using Apply = void (*)(StartLine&, const Values&);

// One row of the table. `values` names the values as the help shows them; a row with `optional`
// takes either its first `required` values or all of them; `repeats` takes one or more.
struct OptionRow {
    const char* name;
    // A set of ModeBits. Two rows may share a name as long as their bits don't overlap; rowNamed
    // would otherwise find only the first.
    unsigned modes;
    const char* values;
    // The fewest values the row takes.
    int required;
    // The full number of values, equal to `required` when nothing is optional, or kMany for no
    // upper limit.
    int all;
    const char* set; // "a|b|c" for a value from a fixed set, else empty
    const char* help;
    Apply apply;
    // Accepts every count from `required` up. The upper end then comes only from the limit
    // readLine gives CLI11.
    bool repeats = false;
};

// Negative, so it can't equal a real count of words; readLine replaces it with CLI11's own
// maximum.
constexpr int kMany = -1;

// The value's place in its set, or the refusal listing the set.
std::size_t inSet(const OptionRow& row, const Values& v, std::size_t k = 0) {
    // Splits the set at each '|' and compares exactly: in "up|cutaway|down" the value "down" gives
    // 2, while "Down" is refused. The callers do arithmetic on the place, so the order of a set in
    // the table is part of its meaning.
    std::vector<std::string> set;
    for (std::string_view rest = row.set; !rest.empty();) {
        const auto bar = rest.find('|');
        set.emplace_back(rest.substr(0, bar));
        // At the last piece there is no bar: the substr above has taken all that was left, and an
        // empty rest ends the loop.
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    for (std::size_t i = 0; i < set.size(); ++i)
        if (set[i] == v.text(k)) return i;
    std::string list;
    for (const auto& s : set) list += (list.empty() ? "" : ", ") + s;
    throw OptionError(fmt::format("orvane: {} needs one of {}, not \"{}\"", row.name, list, v.text(k)));
}

// Declared ahead because the table's functions reach it through setIndex, while its body needs the
// table.
const OptionRow* rowNamed(std::string_view name, unsigned mode);

// An apply function isn't given its row, so it is looked up again by name. `mode` must be one the
// row has, since the result is used without a null check; a row of several modes may be asked for
// by any one of them.
std::size_t setIndex(std::string_view name, unsigned mode, const Values& v) { return inSet(*rowNamed(name, mode), v); }

// A name that isn't known and a renderer that isn't available get the same refusal, whose text
// lists what can be used.
ts2::render::RendererKind rendererOf(const Values& v) {
    const auto kind = ts2::render::parseRendererKind(v.text(0));
    if (!kind || !ts2::render::rendererAvailable(*kind)) throw UnknownRenderer(unknownRendererText());
    return *kind;
}

// The table. The game's rows come first, then the viewer's, the sound test's and the crash
// options; an option of two modes may have a row for each when its values differ.
const std::vector<OptionRow>& optionTable() {
    // Built once and never changed, so the row pointers that rowNamed gives out stay valid. The
    // order of the rows is also their order in the help.
    static const std::vector<OptionRow> table = {
        // The game.
        {"--menu", kGame, "", 0, 0, "", "Starts the game at its main menu",
         [](StartLine& l, const Values&) { l.mode = StartMode::game; }},
        {"--user", kGame, "FOLDER", 1, 1, "",
         "The save folder (default: Documents/EA Games/The Sims\u2122 2 Ultimate Collection)",
         [](StartLine& l, const Values& v) { l.menu.user = v.path(0); }},
        {"--add-neighborhoods", kGame, "", 0, 0, "", "Adds the install's neighborhoods to the save folder",
         [](StartLine& l, const Values&) { l.menu.addNeighborhoods = true; }},
        {"--size", kGame, "WIDTH HEIGHT", 2, 2, "", "The window's size",
         [](StartLine& l, const Values& v) {
             // Recorded apart from the numbers, so a size that was asked for can be told from the
             // defaults.
             l.menu.sizeGiven = true;
             l.menu.width = v.whole(0);
             l.menu.height = v.whole(1);
         }},
        {"--fit-screen", kGame, "", 0, 0, "", "Fits the window to the screen",
         [](StartLine& l, const Values&) { l.menu.fitScreen = true; }},
        {"--renderer", kGame | kViewer, "NAME", 1, 1, "", "The renderer: sdlgpu (the default) or gl2",
         [](StartLine& l, const Values& v) { l.menu.renderer = l.viewer.renderer = rendererOf(v); }},
        {"--ui-scale", kGame, "100|125|150|175|200", 1, 1, "100|125|150|175|200", "The interface's scale",
         [](StartLine& l, const Values& v) {
             // Turns the place into a percentage: "150" is at place 2, and 100 + 25 * 2 = 150. A
             // new scale must keep the steps of 25, or this sum no longer matches the text.
             l.menu.uiScale = 100 + 25 * static_cast<int>(setIndex("--ui-scale", kGame, v));
             l.menu.uiScaleGiven = true;
         }},
        {"--no-game-tips", kGame, "", 0, 0, "", "Shows no game tips",
         [](StartLine& l, const Values&) { l.menu.noGameTips = true; }},
        {"--smooth-follow", kGame, "", 0, 0, "", "The camera follows a Sim smoothly",
         [](StartLine& l, const Values&) { l.menu.smoothFollow = true; }},
        {"--smooth-lot-skirts", kGame, "", 0, 0, "", "Smooths the ground around the lot",
         [](StartLine& l, const Values&) { l.menu.smoothLotSkirts = true; }},
        {"--soft-skin-light", kGame, "", 0, 0, "", "Lights skin softly",
         [](StartLine& l, const Values&) { l.menu.softSkinLight = true; }},
        {"--smooth-sims", kGame, "", 0, 0, "", "Draws Sims with smoothed meshes",
         [](StartLine&, const Values&) { ts2::scene::setSmoothSims(true); }},
        {"--pool-style-sea", kGame, "", 0, 0, "", "Draws the sea as pool water",
         [](StartLine& l, const Values&) { l.menu.poolStyleSea = true; }},
        {"--pool-style-ponds", kGame | kViewer, "", 0, 0, "", "Draws ponds as pool water",
         [](StartLine& l, const Values&) { l.menu.poolStylePonds = l.viewer.poolStylePonds = true; }},
        {"--bounce-light", kGame | kViewer, "", 0, 0, "", "Lights the ground with light bounced off walls",
         [](StartLine&, const Values&) { ts2::scene::setBounceLight(true); }},
        {"--bumps", kGame | kViewer, "on|off", 1, 1, "on|off", "Bump mapping",
         [](StartLine& l, const Values& v) {
             // "on" stands first in the set, so place 0 means true. Asking with kGame also works
             // when the viewer runs, because this row carries both bits.
             l.menu.bumps = l.viewer.bumps = setIndex("--bumps", kGame, v) == 0;
         }},
        {"--wall-bumps", kGame | kViewer, "on|off", 1, 1, "on|off", "Bump mapping of floors and walls",
         [](StartLine& l, const Values& v) {
             l.menu.wallBumps = l.viewer.wallBumps = setIndex("--wall-bumps", kGame, v) == 0;
         }},
        {"--no-audio", kGame, "", 0, 0, "", "Opens no audio device",
         [](StartLine& l, const Values&) { l.menu.noAudio = true; }},
        {"--mute", kGame, "", 0, 0, "", "Plays every sound silently", [](StartLine& l, const Values&) {
             l.menu.mute = true;
         }},
        {"--timings", kGame, "", 0, 0, "", "Logs the time each part of a frame takes",
         [](StartLine& l, const Values&) { l.menu.timings = true; }},
        {"--seed", kGame | kViewer, "N", 1, 1, "", "The simulation's random seed",
         [](StartLine& l, const Values& v) { l.menu.seed = l.viewer.seed = v.seed(0); }},
        // The game's scripted runs.
        {"--play", kGame, "N", 1, 1, "", "Opens the save folder's neighborhood N (0 the first)",
         [](StartLine& l, const Values& v) { l.menu.play = v.whole(0); }},
        {"--preview", kGame, "N", 1, 1, "", "Shows neighborhood N's preview in the main menu",
         [](StartLine& l, const Values& v) { l.menu.preview = v.whole(0); }},
        {"--lot", kGame, "N", 1, 1, "", "Enters lot N of the neighborhood --play opens",
         [](StartLine& l, const Values& v) { l.menu.lot = v.whole(0); }},
        {"--run", kGame, "SECONDS", 1, 1, "", "Runs that long, then takes the picture of --shot",
         [](StartLine& l, const Values& v) { l.menu.run = v.number(0); }},
        {"--unpaused", kGame, "", 0, 0, "", "Starts the lot's time running",
         [](StartLine& l, const Values&) { l.menu.unpaused = true; }},
        {"--speed", kGame, "normal|high|ultra", 1, 1, "normal|high|ultra", "The lot's speed",
         [](StartLine& l, const Values& v) {
             // normal, high and ultra are places 0, 1 and 2, and are stored as 2, 3 and 4.
             l.menu.speed = static_cast<std::int16_t>(2 + setIndex("--speed", kGame, v));
         }},
        {"--save-lot", kGame, "", 0, 0, "", "Saves the lot at the end of the run",
         [](StartLine& l, const Values&) { l.menu.saveLot = true; }},
        {"--shot", kGame, "FILE", 1, 1, "", "Writes a picture of the run's end to FILE (PNG) and ends",
         [](StartLine& l, const Values& v) {
             // An empty word can come from a quoted empty argument; it is refused here, before the
             // run, and not when the picture is due.
             if (v.text(0).empty()) v.refuse(0, "a file name");
             l.menu.shot = v.path(0);
         }},
        {"--bin", kGame, "NAME", 1, 1, "", "Opens a panel by name (chooser, quit, audiooptions, ...)",
         [](StartLine& l, const Values& v) { l.menu.bin = v.text(0); }},
        {"--click", kGame, "X Y", 2, 2, "", "Clicks the neighborhood at a window point",
         [](StartLine& l, const Values& v) {
             l.menu.clickX = v.whole(0);
             l.menu.clickY = v.whole(1);
         }},
        {"--card", kGame, "X Y", 2, 2, "", "Shows the lot card of the lot at a window point",
         [](StartLine& l, const Values& v) {
             l.menu.cardX = v.whole(0);
             l.menu.cardY = v.whole(1);
         }},
        {"--hover", kGame, "X Y", 2, 2, "", "Holds the pointer over a window point",
         [](StartLine& l, const Values& v) {
             l.menu.hoverX = v.whole(0);
             l.menu.hoverY = v.whole(1);
         }},
        {"--ui-click", kGame, "X Y", 2, 2, "", "Clicks the interface at a point (in order with the others)",
         [](StartLine& l, const Values& v) { l.menu.uiEvents.push_back({v.whole(0), v.whole(1), 0}); }},
        {"--ui-right-click", kGame, "X Y", 2, 2, "", "Right-clicks the interface at a point",
         [](StartLine& l, const Values& v) { l.menu.uiEvents.push_back({v.whole(0), v.whole(1), 1}); }},
        {"--ui-hover", kGame, "X Y", 2, 2, "", "Moves the pointer over the interface to a point",
         [](StartLine& l, const Values& v) { l.menu.uiEvents.push_back({v.whole(0), v.whole(1), 2}); }},
        {"--ui-click-at", kGame, "SECONDS X Y", 3, 3, "", "Clicks the interface at a point at a time of the run",
         [](StartLine& l, const Values& v) { l.menu.uiClicksAt.push_back({v.number(0), v.number(1), v.number(2)}); }},
        {"--mouse-at", kGame, "SECONDS KIND X Y", 4, 4, "",
         "A mouse event at a time of the run (KIND 0 press, 1 move, 2 release)",
         [](StartLine& l, const Values& v) {
             // All four values are read as numbers, KIND included; a KIND outside 0 to 2 isn't
             // refused here.
             l.menu.mouseEvents.push_back({v.number(0), v.number(1), v.number(2), v.number(3)});
         }},
        {"--key-at", kGame, "SECONDS KEY [shift] [ctrl]", 2, 4, "",
         "A key pressed and released at a time of the run, by its name (Return, Escape, C, ...)",
         [](StartLine& l, const Values& v) {
             MenuOptions::KeyAt k{v.number(0), v.text(1)};
             // Checked while the line is read, so a misspelt key stops the start and not a run
             // already under way.
             if (!keyNamed(v.text(1))) v.refuse(1, "a key name such as Return, Escape or C");
             // The words after the key may come in either order, and a repeated one changes
             // nothing: "2.5 C ctrl" gives ctrl alone, "2.5 C ctrl shift" gives both.
             for (std::size_t i = 2; i < v.size(); ++i) {
                 if (v.text(i) != "shift" && v.text(i) != "ctrl") v.refuse(i, "shift or ctrl");
                 k.shift = k.shift || v.text(i) == "shift";
                 k.ctrl = k.ctrl || v.text(i) == "ctrl";
             }
             l.menu.keysAt.push_back(std::move(k));
         },
         true}, // two to four values: shift or ctrl alone as well

        {"--text-at", kGame, "SECONDS TEXT", 2, 2, "", "Text typed at a time of the run",
         [](StartLine& l, const Values& v) { l.menu.textsAt.emplace_back(v.number(0), v.text(1)); }},
        {"--build-steps", kGame, "FILE", 1, 1, "",
         "Runs the build steps of FILE on the lot, one a frame, before the picture of --shot",
         [](StartLine& l, const Values& v) {
             if (v.text(0).empty()) v.refuse(0, "a file name");
             l.menu.buildSteps = v.path(0);
         }},
        {"--view", kGame, "X Y Z", 3, 3, "", "Points the lot's camera at a point",
         [](StartLine& l, const Values& v) { l.menu.view = std::array<float, 3>{v.single(0), v.single(1), v.single(2)}; }},
        {"--ground-click", kGame, "X Y ENTRY", 3, 3, "", "Clicks the lot at a window point and picks a pie menu entry",
         [](StartLine& l, const Values& v) { l.menu.groundClick = std::array<int, 3>{v.whole(0), v.whole(1), v.whole(2)}; }},
        {"--choose", kGame | kViewer, "OBJECT ENTRY", 2, 2, "",
         "Gives the selected Sim an object's pie menu entry (from 0)",
         [](StartLine& l, const Values& v) { l.menu.choose = l.viewer.choose = std::pair<int, int>{v.whole(0), v.whole(1)}; }},
        {"--play-sound", kGame, "NAME", 1, 1, "", "Plays a sound by name once the game is shown",
         [](StartLine& l, const Values& v) { l.menu.playSound = v.text(0); }},
        // The lot viewer.
        {"--size", kViewer, "WIDTH HEIGHT", 2, 2, "", "The picture's size",
         [](StartLine& l, const Values& v) {
             l.viewer.width = v.whole(0);
             l.viewer.height = v.whole(1);
         }},
        {"--shot", kViewer, "FILE [YAW PITCH DISTANCE]", 1, 4, "",
         "Writes a picture to FILE (PNG), from the camera given, and ends",
         [](StartLine& l, const Values& v) {
             if (v.text(0).empty()) v.refuse(0, "a file name");
             l.viewer.shot = v.text(0);
             // readLine lets only one or four values through for this row, so four means yaw,
             // pitch and distance are all there.
             if (v.size() == 4) {
                 l.viewer.shotCameraGiven = true;
                 l.viewer.shotYaw = v.single(1);
                 l.viewer.shotPitch = v.single(2);
                 l.viewer.shotDistance = v.single(3);
             }
         }},
        {"--numbers", kViewer, "FILE", 1, 1, "", "Writes the lot's Sims' poses over --time to FILE and ends",
         [](StartLine& l, const Values& v) { l.viewer.trace = v.text(0); }},
        {"--walls", kViewer, "up|cutaway|down", 1, 1, "up|cutaway|down", "The walls",
         [](StartLine& l, const Values& v) { l.viewer.walls = static_cast<int>(setIndex("--walls", kViewer, v)); }},
        {"--level", kViewer, "STOREY", 1, 1, "", "The storey shown, from 1 (the lowest)",
         [](StartLine& l, const Values& v) {
             const int n = v.whole(0);
             // Storeys count from 1 on the command line and are stored that way, with nothing
             // subtracted.
             if (n < 1) v.refuse(0, "a storey from 1 (the lowest) up");
             l.viewer.level = n;
         }},
        {"--roofs", kViewer, "on|off", 1, 1, "on|off", "The roofs",
         [](StartLine& l, const Values& v) { l.viewer.roofs = setIndex("--roofs", kViewer, v) == 0; }},
        {"--target", kViewer, "X Y Z", 3, 3, "", "The point the camera looks at",
         [](StartLine& l, const Values& v) {
             // The flag is needed because every point, the origin too, is a valid target.
             l.viewer.targetGiven = true;
             l.viewer.target = {v.single(0), v.single(1), v.single(2)};
         }},
        {"--fov", kViewer, "DEGREES", 1, 1, "", "The camera's vertical field of view",
         [](StartLine& l, const Values& v) { l.viewer.fov = v.single(0); }},
        {"--top-down", kViewer, "", 0, 0, "", "Looks straight down on the whole lot",
         [](StartLine& l, const Values&) { l.viewer.topDown = true; }},
        {"--time", kViewer, "SECONDS", 1, 1, "", "Lets the lot live that long first",
         [](StartLine& l, const Values& v) { l.viewer.time = v.number(0); }},
        {"--clock", kViewer, "HOUR MINUTE", 2, 2, "", "The lot's time of day",
         [](StartLine& l, const Values& v) {
             // Out-of-range times are pulled to the nearest end and not refused: "25 70" becomes
             // 23:59.
             l.viewer.clockHour = std::clamp(v.whole(0), 0, 23);
             l.viewer.clockMinute = std::clamp(v.whole(1), 0, 59);
         }},
        {"--light-state", kViewer, "NAME", 1, 1, "", "The lighting environment (day, night, ...)",
         [](StartLine& l, const Values& v) { l.viewer.lightState = v.text(0); }},
        {"--ambient-occlusion", kViewer, "STRENGTH", 1, 1, "", "Ambient occlusion's strength (0 none)",
         [](StartLine& l, const Values& v) { l.viewer.ambientOcclusion = v.single(0); }},
        {"--full-size-occlusion", kViewer, "", 0, 0, "", "Works out ambient occlusion at full size",
         [](StartLine& l, const Values&) { l.viewer.fullSizeOcclusion = true; }},
        {"--bench", kViewer, "FRAMES", 1, 1, "", "Times that many frames before the picture",
         [](StartLine& l, const Values& v) { l.viewer.bench = std::clamp(v.whole(0), 0, 100000); }},
        // The sound test.
        {"--play-sound", kSound, "NAME...", 1, kMany, "", "Plays each sound to its end, one after the other",
         [](StartLine& l, const Values& v) {
             // readLine has already chosen this mode by the time it applies the row, so this only
             // confirms it.
             l.mode = StartMode::soundTest;
             for (std::size_t k = 0; k < v.size(); ++k) l.sounds.push_back(v.text(k));
         },
         true},
        // The crash options, read by the diagnostics before anything else.
        {"--log-folder", kCrash, "FOLDER", 1, 1, "", "Where the log and crash folders go",
         [](StartLine&, const Values& v) { v.path(0); }},
        {"--no-crash-dialog", kCrash, "", 0, 0, "", "Shows no crash dialog; the crash folder's path goes to stderr",
         [](StartLine&, const Values&) {}},
        {"--crash-test", kCrash, "KIND", 1, 1,
         "access|stack|abort|terminate|throw|purecall|parameter|fastfail|twice|thread",
         "Crashes on purpose, to try the crash report (KIND: access, stack, abort, terminate, throw, "
         "purecall, parameter, fastfail, twice, thread)", [](StartLine&, const Values& v) {
             // Only the check matters; the place is dropped. The row belongs to every mode, so
             // asking with kGame finds it whichever mode runs.
             setIndex("--crash-test", kGame, v);
         }},
        {"--send-report", kCrash, "FOLDER", 1, 1, "", "Sends the crash report of FOLDER and ends",
         [](StartLine&, const Values& v) { v.path(0); }},
    };
    return table;
}

// Returns the first row with that name that shares a bit with `mode`. With kViewer, "--size" finds
// the viewer's row; with kCrash it finds the game's, which comes first. Null means the option
// doesn't belong to that mode, and readLine reports it.
const OptionRow* rowNamed(std::string_view name, unsigned mode) {
    for (const OptionRow& row : optionTable())
        if (row.name == name && (row.modes & mode)) return &row;
    return nullptr;
}

// The leading blank is part of the result, so it can be added straight after an option's name, and
// a flag adds nothing.
std::string valuesText(const OptionRow& row) { return row.values[0] ? std::string(" ") + row.values : std::string(); }

// One option as it came, in command-line order.
struct Given {
    // Options wait in this form because the row that applies depends on the mode, which is known
    // only once the whole line has been read.
    std::string name;
    std::vector<std::string> words;
};

// Reads the words through the table; throws OptionError and UnknownRenderer.
std::optional<int> readLine(const std::vector<std::string>& args, StartLine& line, std::string& out, std::string& err) {
    // Works in two passes. CLI11 first collects the options into `given`, with counts wide enough
    // for all modes. Then the mode is settled from the lot, --menu and --play-sound, and each
    // option is checked against that mode's own row and applied. No value means the start goes on;
    // a number is the exit code to end with, its text in `out` or `err`.
    ts2::platform::CommandLine command("orvane", "orvane INSTALL (--menu | LOT | --play-sound NAME...) [OPTIONS]", "");
    CLI::App& app = command.app();
    // The callbacks registered below hold a reference to this, so it must live until parse has
    // returned.
    std::vector<Given> given;
    std::string install, lot;
    bool version = false;
    app.add_option("INSTALL", install, "The game's install folder");
    app.add_option("LOT", lot, "The lot viewer's lot package or neighborhood folder");
    app.add_flag("--version", version, "Prints the version and the build's commit");
    // Each name once, taking as many values as its rows allow together.
    std::map<std::string, std::pair<int, int>> counts;
    // The map sorts by name; this list keeps the table's order for registering the options.
    std::vector<std::string> order;
    for (const OptionRow& row : optionTable()) {
        // CLI11 accepts a name only once, so rows that share one are merged. "--shot" takes 1
        // value in the game and 1 to 4 in the viewer, which gives 1 to 4; "--play-sound" takes 1
        // or kMany, which gives no upper limit.
        auto [it, fresh] = counts.try_emplace(row.name, row.required, row.all);
        if (fresh) {
            order.push_back(row.name);
            continue;
        }
        it->second.first = std::min(it->second.first, row.required);
        it->second.second =
            (it->second.second == kMany || row.all == kMany) ? kMany : std::max(it->second.second, row.all);
    }
    for (const std::string& name : order) {
        const auto [least, most] = counts[name];
        // The mask of all modes finds a name's first row, so the lookup can't come back null here.
        const std::string help = rowNamed(name, kCrash)->help;
        if (most == 0) {
            // A name that takes no values in any mode becomes a flag, recorded with an empty word
            // list.
            app.add_flag_callback(
                name,
                [&given, name] {
                    given.push_back({name, {}});
                },
                help);
            continue;
        }
        CLI::Option* option = app.add_option_function<std::vector<std::string>>(
            name,
            [&given, name](const std::vector<std::string>& words) {
                given.push_back({name, words});
            },
            help);
        option->expected(least, most == kMany ? CLI::detail::expected_max_vector_size : most);
        // Runs the callback each time the option is met, so two uses of "--ui-click" arrive as two
        // entries with two words each and not as one list of four.
        option->trigger_on_parse();
        option->type_name(rowNamed(name, kCrash)->values);
    }
    command.setHelp(startHelpText);
    if (args.empty()) {
        // A first try without arguments gets the whole usage, as an error.
        err = startHelpText();
        return ts2::platform::kUsageExit;
    }
    // A value here means that parsing itself has ended the program, with its text already in `out`
    // or `err`.
    if (const auto end = command.parse(args, out, err)) return end;
    // Tested before the install folder is asked for, so "orvane --version" works alone.
    if (version) {
        out = versionLine() + "\n";
        return 0;
    }
    if (install.empty()) {
        err = "orvane: no install folder given (see orvane --help)\n";
        return ts2::platform::kUsageExit;
    }
    // Starts from the defaults, so nothing the caller had in `line` before is mixed in.
    line = StartLine{};
    // Wrapped in Values only to get the same conversion and the same refusal as an option's path.
    line.install = Values("INSTALL", {install}).path(0);
    bool menu = false, sound = false;
    for (const Given& g : given) {
        menu = menu || g.name == "--menu";
        sound = sound || g.name == "--play-sound";
    }
    // Without this test the lot would be dropped silently, since --menu wins in the choice below.
    if (menu && !lot.empty()) {
        err = fmt::format("orvane: unexpected argument \"{}\": the game (--menu) takes no lot (see orvane --help)\n",
                          lot);
        return ts2::platform::kUsageExit;
    }
    // --menu comes first, then a lot, then --play-sound. So "--play-sound" next to --menu is the
    // game's option for one sound, and only without --menu and a lot does it start the sound test.
    // The last branch is just a filler: a line that names none of the three is refused right
    // after.
    line.mode = menu           ? StartMode::game
                : !lot.empty() ? StartMode::viewer
                : sound        ? StartMode::soundTest
                               : StartMode::game;
    if (!menu && lot.empty() && !sound) {
        err = "orvane: say what to run after the install: --menu (the game), a lot package or neighborhood folder "
              "(the lot viewer) or --play-sound NAME... (the sound test); see orvane --help\n";
        return ts2::platform::kUsageExit;
    }
    if (!lot.empty()) line.lot = Values("LOT", {lot}).path(0);
    const unsigned mode = bitOf(line.mode);
    for (const Given& g : given) {
        const OptionRow* row = rowNamed(g.name, mode);
        if (!row) {
            // Lists the modes that do take the option. An option can have several rows, so a mode
            // already named isn't added again.
            std::string modes;
            for (const OptionRow& other : optionTable()) {
                if (other.name != g.name) continue;
                for (StartMode m : {StartMode::game, StartMode::viewer, StartMode::soundTest})
                    if ((other.modes & bitOf(m)) && modes.find(modeName(m)) == std::string::npos)
                        modes += (modes.empty() ? "" : " and ") + std::string(modeName(m));
            }
            err = fmt::format("orvane: {} belongs to {}, not {}\n", g.name, modes, modeName(line.mode));
            return ts2::platform::kUsageExit;
        }
        // CLI11 has checked only the merged range. "--shot a.png 1 2" has three words and passes 1
        // to 4, but the viewer's row takes either 1 or 4 and refuses it here. "--key-at" with
        // three words passes, through `repeats`.
        const int count = static_cast<int>(g.words.size());
        const bool fits = count == row->required || count == row->all || (row->repeats && count >= row->required);
        if (!fits) {
            err = fmt::format("orvane: {} takes{} in {}, not {} value{}\n", g.name, valuesText(*row),
                              modeName(line.mode), count, count == 1 ? "" : "s");
            return ts2::platform::kUsageExit;
        }
        // An option's name standing where a value belongs usually means the value was forgotten,
        // so it gets its own message and isn't stored as text.
        for (const std::string& word : g.words)
            if (ts2::platform::looksLikeOption(word)) {
                err = fmt::format("orvane: {} needs a value, not the option {}\n", g.name, word);
                return ts2::platform::kUsageExit;
            }
        // Applied in the order collected: a repeated option with a single target keeps its last
        // value, while those that append, such as --ui-click and --ui-hover, build up one ordered
        // list. A bad value throws from here, with the earlier options already written to `line`.
        row->apply(line, Values(g.name, g.words));
    }
    return std::nullopt;
}

std::vector<std::string> argsOf(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // Starts at 1 to leave out the program's own name.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

} // namespace

std::string unknownRendererText() {
    using ts2::render::RendererKind;
    const bool sdl = ts2::render::rendererAvailable(RendererKind::SdlGpu);
    const bool gl = ts2::render::rendererAvailable(RendererKind::Gl2);
    // With neither renderer available the text still names sdlgpu.
    return fmt::format("Unknown renderer: use {}", sdl && gl ? "sdlgpu or gl2" : (gl && !sdl) ? "gl2" : "sdlgpu");
}

std::string versionLine() { return fmt::format("orvane {} (commit {})", versionText(), ORVANE_COMMIT); }

std::string startHelpText() {
    // These lines are written by hand, so a change to the ways of starting must be made here as
    // well as in readLine.
    std::string text = "Usage: orvane INSTALL --menu [OPTIONS]                  the game\n"
                       "       orvane INSTALL LOT [OPTIONS]                     the lot viewer\n"
                       "       orvane INSTALL --play-sound NAME... [OPTIONS]    the sound test\n"
                       "       orvane --help | --version\n"
                       "INSTALL is the game's install folder: the folder of The Sims 2 or the one that holds it and\n"
                       "its packs. LOT is a lot package or a neighborhood folder. The options may come in any order\n"
                       "after the install.\n";
    // Decides the order of the help's sections; the rows under each heading come from the table.
    const struct {
        unsigned modes;
        const char* heading;
    } sections[] = {
        {kGame, "The game (--menu)"},
        {kViewer, "The lot viewer (INSTALL LOT)"},
        {kSound, "The sound test (--play-sound)"},
        {kCrash, "Crash options (every mode)"},
    };
    // The help column starts after the longest option with its values, so every line lines up.
    std::size_t width = std::string_view("-h, --help").size();
    // Adds up name and values just as `head` does below; if the two differed, the help column
    // would no longer line up.
    for (const OptionRow& row : optionTable()) width = std::max(width, std::strlen(row.name) + valuesText(row).size());
    for (const auto& section : sections) {
        text += fmt::format("\n{}:\n", section.heading);
        for (const OptionRow& row : optionTable()) {
            const bool crash = row.modes == kCrash;
            // The crash section takes only rows that belong to every mode, and the other sections
            // leave those out, so they are printed once. A row for the game and the viewer, such
            // as --renderer, appears under both.
            if (section.modes == kCrash ? !crash : (crash || !(row.modes & section.modes))) continue;
            const std::string head = row.name + valuesText(row);
            text += fmt::format("  {:<{}}  {}\n", head, width, row.help);
        }
    }
    text += "\nOther:\n";
    text += fmt::format("  {:<{}}  {}\n", "-h, --help", width, "Prints this help and ends");
    text += fmt::format("  {:<{}}  {}\n", "--version", width, "Prints the version and the build's commit");
    return text;
}

std::optional<int> readStartLine(int argc, const char* const* argv, StartLine& line, std::string& out,
                                 std::string& err) {
    // readLine throws for a value that can't be used and returns a code for a line that can't be.
    // Both come out of here alike, as text ending in a line break and the usage exit code.
    try {
        return readLine(argsOf(argc, argv), line, out, err);
    } catch (const OptionError& e) {
        err = std::string(e.what()) + "\n";
    } catch (const UnknownRenderer& e) {
        err = std::string(e.what()) + "\n";
    }
    return ts2::platform::kUsageExit;
}

MenuOptions readMenuOptions(int argc, char** argv) {
    StartLine line;
    std::string out, err;
    // Any early end, or a mode other than the game, counts as a failure here, so the caller gets
    // either the game's options or an exception.
    if (readLine(argsOf(argc, argv), line, out, err) || line.mode != StartMode::game) {
        // The texts of the other OptionErrors have no line break at the end, so this one loses its
        // own.
        if (!err.empty() && err.back() == '\n') err.pop_back();
        throw OptionError(err);
    }
    return line.menu;
}

std::optional<ViewerOptions> readViewerOptions(int argc, char** argv) {
    // The viewer needs at least an install and a lot after the program's name.
    if (argc < 3) return std::nullopt;
    StartLine line;
    std::string out, err;
    try {
        // A line that is refused, asks for help or belongs to another mode gives no options, and
        // the text is dropped.
        if (readLine(argsOf(argc, argv), line, out, err) || line.mode != StartMode::viewer) return std::nullopt;
    } catch (const OptionError&) {
        return std::nullopt;
    }
    return line.viewer;
}

// --user wins over the default. The result is empty when no documents folder is known, which
// callers must allow for; checkStartLine then skips its save folder checks.
fs::path saveFolderOf(const MenuOptions& options) {
    if (!options.user.empty()) return options.user;
    const fs::path documents = ts2::platform::documentsFolder();
    if (documents.empty()) return {};
    // The u8 literal has the path built from UTF-8, whatever the narrow encoding is.
    return documents / "EA Games" / fs::path(u8"The Sims\u2122 2 Ultimate Collection");
}

// Looks at the disk, which readLine doesn't do. Returns an empty text when the start may go on,
// otherwise one line without a line break. The checks run from the outside in: the folder, the
// game in it, then the neighborhood and the lot, each relying on the one before.
std::string checkStartLine(const StartLine& line) {
    const fs::path& install = line.install;
    const std::string shown = ts2::utf8Name(install);
    std::error_code ec;
    // With an error code given, a path that can't be examined doesn't throw.
    const fs::file_status status = fs::status(install, ec);
    if (!fs::exists(status)) return fmt::format("orvane: no install at {}: the folder does not exist", shown);
    if (!fs::is_directory(status)) return fmt::format("orvane: no install at {}: it is a file, not a folder", shown);
    bool base = false;
    try {
        // One base product anywhere in the list is enough; packs alone don't count as a game.
        for (const auto& product : ts2::content::installProducts(install)) base = base || product.code == "base";
    } catch (const std::exception& e) {
        return fmt::format("orvane: the install at {} can't be read: {}", shown, e.what());
    }
    if (!base)
        return fmt::format("orvane: no game at {}: looked for The Sims 2's TSData/Res/Objects/objects.package in it "
                           "and in the folders below it",
                           shown);
    // A negative number means no neighborhood was asked for, so nothing in the save folder needs
    // to exist yet.
    if (line.mode != StartMode::game || line.menu.play < 0) return {};
    // The neighborhood and the lot are checked where the save folder already has neighborhoods; a new
    // folder is filled from the install later.
    const fs::path saves = saveFolderOf(line.menu);
    if (saves.empty()) return {};
    std::vector<ts2::content::NeighborhoodEntry> entries;
    try {
        if (!fs::is_directory(saves / "Neighborhoods", ec)) return {};
        entries = ts2::content::listNeighborhoods(saves / "Neighborhoods");
    } catch (const std::exception&) {
        // Trouble while listing the save folder isn't a reason to refuse the start here.
        return {};
    }
    if (entries.empty()) return {};
    // Negative numbers have returned above, so the cast can't turn one into a huge index.
    const auto play = static_cast<std::size_t>(line.menu.play);
    if (play >= entries.size()) {
        // Lists each neighborhood's number with its folder name, so the right value for --play can
        // be read off the message.
        std::string list;
        for (std::size_t i = 0; i < entries.size(); ++i)
            list += fmt::format("{}{} {}", i ? ", " : "", i, ts2::utf8Name(entries[i].folder.filename()));
        return fmt::format("orvane: the save folder has no neighborhood {} (its neighborhoods: {})", line.menu.play,
                           list);
    }
    // Only lots from 1 up are checked; zero and below count as none asked for.
    if (line.menu.lot <= 0) return {};
    const fs::path folder = entries[play].folder;
    const std::string name = ts2::utf8Name(folder.filename());
    std::set<int> lots;
    const std::string prefix = name + "_Lot";
    // An error while listing ends the loop, and the lot is then judged by the names found so far.
    for (fs::directory_iterator it(folder / "Lots", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = ts2::utf8Name(it->path().filename());
        if (!file.starts_with(prefix) || !file.ends_with(".package")) continue;
        // Takes the digits between the prefix and the 8 characters of ".package". For a folder
        // "N001" and a file "N001_Lot12.package" that is 18 - 8 - 8 = 2 characters, "12". The
        // subtraction can't go below zero: the prefix ends in a letter and the ending starts with
        // a dot, so they can't overlap.
        const auto n =
            ts2::platform::wholeNumberOf(std::string_view(file).substr(prefix.size(), file.size() - prefix.size() - 8));
        // The upper limit keeps the cast exact. The set sorts by number, so the message lists 2
        // before 10.
        if (n && *n > 0 && *n <= std::numeric_limits<int>::max()) lots.insert(static_cast<int>(*n));
    }
    if (lots.contains(line.menu.lot)) return {};
    std::string list;
    for (const int n : lots) list += (list.empty() ? "" : ", ") + std::to_string(n);
    return fmt::format("orvane: neighborhood {} has no lot {} ({})", name, line.menu.lot,
                       list.empty() ? "it has no lots" : "its lots: " + list);
}

std::optional<int> checkCommandLine(int argc, char** argv) {
    // Sending a report needs no install folder, so a line with --send-report and a word after it
    // skips every check here. As the last word it falls through, and the normal reading refuses it
    // for lack of a value.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--send-report") == 0 && i + 1 < argc) return std::nullopt;
    StartLine line;
    std::string out, err;
    std::optional<int> end = readStartLine(argc, argv, line, out, err);
    // The disk is looked at only when the line itself was read without ending the start.
    if (!end) {
        err = checkStartLine(line);
        if (!err.empty()) {
            err += "\n";
            end = ts2::platform::kUsageExit;
        }
    }
    // Both texts are written whatever happened; an empty one prints nothing. Help and version go
    // to stdout, refusals to stderr.
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    std::fflush(stdout);
    // No value tells the caller to go on; otherwise this is the exit code.
    return end;
}

} // namespace app
