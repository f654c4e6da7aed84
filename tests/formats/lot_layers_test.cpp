/*
 * Checks the string map, fence post and wall layer records, mostly by writing data, reading it
 * back and comparing the bytes with a record built by hand. All three readers insist on the exact
 * class name but not on the type or version, and they compare the entry count with the bytes left
 * before they read entries. The string map is the one with extra rules: its reader accepts more
 * than its writer will put out.
 */
#include "formats/lot_layers.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

using namespace ts2::lotrecords;
using ts2::test::ByteBuilder;
using ts2::test::errorOf;

namespace {

// The default version 1 is the one the writers put out, so a record built here can be compared
// with theirs byte for byte.
ByteBuilder head(std::uint32_t type, std::string_view name, std::uint32_t version = 1) {
    ByteBuilder b;
    b.zeros(64).u32(type).u32(version).u8(static_cast<std::uint32_t>(name.size())).raw(name);
    return b;
}

TEST(StringMap, ReadsLaterEntriesOverEarlierOnes) {
    auto b = head(0, "cStringMap", 7); // another type and version are still read
    // An entry is a name, a 16-bit key and a 32-bit number. Key 4 comes twice, and "wood" replaces
    // "brick". "Brick" has a key of its own and stays, and the odd byte at the end is ignored.
    b.u32(3).str7("brick").u16(4).u32(2).str7("Brick").u16(9).u32(1).str7("wood").u16(4).u32(5).u8(0xAA);
    const StringMap m = readStringMap(b.span());
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m.at(4), (StringMapEntry{"wood", 5}));
    EXPECT_EQ(m.at(9), (StringMapEntry{"Brick", 1}));
}

TEST(StringMap, WritesInFoldedNameOrderAndRefusesCaseTwins) {
    // The map is ordered by key but written by name without regard to case, so "ab" with key 4
    // comes second.
    const StringMap m{{1, {"A", 1}}, {2, {"c", 2}}, {3, {"b", 3}}, {4, {"ab", 4}}};
    const auto written = writeStringMap(m);
    const auto expected = head(kStringMapType, "cStringMap")
                              .u32(4)
                              .str7("A")
                              .u16(1)
                              .u32(1)
                              .str7("ab")
                              .u16(4)
                              .u32(4)
                              .str7("b")
                              .u16(3)
                              .u32(3)
                              .str7("c")
                              .u16(2)
                              .u32(2);
    EXPECT_EQ(written, expected.bytes);
    EXPECT_EQ(readStringMap(written), m);

    const StringMap twins{{1, {"Brick", 1}}, {2, {"brick", 1}}};
    auto twinBytes = head(kStringMapType, "cStringMap").u32(2).str7("Brick").u16(1).u32(1).str7("brick").u16(2).u32(1);
    EXPECT_EQ(readStringMap(twinBytes.span()), twins);
    // The writer treats names that differ only in case as equal and throws, although the reader
    // has just accepted the same pair under two keys.
    EXPECT_EQ(errorOf([&] { writeStringMap(twins); }), "cStringMap: two entries with one name");

    const StringMap longName{{7, {std::string(200, 'x'), 3}}};
    const auto longBytes = writeStringMap(longName);
    // Byte 87 follows the 64 + 8 + 1 + 10 bytes of the header and the 4-byte count. A length of
    // 200 takes two bytes of seven bits each, low part first: 200 = 1 × 128 + 72, and 72 with the
    // high bit set is 0xC8.
    EXPECT_EQ(longBytes[87], std::byte{0xC8});
    EXPECT_EQ(longBytes[88], std::byte{0x01});
    EXPECT_EQ(readStringMap(longBytes), longName);
    EXPECT_EQ(writeStringMap({}), head(kStringMapType, "cStringMap").u32(0).bytes);
    EXPECT_TRUE(readStringMap(writeStringMap({})).empty());
}

TEST(StringMap, ReadFailures) {
    EXPECT_EQ(errorOf([] { readStringMap(head(0, "cStringMa").u32(0).span()); }), "cStringMap: unexpected class name");
    // The smallest entry has an empty name and takes 1 + 2 + 4 = 7 bytes, so two need 14.
    EXPECT_EQ(errorOf([] { readStringMap(head(0, "cStringMap").u32(2).zeros(13).span()); }),
              "cStringMap: too many entries");
    EXPECT_EQ(errorOf([] { readStringMap(head(0, "cStringMap").u32(1).u8(9).zeros(6).span()); }),
              "BinaryReader: unexpected end of data");
    // Seven bytes pass the count check, but a name of 2 leaves 4 bytes for a key and number that
    // need 6.
    EXPECT_EQ(errorOf([] { readStringMap(head(0, "cStringMap").u32(1).u8(2).zeros(6).span()); }),
              "BinaryReader: unexpected end of data");
    auto longLength = head(0, "cStringMap").u32(1).u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x80).zeros(4);
    EXPECT_EQ(errorOf([&] { readStringMap(longLength.span()); }), "BinaryReader: bad string length");
    EXPECT_EQ(errorOf([] { readStringMap(ByteBuilder{}.zeros(64).span()); }), "BinaryReader: unexpected end of data");
}

TEST(FencePostLayer, RoundTripsAndChecksItsCount) {
    const std::vector<FencePost> posts{{0, 1.0f, 2.0f, 77}, {-1, 3.5f, 4.0f, 0xFFFFFFFF}};
    const auto written = writeFencePostLayer(posts);
    // 15 is the length of the class name and 32 is two posts of 16 bytes.
    EXPECT_EQ(written.size(), 64u + 8 + 1 + 15 + 4 + 32);
    EXPECT_EQ(readFencePostLayer(written), posts);
    EXPECT_TRUE(readFencePostLayer(writeFencePostLayer({})).empty());
    // Three posts need 48 bytes and only 40 follow.
    EXPECT_EQ(errorOf([] { readFencePostLayer(head(0, "cFencePostLayer").u32(3).zeros(40).span()); }),
              "cFencePostLayer: too many posts");
    EXPECT_EQ(errorOf([] { readFencePostLayer(head(0, "cFencePostLayers").u32(0).span()); }),
              "cFencePostLayer: unexpected class name");
    // One post takes 16 of the 17 bytes; the last is ignored.
    EXPECT_EQ(readFencePostLayer(head(0, "cFencePostLayer").u32(1).zeros(17).span()).size(), 1u);
}

TEST(WallLayer, RoundTripsAndChecksItsHeader) {
    // An entry takes 12 bytes: two signed 32-bit numbers, then two unsigned 16-bit ones, here with
    // 0xFFFF as the largest.
    const std::vector<WallLayerEntry> entries{{5, 301, 0, 0xFFFF}, {9, 42, 601, 21600}};
    const auto written = writeWallLayer(entries);
    const auto expected =
        head(kWallLayerType, "cWallLayer").u32(2).i32(5).i32(301).u16(0).u16(0xFFFF).i32(9).i32(42).u16(601).u16(21600);
    EXPECT_EQ(written, expected.bytes);
    EXPECT_EQ(readWallLayer(written), entries);
    EXPECT_TRUE(readWallLayer(writeWallLayer({})).empty());
    EXPECT_EQ(readWallLayer(head(0x1234, "cWallLayer", 5).u32(0).span()).size(), 0u);
    EXPECT_EQ(errorOf([] { readWallLayer(head(0, "cWallLayers").u32(0).span()); }),
              "cWallLayer: unexpected class name");
    // 23 bytes are one short of two entries.
    EXPECT_EQ(errorOf([] { readWallLayer(head(0, "cWallLayer").u32(2).zeros(23).span()); }),
              "cWallLayer: too many entries");
    EXPECT_EQ(errorOf([] { readWallLayer(ByteBuilder{}.zeros(64).span()); }), "BinaryReader: unexpected end of data");
}

} // namespace
