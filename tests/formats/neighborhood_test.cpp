/*
 * Builds neighbourhood and inventory bytes by hand and checks what the readers and writers make of
 * them. The builders nest, record calling lists and lists calling token, and one version number
 * passes through all three to decide which fields exist. The tolerant reader takes many versions
 * and reports leftover bytes, while the exact reader returns empty for a version 202 record, a
 * byte too many or a byte too few. The round trip and refusal tests start from sample and change
 * one thing at a time.
 */
#include "formats/inventory_token.hpp"
#include "formats/neighborhood.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::test::ByteBuilder;
using ts2::test::errorOf;
namespace ngbh = ts2::ngbh;

// A token as a record of version v stores it.
ByteBuilder& token(ByteBuilder& b, std::uint32_t v, std::uint32_t guid, std::vector<std::int16_t> props) {
    // The optional fields sit between the flags and the property count, so a wrong threshold
    // shifts everything behind them. With one property, a version 179 token takes 4+2+4+2 = 12
    // bytes and a version 203 token takes 20.
    b.u32(guid).u16(0x0101);
    if (v > 193) b.u16(0x0202);
    if (v >= 180) b.u32(0x03030303);
    if (v > 202) b.u16(0x0404);
    b.u32(static_cast<std::uint32_t>(props.size()));
    for (auto p : props) b.u16(static_cast<std::uint16_t>(p));
    return b;
}

// An inventory lists block at version v: one counted token [7], one singular token [7].
ByteBuilder& lists(ByteBuilder& b, std::uint32_t v, std::uint32_t guid = 0x1000) {
    // From version 190 on the block opens with a version word of its own, which stays 190 even
    // inside a newer record.
    if (v >= 190) b.u32(190);
    b.u32(1);
    token(b, v, guid, {7});
    b.u32(1);
    // The singular token's guid is one above the counted one's, so a test can tell the two lists
    // apart: a block built with 0x2000 holds 0x2001 here.
    return token(b, v, guid + 1, {7});
}

// Each inventory gets its own guid range, so reading a block into the wrong map shows up as a
// wrong guid. The version tests follow the order of the fields, and moving one would shift the
// rest of the record.
ByteBuilder record(std::uint32_t v) {
    ByteBuilder b;
    b.u32(0x4E474248).u32(v).u32(11);
    if (v > 106) b.u32(12).u32(13);
    if (v >= 110) b.str32("Pleasantview");
    // Records before version 20 hold one 16-bit value instead of sixteen. They count up from 100,
    // so the first is 100 in both forms.
    for (int i = 0; i < (v < 20 ? 1 : 16); ++i) b.u16(100 + i);
    if (v > 101) {
        lists(b, v);
        b.u32(2).i32(5);
        lists(b, v, 0x2000);
        b.i32(-1);
        lists(b, v, 0x3000);
        b.u32(0);
        // 40000 is above 32767, so the key survives only if it is kept wider than a signed 16-bit
        // number. The tolerant reader keeps it and the exact reader refuses it.
        b.u32(1).i32(40000);
        lists(b, v, 0x4000);
    }
    if (v > 110) b.u8(0xEE);
    if (v >= 112) b.u32(0xFFFFFFFF);
    return b;
}

// The versions come in pairs around each threshold: 179/180 for the object link, 193/194 for the
// category and 202/203 for the skip mark. A field the version lacks must read as 0.
TEST(InventoryToken, FieldsByVersion) {
    struct Case {
        std::uint32_t version;
        std::uint16_t category;
        std::uint32_t link;
        std::uint16_t skip;
    };
    for (Case c :
         {Case{179, 0, 0, 0}, Case{180, 0, 0x03030303, 0}, Case{193, 0, 0x03030303, 0},
          Case{194, 0x0202, 0x03030303, 0}, Case{202, 0x0202, 0x03030303, 0}, Case{203, 0x0202, 0x03030303, 0x0404}}) {
        ByteBuilder b;
        token(b, c.version, 0xABCD, {-1, 2});
        auto r = ts2::readerOf(b.span());
        const auto t = ts2::xobj::readInventoryToken(r, c.version);
        // Nothing may be left over, which shows that the reader skipped or took exactly the
        // optional fields the version has.
        EXPECT_EQ(r.remaining(), 0u) << c.version;
        EXPECT_EQ(t.guid, 0xABCDu);
        EXPECT_EQ(t.flags, 0x0101);
        EXPECT_EQ(t.category, c.category) << c.version;
        EXPECT_EQ(t.objectLink, c.link) << c.version;
        EXPECT_EQ(t.skipMark, c.skip) << c.version;
        EXPECT_EQ(t.properties, (std::vector<std::int16_t>{-1, 2}));
    }
    // The token writer takes no version, and its output must match the version 216 form with all
    // optional fields present.
    ByteBuilder written;
    token(written, 216, 0xABCD, {-1, 2});
    auto r = ts2::readerOf(written.span());
    std::vector<std::byte> out;
    ts2::xobj::writeInventoryToken(out, ts2::xobj::readInventoryToken(r, 216));
    EXPECT_EQ(out, written.bytes);

    // Four bytes follow the count, enough for two properties, so a count of 3 must fail before any
    // list is filled. 0x80000000 is reported as a negative number because the count is treated as
    // signed.
    for (std::uint32_t count : {3u, 0x80000000u}) {
        ByteBuilder bad;
        bad.u32(1).u16(0).u32(count).u16(1).u16(2);
        auto br = ts2::readerOf(bad.span());
        EXPECT_EQ(errorOf([&] { ts2::xobj::readInventoryToken(br, 100); }),
                  count == 3 ? "BinaryReader: bad count 3" : "BinaryReader: bad count -2147483648");
    }
}

TEST(NeighborhoodRecord, EveryVersionReads) {
    for (std::uint32_t v : {19u, 20u, 101u, 102u, 106u, 107u, 110u, 111u, 112u, 180u, 190u, 194u, 203u, 210u}) {
        auto b = record(v);
        // Two bytes beyond the record are not an error for this reader; they must come back as
        // bytesLeft.
        b.u8(0).u8(0);
        const auto n = ngbh::readNeighborhood(b.span());
        EXPECT_EQ(n.version, v);
        EXPECT_EQ(n.bytesLeft, 2u) << v;
        EXPECT_EQ(n.shortValues.size(), v < 20 ? 1u : 16u);
        EXPECT_EQ(n.shortValues[0], 100);
        EXPECT_EQ(n.text, v >= 110 ? "Pleasantview" : "");
        if (v <= 101) {
            EXPECT_TRUE(n.inventory.firstTokens.empty());
            EXPECT_TRUE(n.lotInventories.empty());
            continue;
        }
        EXPECT_EQ(n.inventory.listsVersion, v >= 190 ? 190u : 0u);
        ASSERT_EQ(n.inventory.firstTokens.size(), 1u);
        // Counted tokens get their count and key; singular tokens stay as read.
        EXPECT_EQ(n.inventory.firstTokens[0].properties, (std::vector<std::int16_t>{7, 0}));
        EXPECT_EQ(n.inventory.secondTokens[0].properties, (std::vector<std::int16_t>{7}));
        ASSERT_EQ(n.lotInventories.size(), 2u);
        EXPECT_EQ(n.lotInventories.at(-1).firstTokens[0].guid, 0x3000u);
        EXPECT_EQ(n.lotInventories.at(5).secondTokens[0].guid, 0x2001u);
        EXPECT_TRUE(n.familyInventories.empty());
        EXPECT_EQ(n.neighborInventories.at(40000).firstTokens[0].guid, 0x4000u);
    }
}

TEST(NeighborhoodRecord, EmptyCountedTokenGetsCountOneAndLaterKeysReplace) {
    ByteBuilder b;
    // Version 150 has the two extra header words, the text and sixteen 16-bit values (the 32 zero
    // bytes), but neither a lists version nor an object link.
    b.u32(0x4E474248).u32(150).u32(0).u32(0).u32(0).str32("").zeros(32);
    b.u32(1);
    token(b, 150, 1, {});
    b.u32(0);
    // Both lot inventories use key 9. The map keeps one entry, holding the block read last, with
    // guid 0x20 instead of 0x10.
    b.u32(2).u32(9);
    lists(b, 150, 0x10);
    b.u32(9);
    lists(b, 150, 0x20);
    b.u32(0).u32(0).u8(0).u32(0);
    const auto n = ngbh::readNeighborhood(b.span());
    EXPECT_EQ(n.inventory.firstTokens[0].properties, (std::vector<std::int16_t>{1, 0}));
    ASSERT_EQ(n.lotInventories.size(), 1u);
    EXPECT_EQ(n.lotInventories.at(9).firstTokens[0].guid, 0x20u);
    EXPECT_EQ(n.bytesLeft, 0u);
}

TEST(NeighborhoodRecord, TolerantFailures) {
    auto withCount = [](std::uint32_t count) {
        ByteBuilder b;
        // At version 150 the count lands where the main inventory's first token list begins,
        // followed by 64 zero bytes.
        b.u32(0x4E474248).u32(150).u32(0).u32(0).u32(0).str32("").zeros(32).u32(count).zeros(64);
        return errorOf([&] { ngbh::readNeighborhood(b.span()); });
    };
    EXPECT_EQ(withCount(100001), "ngbh: bad count 100001");
    EXPECT_EQ(withCount(0x80000000), "ngbh: bad count -2147483648");
    // 100000 is the largest count accepted, so the failure comes later. An all-zero token takes 10
    // bytes here, so six fit in the 64 and the seventh runs out.
    EXPECT_EQ(withCount(100000), "BinaryReader: unexpected end of data");
    auto cut = record(203);
    cut.bytes.resize(cut.size() - 1);
    EXPECT_EQ(errorOf([&] { ngbh::readNeighborhood(cut.span()); }), "BinaryReader: unexpected end of data");
}

ngbh::ExactNeighborhood sample() {
    ngbh::ExactNeighborhood n;
    n.word0 = 1;
    n.word1 = 2;
    n.word2 = 3;
    n.text = "Strangetown";
    n.shortValues[15] = 0xBEEF;
    ts2::InventoryToken t{0x1234, 1, 2, 3, 4, {5, -6}};
    n.inventory.listsVersion = 190;
    n.inventory.firstTokens = {t};
    ts2::Inventory lot;
    lot.listsVersion = 190;
    lot.secondTokens = {t, t};
    n.lotInventories = {{5, lot}, {-1, lot}};
    // 32767 is the highest key that fits a signed 16-bit number, and its inventory has two empty
    // lists, so the round trip covers both edges.
    n.neighborInventories = {{32767, ts2::Inventory{190, {}, {}}}};
    n.lastByte = 7;
    n.lastWord = 0xCAFEBABE;
    return n;
}

TEST(NeighborhoodRecord, ExactRoundTrip) {
    const auto n = sample();
    const auto bytes = ngbh::writeNeighborhood(n);
    const auto back = ngbh::readExactNeighborhood(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, n);
    EXPECT_EQ(ngbh::writeNeighborhood(*back), bytes);

    // The tolerant reader reads the written form too.
    const auto tolerant = ngbh::readNeighborhood(bytes);
    EXPECT_EQ(tolerant.version, 203u);
    EXPECT_EQ(tolerant.bytesLeft, 0u);
    EXPECT_EQ(tolerant.lotInventories.at(-1).secondTokens.size(), 2u);

    // Key -1 stored as 0xFFFFFFFF reads; a byte over or short does not.
    auto over = bytes;
    over.push_back(std::byte{0});
    EXPECT_FALSE(ngbh::readExactNeighborhood(over));
    EXPECT_FALSE(ngbh::readExactNeighborhood(std::span(bytes).first(bytes.size() - 1)));
}

TEST(NeighborhoodRecord, ExactRefusals) {
    EXPECT_FALSE(ngbh::readExactNeighborhood(record(202).span()));
    EXPECT_FALSE(ngbh::readExactNeighborhood(record(203).span())); // neighbor key 40000
    auto n = sample();
    n.neighborInventories.clear();
    auto bytes = ngbh::writeNeighborhood(n);
    // Clears the first byte of the leading magic word, leaving the rest of the record intact.
    bytes[0] = std::byte{0};
    EXPECT_FALSE(ngbh::readExactNeighborhood(bytes));
    // A lists version other than 190.
    n.inventory.listsVersion = 191;
    bytes = ngbh::writeNeighborhood(n);
    EXPECT_TRUE(ngbh::readExactNeighborhood(bytes)); // written as 190 whatever it held
    auto edited = bytes;
    // Finds the low byte of the main inventory's lists version: five header words (20), the text
    // length (4), the 11 letters of "Strangetown" and sixteen 16-bit values (32).
    edited[20 + 4 + 11 + 32] = std::byte{191};
    EXPECT_FALSE(ngbh::readExactNeighborhood(edited));
}

TEST(NeighborhoodRecord, WriterRefusals) {
    auto n = sample();
    // The writer must refuse this key rather than cut it down, because 40000 stored in 16 bits
    // would read back as -25536.
    n.familyInventories = {{40000, {}}};
    EXPECT_EQ(errorOf([&] { ngbh::writeNeighborhood(n); }), "ngbh: an inventory key that does not fit 16 bits");
}

TEST(GameWideInventory, RoundTripAndRefusals) {
    ts2::Inventory inv;
    inv.listsVersion = 190;
    inv.firstTokens = {{1, 2, 3, 4, 5, {6}}};
    inv.secondTokens = {{7, 8, 9, 10, 11, {}}};
    const auto bytes = ngbh::writeInventory(inv);
    // Three leading words, the second of them the lists version and the third the first token
    // count, then a token with one property (20 bytes), the second count and a token without
    // properties (18).
    EXPECT_EQ(bytes.size(), 4u + 4 + 4 + 20 + 4 + 18);
    const auto back = ngbh::readInventory(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, inv); // properties stay as read
    EXPECT_EQ(ngbh::writeInventory(*back), bytes);

    auto v215 = bytes;
    v215[0] = std::byte{215};
    EXPECT_FALSE(ngbh::readInventory(v215));
    auto over = bytes;
    over.push_back(std::byte{0});
    EXPECT_FALSE(ngbh::readInventory(over));
    auto hugeCount = bytes;
    // Offset 8 is the low byte of the first token count, which turns from 1 into 255, far more
    // tokens than the data holds.
    hugeCount[8] = std::byte{0xFF};
    EXPECT_FALSE(ngbh::readInventory(hugeCount));
}

} // namespace
