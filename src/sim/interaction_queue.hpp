#pragma once
// A Sim's interactions: the queue, the running and the nested one, the person
// data words that mirror them for behaviour trees, and the link rings that tie
// interactions of several Sims together (a social interaction and its answer).
// The nested interaction is the SimObject's `pending` record.

#include "sim/vm_types.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace ts2::sim {

class World;
struct SimObject;

using SimulatorGlobals = std::array<std::int16_t, 256>;

// Appends at the back with the next queue id.
void pushInteraction(SimObject& sim, const QueuedInteraction& qi);
void refreshMainWords(SimObject& sim);
void refreshNestedWords(SimObject& sim);
void setInteractionWords(SimObject& sim, std::int16_t number, std::int16_t target);
void startRunning(SimObject& sim, const QueuedInteraction& qi, SimulatorGlobals& globals);
void clearNested(SimObject& sim);
// Refreshes the words of the kind the entry was.
void refreshWordsOf(SimObject& sim, bool nested);

// The next link id from the counter in global 36 (0 counts as 1).
std::int16_t newLinkId(SimulatorGlobals& globals);
std::int16_t linkIdOf(SimulatorGlobals& globals, QueuedInteraction& qi);

struct LinkedInteraction {
    SimObject* sim = nullptr;
    QueuedInteraction* interaction = nullptr;
    bool active = false;
};
// The first person after the id (ascending, not removed), or null.
SimObject* firstPersonAfter(World& world, std::int16_t id);
std::optional<LinkedInteraction> linkedInteraction(World& world, std::int16_t linkId, const SimObject* skip);
void linkAfter(World& world, SimulatorGlobals& globals, QueuedInteraction& qi, std::int16_t linkId);
using QueueSkippedCallback = std::function<void(SimObject&, const QueuedInteraction&)>;
void unlinkInteractions(World& world, QueuedInteraction& qi, const SimObject* owner,
                        const QueueSkippedCallback& callback);
// The player's cancel: false when the id is unknown or already stopping.
bool cancelInteraction(World& world, SimObject& sim, std::int32_t queueId);

} // namespace ts2::sim
