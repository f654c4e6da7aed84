/*
 * Keeps Sims' queues, running and pending interactions, and the person data words copied from
 * them. Entries taken out of a queue here are followed by a refresh of the words for their kind.
 * Linked interactions form a ring: linkId names an entry, nextLinkId names the one after it, and 0
 * means no link. linkAfter puts an entry into a ring, and cancelling an interaction walks the ring
 * to stop or remove the others.
 */
#include "sim/autonomy/interaction_queue.hpp"

#include "sim/world.hpp"

#include <algorithm>

namespace ts2::sim {

void SimObject::refreshMainWords() {
    SimObject& sim = *this;
    std::int16_t* pd = sim.personData();
    // Nested entries are passed over: with nested 12 queued ahead of main 30, the words describe
    // 30.
    auto it = std::find_if(sim.queue.begin(), sim.queue.end(), [](const QueuedInteraction& q) { return !q.nested; });
    if (it == sim.queue.end()) {
        // Without a main entry the words go to zero, so they do not keep describing one that has
        // left.
        pd[person::nextInteraction] = pd[person::nextAtFront] = pd[person::nextTarget] = 0;
        return;
    }
    pd[person::nextInteraction] = static_cast<std::int16_t>(it->number);
    pd[person::nextAtFront] = it->atFront ? 1 : 0;
    pd[person::nextTarget] = it->target;
}

void SimObject::refreshNestedWords() {
    SimObject& sim = *this;
    std::int16_t* pd = sim.personData();
    // Counts waiting entries in the queue; the pending interaction is not among them.
    std::int16_t count = 0;
    const QueuedInteraction* first = nullptr;
    for (const QueuedInteraction& q : sim.queue) {
        if (!q.nested) continue;
        if (!first) first = &q;
        ++count;
    }
    pd[person::nestedCount] = count;
    pd[person::firstNestedInteraction] = first ? static_cast<std::int16_t>(first->number) : 0;
    pd[person::firstNestedTarget] = first ? first->target : 0;
    pd[person::runningTarget] = sim.running ? sim.running->target : 0;
    pd[person::runningInteraction] = sim.running ? static_cast<std::int16_t>(sim.running->number) : 0;
    // A pending interaction hides the running one in the shown words. With 8 running and 12
    // pending, shownInteraction is 12 while runningInteraction stays 8.
    const QueuedInteraction* shown = sim.pending ? sim.pending.get() : sim.running.get();
    pd[person::shownInteraction] = shown ? static_cast<std::int16_t>(shown->number) : 0;
    pd[person::shownTarget] = shown ? shown->target : 0;
}

void refreshWordsOf(SimObject& sim, bool nested) {
    if (nested) sim.refreshNestedWords();
    else sim.refreshMainWords();
}

void SimObject::pushInteraction(const QueuedInteraction& qi) {
    queue.push_back(qi);
    lastQueueId += 1;
    // The id goes on the stored copy, not on the caller's entry. cancelInteraction and
    // unlinkInteractions find queue entries by it.
    queue.back().queueId = lastQueueId;
    refreshMainWords();
}

void SimObject::setInteractionWords(std::int16_t number, std::int16_t target) {
    std::int16_t* pd = personData();
    // The shown words are set directly here and hold until refreshNestedWords derives them again.
    pd[person::interaction] = pd[person::shownInteraction] = number;
    pd[person::interactionTarget] = pd[person::shownTarget] = target;
}

std::int16_t newLinkId(SimulatorGlobals& globals) {
    // Zero is kept free to mean no link. After 32767 the counter goes on from -32768 up to 0,
    // which is read as 1 again.
    const std::int16_t id = globals[36] == 0 ? 1 : globals[36];
    globals[36] = static_cast<std::int16_t>(id + 1);
    return id;
}

std::int16_t linkIdOf(SimulatorGlobals& globals, QueuedInteraction& qi) {
    if (qi.linkId != 0) return qi.linkId;
    // A new id points to itself, a ring of one, which unlinkInteractions recognises as having
    // nobody else to stop.
    qi.linkId = qi.nextLinkId = newLinkId(globals);
    return qi.linkId;
}

void SimObject::startRunning(const QueuedInteraction& qi, SimulatorGlobals& globals) {
    SimObject& sim = *this;
    // The entry passed in must not be the record this replaces, because it is still read further
    // down.
    sim.running = Owned<QueuedInteraction>::make(qi);
    sim.personModeValue = 0;
    QueuedInteraction& r = *sim.running;
    // The running copy gets a link id even when it stands alone, so that linkAfter can later find
    // it and attach another interaction.
    if (r.linkId == 0) r.linkId = r.nextLinkId = newLinkId(globals);
    std::int16_t* pd = sim.personData();
    pd[person::interruptDelay] = 0;
    pd[person::linkStopped] = 0;
    sim.runningName = qi.name;
    // The first match decides: an icon object of its own, then none if the shown object is
    // missing, then the shown object, and last the target.
    if (qi.iconObject != 0) sim.runningIconObject = qi.iconObject;
    else if (qi.shownObjectMissing) sim.runningIconObject = 0;
    else if (qi.shownObject != 0) sim.runningIconObject = qi.shownObject;
    else sim.runningIconObject = qi.target;
    sim.runningIcon = {qi.iconGuid, qi.iconIndex};
}

void SimObject::clearNested() {
    pending = nullptr;
    std::int16_t* pd = personData();
    pd[person::runningTarget] = pd[person::runningInteraction] = pd[person::firstNestedInteraction] =
        pd[person::firstNestedTarget] = pd[person::nestedTarget] = 0;
}

SimObject* World::firstPersonAfter(std::int16_t id) {
    // Looks strictly past the given id, so a loop can pass the last id it saw and go on even if
    // that object has since left the map.
    for (auto it = objects.upper_bound(id); it != objects.end(); ++it)
        if (!it->second->removed && it->second->isPerson()) return it->second.get();
    return nullptr;
}

std::optional<LinkedInteraction> World::linkedInteraction(std::int16_t linkId, const SimObject* skip) {
    // Within each Sim the running interaction is tried first, then the pending one, then main
    // queue entries and last nested ones. The result points into the Sim's own records, so a queue
    // entry found here must not be used after that queue changes.
    for (SimObject* s = firstPersonAfter(0); s; s = firstPersonAfter(s->id)) {
        if (s == skip) continue;
        if (s->running && s->running->linkId == linkId) return LinkedInteraction{s, s->running.get(), true};
        if (s->pending && s->pending->linkId == linkId) return LinkedInteraction{s, s->pending.get(), true};
        for (int pass = 0; pass < 2; ++pass)
            for (QueuedInteraction& q : s->queue)
                if ((q.nested != 0) == (pass == 1) && q.linkId == linkId) return LinkedInteraction{s, &q, false};
    }
    return std::nullopt;
}

void World::linkAfter(SimulatorGlobals& globals, QueuedInteraction& qi, std::int16_t linkId) {
    if (linkId == 0) return;
    auto found = linkedInteraction(linkId, nullptr);
    if (!found) return;
    // The old successor has to be read before it is overwritten below. If entry 5 points to itself
    // and the new id is 9, then 9 points to 5 and 5 to 9.
    qi.nextLinkId = found->interaction->nextLinkId;
    qi.linkId = newLinkId(globals);
    found->interaction->nextLinkId = qi.linkId;
}

void World::unlinkInteractions(QueuedInteraction& qi, const SimObject* owner,
                               const std::function<void(SimObject&, const QueuedInteraction&)>& callback) {
    std::int16_t n = qi.nextLinkId;
    qi.nextLinkId = 0;
    // Stops at once for an entry with no link or one that is alone in its ring.
    if (n == qi.linkId || n == 0) return;
    while (n != 0) {
        // The owner's own interactions are skipped, so the walk ends when the ring comes back to
        // them or names an id that is not found.
        auto found = linkedInteraction(n, owner);
        if (!found) return;
        SimObject& s = *found->sim;
        QueuedInteraction& i = *found->interaction;
        n = i.nextLinkId;
        // Cleared after it is read, so meeting the same entry twice would end the walk instead of
        // looping.
        i.nextLinkId = 0;
        if (found->active) {
            // A running or pending interaction is not removed; its Sim is told through this word.
            s.personData()[person::linkStopped] = 1;
            continue;
        }
        // The callback may change the queue and leave the reference dangling, so the copy is used
        // from here on and the entry is looked up again by its queue id.
        const QueuedInteraction copy = i;
        if (callback) callback(s, copy);
        auto at = std::find_if(s.queue.begin(), s.queue.end(),
                               [&](const QueuedInteraction& q) { return q.queueId == copy.queueId; });
        if (at != s.queue.end()) s.queue.erase(at);
        refreshWordsOf(s, copy.nested != 0);
    }
}

bool World::cancelInteraction(SimObject& sim, std::int32_t queueId) {
    if (sim.running && sim.running->queueId == queueId) {
        // A running or pending interaction is marked as stopping, not deleted, and a second
        // request for it returns false.
        if (sim.running->stopping) return false;
        sim.running->stopping = 1;
        if (sim.pending) sim.pending->stopping = 1;
        sim.personData()[person::priority] = 0;
        unlinkInteractions(*sim.running, &sim, nullptr);
        return true;
    }
    if (sim.pending && sim.pending->queueId == queueId) {
        if (sim.pending->stopping) return false;
        sim.pending->stopping = 1;
        unlinkInteractions(*sim.pending, &sim, nullptr);
        return true;
    }
    auto it = std::find_if(sim.queue.begin(), sim.queue.end(),
                           [&](const QueuedInteraction& q) { return q.queueId == queueId; });
    if (it == sim.queue.end()) return false;
    // Copied before the erase, because the link ids and the nested mark are still needed
    // afterwards.
    QueuedInteraction copy = *it;
    sim.queue.erase(it);
    unlinkInteractions(copy, &sim, nullptr);
    refreshWordsOf(sim, copy.nested != 0);
    return true;
}

} // namespace ts2::sim
