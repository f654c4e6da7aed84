// Family ties, the DNA index, the next neighbor id, the routing aggregate and word groups.
#include "formats/dna_index.hpp"
#include "formats/family_ties.hpp"
#include "formats/routing_aggregate.hpp"
#include "formats/word_groups.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::test::ByteBuilder;
using ts2::test::errorOf;
namespace famt = ts2::famt;

// Reading accepts a version other than 1 and counts leftover bytes instead of failing on them.
// Writing puts out version 1 and drops that tail, so the result differs from the input in just
// those two respects.
TEST(FamilyTies, ReadsAnyVersionAndWritesVersionOne) {
    ByteBuilder b;
    b.u32(7).u32(2);
    // A Sim is a 16-bit id, a word and a tie count; each tie is a 32-bit type and a 16-bit id. The
    // id is signed, so 0xFFFF reads as -1.
    b.u16(0xFFFF).u32(1).u32(2).u32(2).u16(5).u32(4).u16(6);
    b.u16(5).u32(9).u32(0);
    b.u8(0xEE);
    const auto f = famt::readFamilyTies(b.span());
    EXPECT_EQ(f.version, 7u);
    EXPECT_EQ(f.bytesLeft, 1u);
    ASSERT_EQ(f.sims.size(), 2u);
    EXPECT_EQ(f.sims[0].simId, -1);
    EXPECT_EQ(f.sims[0].ties, (std::vector<famt::Tie>{{famt::TieType::Spouse, 5}, {famt::TieType::Child, 6}}));
    EXPECT_EQ(f.sims[1].simWord, 9u);

    const auto written = famt::writeFamilyTies(f);
    auto expected = b.bytes;
    // The version is little-endian, so its low byte alone turns 7 into 1.
    expected[0] = std::byte{1};
    expected.pop_back();
    EXPECT_EQ(written, expected);
    const auto back = famt::readFamilyTies(written);
    EXPECT_EQ(back.version, 1u);
    EXPECT_EQ(back.sims, f.sims);
    EXPECT_EQ(back.bytesLeft, 0u);

    EXPECT_EQ(famt::writeFamilyTies(famt::FamilyTies{}).size(), 8u);
}

TEST(FamilyTies, Limits) {
    famt::FamilyTies f;
    f.sims.resize(1);
    // 32768 ties is the most a Sim may have, for the writer and the reader alike; the emplace_back
    // below goes one past it.
    f.sims[0].ties.resize(32768, {famt::TieType::Sibling, 3});
    const auto bytes = famt::writeFamilyTies(f);
    EXPECT_EQ(famt::readFamilyTies(bytes).sims[0].ties.size(), 32768u);
    f.sims[0].ties.emplace_back();
    EXPECT_EQ(errorOf([&] { famt::writeFamilyTies(f); }), "FAMT: more ties than a family ties record can hold");
    // The first Sim still has too many ties, so the message shows that the writer checks the
    // number of Sims first.
    f.sims.resize(32769);
    EXPECT_EQ(errorOf([&] { famt::writeFamilyTies(f); }), "FAMT: more Sims than a family ties record can hold");

    ByteBuilder manySims;
    // Nothing follows the count, so the limit has to be applied before any Sim is read.
    manySims.u32(1).u32(32769);
    EXPECT_EQ(errorOf([&] { famt::readFamilyTies(manySims.span()); }), "famt: too many Sims");
    ByteBuilder manyTies;
    manyTies.u32(1).u32(1).u16(1).u32(1).u32(32769);
    EXPECT_EQ(errorOf([&] { famt::readFamilyTies(manyTies.span()); }), "famt: too many ties");
    ByteBuilder cut;
    // The tie has its type but not its id.
    cut.u32(1).u32(1).u16(1).u32(1).u32(1).u32(0);
    EXPECT_EQ(errorOf([&] { famt::readFamilyTies(cut.span()); }), "BinaryReader: unexpected end of data");
}

TEST(DnaIndex, AscendingInstancesOnly) {
    // 0x80000000 would be negative as a signed number and break the ascending order, so the
    // comparison has to be unsigned.
    const std::vector<std::uint32_t> instances{1, 5, 0x80000000};
    const auto bytes = ts2::ngbh::writeDnaIndex(instances);
    EXPECT_EQ(bytes.size(), 20u);
    EXPECT_EQ(ts2::ngbh::readDnaIndex(bytes), instances);

    ByteBuilder empty;
    empty.u32(1).u32(0);
    // An empty index is a valid result, distinct from the empty optional that marks refused bytes.
    EXPECT_EQ(ts2::ngbh::readDnaIndex(empty.span()), std::vector<std::uint32_t>{});
    ByteBuilder twice;
    twice.u32(1).u32(2).u32(5).u32(5);
    EXPECT_FALSE(ts2::ngbh::readDnaIndex(twice.span()));
    // Equal neighbours are refused on both sides: the reader returns nothing, while the writer
    // throws.
    EXPECT_EQ(errorOf([] { ts2::ngbh::writeDnaIndex({5, 5}); }), "DNA index: instances not in ascending order");
    ByteBuilder v2;
    v2.u32(2).u32(0);
    EXPECT_FALSE(ts2::ngbh::readDnaIndex(v2.span()));
    ByteBuilder bigCount;
    bigCount.u32(1).u32(3).u32(1).u32(2);
    EXPECT_FALSE(ts2::ngbh::readDnaIndex(bigCount.span()));
    auto over = bytes;
    over.push_back(std::byte{0});
    EXPECT_FALSE(ts2::ngbh::readDnaIndex(over));
}

TEST(NextNeighborId, FourteenBytesExactly) {
    const auto bytes = ts2::ngbh::writeNextNeighborId(0x1234);
    ASSERT_EQ(bytes.size(), 14u);
    EXPECT_EQ(ts2::ngbh::readNextNeighborId(bytes), 0x1234);
    auto longer = bytes;
    longer.push_back(std::byte{0});
    EXPECT_FALSE(ts2::ngbh::readNextNeighborId(longer));
    // The words at offsets 0, 4 and 8 must hold their expected values; changing the first byte of
    // one of them is enough for a refusal.
    for (std::size_t at : {0u, 4u, 8u}) {
        auto edited = bytes;
        edited[at] = std::byte{202};
        EXPECT_FALSE(ts2::ngbh::readNextNeighborId(edited)) << at;
    }
}

TEST(RoutingAggregate, EmptyRecordAndTail) {
    ts2::lotrecords::RoutingAggregate a;
    const auto empty = ts2::lotrecords::writeRoutingAggregate(a);
    // The size is 64 zero bytes, two words, a length byte with 25 characters, and 20 bytes of
    // empty fields.
    ASSERT_EQ(empty.size(), 118u);
    ByteBuilder expected;
    expected.zeros(64).u32(0xBC66BAEC).u32(6).u8(25).raw("cTSRoutingObjectAggregate").zeros(20);
    EXPECT_EQ(empty, expected.bytes);

    a.tailFlag = 1;
    a.tailBytes = {std::byte{1}, std::byte{2}, std::byte{3}};
    EXPECT_EQ(ts2::lotrecords::writeRoutingAggregate(a).size(), 121u);
    a.quad = std::array<std::int16_t, 4>{-1, 2, 3, 4};
    a.cells = {7, -7};
    const auto full = ts2::lotrecords::writeRoutingAggregate(a);
    // Four 16-bit values add 8 bytes and two 16-bit cells add 4, on top of the 3 tail bytes.
    EXPECT_EQ(full.size(), 121u + 8 + 4);
    EXPECT_EQ(full[106], std::byte{1});    // has quad
    EXPECT_EQ(full[110], std::byte{0xFF}); // quad[0] low byte

    // The tail flag and the tail bytes must agree: 1 needs bytes, 0 must have none, and 2 is no
    // valid flag. The writer throws rather than write a record that contradicts itself.
    for (auto [flag, tail] : {std::pair{2u, false}, std::pair{0u, true}, std::pair{1u, false}}) {
        ts2::lotrecords::RoutingAggregate bad;
        bad.tailFlag = flag;
        if (tail) bad.tailBytes = {std::byte{1}};
        EXPECT_EQ(errorOf([&] { ts2::lotrecords::writeRoutingAggregate(bad); }),
                  "routing aggregate: objects that cannot be written");
    }
}

// The words count up from 0 and their number is independent of the group count, so a test can
// write too many or too few.
ByteBuilder wordGroups(std::uint32_t kind, std::uint32_t groups, std::uint32_t words) {
    ByteBuilder b;
    b.zeros(64).u32(kind).u32(1).u32(groups);
    for (std::uint32_t i = 0; i < words; ++i) b.u32(i);
    return b;
}

TEST(WordGroups, StoredFormOnly) {
    // The kind fixes the group width: this one has 9 words to a group, the one below 4, so two
    // groups need exactly 8 words.
    const auto nine = ts2::lotrecords::readWordGroups(wordGroups(0x0C900FDB, 1, 9).span());
    ASSERT_TRUE(nine);
    EXPECT_EQ(nine->words.size(), 9u);
    EXPECT_EQ(nine->width(), 9u);
    const auto four = ts2::lotrecords::readWordGroups(wordGroups(0x916DA14D, 2, 8).span());
    ASSERT_TRUE(four);
    EXPECT_EQ(four->words[7], 7u);

    EXPECT_FALSE(ts2::lotrecords::readWordGroups(wordGroups(0x916DA14D, 2, 9).span()));
    EXPECT_FALSE(ts2::lotrecords::readWordGroups(wordGroups(0x916DA14D, 2, 7).span()));
    EXPECT_FALSE(ts2::lotrecords::readWordGroups(wordGroups(0x12345678, 0, 0).span()));
    auto nonzero = wordGroups(0x916DA14D, 0, 0);
    nonzero.bytes[63] = std::byte{1};
    EXPECT_FALSE(ts2::lotrecords::readWordGroups(nonzero.span()));
    auto v2 = wordGroups(0x916DA14D, 0, 0);
    // Offset 68 is the word after the kind, which must be 1.
    v2.bytes[68] = std::byte{2};
    EXPECT_FALSE(ts2::lotrecords::readWordGroups(v2.span()));
    // The group count is far beyond the four words present. Multiplied in 32 bits it would wrap,
    // and it still has to be refused.
    EXPECT_FALSE(ts2::lotrecords::readWordGroups(wordGroups(0x916DA14D, 0xFFFFFFFF, 4).span()));
}

} // namespace
