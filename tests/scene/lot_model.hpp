#pragma once
// Small lot models for the lot scene tests, built in code: a height grid, a floor grid and the
// other lot grids a pass reads.

#include "content/lot.hpp"
#include "formats/lot_grid.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>

namespace lotmodel {

using namespace ts2;

inline lotrecords::LevelGrid levelGrid(std::uint32_t sizeX, std::uint32_t sizeY, std::uint32_t levels,
                                       std::size_t bytesPerCell) {
    lotrecords::LevelGrid g;
    g.typeId = lotrecords::kLevelGridType;
    g.version = 1;
    g.sizeX = sizeX;
    g.sizeY = sizeY;
    g.levelCount = levels;
    g.bytesPerCell = bytesPerCell;
    g.cells.assign(std::size_t(sizeX) * sizeY * levels * bytesPerCell, std::byte{0});
    return g;
}

inline void setFloat(lotrecords::LevelGrid& g, int level, int x, int y, float value) {
    auto cell = g.mutableCell(level, x, y);
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) cell[std::size_t(i)] = std::byte((bits >> (8 * i)) & 0xFF);
}

inline void setU16(lotrecords::LevelGrid& g, int level, int x, int y, std::size_t k, std::uint16_t value) {
    auto cell = g.mutableCell(level, x, y);
    cell[2 * k] = std::byte(value & 0xFF);
    cell[2 * k + 1] = std::byte(value >> 8);
}

// A height grid of sizeX × sizeY corners on `levels` levels, each corner at height(level, x, y).
inline lotrecords::LevelGrid heightGrid(std::uint32_t sizeX, std::uint32_t sizeY, std::uint32_t levels,
                                        const std::function<float(int, int, int)>& height) {
    auto g = levelGrid(sizeX, sizeY, levels, 4);
    for (int l = 0; l < int(levels); ++l)
        for (int x = 0; x < int(sizeX); ++x)
            for (int y = 0; y < int(sizeY); ++y) setFloat(g, l, x, y, height(l, x, y));
    return g;
}

inline lotrecords::TileGrid floatArray(std::uint32_t width, std::uint32_t height,
                                       const std::function<float(int, int)>& value) {
    lotrecords::TileGrid g;
    g.version = 1;
    g.width = width;
    g.height = height;
    g.bytesPerCell = 4;
    g.cells.resize(std::size_t(width) * height * 4);
    for (int y = 0; y < int(height); ++y)
        for (int x = 0; x < int(width); ++x) {
            const auto bits = std::bit_cast<std::uint32_t>(value(x, y));
            const std::size_t at = (std::size_t(y) * width + std::size_t(x)) * 4;
            for (int i = 0; i < 4; ++i) g.cells[at + std::size_t(i)] = std::byte((bits >> (8 * i)) & 0xFF);
        }
    return g;
}

// A lot of tiles × tiles on `levels` levels from floor 0, flat at 3.0 per storey.
inline content::Lot flatLot(std::int32_t tiles, std::uint32_t levels = 1) {
    content::Lot lot;
    lot.worldBounds = content::WorldBounds{0, 0, 0, tiles - 1, tiles - 1, std::int32_t(levels) - 1};
    const auto side = std::uint32_t(tiles + 1);
    lot.levelGrids[1] = heightGrid(side, side, levels, [](int l, int, int) { return float(l) * 3.0f; });
    lot.levelGrids[0] = levelGrid(side, side, levels, 8);
    return lot;
}

} // namespace lotmodel
