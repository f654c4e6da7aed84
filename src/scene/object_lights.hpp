#pragma once
// Reducing an object's lighting record to what one draw uses.

#include "scene/object_lighting.hpp"

#include <array>
#include <cstddef>

namespace ts2::scene {

struct PickedLights {
    std::array<std::size_t, 3> indexes{0, 0, 0};
    std::size_t count = 0;
};

// Up to three lights among the first `first` lights of `lighting.lights`: directional lights in
// order, then at most one positional light (an all-round one before a cone).
PickedLights pickLights(const ObjectLighting& lighting, std::size_t first);

namespace objectlights {
// Both light lists joined, stably sorted by brightness (largest first) and cut to eight.
ObjectLighting keepBrightest(const ObjectLighting& gathered);
} // namespace objectlights

} // namespace ts2::scene
