#pragma once
// Whether a tile of an upper level may carry a floor: held up from below by a wall, a post,
// an enclosed room or an object that carries floors, or hanging from a floor near such support.

#include "content/world_bounds.hpp"
#include "sim/rooms.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ts2::content {
struct Lot;
}

namespace ts2::sim {

struct PartitionSupport {
    std::uint8_t supports = 0;
    std::uint8_t shape = 0; // 0 a wall, 1 a post
};

class FloorSupport {
public:
    using PartitionQuery = std::function<std::optional<PartitionSupport>(std::uint32_t layerValue)>;
    using ObjectQuery = std::function<std::optional<std::uint16_t>(std::uint32_t guid)>;

    FloorSupport(const content::Lot& lot, const PartitionQuery& partitions, const ObjectQuery& objects);

    bool isSupported(int level, int y, int x) const;
    // The tile's place on the level below is carried, or lies in a room of the quarters of the mask.
    bool floorUnder(int level, int y, int x, unsigned quarterMask) const;
    bool wallUnder(int level, int y, int x) const;
    bool inBounds(int level, int y, int x) const;
    void setFloors(const std::vector<std::array<std::int32_t, 3>>& tiles);

    const content::Lot* lot = nullptr;
    std::int32_t ground = 0;
    std::int32_t ySize = 0;
    std::int32_t xSize = 0;
    std::int32_t levelCount = 0;
    std::optional<content::WorldBounds> bounds;
    std::optional<RoomMap> layerRooms;
    std::vector<std::uint8_t> walls;
    std::vector<std::uint8_t> posts;
    std::vector<std::uint8_t> carried;

private:
    std::size_t tileIndex(int level, int y, int x) const;
    std::size_t cornerIndex(int level, int y, int x) const;
    bool inSizes(int level, int y, int x) const;
    std::int32_t levelOffset = 0;
};

} // namespace ts2::sim
