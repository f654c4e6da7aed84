// Real resources written by modding tools: every one of our types must read,
// and what is already in the newest form must write back unchanged.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "formats/property_set.hpp"
#include "support/byte_builder.hpp"

namespace {

std::filesystem::path realFile(const char* name) {
    const std::filesystem::path folder = ts2::test::realTestData();
    if (folder.empty()) return {};
    const auto path = folder / name;
    return std::filesystem::exists(path) ? path : std::filesystem::path();
}

std::vector<std::byte> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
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
    ASSERT_TRUE(set) << "the typed reader refused the real property set";
    EXPECT_EQ(set->entries.size(), 11u);
    EXPECT_EQ(ts2::propertyset::writeBinary(*set), bytes);

    const auto map = ts2::propertyset::textMap(bytes);
    EXPECT_EQ(map.size(), 11u);
    EXPECT_EQ(map.at("type"), "modelMaterial");
    EXPECT_EQ(map.at("defaultMaterial"), "true");
    EXPECT_EQ(ts2::propertyset::uintValue(map, "objectGUID"), 0x2CDA1013u);
    EXPECT_EQ(map.at("objectStateIndex"), "-1");
    // The XML form of the same set reads back to the same texts.
    EXPECT_EQ(ts2::propertyset::textMap(ts2::propertyset::writeXml(*set)), map);
}
