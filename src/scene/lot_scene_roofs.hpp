#pragma once
// Roof meshes of a lot: the atlas cells and overlap rules that turn the roof shapes' grids into
// triangles, and the plane roofs that have no grid.

#include "content/roof_shapes.hpp"
#include "scene/mesh_parts.hpp"
#include "scene/scene.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace ts2::scene {

using content::DiagonalRoofGrid;
using content::diagonalRoofGrid;
using content::GableEdge;
using content::kRoofLayerDepth;
using content::kRoofOutside;
using content::pagodaGableProfile;
using content::pagodaHipProfile;
using content::pagodaShedProfile;
using content::PagodaTuning;
using content::RoofFace;
using content::RoofGrid;
using content::roofGrid;
using content::roofNumbersValid;
using content::RoofPlane;
using content::RoofShape;
using content::roofShapeFromDiagonal;
using content::roofShapeFromGrid;
using lotrecords::Roof;

// Whether the roof's point lies under another roof of the list (the grid itself is skipped).
bool roofHiddenAt(const RoofGrid& grid, float x, float y, int level, const std::vector<const RoofGrid*>& grids);

// --- Meshes.

using RoofParts = std::map<int, MeshPart>;

// Roof material slots: 0 top, 1 underside, 2 lower edge strip, 3 upper edge strip, 4 ridge trims,
// 5 unused, 6 hip strips; a slot below 0 draws nothing.
using RoofMaterials = std::array<int, 7>;

// UV of an atlas code 10 v + u.
std::array<float, 2> roofAtlasUv(int code);

// Corner flags of a roof triangle.
inline constexpr int kPeakCorner = 1, kHipCorner = 2, kSharedCorner = 4;

int hipCode(int a, int b, int columns, int rows);
int cappedHipCode(int a, int b, int columns, int rows, int cap);
// Peak and hip codes of an axis grid's sample.
int roofPeakCode(const RoofGrid& grid, int row, int column);
int roofHipCode(const RoofGrid& grid, int row, int column);

struct AtlasCell {
    int code = 60;
    bool mirrored = false;
};
struct AtlasInput {
    int type = 0;
    float dx = 0, dy = 0; // plain downhill vector
    int direction = -1;   // direction class of the actual downhill vector, -1 none
    std::array<int, 3> flags{0, 0, 0};
    int shared = 0;      // H
    int otherShared = 0; // O
    bool edge = false;   // S
};
AtlasCell roofAtlasCell(const AtlasInput& in);

// Shared-corner data of one triangle for the overlap rules.
struct SharedEntry {
    const RoofGrid* grid = nullptr;
    int peak = 0;
    int hip = 0;
};
struct SharedCorners {
    std::array<int, 3> flags{0, 0, 0};
    std::array<std::vector<SharedEntry>, 3> lists;
};
bool roofEndsMeet(const RoofGrid& self, const RoofGrid& other, float x, float y);
bool dropSharedTriangle(SharedCorners& corners, const RoofGrid& self, int direction, std::array<float, 2> centroid,
                        const std::vector<const RoofGrid*>& grids);

// The axis-aligned roof; `others` are the grids overlapping it (in the order of the lot's roof records).
void drawRoofGrid(RoofParts& parts, const RoofGrid& grid, const std::vector<const RoofGrid*>& others,
                  const RoofMaterials& materials);
void drawDiagonalRoofGrid(RoofParts& parts, const DiagonalRoofGrid& grid, const RoofMaterials& materials);

// --- Plane roofs: greenhouse roofs and every kind the grids refuse.

using Polygon2 = std::vector<std::array<float, 2>>;

// Fills the shape and adds the roof's triangles; materials 0 top, 1 underside, 2 edges, 4 ridge trims.
void planeRoof(RoofShape& shape, RoofParts& parts, const Roof& roof, float base, float rise,
               const RoofMaterials& materials);
// The part of the polygon where a x + b y + c <= 0.
Polygon2 clipBelowLine(const Polygon2& polygon, float a, float b, float c);
// Trim strips where a face of one roof meets a face of the other.
void drawRoofJoins(RoofParts& parts, const RoofShape& a, const RoofShape& b, int material);

} // namespace ts2::scene
