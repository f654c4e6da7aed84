/*
 * Checks two readers over the same kind of Sim record. readSimDescription is tolerant: it takes
 * many data versions, throws on old or cut input and keeps whatever follows the guid as raw bytes.
 * readNeighbor accepts one exact form and returns an empty optional for the others tried here.
 * simRecord builds the input for both, and the round trip test feeds the output of writeNeighbor
 * to each reader and compares the results.
 */
#include "formats/sim_description.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

using ts2::test::ByteBuilder;
using ts2::test::errorOf;

namespace {

// The values count is not derived from the data versions, so a caller must pass the number that
// fits them or the words after it land in the wrong fields.
ByteBuilder simRecord(std::uint32_t version, std::uint32_t dataVersion, std::uint32_t dataVersion2,
                      std::size_t values) {
    ByteBuilder b;
    b.u32(version).u32(dataVersion);
    // The second version is present only when the first is positive as a signed number, so
    // 0x80000000 leaves it out just as 0 does.
    if (static_cast<std::int32_t>(dataVersion) > 0) b.u32(dataVersion2);
    for (std::size_t i = 0; i < values; ++i) b.u16(static_cast<std::uint32_t>(1000 + i));
    // The guid is followed by 17 bytes: two words, one byte and two more words.
    b.u16(0xEEEE).u32(0xABCD1234).u32(3).u32(0).u8(0).u32(5).u32(6);
    return b;
}

TEST(SimDescription, PersonDataCountFollowsTheDataVersion) {
    struct Case {
        std::uint32_t dataVersion;
        std::size_t count;
    };
    // The count rises in steps with the data version and stays at 231 from 54 up to the largest
    // signed value.
    for (auto c : {Case{1, 64}, Case{2, 64}, Case{3, 80}, Case{5, 80}, Case{23, 144}, Case{44, 200}, Case{46, 204},
                   Case{47, 204}, Case{48, 216}, Case{53, 230}, Case{54, 231}, Case{60, 231}, Case{0x7FFFFFFF, 231}}) {
        SCOPED_TRACE(c.dataVersion);
        EXPECT_EQ(ts2::sdsc::personDataCount(c.dataVersion), c.count);
        const auto b = simRecord(30, c.dataVersion, c.dataVersion, c.count);
        const auto d = ts2::sdsc::readSimDescription(b.span());
        ASSERT_EQ(d.personData.size(), c.count);
        // Values count up from 1000, so with 64 of them the last is 1063. A count that is off by
        // one would also shift 0xEEEE out of extraValue.
        EXPECT_EQ(d.personData.back(), static_cast<std::int16_t>(1000 + c.count - 1));
        EXPECT_EQ(d.extraValue, 0xEEEE);
        EXPECT_EQ(d.guid, 0xABCD1234u);
        EXPECT_EQ(d.rest.size(), 17u);
    }
}

TEST(SimDescription, AbsentPersonData) {
    // dataVersion 0 (or negative): no second version, no values; extraValue follows at once.
    for (std::uint32_t dv : {0u, 0x80000000u}) {
        const auto d = ts2::sdsc::readSimDescription(simRecord(100, dv, 0, 0).span());
        EXPECT_EQ(d.dataVersion2, 0u);
        EXPECT_TRUE(d.personData.empty());
        EXPECT_EQ(d.extraValue, 0xEEEE);
    }
    // A zero second version: no values either.
    const auto d = ts2::sdsc::readSimDescription(simRecord(100, 54, 0, 0).span());
    EXPECT_TRUE(d.personData.empty());
    EXPECT_EQ(d.guid, 0xABCD1234u);
}

TEST(SimDescription, Failures) {
    EXPECT_EQ(errorOf([] { ts2::sdsc::readSimDescription(simRecord(29, 54, 54, 231).span()); }),
              "sdsc: version too old");
    // Version 54 needs 231 values, 462 bytes, and only 100 are there.
    EXPECT_EQ(errorOf([] { ts2::sdsc::readSimDescription(ByteBuilder{}.u32(30).u32(54).u32(54).zeros(100).span()); }),
              "BinaryReader: unexpected end of data");
    // Without person data the extra value is read at once, and the guid is then missing.
    EXPECT_EQ(errorOf([] { ts2::sdsc::readSimDescription(ByteBuilder{}.u32(30).u32(0).u16(1).span()); }),
              "BinaryReader: unexpected end of data");
}

TEST(NeighborRecord, WrittenFormRoundTripsThroughBothReaders) {
    ts2::ngbh::NeighborRecord n;
    // The values run from -500 to 1110, so both signs and the position of each value are checked.
    for (std::size_t i = 0; i < n.personData.size(); ++i) n.personData[i] = static_cast<std::int16_t>(i * 7 - 500);
    n.extraValue = 9;
    n.guid = 0x12345678;
    n.tailWordA = 1;
    n.tailWordB = 2;
    // The size is 12 bytes of versions, 462 of values, 2 for extraValue, 4 for the guid and 17
    // after it. Each id in the list adds 4.
    EXPECT_EQ(ts2::ngbh::writeNeighbor(n).size(), 497u);
    n.idList = {4, 5, 6};
    const auto written = ts2::ngbh::writeNeighbor(n);
    EXPECT_EQ(written.size(), 497u + 12);

    const auto exact = ts2::ngbh::readNeighbor(written);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->personData, n.personData);
    EXPECT_EQ(exact->idList, n.idList);
    EXPECT_EQ(exact->tailWordB, 2u);
    EXPECT_EQ(ts2::ngbh::writeNeighbor(*exact), written);

    const auto tolerant = ts2::sdsc::readSimDescription(written);
    EXPECT_EQ(tolerant.version, 113u);
    // std::equal below takes no end for its second range, so the sizes must be known to match
    // first.
    ASSERT_EQ(tolerant.personData.size(), 231u);
    EXPECT_TRUE(std::equal(n.personData.begin(), n.personData.end(), tolerant.personData.begin()));
    EXPECT_EQ(tolerant.guid, n.guid);
    // Offset 480 is where the guid ends: 12 + 462 + 2 + 4.
    EXPECT_EQ(tolerant.rest, std::vector<std::byte>(written.begin() + 480, written.end()));
}

TEST(NeighborRecord, ExactReaderRefusesOtherForms) {
    const auto good = simRecord(113, 54, 54, 231);
    ASSERT_TRUE(ts2::ngbh::readNeighbor(good.span()));
    auto appended = good;
    appended.u8(0);
    EXPECT_FALSE(ts2::ngbh::readNeighbor(appended.span()));
    EXPECT_FALSE(ts2::ngbh::readNeighbor(simRecord(113, 53, 53, 230).span()));
    // The same bytes that the exact reader refuses are valid for the tolerant one, which reads 230
    // values for data version 53.
    EXPECT_EQ(ts2::sdsc::readSimDescription(simRecord(113, 53, 53, 230).span()).personData.size(), 230u);
    EXPECT_FALSE(ts2::ngbh::readNeighbor(simRecord(112, 54, 54, 231).span()));
    auto badList = good;
    badList.bytes[480] = std::byte{2}; // listVersion
    EXPECT_FALSE(ts2::ngbh::readNeighbor(badList.span()));
    auto bigCount = good;
    bigCount.bytes[484] = std::byte{9}; // more ids than bytes
    EXPECT_FALSE(ts2::ngbh::readNeighbor(bigCount.span()));
    auto nonZero = good;
    // With an empty id list, byte 488 follows the count directly and has to be zero.
    nonZero.bytes[488] = std::byte{1};
    EXPECT_FALSE(ts2::ngbh::readNeighbor(nonZero.span()));
    EXPECT_FALSE(ts2::ngbh::readNeighbor({}));
}

} // namespace
