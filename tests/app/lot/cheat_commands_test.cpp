// The cheat commands: splitting, booleans, properties in any letter case, help, motives, person
// data and the hour, with and without a lot simulation.

#include "app/lot/cheat_commands.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

using ts2::sim::World;

// Runs the cheat line splitter, the boolean parser and runCheat, first with no lot and then
// against a small world built by hand. typeOf makes a type of twelve zeroed words with the kind in
// word 9; Lot gives kind 2 to its two persons and kind 4 to a chair. The lot tests hand context()
// to runCheat and then read motives, person words and globals straight from the fixture. Several
// tests reuse one property map or one lot across calls, so their steps depend on the order.
ts2::sim::ObjectType typeOf(std::uint16_t kind) {
    ts2::sim::ObjectType t;
    t.words.assign(12, 0);
    t.words[9] = kind;
    return t;
}

// The chair is created between the two persons, so a command has to pick its targets by kind and
// not by position. Motives start at -20, which differs from both a zeroed value and the 100 that
// maxMotives writes.
struct Lot {
    World world;
    std::array<std::int16_t, 256> globals{};
    std::vector<ts2::sim::SimObject*> sims;
    ts2::sim::SimObject* chair = nullptr;
    Lot() {
        sims.push_back(world.newObject(1, typeOf(2), 0));
        chair = world.newObject(1, typeOf(4), 0);
        sims.push_back(world.newObject(1, typeOf(2), 0));
        for (auto* o : {sims[0], sims[1], chair}) o->motives.fill(-20.0f);
    }
    // The context works on this Lot's own world and globals, so the tests see a command's writes
    // here; keep the Lot alive while a context is in use.
    std::optional<app::CheatContext> context() { return app::CheatContext{world, globals}; }
};

TEST(CheatLine, Splitting) {
    struct Case {
        std::string_view line;
        std::vector<std::string_view> words;
    };
    // A quote groups words only where a word starts, so in"side stays whole, while a closing quote
    // ends its word even with no blank after it. An empty line has no words, but a pair of quotes
    // gives one empty word.
    const Case cases[] = {
        {"", {}},
        {" \t ", {}},
        {"setHour  7", {"setHour", "7"}},
        {"boolProp \"two words\" true", {"boolProp", "two words", "true"}},
        {"a \"open ended", {"a", "open ended"}},
        {"\"glued\"on", {"glued", "on"}},
        {"in\"side x", {"in\"side", "x"}},
        {"\"\"", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(app::splitCheatLine(c.line), c.words) << c.line;
    struct Bool {
        std::string_view word;
        std::optional<bool> value;
    };
    // A word that is not on, off, true or false gives no value instead of false, which lets
    // callers refuse it.
    for (const Bool b : {Bool{"ON", true}, Bool{"true", true}, Bool{"Off", false}, Bool{"FALSE", false},
                         Bool{"yes", std::nullopt}, Bool{"1", std::nullopt}, Bool{"", std::nullopt}})
        EXPECT_EQ(app::parseCheatBool(b.word), b.value) << b.word;
}

TEST(CheatLine, Results) {
    struct Case {
        std::string_view line;
        bool handled;
        std::size_t lines;
        int action;
    };
    // A command that needs a lot still counts as handled without one. Bad arguments are refused
    // without an output line, but an unknown command also adds one. setHour 24 is handled although
    // it is past 23, while 7pm, -1 and a ten-digit number are refused.
    const Case cases[] = {
        {"", true, 0, 0},
        {"boolProp x on", true, 0, 0},
        {"boolProp testingCheatsEnabled yes", false, 0, 0},
        {"boolProp x", false, 0, 0},
        {"boolProp x on extra", false, 0, 0},
        {"HELP me -all", true, 6, 0},
        {"expand", true, 0, 1},
        {"Clear", true, 0, 2},
        {"hide", true, 0, 3},
        {"MAXMOTIVES", true, 0, 0},
        {"maxmotives", true, 0, 0},
        {"motiveDecay", true, 0, 0},
        {"motiveDecay maybe", false, 0, 0},
        {"lockAspiration on", true, 0, 0},
        {"setHour", true, 0, 0},
        {"setHour 7pm", false, 0, 0},
        {"setHour -1", false, 0, 0},
        {"setHour 1234567890", false, 0, 0},
        {"setHour 24", true, 0, 0},
        {"nonsense", false, 1, 0},
    };
    for (const Case& c : cases) {
        app::CheatProps props;
        const app::CheatResult r = app::runCheat(props, std::nullopt, c.line);
        EXPECT_EQ(r.handled, c.handled) << c.line;
        EXPECT_EQ(r.lines.size(), c.lines) << c.line;
        EXPECT_EQ(r.action, c.action) << c.line;
    }
    app::CheatProps props;
    EXPECT_EQ(app::runCheat(props, std::nullopt, "x").lines, std::vector<std::string>{"Unknown command"});
    // The limit counts the whole line with its trailing blanks: 4 + 4092 = 4096 bytes run, 4097 do
    // not.
    EXPECT_TRUE(app::runCheat(props, std::nullopt, "help" + std::string(4092, ' ')).handled) << "4096 bytes run";
    EXPECT_FALSE(app::runCheat(props, std::nullopt, "help" + std::string(4093, ' ')).handled);
}

TEST(CheatLine, HelpLines) {
    const auto help = app::cheatHelp();
    // Asserted, because the indexing below needs all six lines.
    ASSERT_EQ(help.size(), 6u);
    EXPECT_EQ(help[0],
              "TSCheatSystem: expand              : Expands or contracts the output portion of the cheat console.");
    EXPECT_EQ(help[1], "TSCheatSystem: help                : [wildcard] [-all]  Logs this help output.");
    EXPECT_EQ(help[4],
              "TSCheatSystem: motiveDecay         : motiveDecay [on/off]: Turns motive decay on/off for all sims "
              "on the lot ");
}

TEST(CheatProps, NamesMatchInAnyCaseAndKeepTheirFirstSpelling) {
    app::CheatProps props;
    EXPECT_TRUE(app::runCheat(props, std::nullopt, "boolProp Foo on").handled);
    EXPECT_TRUE(app::runCheat(props, std::nullopt, "boolprop foo off").handled);
    ASSERT_EQ(props.size(), 1u);
    EXPECT_EQ(props.begin()->first, "Foo");
    // The second command changed the value under the existing key.
    EXPECT_FALSE(props.begin()->second);
    app::runCheat(props, std::nullopt, "boolProp testingCheatsEnabled on");
    EXPECT_TRUE(app::cheatBoolProp(props, "TESTINGCHEATSENABLED"));
    EXPECT_FALSE(app::cheatBoolProp(props, "testingCheats"));
    app::runCheat(props, std::nullopt, "boolProp \"two words\" true");
    EXPECT_TRUE(app::cheatBoolProp(props, "Two Words"));
    EXPECT_TRUE(app::CaseInsensitiveLess{}("ab", "ABC")) << "a prefix comes first";
    // Names differing only in case are equivalent, so neither sorts before the other; the map
    // relies on this to find them.
    EXPECT_FALSE(app::CaseInsensitiveLess{}("AB", "ab"));
}

TEST(CheatLot, MotivesPersonDataAndTheHour) {
    Lot lot;
    app::CheatProps props;
    EXPECT_TRUE(app::runCheat(props, lot.context(), "maxMotives").handled);
    // Motives 2 and 10 to 13 keep their -20; the other eleven rise to 100.
    for (auto* sim : lot.sims)
        for (std::size_t m = 0; m < 16; ++m)
            EXPECT_EQ(sim->motives[m], m == 2 || (m >= 10 && m <= 13) ? -20.0f : 100.0f) << m;
    EXPECT_EQ(lot.chair->motives[0], -20.0f) << "only persons";

    // Persons start without a person data store, so the commands below must create it before
    // writing a word.
    EXPECT_FALSE(lot.sims[1]->personDataStore);
    app::runCheat(props, lot.context(), "motiveDecay off");
    // Decay off is stored as 2 and decay on as 0, so the word is not a plain boolean.
    for (auto* sim : lot.sims) EXPECT_EQ(sim->personWord(ts2::sim::person::motiveDecay), 2);
    app::runCheat(props, lot.context(), "motiveDecay on");
    EXPECT_EQ(lot.sims[0]->personWord(ts2::sim::person::motiveDecay), 0);
    app::runCheat(props, lot.context(), "lockAspiration on");
    for (auto* sim : lot.sims) EXPECT_EQ(sim->personWord(ts2::sim::person::aspirationLocked), 1);
    EXPECT_FALSE(lot.chair->personDataStore);

    struct Hour {
        std::string_view line;
        std::int16_t hour, period;
    };
    // A non-zero start shows that setHour clears this global.
    lot.globals[5] = 17;
    // The rows run in order on the same globals: 24 changes nothing, so it still finds hour 18 and
    // period 1 from the row before. Leading zeros are accepted, so 0007 is hour 7.
    for (const Hour h :
         {Hour{"setHour 18", 18, 1}, Hour{"setHour 24", 18, 1}, Hour{"setHour 0007", 7, 0}, Hour{"setHour 3", 3, 2}}) {
        EXPECT_TRUE(app::runCheat(props, lot.context(), h.line).handled) << h.line;
        EXPECT_EQ(lot.globals[0], h.hour) << h.line;
        EXPECT_EQ(lot.globals[4], h.period) << h.line;
        EXPECT_EQ(lot.globals[5], 0);
        EXPECT_EQ(lot.globals[29], 30);
    }
    // With 20 entries index 29 does not exist, and then not even the hour at index 0 is written.
    std::array<std::int16_t, 20> few{};
    EXPECT_TRUE(app::runCheat(props, app::CheatContext{lot.world, few}, "setHour 5").handled);
    EXPECT_EQ(few[0], 0) << "too few globals: nothing";
}

TEST(CheatLot, RemovedSimsAreLeftAlone) {
    Lot lot;
    // The flag is set before any command runs, so the second person must keep its -20 and get no
    // person data.
    lot.sims[1]->removed = true;
    app::CheatProps props;
    app::runCheat(props, lot.context(), "maxMotives");
    EXPECT_EQ(lot.sims[0]->motives[0], 100.0f);
    EXPECT_EQ(lot.sims[1]->motives[0], -20.0f);
    app::runCheat(props, lot.context(), "lockAspiration on");
    EXPECT_EQ(lot.sims[0]->personWord(ts2::sim::person::aspirationLocked), 1);
    EXPECT_FALSE(lot.sims[1]->personDataStore);
}

} // namespace
