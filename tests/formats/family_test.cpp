/*
 * Checks how family records of different versions are read, which defaults replace fields a
 * version lacks, and what gets written back. familyRecord gives each field its own number, so a
 * value landing in the wrong field shows up at once. Reading accepts old and newer layouts, while
 * writing produces version 85 whatever was read.
 */
#include "formats/family.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

using ts2::fami::Family;
using ts2::test::ByteBuilder;
using ts2::test::errorOf;

namespace {

// A family record of the given version: every word it has, numbered by its field.
ByteBuilder familyRecord(std::uint32_t version, std::uint32_t memberCount = 2) {
    ByteBuilder b;
    b.u32(0x46414D49).u32(version).u32(2).u32(3);
    if (version >= 80) b.u32(4);
    if (version >= 85) b.u32(5);
    b.u32(6).u32(7);
    // Versions below 77 have an extra word that the reader must pass over; if it didn't, word8
    // would come out as 0xDEAD.
    if (version < 77) b.u32(0xDEAD);
    b.u32(8).u32(9).u32(memberCount);
    for (std::uint32_t i = 0; i < memberCount; ++i) b.u32(100 + i);
    if (version > 74) b.u32(11);
    if (version > 78) b.u32(12);
    if (version >= 81) b.u32(13);
    return b;
}

TEST(Family, EveryVersionReadsItsFieldsAndDefaults) {
    // The versions sit on both sides of each layout change, such as 74 and 75 or 84 and 85, plus
    // 7, the oldest accepted.
    for (std::uint32_t version : {7u, 74u, 75u, 76u, 77u, 78u, 79u, 80u, 81u, 84u, 85u, 86u}) {
        SCOPED_TRACE(version);
        const Family f = ts2::fami::readFamily(familyRecord(version).span());
        EXPECT_EQ(f.version, version);
        EXPECT_EQ(f.word2, 2u);
        EXPECT_EQ(f.homeLot, 3u);
        // A missing current lot falls back to the home lot, 3, and missing last saved funds to the
        // current funds, 7. The other absent fields become 0.
        EXPECT_EQ(f.currentLot, version >= 80 ? 4u : 3u);
        EXPECT_EQ(f.vacationLot, version >= 85 ? 5u : 0u);
        EXPECT_EQ(f.word6, 6u);
        EXPECT_EQ(f.funds, 7u);
        EXPECT_EQ(f.word8, 8u);
        EXPECT_EQ(f.word9, 9u);
        EXPECT_EQ(f.members, (std::vector<std::uint32_t>{100, 101}));
        EXPECT_EQ(f.trailer1, version > 74 ? 11u : 0u);
        EXPECT_EQ(f.trailer2, version > 78 ? 12u : 0u);
        EXPECT_EQ(f.lastSavedFunds, version >= 81 ? 13u : 7u);
        EXPECT_EQ(f.bytesLeft, 0u);
    }
}

TEST(Family, WrittenRecordsReadBackAndTrailingBytesAreCounted) {
    Family f = ts2::fami::readFamily(familyRecord(79).span());
    const auto written = ts2::fami::writeFamily(f);
    // Fourteen fixed words make 56 bytes, and each of the two members adds 4. The defaults filled
    // in for version 79 are stored as real values from here on.
    EXPECT_EQ(written.size(), 56u + 4 * 2);
    const Family back = ts2::fami::readFamily(written);
    EXPECT_EQ(back.version, 85u);
    EXPECT_EQ(back.currentLot, 3u);
    EXPECT_EQ(back.lastSavedFunds, 7u);
    EXPECT_EQ(back.members, f.members);
    EXPECT_EQ(back.bytesLeft, 0u);
    EXPECT_EQ(ts2::fami::writeFamily(back), written);

    const auto exact = familyRecord(85);
    EXPECT_EQ(ts2::fami::writeFamily(ts2::fami::readFamily(exact.span())), exact.bytes);

    auto newer = familyRecord(86);
    newer.u32(0);
    EXPECT_EQ(ts2::fami::readFamily(newer.span()).bytesLeft, 4u);
}

TEST(Family, Failures) {
    auto bad = familyRecord(85);
    bad.bytes[0] = std::byte{0};
    EXPECT_EQ(errorOf([&] { ts2::fami::readFamily(bad.span()); }), "fami: bad magic");
    EXPECT_EQ(errorOf([] { ts2::fami::readFamily(familyRecord(6).span()); }), "fami: version too old");
    EXPECT_EQ(ts2::fami::readFamily(familyRecord(85, 32768).span()).members.size(), 32768u);
    // The count is refused before any member is read: no member bytes follow it here.
    auto many = ByteBuilder{}.u32(0x46414D49).u32(85).zeros(32).u32(32769);
    EXPECT_EQ(errorOf([&] { ts2::fami::readFamily(many.span()); }), "fami: too many members");
    auto cut = familyRecord(85);
    cut.bytes.pop_back();
    EXPECT_EQ(errorOf([&] { ts2::fami::readFamily(cut.span()); }), "BinaryReader: unexpected end of data");
    // A count within the limit gets past the cap, so here it is the reader that fails, after the
    // two members present.
    auto shortMembers = ByteBuilder{}.u32(0x46414D49).u32(85).zeros(32).u32(100).zeros(8);
    EXPECT_EQ(errorOf([&] { ts2::fami::readFamily(shortMembers.span()); }), "BinaryReader: unexpected end of data");
}

TEST(Family, HomeLotZeroOrNegativeMeansNone) {
    Family f;
    // The lot is unsigned, but 0xFFFFFFFF counts as -1 here and so as no home.
    f.homeLot = 0xFFFFFFFF;
    EXPECT_FALSE(f.hasHome());
    f.homeLot = 0;
    EXPECT_FALSE(f.hasHome());
    f.homeLot = 12;
    EXPECT_TRUE(f.hasHome());
}

} // namespace
