/*
 * Turns the footprint data of an object part into rectangles inside its tile and then places them
 * in the lot. Rectangles hold min x, min y, max x, max y, and start relative to the tile's centre,
 * from packed insets, a model's tile bitmaps or a bounding box. A quarter turn taken from bits 1
 * and 2 of the facing and a snap to eighths of a tile then give lot coordinates. Nothing is kept
 * between calls, and unusable input mostly ends in an empty result. The last function separately
 * derives how an object affects routing.
 */
#include "sim/route/object_footprint.hpp"

#include "diagnostics/log.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace ts2::sim {

namespace {

constexpr std::size_t kMostTiles = 256;
constexpr int kFarthestPart = 64;
// Sixteen rows of two bytes; bitmapRow indexes without a check, so callers compare the size with
// this first.
constexpr std::size_t kBitmapBytes = 32;

// Takes an optional minus and decimal digits only, so a space, a plus sign or a lone minus gives
// nullopt.
std::optional<std::int32_t> parseNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Stopping here keeps value far from 64-bit overflow however long the digits run; the
        // exact 32-bit range is tested after the sign is applied.
        if (value > std::int64_t(1) << 32) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::uint16_t bitmapRow(const std::vector<std::byte>& bytes, int row) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes[static_cast<std::size_t>(2 * row)]) |
                                      std::to_integer<unsigned>(bytes[static_cast<std::size_t>(2 * row + 1)]) << 8);
}

// Rounds each edge to the nearest eighth and pulls it in by 0.01, but never moves it outside the
// input, so neighbours sharing an edge don't overlap.
FootprintRect snapped(const FootprintRect& r) {
    const float x0 = std::max(std::floor(8 * r[0] + 0.5f) / 8 + 0.01f, r[0]);
    const float y0 = std::max(std::floor(8 * r[1] + 0.5f) / 8 + 0.01f, r[1]);
    float x1 = std::min(std::ceil(8 * r[2] - 0.5f) / 8 - 0.01f, r[2]);
    float y1 = std::min(std::ceil(8 * r[3] - 0.5f) / 8 - 0.01f, r[3]);
    // A thin rectangle can collapse or invert when snapped: 0.2 to 0.3 becomes 0.26 to 0.24. It is
    // widened to one eighth less both margins, here 0.26 to 0.365. Input with no width stays as it
    // is.
    if (r[0] < r[2] && x1 - x0 < 0.0625f) x1 = x0 + 0.125f - 0.02f;
    if (r[1] < r[3] && y1 - y0 < 0.0625f) y1 = y0 + 0.125f - 0.02f;
    return {x0, y0, x1, y1};
}

bool finite(const FootprintRect& r) {
    return std::all_of(r.begin(), r.end(), [](float v) { return std::isfinite(v); });
}

} // namespace

FootprintRect pointBox(float x, float y) { return {x - 0.2f, y - 0.2f, x + 0.2f, y + 0.2f}; }

// Variant 0 picks the child of kind 7 whose name sorts first as text, so "10" comes before "2".
// The result points into data and is null when nothing matches.
const scenegraph::DataValue* footprintNode(const scenegraph::DataValue& data, int variant) {
    if (variant != 0) return data.find(std::to_string(variant));
    const scenegraph::DataValue* best = nullptr;
    for (const auto& child : data.children) {
        if (child.kind != 7) continue;
        if (!best || child.name < best->name) best = &child;
    }
    return best;
}

std::optional<std::pair<std::int32_t, std::int32_t>> parseTilePair(std::string_view text) {
    if (text.size() < 5 || text.front() != '(' || text.back() != ')') return std::nullopt;
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto a = parseNumber(text.substr(1, comma - 1));
    // A second comma ends up in this half and fails as a non-digit.
    const auto b = parseNumber(text.substr(comma + 1, text.size() - comma - 2));
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

std::vector<std::pair<std::int32_t, std::int32_t>> modelFootprintTiles(const scenegraph::DataValue& data, int variant) {
    std::vector<std::pair<std::int32_t, std::int32_t>> tiles;
    const auto* node = footprintNode(data, variant);
    if (!node) return tiles;
    for (const auto& child : node->children) {
        if (child.bytes.size() != kBitmapBytes) continue;
        const auto pair = parseTilePair(child.name);
        if (!pair || std::abs(pair->first) > kFarthestPart || std::abs(pair->second) > kFarthestPart) continue;
        if (tiles.size() >= kMostTiles) {
            log::warnOnce("footprints: a model names more than 256 footprint tiles, the rest are left out",
                          "src/sim/object_footprint", __LINE__);
            break;
        }
        // Names carry y with the opposite sign: "(1,-2)" is listed as 1, 2, and partFootprint
        // negates it again to find the same name.
        tiles.emplace_back(pair->first, -pair->second);
    }
    return tiles;
}

FootprintRects partFootprint(const scenegraph::DataValue& data, int variant, int tileX, int tileY) {
    FootprintRects rects;
    if (std::abs(tileX) > kFarthestPart || std::abs(tileY) > kFarthestPart) {
        log::warnOnce("footprints: an object part more than 64 tiles from its lead gets no footprint",
                      "src/sim/object_footprint", __LINE__);
        return rects;
    }
    const auto* node = footprintNode(data, variant);
    if (!node) return rects;
    const auto* tile = node->find("(" + std::to_string(tileX) + "," + std::to_string(-tileY) + ")");
    if (!tile || tile->bytes.size() != kBitmapBytes) return rects;
    // Folds the 16 by 16 bitmap into 8 by 8 cells; one set bit among the four is enough to fill a
    // cell.
    std::array<std::uint8_t, 8> cells{};
    for (int r = 0; r < 16; ++r) {
        const std::uint16_t row = bitmapRow(tile->bytes, r);
        for (int k = 0; k < 16; ++k)
            if (row & (1u << k)) cells[static_cast<std::size_t>(r / 2)] |= static_cast<std::uint8_t>(1u << (k / 2));
    }
    int s = 0;
    while (s < 8) {
        // Equal neighbouring rows form one band from s up to j, so a solid area gives one
        // rectangle instead of one per row.
        int j = s + 1;
        while (j < 8 && cells[static_cast<std::size_t>(j)] == cells[static_cast<std::size_t>(s)]) ++j;
        const std::uint8_t row = cells[static_cast<std::size_t>(s)];
        int l = 0;
        while (l < 8) {
            if (!(row & (1u << l))) {
                ++l;
                continue;
            }
            int m = l;
            while (m < 8 && (row & (1u << m))) ++m;
            // Row 0 lies at the top, y = 0.5, so the band's end j gives the lower edge. A full
            // tile (s 0, j 8, l 0, m 8) yields -0.49 to 0.49 both ways.
            rects.push_back(
                {l / 8.0f - 0.5f + 0.01f, 0.5f - j / 8.0f + 0.01f, m / 8.0f - 0.5f - 0.01f, 0.5f - s / 8.0f - 0.01f});
            l = m;
        }
        s = j;
    }
    return rects;
}

// The first source present decides: model data that yields no rectangles does not fall back to the
// box.
FootprintRects footprintFromNibbles(const FootprintPart& part) {
    if (part.packed) {
        const float h = part.size / 2;
        // Each nibble is an inset in sixteenths from one side of a square centred on the part.
        // With size 1, 0x1234 gives min x -0.3125, min y -0.25, max x 0.4375 and max y 0.375.
        const auto nibble = [&](int shift) { return static_cast<float>((part.nibbles >> shift) & 0xF) / 16; };
        return {{nibble(4) - h, nibble(0) - h, h - nibble(12), h - nibble(8)}};
    }
    if (part.data) return partFootprint(*part.data, part.variant, part.tileX, part.tileY);
    if (part.hasBox) {
        const auto& b = part.box;
        const float tx = static_cast<float>(part.tileX);
        const float ty = static_cast<float>(part.tileY);
        // The box's y runs the other way, so its negated maximum becomes the minimum. Clipping
        // leaves this tile's share: x from -0.5 to 1.5 at tileX 1 gives -0.5 to 0.5.
        return {{std::max(-0.5f, b[0] - tx), std::max(-0.5f, -b[3] - ty), std::min(0.5f, b[2] - tx),
                 std::min(0.5f, -b[1] - ty)}};
    }
    return {};
}

// Undoes the quarter turn that rotatedRects applies: with facing 2, a part one tile along +y from
// its lead gets dx 1, dy 0. On failure both outputs are 0.
bool partOffset(float leadX, float leadY, unsigned facing, float partX, float partY, int& dx, int& dy) {
    dx = 0;
    dy = 0;
    const float ex = partX - leadX;
    const float ey = partY - leadY;
    // Must come before lround, whose result is unspecified for NaN or values out of range.
    if (!std::isfinite(ex) || !std::isfinite(ey) || std::fabs(ex) > kFarthestPart || std::fabs(ey) > kFarthestPart)
        return false;
    const int x = static_cast<int>(std::lround(ex));
    const int y = static_cast<int>(std::lround(ey));
    switch ((facing >> 1) & 3) {
    case 1: dx = y, dy = -x; break;
    case 2: dx = -x, dy = -y; break;
    case 3: dx = -y, dy = x; break;
    default: dx = x, dy = y; break;
    }
    return true;
}

FootprintRects rotatedRects(const FootprintRects& rects, float x, float y, unsigned facing) {
    FootprintRects out;
    out.reserve(rects.size());
    for (const auto& [x0, y0, x1, y1] : rects) {
        FootprintRect r;
        switch ((facing >> 1) & 3) {
        // A quarter turn sends (x, y) to (-y, x); negation swaps the ends, so y1 supplies the new
        // minimum and the corners stay ordered.
        case 1: r = {x - y1, y + x0, x - y0, y + x1}; break;
        case 2: r = {x - x1, y - y1, x - x0, y - y0}; break;
        case 3: r = {x + y0, y - x1, x + y1, y - x0}; break;
        default: r = {x + x0, y + y0, x + x1, y + y1}; break;
        }
        // Snapping follows the move, so edges line up with eighths of the lot, not of the object.
        r = snapped(r);
        if (finite(r)) out.push_back(r);
    }
    return out;
}

FootprintRects placedRects(const FootprintRects& rects, float x, float y, int facing) {
    FootprintRects out;
    // Snaps around the origin before moving, so unlike in rotatedRects the shape doesn't depend on
    // x and y. The cases below mirror y first and then apply the same quarter turns, hence the
    // differing signs.
    for (const auto& [x0, y0, x1, y1] : rotatedRects(rects, 0, 0, 0)) {
        switch ((static_cast<unsigned>(facing) >> 1) & 3) {
        case 1: out.push_back({x + y0, y + x0, x + y1, y + x1}); break;
        case 2: out.push_back({x - x1, y + y0, x - x0, y + y1}); break;
        case 3: out.push_back({x - y1, y - x1, x - y0, y - x0}); break;
        default: out.push_back({x + x0, y - y1, x + x1, y - y0}); break;
        }
    }
    return out;
}

RouteBlock routeBlockOf(int data8, std::int16_t data10, int data40, int definitionType, std::uint8_t catalogFlag) {
    RouteBlock block;
    block.costFactor = std::numeric_limits<float>::max();
    block.catalogFlag = catalogFlag;
    if ((data8 & 0x14) && definitionType != 9) {
        // A positive data10 is a percentage added to the cost, so 50 gives a factor of 1.5. With
        // the catalog flag alone, a data10 of 0 gives factor 1, which still counts as a cost.
        if (data10 > 0 || catalogFlag) {
            block.costs = 1;
            block.costFactor = static_cast<float>(data10) * 0.01f + 1;
        } else {
            block.blocks = 0;
        }
    } else if ((data8 & 1) || (data40 & 0x1000)) {
        block.routeClass = catalogFlag ? 3 : 9;
    } else {
        block.routeClass = catalogFlag ? 5 : 11;
    }
    return block;
}

} // namespace ts2::sim
