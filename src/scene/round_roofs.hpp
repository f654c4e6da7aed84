#pragma once
// Roofs made of rings around a centre: cones (kind 7), domes (kind 8) and eight-sided tents (kind 9).

#include "formats/roofs.hpp"
#include "scene/lot_scene_roofs.hpp"

namespace ts2::scene {

// Builds a round roof's parts; false for every other kind. A roof too large to build is left out
// with a warning and still reported as handled.
bool drawRoundRoof(RoofParts& parts, const lotrecords::Roof& roof, float base, const RoofMaterials& materials,
                   float xLimit, float yLimit);

void drawConeRoof(RoofParts& parts, const lotrecords::Roof& roof, float base, const RoofMaterials& materials,
                  float xLimit, float yLimit);
void drawDomeRoof(RoofParts& parts, const lotrecords::Roof& roof, float base, const RoofMaterials& materials,
                  float xLimit, float yLimit);
void drawTentRoof(RoofParts& parts, const lotrecords::Roof& roof, float base, const RoofMaterials& materials,
                  float xLimit, float yLimit);

} // namespace ts2::scene
