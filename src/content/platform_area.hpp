#pragma once
// The shapes the platform tool plans, builds and takes away (foundations, decks and stages):
// an axis-aligned rectangle or a rectangle turned by 45 degrees, in integer lot grid
// coordinates, with the corners, lattice points, edge segments and tile quarters it covers;
// the outline walk of a region of tiles and the places of a deck's columns along it; the
// prices of a plan and the platform grid's reads and writes. Nothing here needs the game.

#include "content/layer_graph.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ts2::content {

struct Lot;

struct PlatformPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PlatformPoint&, const PlatformPoint&) = default;
};

// A tile quarter: 0 at the tile's low-x edge, 1 high-y, 2 high-x, 3 low-y.
struct PlatformQuarter {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t quarter = 0;
    friend bool operator==(const PlatformQuarter&, const PlatformQuarter&) = default;
};

// A tile with a mask of quarters (bit 1 << quarter).
struct QuarterMask {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t mask = 0;
    friend bool operator==(const QuarterMask&, const QuarterMask&) = default;
};

struct PlatformArea {
    bool diagonal = false;
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Diagonal areas only: the least-x corner where the edge walk starts, and the x of the
    // corners with the least and the greatest y.
    std::int32_t leftX = 0, leftY = 0;
    std::int32_t lowTurnX = 0;
    std::int32_t highTurnX = 0;

    static PlatformArea rectangle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    // The diagonal area dragged between the corners a and b.
    static PlatformArea diagonalBetween(const PlatformPoint& a, const PlatformPoint& b);

    // The four corners of a diagonal area grown by g: least x, least y, greatest y, greatest x.
    std::array<PlatformPoint, 4> corners(std::int32_t grow) const;
    // An origin and two edge vectors, each as (y, x).
    std::array<float, 6> frame() const;
    // Least x, least y, greatest x, greatest y.
    std::array<std::int32_t, 4> bounds() const;
    bool contains(float px, float py) const;
    // The lattice points of the area, and of the area with the ring of points around it.
    std::vector<PlatformPoint> cornerPoints() const;
    std::vector<PlatformPoint> ringPoints() const;
    // The unit segments along the area's edges, each carrying the value as its level.
    std::vector<WallSegment> edgeSegments(std::int32_t value) const;
    std::vector<PlatformQuarter> tileQuarters() const;
    friend bool operator==(const PlatformArea&, const PlatformArea&) = default;
};

// The tile quarters touching a unit segment on its two sides.
std::array<QuarterMask, 2> quartersBeside(const WallSegment& s);

// --- outlines and columns

// A unit step from corner (x, y) in direction (dx, dy); outlines run with the region on the left.
struct OutlineEdge {
    std::int32_t x = 0, y = 0, dx = 0, dy = 0;
    friend bool operator==(const OutlineEdge&, const OutlineEdge&) = default;
    friend auto operator<=>(const OutlineEdge&, const OutlineEdge&) = default;
};

inline constexpr std::size_t kOutlineTileLimit = 65536;
inline constexpr std::size_t kOutlineEdgeLimit = 262144;

// The outline of the region holding tile (x, y), starting with the edge on the start segment
// (either way round); empty when no boundary edge lies on it.
std::vector<OutlineEdge> traceRegionOutline(const std::function<bool(int, int)>& region, int x, int y,
                                            const WallSegment& start);

// The column places of a closed outline: the tile inside each edge, and the tile inside each turn.
struct ColumnPlaces {
    std::vector<PlatformPoint> edgeTiles;
    std::vector<PlatformPoint> turnTiles;
};
ColumnPlaces columnPlaces(const std::vector<OutlineEdge>& loop);

// --- plans

// The snapped drag corner of a diagonal platform: an end of the tile edge of the quarter that
// holds (u, v), the one whose x + y has the anchor's parity.
PlatformPoint snapDiagonalCorner(const PlatformPoint& anchor, float u, float v);

// The area of a drag from the anchor a to the current point b (grid order), with the two
// points as the plan orders them; no area when the drag spans none.
struct PlannedArea {
    std::optional<PlatformArea> area;
    PlatformPoint a, b;
};
PlannedArea planArea(const PlatformPoint& anchor, const PlatformPoint& current, bool diagonal);

// The price of a plan over the quarters' current types (-1 for none): building type t (a quarter
// holding t costs nothing, else a quarter of price(t) less 80 % of the old price), or with no
// type demolishing (a quarter of 80 % of the old price given back). Floored.
std::int64_t platformPlanPrice(const std::vector<std::int32_t>& currentTypes, std::optional<std::int32_t> buildType,
                               const std::function<int(int)>& price);

// Platform types count as the same side when equal after type 5 is read as type 3.
bool sameSide(std::int32_t a, std::int32_t b);

// --- the platform grid (lot grid 20: four type ids per tile, -1 for none)

std::int32_t platformTypeAt(const Lot& lot, std::int32_t gridLevel, std::int32_t x, std::int32_t y,
                            std::int32_t quarter);
// Writes one quarter; false when the grid or the cell is missing.
bool setPlatformType(Lot& lot, std::int32_t gridLevel, std::int32_t x, std::int32_t y, std::int32_t quarter,
                     std::int32_t type);
// The type all four quarters of the tile hold, -1 when they differ.
std::int32_t platformTileType(const Lot& lot, std::int32_t gridLevel, std::int32_t x, std::int32_t y);
// Whether the lot has a platform grid.
bool hasPlatformGrid(const Lot& lot);

} // namespace ts2::content
