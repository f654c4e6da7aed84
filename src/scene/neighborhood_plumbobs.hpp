#pragma once
// The plumbobs over a neighborhood's lots: scene instances that turn to face the camera as the
// neighborhood is shown. The neighborhood build fills the set; an empty set animates nothing.

#include "scene/transform.hpp"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace ts2::scene {

class NeighborhoodPlumbobs {
public:
    struct Plumbob {
        std::uint64_t instance = 0;      // the plumbob's scene instance
        std::array<float, 3> position{}; // where it hangs
    };
    std::vector<Plumbob> plumbobs;

    bool empty() const { return plumbobs.empty(); }
    // Every plumbob's placement for this time (seconds since the neighborhood was shown), facing
    // the camera whose right and up are given: its x axis along right, z along up, y away from
    // the camera. Appends (instance, placement) to `changed`.
    void animate(double seconds, const std::array<float, 3>& right, const std::array<float, 3>& up,
                 std::vector<std::pair<std::uint64_t, Transform>>& changed) const;
};

} // namespace ts2::scene
