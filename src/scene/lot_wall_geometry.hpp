#pragma once
// The triangles of one wall record: side faces with their coverings, gable strips under roofs,
// end caps, the wall top and the end faces beside openings; and the joins where walls meet.

#include "scene/builder.hpp"
#include "scene/lot_walls.hpp"

#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace ts2::scene::lotscene {

struct WallHub {
    float x = 0, y = 0;
    float top = 0, bottom = 0;
    std::vector<std::array<float, 2>> corners;
    std::vector<std::size_t> records;
};

using SideLight = std::optional<std::array<float, 4>>; // ua, va, ub, vb

// Fills every record's side corners and joined flags; the hubs of nodes with three or more walls.
std::vector<WallHub> wallJoins(std::vector<LotWall>& records);
std::array<float, 2> miterPoint(std::array<float, 2> node, std::array<float, 2> da, std::array<float, 2> na,
                                std::array<float, 2> db, std::array<float, 2> nb, float w);
// Adds the record's triangles to parts; cut 0 draws the full wall, above 0 the cut-down one.
void drawWallPiece(SceneBuilder& builder, std::map<int, MeshPart>& parts, const LotWall& record, int topMaterial,
                   float cut, const std::array<SideLight, 2>& light);
// Fractions along the wall where its roofs change parts, with 0 and 1.
std::vector<float> roofBreaks(const LotWall& record);
// Open column runs of a cutout material's mask between two heights, and open row runs of its
// first or last column, as fractions.
std::vector<std::pair<float, float>> maskOpenings(SceneBuilder& builder, const std::string& material, float vFrom,
                                                  float vTo);
std::vector<std::pair<float, float>> maskColumnOpenings(SceneBuilder& builder, const std::string& material, bool last);

} // namespace ts2::scene::lotscene
