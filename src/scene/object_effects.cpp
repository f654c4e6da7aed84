/*
 * Keeps the effects of each object in two maps: one of running effects under name, slot and id,
 * and one of queued starts as a heap per object. Starting asks the caller's where function for the
 * slot, gets an effect from the player and records it. A queued start goes through the same path,
 * and its record then shares the effect with the running entry, so the queue can tell when its
 * turn ends. Each frame, update advances the queues first, then place moves, hides or drops what
 * runs, including effects just started.
 */
#include "scene/object_effects.hpp"

#include <algorithm>

namespace ts2::scene {
namespace {

// With this order the standard heap functions keep the highest priority at the front. Records of
// equal priority come out in no promised order.
bool lowerPriority(const ObjectEffects::QueuedStart& a, const ObjectEffects::QueuedStart& b) {
    return a.priority < b.priority;
}

constexpr std::int32_t kPlaying = 100000; // a started record stays on top while it plays

} // namespace

// The pointer leads into the map, so it holds only until that entry is erased.
ObjectEffects::Running* ObjectEffects::find(std::int16_t objectId, const Key& key) {
    const auto object = runningEffects.find(objectId);
    if (object == runningEffects.end()) return nullptr;
    const auto entry = object->second.find(key);
    return entry == object->second.end() ? nullptr : &entry->second;
}

void ObjectEffects::start(std::int16_t objectId, const std::string& name, const std::string& slot, std::int32_t id,
                          std::uint8_t kind, bool protectedFromStopAll, bool warm, const WhereFunction& where) {
    const Key key{id, slot, name};
    // A second start under the same key sets the existing effect emitting again. Its kind,
    // protection and place stay as they were, and where isn't asked.
    if (Running* r = find(objectId, key)) {
        r->effect->startEmitting(warm);
        return;
    }
    // Without a where function the answer is 0, so the effect starts hidden and unplaced.
    const Where at = where ? where(objectId, slot) : Where{};
    if (at.answer == 1 || at.answer == 2) return;
    auto effect = player->play(name);
    if (!effect) return;
    if (at.answer == 3) effect->place(at.place, EmitterPlace{});
    // An effect that can't be placed yet still runs, but unseen; place shows it once the slot
    // answers 3 and isn't hidden.
    effect->setHidden(!(at.answer == 3 && !at.hidden));
    // The flag to be saved begins as the protection, 0 or 1; apply replaces it with the value it
    // was given.
    const auto flag = static_cast<std::uint8_t>(protectedFromStopAll ? 1 : 0);
    runningEffects[objectId][key] = Running{effect, kind, protectedFromStopAll, flag};
    effect->startEmitting(warm);
}

void ObjectEffects::playOnce(std::int16_t objectId, const std::string& name, const std::string& slot,
                             const WhereFunction& where) {
    // A one-time effect is never entered in the running map: it doesn't follow its object, stop
    // and stopAll can't reach it, and it isn't saved. It therefore needs a valid place right away.
    const Where at = where ? where(objectId, slot) : Where{};
    if (at.answer != 3) return;
    auto effect = player->play(name);
    if (!effect) return;
    effect->place(at.place, EmitterPlace{});
    effect->setHidden(at.hidden);
    effect->startEmitting(false);
}

void ObjectEffects::stop(std::int16_t objectId, const std::string& name, const std::string& slot, std::int32_t id,
                         bool now) {
    const auto object = runningEffects.find(objectId);
    if (object == runningEffects.end()) return;
    const auto entry = object->second.find(Key{id, slot, name});
    if (entry == object->second.end()) return;
    entry->second.effect->stopEmitting(now);
    // After a gradual stop the entry stays, and place erases it once the effect no longer emits.
    if (now) object->second.erase(entry);
}

void ObjectEffects::stopAll(std::int16_t objectId, std::uint8_t kind, bool now) {
    const auto object = runningEffects.find(objectId);
    if (object == runningEffects.end()) return;
    auto& entries = object->second;
    for (auto it = entries.begin(); it != entries.end();) {
        const Running& r = it->second;
        // Kind 0 matches all kinds. With kind 5, for instance, the unprotected effects begun from
        // the queue are stopped and those of kind 3 go on.
        if (r.protectedFromStopAll || !r.effect->emitting || (kind != 0 && kind != r.kind)) {
            ++it;
            continue;
        }
        r.effect->stopEmitting(now);
        it = now ? entries.erase(it) : std::next(it);
    }
}

// Running effects are left alone; they end in place when the where function answers that the
// object is gone.
void ObjectEffects::removeObject(std::int16_t objectId) { queued.erase(objectId); }

void ObjectEffects::setText(std::int16_t objectId, const std::string& name, const std::string& slot, std::int32_t id,
                            const std::string& material, std::int32_t firstFrame) {
    Running* r = find(objectId, Key{id, slot, name});
    if (!r) return;
    r->effect->setMaterial(material);
    r->effect->setFirstFrame(firstFrame);
}

bool ObjectEffects::startQueued(std::int16_t objectId, QueuedStart& record, const WhereFunction& where) {
    start(objectId, record.name, record.slot, record.id, 5, record.protectedFromStopAll != 0, record.warm != 0, where);
    // start returns nothing, so looking the key up again tells whether it worked. An effect that
    // already ran under this key counts as started too.
    Running* r = find(objectId, Key{record.id, record.slot, record.name});
    if (!r) return false;
    if (!record.material.empty()) {
        r->effect->setMaterial(record.material);
        r->effect->setFirstFrame(record.firstFrame);
    }
    record.effect = r->effect;
    // The priority must change before the callers push the record, as the heap orders it by this
    // value.
    record.priority = kPlaying;
    return true;
}

void ObjectEffects::queueStart(std::int16_t objectId, const std::string& name, const std::string& slot, std::int32_t id,
                               bool protectedFromStopAll, bool warm, std::int32_t priority, std::uint64_t expiresAt,
                               const std::string& material, std::int32_t firstFrame, const WhereFunction& where) {
    // This creates an empty list for a new object, which is why a failed start below erases it
    // again.
    auto& heap = queued[objectId];
    QueuedStart record{id,
                       slot,
                       name,
                       static_cast<std::uint8_t>(protectedFromStopAll ? 1 : 0),
                       static_cast<std::uint8_t>(warm ? 1 : 0),
                       priority,
                       expiresAt,
                       material,
                       firstFrame,
                       {}};
    // A list with records already has a turn under way, so the new start only waits; its slot is
    // looked up when update reaches it.
    if (!heap.empty()) {
        heap.push_back(std::move(record));
        std::push_heap(heap.begin(), heap.end(), lowerPriority);
        return;
    }
    if (startQueued(objectId, record, where)) {
        heap.push_back(std::move(record));
        std::push_heap(heap.begin(), heap.end(), lowerPriority);
    } else {
        queued.erase(objectId);
    }
}

void ObjectEffects::update(std::uint64_t now, const WhereFunction& where) {
    for (auto object = queued.begin(); object != queued.end();) {
        auto& heap = object->second;
        if (!heap.empty() && heap.front().effect && heap.front().effect->emitting) {
            // While one plays, the waiting starts whose time ran out go: a looping effect under a
            // repeated command would otherwise pile them up without end.
            const auto expired = [now](const QueuedStart& q) { return !q.effect && q.expiresAt < now; };
            // The search skips the front, which is the one playing. A record whose time equals now
            // is kept, in line with the test made when its turn comes.
            if (std::any_of(heap.begin() + 1, heap.end(), expired)) {
                heap.erase(std::remove_if(heap.begin() + 1, heap.end(), expired), heap.end());
                // Removing from the middle breaks the heap order that the later pop and push rely
                // on.
                std::make_heap(heap.begin(), heap.end(), lowerPriority);
            }
            ++object;
            continue;
        }
        // The front record is no longer emitting, so its turn is over and it goes before another
        // is tried.
        if (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), lowerPriority);
            heap.pop_back();
        }
        // Waiting records are tried from the highest priority down, and those that are late or
        // fail to start are dropped. With priorities 30 and 10 waiting and 30 expired, 10 starts
        // in the same call.
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), lowerPriority);
            QueuedStart top = std::move(heap.back());
            heap.pop_back();
            if (now <= top.expiresAt && startQueued(object->first, top, where)) {
                heap.push_back(std::move(top));
                std::push_heap(heap.begin(), heap.end(), lowerPriority);
                break;
            }
        }
        object = heap.empty() ? queued.erase(object) : std::next(object);
    }
}

void ObjectEffects::place(const WhereFunction& where) {
    for (auto object = runningEffects.begin(); object != runningEffects.end();) {
        auto& entries = object->second;
        for (auto it = entries.begin(); it != entries.end();) {
            PlayingEffect& effect = *it->second.effect;
            // Effects that ended by themselves or by a gradual stop leave the map here.
            if (!effect.emitting) {
                it = entries.erase(it);
                continue;
            }
            const Where at = where ? where(object->first, it->first.slot) : Where{};
            if (at.answer == 1 || at.answer == 2) {
                effect.stopEmitting(true);
                it = entries.erase(it);
                continue;
            }
            if (at.answer == 3 && !at.hidden) {
                effect.setHidden(false);
                effect.place(at.place, EmitterPlace{});
            } else {
                // Any other answer keeps the effect running out of sight, so it can reappear when
                // the slot can be placed again.
                effect.setHidden(true);
            }
            ++it;
        }
        object = entries.empty() ? runningEffects.erase(object) : std::next(object);
    }
}

void ObjectEffects::apply(std::int16_t objectId, const Saved& saved, const WhereFunction& where) {
    const auto kind = static_cast<std::uint8_t>(saved.flag1);
    start(objectId, saved.effectName, saved.slotName, static_cast<std::int32_t>(saved.number), kind, saved.flag2 != 0,
          true, where);
    // start reduces the flag to yes or no. Storing the original value lets running hand back a 2
    // as 2 and not as 1.
    if (Running* r = find(objectId, Key{static_cast<std::int32_t>(saved.number), saved.slotName, saved.effectName}))
        r->savedFlag = saved.flag2;
}

std::vector<ObjectEffects::Saved> ObjectEffects::running(std::int16_t objectId) const {
    std::vector<Saved> out;
    const auto object = runningEffects.find(objectId);
    if (object == runningEffects.end()) return out;
    for (const auto& [key, r] : object->second) {
        // Effects that stopped or whose emission is over are left out, so a load doesn't start
        // them again.
        if (!r.effect->emitting || r.effect->emissionOver) continue;
        Saved s;
        s.effectName = key.name;
        s.slotName = key.slot;
        s.number = static_cast<std::uint32_t>(key.id);
        s.flag1 = r.kind;
        s.flag2 = r.savedFlag;
        out.push_back(std::move(s));
    }
    return out;
}

} // namespace ts2::scene
