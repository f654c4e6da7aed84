#pragma once
// The sky colour and the directional lights of a scene, from one state of the game's lighting.

#include "content/lighting.hpp"
#include "scene/object_lighting.hpp"

#include <optional>

namespace ts2::scene {

// The state's "sun", "fill1" and "sky" lights, and its "simFill1" and "simFill2" lights for
// Sims, each coloured by how far it is above the skylight.
ObjectLighting lightsFromSettings(const content::Lighting::State& state);
// The block of the lighting's "day" state; none when it has no such state.
std::optional<ObjectLighting> dayLighting(const content::Lighting& lighting);

} // namespace ts2::scene
