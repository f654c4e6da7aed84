/*
 * Cleans up the aid objects listed for a Sim and builds the routing slot used when its route is
 * blocked. Pruning keeps an aid while one of the Sim's interactions still targets it. The slot
 * builder fills in a shared base entry in one of two ways, and gives none for an unknown mode or,
 * in mode 0, for a blocker that is removed, has no place or is too far away.
 */
#include "sim/walk/blocked_routes.hpp"

#include "sim/route/route_facing.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ts2::sim {

namespace {

// An interaction counts whether it is running, pending or still queued, so an aid survives until
// the last of the three lets go.
bool targets(const SimObject& sim, std::int16_t id) {
    if (sim.running && sim.running->target == id) return true;
    if (sim.pending && sim.pending->target == id) return true;
    return std::any_of(sim.queue.begin(), sim.queue.end(), [id](const QueuedInteraction& q) { return q.target == id; });
}

slot::Entry routingEntry() {
    slot::Entry entry;
    entry.kind = 3;
    entry.int1 = 1;
    entry.int4 = -1;
    entry.int6 = 0;
    entry.heightKind = 0;
    entry.int7 = 0;
    entry.int8 = -1;
    entry.int9 = -1;
    return entry;
}

} // namespace

void pruneRouteAids(World& world, SimObject& sim, bool all) {
    std::vector<std::int16_t> kept;
    for (const auto id : sim.routeAids) {
        SimObject* aid = world.object(id);
        // An id whose object is gone is not copied to kept, which is how it leaves the list.
        if (!aid) continue;
        // The walk in progress's own references belong to routing's walk record; the
        // interactions are what is known here.
        if (!all && targets(sim, id)) {
            kept.push_back(id);
            continue;
        }
        world.removeObject(*aid);
    }
    sim.routeAids = std::move(kept);
}

std::optional<slot::Entry> blockedRouteSlot(int mode, const SimObject& sim, const SimObject& blocker) {
    if (mode == 1) {
        auto entry = routingEntry();
        entry.flags = 0x14A0C6;
        entry.float1 = 1.0f;
        entry.float2 = 3.0f;
        entry.float3 = 1.0f;
        entry.float4 = 0.625f;
        entry.int5 = -3;
        entry.float5 = 0.25f;
        return entry;
    }
    if (mode != 0) return std::nullopt;
    if (blocker.removed || blocker.x == kNoPlace || blocker.y == kNoPlace) return std::nullopt;
    const double bx = static_cast<double>(blocker.x) / kFixedOne;
    const double by = static_cast<double>(blocker.y) / kFixedOne;
    const double sx = static_cast<double>(sim.x) / kFixedOne;
    const double sy = static_cast<double>(sim.y) / kFixedOne;
    if (!(std::hypot(bx - sx, by - sy) <= 2.0)) return std::nullopt;
    const int r = blocker.data(od::direction) & 7;
    const auto point = [&](int d) {
        const double angle = d * std::numbers::pi / 4;
        return std::pair{bx + 0.1 * std::sin(angle), by - 0.1 * std::cos(angle)};
    };
    const auto distance = [&](std::pair<double, double> p) { return std::hypot(p.first - sx, p.second - sy); };
    // Picks the side of the blocker nearer to the Sim; a tie gives 7. With the blocker at (5, 5)
    // facing 0 and the Sim at (6, 5), the points lie 0.9 and 1.1 away, so side is 1 and direction
    // bit 1 is set.
    const int side = distance(point((r + 2) & 7)) < distance(point((r + 6) & 7)) ? 1 : 7;
    auto entry = routingEntry();
    entry.flags = 0x48000u | (1u << ((side + r) & 7));
    entry.float1 = 0.0625f;
    entry.float2 = 0.3f;
    entry.float3 = 0.3f;
    entry.float4 = 100.0f;
    // The vector runs from the Sim to the blocker, so the facing points at the blocker from where
    // the Sim stands now.
    entry.int5 = directionOfVector(static_cast<float>(bx - sx), static_cast<float>(by - sy));
    entry.float5 = 0.05f;
    return entry;
}

} // namespace ts2::sim
