/*
 * Runs short KeyValues texts through the reader and through the two lookups that take such text:
 * the install folder name and the library folder list. A text goes in as a literal and comes back
 * as an ordered list of keys and values, a string or a list of paths. A grammar error leaves the
 * whole text without a result. The tests share no state.
 */
#include "platform/key_values.hpp"
#include "platform/wine_registry.hpp"

#include <gtest/gtest.h>

#include <string>

using ts2::platform::KeyValues;

TEST(KeyValues, GrammarTable) {
    struct Case {
        std::string text;
        bool parses;
    };
    // deepOk nests 16 blocks and must parse, deep nests 17 and must not, which pins the limit from
    // both sides.
    std::string deep, deepOk;
    for (int i = 0; i < 17; ++i) deep += "k{";
    deep += "a b";
    for (int i = 0; i < 17; ++i) deep += "}";
    for (int i = 0; i < 16; ++i) deepOk += "k{";
    deepOk += "a b";
    for (int i = 0; i < 16; ++i) deepOk += "}";
    std::string many;
    for (int i = 0; i < 100001; ++i) many += "a b\n";
    const Case cases[] = {
        {"\"a\" \"b\" // note\n c { d e }", true},
        {deepOk, true},
        {deep, false},      // 17 levels of blocks
        {many, false},      // more than 100,000 nodes
        {"a b }", false},   // stray close at the top
        {"a b c", false},   // a key without a value at the end
        {"a { b c", false}, // unclosed block
        {"{ a b }", false}, // a block where a key belongs
        {"a }", false},
        {"\"a b", false}, // unclosed quote
        {"", true},
    };
    // The text with too many nodes is about 400 KB, so a failure prints its first 40 characters.
    for (const auto& c : cases) EXPECT_EQ(KeyValues::parseText(c.text).has_value(), c.parses) << c.text.substr(0, 40);
}

TEST(KeyValues, QuotedEscapesAndBareTokens) {
    const auto top = KeyValues::parseText("\"k\\\\1\" \"l\\n\\t\\\"q\" bare a/b // c\n");
    ASSERT_TRUE(top);
    ASSERT_EQ(top->size(), 2u);
    EXPECT_EQ((*top)[0].key, "k\\1");
    EXPECT_EQ((*top)[0].value, "l\n\t\"q");
    EXPECT_EQ((*top)[1].key, "bare");
    EXPECT_EQ((*top)[1].value, "a/b");
    // The cursor starts as if an opening quote had just been passed. The lone backslash at the end
    // fails the read but stays in out.
    KeyValues::Cursor c{"abc\\", 0};
    std::string out;
    EXPECT_FALSE(KeyValues::readQuoted(c, out));
    EXPECT_EQ(out, "abc\\");
}

TEST(KeyValues, AppManifestInstallDir) {
    // The first AppState holds plain text, not a block, and is passed over. Of the two installdir
    // keys the first wins, whatever their case.
    const std::string ok =
        "\"AppState\" \"x\"\n\"appstate\" { \"appid\" \"3314070\" \"InstallDir\" \"The Sims 2 Legacy\" "
        "\"installdir\" \"second\" }";
    EXPECT_EQ(ts2::platform::appManifestInstallDir(ok), "The Sims 2 Legacy");
    // The result must be one plain folder name: not empty, no dot steps, no separators or colon.
    for (const char* bad : {"", ".", "..", "a/b", "a\\\\b", "c:x"}) {
        const std::string text = std::string("AppState { installdir \"") + bad + "\" }";
        EXPECT_FALSE(ts2::platform::appManifestInstallDir(text)) << bad;
    }
    EXPECT_FALSE(ts2::platform::appManifestInstallDir("AppState { installdir"));
}

TEST(KeyValues, LibraryFoldersBothForms) {
    // Numbered keys name libraries. contentstatsid and x2 are not numbers, and the number inside
    // apps lies a level too deep.
    const std::string newer =
        "\"libraryfolders\" { \"contentstatsid\" \"1\" \"0\" { \"label\" \"\" \"path\" \"/home/a/Steam\" }"
        " \"1\" { \"PATH\" \"/mnt/games\" \"apps\" { \"3314070\" \"1\" } } \"x2\" { \"path\" \"/no\" } }";
    EXPECT_EQ(ts2::platform::libraryFolders(newer), (std::vector<std::string>{"/home/a/Steam", "/mnt/games"}));
    const std::string older =
        "\"LibraryFolders\"\r\n{\r\n\t\"TimeNextStatsReport\"\t\"1\"\r\n\t\"1\"\t\"/mnt/old\"\r\n}\r\n";
    EXPECT_EQ(ts2::platform::libraryFolders(older), (std::vector<std::string>{"/mnt/old"}));
    EXPECT_TRUE(ts2::platform::libraryFolders("libraryfolders { 1 /a").empty());
    // The platform's library list takes the same reader.
    EXPECT_EQ(ts2::platform::libraryFoldersOf(newer).size(), 2u);
}
