#pragma once
// Carrying a lighting record with its scene when the scene is placed elsewhere.

#include "scene/object_lighting.hpp"
#include "scene/transform.hpp"

namespace ts2::scene {

// Every light's direction turned by the placement (and made unit length when it has one) and
// every positioned light's position moved as a point.
void transformLighting(ObjectLighting& lighting, const Transform& placement);

} // namespace ts2::scene
