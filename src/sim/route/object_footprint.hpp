#pragma once
// Object footprints: the rectangles, in tiles, that an object's parts cover on the lot, read
// from the per-tile bitmaps its model names or from a packed 16-bit inset, turned and snapped
// by the object's facing; and the route-blocking class of a part.

#include "formats/scenegraph.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::sim {

// (x0, y0, x1, y1) in tiles.
using FootprintRect = std::array<float, 4>;
using FootprintRects = std::vector<FootprintRect>;

// What is known of one part's footprint.
struct FootprintPart {
    bool packed = false;
    float size = 1;
    std::uint16_t nibbles = 0;
    const scenegraph::DataValue* data = nullptr; // the model's footprint data, if any
    std::int32_t variant = 0;
    std::array<float, 4> box{}; // bx0, by0, bx1, by1
    bool hasBox = false;
    std::int32_t tileX = 0;
    std::int32_t tileY = 0;
};

struct RouteBlock {
    std::uint8_t blocks = 1;
    std::uint8_t costs = 0;
    float costFactor = 0;
    std::int32_t routeClass = 0;
    std::uint8_t catalogFlag = 0;
};

FootprintRect pointBox(float x, float y);
const scenegraph::DataValue* footprintNode(const scenegraph::DataValue& data, int variant);
// "(a,b)" with optional minus signs and decimal digits only.
std::optional<std::pair<std::int32_t, std::int32_t>> parseTilePair(std::string_view text);
// The tile offsets (a, -b) a model's footprint names, at most 256.
std::vector<std::pair<std::int32_t, std::int32_t>> modelFootprintTiles(const scenegraph::DataValue& data, int variant);
// One tile's rectangles in the tile's own frame (-0.5 .. 0.5).
FootprintRects partFootprint(const scenegraph::DataValue& data, int variant, int tileX, int tileY);
FootprintRects footprintFromNibbles(const FootprintPart& part);
// A part's whole-tile offset from its lead, turned back by the lead's facing.
bool partOffset(float leadX, float leadY, unsigned facing, float partX, float partY, int& dx, int& dy);
FootprintRects rotatedRects(const FootprintRects& rects, float x, float y, unsigned facing);
FootprintRects placedRects(const FootprintRects& rects, float x, float y, int facing);
RouteBlock routeBlockOf(int data8, std::int16_t data10, int data40, int definitionType, std::uint8_t catalogFlag);

} // namespace ts2::sim
