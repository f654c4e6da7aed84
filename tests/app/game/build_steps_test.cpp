// The scripted build's steps file: what each good line gives, and every bad line refused with its
// line number, bounded in size and lines.

#include "app/game/build_steps.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using app::BuildStep;
using Kind = BuildStep::Kind;

// Returns the message of the runtime_error that reading the text throws, or an empty string when
// the text is accepted, so a bad line that slips through shows up as a mismatch. An exception of
// another type isn't caught here and fails the calling test.
std::string refusalOf(const std::string& text) {
    try {
        app::readBuildSteps(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(BuildSteps, EachGoodLineGivesItsStep) {
    struct Case {
        const char* line;
        Kind kind;
        float x, y;
        int level;
        std::uint32_t id;
        const char* key;
        bool shift, ctrl;
        int frames;
        // The default lets a row leave the count out: only the row ending in 3 sets it, and the
        // others expect 1.
        int nth = 1;
    };
    // Each row also pins the fields its step has no use for: a click, key or wait still expects
    // level 1, zero coordinates and an empty key. The ids cover both hex prefixes, a plain decimal
    // and a value above the signed 32-bit range.
    const Case cases[] = {
        {"press 10 12 1", Kind::press, 10, 12, 1, 0, "", false, false, 0},
        {"move 10.5 -3 2", Kind::move, 10.5f, -3, 2, 0, "", false, false, 0},
        {"\trelease   14 12 16  # the drag's end", Kind::release, 14, 12, 16, 0, "", false, false, 0},
        {"click 0xA1", Kind::click, 0, 0, 1, 0xA1, "", false, false, 0},
        {"click 0XCC607033", Kind::click, 0, 0, 1, 0xCC607033, "", false, false, 0},
        {"click 4096", Kind::click, 0, 0, 1, 4096, "", false, false, 0},
        {"click 0x1000 in 0xAD502BBF", Kind::click, 0, 0, 1, 0x1000, "", false, false, 0},
        {"click 0x1000 in 0xAD502BBF 3", Kind::click, 0, 0, 1, 0x1000, "", false, false, 0, 3},
        {"press 3 4 1 shift", Kind::press, 3, 4, 1, 0, "", true, false, 0},
        {"move 3 4 1 ctrl", Kind::move, 3, 4, 1, 0, "", false, true, 0},
        {"release 3 4 2 ctrl shift", Kind::release, 3, 4, 2, 0, "", true, true, 0},
        {"key Z ctrl", Kind::key, 0, 0, 1, 0, "Z", false, true, 0},
        {"key Y shift ctrl", Kind::key, 0, 0, 1, 0, "Y", true, true, 0},
        {"key Delete", Kind::key, 0, 0, 1, 0, "Delete", false, false, 0},
        {"wait 30\r", Kind::wait, 0, 0, 1, 0, "", false, false, 30},
    };
    for (const Case& c : cases) {
        const auto steps = app::readBuildSteps(std::string("# a comment\n\n") + c.line + "\n");
        // Must stop this test on failure, since steps[0] is read next.
        ASSERT_EQ(steps.size(), 1u) << c.line;
        const BuildStep& s = steps[0];
        EXPECT_EQ(s.kind, c.kind) << c.line;
        EXPECT_EQ(s.line, 3) << c.line;
        // Exact comparison works because every coordinate in the table, 10.5 included, has an
        // exact float value.
        EXPECT_EQ(s.x, c.x) << c.line;
        EXPECT_EQ(s.y, c.y) << c.line;
        EXPECT_EQ(s.level, c.level) << c.line;
        EXPECT_EQ(s.id, c.id) << c.line;
        EXPECT_EQ(s.key, c.key) << c.line;
        EXPECT_EQ(s.shift, c.shift) << c.line;
        EXPECT_EQ(s.ctrl, c.ctrl) << c.line;
        EXPECT_EQ(s.frames, c.frames) << c.line;
        EXPECT_EQ(s.nth, c.nth) << c.line;
        // The expected value is worked out from the row's text: a row containing " in " must give
        // 0xAD502BBF, others no value. A new row naming another enclosing window would need a
        // field of its own.
        EXPECT_EQ(s.within, std::string(c.line).find(" in ") != std::string::npos
                                ? std::optional<std::uint32_t>(0xAD502BBF)
                                : std::nullopt)
            << c.line;
        EXPECT_EQ(s.text.find('#'), std::string::npos) << "the comment is left out of the logged text";
    }
}

TEST(BuildSteps, ABadLineIsNamedWithItsNumber) {
    // Whole messages are compared, so a change of wording must be made here too. The number of
    // values is judged before their meaning: "press 1 2 1 4" has four, an allowed number, and is
    // refused for the 4, while six values are refused by count though each is well formed. Several
    // rows sit just past a limit: 257, 601 and 0x100000000, one more than 32 bits hold.
    const std::pair<const char*, const char*> cases[] = {
        {"jump 1 2 1", "build steps: line 2: no step is called \"jump\" (press, move, release, click, key, wait)"},
        {"press 1 2", "build steps: line 2: press takes 3 to 5 values, not 2"},
        {"press 1 2 1 4", "build steps: line 2: needs shift or ctrl, not \"4\""},
        {"move 1 2 1 alt", "build steps: line 2: needs shift or ctrl, not \"alt\""},
        {"release 1 2 1 shift ctrl shift", "build steps: line 2: release takes 3 to 5 values, not 6"},
        {"move x 2 1", "build steps: line 2: needs a lot coordinate from -4096 to 4096, not \"x\""},
        {"move 1 nan 1", "build steps: line 2: needs a lot coordinate from -4096 to 4096, not \"nan\""},
        {"move 1 1e9 1", "build steps: line 2: needs a lot coordinate from -4096 to 4096, not \"1e9\""},
        {"release 1 2 0", "build steps: line 2: needs a storey from 1 to 16, not \"0\""},
        {"release 1 2 1.5", "build steps: line 2: needs a storey from 1 to 16, not \"1.5\""},
        {"click", "build steps: line 2: click takes a window id, or a window id, in and the id of a window it lies in, "
                  "and which of those as they read"},
        {"click 1 2",
         "build steps: line 2: click takes a window id, or a window id, in and the id of a window it lies in, "
         "and which of those as they read"},
        {"click 1 on 2",
         "build steps: line 2: click takes a window id, or a window id, in and the id of a window it lies in, "
         "and which of those as they read"},
        {"click 1 in 2 3 4",
         "build steps: line 2: click takes a window id, or a window id, in and the id of a window it lies in, "
         "and which of those as they read"},
        {"click 1 in 2 0", "build steps: line 2: needs which of them as they read from 1 to 256, not \"0\""},
        {"click 1 in 2 257", "build steps: line 2: needs which of them as they read from 1 to 256, not \"257\""},
        {"click 1 in x", "build steps: line 2: needs a window id such as 0xA1 or 161, not \"x\""},
        {"click 0x", "build steps: line 2: needs a window id such as 0xA1 or 161, not \"0x\""},
        {"click 0x100000000", "build steps: line 2: needs a window id such as 0xA1 or 161, not \"0x100000000\""},
        {"click -1", "build steps: line 2: needs a window id such as 0xA1 or 161, not \"-1\""},
        {"key Enter", "build steps: line 2: needs a key name such as Return, Escape or Z, not \"Enter\""},
        {"key Z alt", "build steps: line 2: needs shift or ctrl, not \"alt\""},
        {"key", "build steps: line 2: key takes 1 to 3 values, not 0"},
        {"wait 0", "build steps: line 2: needs a number of frames from 1 to 600, not \"0\""},
        {"wait 601", "build steps: line 2: needs a number of frames from 1 to 600, not \"601\""},
        {"press 1\x01 2 1", "build steps: line 2: holds a control character"},
    };
    // Good lines stand on both sides, so the number 2 must come from counting, and one bad line
    // refuses the whole text.
    for (const auto& [line, text] : cases) EXPECT_EQ(refusalOf(std::string("wait 1\n") + line + "\nwait 1\n"), text);
}

TEST(BuildSteps, TheFileIsBoundedInBytesLinesAndLineLength) {
    // These 65537 newlines also exceed the line limit, so the expected message shows that the size
    // is checked first.
    EXPECT_EQ(refusalOf(std::string(app::kBuildStepsMaxBytes + 1, '\n')),
              "build steps: the file holds more than 65536 bytes");
    std::string lines;
    // Counting up to and including the limit gives 2001 lines, about 4 KB and so well under the
    // size limit. They are all comments, which shows that lines without a step count too.
    for (std::size_t k = 0; k <= app::kBuildStepsMaxLines; ++k) lines += "#\n";
    EXPECT_EQ(refusalOf(lines), "build steps: the file holds more than 2000 lines");
    // The line is 7 + 200 = 207 bytes, nearly all of it comment, so its length is measured before
    // the comment is cut off.
    EXPECT_EQ(refusalOf("wait 1 " + std::string(app::kBuildStepsMaxLineBytes, '#')),
              "build steps: line 1: is longer than 200 bytes");
    EXPECT_TRUE(app::readBuildSteps("").empty());
    EXPECT_TRUE(app::readBuildSteps("# nothing but a comment").empty());
}

TEST(BuildSteps, AFileIsReadWholeOrRefused) {
    ts2::test::TempFolder folder;
    const auto path = folder.path() / "build.txt";
    {
        // Binary mode keeps the mixed line endings exactly as written, and the enclosing block
        // closes the stream so the data is in the file before it is read.
        std::ofstream out(path, std::ios::binary);
        out << "move 1 2 1\r\npress 1 2 1\r\nrelease 5 2 1";
    }
    const auto steps = app::readBuildStepsFile(path);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[2].kind, Kind::release);
    EXPECT_EQ(steps[2].x, 5);
    // The carriage return must not end up in the step's text.
    EXPECT_EQ(steps[1].text, "press 1 2 1");
    EXPECT_THROW(app::readBuildStepsFile(folder.path() / "missing.txt"), std::runtime_error);
    {
        // Opening the same path again empties it first, so the file holds only the spaces, 10
        // bytes over the limit.
        std::ofstream out(path, std::ios::binary);
        out << std::string(app::kBuildStepsMaxBytes + 10, ' ');
    }
    EXPECT_THROW(app::readBuildStepsFile(path), std::runtime_error);
}

} // namespace
