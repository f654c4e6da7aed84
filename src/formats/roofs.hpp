#pragma once
// The roofs record of a lot package (resource type 0xAB9406AA), versions 1 to 3.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ts2::lotrecords {

inline constexpr std::uint32_t kRoofsType = 0xAB9406AA;

struct Roof {
    std::uint32_t id = 0;
    float x1 = 0, y1 = 0; // one corner, tile units
    std::int32_t level = 0;
    float x2 = 0, y2 = 0; // the opposite corner
    std::uint32_t value6 = 0;
    std::uint32_t kind = 0;
    std::uint32_t pattern = 0; // catalog id of the covering
    float slope = 0;           // 0 in version 1
    std::uint32_t style = 0;   // greenhouse style; 0 before version 3
};

std::vector<Roof> readRoofs(std::span<const std::byte> bytes);

} // namespace ts2::lotrecords
