#pragma once
// Class ids and float bits shared by the scene object record tests.

#include <bit>
#include <cstdint>

namespace ts2::test::cobject {

constexpr std::uint32_t kPerson = 0xFA34F3EB;
constexpr std::uint32_t kLoco = 0xFD4F2EC7;
constexpr std::uint32_t kAnim = 0x7D4F2BB8;
constexpr std::uint32_t kObj = 0xFA1C39F7;

inline std::uint32_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }

} // namespace ts2::test::cobject
