#pragma once
// Behaviour trees (BHAV): a short header and a list of instructions, each a
// primitive or a call of another tree, with a true and a false exit. All ten
// stored formats are read; instructions are brought to the newest operand
// layout of their opcode so the machine knows one layout per opcode.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ts2::bhav {

// Exits a target may name instead of a node number.
inline constexpr std::uint16_t kErrorExit = 0xFFFC;
inline constexpr std::uint16_t kReturnTrue = 0xFFFD;
inline constexpr std::uint16_t kReturnFalse = 0xFFFE;

struct ExpressionOperands {
    std::uint16_t leftIndex = 0;
    std::uint16_t rightIndex = 0;
    bool flag = false;
    std::uint8_t operation = 0;
    std::uint8_t leftOwner = 0;
    std::uint8_t rightOwner = 0;
};

struct Instruction {
    std::uint16_t opcode = 0;
    std::uint16_t trueTarget = kErrorExit;
    std::uint16_t falseTarget = kErrorExit;
    std::uint8_t nodeVersion = 0;
    std::array<std::uint8_t, 16> operands{};

    ExpressionOperands expressionOperands() const;
};

struct Behavior {
    std::string name;
    std::uint16_t format = 0;
    std::uint8_t type = 0;
    std::uint8_t argumentCount = 0;
    std::uint8_t localCount = 0;
    std::uint8_t flags = 0;
    std::uint32_t treeVersion = 0;
    std::uint8_t cacheFlags = 0;
    std::vector<Instruction> instructions;
    std::size_t trailingBytes = 0;
};

// Throws std::runtime_error ("BHAV: ..." or the byte reader's texts) on bad input.
Behavior readBehavior(std::span<const std::byte> bytes);

// Rewrites an instruction read in an older operand layout into the newest one.
void upgradeOperands(Instruction& instruction);

} // namespace ts2::bhav
