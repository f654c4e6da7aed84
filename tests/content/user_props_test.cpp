/*
 * Checks how an XML option list in the player's save folder is read, edited and saved. The first
 * tests work on text in memory: parsing yields a map of keys to values, and each edit changes or
 * inserts one element, or returns false and leaves the text alone. The OptionFiles tests then take
 * the same edits through real files under a temporary folder, where a missing file starts out as
 * the empty document. Two rules run through them: bytes outside the edited element stay as they
 * were, and a refused save doesn't touch the file.
 */
#include "content/user_props.hpp"

#include "content_test_support.hpp"
#include "product_fixtures.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace ts2::content;

using ts2::test::recentLog;
using ts2::test::writeTextFile;

// Binary mode keeps "\r\n" as two bytes on platforms that would translate it, so the comparisons
// below are byte for byte. A file that can't be opened reads as an empty string.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file as the game writes it, with what this program doesn't know around the options.
const std::string kGameFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                              "<cGZPropertySetString>\r\n"
                              "  <!-- written by the game -->\r\n"
                              "  <AnyUint32 key=\"optionShadows\" type=\"0xeb61e4f7\">2</AnyUint32>\r\n"
                              "  <AnyBoolean key=\"showTips\" type=\"0xcba908e1\">true</AnyBoolean>\r\n"
                              "  <Unknown key=\"other\">keep me</Unknown>\r\n"
                              "  <AnyString key=\"name\" type=\"0x0b8bea18\">a &amp; b</AnyString>\r\n"
                              "</cGZPropertySetString>\r\n";

// The element named Unknown is left out although it has a key and content. Content comes back raw:
// "&amp;" isn't decoded, so a value can be written back without escaping it again.
TEST(OptionsText, ReadsEveryAnyElement) {
    const OptionValues v = parseOptionsText(kGameFile);
    EXPECT_EQ(v, (OptionValues{{"name", "a &amp; b"}, {"optionShadows", "2"}, {"showTips", "true"}}));
}

TEST(OptionsText, SkipsWhatIsNoPlainElement) {
    const std::string text = "<AnyX>1</AnyX>"                      // tag of five bytes
                             "<AnyBoolean key=\"x\" type=\"1\"/>"  // empty element
                             "<AnyUint32 type=\"1\">3</AnyUint32>" // no key
                             "<AnyUint32 key=\"nested\"><b>1</b></AnyUint32>"
                             "<AnyUint32 key=\"\">4</AnyUint32>" // empty key
                             "<AnyUint32 key=\"dup\">5</AnyUint32>"
                             "<AnyUint32 key=\"dup\">6</AnyUint32>"
                             "<AnyUint32  key=\"y\"> 7 </AnyUint32>" // content kept as it is
                             "<AnyUint32 key=\"cut\">8";             // no closing tag
    // Of two elements with the same key the later one wins here, so "dup" is 6. An element that is
    // skipped doesn't stop the scan: "y" is found after five that give nothing, and two spaces
    // before its key do no harm.
    EXPECT_EQ(parseOptionsText(text), (OptionValues{{"dup", "6"}, {"y", " 7 "}}));

    // 1024 bytes is the longest content taken. One byte more drops the whole element instead of
    // cutting it short, and reading goes on with the next one.
    const std::string longContent = "<AnyUint32 key=\"a\">" + std::string(1025, 'x') + "</AnyUint32>" +
                                    "<AnyUint32 key=\"b\">" + std::string(1024, 'x') + "</AnyUint32>";
    const OptionValues lv = parseOptionsText(longContent);
    EXPECT_EQ(lv.count("a"), 0u);
    EXPECT_EQ(lv.at("b").size(), 1024u);
}

TEST(OptionsText, StopsAt4096Keys) {
    std::string text;
    // All 5000 keys differ, so the count of 4096 comes from the limit and not from duplicates
    // replacing each other.
    for (int i = 0; i < 5000; ++i) text += "<AnyUint32 key=\"k" + std::to_string(i) + "\">1</AnyUint32>";
    EXPECT_EQ(parseOptionsText(text).size(), 4096u);
}

// Only the exact lower-case words count. Other content gives nullopt just like a missing key, so a
// caller can tell "false" from "no usable value" and apply its own default.
TEST(OptionsText, BoolOptionIsExact) {
    const OptionValues v{{"a", "true"}, {"b", "false"}, {"c", "True"}, {"d", "1"}, {"e", "yes"}};
    EXPECT_EQ(boolOption(v, "a"), true);
    EXPECT_EQ(boolOption(v, "b"), false);
    for (const char* key : {"c", "d", "e", "missing"}) EXPECT_EQ(boolOption(v, key), std::nullopt) << key;
}

// The last argument asks for a boolean, but that only matters for a new element. The existing
// AnyUint32 keeps its name and type and just gets the content "true".
TEST(OptionsEdit, ReplacesContentKeepingElementAndType) {
    std::string text = kGameFile;
    ASSERT_TRUE(setOptionElement(text, "optionShadows", "true", true));
    std::string expected = kGameFile;
    // The match starts at '>', so + 1 points at the digit, and one byte is swapped for four.
    expected.replace(expected.find(">2<") + 1, 1, "true");
    EXPECT_EQ(text, expected);
}

// A new element goes right before the closing root tag, indented by two spaces. The last argument
// picks its kind, false for AnyUint32 and true for AnyBoolean, and the line break is the one the
// text already uses.
TEST(OptionsEdit, InsertsWithTheFilesLineEnding) {
    std::string crlf = kGameFile;
    ASSERT_TRUE(setOptionElement(crlf, "newKey", "1", false));
    EXPECT_NE(crlf.find("  <AnyUint32 key=\"newKey\" type=\"0xeb61e4f7\">1</AnyUint32>\r\n</cGZPropertySetString>"),
              std::string::npos);

    std::string lf = "<cGZPropertySetString>\n</cGZPropertySetString>\n";
    ASSERT_TRUE(setOptionElement(lf, "flag", "true", true));
    EXPECT_EQ(lf, "<cGZPropertySetString>\n  <AnyBoolean key=\"flag\" type=\"0xcba908e1\">true</AnyBoolean>\n"
                  "</cGZPropertySetString>\n");
}

TEST(OptionsEdit, SelfClosingElementIsNotEditedAndTwinsEditTheFirst) {
    std::string text = "<r>\n<AnyBoolean key=\"x\" type=\"0xcba908e1\"/>\n"
                       "<AnyUint32 key=\"d\">1</AnyUint32><AnyUint32 key=\"d\">2</AnyUint32>\n"
                       "</cGZPropertySetString>\n";
    // An empty element has no content range to replace, so this call adds a second element with
    // the same key before the closing root tag.
    ASSERT_TRUE(setOptionElement(text, "x", "true", true));
    ASSERT_TRUE(setOptionElement(text, "d", "9", false));
    EXPECT_EQ(text, "<r>\n<AnyBoolean key=\"x\" type=\"0xcba908e1\"/>\n"
                    "<AnyUint32 key=\"d\">9</AnyUint32><AnyUint32 key=\"d\">2</AnyUint32>\n"
                    "  <AnyBoolean key=\"x\" type=\"0xcba908e1\">true</AnyBoolean>\n</cGZPropertySetString>\n");
    // The parser passes over the empty element, so the one added after it supplies the value.
    EXPECT_EQ(parseOptionsText(text).at("x"), "true");
}

TEST(OptionsEdit, RefusesAndLeavesTheTextAlone) {
    const std::string original = kGameFile;
    struct Case {
        std::string key, value;
        bool stringElement;
    };
    // Option keys and values take no '_', '.' or blank, neither may be empty, and 1025 bytes is
    // too long for both. The string variant allows a dot in the value but not in the key, as the
    // "5.1" written at the end of this test shows.
    const std::vector<Case> refused{
        {"", "1", false},
        {"a_b", "1", false},
        {"a", "", false},
        {"a", "5.1", false},
        {"a.b", "1", true},
        {"a", "x y", true},
        {std::string(1025, 'k'), "1", false},
        {"a", std::string(1025, 'v'), true},
    };
    for (const Case& c : refused) {
        // Each case gets a fresh copy, so an edit that wrongly went through can't affect the cases
        // after it.
        std::string text = original;
        const bool done =
            c.stringElement ? setStringElement(text, c.key, c.value) : setOptionElement(text, c.key, c.value, false);
        EXPECT_FALSE(done) << c.key << "=" << c.value;
        EXPECT_EQ(text, original);
    }
    std::string noRoot = "<AnyUint32 key=\"a\">1</AnyUint32>";
    EXPECT_FALSE(setOptionElement(noRoot, "b", "1", false));
    EXPECT_TRUE(setOptionElement(noRoot, "a", "2", false)); // an existing element needs no root
    // Two characters short of the closing root tag, so there is no place to insert at, and the
    // search has to cope with a text shorter than what it looks for.
    std::string shortText = "</cGZPropertySetStrin";
    EXPECT_FALSE(setOptionElement(shortText, "b", "1", false));

    std::string text = original;
    EXPECT_TRUE(setStringElement(text, "version", "5.1"));
    EXPECT_NE(text.find("<AnyString key=\"version\" type=\"0x0b8bea18\">5.1</AnyString>"), std::string::npos);
}

// The range is a pair of offsets, the second one just past the content, so their difference is its
// length. The element x has the right key but not a tag of the expected kind, and an element that
// is never closed has no range.
TEST(OptionsEdit, FindsTheContentRange) {
    const std::string text = "<x key=\"k\">no</x><AnyUint32 key=\"k\">yes</AnyUint32>";
    const auto range = findOptionElement(text, "k");
    ASSERT_TRUE(range);
    EXPECT_EQ(text.substr(range->first, range->second - range->first), "yes");
    EXPECT_FALSE(findOptionElement("<AnyUint32 key=\"k\">cut", "k"));
    EXPECT_FALSE(findOptionElement(text, "q"));
}

class OptionFiles : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in the order they are declared, and both
    // paths below are built from it. They are only names at this point; no folder is created for
    // them here.
    ts2::test::TempFolder temp;
    fs::path save = temp.path() / "Save";
    fs::path user = save / "Config" / "userProps.xml";
};

TEST_F(OptionFiles, FirstSaveCreatesTheEmptyDocumentWithTheChanges) {
    fs::create_directories(save);
    EXPECT_TRUE(loadUserProps(save).empty());
    // Counted with the line ends: 38 + 2 for the XML declaration, 22 + 2 for the opening root tag
    // and 23 + 2 for the closing one make 89.
    EXPECT_EQ(kEmptyOptionsDocument.size(), 89u);

    // Even without changes a save creates the Config folder and the file. Removing the folder
    // afterwards makes the next save a first one again.
    ASSERT_TRUE(saveUserProps(save, {}));
    EXPECT_EQ(readText(user), kEmptyOptionsDocument);
    fs::remove_all(save / "Config");

    // The file lists the elements by key, optionShadows first, and not in the order they are given
    // here.
    ASSERT_TRUE(saveUserProps(save, {{"showTips", {"true", true}}, {"optionShadows", {"3", false}}}));
    EXPECT_EQ(readText(user), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<cGZPropertySetString>\r\n"
                              "  <AnyUint32 key=\"optionShadows\" type=\"0xeb61e4f7\">3</AnyUint32>\r\n"
                              "  <AnyBoolean key=\"showTips\" type=\"0xcba908e1\">true</AnyBoolean>\r\n"
                              "</cGZPropertySetString>\r\n");
    EXPECT_EQ(loadUserProps(save), (OptionValues{{"optionShadows", "3"}, {"showTips", "true"}}));
    // No side file by this name may stay behind next to the options after a successful save.
    EXPECT_FALSE(fs::exists(save / "Config" / "userProps.xml.orvane-new"));
}

TEST_F(OptionFiles, SaveKeepsEveryByteItDidNotChange) {
    writeTextFile(user, kGameFile);
    ASSERT_TRUE(saveUserProps(save, {{"showTips", {"false", true}}}));
    std::string expected = kGameFile;
    expected.replace(expected.find(">true<") + 1, 4, "false");
    EXPECT_EQ(readText(user), expected);

    // The raw content "a &amp; b" is nine bytes long, entity included, and all of it is replaced.
    ASSERT_TRUE(saveUserString(save, "name", "x.y"));
    expected.replace(expected.find("a &amp; b"), 9, "x.y");
    EXPECT_EQ(readText(user), expected);

    writeTextFile(save / "Config" / "orvaneProps.xml", "<cGZPropertySetString>\n</cGZPropertySetString>\n");
    // Both option files share the Config folder, so the last check makes sure that saving one
    // leaves the other alone.
    ASSERT_TRUE(saveOrvProps(save, {{"smooth", {"true", true}}}));
    EXPECT_EQ(loadOrvProps(save), (OptionValues{{"smooth", "true"}}));
    EXPECT_EQ(readText(user), expected);
}

TEST_F(OptionFiles, OneRefusedChangeSavesNothing) {
    writeTextFile(user, kGameFile);
    // "good" would be accepted by itself. Changes are saved all together or not at all, so the
    // file must not contain it afterwards.
    EXPECT_FALSE(saveUserProps(save, {{"good", {"1", false}}, {"bad_key", {"1", false}}}));
    EXPECT_FALSE(saveUserProps(save, {{"version", {"5.1", false}}}));
    EXPECT_EQ(readText(user), kGameFile);
    EXPECT_NE(recentLog().find("user options: userProps.xml has no settings list, so the options are not saved"),
              std::string::npos);
}

// The frame limits Half, Third and Unlimited are negative numbers saved together with the other
// display choices: a leading '-' is taken, nothing else that isn't a letter or digit.
TEST_F(OptionFiles, NegativeNumbersAreSavedAndOtherSignsRefused) {
    ASSERT_TRUE(saveOrvProps(save, {{"frameLimit", {"-2", false}}, {"uiScale", {"200", false}}}));
    EXPECT_EQ(loadOrvProps(save), (OptionValues{{"frameLimit", "-2"}, {"uiScale", "200"}}));
    ASSERT_TRUE(saveOrvProps(save, {{"frameLimit", {"-1", false}}}));
    EXPECT_EQ(loadOrvProps(save).at("frameLimit"), "-1");
    for (const char* bad : {"-", "--2", "2-", "+2", "-2.5", " -2"})
        EXPECT_FALSE(saveOrvProps(save, {{"frameLimit", {bad, false}}})) << bad;
    // The leading '-' is allowed in values only, not in keys. The value read next is still the one
    // from the last save that succeeded.
    EXPECT_FALSE(saveOrvProps(save, {{"-frameLimit", {"1", false}}}));
    EXPECT_EQ(loadOrvProps(save).at("frameLimit"), "-1");
}

TEST_F(OptionFiles, SizeLimitIsOneMegabyte) {
    const std::string head = "<AnyUint32 key=\"a\">1</AnyUint32>";
    // Blanks pad the file to exactly the limit, which is still accepted. Replacing "1" by "2"
    // keeps the length, so the edited text fits as well, and it needs no root because the element
    // exists.
    writeTextFile(user, head + std::string(kOptionsFileLimit - head.size(), ' '));
    EXPECT_EQ(loadUserProps(save).size(), 1u);
    EXPECT_TRUE(saveUserProps(save, {{"a", {"2", false}}}));

    const std::string tooLarge = head + std::string(kOptionsFileLimit + 1 - head.size(), ' ');
    writeTextFile(user, tooLarge);
    EXPECT_TRUE(loadUserProps(save).empty());
    EXPECT_NE(recentLog().find("user options: userProps.xml is larger than 1 MB and is left out"), std::string::npos);
    // An oversized file loads as no options at all, so saving on top of that result would lose its
    // content. The save is refused and the file keeps every byte.
    EXPECT_FALSE(saveUserProps(save, {{"a", {"3", false}}}));
    EXPECT_EQ(readText(user), tooLarge);
    EXPECT_NE(recentLog().find("user options: userProps.xml can't be read, so the options are not saved"),
              std::string::npos);
}

// A file that is there but can't be looked at is not "missing": replacing it by the empty
// document would throw away all of the player's options.
TEST_F(OptionFiles, AFileThatCantBeExaminedIsLeftAlone) {
    fs::create_directories(save / "Config");
    fs::create_symlink("userProps.xml", user); // a link to itself: status fails with a loop
    EXPECT_FALSE(saveUserProps(save, {{"a", {"1", false}}}));
    // symlink_status looks at the link itself, where status would follow it and fail. Together
    // with the next check it proves that the link wasn't replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(user)));
    EXPECT_EQ(fs::read_symlink(user), "userProps.xml");

    // Here the obstacle is one level up: with a plain file named Config, the options folder can't
    // be created, and that file must survive the attempt.
    ts2::test::TempFolder other;
    writeTextFile(other.path() / "Config", "a file where the folder should be");
    EXPECT_FALSE(saveUserProps(other.path(), {{"a", {"1", false}}}));
    EXPECT_EQ(readText(other.path() / "Config"), "a file where the folder should be");
}

TEST_F(OptionFiles, AFolderInPlaceOfTheFileIsNotReplaced) {
    fs::create_directories(user); // a folder where the file should be
    EXPECT_FALSE(saveUserProps(save, {{"a", {"1", false}}}));
    EXPECT_TRUE(fs::is_directory(user));
    // Loading treats the folder as no options, while saving refuses it. An empty result from
    // loading therefore doesn't mean that a save will work.
    EXPECT_TRUE(loadUserProps(save).empty());
}

} // namespace
