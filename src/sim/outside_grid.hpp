#pragma once
// Which tile quarters of the lot lie open to the sky, per level.

#include <cstdint>
#include <vector>

namespace ts2::sim {

struct OutsideGrid {
    std::int32_t ySize = 0;
    std::int32_t xSize = 0;
    std::int32_t levelCount = 0;
    // One byte per tile, index ((level * ySize) + y) * xSize + x; bit (1 << tile quarter).
    std::vector<std::uint8_t> openBits;   // open to the sky; 16 when a quarter was found covered
    std::vector<std::uint8_t> markedBits; // the platform-region grid gives the quarter 3 or 5
};

} // namespace ts2::sim
