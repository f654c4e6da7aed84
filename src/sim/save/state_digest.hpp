#pragma once
// A 64-bit digest of everything a tick can change: the machine's globals and random state,
// the World's clocks and seeds, and every object in id order with its data, place, thread,
// queue, timers, motives and animations, and the Sims' want slots. Two runs that agree on it
// agree on the simulation; it never looks at addresses or unordered containers.

#include <cstdint>
#include <span>

namespace ts2::sim {

class World;
struct SimObject;

std::uint64_t stateDigest(const World& world, std::span<const std::int16_t> globals, std::uint32_t randomState);
std::uint64_t objectDigest(const SimObject& object);

} // namespace ts2::sim
