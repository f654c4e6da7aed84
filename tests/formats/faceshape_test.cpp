/*
 * Checks that face shapes survive writing and reading, and that damaged or oversized ones are
 * refused. In the file, lists hold 16-bit indices into one shared pool of points, and two
 * successive indices form a pair. The tests on writing look at the pool count in the raw bytes to
 * see which points were merged, while those on reading start from shapeFile, whose fixed layout
 * lets the failure cases damage a field by its byte offset.
 */
#include "formats/faceshape.hpp"

#include "formats/binary_reader.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace ts2::faceshape;
using ts2::test::ByteBuilder;

namespace {

void expectError(std::span<const std::byte> bytes, const std::string& message) {
    try {
        readFaceShape(bytes);
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// A file with the given lists over a pool of points (i, i + 0.5, -i).
ByteBuilder shapeFile(std::uint32_t version, const std::vector<std::pair<std::array<int, 3>, std::vector<int>>>& lists,
                      int points) {
    ByteBuilder b;
    b.u32(version).u32(static_cast<std::uint32_t>(lists.size()));
    // All keys come before the pool and all index lists after it, so a key and its indices belong
    // together only by position.
    for (const auto& [key, idx] : lists) b.u8(key[0]).u8(key[1]).u8(key[2]).u8(0);
    b.u32(0x6B657965).u16(points);
    for (int i = 0; i < points; ++i) b.f32(float(i)).f32(float(i) + 0.5f).f32(float(-i));
    b.u32(0x6D737472);
    for (const auto& [key, idx] : lists) {
        b.u16(static_cast<std::uint32_t>(idx.size()));
        for (int i : idx) b.u16(i);
    }
    b.u32(0x64617461);
    return b;
}

} // namespace

TEST(FaceShape, WriteAndReadBack) {
    FaceShape s;
    s.lists.push_back({{1, 2, 3}, {{{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f}}, {{1, 2, 3}, {0.1f, 0.2f}}}});
    s.lists.push_back({{5, 0, 9}, {{{0.1f, 0.2f, 0.3f}, {7, 8}}}});
    const auto bytes = writeFaceShape(s);
    const FaceShape back = readFaceShape(bytes);
    EXPECT_EQ(back.version, 5u);
    ASSERT_EQ(back.lists.size(), 2u);
    for (std::size_t l = 0; l < 2; ++l) {
        EXPECT_EQ(back.lists[l].key, s.lists[l].key);
        ASSERT_EQ(back.lists[l].pairs.size(), s.lists[l].pairs.size());
        for (std::size_t p = 0; p < s.lists[l].pairs.size(); ++p) {
            // Nearby points share one pool slot, so a coordinate may come back as its neighbour's;
            // hence a tolerance instead of equality.
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(back.lists[l].pairs[p].first[i], s.lists[l].pairs[p].first[i], 1e-4);
            for (int i = 0; i < 2; ++i)
                EXPECT_NEAR(back.lists[l].pairs[p].second[i], s.lists[l].pairs[p].second[i], 1e-4);
        }
    }
    ASSERT_NE(back.findPoint(5, 0, 9), nullptr);
    EXPECT_EQ(back.findPoint(5, 0, 9)->pairs.size(), 1u);
    EXPECT_EQ(back.findPoint(5, 0, 8), nullptr);
    // (0.1, 0.2, 0.3) is pooled once; (0.1, 0.2) as (0.1, 0.2, 0) is another point.
    auto r = ts2::readerOf(bytes);
    // Skips the version, the list count, two four-byte keys and the pool's tag. The first list
    // needs four points and the second adds only (7, 8, 0), which makes five.
    r.skip(4 + 4 + 8 + 4);
    EXPECT_EQ(r.readU16(), 5u);
}

TEST(FaceShape, NearbyPointsShareThePool) {
    // Both second points are (0, 0), stored as one pool point. The first points differ by delta on
    // each axis: 0.00005 merges them for 2 in total, 0.0002 keeps them apart for 3.
    for (auto [delta, expected] : {std::pair{0.00005f, 2u}, std::pair{0.0002f, 3u}}) {
        FaceShape s;
        s.lists.push_back({{0, 0, 0}, {{{1, 2, 3}, {0, 0}}, {{1 + delta, 2 + delta, 3 + delta}, {0, 0}}}});
        const auto bytes = writeFaceShape(s);
        auto r = ts2::readerOf(bytes);
        r.skip(4 + 4 + 4 + 4);
        EXPECT_EQ(r.readU16(), expected) << delta;
    }
    // Large coordinates take the slow road and still match.
    FaceShape big;
    // Near 500 adjacent floats are about 0.00003 apart, so these two x values differ by a single
    // step and must still merge.
    big.lists.push_back({{0, 0, 0}, {{{500, 2, 3}, {500, 2}}, {{500.00003f, 2, 3}, {500, 2}}}});
    const auto bigBytes = writeFaceShape(big);
    auto r = ts2::readerOf(bigBytes);
    r.skip(16);
    EXPECT_EQ(r.readU16(), 2u);
}

TEST(FaceShape, OldVersionsAndOddCounts) {
    const std::vector<std::pair<std::array<int, 3>, std::vector<int>>> lists = {
        {{4, 1, 15}, {0, 1}}, {{5, 2, 2}, {1, 2}}, {{7, 7, 7}, {0, 1, 2, 3, 3}}};
    const FaceShape v3 = readFaceShape(shapeFile(3, lists, 4).span());
    // Version 3 drops the list with key (4, 1, 15), so lists[0] is the one with key (5, 2, 2). Its
    // second point is pool point 2 as usual, but its first is zeroed, where version 5 gives point
    // 1. Five indices make two pairs, with the last left over.
    ASSERT_EQ(v3.lists.size(), 2u);
    EXPECT_EQ(v3.lists[0].pairs[0].first, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(v3.lists[0].pairs[0].second, (std::array<float, 2>{2, 2.5f}));
    EXPECT_EQ(v3.lists[1].pairs.size(), 2u);
    const FaceShape v5 = readFaceShape(shapeFile(5, lists, 4).span());
    ASSERT_EQ(v5.lists.size(), 3u);
    EXPECT_EQ(v5.lists[1].pairs[0].first, (std::array<float, 3>{1, 1.5f, -1}));
    // The fifth index is checked even though no pair uses it.
    expectError(shapeFile(5, {{{7, 7, 7}, {0, 1, 2, 3, 4}}}, 4).span(), "face shape: point past the pool");
}

TEST(FaceShape, Failures) {
    expectError(shapeFile(2, {}, 0).span(), "face shape: version 2 not read");
    expectError(shapeFile(6, {}, 0).span(), "face shape: version 6 not read");
    auto noPool = shapeFile(5, {}, 0);
    // With no lists, the pool tag starts at byte 8, the point count at 12 and the points at 14.
    // One point takes 12 bytes, which puts the next tag at 26.
    noPool.bytes[8] = std::byte{0};
    expectError(noPool.span(), "face shape: no point pool");
    auto nan = shapeFile(5, {}, 1);
    const float n = std::nanf("");
    std::memcpy(&nan.bytes[14], &n, 4);
    expectError(nan.span(), "face shape: a point that isn't a number");
    auto noLists = shapeFile(5, {}, 1);
    noLists.bytes[26] = std::byte{0};
    expectError(noLists.span(), "face shape: no point lists");
    auto noData = shapeFile(5, {}, 0);
    noData.bytes.back() = std::byte{0};
    expectError(noData.span(), "face shape: no data tag");
    expectError(ByteBuilder{}.u32(5).u32(100).span(), "BinaryReader: bad count 100");
    expectError(ByteBuilder{}.u32(5).u32(0).u32(0x6B657965).u16(3).span(), "BinaryReader: bad count 3");

    FaceShape tooMany;
    // 0x8000 pairs need 65536 indices, one more than a 16-bit count can hold. The points are all
    // equal, so the pool isn't what overflows.
    tooMany.lists.push_back({{0, 0, 0}, std::vector<PointPair>(0x8000)});
    EXPECT_THROW(writeFaceShape(tooMany), std::runtime_error);
    FaceShape distinct;
    distinct.lists.resize(3);
    // Three lists of 32767 pairs keep each index count at 65534, which fits. The grid steps of
    // 0.01 and 0.005 are too wide for merging, so 196602 distinct points overflow the pool
    // instead.
    for (int i = 0; i < 0x7FFF * 3; ++i) {
        const float x = float(i % 1000) * 0.01f, y = float(i / 1000) * 0.01f;
        distinct.lists[i / 0x7FFF].pairs.push_back({{x, y, 0}, {x, y + 0.005f}});
    }
    try {
        writeFaceShape(distinct);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "face shape: too many distinct points to write");
    }
}
