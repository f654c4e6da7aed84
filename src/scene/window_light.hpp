#pragma once
// Light through windows and doors: openings into one room on one level that stand near each
// other share the light that comes in, so that a row of windows does not light a room as many
// whole windows would; and the record of an opening with its light worked out.

#include "scene/portal_records.hpp"
#include "scene/wall_light.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ts2::scene::lotlighting {

inline constexpr std::size_t kSharedWindowLimit = 1024;

struct PortalLight {
    std::int16_t room = 0; // the room the light enters
    portalrecords::WindowPart window;
    std::array<float, 3> spillPoint{0, 0, 0};
    std::array<float, 3> lampPosition{0, 0, 0};
    std::array<float, 3> lampDirection{0, 0, 1};
    bool spot = false;
    float coneAngle = 0, conePenumbra = 0;
    walllight::PortalLightValues light; // direct, spill, room light and sources
    bool lit = false;
};

// Sets every part's share from the openings near it; the parts' order does not matter.
void shareWindowLight(std::vector<portalrecords::WindowPart>& parts, float radius, float amount, float cornerAmount);

} // namespace ts2::scene::lotlighting
