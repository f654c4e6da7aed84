// Real resources written by modding tools: every one of our types must read,
// and what is already in the newest form must write back unchanged.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "formats/behavior.hpp"
#include "formats/constants.hpp"
#include "formats/interaction_table.hpp"
#include "formats/object_definition.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "formats/text_list.hpp"
#include "support/byte_builder.hpp"

namespace {

// An empty path stands for both a missing folder and a missing file, so the tests need one check
// before they skip.
std::filesystem::path realFile(const char* name) {
    const std::filesystem::path folder = ts2::test::realTestData();
    if (folder.empty()) return {};
    const auto path = folder / name;
    return std::filesystem::exists(path) ? path : std::filesystem::path();
}

std::vector<std::byte> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The stream buffer iterators take all bytes, white space included. The extra parentheses
    // around the first argument keep the line from being parsed as a function declaration.
    const std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> out(chars.size());
    std::memcpy(out.data(), chars.data(), chars.size());
    return out;
}

} // namespace

TEST(RealObjectFormats, BinaryPropertySet) {
    const auto path = realFile("mmat.simpe");
    if (path.empty()) GTEST_SKIP() << "real test data (mmat.simpe) is not there; set ORVANE_REAL_TESTDATA";
    const auto bytes = fileBytes(path);
    const auto set = ts2::propertyset::read(bytes);
    // Has to stop the test here, since set is dereferenced below.
    ASSERT_TRUE(set) << "the typed reader refused the real property set";
    EXPECT_EQ(set->entries.size(), 11u);
    EXPECT_EQ(ts2::propertyset::writeBinary(*set), bytes);

    const auto map = ts2::propertyset::textMap(bytes);
    // The map is as large as the entry list, so no key occurs twice in this set.
    EXPECT_EQ(map.size(), 11u);
    EXPECT_EQ(map.at("type"), "modelMaterial");
    EXPECT_EQ(map.at("defaultMaterial"), "true");
    EXPECT_EQ(ts2::propertyset::uintValue(map, "objectGUID"), 0x2CDA1013u);
    EXPECT_EQ(map.at("objectStateIndex"), "-1");
    // The XML form of the same set reads back to the same texts.
    EXPECT_EQ(ts2::propertyset::textMap(ts2::propertyset::writeXml(*set)), map);
}

namespace {

// The resource types that checkPackage switches on. A new one needs its own case there, or it
// falls into the default and is not counted.
constexpr std::uint32_t kBehavior = 0x42484156;
constexpr std::uint32_t kTextList = 0x53545223;
constexpr std::uint32_t kInteractionTable = 0x54544142;
constexpr std::uint32_t kConstantTable = 0x42434F4E;
constexpr std::uint32_t kSemiGlobal = 0x474C4F42;
constexpr std::uint32_t kFunctionTable = 0x4F424A66;
constexpr std::uint32_t kObjectDefinition = 0x4F424A44;
constexpr std::uint32_t kTuningConstants = 0x46434E53;

// Reads every resource of our types in a package; counts them by type and the
// text lists that wrote back byte for byte.
struct PackageCheck {
    // A type gets a key here only after a resource of it was read without an exception, so at() in
    // the tests throws for a type that never was.
    std::map<std::uint32_t, int> read;
    int textListsRewritten = 0;
    // Counts the lists that were tried, textListsRewritten those that came back the same. The
    // tests expect the two to be equal.
    int textListsInNewestFormat = 0;
};

PackageCheck checkPackage(const std::filesystem::path& path) {
    PackageCheck check;
    ts2::dbpf::Package package(path);
    for (const auto& entry : package.entries) {
        const std::uint32_t type = entry.key.type;
        // Adds the file name and resource key to any failure in this round of the loop, including
        // those reported from the catch block.
        SCOPED_TRACE(fmt::format("{} {:08X} {:08X} {:08X}", path.filename().string(), type, entry.key.group,
                                 entry.key.instance));
        // Stands outside the try block and before the switch: entries of other types are read too,
        // and an exception from here ends the whole check.
        const auto bytes = package.read(entry);
        try {
            switch (type) {
            case kBehavior: {
                const auto tree = ts2::bhav::readBehavior(bytes);
                // Behaviour trees have to be used up to the last byte.
                EXPECT_EQ(tree.trailingBytes, 0u);
                break;
            }
            case kTextList: {
                const auto list = ts2::str::readTextList(bytes);
                EXPECT_TRUE(list.formatKnown);
                // Older formats are only read, since unchanged bytes are expected of the newest
                // form alone.
                if (list.format == ts2::str::kFormatLanguages) {
                    ++check.textListsInNewestFormat;
                    const auto written = ts2::str::writeTextList(list);
                    // The form of std::equal with four iterators also compares the lengths, so a
                    // shorter output does not pass as a matching start.
                    EXPECT_TRUE(std::equal(written.begin(), written.end(), bytes.begin(), bytes.end()));
                    if (std::equal(written.begin(), written.end(), bytes.begin(), bytes.end()))
                        ++check.textListsRewritten;
                }
                break;
            }
            case kInteractionTable: ts2::ttab::readInteractionTable(bytes); break;
            case kConstantTable: ts2::bcon::readConstantTable(bytes); break;
            case kSemiGlobal: EXPECT_FALSE(ts2::glob::readSemiGlobalReference(bytes).groupName.empty()); break;
            case kFunctionTable: ts2::objf::readFunctionTable(bytes); break;
            case kObjectDefinition: ts2::objd::readObjectDefinition(bytes); break;
            case kTuningConstants: ts2::fcns::readConstants(bytes); break;
            // Inside a switch, continue acts on the loop, so the count below is skipped for other
            // types.
            default: continue;
            }
            // Comes after the switch so that a resource whose reader threw is not counted.
            ++check.read[type];
        } catch (const std::runtime_error& e) {
            // One unreadable resource is reported and the loop goes on, which shows all the bad
            // ones in a single run. Only runtime_error and its children are caught.
            ADD_FAILURE() << e.what();
        }
    }
    return check;
}

} // namespace

TEST(RealObjectFormats, BehaviourPackage) {
    const auto path = realFile("pjseTestData.package");
    if (path.empty()) GTEST_SKIP() << "real test data (pjseTestData.package) is not there; set ORVANE_REAL_TESTDATA";
    const auto check = checkPackage(path);
    // The counts belong to this very file and must be updated if it is replaced.
    EXPECT_EQ(check.read.at(kBehavior), 43);
    EXPECT_EQ(check.read.at(kTextList), 35);
    EXPECT_EQ(check.read.at(kInteractionTable), 2);
    EXPECT_EQ(check.read.at(kConstantTable), 2);
    EXPECT_EQ(check.read.at(kSemiGlobal), 1);
    EXPECT_EQ(check.read.at(kFunctionTable), 1);
    EXPECT_EQ(check.textListsRewritten, check.textListsInNewestFormat);
}

TEST(RealObjectFormats, TextListPackage) {
    const auto path = realFile("PJSE_GlobalStrings.package");
    if (path.empty())
        GTEST_SKIP() << "real test data (PJSE_GlobalStrings.package) is not there; set ORVANE_REAL_TESTDATA";
    const auto check = checkPackage(path);
    EXPECT_EQ(check.read.at(kTextList), 119);
    // Without this the next check would also pass with no list tried, as 0 equals 0.
    EXPECT_GT(check.textListsInNewestFormat, 0);
    EXPECT_EQ(check.textListsRewritten, check.textListsInNewestFormat);
}
