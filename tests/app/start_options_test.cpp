// The game's and the lot viewer's command lines.

#include "app/start_options.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sstream>
#include <string>
#include <vector>

namespace {

using app::MenuOptions;
using app::ViewerOptions;

// An argument list as main gets it: program, install, mode, then the given arguments.
struct Args {
    // `ptrs` points into the strings of `text`, so all arguments are added before the first
    // pointer is taken: a later insert could move the strings and leave the pointers dangling. For
    // the same reason a copy of an `Args` would still point at the strings of the first one.
    explicit Args(std::vector<std::string> rest, std::string mode = "--menu") : text{"orvane", "I", std::move(mode)} {
        text.insert(text.end(), rest.begin(), rest.end());
        for (auto& t : text) ptrs.push_back(t.data());
        ptrs.push_back(nullptr);
    }
    // Counts the strings and not `ptrs`, which holds one entry more: the null that ends an
    // argument list.
    int argc() const { return static_cast<int>(text.size()); }
    char** argv() { return ptrs.data(); }
    std::vector<std::string> text;
    std::vector<char*> ptrs;
};

// The argument strings die with `a` when this returns, so the options handed back must own their
// text and not point into the list.
MenuOptions menu(std::vector<std::string> rest) {
    Args a(std::move(rest));
    return app::readMenuOptions(a.argc(), a.argv());
}

TEST(MenuOptions, DefaultsWithoutArguments) {
    const MenuOptions o = menu({});
    EXPECT_EQ(o.width, 1280);
    EXPECT_EQ(o.height, 800);
    // `sizeGiven` tells a default size from the same size typed by the player, which width and
    // height alone can't.
    EXPECT_FALSE(o.sizeGiven);
    EXPECT_EQ(o.uiScale, 100);
    EXPECT_TRUE(o.bumps);
    EXPECT_EQ(o.lot, 0);
    EXPECT_EQ(o.preview, -1);
    EXPECT_TRUE(o.shot.empty());
    EXPECT_EQ(o.renderer, ts2::render::RendererKind::SdlGpu);
    // Reading the options claims no save folder. The run in the game-mode test finds one held, so
    // that happens later, in `startGame`.
    EXPECT_EQ(o.saveFolder, nullptr);
}

TEST(MenuOptions, Values) {
    struct Case {
        std::vector<std::string> args;
        std::function<bool(const MenuOptions&)> check;
    };
    // Each row is read on its own from fresh defaults, so a check sees only its row's arguments.
    // Some rows hold a rule: of a repeated option the last one counts (`--lot 1 --lot 4` gives 4),
    // a whole number may have a space before it and be negative, and 4294967295 is the highest
    // seed, the largest 32-bit value.
    const std::vector<Case> cases = {
        {{"--size", "640", "480"}, [](auto& o) { return o.sizeGiven && o.width == 640 && o.height == 480; }},
        {{"--shot", "a.png", "--lot", "3"}, [](auto& o) { return o.shot == "a.png" && o.lot == 3; }},
        {{"--ui-scale", "150"}, [](auto& o) { return o.uiScale == 150 && o.uiScaleGiven; }},
        {{"--ui-scale", "200"}, [](auto& o) { return o.uiScale == 200 && o.uiScaleGiven; }},
        {{"--bumps", "on"}, [](auto& o) { return o.bumps; }},
        {{"--bumps", "off", "--wall-bumps", "off"}, [](auto& o) { return !o.bumps && !o.wallBumps; }},
        {{"--speed", "normal"}, [](auto& o) { return o.speed == 2; }},
        {{"--speed", "ultra"}, [](auto& o) { return o.speed == 4; }},
        {{"--speed", "high"}, [](auto& o) { return o.speed == 3; }},
        {{"--lot", " -2"}, [](auto& o) { return o.lot == -2; }},
        {{"--lot", "1", "--lot", "4"}, [](auto& o) { return o.lot == 4; }},
        {{"--seed", "4294967295"}, [](auto& o) { return o.seed == 4294967295u; }},
        {{"--view", "0.5", "-1", "30"},
         [](auto& o) { return o.view && (*o.view)[1] == -1.0f && (*o.view)[2] == 30.0f; }},
        {{"--choose", "12", "0"}, [](auto& o) { return o.choose == std::pair<int, int>(12, 0); }},
        {{"--play-sound", "tone_xa", "--no-audio"}, [](auto& o) { return o.playSound == "tone_xa" && o.noAudio; }},
        {{"--renderer", "sdlgpu"}, [](auto& o) { return o.renderer == ts2::render::RendererKind::SdlGpu; }},
        {{"--mouse-at", "1", "0", "5", "6", "--save-lot"},
         [](auto& o) { return o.mouseEvents.size() == 1 && o.mouseEvents[0][3] == 6.0 && o.saveLot; }},
        {{"--key-at", "1", "C", "shift", "ctrl", "--text-at", "1.5", "maxMotives", "--key-at", "2", "Return",
          "--key-at", "3", "Up", "shift"},
         [](auto& o) {
             // The modifiers after a key are optional and belong to that key alone: the first has
             // shift and ctrl, the second none and the third only shift. The text between the
             // first two keys goes to its own list, so `keysAt` has three entries and `textsAt`
             // one.
             return o.keysAt.size() == 3 && o.keysAt[0].key == "C" && o.keysAt[0].shift && o.keysAt[0].ctrl &&
                    !o.keysAt[1].shift && o.keysAt[1].seconds == 2.0 && o.keysAt[2].shift && !o.keysAt[2].ctrl &&
                    o.textsAt.size() == 1 && o.textsAt[0].second == "maxMotives";
         }},
        {{"--log-folder", "/l", "--no-crash-dialog", "--crash-test", "abort", "--unpaused"},
         [](auto& o) { return o.unpaused; }},
    };
    for (const Case& c : cases) {
        // The arguments joined by spaces name the failing row, as the check itself only gives true
        // or false.
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_TRUE(c.check(menu(c.args))) << line;
    }
}

// What the old reading passed over without a word is refused now, on the line the player sees.
TEST(MenuOptions, SlipsAreRefused) {
    // The texts are compared whole, so a change of wording in the reader has to be made here too.
    // A suggestion is expected only for a near miss: `--unpause` gets one, `--unknown` doesn't. An
    // option name is never swallowed as the value of the option before it, so `--user --play 0` is
    // refused instead of naming a folder `--play`.
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"--unpause"}, "orvane: unknown option --unpause (did you mean --unpaused?)"},
        {{"--unknown", "5"}, "orvane: unknown option --unknown"},
        {{"--speed", "fast"}, "orvane: --speed needs one of normal, high, ultra, not \"fast\""},
        {{"--ui-scale", "120"}, "orvane: --ui-scale needs one of 100, 125, 150, 175, 200, not \"120\""},
        {{"--shot"}, "orvane: --shot needs a value (FILE)"},
        {{"--size", "640"}, "orvane: --size needs 2 values (WIDTH HEIGHT)"},
        {{"--bumps", "--mute"}, "orvane: --bumps needs a value, not the option --mute"},
        {{"--user", "--play", "0"}, "orvane: --user needs a value, not the option --play"},
        {{"--lot", "7x"}, "orvane: --lot needs a whole number, not \"7x\""},
        {{"--walls", "up"}, "orvane: --walls belongs to the lot viewer, not the game (--menu)"},
        {{"--crash-test", "boom"},
         "orvane: --crash-test needs one of access, stack, abort, terminate, throw, purecall, parameter, fastfail, "
         "twice, thread, not \"boom\""},
        {{"--play-sound", "a", "b"}, "orvane: --play-sound takes NAME in the game (--menu), not 2 values"},
        {{"--key-at", "1", "Enter"}, "orvane: --key-at needs a key name such as Return, Escape or C, not \"Enter\""},
        {{"--key-at", "1", "C", "alt"}, "orvane: --key-at needs shift or ctrl, not \"alt\""},
    };
    for (const auto& [args, text] : bad) {
        try {
            menu(args);
            // Reached only when the reader accepts the line. Without it a slip that is let through
            // would pass the test unseen; as it doesn't end the test, the remaining rows are still
            // tried.
            ADD_FAILURE() << text;
        } catch (const app::OptionError& e) {
            EXPECT_EQ(e.what(), text);
        }
    }
}

// The three options share one list, so that hovers and clicks can be played in the order they were
// typed. The kinds are 0 for a click, 1 for a right click and 2 for a hover, which makes the
// expected order here 2, 0, 1.
TEST(MenuOptions, UiEventsKeepCommandLineOrder) {
    const MenuOptions o = menu({"--ui-hover", "5", "6", "--ui-click", "7", "8", "--ui-right-click", "1", "2"});
    ASSERT_EQ(o.uiEvents.size(), 3u);
    EXPECT_EQ(o.uiEvents[0].kind, 2);
    EXPECT_EQ(o.uiEvents[0].x, 5);
    EXPECT_EQ(o.uiEvents[1].kind, 0);
    EXPECT_EQ(o.uiEvents[1].y, 8);
    EXPECT_EQ(o.uiEvents[2].kind, 1);
}

// An unknown renderer has its own exception type, and its text lacks the "orvane: " that starts
// the other refusals. The catch names that type, so a plain `OptionError` would fail the test.
TEST(MenuOptions, RefusedRendererAndBadValues) {
    try {
        menu({"--renderer", "gl2"});
        FAIL();
    } catch (const app::UnknownRenderer& e) {
        EXPECT_STREQ(e.what(), "Unknown renderer: use sdlgpu");
    }
    EXPECT_THROW(menu({"--renderer", "vulkan"}), app::UnknownRenderer);
    // A number too large for the option gets the same words as text that is no number: 99999999999
    // doesn't fit in 32 bits. Bytes that aren't UTF-8 are replaced in the message, so it stays
    // printable.
    const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
        {{"--lot", "x"}, "orvane: --lot needs a whole number, not \"x\""},
        {{"--lot", "99999999999"}, "orvane: --lot needs a whole number, not \"99999999999\""},
        {{"--run", "soon"}, "orvane: --run needs a number, not \"soon\""},
        {{"--seed", "-"}, "orvane: --seed needs a whole number from 0 to 4294967295, not \"-\""},
        {{"--user", "\xff\xfe"}, "orvane: --user needs a path in UTF-8, not \"(a name that can't be shown)\""},
    };
    for (const auto& [args, text] : bad) {
        try {
            menu(args);
            ADD_FAILURE() << text;
        } catch (const app::OptionError& e) {
            EXPECT_EQ(e.what(), text);
        }
    }
}

// The lot's name stands where `--menu` stands for the game. A wrong line comes back as an empty
// result, not as an `OptionError`; only the unknown renderer still throws.
std::optional<ViewerOptions> viewer(std::vector<std::string> rest) {
    Args a(std::move(rest), "lot.package");
    return app::readViewerOptions(a.argc(), a.argv());
}

TEST(ViewerOptions, ShotCameraRule) {
    // `--shot` takes a file alone or a file with yaw, pitch and distance. The minus of -0.785 must
    // not make it look like an option.
    auto o = viewer({"--shot", "p.png", "-0.785", "0.7", "30"});
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->shotCameraGiven);
    EXPECT_FLOAT_EQ(o->shotYaw, -0.785f);
    EXPECT_FLOAT_EQ(o->shotDistance, 30.0f);
    o = viewer({"--shot", "p.png", "--walls", "down", "--level", "2"});
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->shotCameraGiven);
    // The walls are kept as a number in the order up, cutaway, down, counted from 0, so `down` is
    // 2.
    EXPECT_EQ(o->walls, 2);
    EXPECT_EQ(*o->shot, "p.png");
    EXPECT_FALSE(viewer({"--shot", "p.png", "1", "2"})) << "two values: the first is an unknown argument";
}

TEST(ViewerOptions, WrongCommandLines) {
    // Besides bad words, the rows cover too few values (`--size 640`, `--clock 7`), a storey below
    // the lowest, which is 1, and an option that belongs to the game (`--unpaused`).
    const std::vector<std::vector<std::string>> wrong = {
        {"--walls", "sideways"}, {"--roofs", "maybe"}, {"--bumps", "x"},  {"--level"},
        {"--level", "x"},        {"--nonsense"},       {"--size", "640"}, {"--clock", "7"},
        {"--seed", "x"},         {"--level", "0"},     {"--unpaused"},
    };
    for (const auto& args : wrong) EXPECT_FALSE(viewer(args)) << args[0];
    // The list holds three arguments, but the count passed says two, so the reader must go by the
    // count and find the lot missing.
    Args two({}, "x");
    EXPECT_FALSE(app::readViewerOptions(2, two.argv()));
    EXPECT_THROW(viewer({"--renderer", "gl2"}), app::UnknownRenderer);
}

TEST(ViewerOptions, ClampsAndValues) {
    // Clock and bench values out of range are pulled to the nearest limit, not refused as `--level
    // 0` is: 25:70 becomes 23:59, and 200000 becomes 100000. Below, -5 becomes 0.
    auto o = viewer({"--clock", "25", "70", "--bench", "200000", "--roofs", "off", "--size", "640", "480", "--target",
                     "1", "2", "3", "--light-state", "night", "--top-down"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->clockHour, 23);
    EXPECT_EQ(o->clockMinute, 59);
    EXPECT_EQ(o->bench, 100000);
    EXPECT_FALSE(o->roofs);
    EXPECT_EQ(o->width, 640);
    EXPECT_TRUE(o->targetGiven);
    EXPECT_FLOAT_EQ(o->target[2], 3.0f);
    EXPECT_EQ(o->lightState, "night");
    EXPECT_TRUE(o->topDown);
    o = viewer({"--bench", "-5"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->bench, 0);
}

// The whole command line: modes, help and version, refusals, in a table of lines.
struct Read {
    // Empty when the program should go on with `line`; otherwise the exit code to end with, 0
    // after help or version and 2 after a refusal.
    std::optional<int> end;
    app::StartLine line;
    std::string out, err;
};

// Only the program's name is put in front, so each test gives the install and mode itself. The
// pointers are taken after that insert, which would otherwise make them invalid.
Read read(std::vector<std::string> args) {
    args.insert(args.begin(), "orvane");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    Read r;
    r.end = app::readStartLine(static_cast<int>(argv.size()), argv.data(), r.line, r.out, r.err);
    return r;
}

TEST(StartLine, ModesInAnyOrder) {
    // The mode is found wherever it stands: options come before and after `--menu`, and the
    // install is the argument that belongs to no option.
    Read r = read({"I", "--user", "S", "--unpaused", "--menu", "--lot", "2"});
    ASSERT_FALSE(r.end) << r.err;
    EXPECT_EQ(r.line.mode, app::StartMode::game);
    EXPECT_EQ(r.line.install, "I");
    EXPECT_EQ(r.line.menu.user, "S");
    EXPECT_TRUE(r.line.menu.unpaused);
    EXPECT_EQ(r.line.menu.lot, 2);
    r = read({"I", "lot.package", "--shot", "p.png", "-0.785", "0.7", "30", "--size", "640", "480"});
    ASSERT_FALSE(r.end) << r.err;
    EXPECT_EQ(r.line.mode, app::StartMode::viewer);
    EXPECT_EQ(r.line.lot, "lot.package");
    EXPECT_TRUE(r.line.viewer.shotCameraGiven);
    EXPECT_EQ(r.line.viewer.width, 640);
    // Without `--menu` or a lot, `--play-sound` itself chooses the mode and takes several names,
    // up to the next option. In the game it takes just one.
    r = read({"I", "--play-sound", "tone_xa", "tone_spx", "--log-folder", "L"});
    ASSERT_FALSE(r.end) << r.err;
    EXPECT_EQ(r.line.mode, app::StartMode::soundTest);
    EXPECT_EQ(r.line.sounds, (std::vector<std::string>{"tone_xa", "tone_spx"}));
}

TEST(StartLine, HelpVersionAndRefusals) {
    for (const std::string help : {"--help", "-h"}) {
        const Read r = read({help});
        EXPECT_EQ(r.end, 0);
        EXPECT_TRUE(r.out.starts_with("Usage: orvane INSTALL --menu [OPTIONS]")) << r.out;
        for (const char* named : {"--unpaused", "--speed normal|high|ultra", "--play-sound NAME...", "--walls",
                                  "--crash-test KIND", "--log-folder FOLDER", "The lot viewer", "--version"})
            EXPECT_NE(r.out.find(named), std::string::npos) << named;
    }
    // Every option's help starts in the same column, however long the option and its values.
    {
        // Finds where each help text starts: the first double space after the indent ends the
        // option and its values, and the next character that isn't a space begins the text. In "
        // --x N   text" the gap is at 7 and the text at 10. The first option line sets the column
        // for the rest.
        const Read help = read({"--help"});
        std::size_t column = 0, lines = 0;
        std::istringstream text(help.out);
        for (std::string line; std::getline(text, line);) {
            if (!line.starts_with("  -")) continue;
            const std::size_t gap = line.find("  ", 2);
            ASSERT_NE(gap, std::string::npos) << line;
            const std::size_t at = line.find_first_not_of(' ', gap);
            if (lines++ == 0) column = at;
            EXPECT_EQ(at, column) << line;
        }
        // Guards the loop above: if the layout changed so that no line began with two spaces and a
        // dash, it would compare nothing and still pass.
        EXPECT_GT(lines, 40u);
    }
    Read r = read({"--version"});
    EXPECT_EQ(r.end, 0);
    EXPECT_TRUE(r.out.starts_with("orvane 0.1.0 (commit ")) << r.out;
    // No arguments at all gives the same usage line as `--help`, but as an error: on `err` and
    // with code 2.
    r = read({});
    EXPECT_EQ(r.end, 2);
    EXPECT_TRUE(r.err.starts_with("Usage: orvane INSTALL --menu")) << r.err;
    // The same slip is worded for the mode it is made in, so the mode must be known before the
    // options are judged. In the `--shot` row the file counts as a value too, hence "3 values" for
    // `p.png 1 2`. The unknown renderer arrives here as text like the others, not as an exception.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"I"},
         "orvane: say what to run after the install: --menu (the game), a lot package or neighborhood folder "
         "(the lot viewer) or --play-sound NAME... (the sound test); see orvane --help"},
        {{"I", "--play-sound"}, "orvane: --play-sound needs a value (NAME)"},
        {{"I", "--menu", "lot.package"},
         "orvane: unexpected argument \"lot.package\": the game (--menu) takes no lot (see orvane --help)"},
        {{"I", "lot.package", "--unpaused"}, "orvane: --unpaused belongs to the game (--menu), not the lot viewer"},
        {{"I", "--play-sound", "x", "--walls", "up"},
         "orvane: --walls belongs to the lot viewer, not the sound test (--play-sound)"},
        {{"I", "lot.package", "--shot", "p.png", "1", "2"},
         "orvane: --shot takes FILE [YAW PITCH DISTANCE] in the lot viewer, not 3 values"},
        {{"I", "lot.package", "--walls", "sideways"},
         "orvane: --walls needs one of up, cutaway, down, not \"sideways\""},
        {{"I", "lot.package", "--level", "0"}, "orvane: --level needs a storey from 1 (the lowest) up, not \"0\""},
        {{"I", "--menu", "--renderer", "gl2"}, "Unknown renderer: use sdlgpu"},
        {{"--menu"}, "orvane: no install folder given (see orvane --help)"},
        {{"I", "--menu", "--crash-test"}, "orvane: --crash-test needs a value (KIND)"},
    };
    for (const auto& [args, text] : refused) {
        r = read(args);
        EXPECT_EQ(r.end, 2) << text;
        EXPECT_EQ(r.err, text + "\n");
        EXPECT_TRUE(r.out.empty());
    }
}

// The checks against the disk: a missing install, a file, a folder without the game, the product's
// own folder, and a neighborhood or lot the save folder doesn't have.
TEST(StartLine, InstallAndSaveFolderChecks) {
    namespace fs = std::filesystem;
    ts2::test::TempFolder t;
    // `common` is the folder above the product and `base` the product's own. Both are accepted as
    // the install below.
    const fs::path common = t / "EA GAMES";
    const fs::path base = common / "The Sims 2";
    fs::create_directories(base / "TSData" / "Res" / "Objects");
    std::ofstream(base / "TSData" / "Res" / "Objects" / "objects.package") << "x";
    fs::create_directories(t / "empty");
    std::ofstream(t / "file") << "x";
    const fs::path saves = t / "saves";
    // Both neighborhoods have a `Lots` folder, but only N001 gets lots in it. That gives the two
    // different endings for a missing lot: a list of those there, or "it has no lots".
    for (const char* hood : {"N001", "N002"}) {
        fs::create_directories(saves / "Neighborhoods" / hood / "Lots");
        std::ofstream(saves / "Neighborhoods" / hood / (std::string(hood) + "_Neighborhood.package")) << "x";
    }
    for (const char* lot : {"N001_Lot1.package", "N001_Lot2.package", "N001_Lot3.package"})
        std::ofstream(saves / "Neighborhoods" / "N001" / "Lots" / lot) << "x";
    const std::string s = saves.string();
    // An empty text means that the line may start. `--play` counts neighborhoods from 0, so 0 is
    // N001 and 1 is N002, and 4 is refused. The last row names the same 4 with a save folder that
    // doesn't exist yet, and there it is let through.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{(t / "nowhere").string(), "--menu"},
         "orvane: no install at " + (t / "nowhere").string() + ": the folder does not exist"},
        {{(t / "file").string(), "--menu"},
         "orvane: no install at " + (t / "file").string() + ": it is a file, not a folder"},
        {{(t / "empty").string(), "--menu"},
         "orvane: no game at " + (t / "empty").string() +
             ": looked for The Sims 2's TSData/Res/Objects/objects.package in it and in the folders below it"},
        {{common.string(), "--menu", "--user", s}, ""},
        {{base.string(), "--menu", "--user", s}, ""},
        {{base.string(), "--menu", "--user", s, "--play", "0", "--lot", "3"}, ""},
        {{base.string(), "--menu", "--user", s, "--play", "0", "--lot", "7"},
         "orvane: neighborhood N001 has no lot 7 (its lots: 1, 2, 3)"},
        {{base.string(), "--menu", "--user", s, "--play", "1", "--lot", "1"},
         "orvane: neighborhood N002 has no lot 1 (it has no lots)"},
        {{base.string(), "--menu", "--user", s, "--play", "4"},
         "orvane: the save folder has no neighborhood 4 (its neighborhoods: 0 N001, 1 N002)"},
        {{base.string(), "--menu", "--user", (t / "new").string(), "--play", "4"}, ""},
    };
    for (const auto& [args, text] : cases) {
        const Read r = read(args);
        // The disk check needs a line that was read in full, so a refusal by the reader ends the
        // test here.
        ASSERT_FALSE(r.end) << r.err;
        EXPECT_EQ(app::checkStartLine(r.line), text) << args[0];
    }
    // Checking must not write to the disk: the new save folder from the last row is still not
    // there.
    EXPECT_FALSE(fs::exists(t / "new"));
}

} // namespace
