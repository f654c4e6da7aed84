/*
 * Feeds small settings texts to the lighting reader and checks the states, overrides and variables
 * that come out, then does the same with whole installs built on disk. Many of the text tests use
 * one helper that reads a string at depth 0; those for limits and includes keep the reader itself,
 * to look at its character count or to open real files. The install tests go through loadLighting
 * and readLightingPackage, which combine several products by release number. Variables, macros and
 * open conditions carry over from one file to the next, so the reading order decides the result.
 */
#include "content/lighting.hpp"

#include "content_test_support.hpp"
#include "product_fixtures.hpp"
#include "support/package_builder.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace ts2::content;
using V = Lighting::Vector;

using ts2::test::recentLog;
using ts2::test::tga1x1;
using ts2::test::writeTextFile;

// The path only says where the text is supposed to come from. The lines come from the stream.
Lighting readText(const std::string& text, const fs::path& file = "/nowhere/Lighting.txt") {
    LightingReader reader;
    std::istringstream in(text);
    reader.readLightingLines(in, file, 0);
    return std::move(reader.lighting);
}

TEST(LightingValues, TokensAndNumbers) {
    // A bracketed group is one token and keeps its brackets, and it also splits a word: x(1 2)y
    // gives three tokens. Quotes are dropped, but an empty pair still yields an empty token. The
    // \r of a Windows line end counts as blank.
    EXPECT_EQ(splitLightingTokens(" light Sun (0.5, 1, 2) \"two words\" \"\" x(1 2)y\r"),
              (std::vector<std::string>{"light", "Sun", "(0.5, 1, 2)", "two words", "", "x", "(1 2)", "y"}));
    EXPECT_EQ(splitLightingTokens("(open 1 2"), (std::vector<std::string>{"(open 1 2"}));
    EXPECT_TRUE(splitLightingTokens(" \t\r\v").empty());

    EXPECT_EQ(parseLightingFloat("1.5"), 1.5f);
    EXPECT_EQ(parseLightingFloat("abc"), 0.0f);
    // Infinity, NaN and numbers too large for a float all become 0, which keeps non-finite values
    // out of the lighting. Vector components follow the same rule below.
    EXPECT_EQ(parseLightingFloat("inf"), 0.0f);
    EXPECT_EQ(parseLightingFloat("nan"), 0.0f);
    EXPECT_EQ(parseLightingFloat("1e99"), 0.0f);
    EXPECT_EQ(parseLightingVector("(1, 2)"), (V{1, 2, 0}));
    EXPECT_EQ(parseLightingVector("(0.2,0.3,0.5)"), (V{0.2f, 0.3f, 0.5f}));
    EXPECT_EQ(parseLightingVector("(a, inf, 3, 4)"), (V{0, 0, 3}));
    EXPECT_TRUE(isLightingTrue("TRUE"));
    EXPECT_TRUE(isLightingTrue("-2"));
    EXPECT_FALSE(isLightingTrue("0"));
    EXPECT_FALSE(isLightingTrue("yes"));
    EXPECT_FALSE(isLightingTrue("inf"));
    EXPECT_EQ(stripParens("(x)"), "x");
    EXPECT_EQ(stripParens("((x))"), "(x)");
    EXPECT_EQ(stripParens("(x"), "(x");

    std::string s = "&c and &c";
    // The new text contains the searched text, so what was inserted must not be searched again, or
    // the replacing would never end.
    EXPECT_TRUE(replaceAllWithin(s, "&c", "&c&c", 100));
    EXPECT_EQ(s, "&c&c and &c&c");
    // Four matches would each grow by 8 characters, taking the length from 13 to 45, past the
    // limit of 20. A refusal has to leave the string as it was.
    EXPECT_FALSE(replaceAllWithin(s, "&c", "0123456789", 20));
    EXPECT_EQ(s, "&c&c and &c&c");

    EXPECT_EQ(tsDataFolder("/g/Nightlife/tsdata/Res/Objects/objects.package"), "/g/Nightlife/tsdata");
    EXPECT_EQ(tsDataFolder("/g/x/objects.package"), "/");
}

TEST(LightingText, StatesAndTheirStatements) {
    const Lighting l = readText("set x 0.25\n"
                                "lightingState day\n"
                                "  light Sun (0, 0, -1) (1, 0.5, 0.25) 2\n"
                                "  light Short (1, 1, 1) (1, 1, 1)\n" // four tokens: nothing
                                "  skylight (0.2, 0.3, 0.5) 2\n"
                                "  portalSaturation $x\n"
                                "  projectiveShadowStrength $y\n"
                                "  transitionTimes 1 2.5\n"
                                "  environment (1, 2, 3) 0.5\n"
                                "  lightMap 0x12 -strength 0.5 -tint (0.1, 0.2, 0.3) -other 1 -strength\n"
                                "  modifiers m1 5 6\n"
                                "  modifiers m2 1 2 3 4 5\n"
                                "  unlitRoomColor (0.1, 0.1, 0.1) -threshold 0.3\n"
                                "  diffParam one 2\n"
                                "  diffParam three \"(1, 2, 3)\"\n"
                                "  Light Ignored (1, 1, 1) (1, 1, 1) 1\n"
                                "end\n"
                                "light Outside (1, 1, 1) (1, 1, 1) 1\n"
                                "lightingState plain\n"
                                "  skylight (0.2, 0.3, 0.5)\n"
                                "  lightMap 0\n"
                                "end\n"
                                "lightingState hex\n lightMap 0x0\nend\n");
    const Lighting::State* day = l.stateOf("day");
    ASSERT_NE(day, nullptr);
    // Sun alone counts: Short lacks its fifth token, the capital letter keeps "Light" from being
    // read as a light, and Outside comes after the state was closed.
    ASSERT_EQ(day->lights.size(), 1u);
    EXPECT_EQ(day->lights.at("Sun").direction, (V{0, 0, -1}));
    EXPECT_EQ(day->lights.at("Sun").color, (V{1, 0.5f, 0.25f}));
    EXPECT_EQ(day->lights.at("Sun").value, 2.0f);
    // The number after the colour multiplies it: 0.2, 0.3 and 0.5 times 2 give 0.4, 0.6 and 1.
    // Without that number the colour is taken as it stands, as the state "plain" shows.
    EXPECT_EQ(day->skylight, (V{0.4f, 0.6f, 1.0f}));
    EXPECT_EQ(day->portalSaturation, 0.25f);
    // $y was never set, so the token stays the text "$y", which reads as 0.
    EXPECT_EQ(day->projectiveShadowStrength, 0.0f);
    EXPECT_EQ(day->transitionTimes, (std::pair{1.0f, 2.5f}));
    EXPECT_EQ(day->environment, (V{0.5f, 1, 1.5f}));
    // 0x12 is 18. The unknown option is passed over, and the final -strength, which has no value
    // after it, leaves the earlier 0.5 in place.
    EXPECT_EQ(day->lightMap, 18u);
    EXPECT_EQ(day->lightMapStrength, 0.5f);
    EXPECT_EQ(day->lightMapTint, (V{0.1f, 0.2f, 0.3f}));
    // A modifier holds four numbers: missing ones are filled with 1 and a fifth is dropped.
    EXPECT_EQ(day->modifiers.at("m1"), (std::array<float, 4>{5, 6, 1, 1}));
    EXPECT_EQ(day->modifiers.at("m2"), (std::array<float, 4>{1, 2, 3, 4}));
    ASSERT_TRUE(day->unlitRoomColor);
    EXPECT_EQ(day->unlitRoomColor->threshold, 0.3f);
    EXPECT_EQ(day->diffParams.at("one"), (std::vector<float>{2}));
    EXPECT_EQ(day->diffParams.at("three"), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(l.states.size(), 3u);
    EXPECT_EQ(l.stateOf("plain")->skylight, (V{0.2f, 0.3f, 0.5f}));
    // An id of 0, in decimal or hexadecimal, means no light map, so the field stays empty instead
    // of holding 0.
    EXPECT_FALSE(l.stateOf("plain")->lightMap);
    EXPECT_FALSE(l.stateOf("hex")->lightMap);
    EXPECT_EQ(l.stateOf("plain")->portalSaturation, 1.0f);
    EXPECT_EQ(l.stateOf("plain")->environment, (V{1, 1, 1}));
    std::string found;
    // A name that differs only in case still finds the state, and the second argument receives the
    // spelling it is stored under.
    EXPECT_EQ(l.stateOf("Day", &found), day);
    EXPECT_EQ(found, "day");
}

TEST(LightingText, StateCopiesAndOverrides) {
    const Lighting l = readText("lightingState day\n skylight (1, 1, 1)\nend\n"
                                "lightingState night : day\n portalSaturation 0.5\nend\n"
                                "lightingState day\n skylight (2, 2, 2)\nend\n"
                                "lightingState night : day\nend\n" // exists already: only made current
                                "lightingState dusk : nothing\nend\n"
                                "lightAttribOverride LampLight intensity 2.5\n"
                                "lightAttribOverride lamplight color (1, 0, 0)\n"
                                "lightAttribOverride lamplight diffusionSourceMin (3, 4, 5)\n"
                                "lightAttribOverride lamplight diffusionSourceIsDirectional True\n"
                                "lightAttribOverride lamplight unknownKey 1\n"
                                "lightAttribOverride lamplight Intensity 9\n");
    // night took its copy while day still had 1, and later changes to day don't reach it. Had the
    // second "night : day" line copied again, this would be 2 and the saturation of 0.5 would be
    // lost.
    EXPECT_EQ(l.stateOf("night")->skylight, (V{1, 1, 1}));
    EXPECT_EQ(l.stateOf("night")->portalSaturation, 0.5f);
    EXPECT_EQ(l.stateOf("day")->skylight, (V{2, 2, 2}));
    // An unknown source state is no error; dusk is created with nothing copied.
    EXPECT_FALSE(l.stateOf("dusk")->skylight);
    const auto* o = l.attribOverride("LAMPLIGHT");
    ASSERT_NE(o, nullptr);
    // The name is matched without regard to case, so all the lines fill one override. The keys are
    // case-sensitive, so "Intensity 9" doesn't replace 2.5.
    EXPECT_EQ(o->intensity, 2.5f);
    EXPECT_EQ(o->color, (V{1, 0, 0}));
    EXPECT_EQ(o->diffusionSourceMin, (std::array<float, 2>{3, 4}));
    EXPECT_EQ(o->diffusionSourceIsDirectional, true);
    EXPECT_FALSE(o->range);
    EXPECT_EQ(l.attribOverride("other"), nullptr);
}

TEST(LightingText, CommentsVariablesAndSettings) {
    const Lighting l = readText("seti count 3 # trailing\n"
                                "set quoted \"a # b\"\n"
                                "setf copy $count\n"
                                "setb flag true\n"
                                "set inf inf\n");
    // A # starts a comment even inside quotes. The quote is then never closed, and the value is
    // what came before the #, trailing blank included.
    EXPECT_EQ(l.variables, (std::map<std::string, std::string>{
                               {"count", "3"}, {"quoted", "a "}, {"copy", "3"}, {"flag", "true"}, {"inf", "inf"}}));
    EXPECT_EQ(settingFloat(l, "count", 7), 3.0f);
    EXPECT_EQ(settingFloat(l, "inf", 7), 0.0f);
    // The fallback is for missing variables only. flag exists but holds no number, so the result
    // is 0 and not 7.
    EXPECT_EQ(settingFloat(l, "flag", 7), 0.0f);
    EXPECT_EQ(settingFloat(l, "missing", 7), 7.0f);
}

TEST(LightingText, Conditions) {
    const Lighting l = readText(
        "set on 1\n"
        "if $on\n set a 1\nelse\n set a 2\nendif\n"
        "if $off\n set b 1\n if 1\n  set b 2\n else\n  set b 3\n endif\nelseif (1)\n set b 4\nelse\n set b 5\nendif\n"
        "if 0\n set c 1\nelseif 0\n set c 2\nelseif true\n set c 3\nelseif 1\n set c 4\nendif\n"
        "if 1\n if\n set d 1\n endif\n set d 2\nendif\n" // "if" alone opens nothing: the first endif closes "if 1"
        "else\n set e 1\n"                               // no open level: "else" is an ordinary line
        "endif\nendif\n");
    EXPECT_EQ(l.variables.at("a"), "1");
    // $off is unset and counts as false. The inner "if 1" lies in a skipped branch, so neither of
    // its sides may run, yet its endif must still be paired with it. Then "elseif (1)" sets 4 and
    // the else is skipped.
    EXPECT_EQ(l.variables.at("b"), "4");
    // The first true branch wins, so the later "elseif 1" must not run.
    EXPECT_EQ(l.variables.at("c"), "3");
    EXPECT_EQ(l.variables.at("d"), "2");
    EXPECT_EQ(l.variables.at("e"), "1");
}

TEST(LightingText, Macros) {
    const Lighting l = readText("define makeLight (c)\n"
                                "  lightingState &{c}State\n"
                                "  light &{c}Sun (1, 0, 0) (1, 1, 1) 1 # comment dropped\n"
                                "  set last &c\n"
                                "  end\n"
                                "enddef\n"
                                "create makeLight (Morning)\n"
                                "create makeLight Noon\n"
                                "create missing (x)\n"
                                "define selfish x\n"
                                "  set depth &x\n"
                                "  undefine selfish\n"
                                "  set after &x\n"
                                "enddef\n"
                                "create selfish 1\n"
                                "create selfish 2\n"
                                "define deep n\n"
                                "  set level &n\n"
                                "  create deep &nx\n"
                                "enddef\n"
                                "create deep 0\n");
    // Brackets round the argument are optional, as Noon shows. The braces in &{c}State mark where
    // the parameter name ends.
    ASSERT_NE(l.stateOf("MorningState"), nullptr);
    EXPECT_EQ(l.stateOf("MorningState")->lights.count("MorningSun"), 1u);
    EXPECT_EQ(l.stateOf("NoonState")->lights.count("NoonSun"), 1u);
    EXPECT_EQ(l.variables.at("last"), "Noon");
    // Undefining a macro from inside its own body doesn't cut off the running expansion, which
    // still sets after to 1. The second create then finds no macro, so the value never becomes 2.
    EXPECT_EQ(l.variables.at("after"), "1");
    // Lines at depth 0 create at depth 1; creations asked for at depth 17 and more are ignored.
    EXPECT_EQ(l.variables.at("level"), "0" + std::string(16, 'x'));
}

TEST(LightingText, MacroLineLimitAndRunLimit) {
    std::string text = "define big p\n  set v &p&p&p&p&p&p&p&p\n  set after 1\nenddef\n";
    // The first macro line repeats the argument eight times, which makes 80,000 characters against
    // a limit of 65,536. That line alone is dropped and the next still runs, but the dropped text
    // counts towards the characters read.
    text += "create big " + std::string(10000, 'a') + "\n";
    LightingReader reader;
    std::istringstream in(text);
    reader.readLightingLines(in, "/x/Lighting.txt", 0);
    EXPECT_EQ(reader.lighting.variables.count("v"), 0u);
    EXPECT_EQ(reader.lighting.variables.at("after"), "1");
    EXPECT_NE(recentLog().find("lighting: a macro line expanding past 64 KB is left out"), std::string::npos);
    EXPECT_GE(reader.charsRead(), 65536u);

    // Each expansion makes four more of long lines; the run stops at its character budget.
    const std::string bomb = "define b n\n create b &n\n create b &n\n create b &n\n create b &n\nenddef\ncreate b " +
                             std::string(30000, 'a') + "\nset after 1\n";
    LightingReader r2;
    std::istringstream in2(bomb);
    r2.readLightingLines(in2, "/x/Lighting.txt", 0);
    // The total may overshoot the budget, though by less than 65,536 characters. The line after
    // the create is never carried out.
    EXPECT_LT(r2.charsRead(), kLightingCharLimit + 65536);
    EXPECT_EQ(r2.lighting.variables.count("after"), 0u);
    EXPECT_NE(recentLog().find("lighting: the settings files are too long, the rest is left out"), std::string::npos);
}

TEST(LightingFiles, IncludesAreRelativeAndGuarded) {
    ts2::test::TempFolder t;
    // more.txt includes main.txt back and self.txt includes itself, so the reading has to end
    // although the includes form loops. Names are resolved from the including file's folder:
    // deeper.txt asks for self.txt and gets the one in sub.
    writeTextFile(t.path() / "main.txt", "include \"more.txt\"\n"
                                         "sinclude missing.txt\n"
                                         "define inc x\n include &x\nenddef\n"
                                         "set fromMain 1\n");
    writeTextFile(t.path() / "more.txt", "set fromMore 1\ninclude main.txt\ninclude sub/deeper.txt\n");
    writeTextFile(t.path() / "sub" / "deeper.txt", "set fromDeeper $fromMore\ninclude self.txt\n");
    writeTextFile(t.path() / "sub" / "self.txt", "set selfCount x$selfCount\ninclude self.txt\n");
    LightingReader reader;
    reader.readSettingsFile(t.path() / "main.txt");
    const auto& v = reader.lighting.variables;
    EXPECT_EQ(v.at("fromMore"), "1");
    EXPECT_EQ(v.at("fromDeeper"), "1");
    EXPECT_EQ(v.at("selfCount"), "x$selfCount"); // only a whole "$name" token is resolved
    EXPECT_EQ(v.at("fromMain"), "1");

    // A chain of includes stops at depth 16.
    for (int i = 0; i < 20; ++i)
        writeTextFile(t.path() / "chain" / (std::to_string(i) + ".txt"),
                      "set reached " + std::to_string(i) + "\ninclude " + std::to_string(i + 1) + ".txt\n");
    LightingReader chain;
    chain.readSettingsFile(t.path() / "chain" / "0.txt");
    // 0.txt is read at depth 0, so each file's number is its depth and 17.txt is no longer opened.
    // Every file sets the variable before its include, so the deepest one read has the last word.
    EXPECT_EQ(chain.lighting.variables.at("reached"), "16");
}

// Builds products under a temporary folder. res gives the resource folder for the same folder
// name, so a test can place files where the loader will look for them.
class LightingInstall : public ::testing::Test {
protected:
    ts2::test::TempFolder temp;

    InstallProduct product(const std::string& code, const std::string& folder, int number) {
        return ts2::test::productIn(temp.path() / folder, code, number);
    }
    fs::path res(const std::string& folder) { return ts2::test::resOf(temp.path() / folder); }
};

TEST_F(LightingInstall, PacksReadInReleaseOrder) {
    // The pack is listed before the base game, so the right reading order can only come from the
    // release numbers.
    const std::vector<InstallProduct> products{product("ep2", "Nightlife", 2), product("base", "Base", 0)};
    writeTextFile(res("Base") / "Lights" / "Lighting.txt",
                  "set shared base\ndefine mk s\n lightingState &s\n portalSaturation 0.5\n end\nenddef\n"
                  "lightingState day\n skylight (1, 1, 1)\n portalSaturation 0.25\nend\nif 0\n");
    writeTextFile(res("Nightlife") / "Lights" / "Lighting.txt",
                  "set hidden 1\nendif\ncreate mk (fromBase)\nlightingState day\n skylight (2, 2, 2)\nend\n");
    const Lighting l = loadLighting(products);
    // The pack reopens day instead of replacing it: its skylight wins, while the saturation it
    // doesn't mention keeps the base game's 0.25. The macro mk, defined in the base file, is
    // likewise available to the pack.
    EXPECT_EQ(l.stateOf("day")->skylight, (V{2, 2, 2}));
    EXPECT_EQ(l.stateOf("day")->portalSaturation, 0.25f);
    EXPECT_EQ(l.stateOf("fromBase")->portalSaturation, 0.5f);
    EXPECT_EQ(l.variables.count("hidden"), 0u); // the base game's open "if 0" governs the pack's file
    EXPECT_EQ(l.variables.at("shared"), "base");
}

TEST_F(LightingInstall, FileThatCantBeExaminedThrows) {
    const std::vector<InstallProduct> products{product("base", "Base", 0)};
    fs::create_directories(res("Base") / "Lights");
    // The link points to itself, so looking up its target fails with an error, which is different
    // from finding no file. That error must reach the caller, whereas a file that is simply absent
    // gives empty lighting, as checked after the removal.
    fs::create_symlink("Lighting.txt", res("Base") / "Lights" / "Lighting.txt");
    EXPECT_THROW(loadLighting(products), fs::filesystem_error);
    fs::remove(res("Base") / "Lights" / "Lighting.txt");
    EXPECT_TRUE(loadLighting(products).states.empty());
}

TEST_F(LightingInstall, LightMapOfTheNewestProduct) {
    const std::vector<InstallProduct> products{product("base", "Base", 0), product("ep2", "Nightlife", 2),
                                               product("ep1", "University", 1)};
    const auto write = [&](const std::string& folder, std::vector<ts2::test::RawResource> list) {
        fs::create_directories(res(folder) / "Lighting");
        ts2::test::writeFile(res(folder) / "Lighting" / "lighting.package", ts2::test::buildPackage(list));
    };
    write("Base", {{{kLightMapType, 0, 7, 0}, tga1x1(10)}});
    write("University", {{{kLightMapType, 0, 7, 0}, tga1x1(20)}, {{kLightMapType, 1, 7, 0}, tga1x1(21)}});
    // The newest product's entry 7 can't be decoded, so the search falls back to ep1. That package
    // has two entries for 7, with 20 and 21, and the second is returned; the base game's 10 isn't
    // used.
    write("Nightlife",
          {{{kLightMapType, 0, 7, 0}, ts2::test::bytesOf("not a picture")}, {{kLightMapType, 0, 8, 0}, tga1x1(30)}});
    const auto seven = readLightingPackage(products, 7);
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->rgba[0], 21); // the newest decodable one; the last in its package
    EXPECT_EQ(readLightingPackage(products, 8)->rgba[0], 30);
    EXPECT_FALSE(readLightingPackage(products, 9));
}

} // namespace
