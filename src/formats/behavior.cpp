/*
 * Decodes a stored tree in one pass: readBehavior takes the name and header from the cursor, then
 * walks a block of fixed-size instructions with a plain pointer. layoutOf turns the format number
 * into the byte layout that this walk follows. Each instruction gets 16-bit targets whatever its
 * stored width, and then goes through upgradeOperands, which works by opcode and node version.
 * That step needs the opcode, node version and operands to be filled in first.
 */
#include "formats/behavior.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include "formats/binary_reader.hpp"
#include "formats/resource_name.hpp"

namespace ts2::bhav {
namespace {

[[noreturn]] void fail(const std::string& detail) { throw std::runtime_error("BHAV: " + detail); }

// The size must equal 2 opcode bytes, the targets, the optional version byte and the operands,
// since the walk steps by it. The widest case is 2 + 4 + 1 + 16 = 23.
struct Layout {
    std::size_t size;     // bytes per instruction
    bool wideTargets;     // two-byte targets
    bool hasNodeVersion;  // a node version byte after the targets
    std::size_t operands; // operand bytes stored
};

// Tests run in ascending order, so each line covers the formats above the previous limit: 0x8003
// and 0x8004 get 20 bytes. The caller has already refused formats outside 0x8000 to 0x8009.
Layout layoutOf(std::uint16_t format) {
    if (format <= 0x8002) return {12, false, false, 8};
    if (format <= 0x8004) return {20, false, false, 16};
    if (format <= 0x8006) return {21, false, true, 16};
    return {23, true, true, 16};
}

// One-byte targets keep their exits in the top three values.
std::uint16_t widenTarget(std::uint8_t t) {
    // Stored values 0xFD to 0xFF would otherwise read as nodes 253 to 255, because the 16-bit
    // exits lie at 0xFFFC to 0xFFFE.
    switch (t) {
    case 0xFD: return kErrorExit;
    case 0xFE: return kReturnTrue;
    case 0xFF: return kReturnFalse;
    default: return t;
    }
}

// Does no bounds check; the caller must know that two bytes are there.
std::uint16_t u16At(const std::byte* p) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(p[0]) | (std::to_integer<unsigned>(p[1]) << 8));
}

// Spreads the packed old operands over more bytes. All reads of old values go through the copy o,
// because op[2] to op[10] are overwritten while their old contents are still needed.
void upgradeRelationship(Instruction& in) {
    const auto o = in.operands;
    auto& op = in.operands;
    // Bits 1 and 2 come from the old byte 2, the rest from byte 1. The switch below still selects
    // on the whole old byte 1, not on this mix.
    const std::uint8_t x = static_cast<std::uint8_t>((o[1] & ~0x06) | (o[2] & 0x06));
    op[1] = x;
    const bool bit = (x & 0x02) != 0;
    switch (o[1]) {
    case 0:
        op[2] = bit ? 18 : 3;
        op[3] = bit ? 31 : 11;
        op[4] = 0;
        op[5] = 10;
        op[6] = 0;
        op[7] = 0;
        break;
    case 1:
        op[2] = 10;
        op[3] = 0;
        op[4] = 0;
        op[5] = bit ? 18 : 3;
        op[6] = bit ? 31 : 11;
        op[7] = 0;
        break;
    case 2:
        op[2] = 10;
        op[3] = 0;
        op[4] = 0;
        op[5] = 25;
        op[6] = o[3];
        op[7] = 0;
        break;
    case 3:
        op[2] = 25;
        op[3] = o[3];
        op[4] = 0;
        op[5] = 10;
        op[6] = 0;
        op[7] = 0;
        break;
    default:
        op[2] = 3;
        op[3] = 11;
        op[4] = 0;
        op[5] = 10;
        op[6] = 0;
        op[7] = 0;
        op[1] &= static_cast<std::uint8_t>(~0x02);
        break;
    }
    // Bit 0 is replaced last, so the old selector's own low bit (set for 1 and 3) doesn't survive
    // as a flag.
    op[1] = static_cast<std::uint8_t>((op[1] & ~0x01) | (o[2] & 0x01));
    op[8] = o[4];
    op[9] = o[6];
    op[10] = o[7];
}

// Both ends are included: zero(op, 6, 9) clears four bytes.
void zero(std::array<std::uint8_t, 16>& op, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k <= to; ++k) op[k] = 0;
}

} // namespace

ExpressionOperands Instruction::expressionOperands() const {
    ExpressionOperands e;
    e.leftIndex = static_cast<std::uint16_t>(operands[0] | (operands[1] << 8));
    e.rightIndex = static_cast<std::uint16_t>(operands[2] | (operands[3] << 8));
    e.flag = operands[4] != 0;
    e.operation = operands[5];
    e.leftOwner = operands[6];
    e.rightOwner = operands[7];
    return e;
}

// Each step runs at one node version and raises it, so a second call changes nothing. Opcodes with
// several steps use separate ifs in ascending order, which carries a version 0 node through all of
// them in one call.
void upgradeOperands(Instruction& in) {
    auto& op = in.operands;
    auto& nv = in.nodeVersion;
    // Moves read from this snapshot because source and destination can overlap: opcode 45 shifts
    // bytes 7 to 11 up to 9 to 13.
    const auto old = op;
    if (in.opcode >= 256) {
        if (nv == 0) {
            op[12] &= 0x01;
            nv = 1;
        }
        return;
    }
    switch (in.opcode) {
    case 16:
        if (nv == 0) {
            zero(op, 12, 15);
            nv = 1;
        }
        break;
    case 22:
        if (nv == 0) {
            op[10] = old[8];
            zero(op, 6, 9);
            nv = 1;
        }
        break;
    case 25:
        if (nv == 0) {
            op[4] &= ~0x08;
            nv = 1;
        }
        break;
    case 26:
        if (nv == 0) {
            upgradeRelationship(in);
            nv = 1;
        }
        break;
    case 31:
        if (nv == 0) {
            op[8] &= ~0x03;
            zero(op, 9, 12);
            nv = 1;
        }
        break;
    case 36:
        if (nv == 0) {
            op[13] = old[2];
            op[14] = 0;
            op[2] = 0;
            nv = 1;
        }
        break;
    case 45:
        if (nv == 0) {
            for (int k = 0; k < 5; ++k) op[9 + k] = old[7 + k];
            zero(op, 5, 8);
            nv = 1;
        }
        break;
    case 46:
        if (nv == 0) {
            op[10] = old[8];
            op[11] = old[9];
            zero(op, 6, 9);
            nv = 1;
        }
        break;
    case 50:
        if (nv == 0) {
            op[3] &= ~0x01;
            nv = 1;
        }
        if (nv == 1) {
            op[14] = op[4];
            op[15] = 0;
            op[4] = 0;
            nv = 2;
        }
        if (nv == 2) {
            op[3] &= ~0x10;
            nv = 3;
        }
        if (nv == 3) {
            op[3] &= ~0x20;
            nv = 4;
        }
        break;
    case 51:
        if (nv == 0) {
            // Keeps bits 0, 1 and 7, moves bits 2 to 5 up by one and drops bit 6. An old 0x04
            // becomes 0x08, and the next step tests that moved bit, so the order matters.
            op[0] = static_cast<std::uint8_t>((old[0] & 0x83) | ((old[0] & 0x3C) << 1));
            nv = 1;
        }
        if (nv == 1) {
            if (!(op[0] & 0x08)) op[9] = 12;
            nv = 2;
        }
        break;
    case 107:
        if (nv == 0) {
            op[11] = old[12];
            op[12] = 0;
            op[13] = 0;
            nv = 1;
        }
        break;
    case 109:
        if (nv == 0) {
            op[13] &= ~0x04;
            nv = 1;
        }
        if (nv == 1) {
            op[13] &= ~0x08;
            nv = 2;
        }
        if (nv == 2) {
            op[13] &= ~0x10;
            nv = 3;
        }
        break;
    case 110:
        if (nv == 0) {
            // The old value is a signed 16-bit number, halved toward zero and cut to its low byte
            // for both slots. Bytes 0x2C 0x01 are 300, so both become 150.
            const auto v = static_cast<std::int16_t>(old[4] | (old[5] << 8));
            const auto h = static_cast<std::uint8_t>(static_cast<std::int16_t>(v / 2) & 0xFF);
            op[4] = h;
            op[5] = h;
            if (op[0] & 0x08) op[15] |= 0x02;
            nv = 1;
        }
        break;
    case 113:
        if (nv == 0) {
            op[11] = old[9];
            zero(op, 7, 10);
            nv = 1;
        }
        break;
    default: break;
    }
}

Behavior readBehavior(std::span<const std::byte> bytes) {
    BinaryReader reader = readerOf(bytes);
    Behavior tree;
    tree.name = readResourceName(reader);
    tree.format = reader.readU16();
    if (tree.format < 0x8000 || tree.format > 0x8009) fail(fmt::format("unknown format 0x{:04X}", tree.format));
    const std::uint16_t count = reader.readU16();
    tree.type = reader.readU8();
    tree.argumentCount = reader.readU8();
    tree.localCount = reader.readU8();
    tree.flags = reader.readU8();
    tree.treeVersion = reader.readU32();
    if (tree.format == 0x8009) tree.cacheFlags = reader.readU8();

    const Layout layout = layoutOf(tree.format);
    // Dividing the bytes left avoids trusting the count: 45 bytes hold two 21-byte instructions,
    // so a count of 3 fails before anything is reserved.
    if (reader.remaining() / layout.size < count) fail(fmt::format("data too short for {} instructions", count));
    tree.instructions.reserve(count);
    // The check above guarantees every field of every instruction is in bounds.
    const std::byte* p = reader.view(count * layout.size).data();
    for (std::uint16_t i = 0; i < count; ++i, p += layout.size) {
        Instruction in;
        in.opcode = u16At(p);
        if (layout.wideTargets) {
            in.trueTarget = u16At(p + 2);
            in.falseTarget = u16At(p + 4);
        } else {
            in.trueTarget = widenTarget(std::to_integer<std::uint8_t>(p[2]));
            in.falseTarget = widenTarget(std::to_integer<std::uint8_t>(p[3]));
        }
        const std::size_t at = layout.wideTargets ? 6 : 4;
        // Formats without the byte count as version 0, so every upgrade step of the opcode applies
        // to them.
        in.nodeVersion = layout.hasNodeVersion ? std::to_integer<std::uint8_t>(p[at]) : 0;
        // With 8 stored operands the upper 8 stay zero from the Instruction's initialiser.
        std::memcpy(in.operands.data(), p + at + (layout.hasNodeVersion ? 1 : 0), layout.operands);
        upgradeOperands(in);
        tree.instructions.push_back(in);
    }
    // Leftover bytes are counted and not treated as an error.
    tree.trailingBytes = static_cast<std::size_t>(reader.remaining());
    return tree;
}

} // namespace ts2::bhav
