/*
 * Builds small binary records field by field and checks four readers on them: named tuning
 * constants, function tables, 16-bit constant tables and semi-global group names. Each of these
 * formats opens with a 64-byte name. Good records are checked by their decoded values; bad ones go
 * through errorOf, whose text must match exactly, so a reader that fails for a different reason
 * also fails the test.
 */
#include "formats/constants.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/byte_builder.hpp"
#include "support/error_text.hpp"

using ts2::test::ByteBuilder;
using ts2::test::errorOf;

namespace {

ByteBuilder fcnsHeader(std::uint32_t count) {
    ByteBuilder b;
    b.fixed("tuning", 64).raw("SNCF").u32(3).u32(0xFFFFFFFF).u32(count);
    return b;
}

} // namespace

TEST(TuningConstants, Reads) {
    ByteBuilder b = fcnsHeader(3);
    // An entry is a length byte, the name, four value bytes and one byte that the reader passes
    // over. The last byte after the three entries belongs to none and must not cause an error.
    b.u8(5).raw("speed").f32(1.5f).u8(0x99);
    b.u8(0).u32(7).u8(0);
    b.u8(5).raw("speed").f32(2.0f).u8(0x12);
    b.u8(0xEE);
    const auto c = ts2::fcns::readConstants(b.span());
    EXPECT_EQ(c.name, "tuning");
    EXPECT_EQ(c.version, 3u);
    ASSERT_EQ(c.constants.size(), 3u);
    EXPECT_EQ(c.constants[1].first, "");
    EXPECT_EQ(c.constants[1].second, 7u);
    // The name "speed" is stored twice and the first entry wins: 1.5f has the bits 0x3FC00000,
    // while 2.0f would give 0x40000000.
    EXPECT_EQ(c.value("speed"), 0x3FC00000u);
    EXPECT_EQ(c.value("missing"), std::nullopt);
}

TEST(TuningConstants, Refuses) {
    ByteBuilder wrong;
    wrong.fixed("t", 64).raw("FCNS").u32(0).u32(0).u32(0);
    EXPECT_EQ(errorOf([&] { ts2::fcns::readConstants(wrong.span()); }), "FCNS: bad signature");
    ByteBuilder tooMany = fcnsHeader(2);
    // The smallest entry takes 1 + 4 + 1 = 6 bytes, so two need 12. Only 11 follow, and the count
    // is refused before any entry is read.
    tooMany.u8(0).u32(0).u8(0).zeros(5);
    EXPECT_EQ(errorOf([&] { ts2::fcns::readConstants(tooMany.span()); }), "BinaryReader: bad count 2");
    ByteBuilder noSkippedByte = fcnsHeader(1);
    // Six bytes satisfy the count check, so the failure comes later, at the missing last byte.
    noSkippedByte.u8(1).raw("a").u32(0);
    EXPECT_EQ(errorOf([&] { ts2::fcns::readConstants(noSkippedByte.span()); }), "BinaryReader: unexpected end of data");
    ByteBuilder longName = fcnsHeader(1);
    longName.u8(9).raw("ab").u32(0);
    EXPECT_EQ(errorOf([&] { ts2::fcns::readConstants(longName.span()); }), "BinaryReader: unexpected end of data");
    ByteBuilder tiny;
    tiny.zeros(63);
    EXPECT_EQ(errorOf([&] { ts2::fcns::readConstants(tiny.span()); }), "BinaryReader: unexpected end of data");
}

TEST(FunctionTable, Reads) {
    // The declared count and the stored entries are separate, so that a table can claim more than
    // it holds.
    auto table = [](std::uint32_t count, std::uint32_t stored) {
        ByteBuilder b;
        b.fixed("functions", 64).u32(0).u32(0).u32(0).u32(count);
        for (std::uint32_t i = 0; i < stored; ++i) b.u16(0x1000 + i).u16(0x2000 + i);
        return b;
    };
    EXPECT_TRUE(ts2::objf::readFunctionTable(table(0, 0).span()).empty());
    const auto full = ts2::objf::readFunctionTable(table(1024, 1024).span());
    ASSERT_EQ(full.size(), 1024u);
    EXPECT_EQ(full[3].firstTree, 0x1003);
    EXPECT_EQ(full[3].actionTree, 0x2003);
    EXPECT_EQ(errorOf([&] { ts2::objf::readFunctionTable(table(1025, 1025).span()); }), "OBJf: too many functions");
    EXPECT_EQ(errorOf([&] { ts2::objf::readFunctionTable(table(3, 2).span()); }),
              "BinaryReader: unexpected end of data");
    ByteBuilder tiny;
    tiny.zeros(75);
    EXPECT_EQ(errorOf([&] { ts2::objf::readFunctionTable(tiny.span()); }), "BinaryReader: unexpected end of data");
}

TEST(ConstantTable, Reads) {
    ByteBuilder b;
    // The top bit of 0x8003 is the flag and the low 15 bits are the count, 3; 0xEEEE lies past the
    // counted values.
    b.fixed("consts", 64).u16(0x8003).u16(1).u16(0xFFFF).u16(0x7FFF).u16(0xEEEE);
    const auto t = ts2::bcon::readConstantTable(b.span());
    EXPECT_EQ(t.name, "consts");
    EXPECT_TRUE(t.flag);
    EXPECT_EQ(t.values, (std::vector<std::int16_t>{1, -1, 0x7FFF}));

    ByteBuilder cut;
    cut.fixed("c", 64).u16(0x7FFF).u16(1);
    EXPECT_EQ(errorOf([&] { ts2::bcon::readConstantTable(cut.span()); }), "BinaryReader: unexpected end of data");
    ByteBuilder tiny;
    tiny.zeros(65);
    EXPECT_EQ(errorOf([&] { ts2::bcon::readConstantTable(tiny.span()); }), "BinaryReader: unexpected end of data");
}

TEST(SemiGlobalReference, Reads) {
    ByteBuilder counted;
    counted.fixed("glob", 64).u8(5).raw("Group").raw("xx");
    EXPECT_EQ(ts2::glob::readSemiGlobalReference(counted.span()).groupName, "Group");
    EXPECT_EQ(ts2::glob::readSemiGlobalReference(counted.span()).name, "glob");

    ByteBuilder shortOfLength;
    // Length 5 does not fit the three bytes left, so the text is read from the length byte itself
    // up to the zero.
    shortOfLength.fixed("glob", 64).u8(5).raw("ab").u8(0);
    EXPECT_EQ(ts2::glob::readSemiGlobalReference(shortOfLength.span()).groupName, "\x05"
                                                                                  "ab");
    ByteBuilder noZero;
    noZero.fixed("glob", 64).raw("ZGroup");
    EXPECT_EQ(ts2::glob::readSemiGlobalReference(noZero.span()).groupName, "ZGroup");

    ByteBuilder tiny;
    tiny.zeros(64);
    EXPECT_EQ(errorOf([&] { ts2::glob::readSemiGlobalReference(tiny.span()); }),
              "BinaryReader: unexpected end of data");
}
