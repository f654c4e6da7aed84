/*
 * Checks two things: reading the neighborhood id record across its versions, and the small append
 * functions used for writing records. idRecord writes the fields a given version has, and the
 * tests compare what readNeighborhoodId returns with those values, or with the defaults and
 * derived values used when a field is absent. The writer test compares its bytes with ones made by
 * ByteBuilder.
 */
#include "formats/neighborhood_id.hpp"
#include "formats/record_writer.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

using ts2::test::ByteBuilder;
using ts2::test::errorOf;

namespace {

// A record of the given version holding every field that version has.
ByteBuilder idRecord(std::uint32_t version, std::uint32_t kind) {
    ByteBuilder b;
    b.u32(version);
    // Versions 0 and 1 start with an extra text that the reader has to pass over; the name it
    // returns is the second one.
    if (version < 2) b.str32("Old Name");
    b.str32("Pleasantview").u32(7);
    if (version > 3) b.u32(kind);
    if (version > 4) b.str32("second");
    if (version >= 6) b.u32(5);
    if (version > 6) b.u32(66);
    if (version >= 8) b.u32(88);
    if (version > 8) b.u32(99);
    if (version > 9) b.u8(0xFF).u8(3).u8(0).u8(2);
    return b;
}

TEST(NeighborhoodId, EveryVersionReadsItsFieldsAndDefaults) {
    // Versions 4 to 10 add one item each. 11 and 12 add nothing here and must read like 10.
    for (std::uint32_t version = 0; version <= 12; ++version) {
        SCOPED_TRACE(version);
        // Kind 4 derives 0 for both night and kindCode, so versions lacking those fields can be
        // expected to give 0.
        auto b = idRecord(version, 4);
        b.u32(0xDEADBEEF); // trailing bytes are ignored
        const auto n = ts2::nhoodid::readNeighborhoodId(b.span());
        EXPECT_EQ(n.version, version);
        EXPECT_EQ(n.name, "Pleasantview");
        EXPECT_EQ(n.id, 7u);
        EXPECT_EQ(n.kind, version > 3 ? 4u : 0u);
        EXPECT_EQ(n.secondText, version > 4 ? "second" : "");
        EXPECT_EQ(n.night, version >= 6 ? 5u : 0u);
        EXPECT_EQ(n.addedInVersion7, version > 6 ? 66u : 0u);
        EXPECT_EQ(n.kindCode, version >= 8 ? 88u : 0u);
        EXPECT_EQ(n.addedInVersion9, version > 8 ? 99u : 0u);
        // The four bytes are signed, so 0xFF reads as -1. Without them the quadrants get 1, 2, 3,
        // 0.
        const std::array<std::int32_t, 4> seasons =
            version > 9 ? std::array<std::int32_t, 4>{-1, 3, 0, 2} : std::array<std::int32_t, 4>{1, 2, 3, 0};
        EXPECT_EQ(n.quadrantSeasons, seasons);
    }
}

TEST(NeighborhoodId, OlderVersionsDeriveNightAndKindCodeFromKind) {
    struct Case {
        std::uint32_t kind, night, kindCode;
    };
    for (auto c : {Case{3, 1, 2}, Case{4, 0, 0}, Case{2, 0, 1}, Case{5, 0, 10}, Case{7, 0, 10}, Case{9, 0, 0}}) {
        SCOPED_TRACE(c.kind);
        // Version 5 is the last one that stores a kind but neither night nor kindCode, so both
        // have to be worked out. Kind 9 has no rule and gives 0.
        const auto n = ts2::nhoodid::readNeighborhoodId(idRecord(5, c.kind).span());
        EXPECT_EQ(n.night, c.night);
        EXPECT_EQ(n.kindCode, c.kindCode);
    }
}

TEST(NeighborhoodId, ShortDataAndBadTextCountsThrow) {
    auto b = idRecord(10, 1);
    b.bytes.pop_back();
    EXPECT_EQ(errorOf([&] { ts2::nhoodid::readNeighborhoodId(b.span()); }), "BinaryReader: unexpected end of data");
    ByteBuilder bad;
    // Version 3 has no leading old name, so 1000 is taken as the length of the name, with three
    // bytes left to fill it.
    bad.u32(3).u32(1000).raw("abc");
    EXPECT_EQ(errorOf([&] { ts2::nhoodid::readNeighborhoodId(bad.span()); }), "BinaryReader: bad count 1000");
    EXPECT_EQ(errorOf([&] { ts2::nhoodid::readNeighborhoodId({}); }), "BinaryReader: unexpected end of data");
}

TEST(RecordWriter, AppendsLowByteFirstAndRefusesWhatTheGameCannotCount) {
    std::vector<std::byte> out;
    EXPECT_EQ(ts2::appendU32(out, 0x46414D49), 0x46414D49u);
    ts2::appendU16(out, 0x1234);
    ts2::appendCountedText(out, "ab");
    // Seven bits go into each byte, lowest first, with the top bit set when more follow: 200 is 72
    // + 128 * 1, giving 0xC8 and then 1.
    ts2::appendVarLength(out, 200);
    const std::vector<std::byte> expected = ByteBuilder{}.raw("IMAF").u16(0x1234).str32("ab").u8(0xC8).u8(1).bytes;
    EXPECT_EQ(out, expected);
    // 2^31 - 1 is the largest count a signed 32-bit number can hold. The check takes just the
    // length, so no such list has to be built.
    EXPECT_EQ(errorOf([] { ts2::checkListLength(std::size_t(1) << 31); }), "a list is too long to write");
    EXPECT_EQ(errorOf([] { ts2::checkListLength((std::size_t(1) << 31) - 1); }), "no error");
}

} // namespace
