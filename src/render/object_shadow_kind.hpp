#pragma once
// The object-shadow kind the draw lists use for an instance's shadow parts, from the kind the lot
// light gave it, its shadow shape and the game's shadow settings; and the views that lay a posed
// actor's shadow.

#include "render/renderer.hpp"
#include "scene/object_shadow.hpp"

#include <array>
#include <cstdint>

namespace ts2::scene::objectshadow {

// The shown kind under the object-shadow and shadow-mesh ("guob") switches.
std::uint8_t drawnKind(std::uint8_t shadowKind, const ShadowTraits& shape, const render::ShadowSettings& settings);

} // namespace ts2::scene::objectshadow

namespace ts2::scene {

// The look-up view, the view the actor's picture is drawn with, and the view its picture is read
// with, by rows: along the sun around the actor's root, or, for an actor by a wall, the wall's
// view and plane.
std::array<std::array<float, 16>, 3> actorShadowProjections(const render::GroundSun& sun,
                                                            const render::ActorShadow& actor);

} // namespace ts2::scene
