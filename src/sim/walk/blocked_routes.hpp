#pragma once
// The aid objects made for a Sim's blocked routes, and the routing slot it walks to beside
// what blocks it.

#include "formats/slot.hpp"

#include <optional>

namespace ts2::sim {

class World;
struct SimObject;

// Drops listed aid objects that are gone; removes the ones nothing refers to any more, or
// every one with `all`.
void pruneRouteAids(World& world, SimObject& sim, bool all);
// The routing slot of a blocked route: mode 1 a fixed ring around the Sim, mode 0 beside a
// blocker at most two tiles away.
std::optional<slot::Entry> blockedRouteSlot(int mode, const SimObject& sim, const SimObject& blocker);

} // namespace ts2::sim
