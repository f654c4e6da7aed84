/*
 * Owns the simulation's objects and keeps the tables about them in step. `objects` owns each
 * object, `slots` finds it by id, and a ring of ids gives the order of objects. Removal has two
 * stages: markRemoved only flags an object, and collectRemoved later frees it and clears what
 * still names it, so an id stays taken in between. Held-back objects carry the removed flag too,
 * but are not freed and can be brought back. Changes of state are noted in `changed`.
 */
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace ts2::sim {

namespace {

constexpr std::int16_t kLastId = 32767;

// Takes every entry of the id out of a request list; when that leaves no current entry
// (state 1), the first waiting one (state 0) becomes current.
template <class Request>
void dropFromRequests(std::vector<Request>& requests, std::int16_t id) {
    const auto before = requests.size();
    std::erase_if(requests, [id](const Request& request) { return request.id == id; });
    // A list that did not hold the id is left as it is, even if it has no current entry.
    if (requests.size() == before) return;
    const bool hasCurrent =
        std::any_of(requests.begin(), requests.end(), [](const Request& request) { return request.state == 1; });
    if (hasCurrent) return;
    for (auto& request : requests) {
        if (request.state == 0) {
            request.state = 1;
            return;
        }
    }
}

} // namespace

// Creates the store on first use, whereas personWord reads 0 from a missing store without creating
// one.
std::int16_t* SimObject::personData() {
    if (!personDataStore) personDataStore = Owned<std::array<std::int16_t, 256>>::make();
    return personDataStore->data();
}

std::int16_t SimObject::personWord(std::size_t index) const {
    if (!personDataStore || index >= personDataStore->size()) return 0;
    return (*personDataStore)[index];
}

// Keeps the ids in rising order of hash bucket, without duplicates. A new id goes before the first
// one whose bucket is not lower: with buckets 2, 5, 5 a further 5 lands at index 1. Once 193 ids
// are held, new ones are simply appended.
void SimObject::addRelationId(std::uint32_t relation) {
    if (std::find(relationIds.begin(), relationIds.end(), relation) != relationIds.end()) return;
    if (relationIds.size() >= 193) {
        relationIds.push_back(relation);
        return;
    }
    const auto bucket = hashBucket(relation);
    const auto at = std::find_if(relationIds.begin(), relationIds.end(),
                                 [bucket](std::uint32_t other) { return hashBucket(other) >= bucket; });
    relationIds.insert(at, relation);
}

std::uint16_t outfitCategoryFlag(std::int16_t outfit) {
    switch (outfit) {
    case 1: return 128;
    case 2: return 8;
    case 3: return 512;
    case 4: return 32;
    case 5: return 16;
    case 6: return 1024;
    case 8: return 256;
    case 9: return 2;
    case 10: return 4;
    case 11: return 64;
    case 13: return 4096;
    // 0, 7, 12 and values outside the table share flag 1.
    default: return 1;
    }
}

// The two diagonals cut a tile into four quarters. (0.2, 0.5) gives 0, (0.5, 0.9) gives 1, (0.9,
// 0.5) gives 2 and (0.5, 0.1) gives 3.
int tileQuarter(double a, double b) {
    if (a <= b) return a + b >= 1 ? 1 : 0;
    return a + b < 1 ? 3 : 2;
}

// Entry 0 of the order arrays is not an object but the head of the ring: its next is the first id,
// its previous the last. All zeros is an empty ring.
World::World() : slots(kIdCount, nullptr), orderNext(kIdCount, 0), orderPrev(kIdCount, 0) {}

World::~World() = default;

// Takes ownership; the raw pointer in `slots` is valid until collectRemoved erases the entry. The
// caller must have made sure that the id is free, since emplace would keep the old object and
// destroy the new one.
SimObject* World::enter(std::unique_ptr<SimObject> object) {
    SimObject* raw = object.get();
    const auto id = raw->id;
    objects.emplace(id, std::move(object));
    slots[static_cast<std::size_t>(id)] = raw;
    if (id > maxId) maxId = id;
    clearSimIdCache();
    changed.insert(id);
    return raw;
}

namespace {

std::unique_ptr<SimObject> madeObject(std::int16_t id, std::uint32_t groupId, ObjectType type, std::uint32_t serial) {
    auto object = std::make_unique<SimObject>();
    object->id = id;
    object->groupId = groupId;
    object->type = std::move(type);
    object->serial = serial;
    // Read from the object, because the parameter has been moved from by now.
    const std::size_t arrays = object->type.word(59);
    object->objectArrays.assign(arrays, {});
    object->objectArrayCursors.assign(arrays, 0);
    // There are at least 8 attributes: a word of 3 gives 8, a word of 20 gives 20.
    object->attributes.assign(std::max<std::size_t>(object->type.word(58), 8), 0);
    return object;
}

} // namespace

SimObject* World::newObject(std::uint32_t groupId, ObjectType type, std::uint64_t slotCount) {
    std::int16_t id = 0;
    // Takes the lowest free id. After 32767 the 16-bit counter wraps to a negative value, which
    // the first test catches.
    for (std::int16_t candidate = 1; candidate > 0 && candidate <= kLastId; ++candidate) {
        if (!slots[static_cast<std::size_t>(candidate)]) {
            id = candidate;
            break;
        }
    }
    if (id == 0) throw std::runtime_error("World: out of object ids");
    // A slot count the object could never fill is refused before anything changes.
    if (slotCount > kIdCount * 64) throw std::runtime_error("World: too many slots for one object");
    auto object = madeObject(id, groupId, std::move(type), static_cast<std::uint32_t>(serialCounter + 1));
    // Counted only after the object was made, so an exception there uses up no serial number.
    ++serialCounter;
    object->objectData[od::objectId] = id;
    object->objectData[od::lead] = id;
    object->slotContents.assign(static_cast<std::size_t>(slotCount), 0);
    // The data word is 16 bits wide and stops at 32767, while slotContents has the full count.
    object->objectData[od::slotCount] = static_cast<std::int16_t>(std::min<std::uint64_t>(slotCount, kLastId));
    if (object->isPerson()) {
        object->motives[5] = 70.0f;
        object->motives[7] = -40.0f;
        object->motiveShadow[5] = 70.0f;
    }
    SimObject* raw = enter(std::move(object));
    // Puts the object at the front of the order. newObjectWithId links before the head instead,
    // which is the back.
    linkBefore(id, orderNext[0]);
    return raw;
}

// Sets neither the id and lead words nor slots or starting motives, unlike newObject; a caller
// that needs them fills them in.
SimObject* World::newObjectWithId(std::int16_t id, std::uint32_t groupId, ObjectType type) {
    if (id <= 0 || objects.contains(id))
        throw std::runtime_error("World: object id " + std::to_string(id) + " is not free");
    auto object = madeObject(id, groupId, std::move(type), static_cast<std::uint32_t>(serialCounter + 1));
    ++serialCounter;
    SimObject* raw = enter(std::move(object));
    linkBefore(id, 0);
    return raw;
}

// Removing a part that is not the lead also marks the other parts of its group. groupMembers
// leaves out the lead, so the lead is not marked by this loop.
void World::removeObject(SimObject& object) {
    markRemoved(object);
    const std::int16_t lead = object.objectData[od::lead];
    if (object.isMultiTile() && !object.isLead() && lead > 0) {
        for (const auto member : groupMembers(lead)) {
            if (SimObject* part = objectIncludingRemoved(member)) markRemoved(*part);
        }
    }
}

void World::dropRequests(std::int16_t id) {
    dropFromRequests(namingRequests, id);
    for (auto& list : pickerRequests) dropFromRequests(list, id);
    dropFromRequests(messageRequests, id);
}

// An object is present (removed 0), held back (removed 1, heldBack 1) or deleted (removed 1,
// heldBack 0). A held-back object becomes deleted just by losing its heldBack flag. Repeated calls
// on a deleted object do nothing, so removedCount counts it once.
void World::markRemoved(SimObject& object) {
    if (object.heldBack) {
        object.heldBack = 0;
        ++removedCount;
        --heldBackCount;
        changed.insert(object.id);
        return;
    }
    if (object.removed) return;
    object.removed = 1;
    dropRequests(object.id);
    tvLinks.forget(object.id);
    clearSimIdCache();
    ++removedCount;
    changed.insert(object.id);
}

// Differs from holdBackAtLoad only in noting the object as changed.
void World::holdBack(SimObject& object) {
    if (object.removed) return;
    holdBackAtLoad(object);
    changed.insert(object.id);
}

void World::holdBackAtLoad(SimObject& object) {
    if (object.removed) return;
    object.removed = 1;
    object.heldBack = 1;
    clearSimIdCache();
    // removedCount is left alone, so held-back objects alone do not make collectRemoved run.
    ++heldBackCount;
}

void World::bringBack(SimObject& object) {
    // A deleted object cannot return; only a held-back one can.
    if (!object.removed || !object.heldBack) return;
    object.removed = 0;
    object.heldBack = 0;
    --heldBackCount;
    clearSimIdCache();
    changed.insert(object.id);
}

std::vector<std::int16_t> World::deletableObjects() const {
    std::vector<std::int16_t> ids;
    if (removedCount == 0) return ids;
    for (const auto& [id, object] : objects)
        if (object->removed && !object->heldBack) ids.push_back(id);
    return ids;
}

void World::collectRemoved() {
    // relationshipsChanged starts a pass even with nothing deleted, so that relationships with a
    // missing end are still dropped.
    if (removedCount == 0 && !relationshipsChanged) return;
    relationshipsChanged = 0;

    // Free the container slots that still name a deleted object.
    for (const auto& [id, object] : objects) {
        if (!object->removed || object->heldBack) continue;
        const std::int16_t containerId = object->objectData[od::container];
        if (containerId <= 0) continue;
        if (SimObject* container = slots[static_cast<std::size_t>(containerId)]) {
            const std::int16_t slot = object->objectData[od::containerSlot];
            // The slot is emptied only if it still names this object, as it may hold another one
            // by now.
            if (slot >= 0 && static_cast<std::size_t>(slot) < container->slotContents.size() &&
                container->slotContents[static_cast<std::size_t>(slot)] == id)
                container->slotContents[static_cast<std::size_t>(slot)] = 0;
        }
        object->objectData[od::container] = 0;
        object->objectData[od::containerSlot] = -1;
    }

    for (auto it = objects.begin(); it != objects.end();) {
        SimObject& object = *it->second;
        if (!object.removed || object.heldBack) {
            ++it;
            continue;
        }
        const std::int16_t id = it->first;
        for (auto message = messageSubscriptions.byMessage.begin(); message != messageSubscriptions.byMessage.end();) {
            // The count falls by one for each message the object was subscribed to, and messages
            // without subscribers are dropped.
            if (message->second.erase(id) != 0) --messageSubscriptions.count;
            message = message->second.empty() ? messageSubscriptions.byMessage.erase(message) : std::next(message);
        }
        std::erase(simsCallIds, id);
        // Clearing the slot is what tells the relationship pass below that this id is gone, so the
        // objects have to be erased first.
        slots[static_cast<std::size_t>(id)] = nullptr;
        unlink(id);
        it = objects.erase(it);
    }

    for (auto it = relationships.begin(); it != relationships.end();) {
        const auto [from, to] = it->first;
        // Held-back objects still have their slot, so their relationships are kept.
        const bool fromThere = from > 0 && slots[static_cast<std::size_t>(from)];
        const bool toThere = to > 0 && slots[static_cast<std::size_t>(to)];
        if (fromThere && toThere) {
            ++it;
            continue;
        }
        // A remaining owner also loses the id from its own list; a deleted owner's list went with
        // it.
        if (fromThere) std::erase(slots[static_cast<std::size_t>(from)]->relationIds, static_cast<std::uint32_t>(to));
        it = relationships.erase(it);
    }
    removedCount = 0;
}

// Notes the id even if no object has it. For a multi-tile object the lead and the parts not
// removed are noted as well, so a change to one part reports the whole group.
void World::markChanged(std::int16_t id) {
    changed.insert(id);
    if (id < 1) return;
    const SimObject* found = object(id);
    if (!found || !found->isMultiTile()) return;
    const std::int16_t lead = found->objectData[od::lead];
    if (lead <= 0) return;
    if (object(lead)) changed.insert(lead);
    for (const auto& [otherId, other] : objects)
        if (!other->removed && other->isMultiTile() && other->objectData[od::lead] == lead) changed.insert(otherId);
}

void World::setGroupMark(SimObject& target, std::uint8_t mark) {
    target.groupMark = mark;
    const std::int16_t lead = target.objectData[od::lead];
    if (lead == 0) return;
    // Unlike markChanged, this reaches removed parts too. With a lead of 0 only the target itself
    // is marked.
    for (auto& [id, other] : objects)
        if (id == lead || other->objectData[od::lead] == lead) other->groupMark = mark;
}

// A part whose word 8 is positive is paired with the part of its group that holds the negative: 3
// looks for -3. Without such a partner the target's own id is returned.
std::int16_t World::interactionPartId(const SimObject& target) const {
    const std::int16_t group = target.type.signedWord(8);
    if (group > 0 && target.isMultiTile()) {
        const std::int16_t lead = target.objectData[od::lead];
        for (const auto& [id, other] : objects) {
            if (!other->removed && other->objectData[od::lead] == lead && other->isMultiTile() &&
                other->type.signedWord(8) == -group)
                return id;
        }
    }
    return target.id;
}

std::vector<std::int16_t> World::groupMembers(std::int16_t lead) const {
    std::vector<std::int16_t> ids;
    if (lead <= 0) return ids;
    for (const auto& [id, other] : objects)
        if (!other->removed && other->isMultiTile() && !other->isLead() && other->objectData[od::lead] == lead)
            ids.push_back(id);
    return ids;
}

// Counts any frame it is given, while releaseFrameObject skips frames that are not interaction
// frames. For the count to balance, hold only interaction frames. Both also find removed objects,
// so the count stays right until the object is freed.
void World::holdFrameObject(const Frame& frame) {
    if (SimObject* held = objectIncludingRemoved(frame.ownerObject)) ++held->objectData[od::frameUses];
}

void World::releaseFrameObject(const Frame& frame) {
    if (!frame.interactionFrame) return;
    if (SimObject* held = objectIncludingRemoved(frame.ownerObject)) --held->objectData[od::frameUses];
}

void World::releaseFrameObjects(const std::vector<Frame>& frames) {
    for (const auto& frame : frames) releaseFrameObject(frame);
}

void World::updateRoomOf(SimObject& target) {
    // Object levels start one above the room map's, and positions are fixed point, hence the
    // subtraction and divisions.
    const int room = rooms.roomAtPoint(target.level - 1, static_cast<float>(target.y) / kFixedOne,
                                       static_cast<float>(target.x) / kFixedOne);
    // Where no room is found the previous one is kept; the contents are updated either way.
    if (room != -1) target.objectData[od::room] = static_cast<std::int16_t>(room);
    copyPlaceToContents(*this, target, 0);
}

const WalkStyle* World::walkStyleOf(const SimObject& target) const {
    // The last style added wins over the world's style. The pointer leads into the object's own
    // list, so it must not be kept across changes to that list.
    if (!target.walkStyles.empty()) return &target.walkStyles.back();
    const auto style = target.personWord(person::species);
    if (style >= 1 && style <= 3 && walkStyle) return &*walkStyle;
    return nullptr;
}

float World::platformLift(int level, double i, double j) const {
    if (!platformRegions) return 0;
    // The range keeps the conversion to int below defined.
    const auto usable = [](double v) { return std::isfinite(v) && v >= 0 && v <= 1000000.0; };
    if (!usable(i) || !usable(j)) return 0;
    const double fi = std::floor(i);
    const double fj = std::floor(j);
    // For i = 3.2 and j = 5.5 this asks about tile (3, 5), quarter 0.
    const auto answer = platformRegions(level, static_cast<int>(fi), static_cast<int>(fj), tileQuarter(i - fi, j - fj));
    return answer && *answer == 4 ? 0.75f : 0.0f;
}

namespace {
// Takes 32 bits so that moveToBack can check an id before narrowing it. 0 is refused because it is
// the head of the ring.
bool validId(std::int32_t id) { return id > 0 && id <= kLastId; }
} // namespace

// `before` is 0 for the back, or an id already in the order other than `id` itself. With the order
// 4, 7, 9, linking 9 before 4 gives 9, 4, 7.
void World::linkBefore(std::int16_t id, std::int16_t before) {
    if (!validId(id) || before < 0) return;
    // An id already in the order moves rather than being linked twice.
    unlink(id);
    const auto at = static_cast<std::size_t>(before);
    // Read after the unlink, which may have changed the predecessor of `before`.
    const std::int16_t prev = orderPrev[at];
    orderNext[static_cast<std::size_t>(prev)] = id;
    orderPrev[static_cast<std::size_t>(id)] = prev;
    orderNext[static_cast<std::size_t>(id)] = before;
    orderPrev[at] = id;
}

void World::unlink(std::int16_t id) {
    if (!validId(id)) return;
    const auto at = static_cast<std::size_t>(id);
    const std::int16_t prev = orderPrev[at];
    const std::int16_t next = orderNext[at];
    // Only an id in the order is named by its predecessor; an unlinked one has both entries 0.
    if (orderNext[static_cast<std::size_t>(prev)] != id) return;
    // The head takes part like any other entry, so the first and last ids need no special case.
    orderNext[static_cast<std::size_t>(prev)] = next;
    orderPrev[static_cast<std::size_t>(next)] = prev;
    orderNext[at] = 0;
    orderPrev[at] = 0;
}

// The ids end up at the back in the order given: 1, 2, 3, 4 with {2, 1} becomes 3, 4, 2, 1. Ids
// without an object are skipped.
void World::moveToBack(std::span<const std::int32_t> ids) {
    for (const auto id : ids) {
        if (!validId(id) || !slots[static_cast<std::size_t>(id)]) continue;
        const auto shortId = static_cast<std::int16_t>(id);
        unlink(shortId);
        linkBefore(shortId, 0);
    }
}

// Called when an object enters, is marked removed, held back or brought back, as each changes
// which objects count as present.
void World::clearSimIdCache() { simIdCache.clear(); }

} // namespace ts2::sim
