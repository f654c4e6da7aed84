/*
 * Checks how neighborhoods are found, named and loaded, using real package files written into
 * temporary folders. Small helpers build record bytes, most of them through the format writers;
 * these go into a package image, which is saved to disk before the code under test reads it. The
 * load tests share a fixture whose image already holds a full set of records, so a test adds its
 * extra or damaged records first and then calls load. Files that are skipped while listing or
 * indexing raise no error, so those tests look for a line in the recent log, while loading reports
 * damage in the problems list.
 */
#include "content/neighborhood.hpp"

#include "content/content_test_support.hpp"
#include "formats/dna_index.hpp"
#include "formats/lot_description.hpp"
#include "formats/property_set.hpp"
#include "formats/relationship.hpp"
#include "formats/sim_description.hpp"
#include "formats/text_list.hpp"
#include "support/byte_builder.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using namespace ts2;
using namespace ts2::content;

// Group given to the records inside these packages; indexing character packages replaces it with a
// group made from the file name.
constexpr std::uint32_t kLocal = 0xFFFFFFFF;
constexpr std::uint32_t kCatalogText = 0x43545353;

// The order of the entries matters: within one language the first text serves as the name and the
// second as the description.
std::vector<std::byte> names(std::vector<str::Entry> entries) {
    str::TextList list;
    list.format = str::kFormatLanguages;
    list.entries = std::move(entries);
    return str::writeTextList(list);
}

// Built by hand as the word 3, the length of the name, its bytes without a terminator, and then
// the id.
std::vector<std::byte> identity(std::string name, std::uint32_t id) {
    test::ByteBuilder b;
    b.u32(3).u32(static_cast<std::uint32_t>(name.size())).raw(name).u32(id);
    return b.bytes;
}

std::vector<std::byte> lotDescription(std::uint32_t number, std::vector<lotdesc::Entry> entries = {}) {
    lotdesc::ExactLotDescription d;
    d.body.width = 20;
    d.body.depth = 30;
    d.body.lotType = 2;
    d.body.creationOrientation = 3;
    d.body.flags = 0x80;
    d.body.name = "Lot";
    d.x = 4;
    d.y = 5;
    d.orientation = 1;
    d.lotNumber = number;
    // Lot 1 gets a zero here because the loader is expected to keep no entry for a zero word,
    // while lot 2's 9 must come through.
    d.word18 = number == 2 ? 9 : 0;
    d.entries = std::move(entries);
    d.roomLevels = {{1, 50}};
    return lotdesc::writeLotDescription(d);
}

// Creates the missing parent folders first, so a test can name a nested package straight away.
fs::path writeImage(const fs::path& path, const dbpf::PackageImage& image) {
    fs::create_directories(path.parent_path());
    test::writeFile(path, image.toBytes());
    return path;
}

// Binary mode and a string_view keep the bytes exactly as given, zeros included. The default makes
// an empty file.
void touch(const fs::path& path, std::string_view text = "") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
std::vector<std::string> folderNames(const std::vector<NeighborhoodEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.folder.filename().string());
    return out;
}

TEST(NeighborhoodList, ListsNamedNeighborhoodsSortedWithoutTutorial) {
    test::TempFolder t;
    const fs::path hoods = t.path() / "Neighborhoods";
    EXPECT_TRUE(listNeighborhoods(hoods).empty()); // absent: no error

    dbpf::PackageImage first;
    // Language 1 supplies both name and description; the language 2 text between or after them
    // must not be taken. The record with instance 2 below must not replace this one.
    first.put({kCatalogText, kLocal, 1, 0}, names({{1, "Pleasantview", ""}, {1, "A town", ""}, {2, "Angenehm", ""}}));
    first.put({kCatalogText, kLocal, 2, 0}, names({{1, "Not this one", ""}}));
    writeImage(hoods / "N001" / "N001_Neighborhood.package", first);
    dbpf::PackageImage nameOnly;
    nameOnly.put({kCatalogText, kLocal, 1, 0}, names({{1, "Strangetown", ""}}));
    writeImage(hoods / "N002" / "N002_Neighborhood.package", nameOnly);
    dbpf::PackageImage noEnglish;
    noEnglish.put({kCatalogText, kLocal, 1, 0}, names({{2, "Seltsam", ""}}));
    // Differs from N001 by case alone, as the two tutorial folders do from each other, so the
    // expected list needs a case-sensitive file system.
    writeImage(hoods / "n001" / "n001_Neighborhood.package", noEnglish);
    writeImage(hoods / "Tutorial" / "Tutorial_Neighborhood.package", nameOnly);
    writeImage(hoods / "tutorial" / "tutorial_Neighborhood.package", nameOnly);
    fs::create_directories(hoods / "N003");                               // no package: not listed
    fs::create_directories(hoods / "N004" / "N004_Neighborhood.package"); // a folder: listed, unnamed
    touch(hoods / "N005_Neighborhood.package");                           // not a folder

    const auto list = listNeighborhoods(hoods);
    // Upper case sorts before lower case, which puts n001 after N004. Just the exact spelling
    // Tutorial is left out.
    EXPECT_EQ(folderNames(list), (std::vector<std::string>{"N001", "N002", "N004", "n001", "tutorial"}));
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].name, "Pleasantview");
    EXPECT_EQ(list[0].description, "A town");
    // The picture path is derived from the folder name; no such image exists in this test.
    EXPECT_EQ(list[0].picture, hoods / "N001" / "N001_Neighborhood.png");
    EXPECT_EQ(list[1].name, "Strangetown");
    EXPECT_EQ(list[1].description, "");
    EXPECT_EQ(list[2].name, "");
    EXPECT_EQ(list[3].name, "");
    EXPECT_NE(test::recentLog().find("neighborhoods: a neighborhood is listed without its name: "), std::string::npos);
}

TEST(NeighborhoodList, PathsAndLotNumbers) {
    EXPECT_EQ(neighborhoodPackagePath("/s/N001"), fs::path("/s/N001/N001_Neighborhood.package"));
    // A trailing slash leaves the path with an empty file name, so nothing stands before
    // _Neighborhood.
    EXPECT_EQ(neighborhoodPackagePath("/s/N001/"), fs::path("/s/N001/_Neighborhood.package"));
    EXPECT_EQ(neighborhoodFolderOfLot("/s/N001/Lots/N001_Lot3.package"), fs::path("/s/N001"));
    // The digits after the last _Lot count, the match is case-sensitive, and nothing else may
    // stand before the extension. One to nine digits are accepted, so the largest number,
    // 999999999, fits in 32 bits; ten digits are refused, not cut short.
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases{
        {"N001_Lot12.package", 12},
        {"N001_Lot007.package", 7},
        {"N001_Lot_Lot5.package", 5},
        {"N001_Lot999999999.package", 999999999},
        {"N001_Lot.package", std::nullopt},
        {"N001_Lot1a.package", std::nullopt},
        {"N001_Lot1234567890.package", std::nullopt},
        {"N001_lot5.package", std::nullopt},
        {"Lot.package", std::nullopt},
        {"_Lot5.package", 5}};
    for (const auto& [name, number] : cases) EXPECT_EQ(lotNumberOf(fs::path("/s/N001/Lots") / name), number) << name;

    // Each known code maps to a single bit of its own; other codes, 0 and 64 among them, give no
    // flag instead of a zero mask.
    const std::vector<std::pair<std::uint16_t, std::optional<std::uint32_t>>> ages{
        {1, 0x20}, {2, 0x01}, {3, 0x02}, {16, 0x04}, {19, 0x08}, {51, 0x10}, {64, std::nullopt}, {0, std::nullopt}};
    for (const auto& [code, bit] : ages) EXPECT_EQ(ageFlag(code), bit) << code;

    EXPECT_EQ(comparePathText("N001", L"n001"), -1);
    EXPECT_EQ(comparePathText("a/b", L"a/b"), 0);
    // By plain character codes the hyphen, 0x2D, would come before the slash, 0x2F, and the result
    // would be positive.
    EXPECT_EQ(comparePathText("a/b", L"a-b"), -1); // separators come first
}

TEST(NeighborhoodList, CharacterPackagesAndTheirGroups) {
    test::TempFolder t;
    const fs::path hood = t.path() / "N001";
    EXPECT_TRUE(characterPackages(hood).empty());
    const fs::path characters = hood / "Characters";
    dbpf::PackageImage sim;
    sim.put({0x12345678, kLocal, 5, 0}, test::bytesOf("own"));
    writeImage(characters / "N001_User00001.package", sim);
    // The name looks like AppleDouble metadata but the content is a package, so it stays in the
    // list: the bytes decide, not the prefix.
    writeImage(characters / "._Real.package", sim);
    // The length 8 is spelled out because the text starts with a zero byte, which would otherwise
    // end the string at once.
    touch(characters / "._N001_User00001.package", std::string("\x00\x05\x16\x07rest", 8));
    touch(characters / "notes.txt");
    touch(characters / "N001_User00002.PACKAGE");
    fs::create_directories(characters / "Folder.package");

    const auto list = characterPackages(hood);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].filename(), "._Real.package");
    EXPECT_EQ(list[1].filename(), "N001_User00001.package");
    EXPECT_NE(test::recentLog().find("characters: AppleDouble metadata is left out: ._N001_User00001.package"),
              std::string::npos);

    // The group is a hash of the file name without its extension, and the expected value shows
    // that case is folded first.
    EXPECT_EQ(characterGroupOf(characters / "N001_User00001.package"), dbpf::instanceOfName("n001_user00001"));
    // Names are hashed in the ANSI code page: "ë" is the one byte 0xEB there.
    EXPECT_EQ(characterGroupOf("Zo\xc3\xab.package"), dbpf::instanceOfName("zo\xeb"));
    // This character has no form in the ANSI code page, so the name can't be hashed and the call
    // throws.
    EXPECT_THROW(characterGroupOf("\xe6\x97\xa5.package"), std::system_error);

    content::ResourceIndex index;
    EXPECT_EQ(addCharacterPackages(index, hood), 2u);
    // The record was stored under the local group and must now be found under its character's
    // group alone, so that equal records of different characters stay apart.
    EXPECT_NE(index.find({0x12345678, characterGroupOf(list[1]), 5, 0}), nullptr);
    EXPECT_EQ(index.find({0x12345678, kLocal, 5, 0}), nullptr);

    // A damaged character package is left out with a log line; the others are still indexed.
    touch(characters / "N001_User00003.package", "DBPF but cut short");
    content::ResourceIndex second;
    // The count covers the packages that were listed, so the damaged third one is included
    // although nothing of it is indexed.
    EXPECT_EQ(addCharacterPackages(second, hood), 3u);
    EXPECT_NE(second.find({0x12345678, characterGroupOf(list[1]), 5, 0}), nullptr);
    EXPECT_NE(test::recentLog().find("characters: a character package that can't be read is left out: "),
              std::string::npos);
}

TEST(NeighborhoodList, IdentityRecordsOfAllNeighborhoods) {
    test::TempFolder t;
    const fs::path hoods = t.path() / "Neighborhoods";
    // Puts two identity records in each package; the one with id + 100 must not show up, since a
    // package counts once.
    auto withId = [](std::string name, std::uint32_t id) {
        dbpf::PackageImage image;
        image.put({nhoodid::kType, kLocal, 1, 0}, identity(std::move(name), id));
        image.put({nhoodid::kType, kLocal, 2, 0}, identity("second of the package", id + 100));
        return image;
    };
    writeImage(hoods / "E001" / "E001_Neighborhood.package", withId("E001", 7));
    writeImage(hoods / "N001" / "N001_Neighborhood.package", withId("N001", 7));
    writeImage(hoods / "N001" / "N001_Suburb1.package", withId("suburb", 9));
    writeImage(hoods / "N001" / "Lots" / "N001_Lot1.package", withId("a lot", 11)); // sub-folders aren't read
    touch(hoods / "N001" / "N001_Broken.package", "not a package");
    touch(hoods / "loose.package");

    const auto ids = readNeighborhoodIds(hoods);
    std::vector<std::string> order;
    for (const auto& id : ids) order.push_back(id.name);
    // The packages are walked in path order and returned last first: E001, N001 and the suburb
    // come out reversed.
    EXPECT_EQ(order, (std::vector<std::string>{"suburb", "N001", "E001"}));
    EXPECT_NE(test::recentLog().find("neighborhoods: a broken package is left out of the list: "), std::string::npos);

    const auto map = neighborhoodIds(hoods);
    ASSERT_EQ(map.size(), 2u);
    // E001 and N001 share id 7. The one nearer the front of the returned list wins, which is N001.
    EXPECT_EQ(map.at(7).name, "N001");
    EXPECT_EQ(map.at(9).name, "suburb");
    EXPECT_TRUE(readNeighborhoodIds(t.path() / "absent").empty());
}

TEST(NeighborhoodList, IdentityWalkOpensAtMostTheFirst1024Packages) {
    test::TempFolder t;
    const fs::path hoods = t.path() / "Neighborhoods";
    for (int i = 0; i < 1030; ++i) {
        dbpf::PackageImage image;
        // Zero padding makes text order equal to number order, so the name tells which packages
        // were opened.
        image.put({nhoodid::kType, kLocal, 1, 0}, identity(fmt::format("{:04}", i), static_cast<std::uint32_t>(i)));
        writeImage(hoods / "N001" / fmt::format("N001_{:04}.package", i), image);
    }
    const auto ids = readNeighborhoodIds(hoods);
    ASSERT_EQ(ids.size(), 1024u);
    // The limit keeps 0000 to 1023 and leaves out the last six; the reversed result therefore
    // starts at 1023.
    EXPECT_EQ(ids.front().name, "1023");
    EXPECT_EQ(ids.back().name, "0000");
}

// A neighborhood with every record kind the loader reads.
struct NeighborhoodFixture {
    // Must stay the first member: folder and package are initialised from it, in order of
    // declaration.
    test::TempFolder t;
    fs::path folder = t.path() / "N001";
    fs::path package = folder / "N001_Neighborhood.package";
    dbpf::PackageImage image;

    NeighborhoodFixture() {
        image.put({nhoodid::kType, kLocal, 1, 0}, identity("N001", 3));
        image.put({lotdesc::kType, kLocal, 1, 0}, lotDescription(1, {{1, 2, 3, 4}}));
        image.put({lotdesc::kType, kLocal, 2, 0}, lotDescription(2, {{5, 6, 7, 8}}));
        fami::Family family;
        family.homeLot = 1;
        family.members = {1, 2};
        image.put({fami::kType, kLocal, 1, 0}, fami::writeFamily(family));
        ngbh::NeighborRecord neighbor;
        neighbor.guid = 0xABCD0001;
        neighbor.personData[0] = 42;
        neighbor.idList = {1, 1};
        // The low 16 bits, read as signed, are the sim id: 0x00070001 gives 1 and the 0xFFFF of
        // the next record gives -1.
        image.put({sdsc::kType, kLocal, 0x00070001, 0}, ngbh::writeNeighbor(neighbor));
        image.put({sdsc::kType, kLocal, 0xFFFF, 0}, ngbh::writeNeighbor(neighbor));
        // The high half is the sim who holds the relationship and the low half the other one, so
        // this loads under the key {5, 7}.
        image.put({srel::kType, kLocal, (5u << 16) | 7u, 0},
                  srel::writeRelationship(std::vector<std::int32_t>{10, 20}));
        famt::FamilyTies ties;
        ties.sims = {{1, 1, {{famt::TieType::Spouse, 2}}}, {2, 1, {{famt::TieType::Spouse, 1}}}};
        image.put({famt::kType, kLocal, 1, 0}, famt::writeFamilyTies(ties));
        image.put({swaf::kType, kLocal, 1, 0}, swaf::writeWantsAndFears(swaf::ExactWantsAndFears{}));
        propertyset::PropertySet dna;
        propertyset::Entry hair;
        hair.type = propertyset::kAnyString;
        hair.key = "hairtone";
        hair.text = "brown";
        dna.entries.push_back(hair);
        image.put({0xEBFEE33F, kLocal, 1, 0}, propertyset::writeBinary(dna));
        image.put({datatables::kType, kLocal, 0xFFFE, 0}, test::ByteBuilder().u32(1).u32(0).bytes);
        image.put({ngbh::kNextNeighborIdType, kLocal, 1, 0}, ngbh::writeNextNeighborId(3));
    }
    // Writes the image as it stands now, so records put into it after this call don't reach the
    // returned neighborhood.
    LoadedNeighborhood load() {
        writeImage(package, image);
        return loadNeighborhood(package);
    }
};

TEST(NeighborhoodLoad, EveryRecordKindGoesToItsPlace) {
    NeighborhoodFixture f;
    // Lot numbers come from file names, independently of the description records: 7 and 12 count,
    // while the N002 prefix and the upper-case extension of the others rule them out.
    touch(f.folder / "Lots" / "N001_Lot7.package");
    touch(f.folder / "Lots" / "N001_Lot12.package");
    touch(f.folder / "Lots" / "N002_Lot8.package");
    touch(f.folder / "Lots" / "N001_Lot9.PACKAGE");
    const auto hood = f.load();
    // The message is built when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(hood.problems.empty()) << hood.problems.front();
    EXPECT_EQ(hood.lotNumbers, (std::set<std::int32_t>{7, 12}));
    EXPECT_EQ(hood.simIds, (std::set<std::int16_t>{-1, 1}));
    ASSERT_EQ(hood.sims.count(1), 1u);
    EXPECT_EQ(hood.sims.at(1).guid, 0xABCD0001u);
    EXPECT_EQ(hood.sims.at(1).personData.at(0), 42);
    EXPECT_EQ(hood.sims.at(1).idList, (std::vector<std::uint32_t>{1, 1}));
    EXPECT_EQ(hood.lotTypes.at(1), 2);
    EXPECT_EQ(hood.lotWord18.count(1), 0u);
    EXPECT_EQ(hood.lotWord18.at(2), 9u);
    EXPECT_EQ(hood.lotSummaries.at(1).width, 20u);
    EXPECT_EQ(hood.lotSummaries.at(1).flaggedOrientation, std::optional<std::uint8_t>(3));
    EXPECT_EQ(hood.lotRoomLevels.at(1).at(1), 50);
    // Both lots are described in the main package and so carry the id 3 of its identity record.
    EXPECT_EQ(hood.lotNeighborhoods, (std::map<std::int32_t, std::int32_t>{{1, 3}, {2, 3}}));
    EXPECT_EQ(hood.families.at(1).members, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(hood.relationships.at({5, 7}), (std::vector<std::int32_t>{10, 20}));
    EXPECT_EQ(hood.familyTies.at(2).at(0).otherSim, 1);
    EXPECT_EQ(hood.wants.count(1), 1u);
    EXPECT_EQ(hood.dna.at(1).at("hairtone"), "brown");
    EXPECT_EQ(hood.dataTables.count(-2), 1u);
    EXPECT_EQ(hood.nextNeighborId, std::optional<std::uint16_t>(3));
    EXPECT_EQ(hood.identity->id, 3u);
    EXPECT_FALSE(hood.record.has_value());
    EXPECT_FALSE(hood.weather.has_value());
}

TEST(NeighborhoodLoad, OneCorruptRecordCostsOneProblemLine) {
    NeighborhoodFixture f;
    // 0xFFFE in the high half reads as -2, which is the number the problem line must show.
    f.image.put({srel::kType, kLocal, (0xFFFEu << 16) | 1u, 0}, test::bytesOf("xy"));
    const auto hood = f.load();
    ASSERT_EQ(hood.problems.size(), 1u);
    EXPECT_EQ(hood.problems[0].rfind("relationship -2 -> 1: ", 0), 0u) << hood.problems[0];
    EXPECT_EQ(hood.relationships.size(), 1u);
    EXPECT_EQ(hood.sims.size(), 2u);
}

TEST(NeighborhoodLoad, FailuresByKind) {
    NeighborhoodFixture f;
    f.image.put({sdsc::kType, kLocal, 4, 0}, test::bytesOf("x"));
    f.image.put({lotdesc::kType, kLocal, 0xFFFFFFF0, 0}, test::bytesOf("x"));
    f.image.put({fami::kType, kLocal, 9, 0}, test::bytesOf("x"));
    f.image.put({ngbh::kNextNeighborIdType, kLocal, 2, 0}, test::bytesOf("x")); // refused: clears the value
    const auto hood = f.load();
    // Four damaged records give three problems, in the order neighbors, lots, families; the
    // refused next id adds none.
    ASSERT_EQ(hood.problems.size(), 3u);
    EXPECT_EQ(hood.problems[0].rfind("neighbor 4: ", 0), 0u) << hood.problems[0];
    // The instance is printed unsigned, while the maps use it as a signed key, hence the lookups
    // of -16 below.
    EXPECT_EQ(hood.problems[1].rfind("lot 4294967280: ", 0), 0u) << hood.problems[1];
    EXPECT_EQ(hood.problems[2].rfind("family 9: ", 0), 0u) << hood.problems[2];
    // The id stays taken even though the record couldn't be read, so simIds can hold more ids than
    // sims.
    EXPECT_EQ(hood.simIds.count(4), 1u);
    EXPECT_EQ(hood.sims.count(4), 0u);
    EXPECT_EQ(hood.lotTypes.count(-16), 0u);
    EXPECT_EQ(hood.lotNeighborhoods.count(-16), 0u);
    EXPECT_FALSE(hood.nextNeighborId.has_value());
    // A missing main package throws, unlike a damaged record inside it, because there is nothing
    // to load.
    EXPECT_THROW(loadNeighborhood(f.folder / "absent_Neighborhood.package"), std::runtime_error);
}

TEST(NeighborhoodLoad, OtherPackagesOfTheFolderDescribeLots) {
    NeighborhoodFixture f;
    dbpf::PackageImage suburb;
    suburb.put({lotdesc::kType, kLocal, 2, 0}, lotDescription(2, {{9, 9, 9, 9}}));
    suburb.put({nhoodid::kType, kLocal, 1, 0}, identity("suburb", 9));
    writeImage(f.folder / "N001_Suburb1.package", suburb);
    dbpf::PackageImage plain;
    // This package has no identity record, so lot 30 gets a type but no entry in lotNeighborhoods.
    plain.put({lotdesc::kType, kLocal, 30, 0}, lotDescription(30));
    writeImage(f.folder / "N001_Plain.package", plain);
    touch(f.folder / "N001_Broken.package", "not a package");
    writeImage(f.folder / "N002_Other.package", suburb); // another neighborhood's prefix
    const auto hood = f.load();
    ASSERT_EQ(hood.problems.size(), 1u);
    EXPECT_EQ(hood.problems[0].rfind("N001_Broken.package: DBPF", 0), 0u) << hood.problems[0];
    // Lot 2 is described in both packages and ends up with the suburb's id 9, not the main
    // package's 3.
    EXPECT_EQ(hood.lotNeighborhoods, (std::map<std::int32_t, std::int32_t>{{1, 3}, {2, 9}}));
    EXPECT_EQ(hood.lotTypes.count(30), 1u);
    EXPECT_EQ(hood.lotEntries.at(2).size(), 2u); // described twice: both entries kept
}

} // namespace
