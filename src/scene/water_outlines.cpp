/*
 * Finds the quarter tiles of a lot that hold pond water and builds meshes over a set of quarters.
 * pondQuarters reads the lot's grids; waterSurfaceMesh and waterLayers take a list of quarters and
 * a height function, and both get each quarter's triangle from pointsOf, whose whole-number points
 * serve as map keys so that neighbouring triangles share vertices exactly. Scene::shareWaterBox
 * stands apart: it gives the water instances of a scene one common box.
 */
#include "scene/water_outlines.hpp"

#include "scene/corner_cuts.hpp"
#include "scene/lot_heights.hpp"
#include "scene/scene.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace ts2::scene {

namespace {

constexpr std::uint32_t kQuarterGridKey = 21;
using HalfPoint = std::array<std::int32_t, 2>; // in half tiles

// Returns the tile edge the quarter rests on, A to B, then the tile's middle C, turning the same
// way for all four. Quarter 0 of tile (3, 5) gives (6, 12), (6, 10), (7, 11). A is also B of
// quarter (q + 1) % 4, and B is A of (q + 3) % 4; waterLayers relies on this.
std::array<HalfPoint, 3> pointsOf(const WaterQuarter& e) {
    const std::int32_t x = 2 * e.x, y = 2 * e.y;
    HalfPoint a, b;
    switch (e.q) {
    case 0: a = {x, y + 2}, b = {x, y}; break;
    case 1: a = {x + 2, y + 2}, b = {x, y + 2}; break;
    case 2: a = {x + 2, y}, b = {x + 2, y + 2}; break;
    default: a = {x, y}, b = {x + 2, y}; break;
    }
    return {a, b, HalfPoint{x + 1, y + 1}};
}

} // namespace

std::vector<WaterQuarter> pondQuarters(const content::Lot& lot) {
    const auto quarters = lot.levelGrids.find(kQuarterGridKey);
    const auto floors = lot.levelGrids.find(kFloorGridKey);
    if (quarters == lot.levelGrids.end() || floors == lot.levelGrids.end() || quarters->second.bytesPerCell != 4 ||
        floors->second.bytesPerCell != 8)
        return {};
    const int g = lot.groundLevelIndex();
    if (g < 1) return {};
    std::set<std::pair<int, int>> marked;
    for (const auto& cut : lot.curvedPoolWalls) {
        const int x = int(cut.x), y = int(cut.y);
        // A cut at corner (5, 7) marks the four tiles around it: (4, 6), (5, 6), (4, 7) and (5,
        // 7). Marks off the grid are never looked up.
        for (const auto& t : {std::pair{x - 1, y - 1}, std::pair{x, y - 1}, std::pair{x - 1, y}, std::pair{x, y}})
            marked.insert(t);
    }
    const auto& grid = quarters->second;
    const auto& cover = floors->second;
    std::vector<WaterQuarter> out;
    for (int i = 0; i < int(grid.sizeX); ++i)
        for (int j = 0; j < int(grid.sizeY); ++j) {
            const auto cell = grid.cell(g, i, j);
            if (cell.size() != 4 || !cover.contains(g - 1, i, j)) continue;
            const bool isMarked = marked.contains({i, j});
            for (int q = 0; q < 4; ++q) {
                // A non-zero byte rules the quarter out unless its tile is marked; the cover test
                // after it holds for marked tiles too.
                if (cell[std::size_t(q)] != std::byte{0} && !isMarked) continue;
                if (cover.u16At(g - 1, i, j, std::size_t(q)) == 0) continue;
                out.push_back({i, j, q});
            }
        }
    return out;
}

// Cuts each quarter into eight triangles of equal size over nine points: its corners, the middles
// of its sides, and the points halfway from each corner to e2, the middle of edge AB.
WaterSurface waterSurfaceMesh(const std::vector<WaterQuarter>& quarters, const HeightFunction& height) {
    WaterSurface out;
    std::map<HalfPoint, std::uint32_t> vertices; // points in quarter tiles, so middles stay whole
    for (const auto& e : quarters) {
        const auto [A, B, C] = pointsOf(e);
        const auto at = [&](HalfPoint p) { return height(float(p[0]) * 0.5f, float(p[1]) * 0.5f); };
        const float zA = at(A), zB = at(B), zC = at(C);
        // Points in quarter tiles: twice the half-tile numbers.
        const auto q = [](HalfPoint p) { return HalfPoint{2 * p[0], 2 * p[1]}; };
        const auto mid = [](HalfPoint a, HalfPoint b) { return HalfPoint{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}; };
        // For tile (3, 5), quarter 0, a is (12, 24), b (12, 20), c (14, 22) and e2 (12, 22); the
        // middles below divide without remainder, such as (13, 22) between c and e2.
        const HalfPoint a = q(A), b = q(B), c = q(C), e2 = mid(a, b);
        const std::array<std::pair<HalfPoint, float>, 9> points{{{a, zA},
                                                                 {e2, zA},
                                                                 {mid(a, e2), zA},
                                                                 {b, zB},
                                                                 {mid(c, b), zB},
                                                                 {mid(b, e2), (zA + zB) / 2.0f},
                                                                 {c, zC},
                                                                 {mid(c, a), zC},
                                                                 {mid(c, e2), (zC + zA) / 2.0f}}};
        std::array<std::uint32_t, 9> index{};
        for (std::size_t k = 0; k < 9; ++k) {
            // A point met before keeps its first height, so where two quarters give different
            // heights the earlier one in the list wins.
            const auto [it, added] = vertices.try_emplace(points[k].first, std::uint32_t(out.positions.size() / 3));
            if (added)
                out.positions.insert(out.positions.end(), {float(points[k].first[0]) * 0.25f,
                                                           float(points[k].first[1]) * 0.25f, points[k].second});
            index[k] = it->second;
        }
        for (const auto& [i, j, k] :
             {std::array{0, 2, 7}, std::array{2, 1, 7}, std::array{7, 1, 8}, std::array{7, 8, 6}, std::array{1, 4, 8},
              std::array{1, 5, 4}, std::array{4, 5, 3}, std::array{4, 6, 8}})
            out.indices.insert(out.indices.end(),
                               {index[std::size_t(i)], index[std::size_t(j)], index[std::size_t(k)]});
    }
    return out;
}

std::array<WaterLayer, 3> waterLayers(const std::vector<WaterQuarter>& quarters, const HeightFunction& height) {
    std::array<WaterLayer, 3> layers;
    const float weights[3] = {0.2f, 0.2f, 0.5f};
    for (std::size_t n = 0; n < 3; ++n) layers[n].weight = weights[n];
    const std::set<WaterQuarter> set(quarters.begin(), quarters.end());
    // All offers must be in before a layer is built, because a later quarter can still lower a
    // point's opacity.
    std::map<HalfPoint, float> opacity;
    const auto offer = [&](HalfPoint p, float v) {
        const auto [it, added] = opacity.try_emplace(p, v);
        if (!added) it->second = std::min(it->second, v);
    };
    for (const auto& e : quarters) {
        static constexpr int acrossX[4] = {-1, 0, 1, 0}, acrossY[4] = {0, 1, 0, -1};
        const bool across = set.contains({e.x + acrossX[e.q], e.y + acrossY[e.q], (e.q + 2) % 4});
        const bool next = set.contains({e.x, e.y, (e.q + 1) % 4});
        const bool previous = set.contains({e.x, e.y, (e.q + 3) % 4});
        const auto [A, B, C] = pointsOf(e);
        // Each quarter checks its two neighbours around the corner and the lowest offer wins, so
        // 0.27 needs all eight quarters that meet there; one missing makes the corner 0.
        offer(A, across && next ? 0.27f : 0.0f);
        offer(B, across && previous ? 0.27f : 0.0f);
        // The middle needs all four quarters of its tile, or it drops to 0. A missing quarter
        // across a tile edge lowers it to 0.09, so a lone full tile has 0.09 in the middle and 0
        // at its corners.
        offer(C, next && previous ? (across ? 0.27f : 0.09f) : 0.0f);
    }
    for (std::size_t n = 0; n < 3; ++n) {
        const float depth = float(n + 1) * 0.75f;
        auto& layer = layers[n];
        std::map<HalfPoint, std::uint32_t> vertices;
        for (const auto& e : quarters) {
            for (const HalfPoint& p : pointsOf(e)) {
                const auto [it, added] = vertices.try_emplace(p, std::uint32_t(layer.opacities.size()));
                if (added) {
                    const float x = float(p[0]) * 0.5f, y = float(p[1]) * 0.5f;
                    layer.positions.insert(layer.positions.end(), {x, y, height(x, y) - depth});
                    layer.opacities.push_back(opacity[p]);
                }
                layer.indices.push_back(it->second);
            }
        }
    }
    return layers;
}

void Scene::shareWaterBox() {
    std::optional<std::array<float, 6>> box;
    for (const auto& inst : instances) {
        if (inst.waterBody == 0) continue;
        if (!box) {
            box = inst.waterBox;
            continue;
        }
        // Entries 0 to 2 hold the minimum corner and 3 to 5 the maximum, so this grows the box
        // until it encloses the boxes of all water instances.
        for (int k = 0; k < 3; ++k) {
            (*box)[std::size_t(k)] = std::min((*box)[std::size_t(k)], inst.waterBox[std::size_t(k)]);
            (*box)[std::size_t(k + 3)] = std::max((*box)[std::size_t(k + 3)], inst.waterBox[std::size_t(k + 3)]);
        }
    }
    if (!box) return;
    for (auto& inst : instances)
        if (inst.waterBody != 0) inst.waterBox = *box;
}

} // namespace ts2::scene
