#pragma once
// The glass pieces of a greenhouse roof: one model per tile and a column of end pieces under each
// end of the ridge.

#include "formats/roofs.hpp"

#include <string>
#include <vector>

namespace ts2::scene {

struct GlassPiece {
    std::string name; // "greenhouseRoof" + piece + frame colour
    float x = 0, y = 0, z = 0;
    float yaw = 0;
};

std::vector<GlassPiece> greenhousePieces(const lotrecords::Roof& roof, float base);

} // namespace ts2::scene
