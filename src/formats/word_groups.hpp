#pragma once
// The word-group record of a lot package (resource type 0x916DA14D): groups of 32-bit
// words of a fixed width, from which the lot reader makes the lot's curved pool walls.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ts2::lotrecords {

inline constexpr std::uint32_t kWordGroupsType = 0x916DA14D;
inline constexpr std::uint32_t kNineWordGroups = 0x0C900FDB;
inline constexpr std::uint32_t kFourWordGroups = 0x916DA14D;

struct WordGroups {
    std::uint32_t groupKind = 0;      // kNineWordGroups or kFourWordGroups
    std::vector<std::uint32_t> words; // flat, in record order

    std::size_t width() const { return groupKind == kNineWordGroups ? 9 : 4; }
};

// Empty for anything but the stored form.
std::optional<WordGroups> readWordGroups(std::span<const std::byte> bytes);

} // namespace ts2::lotrecords
