/*
 * Turns a lot into a grid of surface heights and has the sun swept over it. fromLot gathers
 * floors, walls and roofs into lookup functions and lists, around can widen them by a border, and
 * cast draws the result into cells. cast writes floors first, then walls, then roofs, and each
 * replaces what a cell held, so this order decides which surface throws the shadow. The sweep
 * comes last because it needs the finished tops. A lot that is empty or over the limits gives a
 * Grid of width 0, for which the lookups return kNothing.
 */
#include "scene/lot_shadow.hpp"

#include "content/lot_heights.hpp"
#include "diagnostics/log.hpp"
#include "scene/lowercase.hpp"
#include "scene/scene.hpp"
#include "scene/terrain_shading.hpp"
#include "scene/wall_runs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ts2::scene::lotshadow {

namespace log = ts2::log;

namespace {

constexpr std::uint32_t kFloorGridKey = 0;

bool finitePoint(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

// Weights follow the order that corners returns: (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1).
// Corners 0, 4, 0, 4 with fx = 0.25 give 1 at every fy.
float bilinear(const std::array<float, 4>& c, float fx, float fy) {
    return (1.0f - fy) * ((1.0f - fx) * c[0] + fx * c[1]) + fy * ((1.0f - fx) * c[2] + fx * c[3]);
}

// Reads one corner past the tile on both axes, so the heights lookup has to answer for x = width
// and y = height too.
std::array<float, 4> corners(const Inputs& in, int x, int y, int level) {
    return {in.heights(x, y, level), in.heights(x + 1, y, level), in.heights(x, y + 1, level),
            in.heights(x + 1, y + 1, level)};
}

// The cells of one wall, drawn into the tops with heights along it from a to b.
struct WallRaster {
    Grid& grid;
    const std::array<float, 3>& sun;

    // The value goes in even where the cell already holds a higher one. Cells outside the grid are
    // dropped here, which lets draw run past the lot's border.
    void put(int cx, int cy, double a, double b, double f) const {
        if (cx < 0 || cy < 0 || cx >= grid.width || cy >= grid.height) return;
        grid.tops[std::size_t(cy) * std::size_t(grid.width) + std::size_t(cx)] = static_cast<float>(a + f * (b - a));
    }

    // Takes cell coordinates from (B, v) to (n, w), with height a at the first end and b at the
    // second. The cells chosen lie on the side away from the sun, so the sunlit side keeps its
    // floor height and the shadow starts at the wall. When the sun stands exactly along the wall,
    // both sides are filled.
    void draw(int B, int v, int n, int w, double a, double b) const {
        const int W = grid.width, H = grid.height;
        const double sx = sun[0], sy = sun[1];
        if (B == n) {
            if (v == w) return;
            // F is the share of the wall that one cell covers and D the half step to the first
            // sample: from v = 0 to w = 8 they are 1/8 and 1/16.
            const double F = 1.0 / double(w - v);
            double D = F / 2;
            if (w < v) {
                D = 1 - D;
                std::swap(v, w);
            }
            // The run grows by one cell at the end away from the sun, or at both ends when sy is
            // 0, so that walls meeting at a corner leave no gap. w is inclusive from here on and
            // has to step back at the grid's border. With v = 8, w = 16 and sy > 0 the rows are 7
            // to 15.
            if (v > 0 && sy >= 0) v -= 1;
            if (w >= H || sy > 0) w -= 1;
            for (int r = v; r <= w; ++r) {
                const double f = double(r - v) * F + D;
                if (B < W && sx <= 0 && B >= 0) put(B, r, a, b, f);
                if (B > 0 && sx >= 0) put(B - 1, r, a, b, f);
            }
        } else if (v == w) {
            const double F = 1.0 / double(n - B);
            double D = F / 2;
            if (n < B) {
                D = 1 - D;
                std::swap(B, n);
            }
            if (B > 0 && sx >= 0) B -= 1;
            if (n >= W || sx > 0) n -= 1;
            for (int c = B; c <= n; ++c) {
                const double f = double(c - B) * F + D;
                if (v < H && sy <= 0 && v >= 0) put(c, v, a, b, f);
                if (v > 0 && sy >= 0) put(c, v - 1, a, b, f);
            }
        } else {
            // The row moves one cell for each column, whatever w - v is, so the true line is
            // followed only by walls at 45 degrees. From (0, 8) to (8, 0) step is -1, g is 7 and
            // the cells run from (0, 7) to (7, 0).
            const double D = 1.0 / double(n - B);
            double E = D / 2;
            if (n < B) {
                std::swap(B, n);
                std::swap(v, w);
                E = 1 - E;
            }
            const int step = w > v ? 1 : -1;
            const int g = w > v ? v : v - 1;
            const int L = n - B;
            for (int i = 0; i < L; ++i) put(B + i, g + i * step, a, b, double(i) * D + E);
            // The sign of U tells on which side of the wall the sun is. The cells drawn so far
            // touch only at their corners, so a second diagonal is laid beside them, away from the
            // sun, to close the gaps.
            const double U = double(step) * sy - sx;
            if (U >= 0 && L > 1)
                for (int i = 0; i + 1 < L; ++i) put(B + 1 + i, g + i * step, a, b, double(i) * D + E);
            if (U <= 0 && L > 1)
                for (int i = 0; i + 1 < L; ++i) put(B + i, g + step + i * step, a, b, double(i) * D + E);
            if (U <= 0 && B >= 1) put(B - 1, g, a, b, E);
            if (U >= 0 && n < W) put(n, g + step * (L - 1), a, b, 1 - E);
            if (U <= 0) put(n - 1, g + L * step, a, b, 1 - E);
            if (U >= 0) put(B, g - step, a, b, E);
        }
    }
};

} // namespace

float Grid::shadeAt(float x, float y) const {
    if (!finitePoint(x, y)) return kNothing;
    // The added 0.001 tile keeps a point that rounding left just under a border in the cell above
    // it: x = 2.9999 gives cell 24, the first of tile 3, not 23. The range test is done on
    // doubles, before the conversion to an index.
    const double cx = std::floor((double(x) + 0.001) * kCellsPerTile);
    const double cy = std::floor((double(y) + 0.001) * kCellsPerTile);
    if (cx < 0 || cy < 0 || cx >= width || cy >= height) return kNothing;
    const std::size_t i = std::size_t(cy) * std::size_t(width) + std::size_t(cx);
    return i < shade.size() ? shade[i] : kNothing;
}

float Grid::groundAt(std::int32_t cx, std::int32_t cy) const {
    if (cx < 0 || cy < 0 || cx >= width || cy >= height) return kNothing;
    const std::size_t i = std::size_t(cy) * std::size_t(width) + std::size_t(cx);
    return i < ground.size() ? ground[i] : kNothing;
}

Inputs fromLot(const content::Lot& lot, const WallHeight& wallHeight, const content::PagodaTuning& pagoda) {
    Inputs in;
    if (lot.levelGrids.empty()) return in;
    const auto& [key, floors] = *lot.levelGrids.begin();
    // A cell must hold 8 bytes, one 16 bit floor value for each of the tile's four triangles. With
    // another layout the Inputs keep width 0 and cast makes no shadows.
    if (key != kFloorGridKey || floors.bytesPerCell != 8) return in;
    const int g = lot.groundLevelIndex();
    // Counts over 0x7FFFFFFF are held there, since a plain conversion could turn them negative;
    // cast then refuses them as too large. Levels count from the ground: 5 stored levels with g =
    // 1 leave 4, and level 0 reads stored level 1.
    in.width = std::int32_t(std::min<std::uint32_t>(floors.sizeX, 0x7FFFFFFF));
    in.height = std::int32_t(std::min<std::uint32_t>(floors.sizeY, 0x7FFFFFFF));
    in.levels = std::int32_t(std::min<std::uint32_t>(floors.levelCount, 0x7FFFFFFF)) - g;

    std::shared_ptr<const lotrecords::LevelGrid> heightGrid;
    if (const auto* grid = content::heightGridOf(lot))
        heightGrid = std::make_shared<const lotrecords::LevelGrid>(*grid);
    auto heights =
        std::make_shared<const content::Heights>(heightGrid ? content::Heights(heightGrid) : content::Heights());
    in.heights = [heights, g](int x, int y, int level) { return heights->nearest(level + g, float(x), float(y)); };
    auto floorGrid = std::make_shared<const lotrecords::LevelGrid>(floors);
    in.floorAt = [floorGrid, g](int x, int y, int level, int triangle) {
        return floorGrid->contains(level + g, x, y) && floorGrid->u16At(level + g, x, y, std::size_t(triangle)) != 0;
    };

    for (const auto& w : wallruns::wallMap(lot, {})) {
        ShadowWall wall{w.level, w.x0, w.y0, w.x1, w.y1, 0, 0};
        if (wallHeight)
            if (const auto own = wallHeight(std::uint32_t(w.type))) {
                wall.hasOwnHeight = 1;
                wall.ownHeight = *own;
            }
        in.walls.push_back(wall);
    }

    std::vector<const lotrecords::Roof*> records;
    for (const auto& roof : lot.roofs)
        if (content::roofNumbersValid(roof)) records.push_back(&roof);
    // Later roofs overwrite earlier ones in cast, so with this order the higher level wins where
    // two overlap, and within one level the higher id.
    std::stable_sort(records.begin(), records.end(), [](const lotrecords::Roof* a, const lotrecords::Roof* b) {
        return a->level != b->level ? a->level < b->level : a->id < b->id;
    });
    auto roofs = std::make_shared<std::vector<ShadowRoof>>();
    for (const auto* record : records) {
        const int w = lot.levelIndex(record->level);
        const float base = heights->nearest(w, record->x1, record->y1);
        // The axis-aligned shape is tried first, and the diagonal one only when that yields
        // nothing. A record that fits neither is dropped.
        if (auto shape = content::roofGrid(*record, base, &pagoda)) {
            roofs->push_back({std::move(*shape), std::nullopt});
            continue;
        }
        const float truncatedBase = heights->nearest(w, std::trunc(record->x1), std::trunc(record->y1));
        if (auto diagonal = content::diagonalRoofGrid(*record, truncatedBase, pagoda))
            roofs->push_back({std::nullopt, std::move(*diagonal)});
    }
    in.roofs = std::move(roofs);
    return in;
}

Inputs around(const Inputs& in, int m) {
    Inputs out;
    // A margin of 0 or less gives empty Inputs, not a copy of in. The limit is tested on the old
    // size: 250 tiles with a margin of 8 pass here, but cast refuses the 266 that come out.
    if (m <= 0 || !in.heights || in.width < 1 || in.width > kTileLimit || in.height < 1 || in.height > kTileLimit)
        return out;
    out.width = in.width + 2 * m;
    out.height = in.height + 2 * m;
    out.levels = in.levels;
    out.heights = [h = in.heights, m, w = in.width, ht = in.height](int x, int y, int level) {
        // Corners run from 0 to w inclusive, one more than the tiles. With m = 4 and w = 10, x = 0
        // to 4 all read corner 0 and x = 18 reads corner 10.
        return h(std::clamp(x - m, 0, w), std::clamp(y - m, 0, ht), level);
    };
    if (in.floorAt)
        out.floorAt = [f = in.floorAt, m, w = in.width, ht = in.height](int x, int y, int level, int t) {
            return x - m >= 0 && x - m < w && y - m >= 0 && y - m < ht && f(x - m, y - m, level, t);
        };
    out.roofs = in.roofs;
    // The roof list is shared with in and cannot be shifted, so the margin goes into an offset
    // that cast applies. Walls are copied and moved themselves.
    out.roofOffset = in.roofOffset + float(m);
    out.walls = in.walls;
    for (auto& wall : out.walls) {
        wall.x0 += m;
        wall.y0 += m;
        wall.x1 += m;
        wall.y1 += m;
    }
    if (in.groundHeight)
        out.groundHeight = [g = in.groundHeight, m, w = float(in.width), ht = float(in.height)](float x, float y) {
            return g(std::clamp(x - float(m), 0.0f, w), std::clamp(y - float(m), 0.0f, ht));
        };
    return out;
}

float heightAt(const Inputs& in, float x, float y, int level) {
    if (!in.heights || in.levels <= 0 || !(std::abs(x) < 1000000.0f) || !(std::abs(y) < 1000000.0f)) return 0;
    level = std::max(level, 0);
    // Above the top level each further level counts 3 more: with 3 levels, level 4 is the height
    // of level 2 plus 6.
    if (level >= in.levels) return heightAt(in, x, y, in.levels - 1) + 3.0f * float(level - in.levels + 1);
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    return bilinear(corners(in, int(fx0), int(fy0), level), x - fx0, y - fy0);
}

Grid cast(const Inputs& in, const std::array<float, 3>& sun) {
    Grid grid;
    if (in.width > kTileLimit || in.height > kTileLimit || in.levels > kLevelLimit) {
        log::warnOnce("lot shadow: a lot larger than 256 tiles or 16 levels casts no shadows", __FILE__, __LINE__);
        return grid;
    }
    if (in.width < 1 || in.height < 1 || in.levels < 1 || !in.heights) return grid;
    grid.width = kCellsPerTile * in.width;
    grid.height = kCellsPerTile * in.height;
    const std::size_t cells = std::size_t(grid.width) * std::size_t(grid.height);
    grid.tops.assign(cells, kNothing);
    grid.ground.assign(cells, kNothing);

    // Floors: each of a tile's four triangles takes its highest floor.
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const auto c0 = corners(in, x, y, 0);
            for (int t = 0; t < 4; ++t) {
                int top = 0;
                if (in.floorAt)
                    for (int n = in.levels - 1; n >= 1; --n)
                        if (in.floorAt(x, y, n, t)) {
                            top = n;
                            break;
                        }
                const auto cn = top > 0 ? corners(in, x, y, top) : c0;
                // The tile's two diagonals split its 8 by 8 cells so that each cell belongs to
                // exactly one triangle. For c = 7 and r = 2 the sum 9 gives 1 and c >= r gives 2,
                // so quarter 3, which is triangle 2.
                const int quarter = t < 2 ? t : (t == 2 ? 3 : 2);
                for (int r = 0; r < kCellsPerTile; ++r)
                    for (int c = 0; c < kCellsPerTile; ++c) {
                        if ((c + r > 6 ? 1 : 0) + (c >= r ? 2 : 0) != quarter) continue;
                        const float fx = (float(c) + 0.5f) / kCellsPerTile, fy = (float(r) + 0.5f) / kCellsPerTile;
                        const float px = float(x) + fx, py = float(y) + fy;
                        const float ground = in.groundHeight ? in.groundHeight(px, py) : bilinear(c0, fx, fy);
                        const std::size_t i = std::size_t(kCellsPerTile * y + r) * std::size_t(grid.width) +
                                              std::size_t(kCellsPerTile * x + c);
                        grid.ground[i] = ground;
                        grid.tops[i] = top > 0 ? bilinear(cn, fx, fy) : ground;
                    }
            }
        }

    const WallRaster raster{grid, sun};
    for (const auto& w : in.walls) {
        if (w.level < 0) continue;
        if (std::abs(w.x0) > kTileLimit || std::abs(w.y0) > kTileLimit || std::abs(w.x1) > kTileLimit ||
            std::abs(w.y1) > kTileLimit) {
            log::warnOnce("lot shadow: a wall more than 256 tiles out casts no shadow", __FILE__, __LINE__);
            continue;
        }
        // A wall with its own height stands that much above its floor: 1 on a floor at 3 ends at
        // 4. A full wall reaches the floor corners of the next level, or 3 above its own floor
        // where no level follows.
        double a = 0, b = 0;
        if (w.hasOwnHeight) {
            a = double(in.heights(w.x0, w.y0, w.level)) + double(w.ownHeight);
            b = double(in.heights(w.x1, w.y1, w.level)) + double(w.ownHeight);
        } else if (w.level < in.levels - 1) {
            a = in.heights(w.x0, w.y0, w.level + 1);
            b = in.heights(w.x1, w.y1, w.level + 1);
        } else {
            a = double(in.heights(w.x0, w.y0, w.level)) + 3.0;
            b = double(in.heights(w.x1, w.y1, w.level)) + 3.0;
        }
        raster.draw(kCellsPerTile * w.x0, kCellsPerTile * w.y0, kCellsPerTile * w.x1, kCellsPerTile * w.y1, a, b);
    }

    if (in.roofs) {
        const float offset = in.roofOffset;
        const int k = int(std::trunc(offset));
        // There is no range test in here, so both callers below clip to the grid first.
        const auto putRoof = [&grid](int cx, int cy, float h) {
            grid.tops[std::size_t(cy) * std::size_t(grid.width) + std::size_t(cx)] = h;
        };
        for (const auto& roof : *in.roofs) {
            if (roof.diagonal) {
                for (const auto& tile : roof.diagonal->coveredTiles)
                    for (int r = 0; r < kCellsPerTile; ++r)
                        for (int c = 0; c < kCellsPerTile; ++c) {
                            const std::int64_t cx = std::int64_t(tile[0] + k) * kCellsPerTile + c;
                            const std::int64_t cy = std::int64_t(tile[1] + k) * kCellsPerTile + r;
                            if (cx < 0 || cy < 0 || cx >= grid.width || cy >= grid.height) continue;
                            // Roofs are sampled at a cell's low corner, moved back into their own
                            // coordinates: with offset 4, cx = 40 asks for x = 1.
                            putRoof(int(cx), int(cy),
                                    roof.diagonal->heightAt(float(cx) / kCellsPerTile - offset,
                                                            float(cy) / kCellsPerTile - offset));
                        }
            } else if (roof.shape) {
                const auto& s = *roof.shape;
                const float x0 = s.originX + offset, x1 = s.farX() + offset;
                const float y0 = s.originY + offset, y1 = s.farY() + offset;
                if (!(std::abs(x0) <= kTileLimit && std::abs(x1) <= kTileLimit && std::abs(y0) <= kTileLimit &&
                      std::abs(y1) <= kTileLimit))
                    continue;
                const int cx0 = std::max(0, int(std::floor(kCellsPerTile * x0)));
                const int cx1 = std::min(int(std::ceil(kCellsPerTile * x1)), grid.width);
                const int cy0 = std::max(0, int(std::floor(kCellsPerTile * y0)));
                const int cy1 = std::min(int(std::ceil(kCellsPerTile * y1)), grid.height);
                for (int cy = cy0; cy < cy1; ++cy)
                    for (int cx = cx0; cx < cx1; ++cx)
                        putRoof(cx, cy,
                                s.heightAt(float(cx) / kCellsPerTile - offset, float(cy) / kCellsPerTile - offset,
                                           s.level));
            }
        }
    }

    grid.shade =
        sunVisibility(grid.tops, std::uint32_t(grid.width), std::uint32_t(grid.height), sun, 1.0 / kCellsPerTile);
    return grid;
}

float meshHeight(const Scene& scene, const std::string& name, const std::string& fallback) {
    const std::string wanted = lowercase(name.empty() ? fallback : name);
    float best = 0;
    bool found = false;
    for (const auto& mesh : scene.meshes) {
        if (lowercase(mesh.name) != wanted) continue;
        for (const auto& part : mesh.parts)
            for (std::size_t i = 2; i < part.positions.size(); i += 3) {
                const float z = part.positions[i];
                // Through found, a mesh that lies wholly below 0 gives its negative top rather
                // than 0.
                if (std::isfinite(z) && z <= 16.0f && (!found || z > best)) {
                    best = z;
                    found = true;
                }
            }
    }
    return found ? best : 0.0f;
}

} // namespace ts2::scene::lotshadow
