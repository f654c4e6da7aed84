#pragma once
// Copies of the lot grids that the one-tile placement test asks: floors and their support,
// corner heights, platform regions, the water surface and the lot's bounds.

#include "content/world_bounds.hpp"
#include "formats/lot_grid.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace ts2::content {
struct Lot;
}

namespace ts2::sim {

struct PlacementFlags {
    std::int16_t od8 = 0;
    std::int16_t od42 = 0;
    std::int16_t od82 = 0;
    std::uint16_t type = 0;
    bool exempt = false;
};

struct PlacementGrids {
    std::array<std::int32_t, 6> bounds{}; // i0, j0, level0, i1, j1, level1
    bool hasBounds = false;
    std::optional<content::WorldBounds> worldBounds;
    std::int32_t lowestLevel = 0;
    std::optional<lotrecords::LevelGrid> quarters;
    std::optional<lotrecords::LevelGrid> support;
    std::optional<lotrecords::LevelGrid> heights;
    std::optional<lotrecords::LevelGrid> platforms;
    std::optional<lotrecords::TileGrid> surface;

    using FloorObjectTest = std::function<bool(int level, int i, int j)>;

    static PlacementGrids fromLot(const content::Lot& lot);
    // The refusal code of one spot, none when it may take the object; `level` is the World
    // level minus one.
    std::optional<std::int16_t> tileRefusal(const PlacementFlags& flags, float y, float x, int level,
                                            const FloorObjectTest& floorObject,
                                            std::optional<std::uint8_t> lotEdge) const;
    bool isFloored(int i, int j, int level, bool all, bool withSupport) const;
    bool lowCeiling(int i, int j, int level, bool needFloorAbove) const;
    int uniformPlatform(int i, int j, int level) const;

private:
    bool inTiles(int i, int j) const;
    bool inCorners(int i, int j) const;
    bool inLevels(int level) const;
    std::optional<float> heightAt(int level, int i, int j) const;
};

} // namespace ts2::sim
