#pragma once
// The wall-mask materials the game ships with each door and window model: which wall tile and
// which side of it a mask belongs to, read from the material's name.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ts2::scene {

struct WallMask {
    std::int32_t x = 0;     // tiles east of the object (west negative)
    std::int32_t y = 0;     // tiles south of the object (north negative)
    std::int32_t level = 0; // storeys above the object
    std::string direction;  // n, s, e, w, ne, nw, se or sw
    std::string name;       // the material name without "_txmt"
    bool operator==(const WallMask&) const = default;
};

// Lower-cased model name to its wall masks in the order of the names read.
using WallMasksByModel = std::map<std::string, std::vector<WallMask>>;

} // namespace ts2::scene
