#pragma once
// Where a placed object stands and the shadow it casts there: the level a placement stands on,
// walked up from a start level over the floor heights, and the kind of shadow of an object once
// it is known whether it stands outside every room.

#include "scene/object_shadow.hpp"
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

namespace objectshadow {

// The kind a placed object's shadow is drawn with: a picture shadow (2) only outdoors, else its
// own outline (1); an outline shadow outdoors becomes a blob (4) unless the object is of the
// kinds that keep it; kinds 0 and 3 stay.
inline std::uint8_t placedShadowKind(std::uint8_t kind, bool outdoors, const ShadowTraits& t) {
    const bool flagTest = ((t.flagsB & 0x3F) != 0 && (t.flagsA & 0x06) != 0) || t.style == 2;
    const bool keeps = t.objectType >= 8 && t.objectType <= 12;
    if (kind == 2) return outdoors ? 2 : 1;
    if (kind == 1) return !outdoors || keeps || flagTest ? 1 : 4;
    return kind;
}

} // namespace objectshadow
} // namespace ts2::scene
