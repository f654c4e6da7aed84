#pragma once
// The lot record header shared by the lot's build-state records, the grid classes
// "c3DArray" (levels × tiles) and "c2DArray" (one level), the lot's terrain texture
// paints, and the raw form of a grid used to rewrite its cells without its header.

#include "formats/binary_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::lotrecords {

inline constexpr std::uint32_t kLevelGridType = 0x2A51171B; // "c3DArray"
inline constexpr std::uint32_t kTileGridType = 0x6B943B43;  // "c2DArray"
inline constexpr std::uint32_t kLotTexturePaintsType = 0x4B58975B;

// Appends 64 zero bytes, the type id, the version and the class name with its length byte.
void writeClassHeader(std::vector<std::byte>& out, std::uint32_t typeId, std::uint32_t version,
                      std::string_view className);

struct LevelGrid {
    std::uint32_t typeId = 0;
    std::uint32_t version = 0;
    std::uint32_t sizeX = 0;
    std::uint32_t sizeY = 0;
    std::uint32_t levelCount = 0;
    std::size_t bytesPerCell = 0;
    // Cell (level, x, y) is number (level × sizeX + x) × sizeY + y.
    std::vector<std::byte> cells;

    bool contains(int level, int x, int y) const;
    std::span<const std::byte> cell(int level, int x, int y) const;
    std::span<std::byte> mutableCell(int level, int x, int y);
    // Number k of the cell, counted in numbers of that width; 0 past the cell.
    float floatAt(int level, int x, int y, std::size_t k) const;
    std::uint16_t u16At(int level, int x, int y, std::size_t k) const;
    std::uint32_t u32At(int level, int x, int y, std::size_t k) const;

private:
    std::size_t cellOffset(int level, int x, int y) const; // SIZE_MAX when there is no such cell
};

struct ListGrid {
    std::uint32_t sizeX = 0;
    std::uint32_t sizeY = 0;
    std::uint32_t levelCount = 0;
    std::vector<std::vector<std::uint32_t>> lists; // in the cell order of LevelGrid
};

struct TileGrid {
    std::uint32_t version = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t bytesPerCell = 0;
    // Cell (x, y) is number y × width + x.
    std::vector<std::byte> cells;

    std::uint8_t byteAt(int x, int y) const;
    std::optional<std::uint32_t> u32At(int x, int y) const;
};

struct LotTexturePaints {
    std::uint32_t words[3] = {0, 0, 0};
    std::string baseTexture;
    std::vector<std::string> paints;
};

// The common start of both "c3DArray" readers: header, class name and the three sizes.
LevelGrid readLevelGridHeader(BinaryReader& reader);
// The common start of both "c2DArray" readers: header, class name and the two sizes.
TileGrid readTileGridHeader(BinaryReader& reader);

LevelGrid readLevelGrid(std::span<const std::byte> bytes);
ListGrid readListGrid(std::span<const std::byte> bytes);
TileGrid readTileGrid(std::span<const std::byte> bytes);
TileGrid readCountedTileGrid(std::span<const std::byte> bytes);
LotTexturePaints readLotTexturePaints(std::span<const std::byte> bytes);

// A grid record held as its sizes and the bytes after them.
struct GridBytes {
    bool threeD = false; // "c3DArray" when true, "c2DArray" otherwise
    std::uint32_t sizeX = 0;
    std::uint32_t sizeY = 0;
    std::uint32_t levelCount = 1;
    std::vector<std::byte> cells;
};

// Empty for anything but a grid in the written form (zero reserved bytes, version 1,
// the class name of its type, sizes in range); never throws on bad input.
std::optional<GridBytes> readGrid(std::span<const std::byte> bytes);
// Throws "lot grid: bad size to write".
std::vector<std::byte> writeGrid(const GridBytes& grid);

} // namespace ts2::lotrecords
