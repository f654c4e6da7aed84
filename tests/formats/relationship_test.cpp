/*
 * Builds small relationship records byte by byte and checks the tolerant reader, the exact reader
 * and the writer against them. The same bytes go through both readers, since the tolerant one
 * reports leftover bytes while the exact one gives no value. Whatever the exact reader accepts
 * must come back from the writer byte for byte.
 */
#include "formats/relationship.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::test::ByteBuilder;
using ts2::test::errorOf;

// Value i is i - 3, so the first is -3 and a reader that loses the sign is caught.
ByteBuilder relationship(std::uint32_t version, std::uint32_t count, std::size_t extra = 0) {
    ByteBuilder b;
    b.u32(version).u32(count);
    for (std::uint32_t i = 0; i < count; ++i) b.i32(static_cast<std::int32_t>(i) - 3);
    b.zeros(extra);
    return b;
}

TEST(Relationship, TolerantReaderTakesBothVersionsAndCountsWhatIsLeft) {
    struct Case {
        std::uint32_t version, count;
        std::size_t extra;
        bool exact;
    };
    // The case {3, 2, 0} leaves nothing unread and still is not exact, so the version alone can
    // rule a record out. 256 values is the largest count accepted.
    for (Case c : {Case{2, 0, 0, true}, Case{2, 5, 0, true}, Case{2, 256, 0, true}, Case{3, 256, 4, false},
                   Case{2, 5, 2, false}, Case{3, 2, 0, false}}) {
        const auto b = relationship(c.version, c.count, c.extra);
        const auto rel = ts2::srel::readRelationship(b.span());
        EXPECT_EQ(rel.version, c.version);
        ASSERT_EQ(rel.values.size(), c.count);
        if (c.count) {
            EXPECT_EQ(rel.values[0], -3);
        }
        EXPECT_EQ(rel.bytesLeft, c.extra);
        const auto exact = ts2::srel::readExactRelationship(b.span());
        EXPECT_EQ(exact.has_value(), c.exact) << c.version << " " << c.count << " " << c.extra;
        if (exact) {
            EXPECT_EQ(*exact, rel.values);
            EXPECT_EQ(ts2::srel::writeRelationship(*exact), b.bytes);
        }
    }
}

TEST(Relationship, Failures) {
    EXPECT_EQ(errorOf([] { ts2::srel::readRelationship(relationship(2, 257).span()); }), "srel: too many values");
    EXPECT_FALSE(ts2::srel::readExactRelationship(relationship(2, 257).span()));
    // The version is reported as a signed number, so 0xFFFFFFFF appears as -1.
    EXPECT_EQ(errorOf([] { ts2::srel::readRelationship(relationship(0xFFFFFFFF, 0).span()); }),
              "srel: unsupported version -1");
    EXPECT_EQ(errorOf([] { ts2::srel::readRelationship(relationship(1, 0).span()); }), "srel: unsupported version 1");
    auto cut = relationship(2, 3);
    // Three values take 8 + 3 * 4 = 20 bytes; with 19 left the last value is incomplete.
    cut.bytes.pop_back();
    EXPECT_EQ(errorOf([&] { ts2::srel::readRelationship(cut.span()); }), "BinaryReader: unexpected end of data");
    EXPECT_FALSE(ts2::srel::readExactRelationship(cut.span()));
    EXPECT_FALSE(ts2::srel::readExactRelationship(std::span<const std::byte>{}));
    const std::vector<std::int32_t> tooMany(257);
    EXPECT_EQ(errorOf([&] { ts2::srel::writeRelationship(tooMany); }), "srel: too many values to write");
}

} // namespace
