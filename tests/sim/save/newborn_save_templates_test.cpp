/*
 * Checks how a Sim's character package is made from template resources. Hand-built object
 * definitions are patched with the Sim's name and ids, then whole packages are written, reopened
 * and compared key by key in data order. The instance of the catalog texts comes from a word
 * inside the definition, so a template list without a definition can't be used. The choice of a
 * free file name and the filling of texts for all languages are tested on their own.
 */
#include "sim/save/newborn_save.hpp"

#include "formats/object_definition.hpp"
#include "formats/package.hpp"
#include "formats/text_list.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace ts2::sim {
namespace {

using dbpf::ResourceKey;

// Layout: 64 bytes of name, 108 words of two bytes (64 + 216 = 280), a four-byte length and then
// the trailing text. With an empty text the result is 284 bytes.
std::vector<std::byte> definition(std::string_view trailing, std::uint16_t textInstance = 0x81) {
    std::vector<std::byte> bytes(280, std::byte{0});
    const std::string_view old = "template name";
    std::copy(old.begin(), old.end(), reinterpret_cast<char*>(bytes.data()));
    // Each word carries its own index under a high byte of 0xA0, so word 8 reads 0xA008. A word
    // that was patched by mistake, or at the wrong index, can be told from one left alone.
    for (std::size_t w = 0; w < 108; ++w) {
        bytes[64 + 2 * w] = std::byte(w);
        bytes[64 + 2 * w + 1] = std::byte(0xA0);
    }
    // Word 41, low byte first: the instance under which the catalog texts are stored.
    bytes[64 + 82] = std::byte(textInstance & 0xFF);
    bytes[64 + 83] = std::byte(textInstance >> 8);
    appendU32(bytes, static_cast<std::uint32_t>(trailing.size()));
    for (const char c : trailing) bytes.push_back(std::byte(c));
    return bytes;
}

// The halves of both ids differ from each other, so swapped words would be noticed.
NewCharacter character() {
    NewCharacter c;
    c.fileStem = "N001_User00003";
    c.firstName = "Tilly";
    c.description = "A new baby";
    c.guid = 0x12345678;
    c.templateGuid = 0x9ABCDEF0;
    return c;
}

// The empty result lets tables of cases treat success as one more expected text.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(CharacterTemplates, ObjectDefinitionOfTheSim) {
    const auto bytes = characterObjectDefinition(definition("old trailing"), character());
    const std::string name = "N001_User00003 - Tilly";
    // The old trailing text is replaced, not added to: 284 bytes and the 22 characters of the new
    // name give 306.
    ASSERT_EQ(bytes.size(), 284 + name.size());
    const auto objd = objd::readObjectDefinition(bytes);
    EXPECT_EQ(objd.name, name);
    ASSERT_EQ(objd.words.size(), 108u);
    // The template holds 0xA009 here, so 2 shows that the word is written whatever the template
    // says.
    EXPECT_EQ(objd.words[9], 2);
    // Ids are split low word first: 0x12345678 gives 0x5678 in word 14 and 0x1234 in word 15. The
    // Sim's id is stored a second time in words 29 and 30, and the template's id goes to 70 and
    // 71.
    EXPECT_EQ(objd.words[14], 0x5678);
    EXPECT_EQ(objd.words[15], 0x1234);
    EXPECT_EQ(objd.words[29], 0x5678);
    EXPECT_EQ(objd.words[30], 0x1234);
    EXPECT_EQ(objd.words[70], 0xDEF0);
    EXPECT_EQ(objd.words[71], 0x9ABC);
    EXPECT_EQ(objd.words[8], 0xA008); // untouched words stay
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 284, name.size()), name);
    EXPECT_EQ(bytes[name.size()], std::byte{0}); // the old name's tail is cleared
}

TEST(CharacterTemplates, ObjectDefinitionFailures) {
    auto c = character();
    auto shortDefinition = definition("");
    // 283 bytes: the trailing length is no longer complete.
    shortDefinition.pop_back();
    auto badLength = definition("");
    // 285 bytes with a trailing length of 0: the size must agree with the stored length exactly,
    // so one extra byte is refused.
    badLength.push_back(std::byte{1});
    const std::pair<std::vector<std::byte>, std::string> cases[] = {
        {definition(""), ""},
        {shortDefinition, "character file: template object definition too short"},
        {badLength, "character file: template object definition of a layout not known"},
    };
    for (const auto& [bytes, error] : cases) EXPECT_EQ(errorOf([&] { characterObjectDefinition(bytes, c); }), error);

    c.fileStem = std::string(63 - 8, 'x'); // 55 + " - " + "Tilly" = 63
    EXPECT_EQ(errorOf([&] { characterObjectDefinition(definition(""), c); }), "");
    // 64 characters would fill the whole name area and leave no zero byte after the name.
    c.fileStem += "x";
    EXPECT_EQ(errorOf([&] { characterObjectDefinition(definition(""), c); }), "character file: name too long");
}

// Sorts a copy of the entries, since the package is const. The directory of compressed resources
// is left out because it belongs to the container, not to the character.
std::vector<ResourceKey> keysInDataOrder(const dbpf::Package& package) {
    auto entries = package.entries;
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    std::vector<ResourceKey> keys;
    for (const auto& e : entries)
        if (e.key.type != 0xE86B1EEF) keys.push_back(e.key);
    return keys;
}

// The name reference is dropped and the other templates keep their order and instances but move to
// group 0xFFFFFFFF. After them come the catalog texts, at instance 0x81 taken from the definition,
// and then the installed packs, which have group 1.
TEST(CharacterTemplates, PackageFromTemplates) {
    const std::vector<TemplateResource> templates{
        {{kNameReferenceType, 0x7F000001, 1, 0}, {std::byte{1}}},
        {{kObjectDefinitionType, 0x7F000001, 0x80, 0}, definition("tmpl")},
        {{0xAC506764, 0x7F000001, 1, 0}, {std::byte{2}, std::byte{3}}},
        {{0xE519C933, 0x7F000001, 5, 6}, std::vector<std::byte>(100, std::byte{4})},
    };
    const std::vector<std::byte> packs{std::byte{9}, std::byte{8}};
    const auto image = characterPackageFromTemplates(templates, character(), packs);
    const auto file = image.toBytes();
    dbpf::Package package{std::span<const std::byte>(file)};
    const std::vector<ResourceKey> expected{{kObjectDefinitionType, 0xFFFFFFFF, 0x80, 0},
                                            {0xAC506764, 0xFFFFFFFF, 1, 0},
                                            {0xE519C933, 0xFFFFFFFF, 5, 6},
                                            {kCatalogTextType, 0xFFFFFFFF, 0x81, 0},
                                            {kInstalledPacksType, 1, 0, 0}};
    EXPECT_EQ(keysInDataOrder(package), expected);
    // The checks inside the loop run just for keys that are found; the comparison above is what
    // reports a missing one.
    for (const auto& e : package.entries) {
        if (e.key == expected[2]) EXPECT_EQ(package.read(e), templates[3].bytes);
        if (e.key == expected[4]) EXPECT_EQ(package.read(e), packs);
        if (e.key == expected[0]) EXPECT_EQ(objd::readObjectDefinition(package.read(e)).name, "N001_User00003 - Tilly");
        if (e.key == expected[3]) {
            const auto texts = str::readTextList(package.read(e));
            ASSERT_EQ(texts.entries.size(), 3u);
            EXPECT_EQ(texts.entries[0].text, "Tilly");
            EXPECT_EQ(texts.entries[1].text, "");
            EXPECT_EQ(texts.entries[1].description, "Sims 2 EP16: Needs Text");
            EXPECT_EQ(texts.entries[2].text, "A new baby");
            for (const auto& entry : texts.entries) EXPECT_EQ(entry.language, 1);
        }
    }
}

TEST(CharacterTemplates, CatalogTextsInEveryLanguage) {
    auto c = character();
    // When names by language are given, they replace the first name and description: the third
    // text is "baby", not "A new baby". The position in the list plus one is the language number,
    // and each language gets three entries.
    c.namesByLanguage = {{"Tilly", "baby"}, {"Tillie", "bebe"}};
    const std::vector<TemplateResource> templates{{{kObjectDefinitionType, 1, 1, 0}, definition("", 7)}};
    const auto image = characterPackageFromTemplates(templates, c, {});
    const auto file = image.toBytes();
    dbpf::Package package{std::span<const std::byte>(file)};
    // The keys aren't compared as a whole here, so without this flag a package lacking the texts
    // would pass.
    bool found = false;
    for (const auto& e : package.entries) {
        if (e.key != ResourceKey{kCatalogTextType, 0xFFFFFFFF, 7, 0}) continue;
        found = true;
        const auto texts = str::readTextList(package.read(e));
        ASSERT_EQ(texts.entries.size(), 6u);
        const std::uint8_t languages[] = {1, 1, 1, 2, 2, 2};
        const char* text[] = {"Tilly", "", "baby", "Tillie", "", "bebe"};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(texts.entries[i].language, languages[i]);
            EXPECT_EQ(texts.entries[i].text, text[i]);
            // The filler description stands at the first and third entry of each language and the
            // middle one is empty, unlike the single-language list, where the middle entry has the
            // filler.
            EXPECT_EQ(texts.entries[i].description, i % 3 == 1 ? "" : "Sims 2 EP16: Needs Text");
        }
    }
    EXPECT_TRUE(found);
}

TEST(CharacterTemplates, PackageFailures) {
    auto unnamed = character();
    unnamed.firstName.clear();
    const std::vector<TemplateResource> withDefinition{{{kObjectDefinitionType, 1, 1, 0}, definition("")}};
    const std::vector<TemplateResource> without{{{0xAC506764, 1, 1, 0}, {std::byte{1}}}};
    EXPECT_EQ(errorOf([&] { characterPackageFromTemplates(withDefinition, unnamed, {}); }),
              "character file: no first name");
    EXPECT_EQ(errorOf([&] { characterPackageFromTemplates(without, character(), {}); }),
              "character file: template without an object definition");
    EXPECT_EQ(errorOf([&] { characterPackageFromTemplates({}, character(), {}); }),
              "character file: template without an object definition");
}

TEST(CharacterTemplates, FreeFileStem) {
    const std::vector<std::string> names{"n001_user00000.PACKAGE", "N001_User00001.package", "N001_User00003.package",
                                         "N001_User00002", "Other.package"};
    // Number 0 is taken although its case differs, and 1 is taken too. "N001_User00002" lacks the
    // package ending and so doesn't count, which makes 2 the lowest free number.
    EXPECT_EQ(freeCharacterFileStem("N001", names), "N001_User00002");
    EXPECT_EQ(freeCharacterFileStem("N002", names), "N002_User00000");
    std::vector<std::string> all;
    // Numbers 0 to 31999 are all in use, and the answer is then an empty stem instead of a number
    // beyond the range. Callers have to check for it.
    for (int n = 0; n < 32000; ++n) all.push_back(fmt::format("N001_User{:05d}.package", n));
    EXPECT_EQ(freeCharacterFileStem("N001", all), "");
}

TEST(CharacterTemplates, TextsInEveryLanguage) {
    const auto one = textsInEveryLanguage({{"Ann", "Bob"}}, 1);
    EXPECT_EQ(one, std::vector<std::string>(44, "Bob"));
    // Column 1 is asked for. Language 1 has an empty text there, language 2 has no such column and
    // language 43 isn't listed, so each falls back to "Bob" of the first language; language 3
    // keeps its own "Bobo".
    const auto several = textsInEveryLanguage({{"Ann", "Bob"}, {"Anne", ""}, {"Anna"}, {"Ana", "Bobo"}}, 1);
    ASSERT_EQ(several.size(), 44u);
    EXPECT_EQ(several[1], "Bob");
    EXPECT_EQ(several[2], "Bob");
    EXPECT_EQ(several[3], "Bobo");
    EXPECT_EQ(several[43], "Bob");
    EXPECT_EQ(textsInEveryLanguage({}, 0), std::vector<std::string>(44, ""));
    // A language's own text is used even when the first language has none in that column.
    EXPECT_EQ(textsInEveryLanguage({{"Ann"}, {"x", "y"}}, 1)[1], "y");
}

} // namespace
} // namespace ts2::sim
