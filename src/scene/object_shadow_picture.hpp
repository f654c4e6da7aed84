#pragma once
// The sun shadows of outdoor objects as small pictures of each object seen from the sun: one
// projection per model and facing, one record per object with its matrix into the picture and
// the ground its shadow can reach, per-level masks of the tiles outside every room; the rules of
// which instances throw such a picture, the shadow tint, and the blur weights and projections
// of the renderer's shadow passes.

#include "scene/lot_lighting_settings.hpp"
#include "scene/object_shadow.hpp"
#include "scene/transform.hpp"

#include <array>
#include <cstdint>

namespace ts2::scene {

struct Scene;

namespace objectshadow {

using Matrix = std::array<float, 16>; // 4 × 4 by rows

inline constexpr std::size_t kModelLimit = 256;
inline constexpr std::size_t kObjectLimit = 1024;

// `sun`: the direction towards the sun; `lotPlacement`: the lot's placement in the scene.
Layout makeLayout(const Scene& scene, const std::array<float, 3>& sun, const Transform& lotPlacement);
// The kind an object stands as: 2 (a picture) only outdoors, 1 kept indoors or for doors,
// windows and flagged objects, else 4.
std::uint8_t placedShadowKind(std::uint8_t kind, bool outdoors, const ShadowTraits& traits);
// The kind the renderer draws with its object-shadow and shadow-mesh switches.
std::uint8_t shownShadowKind(std::uint8_t kind, const ShadowTraits& traits, bool objectShadows, bool shadowMeshes);
// The shadow's colour over the lit ground: the up light with the sun's weakened by `strength`
// against the full up light.
std::array<float, 3> shadowTint(const lotlighting::Settings& settings, float strength);
// The weight (0..255) of cell (dx, dy) of a (2r + 1)² kernel, r clamped to 0..8; the weights
// of a kernel add up to exactly 255.
int blurWeight(int dx, int dy, int radius);

// The renderer's views: along the sun around a centre, and onto a wall behind it.
Matrix sunShadowView(const std::array<float, 3>& direction, const std::array<float, 3>& centre);
Matrix wallShadowView(const std::array<float, 2>& direction, const std::array<float, 3>& centre);
Matrix wallShadowPlane(const std::array<float, 2>& direction, const std::array<float, 3>& centre);

} // namespace objectshadow

using objectshadow::blurWeight;

} // namespace ts2::scene
