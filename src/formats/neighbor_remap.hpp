#pragma once
// The neighbor remap record of a lot package (resource type 0x6E9C59CF, instance 2):
// of its lists only the pairs of neighbor ids are kept.

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>

namespace ts2::lotrecords {

inline constexpr std::uint32_t kNeighborRemapType = 0x6E9C59CF;

struct NeighborRemap {
    int version = 0;
    std::unordered_map<int, int> remap;
};

NeighborRemap readNeighborRemap(std::span<const std::byte> bytes);

} // namespace ts2::lotrecords
