#pragma once
// Roof records and mesh counts shared by the roof tests.

#include "../content/roof_records.hpp"
#include "scene/lot_scene_roofs.hpp"

#include <cstdint>

namespace rooftest {

inline constexpr ts2::scene::RoofMaterials kSlots{0, 1, 2, 3, 4, 5, 6};

inline std::size_t triangles(const ts2::scene::RoofParts& parts, int material) {
    const auto it = parts.find(material);
    return it == parts.end() ? 0 : it->second.indices.size() / 3;
}

} // namespace rooftest
