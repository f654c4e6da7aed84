#pragma once
// Where a placed object stands and the shadow it casts there: the level a placement stands on,
// walked up from a start level over the floor heights, and (from the shadow pictures' header) the
// kind of shadow of an object once it is known whether it stands outside every room.

#include "scene/object_shadow.hpp"
#include "scene/object_shadow_picture.hpp"
#include "scene/transform.hpp"

#include <cstdint>
#include <functional>

namespace ts2::scene {

// The level (counted like `start`) of the floor the placement's point stands on: from `start`,
// up to 16 times, one level up while the floor two levels up is not above the point's height +
// 0.01. `start` without a floor-height function.
inline int levelOfPlacement(const std::function<float(int level, float x, float y)>& floorHeight,
                            const Transform& placement, int start) {
    if (!floorHeight) return start;
    int level = start;
    for (int i = 0; i < 16; ++i) {
        if (floorHeight(level + 2, placement.m[3], placement.m[7]) > placement.m[11] + 0.01f) break;
        ++level;
    }
    return level;
}

} // namespace ts2::scene
