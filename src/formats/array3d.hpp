#pragma once
// A shared, read-only copy of a lot level grid: its two sizes, level count, cell size and
// bytes. Holders keep it alive past the lot it came from.

#include "formats/lot_grid.hpp"

#include <memory>

namespace ts2::array3d {

using Array3D = lotrecords::LevelGrid;

inline std::shared_ptr<const Array3D> fromGrid(const lotrecords::LevelGrid& grid) {
    return std::make_shared<const Array3D>(grid);
}

} // namespace ts2::array3d
