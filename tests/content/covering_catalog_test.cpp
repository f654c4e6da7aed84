/*
 * Builds small packages in a temp folder and checks what the catalog readers make of them: which
 * coverings and fences survive, in what order, and how damaged or oversized input is passed over.
 * The free helpers turn short property and text lists into raw resources, and the fixture writes
 * those into a product's Catalog/Patterns folder. Packages have to be on disk before a reader is
 * called, because the readers are given the products and find the files themselves.
 */
#include "content/covering_catalog.hpp"

#include "content_test_support.hpp"
#include "formats/property_set.hpp"
#include "formats/text_list.hpp"
#include "product_fixtures.hpp"
#include "support/package_builder.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace ts2::content;
namespace ps = ts2::propertyset;

using ts2::test::recentLog;

// The text decides the kind: with an empty text the number is written, even when it is 0, so a
// string property with no characters can't be made this way.
struct Prop {
    std::string key;
    std::string text;     // a string property when set
    std::uint32_t number; // else a number
};

std::vector<std::byte> properties(const std::vector<Prop>& props) {
    ps::PropertySet set;
    for (const Prop& p : props) {
        ps::Entry e;
        e.key = p.key;
        if (!p.text.empty()) {
            e.type = ps::kAnyString;
            e.text = p.text;
        } else {
            e.type = ps::kAnyUint32;
            e.value = p.number;
        }
        set.entries.push_back(e);
    }
    return ps::writeBinary(set);
}

std::vector<std::byte> texts(const std::vector<std::string>& list) {
    ts2::str::TextList t;
    t.format = ts2::str::kFormatLanguages;
    for (const auto& s : list) t.entries.push_back({1, s, ""});
    t.entries.push_back({2, "other language", ""});
    return ts2::str::writeTextList(t);
}

ts2::test::RawResource covering(std::uint32_t instance, const std::string& type, std::uint32_t guid,
                                const std::string& filename, std::vector<Prop> extra = {}) {
    std::vector<Prop> props{
        {"type", type, 0}, {"guid", "", guid}, {"filename", filename, 0}, {"name", "n" + filename, 0}};
    props.insert(props.end(), extra.begin(), extra.end());
    return {{kCoveringType, 1, instance, 0}, properties(props)};
}

ts2::test::RawResource fence(std::uint32_t instance, std::uint32_t guid, std::uint32_t stringSet,
                             std::vector<Prop> extra = {}) {
    // Group 7 is the one stringSet() writes its sets under; the two must stay equal or no fence
    // would find its texts.
    std::vector<Prop> props{{"guid", "", guid}, {"stringsetgroupid", "", 7}, {"stringsetid", "", stringSet}};
    props.insert(props.end(), extra.begin(), extra.end());
    return {{kFenceType, 1, instance, 0}, properties(props)};
}

ts2::test::RawResource stringSet(std::uint32_t instance, const std::vector<std::string>& list) {
    return {{kStringSetType, 7, instance, 0}, texts(list)};
}

TEST(CatalogValues, GuidTextAndIntegers) {
    EXPECT_EQ(hexGuid(26), "0000001a");
    EXPECT_EQ(hexGuid(0xDEADBEEF), "deadbeef");
    const CatalogProperties p{{"a", "12abc"}, {"b", "abc"}, {"c", ""},
                              {"d", "  -7"},  {"e", "+3"},  {"f", "99999999999999999999"}};
    // Reading stops at the first character that isn't part of a number, so 12abc gives 12, while a
    // text with no leading digits gives the fallback.
    EXPECT_EQ(propertyInteger(p, "a", -1), 12);
    EXPECT_EQ(propertyInteger(p, "b", -1), -1);
    EXPECT_EQ(propertyInteger(p, "c", -1), -1);
    EXPECT_EQ(propertyInteger(p, "d", -1), -7);
    EXPECT_EQ(propertyInteger(p, "e", -1), 3);
    // Twenty nines don't fit in 64 bits: the result is held at the largest value and doesn't turn
    // into the fallback.
    EXPECT_EQ(propertyInteger(p, "f", -1), INT64_MAX);
    EXPECT_EQ(propertyInteger(p, "missing", 5), 5);
}

class CatalogInstall : public ::testing::Test {
protected:
    ts2::test::TempFolder temp;

    InstallProduct product(const std::string& code, const std::string& folder, int number) {
        return ts2::test::productIn(temp.path() / folder, code, number);
    }
    // Makes the folder as well as naming it, so a test that needs it to be absent must do its
    // check before the first call.
    fs::path patterns(const std::string& folder) {
        const fs::path p = ts2::test::resOf(temp.path() / folder) / "Catalog" / "Patterns";
        fs::create_directories(p);
        return p;
    }
    void write(const fs::path& path, const std::vector<ts2::test::RawResource>& list) {
        ts2::test::writeFile(path, ts2::test::buildPackage(list));
    }
};

TEST_F(CatalogInstall, CoveringsByFileNameLaterPackageWins) {
    // The newer product stands first, yet its mango must beat Zebra from Base for guid 5:
    // precedence can't simply follow the order of this vector.
    const std::vector<InstallProduct> products{product("ep1", "University", 1), product("base", "Base", 0)};
    // Wall with a capital letter is not a known type, and a showincatalog of 0 keeps guid 10 out.
    write(patterns("Base") / "a.package",
          {covering(1, "wall", 5, "Zebra"), covering(2, "floor", 6, "apple", {{"cost", "12 simoleons", 0}}),
           covering(3, "Wall", 7, "skipped"), covering(4, "wall", 8, "hidden later"),
           covering(5, "floor", 9, "letters", {{"cost", "abc", 0}, {"subsort", "tile", 0}}),
           covering(6, "floor", 10, "gone", {{"showincatalog", "", 0}})});
    // Guid 8 comes again in a package that sorts later. The deprecated covering replaces the shown
    // one and is not listed itself, so guid 8 vanishes instead of going back to the earlier entry.
    write(patterns("Base") / "b.package", {covering(1, "wall", 8, "x", {{"deprecated", "", 1}})});
    write(patterns("Base") / "c.PACKAGE", {covering(1, "wall", 11, "not read")});
    write(patterns("University") / "u.package", {covering(1, "floor", 5, "mango")});
    ts2::test::writeFile(patterns("University") / "broken.package", ts2::test::bytesOf("not a package"));

    const auto list = readPatterns(products);
    std::vector<std::string> names;
    for (const auto& p : list) names.push_back(p.filename);
    EXPECT_EQ(names, (std::vector<std::string>{"apple", "letters", "mango"}));
    EXPECT_EQ(list[0].cost, 12);
    EXPECT_FALSE(list[0].isWall);
    EXPECT_EQ(list[0].name, "napple");
    EXPECT_EQ(list[1].cost, 0);
    EXPECT_EQ(list[1].subsort, "tile");
    EXPECT_EQ(list[2].guid, 5u);
    EXPECT_NE(recentLog().find("build catalog: a pattern package that can't be read is left out: DBPF"),
              std::string::npos);
}

TEST_F(CatalogInstall, FencesNewestFirstOncePerGuidByPrice) {
    const std::vector<InstallProduct> products{product("base", "Base", 0), product("ep2", "Nightlife", 2)};
    write(patterns("Base") / "f.package",
          {stringSet(1, {"Old picket", "base text", "90"}), stringSet(2, {"Cheap", "d", "10 simoleons"}),
           stringSet(3, {"Half", "d", "5"}), stringSet(4, {"Two texts", "d"}), fence(1, 100, 1), fence(2, 101, 2),
           fence(3, 102, 3, {{"ishalfwall", "", 1}}), fence(4, 103, 4), fence(5, 104, 1, {{"isgreenhouse", "", 1}})});
    // String set 1 exists in both packages with different texts. Guid 100 must end up with the 50
    // from this package, not the 90 from Base.
    write(patterns("Nightlife") / "f.package", {stringSet(1, {"New picket", "pack text", "50"}), fence(1, 100, 1),
                                                fence(2, 105, 9), fence(3, 102, 1, {{"ishalfwall", "", 1}})});
    const std::vector<CatalogFence> scripts{{900, "script", "", 20, true}, {901, "hidden script", "", 1, false}};

    const auto fences = buildFenceCatalog(products, scripts);
    // 105 and 103 tie at price 0, and the newer product's fence comes first. Guid 104 is missing
    // as a greenhouse fence, 102 as a half wall and 901 because it is not shown.
    std::vector<std::uint32_t> guids;
    for (const auto& f : fences) guids.push_back(f.guid);
    // 105 (no string set: price 0), 103 (two texts: price 0), 101 (10), script (20), 100 (50).
    EXPECT_EQ(guids, (std::vector<std::uint32_t>{105, 103, 101, 900, 100}));
    EXPECT_EQ(fences.back().name, "New picket");
    EXPECT_EQ(fences.back().description, "pack text");
    EXPECT_EQ(fences[2].price, 10);

    // Half walls are neither sorted by price nor reduced to one per guid: 102 appears twice, at 50
    // before 5.
    const auto halves = readHalfWallCatalog(products);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[0].name, "New picket"); // the newest product's folder first, both kept
    EXPECT_EQ(halves[1].name, "Half");
    EXPECT_EQ(halves[1].price, 5);
    EXPECT_TRUE(halves[1].shown);
}

TEST_F(CatalogInstall, FolderListsAndLimits) {
    const InstallProduct base = product("base", "Base", 0);
    EXPECT_TRUE(patternPackagesOf(base.objectPackages[0]).empty()); // no folder, no warning
    write(patterns("Base") / "b.package", {});
    write(patterns("Base") / "a.package", {});
    fs::create_directories(patterns("Base") / "dir.package.d");
    EXPECT_EQ(patternPackagesOf(base.objectPackages[0]),
              (std::vector<fs::path>{patterns("Base") / "a.package", patterns("Base") / "b.package"}));
    EXPECT_EQ(patternPackageLists({base}).size(), 1u); // both object packages share the folder

    // A resource over 64 KB is skipped.
    std::vector<Prop> big{{"type", "wall", 0}, {"guid", "", 1}, {"filename", std::string(70000, 'x'), 0}};
    // The oversized covering comes first in the package, so finding guid 2 shows that a skip
    // doesn't end the reading of the rest.
    write(patterns("Base") / "a.package", {{{kCoveringType, 1, 1, 0}, properties(big)}, covering(2, "wall", 2, "ok")});
    const auto list = readPatterns({base});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].guid, 2u);
}

} // namespace
