/*
 * Builds behavior trees byte by byte for the formats 0x8000 to 0x8009 and checks that readBehavior
 * gives one in-memory shape whatever widths the format stores. The byte-level tests start from
 * header, append instructions or raw bytes, and compare failures by exact message text. The
 * upgrade tests need no bytes: they build an Instruction with make and pass it to upgradeOperands,
 * which changes it in place. Reading applies the same upgrade.
 */
#include "formats/behavior.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/byte_builder.hpp"
#include "support/error_text.hpp"

using ts2::bhav::Instruction;
using ts2::bhav::readBehavior;
using ts2::bhav::upgradeOperands;
using ts2::test::ByteBuilder;

namespace {

// Writes 64 + 2 + 2 + 4 + 4 = 76 bytes, plus one cache byte for 0x8009. The count is a bare claim,
// so the caller must append that many instructions or expect an error.
ByteBuilder header(std::uint16_t format, std::uint16_t count, std::string_view name = "tree") {
    ByteBuilder b;
    b.fixed(name, 64).u16(format).u16(count).u8(1).u8(2).u8(3).u8(4).u32(0x12345678);
    if (format == 0x8009) b.u8(0x5A);
    return b;
}

// One instruction in the layout of the format: opcode 0x0002 (no upgrade),
// targets 1 and 0xFE/0xFFFD, node version 9 where stored, operands 0x10 + k.
void instruction(ByteBuilder& b, std::uint16_t format) {
    b.u16(2);
    if (format >= 0x8007) b.u16(1).u16(0xFFFD);
    else b.u8(1).u8(0xFE);
    if (format >= 0x8005) b.u8(9);
    // One instruction thus takes 12 bytes up to 0x8002, 20 up to 0x8004, 21 up to 0x8006 and 23
    // from 0x8007 on; the truncation test depends on the last figure.
    const int operands = format <= 0x8002 ? 8 : 16;
    for (int k = 0; k < operands; ++k) b.u8(0x10 + k);
}

std::string errorReading(const ByteBuilder& b) {
    return ts2::test::errorOf([&] { readBehavior(b.span()); });
}

Instruction make(std::uint16_t opcode, std::uint8_t nodeVersion, std::initializer_list<std::uint8_t> ops) {
    Instruction in;
    in.opcode = opcode;
    in.nodeVersion = nodeVersion;
    std::size_t k = 0;
    // ops may hold at most 16 values, as the index is not checked; operands not given are expected
    // to stay 0.
    for (auto v : ops) in.operands[k++] = v;
    return in;
}

} // namespace

TEST(Behavior, ReadsEveryFormat) {
    for (std::uint16_t format = 0x8000; format <= 0x8009; ++format) {
        SCOPED_TRACE(format);
        ByteBuilder b = header(format, 2);
        instruction(b, format);
        instruction(b, format);
        b.u8(0xEE).u8(0xEE);
        const auto tree = readBehavior(b.span());
        EXPECT_EQ(tree.name, "tree");
        EXPECT_EQ(tree.format, format);
        EXPECT_EQ(tree.type, 1);
        EXPECT_EQ(tree.argumentCount, 2);
        EXPECT_EQ(tree.localCount, 3);
        EXPECT_EQ(tree.flags, 4);
        EXPECT_EQ(tree.treeVersion, 0x12345678u);
        EXPECT_EQ(tree.cacheFlags, format == 0x8009 ? 0x5A : 0);
        EXPECT_EQ(tree.trailingBytes, 2u);
        ASSERT_EQ(tree.instructions.size(), 2u);
        for (const auto& in : tree.instructions) {
            EXPECT_EQ(in.opcode, 2);
            EXPECT_EQ(in.trueTarget, 1);
            EXPECT_EQ(in.falseTarget, 0xFFFD);
            EXPECT_EQ(in.nodeVersion, format >= 0x8005 ? 9 : 0);
            // Up to 0x8002 the upper eight operands are not stored and must read as 0, not as
            // bytes of the next instruction.
            for (int k = 0; k < 16; ++k) EXPECT_EQ(in.operands[k], format <= 0x8002 && k >= 8 ? 0 : 0x10 + k) << k;
        }
    }
}

TEST(Behavior, HeaderEdges) {
    const auto empty = readBehavior(header(0x8007, 0).span());
    EXPECT_TRUE(empty.instructions.empty());
    EXPECT_EQ(empty.trailingBytes, 0u);

    ByteBuilder noCache;
    // This header is whole for the other formats, but 0x8009 needs one byte more.
    noCache.fixed("tree", 64).u16(0x8009).u16(0).u32(0).u32(0);
    EXPECT_EQ(errorReading(noCache), "BinaryReader: unexpected end of data");

    ByteBuilder shortName;
    shortName.zeros(63);
    EXPECT_EQ(errorReading(shortName), "BinaryReader: unexpected end of data");

    EXPECT_EQ(errorReading(header(0x800A, 0)), "BHAV: unknown format 0x800A");
    EXPECT_EQ(errorReading(header(0x7FFF, 0)), "BHAV: unknown format 0x7FFF");

    ByteBuilder truncated = header(0x8007, 2);
    instruction(truncated, 0x8007);
    // The second instruction needs 23 bytes and gets 22. The error names the count, so the size is
    // checked as a whole and not met as a short read.
    truncated.zeros(22);
    EXPECT_EQ(errorReading(truncated), "BHAV: data too short for 2 instructions");
    EXPECT_EQ(errorReading(header(0x8001, 0xFFFF)), "BHAV: data too short for 65535 instructions");

    // A name that fills all 64 bytes has no terminator and must still come back whole.
    const std::string longName(64, 'n');
    ByteBuilder named;
    named.raw(longName).u16(0x8000).u16(0).u32(0).u32(0);
    EXPECT_EQ(readBehavior(named.span()).name, longName);
}

TEST(Behavior, OneByteTargetsWiden) {
    // The three highest one-byte values gain 0xFEFF, so 0xFD becomes 0xFFFC, while 0xFC is kept as
    // it is, 252.
    const std::pair<std::uint8_t, std::uint16_t> cases[] = {
        {0xFD, 0xFFFC}, {0xFE, 0xFFFD}, {0xFF, 0xFFFE}, {0xFC, 252}};
    for (auto [stored, held] : cases) {
        ByteBuilder b = header(0x8004, 1);
        b.u16(2).u8(stored).u8(0).zeros(16);
        const auto tree = readBehavior(b.span());
        EXPECT_EQ(tree.instructions[0].trueTarget, held);
        EXPECT_EQ(tree.instructions[0].falseTarget, 0);
    }
    ByteBuilder wide = header(0x8007, 1);
    // With two-byte targets nothing is widened: 0x00FD stays 253. The single zero byte is the node
    // version.
    wide.u16(2).u16(0x00FD).u16(0xFFFE).u8(0).zeros(16);
    const auto tree = readBehavior(wide.span());
    EXPECT_EQ(tree.instructions[0].trueTarget, 253);
    EXPECT_EQ(tree.instructions[0].falseTarget, 0xFFFE);
}

TEST(Behavior, ReadingUpgradesOperands) {
    // A tree call read at node version 0 keeps only bit 0 of operand 12.
    ByteBuilder b = header(0x8003, 1);
    // Format 0x8003 stores no node version, so the upgrade starts from 0. Operand 12 goes from
    // 0xFF to 1, and operand 11 shows that its neighbour is left alone.
    b.u16(0x1001).u8(0).u8(1);
    for (int k = 0; k < 16; ++k) b.u8(k == 12 ? 0xFF : 0x77);
    const auto in = readBehavior(b.span()).instructions[0];
    EXPECT_EQ(in.nodeVersion, 1);
    EXPECT_EQ(in.operands[12], 1);
    EXPECT_EQ(in.operands[11], 0x77);
}

TEST(Behavior, UpgradeSteps) {
    struct Case {
        const char* what;
        Instruction in;
        std::uint8_t nodeVersion;
        std::array<std::uint8_t, 16> operands;
    };
    using A = std::array<std::uint8_t, 16>;
    const A ones = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Operands left out of a row are 0. Distinct input values show moves: in 36 the 3 goes from
    // operand 2 to 13, in 45 the values 8 to 12 move up two places. Opcode 50 depends on the start
    // version: from 0 the 7 moves to operand 14, from 2 just the high half of 0x31 is cleared, at
    // 5 nothing changes. For 51, operand 9 goes from 5 to 12 when bit 3 of operand 0 is clear.
    const Case cases[] = {
        {"16",
         make(16, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9}),
         1,
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}},
        {"22", make(22, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), 1, {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 9}},
        {"25", make(25, 0, {0, 0, 0, 0, 0xFF}), 1, {0, 0, 0, 0, 0xF7}},
        {"31",
         make(31, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 5, 5, 5, 5, 5}),
         1,
         {0, 0, 0, 0, 0, 0, 0, 0, 0xFC, 0, 0, 0, 0, 5}},
        {"36",
         make(36, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
         1,
         {1, 2, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 3, 0, 16}},
        {"45",
         make(45, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
         1,
         {1, 2, 3, 4, 5, 0, 0, 0, 0, 8, 9, 10, 11, 12, 15, 16}},
        {"46", make(46, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 1, {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 9, 10}},
        {"50 from 0", make(50, 0, {0, 0, 0, 0x31, 7}), 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0}},
        {"50 from 2",
         make(50, 2, {0, 0, 0, 0x31, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}),
         4,
         {0, 0, 0, 0x01, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {"50 at 5", make(50, 5, {0, 0, 0, 0x31, 7}), 5, {0, 0, 0, 0x31, 7}},
        {"51 bits move up", make(51, 0, {0x7F}), 2, {0x7B, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"51 bit 3 set after", make(51, 0, {0x04, 0, 0, 0, 0, 0, 0, 0, 0, 5}), 2, {0x08, 0, 0, 0, 0, 0, 0, 0, 0, 5}},
        {"51 from 1", make(51, 1, {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 5}), 2, {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 12}},
        {"107",
         make(107, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6}),
         1,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0}},
        {"109 from 1",
         make(109, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}),
         3,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE7}},
        {"110",
         make(110, 0, {0x08, 0, 0, 0, 0xFD, 0xFF}),
         1,
         {0x08, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02}},
        {"110 even", make(110, 0, {0, 0, 0, 0, 0x10, 0x01}), 1, {0, 0, 0, 0, 0x88, 0x88}},
        {"113", make(113, 0, {0, 0, 0, 0, 0, 0, 0, 7, 8, 9, 10, 11}), 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}},
        {"unlisted", make(2, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), 0, ones},
        {"call at 1",
         make(0x2000, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}),
         1,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Instruction in = c.in;
        upgradeOperands(in);
        EXPECT_EQ(in.nodeVersion, c.nodeVersion);
        EXPECT_EQ(in.operands, c.operands);
    }
}

TEST(Behavior, RelationshipUpgrade) {
    using A = std::array<std::uint8_t, 16>;
    // Old operand 1 picks two pairs, written to operands 2 and 3 and to 5 and 6. For 0, bit 1 of
    // o2 chooses 18, 31 or 3, 11 as the first pair; 1 puts 18, 31 second; 2 and 3 use 25 with o3.
    // The value 7 gives the result of 0 with that bit cleared, so 0x06 becomes 0x04. o2 moves to
    // operand 1, o4, o6 and o7 move to 8, 9 and 10, and 0x55 is dropped.
    struct Case {
        std::uint8_t o1, o2;
        A expected;
    };
    // o3 = 0x33, o4 = 0x44, o6 = 0x66, o7 = 0x77 throughout.
    const Case cases[] = {
        {0, 0x02, {0, 0x02, 18, 31, 0, 10, 0, 0, 0x44, 0x66, 0x77}},
        {0, 0x00, {0, 0x00, 3, 11, 0, 10, 0, 0, 0x44, 0x66, 0x77}},
        {1, 0x03, {0, 0x03, 10, 0, 0, 18, 31, 0, 0x44, 0x66, 0x77}},
        {2, 0x00, {0, 0x00, 10, 0, 0, 25, 0x33, 0, 0x44, 0x66, 0x77}},
        {3, 0x01, {0, 0x01, 25, 0x33, 0, 10, 0, 0, 0x44, 0x66, 0x77}},
        {7, 0x06, {0, 0x04, 3, 11, 0, 10, 0, 0, 0x44, 0x66, 0x77}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.o1));
        Instruction in = make(26, 0, {0, c.o1, c.o2, 0x33, 0x44, 0x55, 0x66, 0x77});
        upgradeOperands(in);
        EXPECT_EQ(in.nodeVersion, 1);
        EXPECT_EQ(in.operands, c.expected);
    }
}

TEST(Behavior, ExpressionOperands) {
    // Index bytes are low first, so 0x34, 0x12 gives 0x1234. The flag byte is 2, which shows that
    // true is not tied to the value 1.
    const auto e = make(2, 0, {0x34, 0x12, 0x78, 0x56, 2, 5, 6, 7}).expressionOperands();
    EXPECT_EQ(e.leftIndex, 0x1234);
    EXPECT_EQ(e.rightIndex, 0x5678);
    EXPECT_TRUE(e.flag);
    EXPECT_EQ(e.operation, 5);
    EXPECT_EQ(e.leftOwner, 6);
    EXPECT_EQ(e.rightOwner, 7);
}
