#pragma once
// Which tile quarters of the lot lie open to the sky, per level.

#include "content/roof_shapes.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace ts2::content {
struct Lot;
}
namespace ts2::lotrecords {
struct LevelGrid;
}

namespace ts2::sim {

struct RoomMap;

struct OutsideGrid {
    std::int32_t ySize = 0;
    std::int32_t xSize = 0;
    std::int32_t levelCount = 0;
    // One byte per tile, index ((level * ySize) + y) * xSize + x; bit (1 << tile quarter).
    std::vector<std::uint8_t> openBits;   // open to the sky; 16 when a quarter was found covered
    std::vector<std::uint8_t> markedBits; // the platform-region grid gives the quarter 3 or 5

    // The open bit of the quarter holding the point; none off the grid or for a level it lacks.
    std::optional<bool> isOutsideAt(int level, float y, float x) const;
    bool isPlatformMarked(int level, int y, int x, int quarter) const;
};

// What the outside grid reads of a lot.
struct OutsideGridInputs {
    struct RoofArea {
        float y0 = 0, x0 = 0, y1 = 0, x1 = 0;
        std::optional<content::RoofShape> shape; // none: the roof covers everything under it
    };
    std::int32_t ground = 0;
    std::int32_t topLevel = -1;
    const lotrecords::LevelGrid* heights = nullptr;      // grid 1, a float per tile corner
    const lotrecords::LevelGrid* quarterWords = nullptr; // grid 0, a word per tile quarter
    const lotrecords::LevelGrid* support = nullptr;      // grid 21, a byte per tile quarter
    const lotrecords::LevelGrid* platforms = nullptr;    // grid 20, a platform value per tile quarter
    const lotrecords::LevelGrid* forced = nullptr;       // grid 27
    std::vector<RoofArea> roofs;

    static OutsideGridInputs of(const content::Lot& lot);
    // The floor height of a level (counted from the ground) at a point.
    float heightAt(int level, float y, float x) const;
};

OutsideGrid buildOutsideGrid(const content::Lot& lot, const RoomMap& layerRooms);

} // namespace ts2::sim
