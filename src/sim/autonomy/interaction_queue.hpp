#pragma once
// A Sim's interactions: the queue, the running and the nested one, the person
// data words that mirror them for behaviour trees, and the link rings that tie
// interactions of several Sims together (a social interaction and its answer).
// The nested interaction is the SimObject's `pending` record; the operations on
// one Sim are SimObject members, those across Sims World members.

#include "sim/vm/vm_types.hpp"

#include <array>
#include <cstdint>

namespace ts2::sim {

class World;
struct SimObject;

using SimulatorGlobals = std::array<std::int16_t, 256>;

// Refreshes the words of the kind the entry was.
void refreshWordsOf(SimObject& sim, bool nested);

// The next link id from the counter in global 36 (0 counts as 1).
std::int16_t newLinkId(SimulatorGlobals& globals);
std::int16_t linkIdOf(SimulatorGlobals& globals, QueuedInteraction& qi);

} // namespace ts2::sim
