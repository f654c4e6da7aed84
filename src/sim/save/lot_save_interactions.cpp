/*
 * Rewrites the interaction part of a person state from the live Sim. saveInteractions first copies
 * the stored records into a map by reference id, then overwrites the running, pending and queued
 * slots of that same state. For each live interaction savedInteractionOf either updates the stored
 * record it was loaded from or starts a fresh one, and both ways end in updateSavedInteraction.
 * The ReferenceIds passed through hands out whatever new ids and numbers are needed, so the order
 * of the steps also decides who gets which.
 */
#include "sim/save/lot_save_interactions.hpp"

#include "sim/world.hpp"

#include <bit>

namespace ts2::sim::lot_save_detail {

namespace {

// The list word of an interaction of the second queued list.
constexpr std::uint16_t kSecondListWord = 0x8000;

std::int16_t referenceIdOf(const xobj::ObjectRef& record) { return record.words5[3]; }

bool secondList(const QueuedInteraction& q) { return q.waitsForIdle != 0; }

bool iconGone(const QueuedInteraction& q) { return q.iconWasNegative != 0 || q.shownObjectMissing != 0; }

float savedAttenuation(const QueuedInteraction& q, const SimObject& sim, const AutonomyTuning& tuning) {
    // Only the moderate and high codes have visitor values when saved.
    if (q.attenuationCode == 2) return tuning.lowAttenuation;
    return attenuationOf(q.attenuationCode, q.attenuationValue, tuning, sim.personWord(person::personType) != 0);
}

} // namespace

// Emplace keeps the first record of an id, so the order of the takes is a precedence: refA wins
// over refB, then refsA, refC and refsB.
StoredInteractions storedInteractions(const xobj::PersonState& state) {
    StoredInteractions map;
    const auto take = [&](const xobj::ObjectRef& record) {
        const auto id = referenceIdOf(record);
        // Id 0 means no link, and savedInteractionOf never looks it up.
        if (!record.isEmpty() && id != 0) map.emplace(id, record);
    };
    take(state.refA);
    take(state.refB);
    for (const auto& record : state.refsA) take(record);
    if (state.refC) take(*state.refC);
    for (const auto& record : state.refsB) take(record);
    return map;
}

// Sets only what is fixed when an interaction is first stored: the origin flags, who pushed it and
// the attenuation. The rest comes from updateSavedInteraction. For example, source 0 with atFront
// and autonomous set and savedByte 0 gives 0x02 + 0x400 + 0x80 = 0x482.
xobj::ObjectRef newSavedInteraction(const QueuedInteraction& q, const SimObject& sim, const AutonomyTuning& tuning) {
    xobj::ObjectRef record;
    std::uint32_t flags = 0;
    switch (q.source) {
    case 0:
        if (q.word166) flags |= 0x40;
        if (q.atFront) flags |= 0x02;
        if (q.pushOption) flags |= 0x4000;
        if (q.autonomous) flags |= 0x400;
        break;
    case 1: flags = 0x0C; break;
    case 2: flags = 0xC00; break;
    default: break;
    }
    if (q.source != 1 && q.savedByte == 0) flags |= 0x80;
    if (q.tableFlags & 0x100) flags |= 0x01;
    record.number6 = flags;
    // Every negative pusher is stored as -1, that is 0xFFFF.
    record.word4 = static_cast<std::uint16_t>(q.pushedBy < 0 ? -1 : q.pushedBy);
    record.number5 = std::bit_cast<std::uint32_t>(savedAttenuation(q, sim, tuning));
    return record;
}

// Takes the record by value and overwrites only what the live interaction knows; number2, number5
// and word4 pass through, which is how a stored record keeps its number and attenuation.
xobj::ObjectRef updateSavedInteraction(xobj::ObjectRef record, const QueuedInteraction& q, const SimObject& sim) {
    record.word1 = sim.id;
    record.word2 = q.target;
    record.number3 = q.negativeNumber ? -1 : static_cast<std::int32_t>(q.number);
    record.word5 = static_cast<std::uint16_t>(q.actionTree);
    record.number4 = static_cast<std::uint32_t>(static_cast<std::int32_t>(q.priority));
    record.words4 = q.params;
    record.text = q.name;
    // A missing icon wins over everything; otherwise the first nonzero of iconObject and
    // shownObject is taken, with the target as the last resort.
    if (iconGone(q)) record.word3 = -1;
    else if (q.iconObject != 0) record.word3 = q.iconObject;
    else if (q.shownObject != 0) record.word3 = q.shownObject;
    else record.word3 = q.target;
    record.number7 = q.iconGuid;
    record.number8 = q.iconIndex;
    auto& listWord = record.words5[2];
    // Only a word that disagrees with the list is replaced, so another nonzero value already
    // stored for the second list survives.
    if ((listWord != 0) != secondList(q)) listWord = static_cast<std::int16_t>(secondList(q) ? kSecondListWord : 0);
    record.words5[3] = q.linkId;
    record.words5[4] = q.nextLinkId;
    if (q.savedByte) record.number6 &= ~0x80u;
    if (q.testFlags) {
        // The mask also covers 0x10 and the 0x0C that source 1 sets, so the test flags replace
        // those. The objectLost bit must therefore be added after this block.
        record.number6 &= ~0x201Cu;
        record.number6 |= static_cast<std::uint32_t>(*q.testFlags);
        record.word6 = static_cast<std::uint16_t>(q.testValue);
    }
    if (q.stopping) record.number6 |= 0x100;
    if (q.objectLost) record.number6 |= 0x10;
    return record;
}

xobj::ObjectRef savedInteractionOf(const StoredInteractions& stored, const SimObject& sim, ReferenceIds& ids,
                                   const AutonomyTuning& tuning, const QueuedInteraction& q) {
    // The lookup goes by the id the interaction was loaded with, while the record is given the
    // current linkId.
    if (q.loadedLinkId && *q.loadedLinkId != 0) {
        if (const auto found = stored.find(*q.loadedLinkId); found != stored.end())
            return updateSavedInteraction(found->second, q, sim);
    }
    auto record = updateSavedInteraction(newSavedInteraction(q, sim, tuning), q, sim);
    // Only a fresh record draws a number; an updated one keeps its own.
    record.number2 = ids.nextNumber();
    return record;
}

void saveInteractions(xobj::PersonState& state, const SimObject& sim, ReferenceIds& ids, const AutonomyTuning& tuning) {
    // Must come before any slot is written, since the records are copied out of the state that is
    // overwritten below.
    const auto stored = storedInteractions(state);

    // Compared while refA still holds the stored record. If the same interaction is still running,
    // refB stays as it is; otherwise a filled refB is blanked under a new id.
    const bool runningIsStored = sim.running && sim.running->linkId != 0 && !state.refA.isEmpty() &&
                                 referenceIdOf(state.refA) == sim.running->linkId;
    if (!runningIsStored && !state.refB.isEmpty()) state.refB = blankInteraction(ids.nextId());

    if (sim.running) {
        state.refA = savedInteractionOf(stored, sim, ids, tuning, *sim.running);
    } else {
        // An idle Sim reuses its idle reference id when it has one, so no new id is drawn.
        state.refA = blankInteraction(sim.idleReferenceId != 0 ? sim.idleReferenceId : ids.nextId());
    }

    if (sim.pending) state.refC = savedInteractionOf(stored, sim, ids, tuning, *sim.pending);
    else state.refC.reset();

    // One queue is split into the two stored lists, each keeping the queue's order.
    std::vector<xobj::ObjectRef> first;
    std::vector<xobj::ObjectRef> second;
    for (const auto& q : sim.queue)
        (secondList(q) ? second : first).push_back(savedInteractionOf(stored, sim, ids, tuning, q));
    state.refsA = std::move(first);
    state.refsB = std::move(second);

    // The stored changes are replaced outright, with rate and limit kept as raw bit patterns.
    state.triples.clear();
    for (const auto& change : sim.motiveChanges)
        state.triples.push_back(xobj::PersonState::Triple{static_cast<std::int16_t>(change.motive),
                                                          std::bit_cast<std::uint32_t>(change.rate),
                                                          std::bit_cast<std::uint32_t>(change.limit)});
}

} // namespace ts2::sim::lot_save_detail
