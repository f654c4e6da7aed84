#pragma once
// The lot passes gather their triangles in an ordered map from material index to mesh part.

#include "scene/scene.hpp"

#include <map>

namespace ts2::scene {

// The part of a material index, made with that index when missing.
MeshPart& partOfMaterial(std::map<int, MeshPart>& parts, int material);

} // namespace ts2::scene
