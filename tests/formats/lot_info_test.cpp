/*
 * Checks three ways of reading one lot info record, plus the writer. The lot reader takes many
 * versions and throws on damage, the exact reader accepts only forms it can write back in full,
 * and the summary reader picks out the few words that make up a lot's value. The last two return
 * an empty result for input they refuse. One builder makes the records for any version, and it
 * takes the number of values from valueCount, so most tests here rest on that table.
 */
#include "formats/lot_info.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

using namespace ts2::simi;
using ts2::test::ByteBuilder;
using ts2::test::errorOf;

namespace {

// A lot info record of the given version; entry kinds as given (1: 32-byte body, 2: 40).
ByteBuilder lotInfoRecord(std::uint32_t version, std::array<std::uint32_t, 6> kinds = {2, 2, 2, 2, 2, 2},
                          std::uint32_t thirdWord = 0) {
    ByteBuilder b;
    b.zeros(64);
    b.bytes[7] = std::byte{0x77};
    b.u32(kMagic).u32(version).u32(thirdWord);
    const std::size_t n = valueCount(version);
    // Value i is stored as 100 + i, two bytes each, so a checked number reveals its position.
    for (std::size_t i = 0; i < n; ++i) b.u16(static_cast<std::uint32_t>(100 + i));
    for (int i = 0; i < 10; ++i) b.u8(0xB0 + i);
    b.u32(0xAAAA).u32(0xBBBB);
    // The value words: one word ahead of them, then A, B, C from version 173 on, and D. A missing
    // C moves D and the entries 4 bytes forward.
    b.u32(0x5EAD).i32(1000).i32(500);
    if (version >= 173) b.i32(7);
    b.i32(100);
    for (std::size_t e = 0; e < 6; ++e) {
        b.u32(kinds[e]);
        // Byte i of entry e is e × 16 + i. A kind other than 1 gets 40 bytes, so a record with
        // kind 3 still has a plausible length.
        for (std::uint32_t i = 0; i < (kinds[e] == 1 ? 32u : 40u); ++i) b.u8(static_cast<std::uint32_t>(e * 16 + i));
    }
    return b;
}

TEST(LotInfo, ValueCountTable) {
    struct Case {
        std::uint32_t version;
        std::size_t count;
    };
    // Neighbors such as 17 and 18, or 63 and 64, sit on both sides of a step. From 212 up the
    // versions tried all give 60, even the largest number.
    for (auto c : {Case{0, 0},    Case{17, 0},   Case{18, 32},  Case{63, 32},  Case{64, 33},  Case{116, 34},
                   Case{124, 37}, Case{139, 40}, Case{140, 43}, Case{141, 44}, Case{145, 45}, Case{160, 46},
                   Case{162, 50}, Case{166, 51}, Case{169, 52}, Case{170, 53}, Case{174, 54}, Case{196, 55},
                   Case{201, 56}, Case{202, 57}, Case{211, 58}, Case{212, 60}, Case{216, 60}, Case{0xFFFFFFFF, 60}}) {
        EXPECT_EQ(valueCount(c.version), c.count) << c.version;
    }
}

TEST(LotInfo, LotReaderReadsEveryVersion) {
    for (std::uint32_t version : {10u, 18u, 100u, 148u, 172u, 173u, 202u, 211u, 212u, 216u, 217u}) {
        SCOPED_TRACE(version);
        const auto info = readLotInfo(lotInfoRecord(version).span());
        EXPECT_EQ(info.version, version);
        ASSERT_EQ(info.values.size(), 60u);
        const std::size_t n = valueCount(version);
        // Version 10 has no values, and n - 1 would wrap around to a huge index.
        if (n) {
            EXPECT_EQ(info.values[n - 1], static_cast<std::int16_t>(100 + n - 1));
        }
        if (n < 60) {
            EXPECT_EQ(info.values[n], 0);
        }
        // The builder writes 0xAAAA in every version, so a missing seed before 212 comes from the
        // version and not from missing bytes.
        EXPECT_EQ(info.randomSeed.value_or(0), version >= 212 ? 0xAAAAu : 0u);
    }
    // Version 212 with too few bytes after the values for the word: none.
    auto shortTail = ByteBuilder{}.zeros(64).u32(kMagic).u32(212).u32(0).zeros(120 + 13);
    // After the 120 bytes of values come ten bytes that are stepped over, which leaves 3 of the 4
    // bytes of the seed. This is not an error.
    EXPECT_FALSE(readLotInfo(shortTail.span()).randomSeed.has_value());

    auto bad = lotInfoRecord(216);
    bad.bytes[64] = std::byte{0};
    EXPECT_EQ(errorOf([&] { readLotInfo(bad.span()); }), "SIMI: no magic");
    EXPECT_EQ(errorOf([] { readLotInfo(ByteBuilder{}.zeros(63).span()); }), "BinaryReader: unexpected end of data");
    // 60 values need 120 bytes, so unlike the seed, a value cut short throws.
    EXPECT_EQ(errorOf([] { readLotInfo(ByteBuilder{}.zeros(64).u32(kMagic).u32(216).u32(0).zeros(119).span()); }),
              "BinaryReader: unexpected end of data");
}

TEST(LotInfo, ExactReaderConvertsOlderVersionsTo216) {
    const auto current = lotInfoRecord(216);
    const auto exact = readExactLotInfo(current.span());
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->header[7], std::byte{0x77});
    EXPECT_EQ(exact->values[59], 159);
    EXPECT_EQ(exact->wordB, 0xBBBBu);
    const auto written = writeLotInfo(*exact);
    // 64 reserved + 12 for three words + 120 for the values + 18 + 20 for the value words + 6 × 44
    // for the entries = 498.
    EXPECT_EQ(written.size(), 498u);
    EXPECT_EQ(written, current.bytes);

    // Version 172: 54 values, position 57 set to 1, no valueWordC, mixed entry kinds.
    const auto old = readExactLotInfo(lotInfoRecord(172, {1, 2, 1, 2, 2, 1}).span());
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->values[53], 153);
    EXPECT_EQ(old->values[54], 0);
    EXPECT_EQ(old->values[57], 1);
    const auto converted = writeLotInfo(*old);
    ASSERT_EQ(converted.size(), 498u);
    const auto back = readExactLotInfo(converted);
    ASSERT_TRUE(back.has_value());
    // Converting is stable: a record already in the 216 form comes out unchanged.
    EXPECT_EQ(writeLotInfo(*back), converted);
    const auto summary = readLotValueSummary(converted);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->valueWordA, 1000);
    EXPECT_EQ(summary->valueWordB, 500);
    // Version 172 has no such word, so the converted record carries a 0 in its place.
    EXPECT_EQ(summary->valueWordC, 0);
    EXPECT_EQ(summary->valueWordD, 100);
    // The first entry was kind 1: kind 2 now, its body in the first 32 bytes, 8 zero bytes after.
    const std::size_t entry0 = 64 + 12 + 120 + 18 + 20;
    EXPECT_EQ(converted[entry0], std::byte{2});
    EXPECT_EQ(converted[entry0 + 4 + 31], std::byte{31});
    EXPECT_EQ(converted[entry0 + 4 + 32], std::byte{0});

    const auto v202 = readExactLotInfo(lotInfoRecord(202).span());
    ASSERT_TRUE(v202.has_value());
    EXPECT_EQ(v202->values[56], 156);
    // Version 202 stores 57 values, the last at position 56. Of the added ones, position 57 starts
    // as 1 and the others as 0.
    EXPECT_EQ(v202->values[57], 1);
    EXPECT_EQ(v202->values[58], 0);
    EXPECT_EQ(v202->values[59], 0);
}

TEST(LotInfo, ExactReaderRefusesOtherForms) {
    EXPECT_FALSE(readExactLotInfo(lotInfoRecord(217).span()));
    EXPECT_FALSE(readExactLotInfo(lotInfoRecord(147).span()));
    EXPECT_FALSE(readExactLotInfo(lotInfoRecord(216, {2, 2, 2, 2, 2, 2}, 1).span()));
    // The third word must be 0 for the exact reader only; the lot reader takes the same record.
    EXPECT_TRUE(readLotInfo(lotInfoRecord(216, {2, 2, 2, 2, 2, 2}, 1).span()).randomSeed.has_value());
    EXPECT_FALSE(readExactLotInfo(lotInfoRecord(216, {2, 2, 3, 2, 2, 2}).span()));
    // The length must match exactly: one byte more or one less is refused.
    auto appended = lotInfoRecord(216);
    appended.u8(0);
    EXPECT_FALSE(readExactLotInfo(appended.span()));
    auto cut = lotInfoRecord(216);
    cut.bytes.pop_back();
    EXPECT_FALSE(readExactLotInfo(cut.span()));
    EXPECT_FALSE(readExactLotInfo({}));
}

TEST(LotInfo, ValueSummaryAndLotValue) {
    for (std::uint32_t version : {172u, 173u, 216u}) {
        SCOPED_TRACE(version);
        const auto record = lotInfoRecord(version);
        const auto s = readLotValueSummary(record.span());
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->valueWordA, 1000);
        EXPECT_EQ(s->valueWordB, 500);
        EXPECT_EQ(s->valueWordC, version >= 173 ? 7 : 0);
        EXPECT_EQ(s->valueWordD, 100);
        EXPECT_EQ(s->value21, 121);
        // Exactly long enough still reads; one byte less does not.
        const std::size_t needed = 2 * (valueCount(version) + (version >= 173 ? 57 : 55));
        // In 16-bit units, 38 precede the values and 9 + 10 follow them, hence 57, or 55 without
        // C. Version 216 needs 2 × (60 + 57) = 234 bytes; the entries are not needed.
        EXPECT_TRUE(readLotValueSummary(std::span(record.bytes).first(needed)));
        EXPECT_FALSE(readLotValueSummary(std::span(record.bytes).first(needed - 1)));
    }
    EXPECT_FALSE(readLotValueSummary(lotInfoRecord(36).span()));
    auto bad = lotInfoRecord(216);
    bad.bytes[65] = std::byte{0};
    EXPECT_FALSE(readLotValueSummary(bad.span()));
    EXPECT_FALSE(readLotValueSummary(ByteBuilder{}.zeros(75).span()));

    LotValueSummary v{1000, 500, 0, 100, 0};
    // D counts for 0.8 of its amount: 1000 + 500 + 80 = 1580. Passing true leaves out B, the 500.
    EXPECT_EQ(v.lotValue(false), 1580);
    EXPECT_EQ(v.lotValue(true), 1080);
    // A sum outside the 32-bit range stops at the nearest limit and does not wrap around.
    EXPECT_EQ((LotValueSummary{2147483647, 2147483647, 0, 0, 0}.lotValue(false)), 2147483647);
    EXPECT_EQ((LotValueSummary{-2147483647 - 1, -5, 0, 0, 0}.lotValue(false)), -2147483647 - 1);
    EXPECT_EQ((LotValueSummary{0, 0, 0, -3, 0}.lotValue(false)), -2); // -2.4 toward zero
}

} // namespace
