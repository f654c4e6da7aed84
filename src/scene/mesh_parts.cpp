/*
 * Finds or creates a material's mesh part, stamping the index only on creation.
 */
#include "scene/mesh_parts.hpp"

namespace ts2::scene {

MeshPart& partOfMaterial(std::map<int, MeshPart>& parts, int material) {
    const auto [it, made] = parts.try_emplace(material);
    if (made) it->second.material = material;
    return it->second;
}

} // namespace ts2::scene
