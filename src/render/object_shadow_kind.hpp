#pragma once
// The object-shadow kind the draw lists use for an instance's shadow parts, from the kind the lot
// light gave it, its shadow shape and the game's shadow settings.

#include "render/renderer.hpp"
#include "scene/object_shadow.hpp"

#include <array>
#include <cstdint>

namespace ts2::scene::objectshadow {

// Kind 2 stays 2 with object shadows on; otherwise it becomes 1 for shapes of type 8 to 12 or
// with both a style and a flag set, else 4. Kinds 0 and 1 become 4 unless "guob" is on.
std::uint8_t drawnKind(std::uint8_t shadowKind, const ShadowTraits& shape, const render::ShadowSettings& settings);

} // namespace ts2::scene::objectshadow

namespace ts2::scene {

// The sun projection, the drawing projection and the look-up projection that place a posed
// actor's shadow: orthographic views along the sun around the actor's root, row-major, mapping a
// 3-unit square around the root to the clip square and depth to 0..1. The three are equal until
// the lot light's own projections exist.
std::array<std::array<float, 16>, 3> actorShadowProjections(const render::GroundSun& sun,
                                                            const render::ActorShadow& actor);

} // namespace ts2::scene
