#pragma once
// Heights of a lot's tile corners on every level, over the lot's height grid (grid key 1, one
// float per corner). Levels and corners the grid does not hold follow the storey rule: a storey
// is 3.0 high, and levels above the top stored one stand on it. Coordinates are the lot grids'
// own (first, second).

#include "formats/lot_grid.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace ts2::content {

struct Lot;

inline constexpr std::uint32_t kHeightGridKey = 1;
inline constexpr std::uint32_t kFloorGridKey = 0;
inline constexpr std::uint32_t kWaterSurfaceArray = 15222;
inline constexpr float kStoreyHeight = 3.0f;

class Heights {
public:
    Heights() = default;
    // Keeps the shared grid alive; a grid whose cells are not one float is no height grid.
    explicit Heights(std::shared_ptr<const lotrecords::LevelGrid> grid);
    // Points at the lot's own height grid; the lot must outlive the result.
    static Heights fromLot(const content::Lot& lot);

    const lotrecords::LevelGrid* grid() const { return grid_; }

    float at(int level, int x, int y, bool& exact) const;
    float at(int level, int x, int y) const {
        bool exact = false;
        return at(level, x, y, exact);
    }
    float nearest(int level, float x, float y) const;
    float interpolated(int level, float x, float y) const;
    // Corner heights subdivided n times per tile, x-major (sample (i, j) at i × Y + j); with a
    // water level, inner samples below 0.6 above it are smoothed.
    std::vector<float> subdivided(int level, unsigned n, std::optional<float> waterLevel) const;
    // The floor height at level index L: bilinear over the exact corners only.
    float blended(int level, float x, float y) const;

private:
    std::shared_ptr<const lotrecords::LevelGrid> owner_;
    const lotrecords::LevelGrid* grid_ = nullptr;
};

// The lot's height grid: key 1 with 4-byte cells, or null.
const lotrecords::LevelGrid* heightGridOf(const content::Lot& lot);

} // namespace ts2::content
