/*
 * Builds small game installs in a temporary folder and checks what UiData finds in them: scripts,
 * pictures and text lists. Helpers at the top make the resource bytes and package files, and the
 * fixture isolates each test from the real environment. A test writes its packages first and then
 * constructs UiData, which indexes them; later lookups go through that index. The subjects are
 * which package wins for a key, how lookups answer missing or broken data, how text lists are
 * cached, and when unreadable packages are skipped or make construction fail.
 */
#include "content/ui_data.hpp"

#include "content/content_test_support.hpp"
#include "content/downloads.hpp"
#include "formats/package_writer.hpp"
#include "support/byte_builder.hpp"
#include "support/error_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_image_write.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

namespace fs = std::filesystem;
using ts2::content::UiData;
using ts2::dbpf::ResourceKey;
using ts2::test::ByteBuilder;
using ts2::test::bytesOf;

constexpr std::uint32_t kGroup = 0xA99D8A11;
constexpr std::uint32_t kAnyGroup = 0xFFFFFFFF;

// The key fields are type, group, instance and high instance. The three helpers differ in type, so
// a script, a picture and a list can share an instance number without clashing.
ResourceKey scriptKey(std::uint32_t instance, std::uint32_t group = kGroup) { return {0, group, instance, 0}; }
ResourceKey pictureKey(std::uint32_t instance) { return {0x856DDBAC, kGroup, instance, 0}; }
ResourceKey listKey(std::uint32_t instance, std::uint32_t group = kGroup) { return {0x53545223, group, instance, 0}; }

// A text list in the newest stored form, entries in any language order.
std::vector<std::byte> textList(const std::vector<std::pair<std::uint8_t, std::string>>& texts) {
    ByteBuilder out;
    // The name field has a fixed 64 bytes, followed by the format and the number of entries. The
    // texts are written as raw bytes, so a test can store Windows-1252 characters unchanged.
    out.fixed("texts", 64).u16(ts2::str::kFormatLanguages).u16(static_cast<std::uint32_t>(texts.size()));
    for (const auto& [language, text] : texts) out.u8(language).raw(text).u8(0).u8(0);
    return out.bytes;
}
std::vector<std::byte> oneText(const std::string& text) { return textList({{1, text}}); }

// The caption names the package a script was written to, so reading it back shows which package
// won.
std::vector<std::byte> script(const std::string& caption) {
    return bytesOf("<LEGACY clsid=GZWinGen caption=\"" + caption + "\">\n");
}

using Resources = std::vector<std::pair<ResourceKey, std::vector<std::byte>>>;

fs::path writePackage(const fs::path& path, const Resources& resources) {
    ts2::dbpf::PackageImage image;
    for (const auto& [key, bytes] : resources) image.put(key, bytes);
    fs::create_directories(path.parent_path());
    ts2::test::writeFile(path, image.toBytes());
    return path;
}

void writeDamaged(const fs::path& path) {
    fs::create_directories(path.parent_path());
    // The text has the right first four letters but ends long before a full header, so reading
    // fails inside the package format and the reason starts with "DBPF: ".
    ts2::test::writeFile(path, bytesOf("DBPF and nothing after it"));
}

// A product folder the install scan recognises by its object package (which it never opens).
fs::path product(const fs::path& install, const std::string& folder, const std::string& res = "Res") {
    // The resource folder name is a parameter so that a test can spell it in another case.
    const fs::path dir = install / folder / "TSData" / res;
    fs::create_directories(dir / "Objects");
    // The temporary stream creates an empty file and closes it at once; the file only has to
    // exist.
    std::ofstream(dir / "Objects" / "objects.package");
    return dir;
}

// A 32-bit top-down uncompressed TGA of one colour.
std::vector<std::byte> tga(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    ByteBuilder out;
    out.u8(0).u8(0).u8(2).zeros(5).u16(0).u16(0).u16(width).u16(height).u8(32).u8(0x28);
    // TGA stores blue, green, red, alpha, the reverse of the colour order in the parameters.
    for (int i = 0; i < width * height; ++i) out.u8(b).u8(g).u8(r).u8(255);
    return out.bytes;
}

// A run-length TGA one pixel high: small on disk whatever its width.
std::vector<std::byte> wideTga(int width) {
    ByteBuilder out;
    out.u8(0).u8(0).u8(10).zeros(5).u16(0).u16(0).u16(width).u16(1).u8(24).u8(0x20);
    // A run packet covers at most 128 pixels: the high bit marks a run and the low seven bits hold
    // its length minus one. Width 16385 gives 128 full packets and a last one of a single pixel,
    // so a picture over the limit still takes little more than 500 bytes.
    for (int left = width; left > 0; left -= 128) out.u8(0x80 | (std::min(left, 128) - 1)).u8(1).u8(2).u8(3);
    return out.bytes;
}

std::vector<std::byte> png(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {r, g, b, a});
    std::vector<std::byte> out;
    // The writer hands its output to a callback that takes a plain context pointer, so the lambda
    // can't capture and gets the vector through that pointer.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<std::byte>*>(context);
            const auto* p = static_cast<const std::byte*>(data);
            bytes->insert(bytes->end(), p, p + size);
        },
        &out, width, height, 4, pixels.data(), width * 4);
    return out;
}

// Every test gets an install folder, a registry prefix that names no packs and no Downloads set.
class UiDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old value is copied into a string because the pointer from getenv may no longer be
        // valid after setenv.
        if (const char* old = std::getenv("WINEPREFIX")) saved_ = old;
        had_ = std::getenv("WINEPREFIX") != nullptr;
        ::setenv("WINEPREFIX", (temp_.path() / "empty-prefix").c_str(), 1);
        // The published Downloads scan outlives a single test, so it is cleared both here and in
        // TearDown; otherwise packages of one test could show up in the next.
        ts2::content::publishDownloadsScan({});
    }
    void TearDown() override {
        ts2::content::publishDownloadsScan({});
        // A variable that was unset before must be unset again, not left as an empty string.
        if (had_) ::setenv("WINEPREFIX", saved_.c_str(), 1);
        else ::unsetenv("WINEPREFIX");
    }
    fs::path install() const { return temp_.path() / "install"; }
    fs::path save() const { return temp_.path() / "save"; }

    ts2::test::TempFolder temp_;

private:
    std::string saved_;
    // Tells an unset variable from one set to an empty value; saved_ is empty in both cases.
    bool had_ = false;
};

TEST_F(UiDataTest, LaterPackagesOverrideInTheirOrder) {
    const fs::path base = product(install(), "The Sims 2");
    // The same instance numbers return in later packages on purpose: script 1 and list 0x10 get
    // overridden, while script 2 and list 0x11 stay as proof that overriding works for each
    // resource and not for whole packages.
    writePackage(base / "UI" / "ui.package", {{scriptKey(1), script("base")},
                                              {scriptKey(2), script("base only")},
                                              {listKey(0x10), oneText("base ui")},
                                              {listKey(0x11), oneText("base ui")}});
    // A text package beats the interface package of its own resource folder; its group
    // 0xFFFFFFFF takes the hash of the file name.
    writePackage(base / "Text" / "English.package",
                 {{listKey(0x10), oneText("base text")}, {listKey(0x12, kAnyGroup), oneText("any group")}});
    // A resource folder spelt in capitals, interface folder and package in other cases.
    const fs::path university = product(install(), "University", "RES");
    writePackage(university / "ui" / "UI.PACKAGE", {{scriptKey(1), script("university")}});
    // A stuff pack: "Text" beats "StuffPack/Text" in the same resource folder.
    const fs::path stuff = install() / "EP9" / "TSData" / "Res";
    // This product has no ordinary object package, so it is recognised by the one under StuffPack.
    fs::create_directories(stuff / "StuffPack" / "Objects");
    std::ofstream(stuff / "StuffPack" / "Objects" / "spobjects.package");
    writePackage(stuff / "StuffPack" / "Text" / "a.package",
                 {{listKey(0x21), oneText("stuffpack a")}, {listKey(0x22), oneText("stuffpack a")}});
    writePackage(stuff / "Text" / "a.package", {{listKey(0x20), oneText("text")}});
    // Only package files of the text folder itself count.
    writePackage(stuff / "Text" / "deeper" / "c.package", {{listKey(0x22), oneText("deeper")}});
    // Both decoys carry list 0x22, which a.package under StuffPack also has, so reading either by
    // mistake could change the answer for 0x220001.
    writePackage(stuff / "Text" / "notes.txt", {{listKey(0x22), oneText("not a package")}});
    // Sorted by path: b.package after a.package.
    writePackage(stuff / "StuffPack" / "Text" / "b.package",
                 {{listKey(0x20), oneText("stuffpack text")}, {listKey(0x21), oneText("stuffpack b")}});

    UiData ui(install());
    // The six are two from the base product, one from University, and Text/a, StuffPack/Text/a and
    // StuffPack/Text/b from EP9.
    EXPECT_EQ(ui.index.packageCount(), 6);
    const auto first = ui.uiScript(kGroup, 1);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ((*first)[0].text("caption"), "university");
    EXPECT_EQ((*ui.uiScript(kGroup, 2))[0].text("caption"), "base only");
    // The upper 16 bits of a text value are the instance of the list and the lower 16 the number
    // of the text, counted from 1: 0x100001 is text 1 of list 0x10.
    EXPECT_EQ(ui.text(kGroup, 0x100001, 1), "base text");
    EXPECT_EQ(ui.text(kGroup, 0x110001, 1), "base ui");
    EXPECT_EQ(ui.text(ts2::dbpf::instanceOfName("English"), 0x120001, 1), "any group");
    // The stored group was replaced when the package was indexed, so asking for 0xFFFFFFFF itself
    // finds nothing.
    EXPECT_EQ(ui.text(kAnyGroup, 0x120001, 1), "");
    EXPECT_EQ(ui.text(kGroup, 0x200001, 1), "text");
    EXPECT_EQ(ui.text(kGroup, 0x210001, 1), "stuffpack b");
    EXPECT_EQ(ui.text(kGroup, 0x220001, 1), "stuffpack a");
}

TEST_F(UiDataTest, DownloadsOverrideTheInstall) {
    const fs::path base = product(install(), "The Sims 2");
    writePackage(base / "UI" / "ui.package", {{listKey(0x10), oneText("install")}, {scriptKey(1), script("install")}});
    writePackage(base / "Text" / "English.package", {{listKey(0x11), oneText("install")}});
    writePackage(save() / "Downloads" / "mine.package",
                 {{listKey(0x10), oneText("downloads")}, {listKey(0x11), oneText("downloads")}});
    // The scan publishes the Downloads set and has to run before UiData is constructed, since that
    // is when the packages are indexed.
    ts2::content::scanDownloads(save(), {});

    UiData ui(install());
    EXPECT_EQ(ui.index.packageCount(), 3);
    // List 0x10 comes from the interface package and 0x11 from a text package, so Downloads is
    // shown to beat both kinds. The script it doesn't contain still comes from the install.
    EXPECT_EQ(ui.text(kGroup, 0x100001, 1), "downloads");
    EXPECT_EQ(ui.texts(kGroup, 0x11, 1), std::vector<std::string>{"downloads"});
    EXPECT_EQ((*ui.uiScript(kGroup, 1))[0].text("caption"), "install");
}

TEST_F(UiDataTest, OneResourceFolderIsAddedOnce) {
    // Both object packages of the product lie under the same resource folder.
    const fs::path res = product(install(), "The Sims 2");
    fs::create_directories(res / "StuffPack" / "Objects");
    std::ofstream(res / "StuffPack" / "Objects" / "spobjects.package");
    writePackage(res / "UI" / "ui.package", {{scriptKey(1), script("ui")}});
    writePackage(res / "Text" / "a.package", {{listKey(1), oneText("a")}});
    UiData ui(install());
    // Adding the folder once for each object package would give 4 here.
    EXPECT_EQ(ui.index.packageCount(), 2);
}

TEST_F(UiDataTest, AnInstallWithoutInterfacePackagesGivesEmptyResults) {
    // An install with no interface package at all is accepted and answers with empty results.
    // Construction fails only when such packages exist and none can be read, as the last test
    // shows.
    product(install(), "The Sims 2");
    UiData ui(install());
    EXPECT_EQ(ui.index.packageCount(), 0);
    EXPECT_FALSE(ui.uiScript(kGroup, 1));
    EXPECT_FALSE(ui.image(kGroup, 1));
    EXPECT_EQ(ui.text(kGroup, 0x10001, 1), "");
    EXPECT_TRUE(ui.texts(kGroup, 1, 1).empty());
    EXPECT_TRUE(ui.textsByLanguage(kGroup, 1).empty());
}

TEST_F(UiDataTest, PicturesDecodeUpToTheSideLimit) {
    const fs::path base = product(install(), "The Sims 2");
    // Picture 3 has the start of a PNG signature and then plain text. Pictures 4 and 5 lie on
    // either side of the largest accepted width, 16384.
    writePackage(base / "UI" / "ui.package", {{pictureKey(1), tga(2, 1, 10, 20, 30)},
                                              {pictureKey(2), png(1, 2, 40, 50, 60, 70)},
                                              {pictureKey(3), bytesOf("\x89PNG but not really")},
                                              {pictureKey(4), wideTga(16384)},
                                              {pictureKey(5), wideTga(16385)},
                                              {scriptKey(1), script("not a picture")}});
    UiData ui(install());

    const auto targa = ui.image(kGroup, 1);
    ASSERT_TRUE(targa);
    EXPECT_EQ(targa->width, 2);
    // Red comes first again although the file stores blue first, and alpha is the stored 255.
    EXPECT_EQ(targa->rgba, (std::vector<std::uint8_t>{10, 20, 30, 255, 10, 20, 30, 255}));
    const auto portable = ui.image(kGroup, 2);
    ASSERT_TRUE(portable);
    EXPECT_EQ(portable->height, 2);
    EXPECT_EQ(portable->rgba, (std::vector<std::uint8_t>{40, 50, 60, 70, 40, 50, 60, 70}));
    // A picture that can't be decoded gives no result and doesn't throw, unlike a broken script.
    EXPECT_FALSE(ui.image(kGroup, 3));
    const auto widest = ui.image(kGroup, 4);
    ASSERT_TRUE(widest);
    EXPECT_EQ(widest->width, 16384);
    EXPECT_FALSE(ui.image(kGroup, 5));
    EXPECT_FALSE(ui.image(kGroup, 6));
    // The instance exists, but the group has to match too.
    EXPECT_FALSE(ui.image(kGroup + 1, 1));
}

TEST_F(UiDataTest, ScriptsParseOrThrow) {
    const fs::path base = product(install(), "The Sims 2");
    // Script 2 has a tag that is never closed. Script 3 has a high instance of 1, so it must not
    // answer a lookup that gives only group and instance.
    writePackage(base / "UI" / "ui.package",
                 {{scriptKey(1), bytesOf("<LEGACY id=1>\n<CHILDREN>\n<LEGACY id=2>\n</CHILDREN>\n")},
                  {scriptKey(2), bytesOf("<LEGACY id=1\n")},
                  {ResourceKey{0, kGroup, 3, 1}, script("high instance")}});
    UiData ui(install());
    const auto tree = ui.uiScript(kGroup, 1);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->size(), 1u);
    // The second element goes under the first through the CHILDREN block, which is why the tree
    // has one root.
    EXPECT_EQ((*tree)[0].children.size(), 1u);
    EXPECT_THROW(ui.uiScript(kGroup, 2), std::runtime_error);
    EXPECT_FALSE(ui.uiScript(kGroup, 3));
}

TEST_F(UiDataTest, TextLookups) {
    const fs::path base = product(install(), "The Sims 2");
    // Languages are mixed within list 1, since a text number counts only the entries of its own
    // language. "two" is the third entry stored but number 2 of language 1. List 3 lies in the
    // neighbouring group to show that groups aren't searched across.
    writePackage(base / "UI" / "ui.package",
                 {{listKey(1), textList({{1, "one"}, {3, "drei"}, {1, "two"}, {0, "none"}, {3, "caf\xE9"}})},
                  {listKey(2), textList({{1, "a"}, {1, "b"}, {1, "c"}})},
                  {listKey(3, kGroup + 1), textList({{1, "other group"}})}});
    UiData ui(install());

    struct Case {
        std::uint32_t value;
        std::uint8_t language;
        std::string expected;
    };
    const Case cases[] = {
        {0x10000, 1, ""},                                                       // number 0, though the list exists
        {0x10001, 1, "one"}, {0x10002, 1, "two"},  {0x10003, 1, ""},            // past the texts of the language
        {0x10001, 6, "one"},                                                    // a language the list lacks: language 1
        {0x10002, 6, "two"}, {0x10001, 3, "drei"}, {0x10002, 3, "caf\xC3\xA9"}, // Windows-1252 made UTF-8
        {0x90001, 1, ""},                                                       // no such list
        {0x30001, 1, ""},                                                       // the list is in another group
    };
    // The language is cast to int for the message because a uint8_t would be printed as a
    // character.
    for (const Case& c : cases)
        EXPECT_EQ(ui.text(kGroup, c.value, c.language), c.expected) << std::hex << c.value << " " << int(c.language);
    EXPECT_EQ(ui.text(kGroup + 1, 0x30001, 1), "other group");

    EXPECT_EQ(ui.texts(kGroup, 2, 1), (std::vector<std::string>{"a", "b", "c"}));
    // As with single texts, a language the list lacks falls back to language 1.
    EXPECT_EQ(ui.texts(kGroup, 2, 9), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ui.texts(kGroup, 1, 3), (std::vector<std::string>{"drei", "caf\xC3\xA9"}));
    EXPECT_TRUE(ui.texts(kGroup, 9, 1).empty());

    // Grouped by language as stored: no conversion, language 0 left out.
    const auto grouped = ui.textsByLanguage(kGroup, 1);
    // The position is the language minus one, and the result reaches up to the highest language
    // stored: languages 1, 2 and 3 here, with 2 empty because it has no texts.
    ASSERT_EQ(grouped.size(), 3u);
    EXPECT_EQ(grouped[0], (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(grouped[1].empty());
    EXPECT_EQ(grouped[2], (std::vector<std::string>{"drei", "caf\xE9"}));
    EXPECT_TRUE(ui.textsByLanguage(kGroup, 9).empty());
}

TEST_F(UiDataTest, TextListsAreCachedOnceReadAndReadAgainAfterAFailure) {
    const fs::path base = product(install(), "The Sims 2");
    // List 2 is cut off after two bytes, so it can be found in the index but not read.
    writePackage(base / "UI" / "ui.package", {{listKey(1), oneText("good")}, {listKey(2), bytesOf("\xFD\xFF")}});
    UiData ui(install());

    EXPECT_EQ(ui.text(kGroup, 0x10001, 1), "good");
    // The list enters the cache on its first use, not when UiData is constructed, and the damaged
    // one isn't there.
    ASSERT_EQ(ui.textLists.size(), 1u);
    // What the cache holds is what the calls answer.
    ui.textLists.begin()->second.entries[0].text = "cached";
    // The package still holds "good", so the changed word can only come from the cache.
    EXPECT_EQ(ui.texts(kGroup, 1, 1), std::vector<std::string>{"cached"});

    // A damaged list throws every time and is never cached.
    for (int i = 0; i < 2; ++i) {
        // Two rounds show that a failed read leaves nothing behind that would turn the second
        // attempt into an empty answer.
        EXPECT_NE(ts2::test::errorOf([&] { ui.text(kGroup, 0x20001, 1); }), "no error");
        EXPECT_THROW(ui.textsByLanguage(kGroup, 2), std::runtime_error);
    }
    EXPECT_EQ(ui.textLists.size(), 1u);
    // Number 0 doesn't read the list at all.
    EXPECT_EQ(ui.text(kGroup, 0x20000, 1), "");

    // The cache is asked only for lists the index has.
    ui.textLists[(std::uint64_t(kGroup) << 32) | 7] = ts2::str::readTextList(oneText("stale"));
    // The planted entry uses the cache key, group in the upper 32 bits and instance in the lower,
    // but no package has list 7, so it must not be answered.
    EXPECT_EQ(ui.text(kGroup, 0x70001, 1), "");
}

TEST(ValidUtf8, KeepsUtf8AndConvertsWindows1252) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The decision covers the whole text: if every sequence is well formed it is returned
    // unchanged, otherwise each byte is converted from Windows-1252. So \xE9 becomes C3 A9 and
    // \x80 becomes the euro sign, E2 82 AC. The five bytes that code page leaves undefined, such
    // as \x81, become the code point of the same number, C2 81. \xF8 doesn't start an accepted
    // sequence, so it and the bytes after it are converted one by one.
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80", "\xE2\x82\xAC"},
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"\x9F\xA0\xFF", "\xC5\xB8\xC2\xA0\xC3\xBF"},
        {"\x99", "\xE2\x84\xA2"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        // Checked by structure only: an overlong form and a surrogate stay as they are.
        {"\xC0\x80 \xED\xA0\x80", "\xC0\x80 \xED\xA0\x80"},
        // A sequence cut short at the end, or a wrong following byte: the whole text is converted.
        {"ok \xE2\x82", "ok \xC3\xA2\xE2\x80\x9A"},
        {"\xC3\x41", "\xC3\x83\x41"},
        {"\xF8\x80\x80\x80\x80", "\xC3\xB8\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
    };
    for (const Case& c : cases) EXPECT_EQ(ts2::content::validUtf8(c.in), c.out) << c.in;
}

TEST_F(UiDataTest, DamagedPackagesAreLeftOutWhileAnInterfacePackageLoads) {
    const fs::path base = product(install(), "The Sims 2");
    writePackage(base / "UI" / "ui.package", {{scriptKey(1), script("base")}});
    writePackage(base / "Text" / "a.package", {{listKey(1), oneText("a")}});
    // The damaged package sits between two good ones in sorting order, so the test also shows that
    // loading goes on after a failure.
    writeDamaged(base / "Text" / "b.package");
    writePackage(base / "Text" / "c.package", {{listKey(3), oneText("c")}});
    // A name that isn't text has no group to give its resources.
    writePackage(base / "Text" / "caf\xE9.package", {{listKey(5), oneText("unnamed")}});
    const fs::path university = product(install(), "University");
    // Losing this interface package is tolerated because the one of the base product loads, and
    // the text package beside it is still used.
    writeDamaged(university / "UI" / "ui.package");
    writePackage(university / "Text" / "u.package", {{listKey(4), oneText("u")}});

    UiData ui(install());
    // Counted are the base interface package, a.package, c.package and u.package.
    EXPECT_EQ(ui.index.packageCount(), 4);
    EXPECT_EQ((*ui.uiScript(kGroup, 1))[0].text("caption"), "base");
    EXPECT_EQ(ui.text(kGroup, 0x10001, 1), "a");
    EXPECT_EQ(ui.text(kGroup, 0x30001, 1), "c");
    EXPECT_EQ(ui.text(kGroup, 0x40001, 1), "u");
    EXPECT_EQ(ui.text(kGroup, 0x50001, 1), "");
    const std::string log = ts2::test::recentLog();
    // The message must be valid UTF-8, so the raw \xE9 of the file name appears converted as C3
    // A9.
    EXPECT_NE(log.find("user interface: a package that can't be read is left out: " +
                       ts2::toUtf8(base / "Text" / "caf\xC3\xA9.package") + ": "),
              std::string::npos)
        << log;
    for (const fs::path& left : {base / "Text" / "b.package", university / "UI" / "ui.package"}) {
        const std::string line =
            "user interface: a package that can't be read is left out: " + ts2::toUtf8(left) + ": DBPF: ";
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

TEST_F(UiDataTest, NoReadableInterfacePackageFailsTheBuild) {
    const fs::path base = product(install(), "The Sims 2");
    writeDamaged(base / "UI" / "ui.package");
    // A readable text package doesn't make up for the missing interface; the build must still
    // fail.
    writePackage(base / "Text" / "a.package", {{listKey(1), oneText("a")}});
    const fs::path university = product(install(), "University");
    writeDamaged(university / "UI" / "ui.package");
    const std::string error = ts2::test::errorOf([&] { UiData ui(install()); });
    const std::string expected =
        "user interface: no user-interface package can be read: " + ts2::toUtf8(base / "UI" / "ui.package") +
        ": DBPF: ";
    // Searching from position 0 and expecting 0 means "starts with", so the detailed reason at the
    // end may vary. The path named is that of the base product, the first of the two that failed.
    EXPECT_EQ(error.rfind(expected, 0), 0u) << error;

    // Damaged text packages alone never stop it.
    fs::remove(base / "UI" / "ui.package");
    // With both files gone there is no interface package left to fail on, so the same install now
    // builds, with no packages in its index.
    fs::remove(university / "UI" / "ui.package");
    writeDamaged(base / "Text" / "a.package");
    UiData ui(install());
    EXPECT_EQ(ui.index.packageCount(), 0);
}

} // namespace
