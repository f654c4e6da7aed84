/*
 * Collects a lot's roofs with their shapes and answers whether a roof hangs too low over a point.
 * fromLot turns the roof records into areas and shares the floor heights; lowRoofAt then compares
 * the highest roof near a level with the floor there.
 */
#include "sim/route/lot_areas.hpp"

#include "content/lot.hpp"
#include "content/lot_heights.hpp"
#include "sim/route/lot_axes.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::sim {

namespace {

constexpr std::int32_t kGlassRoof = 15;

// Roof shapes and grids name the grids' first coordinate (the row y) x.
bool shapeContains(const content::RoofShape& shape, float y, float x) {
    const auto at = gridOrder(y, x);
    return shape.grid && shape.grid->contains(at.first, at.second);
}

float shapeHeightAt(const content::RoofShape& shape, float y, float x, int level) {
    const auto at = gridOrder(y, x);
    return shape.grid ? shape.grid->heightAt(at.first, at.second, level) : content::kRoofOutside;
}

} // namespace

LotAreas LotAreas::fromLot(const content::Lot& lot) {
    LotAreas out;
    out.levelOffset = lot.wallGraph ? lot.wallGraph->lowestLevel : 0;
    const auto first = lot.levelGrids.lower_bound(1);
    // Only the first grid with a key of at least 1 is considered; if it is not the height grid
    // with 4-byte cells, heights stays empty and lowRoofAt takes the floor as 0.
    if (first != lot.levelGrids.end() && first->first == content::kHeightGridKey && first->second.bytesPerCell == 4)
        out.heights = array3d::fromGrid(first->second);
    const content::Heights heights(out.heights);
    for (const auto& record : lot.roofs) {
        Area area;
        area.level = record.level;
        area.kind = static_cast<std::int32_t>(record.kind);
        if (content::roofNumbersValid(record)) {
            const float base = heights.nearest(lot.levelIndex(record.level), record.x1, record.y1);
            if (auto grid = content::roofGrid(record, base, nullptr))
                area.shape = content::roofShapeFromGrid(base, record, std::move(*grid));
        }
        // A record without a usable shape is still kept, since its level and kind count on their
        // own in lowRoofAt.
        out.areas.push_back(std::move(area));
    }
    return out;
}

bool LotAreas::lowRoofAt(float y, float x, int level) const {
    if (level < 0) return false;
    const bool covered = std::any_of(areas.begin(), areas.end(),
                                     [&](const Area& a) { return a.shape && shapeContains(*a.shape, y, x); });
    if (!covered) return false;
    float e = 0.0f;
    if (heights) {
        const float i = std::nearbyint(y - 0.5f);
        const float j = std::nearbyint(x - 0.5f);
        const std::int64_t l = std::int64_t(level) - levelOffset;
        // The bounds come before the casts because converting a huge or NaN float to int is
        // undefined; NaN fails the comparisons. The level difference is 64-bit so that it cannot
        // overflow.
        if (std::abs(i) < 1e6f && std::abs(j) < 1e6f && l >= 0 && l <= 0x7FFFFFFF &&
            gridContains(*heights, static_cast<int>(l), static_cast<int>(i), static_cast<int>(j)))
            e = gridFloat(*heights, static_cast<int>(l), static_cast<int>(i), static_cast<int>(j), 0);
    }
    float f = 0.0f;
    const std::int32_t low = std::max(level - 1, 0);
    const std::int64_t high = std::int64_t(level) + 2;
    for (const auto& a : areas) {
        if (a.level < low || a.level > high) continue;
        // Kind 15 counts as 0.2 above the floor whatever its shape, which lies inside the refused
        // band.
        if (a.kind == kGlassRoof) f = std::max(f, e + 0.2f);
        else if (a.shape) f = std::max(f, shapeHeightAt(*a.shape, y, x, level));
    }
    // Both limits are exclusive: with the floor at 1, a highest roof between 1.1 and 4 is refused.
    return f > e + 0.1f && f < e + 3.0f;
}

} // namespace ts2::sim
