/*
 * Reads lot grids into flat cell buffers, looks cells up by coordinates, and writes grids back in
 * raw form. The typed readers first go through a shared header function that checks the class name
 * and limits the sizes, and only then allocate and fill cells. In a LevelGrid y runs fastest, in a
 * TileGrid x does, so an offset worked out for one is wrong for the other. The raw pair readGrid
 * and writeGrid leaves the cell bytes uninterpreted and keeps only what is needed to rebuild the
 * header.
 */
#include "formats/lot_grid.hpp"

#include "formats/record_reading.hpp"
#include "formats/record_writer.hpp"

#include <fmt/format.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace ts2::lotrecords {

namespace {

constexpr std::uint32_t kMaxLevelGridSide = 1024;
constexpr std::uint32_t kMaxLevels = 64;
constexpr std::uint32_t kMaxTileGridSide = 4096;
constexpr std::uint32_t kMaxPaints = 256;
// Cannot clash with a real offset, which is always below cells.size().
constexpr std::size_t kNoCell = std::numeric_limits<std::size_t>::max();

// The 64 reserved bytes are never looked at by the typed readers.
void skipReserved(BinaryReader& r) { r.skip(64); }

std::string readShortName(BinaryReader& r) {
    const std::uint8_t length = r.readU8();
    return r.readBytes(length);
}

// A reader over number k of a cell, counted in numbers of that width.
BinaryReader numberOf(std::span<const std::byte> cell, std::size_t k, std::size_t width) {
    // Callers check k against the cell's size first, since subspan does not.
    return readerOf(cell.subspan(k * width, width));
}

// The fixed form: the rest of the record split evenly over the cells.
std::size_t takeFixedCells(BinaryReader& r, std::uint64_t cells, std::vector<std::byte>& to, const char* uneven) {
    // cells must not be 0, as it is a divisor here: readLevelGrid returns early for an empty grid
    // and the tile header refuses zero sides. With 2400 bytes left and 200 cells, each cell gets
    // 12 bytes.
    const std::uint64_t rest = r.remaining();
    if (rest == 0 || rest % cells != 0) throw std::runtime_error(uneven);
    const auto data = r.view(rest);
    to.assign(data.begin(), data.end());
    return static_cast<std::size_t>(rest / cells);
}

} // namespace

void writeClassHeader(std::vector<std::byte>& out, std::uint32_t typeId, std::uint32_t version,
                      std::string_view className) {
    out.insert(out.end(), 64, std::byte{0});
    appendU32(out, typeId);
    appendU32(out, version);
    if (className.size() >= 128) throw std::runtime_error("a class name is too long to write");
    appendU8(out, static_cast<std::uint8_t>(className.size()));
    appendBytes(out, className);
}

// ---- c3DArray ----

LevelGrid readLevelGridHeader(BinaryReader& r) {
    skipReserved(r);
    LevelGrid g;
    g.typeId = r.readU32();
    g.version = r.readU32();
    if (readShortName(r) != "c3DArray") throw std::runtime_error("c3DArray: unexpected class name");
    g.sizeX = r.readU32();
    g.sizeY = r.readU32();
    g.levelCount = r.readU32();
    // At these limits a grid has at most 1024 × 1024 × 64 = 67108864 cells. Zero sizes pass, so
    // callers have to handle an empty grid.
    if (g.sizeX > kMaxLevelGridSide || g.sizeY > kMaxLevelGridSide || g.levelCount > kMaxLevels)
        throw std::runtime_error("c3DArray: bad size");
    return g;
}

LevelGrid readLevelGrid(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    LevelGrid g = readLevelGridHeader(r);
    const std::uint64_t cells = std::uint64_t(g.levelCount) * g.sizeY * g.sizeX;
    // Returning here avoids a division by zero and leaves bytesPerCell at 0, which makes
    // cellOffset report no cell for any coordinates.
    if (cells == 0) {
        if (r.remaining() != 0) throw std::runtime_error("c3DArray: data in an empty grid");
        return g;
    }
    g.bytesPerCell = takeFixedCells(r, cells, g.cells, "c3DArray: data does not fill the grid evenly");
    return g;
}

ListGrid readListGrid(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    // Only the three sizes are carried over; the type id and version are dropped.
    const LevelGrid header = readLevelGridHeader(r);
    ListGrid g;
    g.sizeX = header.sizeX;
    g.sizeY = header.sizeY;
    g.levelCount = header.levelCount;
    const std::uint64_t cells = std::uint64_t(g.levelCount) * g.sizeY * g.sizeX;
    // Every cell holds at least its count, so this also bounds the lists made below.
    if (r.remaining() / 4 < cells) throw std::runtime_error("c3DArray: too short for its grid");
    g.lists.resize(static_cast<std::size_t>(cells));
    for (auto& list : g.lists) {
        // Each list is a count followed by that many u32 values, so cells differ in length and the
        // fixed split of readLevelGrid cannot be used.
        const std::uint32_t count = r.readCount(4);
        list.resize(count);
        for (auto& v : list) v = r.readU32();
    }
    if (r.remaining() != 0) throw std::runtime_error("c3DArray: data left after the grid");
    return g;
}

std::size_t LevelGrid::cellOffset(int level, int x, int y) const {
    // This must come first: it keeps negative coordinates out of the casts and a zero width out of
    // the division below.
    if (!contains(level, x, y) || bytesPerCell == 0) return kNoCell;
    // With sizeX 10 and sizeY 20, cell (1, 2, 3) is number (1 × 10 + 2) × 20 + 3 = 243; at 4 bytes
    // a cell it starts at byte 972.
    const std::size_t number = (std::size_t(level) * sizeX + std::size_t(x)) * sizeY + std::size_t(y);
    // The members are public, so the buffer may be shorter than the sizes say; a cell that does
    // not fit whole counts as absent.
    if (number >= cells.size() / bytesPerCell) return kNoCell;
    return number * bytesPerCell;
}

bool LevelGrid::contains(int level, int x, int y) const {
    return level >= 0 && x >= 0 && y >= 0 && std::uint32_t(level) < levelCount && std::uint32_t(x) < sizeX &&
           std::uint32_t(y) < sizeY;
}

std::span<const std::byte> LevelGrid::cell(int level, int x, int y) const {
    const std::size_t offset = cellOffset(level, x, y);
    if (offset == kNoCell) return {};
    // A view into cells, valid only until that vector is resized, replaced or destroyed.
    return {cells.data() + offset, bytesPerCell};
}

// Writes through the span change the grid in place. It is empty when there is no such cell, so
// check its size before writing.
std::span<std::byte> LevelGrid::mutableCell(int level, int x, int y) {
    const std::size_t offset = cellOffset(level, x, y);
    if (offset == kNoCell) return {};
    return {cells.data() + offset, bytesPerCell};
}

float LevelGrid::floatAt(int level, int x, int y, std::size_t k) const {
    const auto c = cell(level, x, y);
    // Only whole numbers count: a 6-byte cell has one float, and k = 1 gives 0. A missing cell has
    // size 0 and takes the same way out.
    if (k >= c.size() / 4) return 0.0f;
    auto r = numberOf(c, k, 4);
    return readF32(r);
}

std::uint16_t LevelGrid::u16At(int level, int x, int y, std::size_t k) const {
    const auto c = cell(level, x, y);
    // Dividing the size, not multiplying k, means a huge k cannot wrap round and pass.
    return k < c.size() / 2 ? numberOf(c, k, 2).readU16() : std::uint16_t(0);
}

std::uint32_t LevelGrid::u32At(int level, int x, int y, std::size_t k) const {
    const auto c = cell(level, x, y);
    return k < c.size() / 4 ? numberOf(c, k, 4).readU32() : 0u;
}

// ---- c2DArray ----

TileGrid readTileGridHeader(BinaryReader& r) {
    skipReserved(r);
    TileGrid g;
    r.readU32(); // the type id is not kept
    g.version = r.readU32();
    if (readShortName(r) != "c2DArray") throw std::runtime_error("c2DArray: unexpected class name");
    g.width = r.readU32();
    g.height = r.readU32();
    // Unlike the level grid, zero sides are refused, so the tile count is never 0 as a divisor.
    if (g.width == 0 || g.height == 0 || g.width > kMaxTileGridSide || g.height > kMaxTileGridSide)
        throw std::runtime_error("c2DArray: bad size");
    return g;
}

TileGrid readTileGrid(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    TileGrid g = readTileGridHeader(r);
    // The call fills g.cells as well as returning the width of a cell.
    g.bytesPerCell =
        takeFixedCells(r, std::uint64_t(g.width) * g.height, g.cells, "c2DArray: data does not fill the grid evenly");
    return g;
}

TileGrid readCountedTileGrid(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    TileGrid g = readTileGridHeader(r);
    const std::uint64_t tiles = std::uint64_t(g.width) * g.height;
    // Every tile holds at least its count byte, which bounds the cells made below.
    if (r.remaining() < tiles) throw std::runtime_error("c2DArray: too short for its grid");
    g.bytesPerCell = 3;
    // Tiles with fewer than three bytes keep 0xFF in the unused places: a tile holding only 0x05
    // becomes 05 FF FF, and an empty one reads as 255 through byteAt.
    g.cells.assign(static_cast<std::size_t>(tiles) * 3, std::byte{0xFF});
    for (std::size_t tile = 0; tile < tiles; ++tile) {
        const std::uint8_t count = r.readU8();
        // A larger count would make the copy below run into the next tile, or past the buffer at
        // the last one.
        if (count > 3) throw std::runtime_error("c2DArray: more than three bytes in a tile");
        const auto data = r.view(count);
        std::memcpy(g.cells.data() + tile * 3, data.data(), count);
    }
    if (r.remaining() != 0) throw std::runtime_error("c2DArray: data left after the grid");
    return g;
}

// Gives the first byte of the cell, whatever its width. A 0 can be a stored value or a tile
// outside the grid.
std::uint8_t TileGrid::byteAt(int x, int y) const {
    if (x < 0 || y < 0 || std::uint32_t(x) >= width || std::uint32_t(y) >= height) return 0;
    // With width 10, tile (3, 2) is number 2 × 10 + 3 = 23.
    const std::size_t offset = (std::size_t(y) * width + std::size_t(x)) * bytesPerCell;
    if (bytesPerCell == 0 || offset >= cells.size()) return 0;
    return static_cast<std::uint8_t>(cells[offset]);
}

std::optional<std::uint32_t> TileGrid::u32At(int x, int y) const {
    // Only grids with cells of exactly 4 bytes answer. The empty result keeps a missing tile apart
    // from a stored 0.
    if (bytesPerCell != 4 || x < 0 || y < 0 || std::uint32_t(x) >= width || std::uint32_t(y) >= height)
        return std::nullopt;
    const std::size_t offset = (std::size_t(y) * width + std::size_t(x)) * 4;
    if (offset + 4 > cells.size()) return std::nullopt;
    return readerOf(std::span(cells).subspan(offset, 4)).readU32();
}

// ---- terrain texture paints ----

LotTexturePaints readLotTexturePaints(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    skipReserved(r);
    LotTexturePaints p;
    r.readU32(); // the type id is not kept
    for (auto& w : p.words) w = r.readU32();
    p.baseTexture = r.readString();
    const std::uint32_t count = r.readU32();
    // Checked before the reserve, so a damaged count cannot ask for a huge allocation; 256 paints
    // pass, 257 do not.
    if (count > kMaxPaints) throw std::runtime_error("lot texture: too many paints");
    p.paints.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) p.paints.push_back(r.readString());
    return p;
}

// ---- raw grids ----

std::optional<GridBytes> readGrid(std::span<const std::byte> bytes) {
    return readExactly([&]() -> std::optional<GridBytes> {
        // Must precede the loop, which indexes the first 64 bytes directly.
        if (bytes.size() < 64) return std::nullopt;
        // writeClassHeader always writes zeros here, so a record with other values could not be
        // rebuilt.
        for (std::size_t i = 0; i < 64; ++i)
            if (bytes[i] != std::byte{0}) return std::nullopt;
        auto r = readerOf(bytes);
        r.skip(64);
        const std::uint32_t type = r.readU32();
        if (type != kLevelGridType && type != kTileGridType) return std::nullopt;
        if (r.readU32() != 1) return std::nullopt;
        GridBytes g;
        g.threeD = type == kLevelGridType;
        if (readShortName(r) != (g.threeD ? "c3DArray" : "c2DArray")) return std::nullopt;
        g.sizeX = r.readU32();
        g.sizeY = r.readU32();
        // The flat form has no level word: its cells start right after sizeY, and the count is set
        // to 1, as writeGrid requires.
        g.levelCount = g.threeD ? r.readU32() : 1;
        // Both classes are held to the level grid's limits here, so a flat grid with a side of
        // 2000 is refused although readTileGrid accepts that size.
        if (g.sizeX > kMaxLevelGridSide || g.sizeY > kMaxLevelGridSide || g.levelCount > kMaxLevels)
            return std::nullopt;
        // The length is not compared with the sizes, so fixed cells and counted cells both pass
        // through unchanged.
        const auto data = r.view(r.remaining());
        g.cells.assign(data.begin(), data.end());
        return g;
    });
}

std::vector<std::byte> writeGrid(const GridBytes& grid) {
    // The same limits as in readGrid, so what is written can be read again. A flat grid with
    // another level count is refused because that count would not be stored.
    if (grid.sizeX > kMaxLevelGridSide || grid.sizeY > kMaxLevelGridSide || grid.levelCount > kMaxLevels ||
        (!grid.threeD && grid.levelCount != 1))
        throw std::runtime_error("lot grid: bad size to write");
    std::vector<std::byte> out;
    // The longest header is 64 + 4 + 4 + 1 + 8 + 12 = 93 bytes, so 96 is enough to avoid growing
    // the buffer.
    out.reserve(grid.cells.size() + 96);
    writeClassHeader(out, grid.threeD ? kLevelGridType : kTileGridType, 1, grid.threeD ? "c3DArray" : "c2DArray");
    appendU32(out, grid.sizeX);
    appendU32(out, grid.sizeY);
    if (grid.threeD) appendU32(out, grid.levelCount);
    appendBytes(out, grid.cells);
    return out;
}

} // namespace ts2::lotrecords
