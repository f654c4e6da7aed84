#pragma once
// The link between a room layer of the wall editor and the lot grid that holds, for
// every quarter of every tile, the number of the room it lies in: four u16 per cell in
// the order of the quarter bits 1, 2, 4, 8.

#include "content/layer_graph.hpp"
#include "content/world_bounds.hpp"
#include "formats/lot_grid.hpp"

#include <cstdint>
#include <map>
#include <tuple>

namespace ts2::content {

inline constexpr std::uint16_t kNoRoom = 0xFFFF;

// A quarter (or half) of a tile named by its code, and neighbour number 0..2 of it.
TileEdge quarterNeighbour(const TileEdge& quarter, int number);

class RoomGrid {
public:
    struct PendingKey {
        std::uint8_t code = 0;
        std::int32_t x = 0, y = 0, level = 0;
        friend bool operator<(const PendingKey& a, const PendingKey& b) {
            return std::tie(a.level, a.x, a.y, a.code) < std::tie(b.level, b.x, b.y, b.code);
        }
    };
    struct PendingMark {
        std::int16_t room = 0;
        bool covered = false;
    };

    RoomGrid(lotrecords::LevelGrid& grid, std::int32_t lowestLevel, const WorldBounds& bounds)
        : grid(&grid), lowestLevel(lowestLevel), bounds(bounds) {}

    // The room of the first quarter the code names (bits tried 1, 2, 4, 8), or kNoRoom
    // when the grid has no such cell.
    std::uint16_t roomAt(const TileEdge& edge) const;
    void setQuarters(const TileEdge& edge, std::int32_t room);

    // Marks the quarters along one side of a changed room's boundary.
    void markSide(const WallSegment& segment, std::int32_t room);
    // Writes the marks and floods the rest of the room from them.
    void applyPending();
    void floodRoom(std::uint16_t oldRoom, std::uint16_t newRoom, const TileEdge& start);

    lotrecords::LevelGrid* grid;
    std::int32_t lowestLevel = 0;
    WorldBounds bounds;
    std::map<PendingKey, PendingMark> pending;

private:
    std::byte* quarterBytes(const TileEdge& edge, int quarterIndex) const;
};

} // namespace ts2::content
