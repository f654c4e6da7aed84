/*
 * Checks how wants are read, from single fields up to a whole install folder. Property maps go
 * straight to wantDefinitionOf, or are packed by wantSet and writeImage into packages on disk that
 * WantDefinitions and loadWants open. The shared kTuning text feeds the category, level and curve
 * readers first and comes back inside a package for the loading test, so a change to it touches
 * several tests. Tests with files work in their own TempFolder. Much of the input is malformed on
 * purpose, because the rules for what is dropped, replaced or thrown are what is being pinned
 * down.
 */
#include "content/wants.hpp"

#include "content_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace fs = std::filesystem;
namespace tc = ts2::content;
using ts2::test::TempFolder;

namespace {

using Props = std::map<std::string, std::string>;

// Drops the unknown flag, for checks that only look at the fields or at a throw. Exceptions from
// wantDefinitionOf pass through to the caller.
tc::WantDefinition want(Props p) {
    bool unknown = false;
    return tc::wantDefinitionOf(p, unknown);
}

std::vector<std::byte> wantSet(const Props& props) {
    return ts2::test::stringPropertySet({props.begin(), props.end()});
}

// Makes the parent folders first, so a test can name a deep path that doesn't exist yet. Each key
// is given as type, group, instance and a last number that is 0 throughout these tests.
void writeImage(const fs::path& path,
                const std::vector<std::pair<ts2::dbpf::ResourceKey, std::vector<std::byte>>>& rs) {
    ts2::dbpf::PackageImage image;
    for (const auto& [key, bytes] : rs) image.put(key, bytes);
    fs::create_directories(path.parent_path());
    ts2::test::writeFile(path, image.toBytes());
}

// The raw string needs its own delimiter X because the curve attribute contains a closing bracket
// followed by a quote, which would end a plain raw string. The faults inside are deliberate: a
// category without an id, an id too long to read, thresholds without a name or score, and an age
// nobody knows.
const char* kTuning = R"X(<wantTuning>
<categories><category id="1" primaryIcon="0x10" secondaryIcon="4294967295"/><category primaryIcon="5">
<category id="1" primaryIcon="7"/><category id="0x99999999999999999" primaryIcon="1"/></categories>
<levels>
<age name="Adult"><threshold name="rock bottom" score="-400000"/><threshold name="severe failure" score="100"/>
<threshold name="neutral" score="100"/><threshold name="bronze"/><threshold score="5"/>
<threshold name="gold" score="400000"/><threshold name="perfect" score="x"/></age>
<age name="Robot"><threshold name="gold" score="1"/></age>
<age name="Baby"></age>
</levels>
<influenceTuning curve="(0;0) (50;100)"/>
</wantTuning>)X";

} // namespace

TEST(WantDefinition, FieldsDefaultsAndFears) {
    const auto w = want({{"id", "0x10"},
                         {"nodeText", " Get a Job "},
                         {"objectType", "Career"},
                         {"integerOperator", "Greater_Then_Or_Equals"},
                         {"score", "-5"},
                         {"level", "Power"},
                         {"primaryIcon", "010"},
                         {"secondaryIcon", "-1"},
                         {"eventRequiresSim", "True"},
                         {"eventRequiresObject", "true"},
                         {"influence", ""},
                         {"checkTree", "Check - X"}});
    // Numbers follow the C prefixes: "0x10" is 16 here, and "010" below is octal and gives 8. "-1"
    // wraps round to 0xFFFFFFFF in an unsigned icon field.
    EXPECT_EQ(w.id, 16u);
    EXPECT_EQ(w.nodeText, " Get a Job ");
    EXPECT_EQ(w.objectType, tc::WantSubject::Career);
    EXPECT_EQ(w.integerOperator, tc::WantOperator::Greater_Then_Or_Equals);
    EXPECT_EQ(w.score, -5);
    // No isFear was given, so the negative score of -5 decides.
    EXPECT_TRUE(w.isFear);
    EXPECT_EQ(w.level, tc::WantLevel::Power);
    EXPECT_EQ(w.primaryIcon, 8u);
    EXPECT_EQ(w.secondaryIcon, 0xFFFFFFFFu);
    // The multiplier and the version flags were not in the map; 1 is their default.
    EXPECT_EQ(w.integerMultiplier, 1);
    EXPECT_EQ(w.gameVersionFlags, 1u);
    // Only the exact spelling "True" counts, so the lower-case "true" given for
    // eventRequiresObject reads as false.
    EXPECT_TRUE(w.eventRequiresSim);
    EXPECT_FALSE(w.eventRequiresObject);
    EXPECT_EQ(w.checkTree, "Check - X");

    // An isFear property that is present beats the sign of the score. Its value "true" isn't the
    // exact "True", so the want is no fear in spite of the -5.
    EXPECT_FALSE(want({{"id", "1"}, {"score", "-5"}, {"isFear", "true"}}).isFear);
    EXPECT_TRUE(want({{"id", "1"}, {"isFear", "True"}}).isFear);
    // Level names are matched by case too; a name that isn't known falls back to Transitory
    // without an error.
    EXPECT_EQ(want({{"id", "1"}, {"level", "power"}}).level, tc::WantLevel::Transitory);
    EXPECT_EQ(want({{"id", "1"}, {"level", "Memorable"}}).level, tc::WantLevel::Memorable);

    bool unknown = false;
    tc::wantDefinitionOf({{"id", "1"}, {"objectType", "Sim"}, {"integerOperator", "None"}}, unknown);
    EXPECT_FALSE(unknown);
    tc::wantDefinitionOf({{"id", "1"}, {"objectType", "sim"}, {"integerOperator", "None"}}, unknown);
    EXPECT_TRUE(unknown);
    tc::wantDefinitionOf({{"id", "1"}, {"objectType", "Sim"}}, unknown); // empty operator
    EXPECT_TRUE(unknown);

    // An id is required and must start with a number. The numeric cases sit just past their range:
    // 2147483648 is one more than a signed 32-bit score holds, 0x100000000 is one more than an
    // unsigned icon holds, and 0x1FFFFFFFF needs 33 bits.
    for (const Props& bad :
         {Props{}, Props{{"id", ""}}, Props{{"id", "x1"}}, Props{{"id", "1"}, {"score", "2147483648"}},
          Props{{"id", "1"}, {"primaryIcon", "0x100000000"}}, Props{{"id", "0x1FFFFFFFF"}}})
        EXPECT_THROW(want(bad), std::runtime_error);
    // The lowest 32-bit score is still accepted, and reading stops at the first character that is
    // no digit, so "7abc" gives 7 where "x1" above has no number to start with.
    EXPECT_EQ(want({{"id", "1"}, {"score", "-2147483648"}, {"stringSet", "7abc"}}).stringSet, 7u);
}

TEST(WantDefinitions, ReadsThePackageAndListsWhatIsLeftOut) {
    TempFolder temp;
    const fs::path path = temp / "wants.package";
    // Five entries, told apart by instance: 10 is good, 11 has an empty id, 12 has another type,
    // 13 repeats id 5 with an unknown object type, and 14 has no bytes at all.
    writeImage(path,
               {{{tc::kWantDefinitionType, 1, 10, 0},
                 wantSet({{"id", "5"}, {"score", "3"}, {"objectType", "None"}, {"integerOperator", "Equals"}})},
                {{tc::kWantDefinitionType, 1, 11, 0}, wantSet({{"id", ""}})},
                {{0x1234, 1, 12, 0}, wantSet({{"id", "6"}})},
                {{tc::kWantDefinitionType, 1, 13, 0},
                 wantSet({{"id", "5"}, {"nodeText", "Later"}, {"objectType", "Thing"}, {"integerOperator", "None"}})},
                {{tc::kWantDefinitionType, 1, 14, 0}, ts2::test::bytesOf("")}});
    const tc::WantDefinitions d(path);
    // Instances 10 and 13 share id 5 and leave one definition. The entry of type 0x1234 is passed
    // over and leaves no error either.
    ASSERT_EQ(d.definitions.size(), 1u);
    const auto& w = d.definitions.at(5);
    EXPECT_EQ(w.nodeText, "Later");
    EXPECT_EQ(w.score, 0); // every field replaced by the later want
    // An unknown object type doesn't lose the want: it is kept with None and only reported.
    EXPECT_EQ(w.objectType, tc::WantSubject::None);
    // Errors come in the order of the entries. An entry that can't be read is named by its
    // instance, 11 or 14; one that is kept with an unknown value is named by its node text.
    ASSERT_EQ(d.errors.size(), 3u);
    EXPECT_TRUE(d.errors[0].starts_with("want definition 11: ")) << d.errors[0];
    EXPECT_EQ(d.errors[1], "Later: unknown object type or operator");
    EXPECT_TRUE(d.errors[2].starts_with("want definition 14: ")) << d.errors[2];

    // A bad entry only adds to the errors, but a package that can't be opened makes the
    // constructor throw.
    EXPECT_THROW(tc::WantDefinitions(temp / "missing.package"), std::runtime_error);
}

TEST(WantTuning, CategoriesAndAttributes) {
    const auto cats = tc::readWantCategories(kTuning);
    // Of the four categories the one without an id and the one with the overlong id are dropped,
    // and the other two share id 1.
    ASSERT_EQ(cats.size(), 1u);
    EXPECT_EQ(cats.at(1), (std::pair<std::uint32_t, std::int32_t>{7, 0})); // the later category replaced it
    // The second icon is signed, so 4294967295 is stored as -1.
    EXPECT_EQ(tc::readWantCategories("<category id=\"2\" secondaryIcon=\"4294967295\"/>").at(2).second, -1);
    // A tag that is never closed gives no category, even when its id is already complete.
    EXPECT_TRUE(tc::readWantCategories("<category id=\"2\"").empty());
    EXPECT_TRUE(tc::readWantCategories("<category ").empty());

    EXPECT_EQ(tc::attributeText("<a name=\"x y\" b=\"\">", "name"), "x y");
    // An attribute that is there but empty gives an empty text, while the checks below expect no
    // value for a missing closing quote or for spaces round the equals sign.
    EXPECT_EQ(tc::attributeText("<a name=\"x y\" b=\"\">", "b"), "");
    EXPECT_FALSE(tc::attributeText("<a name=\"open>", "name"));
    EXPECT_FALSE(tc::attributeText("<a name = \"x\">", "name"));
    // The leading zero makes this octal, so 12 reads as 10. One more zero, as on the next line,
    // makes the text too long and it is refused, although the value would be the same.
    EXPECT_EQ(tc::attributeNumber("<a id=\"0000000000000012\">", "id"), 10u);
    EXPECT_FALSE(tc::attributeNumber("<a id=\"00000000000000012\">", "id"));
    EXPECT_FALSE(tc::attributeNumber("<a id=\"q\">", "id"));
}

TEST(WantTuning, LevelRows) {
    const auto rows = tc::readWantLevels(kTuning);
    // One row for Adult and one for Baby; the unknown age adds none.
    ASSERT_EQ(rows.size(), 2u);
    // rock bottom -327680 then overwritten by the unnamed threshold's 5; severe failure 100,
    // neutral 100 -> 101, bronze without a score -327680 -> 102, silver 0 -> 103, gold 400000 ->
    // 327670, perfect "x" -> 0 -> 327671; the unknown age "Robot" leaves Adult current, so its
    // gold 1 lands there and is raised to 104 at its closing tag
    EXPECT_EQ(rows.at(0), (tc::WantLevelRow{5, 100, 101, 102, 103, 104, 327671}));
    // An age without thresholds starts with seven zeros, and the raising at its closing tag makes
    // each slot at least one more than the slot before it: 0, 1, 2 and so on to 6.
    EXPECT_EQ(rows.at(13), (tc::WantLevelRow{0, 1, 2, 3, 4, 5, 6}));
    // The section is needed in the right order: a closing levels tag before the opening one
    // doesn't count, and without a closing tag after it nothing is read.
    EXPECT_TRUE(tc::readWantLevels("</levels><levels><age name=\"Adult\"></age>").empty());
    EXPECT_TRUE(tc::readWantLevels("<levels><age name=\"Adult\">").empty());
    // a threshold before any age, and an unknown age, touch nothing
    const auto loose = tc::readWantLevels("<levels><threshold name=\"gold\" score=\"1\"/><age name=\"Teen\">"
                                          "<age name=\"Alien\"><threshold name=\"gold\" score=\"9\"/></levels>");
    // Row 3 is Teen and slot 5 is gold. The 9 lands here because the unknown age leaves Teen
    // current, and the row is kept although no age was closed.
    EXPECT_EQ(loose.at(3)[5], 9);
}

TEST(WantTuning, InfluenceCurve) {
    EXPECT_EQ(tc::readInfluenceTuning(kTuning), (tc::InfluenceCurve{{0, 0}, {50, 100}}));
    // The attribute's name doesn't matter and text between the points is skipped. Exponents are
    // read, so -2.5e1 is -25.
    EXPECT_EQ(tc::readInfluenceTuning("<influenceTuning v=\"x(1;-2.5e1)y(3;4)\"/>"),
              (tc::InfluenceCurve{{1, -25}, {3, 4}}));
    // A single bad point refuses the whole curve rather than being skipped. Spaces and plus signs
    // inside a point, a missing half, an open bracket at the end and a value without its closing
    // quote all count as bad, as does another element name.
    for (const char* bad :
         {"<influenceTuning v=\"(0; 0)\"/>", "<influenceTuning v=\"(+1;0)\"/>", "<influenceTuning v=\"(1;2\"/>",
          "<influenceTuning v=\"(1)2;3\"/>", "<influenceTuning v=\"no points\"/>", "<influenceTuning v=\"(1;2)(\"/>",
          "<influenceTuning v=\"(1;2)", "<influenceTuning v=\"(;2)\"/>", "<influence (1;2)"})
        EXPECT_FALSE(tc::readInfluenceTuning(bad)) << bad;
    // 64 points is the most a curve may have; the 65th refuses it instead of cutting it short.
    std::string many = "<influenceTuning v=\"";
    for (int i = 0; i < 64; ++i) many += "(1;1)";
    EXPECT_EQ(tc::readInfluenceTuning(many + "\"")->size(), 64u);
    EXPECT_FALSE(tc::readInfluenceTuning(many + "(1;1)\""));
}

TEST(WantTuning, InfluencePercent) {
    // Without a curve the percentage rises in a straight line to 100 at 75 and is held between 0
    // and 100: 30 / 75 gives 40.
    EXPECT_EQ(tc::influencePercent(nullptr, 75), 100);
    EXPECT_EQ(tc::influencePercent(nullptr, 200), 100);
    EXPECT_EQ(tc::influencePercent(nullptr, 30), 40);
    EXPECT_EQ(tc::influencePercent(nullptr, -4), 0);
    // The result is the curve's height as a share of its highest point, here 5, hence the factor
    // 0.2. Outside the curve the nearest end point holds: -10 uses the first height 0, and 300
    // uses the last height 2, which gives 40.
    const tc::InfluenceCurve curve{{0, 0}, {100, 5}, {200, 2}};
    EXPECT_EQ(tc::influencePercent(&curve, -10), 0);
    EXPECT_EQ(tc::influencePercent(&curve, 50), 50);  // 2.5 x 0.2
    EXPECT_EQ(tc::influencePercent(&curve, 150), 70); // 3.5 x 0.2
    EXPECT_EQ(tc::influencePercent(&curve, 300), 40);
    EXPECT_EQ(tc::influencePercent(&curve, 100), 100);
    // Converting a NaN to an integer is undefined in C++, so a curve without a usable height must
    // end in a plain 0.
    const tc::InfluenceCurve odd{{0, std::nanf("")}};
    EXPECT_EQ(tc::influencePercent(&odd, 5), 0);
}

TEST(WantFiles, FindsTheLargestAndLoadsEverything) {
    TempFolder temp;
    const fs::path install = temp / "install";
    const fs::path small = install / "Base" / "TSData" / "Res" / "Wants";
    const fs::path large = install / "Pack" / "TSData" / "Res" / "wants";
    // One definition here and two in the other package make the other file the larger one. The
    // folders differ in the case of their names, and both must be searched.
    writeImage(small / "Wants.package", {{{tc::kWantDefinitionType, 1, 1, 0}, wantSet({{"id", "1"}})}});
    writeImage(large / "wants.package", {{{tc::kWantDefinitionType, 1, 1, 0}, wantSet({{"id", "2"}})},
                                         {{tc::kWantDefinitionType, 1, 2, 0}, wantSet({{"id", "3"}})}});
    fs::create_directories(install / "Other" / "wants");
    std::ofstream(install / "Other" / "wants" / "wanttrees.package"); // empty: never counts
    std::ofstream(install / "Other" / "wanttuning.package") << "not in a wants folder";
    // These lookups run before the tuning and tree packages are written below, because at this
    // point the only candidates are an empty file and one outside a wants folder.
    EXPECT_EQ(tc::wantsPath(install), large / "wants.package");
    EXPECT_FALSE(tc::wantTreesPath(install));
    EXPECT_FALSE(tc::wantTuningPath(install));
    EXPECT_FALSE(tc::wantsPath(temp / "nowhere"));

    writeImage(small / "wanttuning.package",
               {{{0, tc::kWantTuningGroup, tc::kWantTuningInstance, 0}, ts2::test::bytesOf(kTuning)}});
    const std::string tree = R"(<wantNode wantId="2" id="1"><wantNode wantId="3" id="2"/></wantNode>)";
    writeImage(small / "wanttrees.package", {{{tc::kWantTreeType, 1, 1, 0}, ts2::test::bytesOf(tree)},
                                             {{tc::kWantTreeType, 1, 2, 0}, ts2::test::bytesOf("<empty/>")}});
    // The three kinds are looked up separately: the definitions come from the Pack folder, the
    // tuning and the trees from Base.
    const auto loaded = tc::loadWants(install);
    ASSERT_TRUE(loaded.definitions);
    EXPECT_EQ(loaded.definitions->definitions.size(), 2u);
    EXPECT_EQ(loaded.definitions->categories.size(), 1u);
    EXPECT_EQ(loaded.definitions->levels.size(), 2u);
    // The file has (50;100) and readInfluenceTuning keeps that order; loading turns each point
    // round, so that influencePercent gets the score as the position and the percentage as the
    // height.
    EXPECT_EQ(loaded.definitions->influenceCurve, (tc::InfluenceCurve{{0, 0}, {100, 50}})); // axes swapped
    ASSERT_TRUE(loaded.trees);
    ASSERT_EQ(loaded.trees->size(), 1u);
    // The nested node counts as well as the outer one, which makes two. The second resource holds
    // no want nodes and adds no set of its own.
    EXPECT_EQ(loaded.trees->front().trees.size(), 2u);

    EXPECT_FALSE(tc::loadWants(temp / "nowhere").definitions);
}

TEST(WantFiles, UnreadableTuningAndTreesAreLeftOutWithAWarning) {
    TempFolder temp;
    const fs::path broken = temp / "broken.package";
    std::ofstream(broken) << "no package";
    EXPECT_EQ(tc::readWantTuningFile(broken), "");
    EXPECT_TRUE(tc::readWantTrees(broken).empty());
    // Taken after both reads, since each of them leaves its warning in the log instead of
    // throwing.
    const std::string log = ts2::test::recentLog();
    EXPECT_NE(log.find("wants: the tuning file can't be read and is left out: DBPF: "), std::string::npos);
    EXPECT_NE(log.find("wants: the want trees can't be read and are left out: "), std::string::npos);
    // A sound package that lacks the tuning resource gives the same empty text as a broken one.
    writeImage(temp / "other.package", {{{0, 1, 2, 0}, ts2::test::bytesOf("x")}});
    EXPECT_EQ(tc::readWantTuningFile(temp / "other.package"), "");
}
