/*
 * Reduces the simulation's state to one 64-bit number so that two runs can be compared cheaply.
 * The add functions turn each value into a fixed byte sequence, and all of them feed one running
 * hash inside Digest. The helpers below write frames, interactions, animations and wants into the
 * Digest they are given; addObject combines them for one object, and stateDigest adds the globals
 * and the World around that. The order and width of the fields are part of the result, so adding,
 * moving or retyping one changes the digests, and values are comparable only between builds that
 * write the same stream.
 */
#include "sim/save/state_digest.hpp"

#include "sim/world.hpp"

#include <bit>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace ts2::sim {

namespace {

// FNV-1a over a canonical stream of little-endian numbers and counted texts.
class Digest {
public:
    // Each byte is mixed in before the multiplication, so the same bytes in another order give a
    // different hash in practice.
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash_ ^= p[i];
            hash_ *= 0x100000001B3ull;
        }
    }
    template <class T>
    requires std::is_integral_v<T>
    void add(T value) {
        // Bytes are cut out by shifting, so the host's byte order has no influence. A negative
        // value is sign-extended first, but just its own width is written: a 16-bit -2 gives FE
        // FF, and 0x1234 gives 34 12.
        auto wide = static_cast<std::uint64_t>(value);
        unsigned char out[sizeof(T)];
        for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<unsigned char>(wide >> (8 * i));
        bytes(out, sizeof(T));
    }
    // The bit pattern is hashed, not the numeric value, so 0.0 and -0.0 differ although they
    // compare equal. Even the smallest drift between two runs shows.
    void add(float value) { add(std::bit_cast<std::uint32_t>(value)); }
    void add(double value) { add(std::bit_cast<std::uint64_t>(value)); }
    void add(std::string_view text) {
        // The length goes first so that neighbouring texts cannot run together: "ab" then "c"
        // differs from "a" then "bc".
        add(static_cast<std::uint64_t>(text.size()));
        bytes(text.data(), text.size());
    }
    // The count keeps adjacent lists apart in the same way. An empty list still adds eight zero
    // bytes, so moving an element from one list to the next changes the stream.
    template <class T>
    void addAll(const T& values) {
        add(static_cast<std::uint64_t>(std::size(values)));
        for (const auto& value : values) add(value);
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

void addFrame(Digest& d, const Frame& frame) {
    d.add(frame.treeGroup);
    d.add(frame.ownerGroup);
    d.add(frame.treeId);
    d.add(frame.node);
    d.addAll(frame.params);
    d.addAll(frame.locals);
    d.add(frame.stackObject);
    d.add(frame.ownerObject);
    d.add(frame.me);
    // Each flag takes one byte, and its position in this list is what identifies it. A new flag
    // belongs in a fixed place here, as swapping two would alter the digest of unchanged state.
    for (const auto flag : {frame.falseCountsAsTrue, frame.callerDoesNotAdvance, frame.idleMark, frame.answerToWaiting,
                            frame.dialogWaiting, frame.newCharacterFlag, frame.waitState, frame.interactionFrame,
                            frame.runsPending, frame.runsRunning, frame.hasPushedAbove, frame.pushedByIdle})
        d.add(flag);
    d.add(frame.simsCallValue.value_or(-32768));
    d.add(frame.simsCallValue.has_value());
    d.add(frame.queueId);
}

void addInteraction(Digest& d, const QueuedInteraction& q) {
    d.add(q.target);
    d.add(q.codeGroup);
    d.add(q.number);
    d.add(q.actionTree);
    d.add(q.priority);
    d.addAll(q.params);
    d.add(q.shownObject);
    d.add(q.source);
    d.add(q.atFront);
    d.add(q.pushedBy);
    // Zero flags and absent flags write the same number here; the following has_value byte tells
    // them apart.
    d.add(q.testFlags.value_or(0));
    d.add(q.testFlags.has_value());
    d.add(q.testValue);
    d.add(q.autonomous);
    d.add(q.tableFlags);
    d.add(q.iconGuid);
    d.add(q.iconIndex);
    d.add(q.iconObject);
    d.add(q.nested);
    d.add(q.stopping);
    d.add(q.queueId);
    d.add(q.linkId);
    d.add(q.nextLinkId);
    d.add(q.waitsForIdle);
    d.add(std::string_view(q.name));
}

void addOptionalInteraction(Digest& d, const Owned<QueuedInteraction>& q) {
    // The presence byte comes first, so an empty slot adds a single zero and cannot be confused
    // with the fields of whatever follows.
    d.add(static_cast<bool>(q));
    if (q) addInteraction(d, *q);
}

void addPlayed(Digest& d, const std::optional<PlayedAnimation>& a) {
    // Having no animation is itself state: it writes one zero byte and stops, while a present one
    // writes a 1 and then its fields.
    d.add(a.has_value());
    if (!a) return;
    d.add(std::string_view(a->name));
    d.add(a->start);
    d.add(a->speed);
    d.add(a->length);
    d.add(a->eventTree);
    d.add(a->eventCursor);
    d.add(a->endState);
    d.add(a->state);
}

// Used for wants and fears alike, since both are stored as the same type. Their order in the
// vector counts.
void addWants(Digest& d, const std::vector<swaf::Want>& wants) {
    d.add(static_cast<std::uint64_t>(wants.size()));
    for (const auto& want : wants) {
        d.add(want.version);
        d.add(want.simId);
        d.add(want.wantId);
        d.add(want.argType);
        d.add(want.arg);
        d.addAll(want.numbers);
        d.add(want.flag);
    }
}

// Writes one object in a fixed order: identity, data, place, motives, arrays, thread,
// interactions, timers, animations and looks. Variable-length parts are preceded by their count
// and optional ones by a presence byte, which a new field of either sort needs too.
void addObject(Digest& d, const SimObject& o) {
    d.add(o.id);
    d.add(o.serial);
    d.add(o.groupId);
    d.add(o.type.guid());
    d.add(o.removed);
    d.add(o.heldBack);
    d.add(o.runsAlone);
    d.addAll(o.objectData);
    d.addAll(o.attributes);
    d.addAll(o.semiAttributes);
    // An object without person data thus differs from one whose store is present but holds
    // nothing.
    d.add(static_cast<bool>(o.personDataStore));
    if (o.personDataStore) d.addAll(*o.personDataStore);
    d.add(o.x);
    d.add(o.y);
    d.add(o.level);
    d.add(o.facing);
    d.addAll(o.motives);
    d.addAll(o.motiveShadow);
    d.add(static_cast<std::uint64_t>(o.motiveChanges.size()));
    for (const auto& change : o.motiveChanges) {
        d.add(change.motive);
        d.add(change.rate);
        d.add(change.limit);
    }
    d.add(o.motiveUpdateTick);
    d.add(static_cast<std::uint64_t>(o.objectArrays.size()));
    // Two levels of counts are written, the number of arrays above and the length of each one
    // here, so {1,2},{3} differs from {1},{2,3}.
    for (const auto& array : o.objectArrays) d.addAll(array);
    d.addAll(o.objectArrayCursors);
    d.addAll(o.slotContents);
    d.addAll(o.relationIds);
    // Thread.
    d.addAll(o.thread.temps);
    d.add(o.thread.stackObject);
    d.add(o.thread.group);
    d.add(o.thread.resumeResult);
    d.add(o.thread.resumePending);
    d.add(o.thread.sleepTicks);
    d.add(static_cast<std::uint64_t>(o.thread.frames.size()));
    // Frames go in by stack position, so the same calls nested differently give another digest.
    for (const auto& frame : o.thread.frames) addFrame(d, frame);
    // Interactions.
    d.add(static_cast<std::uint64_t>(o.queue.size()));
    for (const auto& q : o.queue) addInteraction(d, q);
    addOptionalInteraction(d, o.running);
    addOptionalInteraction(d, o.pending);
    d.add(o.lastQueueId);
    d.add(o.interactionTarget);
    d.add(std::string_view(o.runningName));
    d.add(o.personMode);
    // Timers.
    d.add(static_cast<std::uint64_t>(o.timers.size()));
    for (const auto& timer : o.timers) {
        d.add(timer.remaining);
        d.add(timer.interval);
        d.add(timer.tree);
        d.add(timer.repeat);
        d.add(timer.id);
        d.add(timer.setter);
        d.addAll(timer.parameters);
    }
    // Animations and looks.
    addPlayed(d, o.mainAnimation);
    addPlayed(d, o.secondAnimation);
    d.add(static_cast<std::uint64_t>(o.overlays.size()));
    for (const auto& overlay : o.overlays) {
        d.add(std::string_view(overlay.name));
        d.add(overlay.start);
        d.add(overlay.eventCursor);
        d.add(overlay.nearEndTold);
    }
    d.add(o.lookRequestCount);
    d.add(static_cast<std::uint64_t>(o.lookTargets.size()));
    d.add(o.containerLink.container);
    d.add(o.containerLink.slotBoneHash);
    // Enters as set or not set, without its content.
    d.add(static_cast<bool>(o.failureFromOther));
}

} // namespace

// Starts from a fresh hash, so the result depends on this object alone. Comparing it object by
// object narrows down where two differing state digests part.
std::uint64_t objectDigest(const SimObject& object) {
    Digest d;
    addObject(d, object);
    return d.value();
}

std::uint64_t stateDigest(const World& world, std::span<const std::int16_t> globals, std::uint32_t randomState) {
    Digest d;
    d.addAll(globals);
    d.add(randomState);
    d.addAll(world.randomSeeds);
    d.add(world.clockMs);
    d.add(world.tickCount);
    d.add(world.wantCounter);
    d.add(world.maxId);
    d.add(world.serialCounter);
    d.add(world.removedCount);
    d.add(world.heldBackCount);
    d.add(static_cast<std::uint64_t>(world.objects.size()));
    // Objects are streamed into the shared hash instead of combining their separate digests, so
    // the result also depends on everything added before them.
    for (const auto& [id, object] : world.objects) addObject(d, *object);
    // The object order, from its head.
    std::uint64_t walked = 0;
    // The map above yields objects by id, so a difference in the linked order shows up just here.
    // Id 0 ends the walk, and the bound on steps stops it even if the links form a ring.
    for (auto id = world.firstInOrder(); id != 0 && walked < kIdCount; id = world.nextInOrder(id), ++walked) d.add(id);
    d.add(static_cast<std::uint64_t>(world.relationships.size()));
    for (const auto& [pair, values] : world.relationships) {
        // The two ids are added in key order, so the values from A to B are distinct from those
        // from B to A.
        d.add(pair.first);
        d.add(pair.second);
        d.addAll(values);
    }
    d.add(static_cast<std::uint64_t>(world.neighborRelationships.size()));
    for (const auto& [pair, values] : world.neighborRelationships) {
        d.add(pair.first);
        d.add(pair.second);
        d.addAll(values);
    }
    d.add(static_cast<std::uint64_t>(world.neighborPersonDataCache.size()));
    for (const auto& [id, data] : world.neighborPersonDataCache) {
        d.add(id);
        d.addAll(data);
    }
    // Want slots.
    d.add(static_cast<std::uint64_t>(world.wantsCache.size()));
    for (const auto& [id, wants] : world.wantsCache) {
        d.add(id);
        addWants(d, wants);
    }
    d.add(static_cast<std::uint64_t>(world.fearsCache.size()));
    for (const auto& [id, fears] : world.fearsCache) {
        d.add(id);
        addWants(d, fears);
    }
    d.add(static_cast<std::uint64_t>(world.wantClocks.size()));
    for (const auto& [id, clock] : world.wantClocks) {
        d.add(id);
        d.add(clock.clock);
        d.add(clock.lastCounter);
    }
    d.add(static_cast<std::uint64_t>(world.pendingRefills.size()));
    for (const auto& [id, level] : world.pendingRefills) {
        d.add(id);
        d.add(level);
    }
    return d.value();
}

} // namespace ts2::sim
