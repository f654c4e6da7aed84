/*
 * Works out, for each level from the ground up, which quarter tiles have nothing above them. The
 * build step gathers grid pointers and roof shapes from the lot, then takes one sample point per
 * quarter and compares the highest cover over it with the level's own floor height. The answers go
 * into one byte per tile, which the two query methods read back using the same index formula.
 * Levels in the result count from the ground, while the lot's grids count from their lowest level,
 * so grid reads add the ground index first.
 */
#include "sim/route/outside_grid.hpp"

#include "content/lot.hpp"
#include "diagnostics/log.hpp"
#include "sim/rooms.hpp"
#include "sim/route/lot_axes.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ts2::sim {

namespace {

// With one byte per tile, these caps hold each table to at most 16 * 256 * 256 = 1,048,576 bytes.
constexpr int kMostTiles = 256;
constexpr int kMostLevels = 16;

// A grid whose cell width differs is treated as absent, so the readers below can rely on a fixed
// cell layout. The pointer refers into the lot and lives no longer than it.
const lotrecords::LevelGrid* gridOf(const content::Lot& lot, std::uint32_t type, std::size_t bytesPerCell) {
    const auto it = lot.levelGrids.find(type);
    if (it == lot.levelGrids.end() || it->second.bytesPerCell != bytesPerCell) return nullptr;
    return &it->second;
}

// Floats compared by their distance in units in the last place.
std::int64_t orderedBits(float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    // Negative floats have bit patterns that grow as the value falls, so they are mirrored below
    // zero. This keeps the integers in the order of the floats and maps both -0 and +0 to 0.
    if (bits & 0x80000000u) return std::int64_t(0x80000000u) - std::int64_t(bits);
    return std::int64_t(bits);
}
// Near 3.0 one step is about 0.00000024, so 32 steps allow roughly 0.0000076. Infinity lies far
// outside that distance from any ordinary height.
bool closeFloats(float a, float b) { return std::llabs(orderedBits(a) - orderedBits(b)) <= 32; }

// The level is a raw grid index, not one counted from the ground. Callers pass the level below,
// which can be -1, hence the explicit test.
bool platformValue(const lotrecords::LevelGrid* platforms, int level, int y, int x, int q) {
    if (!platforms || level < 0 || !gridContains(*platforms, level, y, x)) return false;
    const auto v = gridU32(*platforms, level, y, x, static_cast<std::size_t>(q));
    return v == 3 || v == 5;
}

// A quarter has a floor only if its support byte and its quarter word are both nonzero; a missing
// grid or an index outside it means no floor. The level is a raw grid index.
bool floored(const OutsideGridInputs& in, int level, int y, int x, int q) {
    if (!in.support || level < 0 || !gridContains(*in.support, level, y, x)) return false;
    const auto cell = gridCell(*in.support, level, y, x);
    if (cell.size() != 4 || cell[static_cast<std::size_t>(q)] == std::byte{0}) return false;
    return in.quarterWords && gridContains(*in.quarterWords, level, y, x) &&
           gridU16(*in.quarterWords, level, y, x, static_cast<std::size_t>(q)) != 0;
}

} // namespace

std::optional<bool> OutsideGrid::isOutsideAt(int level, float y, float x) const {
    // Written as a negated range test so that NaN also fails it, before the casts to int that NaN
    // would make undefined.
    if (!(y >= 0 && y < static_cast<float>(ySize) && x >= 0 && x < static_cast<float>(xSize))) return std::nullopt;
    if (level < 0 || level >= levelCount) return std::nullopt;
    const int ty = static_cast<int>(y);
    const int tx = static_cast<int>(x);
    const int q = tileQuarter(y - std::trunc(y), x - std::trunc(x));
    const auto n = (static_cast<std::size_t>(level) * ySize + ty) * xSize + tx;
    return (openBits[n] & (1u << q)) != 0;
}

// Unlike the point query, this answers false for anything off the grid, so callers can't tell that
// from an unmarked quarter.
bool OutsideGrid::isPlatformMarked(int level, int y, int x, int quarter) const {
    if (level < 0 || level >= levelCount || y < 0 || y >= ySize || x < 0 || x >= xSize || quarter < 0 || quarter > 3)
        return false;
    const auto n = (static_cast<std::size_t>(level) * ySize + y) * xSize + x;
    return (markedBits[n] & (1u << quarter)) != 0;
}

// The result borrows the lot's grids, so the lot must outlive it and keep those grids in place.
OutsideGridInputs OutsideGridInputs::of(const content::Lot& lot) {
    OutsideGridInputs in;
    in.ground = lot.levelIndex(0);
    in.heights = gridOf(lot, 1, 4);
    // Counted from the ground: 5 stored levels with the ground at index 1 give a top level of 3.
    // Without the grid it stays -1.
    if (const auto h = lot.levelGrids.find(1); h != lot.levelGrids.end())
        in.topLevel = static_cast<std::int32_t>(h->second.levelCount) - in.ground - 1;
    in.quarterWords = gridOf(lot, 0, 8);
    in.support = gridOf(lot, 21, 4);
    in.platforms = gridOf(lot, 20, 16);
    in.forced = gridOf(lot, 27, 8);
    for (const auto& record : lot.roofs) {
        if (!content::roofNumbersValid(record)) continue;
        // A roof record's first coordinate is the row y, its second the column x.
        RoofArea area;
        area.y0 = std::min(record.x1, record.x2);
        area.y1 = std::max(record.x1, record.x2);
        area.x0 = std::min(record.y1, record.y2);
        area.x1 = std::max(record.y1, record.y2);
        // This calls the height lookup on the half-filled inputs, so the ground index, heights and
        // top level must be set before the roof loop.
        const float base = in.heightAt(lot.levelIndex(record.level) - in.ground, record.x1, record.y1);
        if (auto grid = content::roofGrid(record, base, nullptr))
            area.shape = content::roofShapeFromGrid(base, record, std::move(*grid));
        in.roofs.push_back(std::move(area));
    }
    return in;
}

float OutsideGridInputs::heightAt(int level, float y, float x) const {
    const int rows = heights ? static_cast<int>(gridRows(*heights)) : 0;
    const int columns = heights ? static_cast<int>(gridColumns(*heights)) : 0;
    // With no usable height grid, levels are taken as flat and 3 units apart.
    if (!heights || rows <= 1 || columns <= 1 || topLevel < -ground) return 3.0f * static_cast<float>(level);
    // Beyond the stored levels the nearest one is extended by 3 units per level, so the recursion
    // goes one step deep.
    if (level > topLevel) return heightAt(topLevel, y, x) + 3.0f * static_cast<float>(level - topLevel);
    if (level < -ground) return heightAt(-ground, y, x) + 3.0f * static_cast<float>(level + ground);
    const int g = level + ground;
    y = std::isnan(y) ? 0.0f : std::clamp(y, 0.0f, static_cast<float>(rows - 1));
    x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, static_cast<float>(columns - 1));
    // The cell index stops at the second-last corner, so a point on the far edge still has a
    // corner beyond it. With 65 rows, y = 64 gives i = 63 and fy = 1.
    const int i = std::min(rows - 2, static_cast<int>(std::floor(y)));
    const int j = std::min(columns - 2, static_cast<int>(std::floor(x)));
    const float fy = y - static_cast<float>(i);
    const float fx = x - static_cast<float>(j);
    const auto H = [&](int a, int b) { return gridFloat(*heights, g, a, b, 0); };
    // Bilinear blend: first along y on both sides of the cell, then along x between the two
    // results.
    const float h0 = H(i, j) + (H(i + 1, j) - H(i, j)) * fy;
    const float h1 = H(i, j + 1) + (H(i + 1, j + 1) - H(i, j + 1)) * fy;
    return h0 + (h1 - h0) * fx;
}

OutsideGrid buildOutsideGrid(const content::Lot& lot, const RoomMap& layerRooms) {
    OutsideGrid out;
    const OutsideGridInputs in = OutsideGridInputs::of(lot);
    // An early return leaves all sizes at 0, so point queries on the result give no answer rather
    // than false.
    if (!in.support || in.topLevel + 1 <= 0) return out;
    const auto rows = gridRows(*in.support);
    const auto columns = gridColumns(*in.support);
    if (rows > kMostTiles || columns > kMostTiles || in.topLevel + 1 > kMostLevels)
        log::warnOnce("outside grid: tiles past 256 and levels past 16 are left out", __FILE__, __LINE__);
    out.ySize = static_cast<std::int32_t>(std::min<std::uint32_t>(rows, kMostTiles));
    out.xSize = static_cast<std::int32_t>(std::min<std::uint32_t>(columns, kMostTiles));
    out.levelCount = std::min(in.topLevel + 1, kMostLevels);
    const auto tiles = static_cast<std::size_t>(out.levelCount) * out.ySize * out.xSize;
    out.openBits.assign(tiles, 0);
    out.markedBits.assign(tiles, 0);

    constexpr float kThird = 1.0f / 3.0f;
    for (int c = 0; c < out.levelCount; ++c) {
        const int g = in.ground + c;
        for (int y = 0; y < out.ySize; ++y) {
            for (int x = 0; x < out.xSize; ++x) {
                const auto n = (static_cast<std::size_t>(c) * out.ySize + y) * out.xSize + x;
                for (int q = 0; q < 4; ++q)
                    if (platformValue(in.platforms, g, y, x, q)) out.markedBits[n] |= std::uint8_t(1u << q);
                for (int q = 0; q < 4; ++q) {
                    const auto bit = std::uint8_t(1u << q);
                    float py = static_cast<float>(y) + 0.5f;
                    float px = static_cast<float>(x) + 0.5f;
                    // The four samples sit a third of a tile from the centre towards one edge
                    // each. For tile y = 2, x = 5, quarter 0 is sampled at about (2.17, 5.5) and
                    // quarter 1 at (2.5, 5.83).
                    if (q == 0) py -= kThird;
                    else if (q == 1) px += kThird;
                    else if (q == 2) py += kThird;
                    else px -= kThird;
                    // A quarter inside a numbered room gets no open bit, whatever is above it.
                    if (layerRooms.roomAtPoint(c, py, px) > 0) continue;
                    if (in.forced && g >= 0 && gridContains(*in.forced, g, y, x) &&
                        gridU32(*in.forced, g, y, x, 0) != 0xFFFFFFFFu) {
                        out.openBits[n] = 16;
                        continue;
                    }
                    const float h = in.heightAt(c, py, px);
                    std::optional<float> cover;
                    for (const auto& roof : in.roofs) {
                        if (!(py >= roof.y0 && py <= roof.y1 && px >= roof.x0 && px <= roof.x1)) continue;
                        // The roof shape names the grids' first coordinate x.
                        const float top =
                            roof.shape ? roof.shape->topAt(py, px) : std::numeric_limits<float>::infinity();
                        // Where roofs overlap, the highest one counts. A roof without a shape
                        // gives infinity, which no finite floor height can reach.
                        cover = cover ? std::max(*cover, top) : top;
                    }
                    if (!cover) {
                        // Floors are searched only when no roof covers the point, from the top
                        // down, so the first hit is the highest.
                        for (int k = in.topLevel; k >= 1 && !cover; --k)
                            if (floored(in, in.ground + k, y, x, q)) cover = in.heightAt(k, py, px);
                    }
                    if (!cover) {
                        const float base = in.heightAt(0, py, px);
                        // With neither roof nor floor the ground itself is the cover. A platform
                        // value one level below lowers it by 0.25, so the ground level fails the
                        // equality test below and is opened by the platform branch instead.
                        cover = platformValue(in.platforms, in.ground - 1, y, x, q) ? base - 0.25f : base;
                    }
                    const float e = *cover;
                    // The ground must coincide with its cover. Higher up, a quarter with a floor
                    // needs that floor to be the cover, while one without accepts any lower cover:
                    // at height 6 over a highest floor at 3, it is open.
                    const bool ownFloor = c == 0 ? closeFloats(e, h) : (!floored(in, g, y, x, q) || closeFloats(e, h));
                    if ((c == 0 || e <= h + 0.001f) && ownFloor) out.openBits[n] |= bit;
                    else if (platformValue(in.platforms, g - 1, y, x, q)) out.openBits[n] |= bit;
                    else out.openBits[n] = 16;
                }
            }
        }
    }
    return out;
}

} // namespace ts2::sim
