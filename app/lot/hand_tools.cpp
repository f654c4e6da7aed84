/*
 * Looks up build entries by GUID and turns a mouse drag into a facing for the held object. For a
 * drag, the quadrant gives a wanted screen angle, and the lot direction whose projected angle
 * comes closest is chosen.
 */
#include "app/lot/hand_tools.hpp"

#include "app/lot/feedback_rules.hpp"

#include <cmath>
#include <numbers>

namespace app {

const ts2::scene::BuildEntry* findBuildEntry(const std::vector<ts2::scene::BuildEntry>& entries, std::uint32_t guid) {
    if (guid == 0) return nullptr;
    for (const auto& entry : entries)
        if (entry.guid == guid) return &entry;
    // A second pass, so that an entry's own GUID wins even when an earlier entry lists it as an
    // alternative.
    for (const auto& entry : entries)
        if (entry.alternatives[0] == guid || entry.alternatives[1] == guid) return &entry;
    return nullptr;
}

std::optional<float> directionScreenAngle(const ts2::render::Camera& camera, int width, int height,
                                          const std::array<float, 3>& point, int direction,
                                          const std::function<std::array<float, 3>(float, float)>& toWorld) {
    // Direction 0 gives pi / 2, 2 gives 0, 4 gives -pi / 2 and 6 gives -pi.
    const double angle = (2.0 - direction) * std::numbers::pi / 4.0;
    const auto step = toWorld(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
    const std::array<float, 3> moved{point[0] + step[0], point[1] + step[1], point[2] + step[2]};
    const auto a = camera.project(width, height, point);
    const auto b = camera.project(width, height, moved);
    if (a[0] == -1 && a[1] == -1) return std::nullopt;
    if (b[0] == -1 && b[1] == -1) return std::nullopt;
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    // Both points on one pixel show no direction, yet atan2(0, 0) would return 0 like a real
    // angle.
    if (dx == 0 && dy == 0) return std::nullopt;
    return std::atan2(dy, dx);
}

std::optional<DragTurn> dragTurn(int dx, int dy, const std::function<std::optional<float>(int)>& screenAngle) {
    const auto quadrant = dragQuadrant(dx, dy);
    if (!quadrant) return std::nullopt;
    const float wanted = quadrantScreenAngle(*quadrant);
    // An unknown angle is put opposite the wanted one, so that it is never the closest.
    const int direction =
        closestDirection(wanted, [&](int d) { return screenAngle(d).value_or(wanted + std::numbers::pi_v<float>); });
    return DragTurn{direction, quadrantCursor(*quadrant)};
}

} // namespace app
