#pragma once
// A Sim's interactions at save: the running, pending and queued interactions and the pending
// motive changes written back into the person state of its record. An interaction that came
// from the stored record keeps that record (updated), so its ids stay stable from save to save.

#include "formats/xobj.hpp"
#include "sim/autonomy/autonomy_tuning.hpp"
#include "sim/save/lot_save_records.hpp"
#include "sim/vm/vm_types.hpp"

#include <map>

namespace ts2::sim {
struct SimObject;
}

namespace ts2::sim::lot_save_detail {

// Stored saved interactions by reference id, first one kept.
using StoredInteractions = std::map<std::int16_t, xobj::ObjectRef>;

StoredInteractions storedInteractions(const xobj::PersonState& state);

void saveInteractions(xobj::PersonState& state, const SimObject& sim, ReferenceIds& ids, const AutonomyTuning& tuning);

xobj::ObjectRef savedInteractionOf(const StoredInteractions& stored, const SimObject& sim, ReferenceIds& ids,
                                   const AutonomyTuning& tuning, const QueuedInteraction& interaction);

// A fresh saved interaction; its interaction number is left 0 for the caller to hand out.
xobj::ObjectRef newSavedInteraction(const QueuedInteraction& interaction, const SimObject& sim,
                                    const AutonomyTuning& tuning);

xobj::ObjectRef updateSavedInteraction(xobj::ObjectRef record, const QueuedInteraction& interaction,
                                       const SimObject& sim);

} // namespace ts2::sim::lot_save_detail
