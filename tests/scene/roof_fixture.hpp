#pragma once
// Roof records and mesh counts shared by the roof tests.

#include "scene/lot_scene_roofs.hpp"

#include <cstdint>

namespace rooftest {

inline ts2::scene::Roof roofOf(unsigned kind, float x1, float y1, float x2, float y2, float slope = 0.5f,
                               std::uint32_t id = 1, int level = 0) {
    ts2::scene::Roof r;
    r.id = id;
    r.kind = kind;
    r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
    r.slope = slope;
    r.level = level;
    return r;
}

inline constexpr ts2::scene::RoofMaterials kSlots{0, 1, 2, 3, 4, 5, 6};

inline std::size_t triangles(const ts2::scene::RoofParts& parts, int material) {
    const auto it = parts.find(material);
    return it == parts.end() ? 0 : it->second.indices.size() / 3;
}

} // namespace rooftest
