#pragma once
// The neighborhood terrain's paint tunables from the game's "NeighborhoodTerrain.ini": beach
// and cliff limits, the paints with their fade curves, and each terrain type's paint map by
// height band and road distance.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::content {

struct CurvePoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct PaintInfo {
    float strength = 0.0f;
    std::string texture;
    int variants = 1; // 1..100
    std::string extraText;
    std::vector<CurvePoint> curve; // file order; expected ascending in x
};

struct TerrainTypeInfo {
    std::uint8_t cliffPaint = 0;
    std::uint8_t beachPaint = 0;
    // 32 height rows of 16 road-distance columns of paint ids.
    std::array<std::array<std::uint8_t, 16>, 32> paintMap{};
};

struct TerrainTunables {
    std::map<std::uint8_t, PaintInfo> paints;
    std::map<std::string, TerrainTypeInfo> terrainTypes;
    float maxBeachAltitude = 4.0f;
    int maxBeachWidthInCells = 2;
    float heightRangeForTemperatureDistribution = 500.0f;
    float cliffAngleMin = 52.0f;
    float cliffAngleMax = 56.0f;
    float waterDepthThresholdForPaint = 50.0f;
    int maxRoadProximityValue = 20;
    int textureVariantGridSize = 4;
};

// Never fails on content: unknown sections, keys and malformed lines are passed over.
TerrainTunables readTerrainTunables(std::string_view text);
// The paint's curve at x: linear between points, flat before the first and after the last.
double curveValueAt(const PaintInfo& paint, float x);
// The text cut at each ',' with each piece trimmed; a final ',' adds no empty piece.
std::vector<std::string> splitValueList(std::string_view text);
// The text without white space at either end.
std::string trimSpaces(std::string_view text);

} // namespace ts2::content
