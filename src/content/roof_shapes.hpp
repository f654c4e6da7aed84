#pragma once
// Roof shapes of a lot: the half-tile height grids of the axis-aligned and diagonal roof kinds
// with their pagoda profiles, and the record kept for each roof. The lot simulation, the lot
// shadow and the roof meshes ask these grids for heights, so every number here must come out the
// same bit for bit.

#include "content/user_props.hpp"
#include "formats/roofs.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ts2::content {

using lotrecords::Roof;

// Depths of a roof's three surfaces below its sample surface: top, middle, underside.
inline constexpr std::array<float, 3> kRoofLayerDepth{0.42f, 0.5075f, 0.67f};
inline constexpr float kRoofOutside = -3.4028235e38f;

// The axis-aligned grid of roof kinds 1 to 6 and 16 to 18.
struct RoofGrid {
    int kind = 0;
    std::uint32_t recordId = 0;
    // 0 gable, 1 hip, 2 one-sided hip, 3 shed, 4 capped hip
    std::uint8_t rule = 0;
    float originX = 0, originY = 0;
    int columns = 0, rows = 0;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    float slope = 0.5f;
    float base = 0;
    int level = 0;
    bool alongX = false;
    bool longerY = false;
    int direction = -1; // one-sided kinds: high side at 0 minX, 1 maxX, 2 minY, 3 maxY
    int cap = 1;
    std::vector<float> samples;       // row by row
    std::vector<float> linearSamples; // pagoda kinds: the plain samples
    float topSample = 0;

    float sample(int row, int column) const { return samples[static_cast<std::size_t>(row) * columns + column]; }
    float height(int row, int column, int layer) const;
    float heightAt(float x, float y, int level) const;
    float heightClamped(float x, float y) const;
    float farX() const { return originX + static_cast<float>(columns - 1) * 0.5f; }
    float farY() const { return originY + static_cast<float>(rows - 1) * 0.5f; }
    bool contains(float x, float y) const;
    bool onEave(float x, float y) const;
};

// The grid of the diagonal kinds 10 to 14 and 19 to 21, on a rectangle turned by 45 degrees.
struct DiagonalRoofGrid {
    struct Point {
        float x = 0, y = 0;
    };
    int kind = 0;
    std::uint32_t recordId = 0;
    int level = 0;
    Point west, south, east, north;                         // after the eaves
    Point westBefore, southBefore, eastBefore, northBefore; // the record's own rectangle
    int columns = 0, rows = 0;
    std::vector<float> samples; // row by row
    std::vector<float> linearSamples;
    float slope = 0.5f;
    float base = 0;
    bool alongColumns = false;
    bool towardNorthEast = false;
    bool towardNorthWest = false;
    std::vector<std::array<int, 2>> coveredTiles;

    float sample(int column, int row) const { return samples[static_cast<std::size_t>(row) * columns + column]; }
    float height(int column, int row, int layer) const;
    float heightAt(float x, float y) const;
    float heightClamped(float x, float y) const;
    std::vector<float> splitPoints(Point a, Point b) const;
};

struct GableEdge {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float dx = 0, dy = 0; // outward
};

// A sloped plane of a plane roof: its edge point and inward normal.
struct RoofPlane {
    float px = 0, py = 0, nx = 0, ny = 0;
};

// One face of a plane roof: its polygon and its height c0 + cx x + cy y.
struct RoofFace {
    std::vector<std::array<float, 2>> polygon;
    float c0 = 0, cx = 0, cy = 0;
};

// The record kept for each drawn roof.
struct RoofShape {
    float base = 0;
    float rise = 1;
    float thickness = 0.25f;
    std::vector<RoofFace> faces;
    std::vector<RoofPlane> planes;
    std::vector<GableEdge> gableEdges;
    std::optional<RoofGrid> grid;
    std::optional<DiagonalRoofGrid> diagonal;

    float topAt(float x, float y) const;
    std::vector<float> splitPoints(std::array<float, 2> a, std::array<float, 2> b) const;
};

// --- Shapes and grids.

bool roofNumbersValid(const Roof& roof);
std::optional<RoofGrid> roofGrid(const Roof& roof, float base, const PagodaTuning* tuning);
RoofShape roofShapeFromGrid(float base, const Roof& roof, RoofGrid grid);
std::optional<DiagonalRoofGrid> diagonalRoofGrid(const Roof& roof, float base, const PagodaTuning& tuning);
RoofShape roofShapeFromDiagonal(float base, DiagonalRoofGrid grid);

// --- Pagoda profiles: C columns by R rows, row by row.

std::vector<float> pagodaGableProfile(int columns, int rows, bool acrossRows, bool diagonal,
                                      const PagodaTuning& tuning);
std::vector<float> pagodaHipProfile(int columns, int rows, bool diagonal, const PagodaTuning& tuning);
std::vector<float> pagodaShedProfile(int columns, int rows, bool acrossRows, bool highAtFarColumn, bool highAtFarRow,
                                     bool diagonal, const PagodaTuning& tuning);

} // namespace ts2::content
