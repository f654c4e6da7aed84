#include "scene/neighborhood_plumbobs.hpp"

namespace ts2::scene {

void NeighborhoodPlumbobs::animate(double /*seconds*/, const std::array<float, 3>& right,
                                   const std::array<float, 3>& up,
                                   std::vector<std::pair<std::uint64_t, Transform>>& changed) const {
    // The axis away from the camera completes right and up to a right-handed frame.
    const std::array<float, 3> away{up[1] * right[2] - up[2] * right[1], up[2] * right[0] - up[0] * right[2],
                                    up[0] * right[1] - up[1] * right[0]};
    for (const Plumbob& p : plumbobs) {
        Transform t;
        for (int r = 0; r < 3; ++r) {
            t.m[static_cast<std::size_t>(r * 4)] = right[static_cast<std::size_t>(r)];
            t.m[static_cast<std::size_t>(r * 4 + 1)] = away[static_cast<std::size_t>(r)];
            t.m[static_cast<std::size_t>(r * 4 + 2)] = up[static_cast<std::size_t>(r)];
            t.m[static_cast<std::size_t>(r * 4 + 3)] = p.position[static_cast<std::size_t>(r)];
        }
        changed.emplace_back(p.instance, t);
    }
}

} // namespace ts2::scene
