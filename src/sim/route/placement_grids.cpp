/*
 * Copies a lot's grids and judges from them whether one spot can take an object. fromLot fills the
 * struct; the queries only read it and subtract lowestLevel from a level to get its grid index.
 * tileRefusal runs its tests in a fixed order and returns at the first failure, so the order
 * decides which code a spot with several faults gets. Flag bits switch single tests off. An absent
 * grid counts as no floor, no platform region and no water, but fails the flatness test.
 */
#include "sim/route/placement_grids.hpp"

#include "content/lot.hpp"
#include "sim/route/lot_axes.hpp"

#include <cmath>
#include <cstring>

namespace ts2::sim {

namespace {

constexpr std::uint32_t kSurfaceGrid = 15222;

std::optional<lotrecords::LevelGrid> gridAt(const content::Lot& lot, std::uint32_t key, std::size_t bytes) {
    const auto found = lot.levelGrids.lower_bound(key);
    // lower_bound lands on the next larger key when this one is absent, hence the key test. The
    // cell size matters because readers take fixed-width values from a cell, such as four 32-bit
    // numbers from 16 bytes.
    if (found == lot.levelGrids.end() || found->first != key || found->second.bytesPerCell != bytes)
        return std::nullopt;
    return found->second;
}

bool bit(std::int16_t word, int n) { return (static_cast<std::uint16_t>(word) >> n) & 1u; }

} // namespace

PlacementGrids PlacementGrids::fromLot(const content::Lot& lot) {
    PlacementGrids grids;
    if (lot.worldBounds) {
        const auto& b = *lot.worldBounds;
        grids.bounds = {b.minX, b.minY, b.minLevel, b.maxX, b.maxY, b.maxLevel};
        grids.hasBounds = true;
        grids.worldBounds = b;
    }
    grids.lowestLevel = lot.wallGraph ? lot.wallGraph->lowestLevel : 0;
    if (!lot.levelGrids.empty() && lot.levelGrids.begin()->first == 0 &&
        lot.levelGrids.begin()->second.bytesPerCell == 8)
        grids.quarters = lot.levelGrids.begin()->second;
    grids.support = gridAt(lot, 21, 4);
    grids.heights = gridAt(lot, 1, 4);
    grids.platforms = gridAt(lot, 20, 16);
    if (const auto surface = lot.tileGrids.find(kSurfaceGrid); surface != lot.tileGrids.end())
        grids.surface = surface->second;
    return grids;
}

bool PlacementGrids::inTiles(int i, int j) const {
    return hasBounds && i >= bounds[0] && i <= bounds[3] && j >= bounds[1] && j <= bounds[4];
}
// Tiles i0..i1 have corners i0..i1 + 1: with bounds 0..9, tile 10 is out but corner 10 is in.
bool PlacementGrids::inCorners(int i, int j) const {
    return hasBounds && i >= bounds[0] && i <= bounds[3] + 1 && j >= bounds[1] && j <= bounds[4] + 1;
}
bool PlacementGrids::inLevels(int level) const { return hasBounds && level >= bounds[2] && level <= bounds[5]; }

std::optional<float> PlacementGrids::heightAt(int level, int i, int j) const {
    if (!heights || !gridContains(*heights, level - lowestLevel, i, j)) return std::nullopt;
    return gridFloat(*heights, level - lowestLevel, i, j, 0);
}

// Without `all`, one quarter with a nonzero word is enough and withSupport is ignored. With it,
// all four words must be nonzero, and on request all four support bytes too.
bool PlacementGrids::isFloored(int i, int j, int level, bool all, bool withSupport) const {
    const int index = level - lowestLevel;
    if (!quarters || !gridContains(*quarters, index, i, j)) return false;
    bool any = false;
    bool every = true;
    for (std::size_t k = 0; k < 4; ++k) {
        const bool set = gridU16(*quarters, index, i, j, k) != 0;
        any |= set;
        every &= set;
    }
    if (!all) return any;
    if (!every) return false;
    if (withSupport) {
        if (!support || !gridContains(*support, index, i, j)) return false;
        const auto cell = gridCell(*support, index, i, j);
        if (cell.size() < 4) return false;
        for (std::size_t k = 0; k < 4; ++k)
            if (cell[k] == std::byte{0}) return false;
    }
    return true;
}

bool PlacementGrids::lowCeiling(int i, int j, int level, bool needFloorAbove) const {
    if (!hasBounds || !inTiles(i, j) || !inLevels(level + 1)) return false;
    if (needFloorAbove && !isFloored(i, j, level + 1, true, true)) return false;
    if (!heights) return false;
    static constexpr int kCorners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const auto& [di, dj] : kCorners) {
        if (!inCorners(i + di, j + dj)) continue;
        const auto below = heightAt(level, i + di, j + dj);
        const auto above = heightAt(level + 1, i + di, j + dj);
        if (!below || !above) continue;
        // The 0.001 absorbs rounding: a gap of 2.9995 passes as 3, one of 2.99 is low. One low
        // corner decides.
        if (*above - *below + 0.001f < 3) return true;
    }
    return false;
}

// Gives the number shared by all four quarters, or -1 when they differ or there is no data, which
// callers read as neither 3 nor 5.
int PlacementGrids::uniformPlatform(int i, int j, int level) const {
    if (!hasBounds || !inTiles(i, j) || !inLevels(level) || !platforms) return -1;
    const int index = level - lowestLevel;
    if (!gridContains(*platforms, index, i, j)) return -1;
    const auto first = gridU32(*platforms, index, i, j, 0);
    for (std::size_t k = 1; k < 4; ++k)
        if (gridU32(*platforms, index, i, j, k) != first) return -1;
    return static_cast<int>(first);
}

std::optional<std::int16_t> PlacementGrids::tileRefusal(const PlacementFlags& flags, float y, float x, int level,
                                                        const FloorObjectTest& floorObject,
                                                        std::optional<std::uint8_t> lotEdge) const {
    // The negated ranges refuse NaN too. The far edge is let in: with tiles 0..9, y = 10.0 passes
    // and gives i = 10, so later steps must test the tile again.
    if (!hasBounds || !(y >= static_cast<float>(bounds[0]) && y <= static_cast<float>(bounds[3] + 1)) ||
        !(x >= static_cast<float>(bounds[1]) && x <= static_cast<float>(bounds[4] + 1)))
        return std::int16_t{2};
    if (!inLevels(level)) return std::int16_t{3};
    const int i = static_cast<int>(std::floor(y));
    const int j = static_cast<int>(std::floor(x));
    if (!bit(flags.od42, 9) && !bit(flags.od82, 2)) {
        // Above level 0 all four quarters need floor, supported unless od8 has bit 14, or a floor
        // object standing in for it.
        if (level != 0 && !isFloored(i, j, level, true, !bit(flags.od8, 14)) &&
            !(floorObject && floorObject(level, i, j)))
            return std::int16_t{143};
        if (inTiles(i, j) && inLevels(level - 1) && platforms &&
            gridContains(*platforms, level - 1 - lowestLevel, i, j)) {
            // A single quarter of 3 or 5 on the level below refuses here, while the later platform
            // tests need the whole tile to agree.
            for (std::size_t k = 0; k < 4; ++k) {
                const auto value = gridU32(*platforms, level - 1 - lowestLevel, i, j, k);
                if (value == 3 || value == 5) return std::int16_t{143};
            }
        }
    }
    // Bit 13 accepts the spot with only the bounds, level and floor tests above done.
    if (bit(flags.od42, 13)) return std::nullopt;

    bool anySubmerged = false;
    bool allSubmerged = true;
    if (level == 0 && hasBounds) {
        static constexpr int kCorners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        for (const auto& [di, dj] : kCorners) {
            bool submerged = false;
            if (inCorners(i + di, j + dj) && surface && heights) {
                const auto water = surface->cells.size() >= 4 ? surface->u32At(i + di, j + dj) : std::nullopt;
                const auto ground = heightAt(0, i + di, j + dj);
                if (water && ground) {
                    // The surface cell holds a float's bits in a 32-bit word, so they are copied,
                    // not converted. Water exactly at ground height counts as dry, as does a
                    // corner lacking either value.
                    float value = 0;
                    std::memcpy(&value, &*water, 4);
                    submerged = value > *ground;
                }
            }
            anySubmerged |= submerged;
            allSubmerged &= submerged;
        }
    } else {
        // The flag starts true for the AND over the corners; left so on other levels, it would
        // keep `open` false there.
        allSubmerged = false;
    }
    if (anySubmerged && !bit(flags.od42, 2) && !bit(flags.od42, 14)) return std::int16_t{145};

    const int platform = uniformPlatform(i, j, level);
    if ((platform == 3 || platform == 5) && !bit(flags.od42, 11)) return std::int16_t{144};

    // Corner heights must be exactly equal, with no tolerance, and a missing height refuses as
    // well. Bit 8 waives this.
    if (!bit(flags.od42, 8)) {
        if (i < 0 || j < 0) return std::int16_t{18};
        const auto h00 = heightAt(level, i, j);
        const auto h01 = heightAt(level, i, j + 1);
        const auto h11 = heightAt(level, i + 1, j + 1);
        const auto h10 = heightAt(level, i + 1, j);
        if (!h00 || !h01 || !h11 || !h10 || *h00 != *h01 || *h00 != *h11 || *h00 != *h10) return std::int16_t{18};
    }

    const auto band = [&](int bands) {
        return worldBounds && worldBounds->inEdgeBand(lotEdge, static_cast<double>(y), static_cast<double>(x), bands);
    };
    const bool edge4 = level == 0 && hasBounds && band(4);
    const int below = uniformPlatform(i, j, level - 1);
    // The two floor tests below apply only to open tiles; one that is partly under water still
    // counts as open.
    const bool open = !allSubmerged && platform != 3 && platform != 5 && below != 3 && below != 5 && !edge4;
    const std::optional<std::int16_t> replacing =
        bit(flags.od82, 6) && !bit(flags.od42, 1) ? std::optional<std::int16_t>(166) : std::nullopt;

    // Bit 0 permits existing floor, bit 1 permits missing floor on level 0. With both clear an
    // open level 0 tile fails either way: any floor word gives 141, none gives 142, or 166 in
    // place of both when od82 has bit 6.
    if (!bit(flags.od42, 0) && open) {
        const int index = level - lowestLevel;
        bool anyWord = false;
        if (quarters && gridContains(*quarters, index, i, j))
            for (std::size_t k = 0; k < 4; ++k) anyWord |= gridU16(*quarters, index, i, j, k) != 0;
        if (anyWord) return replacing ? replacing : std::int16_t{141};
    }
    if (!bit(flags.od42, 1) && open && level == 0 && !isFloored(i, j, 0, true, true))
        return replacing ? replacing : std::int16_t{142};

    // Each band has its own waiver bit, so a spot waived for band 4 must still pass bands 2 and 1.
    if (!bit(flags.od82, 6) && edge4) return std::int16_t{159};
    if (!bit(flags.od82, 7) && level == 0 && hasBounds && band(2)) return std::int16_t{160};
    if (level == 0 && hasBounds && band(1) && !bit(flags.od82, 8)) return std::int16_t{161};

    if (bit(flags.od82, 5) || flags.exempt) return std::nullopt;
    // Types 5 and 10 are refused by a low corner even without a full floor above; other types only
    // beneath a complete, supported floor.
    if (lowCeiling(i, j, level, !(flags.type == 5 || flags.type == 10))) return std::int16_t{47};
    return std::nullopt;
}

} // namespace ts2::sim
