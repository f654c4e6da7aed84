#pragma once
// The small rules of the hand's tools on a lot: which build-catalog entry the eyedropper picks for
// a build object and where a lot direction points on the screen for turning the held object.

#include "render/renderer.hpp"
#include "scene/assets.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace app {

// The build entry of a GUID: the first whose own GUID it is, else the first that stands for it as
// one of its two alternatives; none for GUID 0 or when no entry has it.
const ts2::scene::BuildEntry* findBuildEntry(const std::vector<ts2::scene::BuildEntry>& entries, std::uint32_t guid);

// The screen angle (window pixels, y down, as atan2(dy, dx)) of the lot direction `direction`
// (eighths of a turn; the lot angle (2 - direction) pi / 4) at a world point: the point and the
// point moved one unit along that direction, both projected through the camera. `toWorld` turns a
// lot-plane direction into world space. None when either point is behind the camera.
std::optional<float> directionScreenAngle(const ts2::render::Camera& camera, int width, int height,
                                          const std::array<float, 3>& point, int direction,
                                          const std::function<std::array<float, 3>(float, float)>& toWorld);

// The direction (0, 2, 4 or 6) that a drag of the held object turns it to and the quadrant's
// cursor; none while the drag is 16 pixels or shorter. A direction whose screen angle is unknown
// is never chosen.
struct DragTurn {
    int direction = 0;
    int cursor = 0;
};
std::optional<DragTurn> dragTurn(int dx, int dy, const std::function<std::optional<float>(int)>& screenAngle);

} // namespace app
