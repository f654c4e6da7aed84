#pragma once
// The lot's box of tiles and levels, read from its "cWorldDB" record.

#include <cstdint>
#include <optional>

namespace ts2::content {

// The lot's box of tiles and levels, every end included.
struct WorldBounds {
    std::int32_t minX = 0;
    std::int32_t minY = 0;
    std::int32_t minLevel = 0;
    std::int32_t maxX = 0;
    std::int32_t maxY = 0;
    std::int32_t maxLevel = 0;

    // Whether (x, y) lies in one of the bands chosen by the bits of `bands` along one edge:
    // bit 4 the band 12..20 tiles in, bit 2 the band 8..12, bit 1 the band 0..8.
    bool inEdgeBand(std::optional<std::uint8_t> edge, double x, double y, int bands) const;

    friend bool operator==(const WorldBounds&, const WorldBounds&) = default;
};

} // namespace ts2::content
