#include "app/lot/pointing_rules.hpp"

#include "render/renderer.hpp"
#include "scene/scene.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace app {

namespace {

constexpr std::array<float, 4> kHighlightTint{0.5f, 0.5f, 0.5f, 0.9f};

// A wall graph node as a lot-plane point: its second stored coordinate is the plane's first.
std::array<float, 2> planePoint(const ts2::lotrecords::WallGraph::Node& node) { return {node.y, node.x}; }

int rounded(float v) { return static_cast<int>(std::round(v)); }

} // namespace

void nearestRailOrArch(const ts2::lotrecords::WallGraph& graph,
                       std::span<const ts2::lotrecords::WallLayerEntry> entries,
                       const std::function<bool(std::uint32_t)>& wanted,
                       const std::function<int(std::int64_t)>& levelIndex, int level, const std::array<float, 2>& point,
                       float& best, std::optional<RailOrArchHit>& hit) {
    std::unordered_map<std::int32_t, std::uint32_t> types;
    for (const auto& entry : entries) types[entry.wallId] = static_cast<std::uint32_t>(entry.type);
    const ts2::lotrecords::WallNodeIndex nodes = ts2::lotrecords::indexWallNodes(graph);
    for (const auto& wall : graph.walls) {
        const auto type = types.find(wall.id);
        if (type == types.end()) continue;
        const auto* a = ts2::lotrecords::findWallNode(nodes, static_cast<int>(wall.nodeA));
        const auto* b = ts2::lotrecords::findWallNode(nodes, static_cast<int>(wall.nodeB));
        if (!a || !b || levelIndex(a->level) != level || !wanted(type->second)) continue;
        const auto pa = planePoint(*a), pb = planePoint(*b);
        const float dx = pb[0] - pa[0], dy = pb[1] - pa[1];
        const float length2 = dx * dx + dy * dy;
        if (!(length2 > 0)) continue;
        const float t = std::clamp(((point[0] - pa[0]) * dx + (point[1] - pa[1]) * dy) / length2, 0.0f, 1.0f);
        const float d = std::hypot(point[0] - (pa[0] + t * dx), point[1] - (pa[1] + t * dy));
        if (!(d <= best)) continue;
        best = d;
        hit = RailOrArchHit{{rounded(pa[0]), rounded(pa[1]), a->level + 1},
                            {rounded(pb[0]), rounded(pb[1]), a->level + 1},
                            type->second};
    }
}

std::array<std::array<int, 2>, 2> UnitStep::corners(const std::array<float, 2>& e0) const {
    const auto at = [&](int k) {
        return std::array<int, 2>{rounded(e0[0] + static_cast<float>(k) * step[0]),
                                  rounded(e0[1] + static_cast<float>(k) * step[1])};
    };
    return {at(index), at(index + 1)};
}

std::optional<UnitStep> unitStepAt(const std::array<float, 2>& e0, const std::array<float, 2>& e1,
                                   const std::array<float, 2>& point) {
    const float dx = e1[0] - e0[0], dy = e1[1] - e0[1];
    if (!std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;
    const float steps = std::round(std::max(std::fabs(dx), std::fabs(dy)));
    // Pieces longer than any lot are none too: the count must stay a small integer.
    if (!(steps >= 1) || steps > 4096) return std::nullopt;
    UnitStep out;
    out.count = static_cast<int>(steps);
    out.step = {dx / steps, dy / steps};
    const float along = ((point[0] - e0[0]) * out.step[0] + (point[1] - e0[1]) * out.step[1]) /
                        (out.step[0] * out.step[0] + out.step[1] * out.step[1]);
    const float k = std::floor(along);
    out.index = std::isfinite(k) ? static_cast<int>(std::clamp(k, 0.0f, steps - 1)) : 0;
    return out;
}

std::optional<SelectionRows> wallSelectionRows(const std::array<float, 3>& p, const std::array<float, 3>& q, float h) {
    const float i = q[0] - p[0], j = q[1] - p[1];
    const float l = i * i + j * j;
    if (!(l > 0) || !(h > 0)) return std::nullopt;
    const float u0 = -(j / l * p[1] + i / l * p[0]);
    const float dz = q[2] - p[2];
    return SelectionRows{{{i / l, j / l, 0, u0}, {-(i / l) * dz / h, -(j / l) * dz / h, 1 / h, (-p[2] - dz * u0) / h}}};
}

std::optional<SelectionRows> floorSelectionRows(const std::array<float, 3>& p0, const std::array<float, 3>& p1,
                                                const std::array<float, 3>& p2) {
    const float ax = p1[0] - p0[0], ay = p1[1] - p0[1];
    const float bx = p2[0] - p0[0], by = p2[1] - p0[1];
    const float det = by * ax - bx * ay;
    if (!(std::fabs(det) >= 0.000001f)) return std::nullopt;
    return SelectionRows{{{by / det, -bx / det, 0, -(p0[1] * (-bx / det) + p0[0] * (by / det))},
                          {-ay / det, ax / det, 0, -(p0[1] * (ax / det) + p0[0] * (-ay / det))}}};
}

void moveHighlight(ts2::scene::Scene& scene, ts2::render::IRenderer& renderer, std::optional<std::size_t>& highlighted,
                   std::optional<std::size_t> wanted) {
    if (wanted == highlighted) return;
    if (highlighted && *highlighted < scene.instances.size()) {
        scene.instances[*highlighted].tint.reset();
        scene.instances[*highlighted].mark = 0;
        renderer.setInstanceTint(*highlighted, std::nullopt);
        renderer.setInstanceMark(*highlighted, 0);
    }
    if (wanted && *wanted < scene.instances.size()) {
        scene.instances[*wanted].tint = kHighlightTint;
        scene.instances[*wanted].mark = 1;
        renderer.setInstanceTint(*wanted, kHighlightTint);
        renderer.setInstanceMark(*wanted, 1);
    }
    highlighted = wanted;
}

} // namespace app
