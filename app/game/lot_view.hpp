#pragma once
// The lot as the game shows it: the lot's scene set into the neighborhood ground it stands on,
// with the skirt of terrain that joins the two.

#include "scene/lot_skirt.hpp"
#include "scene/scene.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <utility>

namespace app {

struct NeighborhoodBuilt;
struct SkirtSource;

// The lot view: the neighborhood ground within the skirt area (tiles first column, first row,
// last column, last row) without its drawings of the entered lot, its plumbobs and its sea, then the
// skirt, then the lot at the footprint's placement. The counts, when asked for, are the
// neighborhood instances kept and the instances and images before the lot's own.
ts2::scene::Scene composeLotView(const NeighborhoodBuilt& neighborhood, ts2::scene::Scene lot, ts2::scene::Scene skirt,
                                 const ts2::scene::LotFootprint& footprint, const std::array<std::int32_t, 4>& area,
                                 std::uint64_t* keptInstances, std::uint64_t* surroundInstances,
                                 std::uint64_t* surroundImages);

// The lot's skirt, `size` tiles around its footprint, over the neighborhood terrain (required),
// and the area it covers in terrain tiles: first column, first row, last column, last row.
std::pair<ts2::scene::Scene, std::array<std::int32_t, 4>> buildSkirtScene(const SkirtSource& source,
                                                                          std::uint32_t size);

} // namespace app
