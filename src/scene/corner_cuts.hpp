#pragma once
// Corner cuts: the rounded pool corners that take a disc of radius 2 out of a lot's floors, ground
// and pools, and the polygon clipping that removes them.

#include "content/lot.hpp"

#include <array>
#include <map>
#include <utility>
#include <vector>

namespace ts2::scene {

// A tile corner (x, y) and one of four diagonal directions (0, 2, 4, anything else as 6).
using CornerCut = content::CurvedPoolWall;
using CutPolygon = std::vector<std::array<float, 2>>;

// Signed area by the shoelace sum: positive for counter-clockwise corners.
double polygonArea(const CutPolygon& polygon);
// The part of the polygon left (keepLeft) or right of the directed line from a to b.
CutPolygon clipHalfPlane(const CutPolygon& polygon, std::array<float, 2> a, std::array<float, 2> b, bool keepLeft);
// The polygon minus the 64-sided disc of radius 2 around the centre, as pieces in chord order.
std::vector<CutPolygon> cutDisc(const CutPolygon& polygon, std::array<float, 2> centre);
// The polygon with the discs of all cuts taken out.
std::vector<CutPolygon> cutCorners(const CutPolygon& polygon, const std::vector<CornerCut>& cuts);
// The cuts at each tile's corners; of identical cuts only the first is kept.
std::map<std::pair<int, int>, std::vector<CornerCut>> cutsByTile(const std::vector<CornerCut>& cuts);
// The disc's centre of a cut.
std::array<float, 2> cutCentre(const CornerCut& cut);
// A segment of length 1 beside the cut's corner: x0, y0, x1, y1.
std::array<float, 4> cutEdge(const CornerCut& cut);
// The cut's turn in radians.
float cutAngle(const CornerCut& cut);

} // namespace ts2::scene
