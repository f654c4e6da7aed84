// Roofs, the neighbor remap and the weather record.
#include "formats/neighbor_remap.hpp"
#include "formats/roofs.hpp"
#include "formats/weather.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

using namespace ts2::lotrecords;
using ts2::test::ByteBuilder;
using ts2::test::errorOf;

namespace {

// Builds 64 zero bytes, the type, version and count, then the entries. An entry has nine 4-byte
// fields in version 1 (36 bytes), ten in version 2 (40) and eleven in version 3 (44). Ids start at
// 10, so the second entry has id 11.
ByteBuilder roofsRecord(std::uint32_t version, std::uint32_t count) {
    ByteBuilder b;
    b.zeros(64).u32(kRoofsType).u32(version).u32(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        b.u32(10 + i).f32(1).f32(2).i32(-1).f32(3).f32(4).u32(6).u32(7).u32(8);
        if (version >= 2) b.f32(0.5f);
        if (version >= 3) b.u32(24);
    }
    return b;
}

TEST(Roofs, EveryVersionReadsItsFields) {
    for (std::uint32_t version : {1u, 2u, 3u}) {
        SCOPED_TRACE(version);
        auto b = roofsRecord(version, 2);
        b.u8(0); // left over, ignored
        const auto roofs = readRoofs(b.span());
        ASSERT_EQ(roofs.size(), 2u);
        const Roof& r = roofs[1];
        EXPECT_EQ(r.id, 11u);
        EXPECT_EQ(r.x1, 1.0f);
        EXPECT_EQ(r.y2, 4.0f);
        EXPECT_EQ(r.level, -1);
        EXPECT_EQ(r.value6, 6u);
        EXPECT_EQ(r.kind, 7u);
        EXPECT_EQ(r.pattern, 8u);
        EXPECT_EQ(r.slope, version >= 2 ? 0.5f : 0.0f);
        EXPECT_EQ(r.style, version >= 3 ? 24u : 0u);
    }
}

TEST(Roofs, Failures) {
    EXPECT_EQ(errorOf([] { readRoofs(roofsRecord(4, 0).span()); }), "roofs: version 4 not supported");
    EXPECT_EQ(errorOf([] { readRoofs(roofsRecord(0, 0).span()); }), "roofs: version 0 not supported");
    EXPECT_EQ(errorOf([] { readRoofs(roofsRecord(0xFFFFFFFF, 0).span()); }), "roofs: version 4294967295 not supported");
    // 80 bytes hold two roofs of version 1 but not of version 3.
    auto v1 = ByteBuilder{}.zeros(64).u32(0).u32(1).u32(2).zeros(80);
    // Two entries take 2 × 36 = 72 bytes here and the last 8 are ignored; in version 3 they would
    // need 2 × 44 = 88.
    EXPECT_EQ(readRoofs(v1.span()).size(), 2u);
    auto v3 = ByteBuilder{}.zeros(64).u32(0).u32(3).u32(2).zeros(80);
    EXPECT_EQ(errorOf([&] { readRoofs(v3.span()); }), "roofs: too many entries");
    EXPECT_EQ(errorOf([] { readRoofs(ByteBuilder{}.zeros(70).span()); }), "BinaryReader: unexpected end of data");
}

TEST(NeighborRemap, KeepsOnlyThePairs) {
    ByteBuilder v2;
    // After the version come lists that each start with a count. An entry of the first list takes
    // 8 bytes, one of the third takes 4, so its count of 2 covers 8 bytes. The lists ahead of the
    // pairs must be stepped over by their exact size, or the pair count is read from the wrong
    // place.
    v2.u32(2).u32(1).zeros(8).u32(0).u32(2).zeros(8).u32(0).u32(1).zeros(8);
    v2.u32(3).u32(7).u32(70).u32(8).u32(80).u32(7).u32(71); // pairs: 7 twice
    v2.u32(1).zeros(8).u8(0xEE);                            // list G and a byte left over
    const auto m = readNeighborRemap(v2.span());
    EXPECT_EQ(m.version, 2);
    // Three pairs give two keys, because the later 7 → 71 replaces 7 → 70.
    EXPECT_EQ(m.remap.size(), 2u);
    EXPECT_EQ(m.remap.at(7), 71);
    EXPECT_EQ(m.remap.at(8), 80);

    EXPECT_TRUE(readNeighborRemap(ByteBuilder{}.u32(0).u32(99).span()).remap.empty());
    // In version 1 the closing words 1, 5 and 6 look like a count and a pair but do not reach the
    // remap.
    const auto v1 = readNeighborRemap(ByteBuilder{}.u32(1).u32(1).zeros(8).u32(1).u32(5).u32(6).span());
    EXPECT_EQ(v1.version, 1);
    EXPECT_TRUE(v1.remap.empty());

    // The third list claims 5 entries of 4 bytes, 20 in all, and only 16 bytes follow.
    auto badC = ByteBuilder{}.u32(2).u32(0).u32(0).u32(5).zeros(16);
    EXPECT_EQ(errorOf([&] { readNeighborRemap(badC.span()); }), "BinaryReader: bad count 5");
    EXPECT_EQ(errorOf([] { readNeighborRemap(ByteBuilder{}.u32(2).u32(0).span()); }),
              "BinaryReader: unexpected end of data");
}

TEST(Weather, VersionsAndDefaults) {
    const std::array<std::uint32_t, 11> defaults{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ts2::ngbh::readWeather(ByteBuilder{}.u32(0).span()).values, defaults);

    ByteBuilder v1;
    v1.u32(1);
    for (int i = 0; i < 10; ++i) v1.u32(100 + i);
    const auto w1 = ts2::ngbh::readWeather(v1.span());
    EXPECT_EQ(w1.values[0], 100u);
    EXPECT_EQ(w1.values[9], 109u);
    EXPECT_EQ(w1.values[10], 0u);

    ByteBuilder v3;
    // Version 3 puts a string with a 32-bit length ahead of the values; it must be skipped for
    // values[0] to be 200.
    v3.u32(3).u32(3).raw("abc");
    for (int i = 0; i < 11; ++i) v3.u32(200 + i);
    const auto w3 = ts2::ngbh::readWeather(v3.span());
    EXPECT_EQ(w3.values[0], 200u);
    EXPECT_EQ(w3.values[10], 210u);

    EXPECT_EQ(errorOf([] { ts2::ngbh::readWeather(ByteBuilder{}.u32(3).u32(100).zeros(50).span()); }),
              "BinaryReader: unexpected end of data");
    // 40 bytes are ten words, enough for version 1 but not for version 2.
    EXPECT_EQ(errorOf([] { ts2::ngbh::readWeather(ByteBuilder{}.u32(2).zeros(40).span()); }),
              "BinaryReader: unexpected end of data");
}

} // namespace
