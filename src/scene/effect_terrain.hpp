#pragma once
// The ground that meta-particles meet: the extent and base height of a painted terrain and its
// height and unit normal at a terrain point, over a private copy of its grid.

#include "scene/effect_place.hpp"

#include <functional>

namespace ts2::scene {

struct PaintedTerrain;

struct EffectTerrain {
    float width = 0;  // along x
    float length = 0; // along y
    float baseHeight = 0;
    std::function<float(float x, float y)> heightAt; // empty: no terrain
    std::function<Vec3(float x, float y)> normalAt;
};

// The default (no terrain) for a grid of fewer than 2 x 2 points, no spacing or too few values.
EffectTerrain effectTerrain(const PaintedTerrain& terrain);

} // namespace ts2::scene
