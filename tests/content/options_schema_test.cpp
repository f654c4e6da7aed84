/*
 * Covers the text formats behind the options: schema strings that describe a control, the graphics
 * rules script, and number properties with limits. A schema is split at colons into kind, value
 * type, key and the values of its rows, and an Option then translates between row numbers and
 * value texts. The rules tests share one script, which is read line by line for an option and a
 * level; graphicsRuleValue takes that level from the player's own properties. Input that doesn't
 * fit gives nullopt or an empty result, so the callers can fall back to defaults.
 */
#include "content/user_props.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace ts2::content;

// Kind and type are read without regard to case, while the key keeps its spelling because it is
// used as a property name.
TEST(OptionsSchema, BooleanRadio) {
    for (const char* text : {"radio:bool:showTips:0:1", "RADIO:BOOL:showTips:0:1"}) {
        const auto o = readOptionsSchema(text);
        ASSERT_TRUE(o) << text;
        EXPECT_EQ(o->kind, OptionKind::radio);
        EXPECT_TRUE(o->isBoolean);
        EXPECT_EQ(o->key, "showTips");
        EXPECT_EQ(o->propertyKey(), "showTips");
        // Rows count from 1. Row 0 and a row past the end give empty text.
        EXPECT_EQ(o->valueText(1), "false");
        EXPECT_EQ(o->valueText(2), "true");
        EXPECT_EQ(o->valueText(0), "");
        EXPECT_EQ(o->valueText(3), "");
        EXPECT_EQ(o->indexOf("true"), 2u);
        EXPECT_EQ(o->indexOf("false"), 1u);
        // A boolean option matches the words true and false only, even though its schema lists 0
        // and 1.
        EXPECT_EQ(o->indexOf("1"), std::nullopt);
    }
}

TEST(OptionsSchema, NumberedRows) {
    const auto q = readOptionsSchema("radiooption:int:LightingQuality:1:2:3");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->kind, OptionKind::radioOption);
    // The radiooption kind puts "option" before the key, unlike plain radio, where both are the
    // same.
    EXPECT_EQ(q->propertyKey(), "optionLightingQuality");

    const auto s = readOptionsSchema("Slider:Int:volume:0:1:2:3");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, OptionKind::slider);
    EXPECT_FALSE(s->isBoolean);
    // The values start at 0 but the rows at 1, so row 3 holds the value 2.
    EXPECT_EQ(s->valueText(3), "2");
    EXPECT_EQ(s->indexOf("2"), 3u);
    // Rows are compared as numbers, not as text: "02" finds 2 and "-0" finds 0, in row 1. Text
    // that isn't a whole integer, such as "2 ", finds nothing.
    EXPECT_EQ(s->indexOf("02"), 3u);
    EXPECT_EQ(s->indexOf("-0"), 1u);
    EXPECT_EQ(s->indexOf("2 "), std::nullopt);
    EXPECT_EQ(s->indexOf("true"), std::nullopt);
    // An option without rows must not match a value.
    EXPECT_EQ(Option{}.indexOf("0"), std::nullopt);
}

// The limit is 19 fields: kind, type and key plus 16 values. The seventeenth value makes 20 fields
// and the whole schema is refused, not shortened.
TEST(OptionsSchema, Refused) {
    std::string twenty = "radio:int:k";
    for (int i = 0; i < 17; ++i) twenty += ":1";
    std::string nineteen = "radio:int:k";
    for (int i = 0; i < 16; ++i) nineteen += ":1";
    EXPECT_TRUE(readOptionsSchema(nineteen));
    // One bad part refuses the whole schema: no values, an unknown kind or type, an empty key or
    // one with an underscore, and values that are negative, empty, too large or followed by
    // letters. A colon at the end counts as one more, empty value.
    for (const std::string& text :
         {std::string("radio:bool:key"), twenty, std::string("radio:int:k:-1"), std::string("radio:int:k:1a"),
          std::string("radio:int:a_b:1"), std::string("toggle:int:k:1"), std::string("radio:float:k:1"),
          std::string("radio:int::1"), std::string("radio:int:k:"), std::string("radio:int:k:99999999999999999999"),
          std::string("radio:int:k:1:")}) {
        EXPECT_FALSE(readOptionsSchema(text)) << text;
    }
}

// The whole text must be a decimal integer with at most a leading minus. Both ends of the 64-bit
// range are accepted, and one more than the maximum is refused instead of wrapping.
TEST(OptionsSchema, ParseInteger) {
    EXPECT_EQ(parseInteger("0"), 0);
    EXPECT_EQ(parseInteger("-12"), -12);
    EXPECT_EQ(parseInteger("007"), 7);
    EXPECT_EQ(parseInteger("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(parseInteger("-9223372036854775808"), INT64_MIN);
    for (const char* bad : {"", "-", "+1", " 1", "1 ", "1.0", "9223372036854775808", "0x10"})
        EXPECT_EQ(parseInteger(bad), std::nullopt) << bad;
}

TEST(GraphicsRules, SplitsWords) {
    // The carriage return counts as a blank, so files with Windows line ends give the same words.
    EXPECT_EQ(splitRuleWords(" option\tShadows # the shadows\r"), (std::vector<std::string_view>{"option", "Shadows"}));
    // At most eight words of a line are kept; the ninth and tenth are dropped.
    EXPECT_EQ(splitRuleWords("a b c d e f g h i j").size(), 8u);
    EXPECT_TRUE(splitRuleWords("#only a comment").empty());
}

// One script for the rules tests. It mixes line ends, uses a variable that is not set and one that
// is set too late, nests the option lines inside a block, and repeats Shadows after the first end.
const std::string kRules = "# comment\n"
                           "seti High 3\r\n"
                           "seti Mid 2\n"
                           "option Shadows # the name ends before the comment\n"
                           "   setting $High\n"
                           "      boolProp objectShadows true\n"
                           "      Prop plain 1\n"
                           "      uintProp level 3\n"
                           "   setting $Missing\n"
                           "      boolProp never true\n"
                           "   setting 3\n"
                           "      uintProp level 33\n"
                           "      prop lowercase x\n"
                           "   setting $Mid\n"
                           "      uintProp level 2\n"
                           "   option Other\n"
                           "      uintProp other 1\n"
                           "   option Shadows\n"
                           "   setting 3\n"
                           "      uintProp again yes\n"
                           "end\n"
                           "option Shadows\n"
                           "   setting 3\n"
                           "      uintProp second block\n"
                           "end\n"
                           "option Late\n"
                           "   setting $Late\n"
                           "      uintProp late 1\n"
                           "end\n"
                           "seti Late 5\n";

TEST(GraphicsRules, CollectsTheFirstBlockAtTheLevel) {
    // At level 3, $High matches and gives objectShadows, plain and level 3. The later "setting 3"
    // overwrites level with 33. The return to option Shadows before the end still belongs to the
    // block and adds again, while the block after the end is ignored. The lowercase prop line
    // isn't taken, as command words are case-sensitive.
    EXPECT_EQ(readGraphicsRules(kRules, "Shadows", 3),
              (OptionValues{{"objectShadows", "true"}, {"plain", "1"}, {"level", "33"}, {"again", "yes"}}));
    // Other also stands after $Mid, but its value belongs to another option, so level 2 gives just
    // one entry.
    EXPECT_EQ(readGraphicsRules(kRules, "Shadows", 2), (OptionValues{{"level", "2"}}));
    // An unset variable such as $Missing must not count as 0, or level 0 would pick up never.
    EXPECT_TRUE(readGraphicsRules(kRules, "Shadows", 0).empty());
    // A variable counts only once it has been set.
    EXPECT_TRUE(readGraphicsRules(kRules, "Late", 5).empty());
    // Option names are compared with case.
    EXPECT_TRUE(readGraphicsRules(kRules, "shadows", 3).empty());
    EXPECT_TRUE(readGraphicsRules("", "Shadows", 3).empty());
}

// The level is the player's property named "option" plus the option name. Without it, or when it
// isn't a usable number, there is no value, even for a property the script does set at other
// levels.
TEST(GraphicsRules, ValueAtThePlayersLevel) {
    EXPECT_EQ(graphicsRuleValue({{"optionShadows", "3"}}, kRules, "Shadows", "objectShadows"), "true");
    EXPECT_EQ(graphicsRuleValue({{"optionShadows", "2"}}, kRules, "Shadows", "objectShadows"), std::nullopt);
    EXPECT_EQ(graphicsRuleValue({}, kRules, "Shadows", "level"), std::nullopt);
    // 4294967296 would become 0 if it were cut to 32 bits, so it has to be refused before it is
    // used as a level.
    EXPECT_EQ(graphicsRuleValue({{"optionShadows", "4294967296"}}, kRules, "Shadows", "level"), std::nullopt);
    EXPECT_EQ(graphicsRuleValue({{"optionShadows", "high"}}, kRules, "Shadows", "level"), std::nullopt);
}

TEST(GraphicsRules, ReadsTheNewestProductsFile) {
    ts2::test::TempFolder t;
    // A folder that doesn't exist gives empty text and no exception; readGraphicsRules in turn
    // finds nothing in empty text.
    EXPECT_EQ(graphicsRulesText(t.path() / "nothing here"), "");
}

// Values from -64 to 64 are accepted, both ends included, so 64.5 is refused. The text must be
// used up completely, which rules out "1e" and "0x10"; a plus sign, a leading blank, inf and nan
// are refused too, while ".5" and "2." are fine.
TEST(GlobalProps, FloatOption) {
    const OptionValues v{{"a", "1.5"}, {"b", "64"},  {"c", "64.5"}, {"d", "-3e1"}, {"e", "+1"},
                         {"f", " 1"},  {"g", "inf"}, {"h", "nan"},  {"i", "0x10"}, {"j", "1e999"},
                         {"k", ".5"},  {"l", "1e"},  {"m", "-64"},  {"n", "2."}};
    EXPECT_EQ(floatOption(v, "a"), 1.5f);
    EXPECT_EQ(floatOption(v, "b"), 64.0f);
    EXPECT_EQ(floatOption(v, "d"), -30.0f);
    EXPECT_EQ(floatOption(v, "k"), 0.5f);
    EXPECT_EQ(floatOption(v, "m"), -64.0f);
    EXPECT_EQ(floatOption(v, "n"), 2.0f);
    for (const char* key : {"c", "e", "f", "g", "h", "i", "j", "l", "missing"})
        EXPECT_EQ(floatOption(v, key), std::nullopt) << key;
}

TEST(GlobalProps, PagodaTuning) {
    const PagodaTuning none = pagodaTuning({});
    // The slope always has a value, 1 when nothing is set. The four eave values stay unset, so a
    // caller can tell "not given" from 0.
    EXPECT_EQ(none.pagodaSlopeControlY, 1.0f);
    EXPECT_FALSE(none.pagodaEaveX || none.pagodaEaveY || none.diagonalPagodaEaveX || none.diagonalPagodaEaveY);
    const PagodaTuning set = pagodaTuning({{"pagodaSlopeControlY", "0.5"},
                                           {"pagodaEaveX", "2"},
                                           {"diagonalPagodaEaveY", "-1.25"},
                                           {"pagodaEaveY", "100"}});
    EXPECT_EQ(set.pagodaSlopeControlY, 0.5f);
    EXPECT_EQ(set.pagodaEaveX, 2.0f);
    // 100 lies outside the limits of floatOption, so it is treated as if it were not given; it
    // isn't reduced to 64.
    EXPECT_EQ(set.pagodaEaveY, std::nullopt);
    EXPECT_EQ(set.diagonalPagodaEaveY, -1.25f);
}

} // namespace
