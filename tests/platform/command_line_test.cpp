// The shared command-line set-up: help, unknown options with the closest one, malformed values,
// option-like words where a value belongs and missing values.

#include "platform/command_line.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using ts2::platform::CommandLine;

// A small program's options, with one for each kind of value that the tests need. The options
// write into the fields by reference, so a Tool has to stay in place while its line is parsed.
// Fields keep what a parse wrote, so each parse here gets a new Tool.
struct Tool {
    CommandLine line{"orvane-tool", "orvane-tool [OPTIONS] FOLDER", "Does one thing."};
    std::string folder;
    int count = 0;
    unsigned seed = 0;
    double scale = 1;
    std::string walls = "up";
    bool quiet = false;
    std::vector<int> size;

    Tool() {
        auto& app = line.app();
        app.add_option("FOLDER", folder, "The folder")->required();
        app.add_option("--count", count, "How many");
        app.add_option("--seed", seed, "The seed");
        app.add_option("--scale", scale, "The scale");
        app.add_option("--walls", walls, "Walls")->check(ts2::platform::oneOf({"up", "cutaway", "down"}));
        app.add_option("--size", size, "Width and height")->expected(2);
        app.add_flag("--quiet", quiet, "Says less");
    }
};

struct Outcome {
    // Empty when the program should go on, 0 after help and 2 after a refusal.
    std::optional<int> exit;
    std::string out, err;
};

// The arguments come without the program's name: an empty list is a line with no words, which the
// tests expect to be refused for its missing FOLDER.
Outcome run(Tool& tool, const std::vector<std::string>& args) {
    Outcome o;
    o.exit = tool.line.parse(args, o.out, o.err);
    return o;
}

TEST(CommandLine, HelpEndsWithZeroAndListsTheOptions) {
    for (const std::string help : {"--help", "-h"}) {
        Tool t;
        // The unknown option after the help flag must not turn the help into a refusal.
        const Outcome o = run(t, {"x", help, "--nonsense"});
        EXPECT_EQ(o.exit, 0);
        EXPECT_TRUE(o.out.starts_with("Usage: orvane-tool [OPTIONS] FOLDER\nDoes one thing.\n")) << o.out;
        EXPECT_NE(o.out.find("--count"), std::string::npos);
        EXPECT_NE(o.out.find("Says less"), std::string::npos);
        EXPECT_TRUE(o.err.empty());
    }
}

TEST(CommandLine, RefusalsNameTheOptionAndEndWithTwo) {
    // Each case pairs the words with the one error line expected. A suggestion appears only for a
    // near name: "--quiett" is one letter from "--quiet", while "--colour" is near none. With
    // "--cont=4" the part from the equals sign on is left out of the name. "--walls --quiet" shows
    // that an option isn't swallowed as a value.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"f", "--quiett"}, "orvane-tool: unknown option --quiett (did you mean --quiet?)"},
        {{"f", "--qiuet"}, "orvane-tool: unknown option --qiuet (did you mean --quiet?)"},
        {{"f", "--colour"}, "orvane-tool: unknown option --colour"},
        {{"f", "--cont=4"}, "orvane-tool: unknown option --cont (did you mean --count?)"},
        {{"f", "-x"}, "orvane-tool: unknown option -x (did you mean -h?)"},
        {{"f", "--count", "x"}, "orvane-tool: --count needs a whole number, not \"x\""},
        {{"f", "--count", "7x"}, "orvane-tool: --count needs a whole number, not \"7x\""},
        {{"f", "--seed", "-1"}, "orvane-tool: --seed needs a whole number from 0 up, not \"-1\""},
        {{"f", "--scale", "big"}, "orvane-tool: --scale needs a number, not \"big\""},
        {{"f", "--walls", "sideways"}, "orvane-tool: --walls needs one of up, cutaway, down, not \"sideways\""},
        {{"f", "--count"}, "orvane-tool: --count needs a value (INT)"},
        {{"f", "--size", "3"}, "orvane-tool: --size needs 2 values (INT)"},
        {{"--walls", "--quiet"}, "orvane-tool: --walls needs a value, not the option --quiet"},
        {{}, "orvane-tool: FOLDER is missing (see orvane-tool --help)"},
        {{"--qiuet"}, "orvane-tool: unknown option --qiuet (did you mean --quiet?)"},
        {{"f", "--size", "1", "2", "--size", "3", "4"}, "orvane-tool: --size is given more than once"},
        {{"f", "g"}, "orvane-tool: unexpected argument \"g\" (see orvane-tool --help)"},
    };
    for (const auto& [args, line] : cases) {
        Tool t;
        const Outcome o = run(t, args);
        EXPECT_EQ(o.exit, 2) << line;
        // The whole error text is compared, so a second line or a usage text after the first would
        // fail.
        EXPECT_EQ(o.err, line + "\n");
        EXPECT_TRUE(o.out.empty());
    }
}

// A mistyped option such as "--hepl" must be refused and not fill FOLDER, which would otherwise
// take the first free word.
TEST(CommandLine, OptionLikeWordsAreNeverTakenAsPaths) {
    Tool t;
    const Outcome o = run(t, {"--help"});
    EXPECT_EQ(o.exit, 0);
    EXPECT_TRUE(t.folder.empty());
    Tool u;
    EXPECT_EQ(run(u, {"--hepl"}).exit, 2);
    EXPECT_TRUE(u.folder.empty());
}

TEST(CommandLine, ValuesInAnyOrder) {
    Tool t;
    // "-480" and "-0.5" start with a dash but are taken as values. " 12" is accepted despite its
    // leading space, and the later "--count 3" then replaces it, whereas a repeated "--size" is
    // refused in the cases above.
    const Outcome o = run(t, {"--count", " 12", "--size", "640", "-480", "f", "--quiet", "--scale", "-0.5", "--walls",
                              "down", "--count", "3"});
    // An empty exit means that the line was accepted. The message is shown if it wasn't.
    ASSERT_FALSE(o.exit) << o.err;
    EXPECT_EQ(t.folder, "f");
    EXPECT_EQ(t.count, 3);
    EXPECT_EQ(t.size, (std::vector<int>{640, -480}));
    EXPECT_TRUE(t.quiet);
    EXPECT_EQ(t.scale, -0.5);
    EXPECT_EQ(t.walls, "down");
}

TEST(CommandLine, ClosestNames) {
    const std::vector<std::string> names = {"--unpaused", "--user", "--ui-scale", "--speed"};
    EXPECT_EQ(ts2::platform::closestName("--unpause", names), "--unpaused");
    EXPECT_EQ(ts2::platform::closestName("--speeds", names), "--speed");
    // An empty result means that no name is close enough to suggest.
    EXPECT_EQ(ts2::platform::closestName("--colour", names), "");
    // Three edits: k to s, e to i, and a g added at the end.
    EXPECT_EQ(ts2::platform::editDistance("kitten", "sitting"), 3u);
    // Two neighbouring letters swapped count as one edit; counted as replacements they would be
    // two.
    EXPECT_EQ(ts2::platform::editDistance("qiuet", "quiet"), 1u);
    EXPECT_TRUE(ts2::platform::looksLikeOption("--x"));
    EXPECT_TRUE(ts2::platform::looksLikeOption("-h"));
    // A dash before a number is a sign, so negative values can follow an option. A lone "-" or
    // "--" names no option either.
    EXPECT_FALSE(ts2::platform::looksLikeOption("-0.5"));
    EXPECT_FALSE(ts2::platform::looksLikeOption("-"));
    EXPECT_FALSE(ts2::platform::looksLikeOption("--"));
}

// A folder the program needs is checked with the line, after its words: missing, a file, or there.
TEST(CommandLine, ARequiredFolderThatIsMissingIsRefused) {
    const ts2::test::TempFolder temp;
    const std::filesystem::path& here = temp.path();
    const std::filesystem::path file = here / "a-file";
    { std::ofstream(file) << "x"; }
    // No exit and no error text are expected for the folder that exists.
    const struct {
        std::string folder;
        std::optional<int> exit;
        std::string err;
    } cases[] = {
        {(here / "orvane-no-such-folder").string(), 2,
         "orvane-tool: no install at " + (here / "orvane-no-such-folder").string() + ": the folder does not exist\n"},
        {file.string(), 2, "orvane-tool: no install at " + file.string() + ": it is a file, not a folder\n"},
        {here.string(), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        Tool t;
        // The second argument is the word for the folder in the message, as in "no install at".
        // The check is added before the parse that runs it.
        t.line.requireFolder(t.line.app().get_option("FOLDER"), "install");
        const Outcome o = run(t, {c.folder});
        EXPECT_EQ(o.exit, c.exit) << c.folder;
        EXPECT_EQ(o.err, c.err);
    }
    // A slip in the words is named first, whatever the folder.
    Tool t;
    t.line.requireFolder(t.line.app().get_option("FOLDER"), "install");
    // Both the folder and the count are wrong here, and the count alone is reported.
    EXPECT_EQ(run(t, {"/no/such/folder", "--count", "x"}).err,
              "orvane-tool: --count needs a whole number, not \"x\"\n");
}

} // namespace
