/*
 * Keeps the world's working view of a loaded neighborhood: its people, relationships, family ties,
 * households, inventories and queued naming requests. Person data and relationships are looked up
 * first in caches of live values, then in savedNeighborhood, which is shared and const. Changes to
 * families, ties and new people go through editableNeighborhood, which swaps in a private copy on
 * the first edit, while person values, wants, fears and inventories are copied one by one into
 * caches on first use. The family and tie methods do nothing until setSavedNeighborhood has
 * supplied a neighborhood, and that call also empties those caches.
 */
#include "sim/world.hpp"

#include <algorithm>

namespace ts2::sim {

namespace {

// Length given to a cached person record, so fixed indices such as 61 and 165 can be written
// without a size check. Saved records may be shorter, which is why readers of those test the size.
constexpr std::size_t kNeighborPersonData = 231;

// One direction of the friendship test: bit 4 or 5 of value 2, or bit 0 of value 18. A value 2 of
// 0x10 passes by itself; a null or too short record fails.
bool friendTest(const std::vector<std::int16_t>* values) {
    if (!values) return false;
    if (values->size() >= 4 && ((*values)[2] & 0x30) != 0) return true;
    return values->size() >= 20 && ((*values)[18] & 1) != 0;
}

bool isRival(const std::vector<std::int16_t>* values) { return values && values->size() >= 8 && (*values)[6] != 0; }

std::int16_t valueAt(const std::vector<std::int16_t>* data, std::size_t index) {
    return data && index < data->size() ? (*data)[index] : 0;
}

// These types may occur many times in one person's list; setFamilyTie keeps a single entry for the
// other types.
bool isMultiple(famt::TieType type) { return type == famt::TieType::Sibling || type == famt::TieType::Child; }

// Builds a first working list from the saved one and pads it with default entries up to the slot
// count, which is 3 for fears and 4 for wants unless wantSlots has an entry. Without a
// neighborhood the result is just that many default entries.
std::vector<swaf::Want> savedList(const SavedNeighborhood* hood, std::int16_t id, bool fears) {
    std::vector<swaf::Want> list;
    std::int32_t slots = fears ? 3 : 4;
    if (hood) {
        const auto& saved = fears ? hood->fears : hood->wants;
        if (const auto it = saved.find(id); it != saved.end()) list = it->second;
        if (const auto it = hood->wantSlots.find(id); it != hood->wantSlots.end())
            slots = fears ? it->second.fears : it->second.wants;
    }
    // The list only grows here: 2 saved wants with 4 slots become 4 entries, while 6 saved wants
    // stay 6. Testing slots > 0 first keeps a negative count from turning into a huge size_t.
    if (slots > 0 && list.size() < static_cast<std::size_t>(slots)) list.resize(static_cast<std::size_t>(slots));
    return list;
}

std::string trimmedName(const std::string& name) {
    const auto first = name.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = name.find_last_not_of(" \t");
    return name.substr(first, last - first + 1);
}

// Keeps at most one request in state 1, the one being asked about. State 0 waits, and the earliest
// waiting request moves up once no other is in state 1, so callers run this after each change to
// the queue.
template <class Request>
void promoteWaiting(std::vector<Request>& requests) {
    if (std::any_of(requests.begin(), requests.end(), [](const Request& r) { return r.state == 1; })) return;
    for (auto& request : requests) {
        if (request.state == 0) {
            request.state = 1;
            return;
        }
    }
}

} // namespace

// Adds a tie while keeping the list ordered by the numeric value of its type. Sibling and Child
// ties accumulate without duplicates; for other types an existing tie is redirected to the new
// person. Only this one list changes, so the caller must write the opposite tie itself.
void setFamilyTie(std::vector<famt::Tie>& ties, famt::TieType type, std::int16_t other) {
    if (isMultiple(type)) {
        for (const auto& tie : ties)
            if (tie.tieType == type && tie.otherSim == other) return;
    } else {
        for (auto& tie : ties) {
            if (tie.tieType == type) {
                tie.otherSim = other;
                return;
            }
        }
    }
    // Finds the first tie of a greater type, so a new tie lands after those of its own type and
    // equal types keep their order of insertion.
    const auto at = std::find_if(ties.begin(), ties.end(), [type](const famt::Tie& tie) {
        return static_cast<std::uint32_t>(tie.tieType) > static_cast<std::uint32_t>(type);
    });
    ties.insert(at, famt::Tie{type, other});
}

void World::setSavedNeighborhood(std::shared_ptr<const SavedNeighborhood> neighborhood) {
    savedNeighborhood = std::move(neighborhood);
    // Without this reset, editableNeighborhood would keep returning the private copy of the former
    // neighborhood and edits would miss the new one.
    ownNeighborhood = nullptr;
    nextNeighborId = 1;
    if (savedNeighborhood) {
        if (savedNeighborhood->nextNeighborId) {
            nextNeighborId = *savedNeighborhood->nextNeighborId;
        } else if (!savedNeighborhood->simDescriptions.empty()) {
            // The map is ordered by id, so its last key is the greatest. If that is 41 the next id
            // is 42; at 32767 the value stays put, because adding one would not fit in 16 bits.
            const auto greatest = savedNeighborhood->simDescriptions.rbegin()->first;
            nextNeighborId = greatest < 32767 ? static_cast<std::int16_t>(greatest + 1) : std::int16_t{32767};
        }
    }
    // The containers below hold values copied from, or keyed to, the former neighborhood; left in
    // place, they would hide the new one's data because lookups try them first.
    neighborRelationships.clear();
    neighborPersonDataCache.clear();
    wantsCache.clear();
    fearsCache.clear();
    inventories.clear();
    detachedNeighbors.clear();
    neighborScratch.clear();
    neighborScratchMap.clear();
    wantCounter = 0;
    pendingRefills.clear();
    wantSnapshots.clear();
    runningRefill = nullptr;
    wantClocks.clear();
    categoryLevels.reset();
    slotNotes.clear();
    satisfactionCounts.clear();
}

// Copy on write: the first edit clones the shared neighborhood, or starts an empty one, and makes
// savedNeighborhood point at the clone so that readers see the edits. Pointers, references and
// iterators taken from savedNeighborhood before that first call still refer to the old object,
// which may be freed by the switch, so take them again afterwards.
SavedNeighborhood& World::editableNeighborhood() {
    if (!ownNeighborhood) {
        ownNeighborhood = savedNeighborhood ? std::make_shared<SavedNeighborhood>(*savedNeighborhood)
                                            : std::make_shared<SavedNeighborhood>();
        savedNeighborhood = ownNeighborhood;
    }
    return *ownNeighborhood;
}

std::int16_t World::neighborIdOf(const SimObject& target) const {
    return target.isPerson() ? neighborIdOfGuid(target.guid()) : std::int16_t{0};
}

// Linear search by guid; 0 means not found, which is why addNeighbor hands out ids from 1 upward.
std::int16_t World::neighborIdOfGuid(std::uint32_t guid) const {
    if (!savedNeighborhood) return 0;
    for (const auto& [id, neighbor] : savedNeighborhood->neighbors)
        if (neighbor.guid == guid) return id;
    return 0;
}

const SavedNeighborhood::Neighbor* World::savedNeighborRecord(std::int16_t id) const {
    if (!savedNeighborhood) return nullptr;
    const auto it = savedNeighborhood->neighbors.find(id);
    return it == savedNeighborhood->neighbors.end() ? nullptr : &it->second;
}

// Read access without making a copy: the cached working record wins over the saved one. The result
// can be shorter than kNeighborPersonData when it comes from the saved record, so check its size
// before indexing.
const std::vector<std::int16_t>* World::readNeighborPersonData(std::int16_t id) const {
    if (const auto it = neighborPersonDataCache.find(id); it != neighborPersonDataCache.end()) return &it->second;
    const auto* saved = savedNeighborRecord(id);
    return saved ? &saved->personData : nullptr;
}

std::int16_t World::neighborPersonValue(std::int16_t neighbor, std::size_t index) const {
    return valueAt(readNeighborPersonData(neighbor), index);
}

// Write access: the first call copies the saved record into the cache at full length, filled up
// with zeros. Later reads through readNeighborPersonData then see the changes, while the saved
// record stays as it was. Returns null for an id with no saved neighbor.
std::vector<std::int16_t>* World::neighborPersonData(std::int16_t id) {
    if (const auto it = neighborPersonDataCache.find(id); it != neighborPersonDataCache.end()) return &it->second;
    const auto* saved = savedNeighborRecord(id);
    if (!saved) return nullptr;
    auto copy = saved->personData;
    copy.resize(kNeighborPersonData, 0);
    return &(neighborPersonDataCache[id] = std::move(copy));
}

// Answers a numbered query about a neighbor. Only a kind above 10 gives nullopt; an unknown
// neighbor gives 0, so callers can't tell that from a real 0.
std::optional<std::int16_t> World::neighborData(std::int16_t neighbor, std::uint16_t kind) {
    if (kind > 10) return std::nullopt;
    const auto* saved = savedNeighborRecord(neighbor);
    if (!saved) return 0;
    const SavedNeighborhood& hood = *savedNeighborhood;
    switch (kind) {
    case 0: {
        if (const auto it = simIdCache.find(saved->guid); it != simIdCache.end()) return it->second;
        std::int16_t found = 0;
        for (const auto& [id, object] : objects) {
            if (!object->removed && object->isPerson() && object->guid() == saved->guid) {
                found = id;
                break;
            }
        }
        // A failed search is stored as 0 as well, so later queries for this guid skip the scan for
        // as long as the entry stays.
        simIdCache[saved->guid] = found;
        return found;
    }
    case 1: {
        if (!lotNumber) return 0;
        // Only the first family found on the current lot is checked; its member list holds guids
        // as signed 32-bit values, hence the cast below.
        for (const auto& [family, lot] : hood.familyLot) {
            if (lot != *lotNumber) continue;
            const auto members = hood.familyMembers.find(family);
            if (members == hood.familyMembers.end()) return 0;
            const auto guid = static_cast<std::int32_t>(saved->guid);
            return std::find(members->second.begin(), members->second.end(), guid) != members->second.end() ? 1 : 0;
        }
        return 0;
    }
    case 2: return valueAt(&saved->personData, 58);
    case 3:
    case 4: return 0;
    case 5: {
        // Counts mutual friends among the others, leaving out those whose value 61 (the family
        // number) is 0 or whose value 68 has bit 0 set.
        std::int16_t count = 0;
        for (const auto& [other, description] : hood.simDescriptions) {
            if (other == neighbor) continue;
            const auto* data = readNeighborPersonData(other);
            if (!data || data->size() <= 68 || (*data)[61] == 0 || ((*data)[68] & 1) != 0) continue;
            if (areFriends(other, neighbor)) ++count;
        }
        return count;
    }
    default: break;
    }
    // Kinds 6 to 10 depend on the family, read through the cache so that a changed family number
    // counts at once.
    const std::int32_t family = valueAt(readNeighborPersonData(neighbor), 61);
    const auto lot = hood.familyLot.find(family);
    if (lot == hood.familyLot.end()) return 0;
    // Kind 6 is answered before the test for family 0, so that family can still report a lot if it
    // has an entry.
    if (kind == 6) return static_cast<std::int16_t>(lot->second);
    if (family == 0) return 0;
    if (kind == 9) {
        std::vector<std::int16_t> members;
        if (const auto list = hood.familyMembers.find(family); list != hood.familyMembers.end()) {
            for (const auto& [id, entry] : hood.neighbors)
                if (std::find(list->second.begin(), list->second.end(), static_cast<std::int32_t>(entry.guid)) !=
                    list->second.end())
                    members.push_back(id);
        }
        std::int16_t count = 0;
        // Counts people outside the family who are friends with at least one member. Someone who
        // is friends with three members still adds 1, since any_of stops at the first match.
        for (const auto& neighbor : hood.neighbors) {
            const std::int16_t id = neighbor.first;
            if (std::find(members.begin(), members.end(), id) != members.end()) continue;
            const auto* data = readNeighborPersonData(id);
            if (!data || data->size() <= 61 || (*data)[61] == 0) continue;
            if (std::any_of(members.begin(), members.end(), [&](std::int16_t m) { return areFriends(id, m); })) ++count;
        }
        return count;
    }
    if (lot->second == 0) return 0;
    const auto flags = hood.familyFlags.find(family);
    const std::int32_t value = flags == hood.familyFlags.end() ? 0 : flags->second;
    // Kind 7 reads bit 0, kind 8 bit 1 and kind 10 bit 3. With flags of 9, kinds 7 and 10 give 1
    // and kind 8 gives 0. A family on lot 0 has already returned 0.
    const int bit = kind == 7 ? 0 : kind == 8 ? 1 : 3;
    return static_cast<std::int16_t>((value >> bit) & 1);
}

// Looks up one direction only; from and to are not interchangeable. A live entry replaces the
// saved one as a whole, and the two are not merged value by value.
const std::vector<std::int16_t>* World::findRelationship(std::int16_t from, std::int16_t to) const {
    if (const auto it = neighborRelationships.find({from, to}); it != neighborRelationships.end()) return &it->second;
    if (!savedNeighborhood) return nullptr;
    const auto it = savedNeighborhood->relationships.find({from, to});
    return it == savedNeighborhood->relationships.end() ? nullptr : &it->second;
}

std::vector<std::int16_t> World::relationshipPartners(std::int16_t neighbor) const {
    std::set<std::int16_t> partners;
    const auto collect = [&](const auto& map) {
        // INT16_MIN is the smallest possible second half of the key, so the scan starts at this
        // neighbor's first pair and stops when the first half changes. The set removes partners
        // present in both maps and leaves the result ascending.
        for (auto it = map.lower_bound({neighbor, INT16_MIN}); it != map.end() && it->first.first == neighbor; ++it)
            partners.insert(it->first.second);
    };
    collect(neighborRelationships);
    if (savedNeighborhood) collect(savedNeighborhood->relationships);
    return {partners.begin(), partners.end()};
}

// Gets or creates the record in relationships, a different map from the neighborRelationships used
// by findRelationship. Creating one also raises relationshipsChanged and registers the target with
// the owning object. A positive from must be a valid index into slots; zero or a negative one
// skips the registration.
std::vector<std::int16_t>& World::relationshipValues(std::int16_t from, std::int16_t to) {
    const auto [it, made] = relationships.try_emplace({from, to});
    if (made) {
        relationshipsChanged = 1;
        if (SimObject* owner = from > 0 ? slots[static_cast<std::size_t>(from)] : nullptr)
            owner->addRelationId(static_cast<std::uint32_t>(to));
    }
    return it->second;
}

// Friendship must hold in both directions, and a nonzero value 6 in either direction overrules it.
// A missing record in one direction is enough to give false.
bool World::areFriends(std::int16_t a, std::int16_t b) const {
    const auto* ab = findRelationship(a, b);
    const auto* ba = findRelationship(b, a);
    if (isRival(ab) || isRival(ba)) return false;
    return friendTest(ab) && friendTest(ba);
}

// Loaded from the neighborhood on first use and then served from the cache, so the caller's
// changes to the returned list persist until setSavedNeighborhood clears it.
std::vector<swaf::Want>& World::wantsOf(std::int16_t neighbor) {
    if (const auto it = wantsCache.find(neighbor); it != wantsCache.end()) return it->second;
    return wantsCache[neighbor] = savedList(savedNeighborhood.get(), neighbor, false);
}

std::vector<swaf::Want>& World::fearsOf(std::int16_t neighbor) {
    if (const auto it = fearsCache.find(neighbor); it != fearsCache.end()) return it->second;
    return fearsCache[neighbor] = savedList(savedNeighborhood.get(), neighbor, true);
}

// Returns a working copy, made on first request and kept under kind and owner. Kinds 0 and 4 have
// a single inventory, so owner is forced to 0 to keep different callers on the same entry. Kind 4
// uses the game-wide inventory when there is one.
Inventory* World::inventory(std::int32_t kind, std::int32_t owner) {
    if (kind == 4 && gameWideInventory) return gameWideInventory.get();
    if (kind == 0 || kind == 4) owner = 0;
    const std::pair<std::int32_t, std::int32_t> key{kind, owner};
    if (const auto it = inventories.find(key); it != inventories.end()) return &it->second;
    const ngbh::Neighborhood* record = savedNeighborhood ? savedNeighborhood->neighborhoodRecord.get() : nullptr;
    std::optional<Inventory> copy;
    if (record) {
        const ngbh::InventoryMap* map = kind == 1   ? &record->lotInventories
                                        : kind == 2 ? &record->familyInventories
                                        : kind == 3 ? &record->neighborInventories
                                                    : nullptr;
        if (kind == 0) {
            copy = record->inventory;
        } else if (map) {
            if (const auto it = map->find(owner); it != map->end()) copy = it->second;
        }
    }
    if (!copy) {
        // A lot other than 0 with neither a saved inventory nor an entry in lotTableC gives null,
        // and nothing is cached, so a later call checks again. In the remaining cases an empty
        // inventory is created.
        if (kind == 1 && owner != 0 && (!savedNeighborhood || !savedNeighborhood->lotTableC.contains(owner)))
            return nullptr;
        copy.emplace();
    }
    return &(inventories[key] = std::move(*copy));
}

void World::ensureFamily(std::uint32_t family) {
    // Without this guard editableNeighborhood would create an empty neighborhood just to hold the
    // family.
    if (!savedNeighborhood) return;
    const auto f = static_cast<std::int32_t>(family);
    if (savedNeighborhood->familyLot.contains(f)) return;
    // Lot 0 registers the family without a home; neighborData then reports 0 for its flag queries.
    editableNeighborhood().familyLot[f] = 0;
}

void World::addToFamily(std::uint32_t family, std::int32_t member) {
    if (!savedNeighborhood) return;
    const auto f = static_cast<std::int32_t>(family);
    if (const auto it = savedNeighborhood->familyMembers.find(f); it != savedNeighborhood->familyMembers.end()) {
        if (std::find(it->second.begin(), it->second.end(), member) != it->second.end()) return;
    }
    editableNeighborhood().familyMembers[f].push_back(member);
}

void World::removeFromFamily(std::uint32_t family, std::int32_t member) {
    if (!savedNeighborhood) return;
    const auto f = static_cast<std::int32_t>(family);
    const auto it = savedNeighborhood->familyMembers.find(f);
    // Returning early when there is nothing to remove avoids cloning the whole neighborhood for no
    // change.
    if (it == savedNeighborhood->familyMembers.end() ||
        std::find(it->second.begin(), it->second.end(), member) == it->second.end())
        return;
    std::erase(editableNeighborhood().familyMembers[f], member);
}

// Picks the family with the greatest funds among those on the current lot; a family without a
// funds entry counts as 0.
std::optional<std::uint32_t> World::householdFamily() const {
    if (!savedNeighborhood || !lotNumber) return std::nullopt;
    std::optional<std::uint32_t> best;
    // This starting value doesn't take part in choosing the first candidate, because an empty best
    // accepts any amount. A lone family with funds of -50 is therefore still chosen.
    std::int32_t bestFunds = 0;
    for (const auto& [family, lot] : savedNeighborhood->familyLot) {
        if (lot != *lotNumber) continue;
        const auto funds = savedNeighborhood->familyFunds.find(family);
        const std::int32_t value = funds == savedNeighborhood->familyFunds.end() ? 0 : funds->second;
        // Ascending ids: an equal value later means the greater id wins.
        if (!best || value >= bestFunds) {
            best = static_cast<std::uint32_t>(family);
            bestFunds = value;
        }
    }
    return best;
}

void World::removeTiesBetween(std::int16_t a, std::int16_t b) {
    if (!savedNeighborhood) return;
    auto& ties = editableNeighborhood().familyTies;
    if (const auto it = ties.find(a); it != ties.end())
        std::erase_if(it->second, [b](const famt::Tie& tie) { return tie.otherSim == b; });
    if (const auto it = ties.find(b); it != ties.end())
        std::erase_if(it->second, [a](const famt::Tie& tie) { return tie.otherSim == a; });
}

// Links two people and writes both sides of the tie. Kinds 0 and 1 make a the parent of b, 2 makes
// them spouses, 3 siblings, and 4 makes b a parent of a in whichever parent place is free.
bool World::addFamilyTie(std::int16_t a, std::int16_t b, int kind) {
    if (!savedNeighborhood || a == b) return false;
    auto& hood = editableNeighborhood();
    hood.familyTies[a];
    hood.familyTies[b];
    // Runs before the kind is examined, so a pair stays untied when kind 4 finds no free place or
    // the kind is unknown. It also frees a parent place that b itself held, which kind 4 can then
    // fill again.
    removeTiesBetween(a, b);
    const auto tieOf = [&](std::int16_t id, famt::TieType type) -> std::optional<std::int16_t> {
        for (const auto& tie : hood.familyTies[id])
            if (tie.tieType == type) return tie.otherSim;
        return std::nullopt;
    };
    switch (kind) {
    case 0:
    case 1: {
        bool all = true;
        // Collected in a separate list because the recursive calls below change familyTies.
        std::vector<std::int16_t> children;
        for (const auto& tie : hood.familyTies[a])
            if (tie.tieType == famt::TieType::Child && tie.otherSim != b) children.push_back(tie.otherSim);
        // The call stands left of && so that each child is linked as a sibling of b even after an
        // earlier one has failed.
        for (const auto child : children) all = addFamilyTie(b, child, 3) && all;
        setFamilyTie(hood.familyTies[a], famt::TieType::Child, b);
        setFamilyTie(hood.familyTies[b], static_cast<famt::TieType>(kind), a);
        return all;
    }
    case 2: {
        // Former spouses are untied on both sides first; setFamilyTie alone would redirect this
        // person's tie and leave the old partner still pointing here.
        if (const auto spouse = tieOf(a, famt::TieType::Spouse)) removeTiesBetween(a, *spouse);
        if (const auto spouse = tieOf(b, famt::TieType::Spouse)) removeTiesBetween(b, *spouse);
        setFamilyTie(hood.familyTies[a], famt::TieType::Spouse, b);
        setFamilyTie(hood.familyTies[b], famt::TieType::Spouse, a);
        return true;
    }
    case 3:
        setFamilyTie(hood.familyTies[a], famt::TieType::Sibling, b);
        setFamilyTie(hood.familyTies[b], famt::TieType::Sibling, a);
        return true;
    case 4:
        // The arguments are swapped because kinds 0 and 1 expect the parent first.
        if (!tieOf(a, famt::TieType::Mother)) return addFamilyTie(b, a, 0);
        if (!tieOf(a, famt::TieType::Father)) return addFamilyTie(b, a, 1);
        return false;
    default: return false;
    }
}

// Assigns a free id from 1 to 32767 and stores the person under it, or returns nullopt when all
// ids are taken.
std::optional<std::int16_t> World::addNeighbor(SavedNeighborhood::Neighbor entry) {
    if (!savedNeighborhood) return std::nullopt;
    const auto& used = savedNeighborhood->simDescriptions;
    const auto freeFrom = [&](std::int32_t start) -> std::optional<std::int16_t> {
        // The counter is 32 bits wide so that it can pass 32767 and end the loop; a 16-bit one
        // could not.
        for (std::int32_t id = std::max(start, 1); id <= 32767; ++id)
            if (!used.contains(static_cast<std::int16_t>(id))) return static_cast<std::int16_t>(id);
        return std::nullopt;
    };
    const std::int16_t old = nextNeighborId;
    auto found = freeFrom(old);
    // The id is accepted if it is the expected next one or no greater than the number of used ids.
    // Otherwise the lowest free id is taken: with ids 1 and 5 used and next at 5, the search gives
    // 6, which fails both tests, so 2 is assigned and next stays 5.
    if (found && (static_cast<std::size_t>(*found) <= used.size() || *found == old)) {
        nextNeighborId = static_cast<std::int16_t>(std::min<std::int32_t>(*found + 1, 32767));
    } else {
        found = freeFrom(1);
        if (found && *found >= old)
            nextNeighborId = static_cast<std::int16_t>(std::min<std::int32_t>(*found + 1, 32767));
    }
    if (!found) return std::nullopt;
    auto& hood = editableNeighborhood();
    // Must come before the next line, which moves entry and its personData away.
    hood.simDescriptions[*found] = SavedNeighborhood::Description{entry.guid, entry.personData, {}};
    hood.neighbors[*found] = std::move(entry);
    newNeighbors.insert(*found);
    return found;
}

// Cuts a person out of the neighborhood's relationships in both directions. Setting value 61 to 0
// in the cached record takes them out of the friend counts in neighborData. Family ties and member
// lists are not touched.
void World::detachNeighbor(std::int16_t id) {
    auto* data = neighborPersonData(id);
    if (!data) return;
    std::erase_if(neighborRelationships, [id](const auto& e) { return e.first.first == id || e.first.second == id; });
    const auto names = [id](const auto& e) { return e.first.first == id || e.first.second == id; };
    if (savedNeighborhood &&
        std::any_of(savedNeighborhood->relationships.begin(), savedNeighborhood->relationships.end(), names))
        std::erase_if(editableNeighborhood().relationships, names);
    (*data)[165] = 1;
    (*data)[61] = 0;
    detachedNeighbors.insert(id);
}

void World::addNamingRequest(std::int16_t id, std::vector<std::int16_t> ids) {
    const auto it = std::find_if(namingRequests.begin(), namingRequests.end(),
                                 [id](const NamingRequest& request) { return request.id == id; });
    if (it != namingRequests.end()) {
        // A request that is still waiting or already answered is kept and the new one dropped. One
        // in state 1 is removed and queued again at the end: with A active and B waiting, adding A
        // again makes B active and A waiting.
        if (it->state != 1) return;
        namingRequests.erase(it);
    }
    namingRequests.push_back(NamingRequest{id, std::move(ids), 0});
    promoteWaiting(namingRequests);
}

std::vector<std::int16_t> World::pendingNaming() const {
    for (const auto& request : namingRequests)
        if (request.state == 1) return request.ids;
    return {};
}

// Records the answer for the active request. Names match ids by position, extra names are ignored
// and an id of 0 is skipped, while a blank name is stored as an empty string.
void World::nameNewborns(bool accepted, const std::vector<std::string>& names) {
    const auto it = std::find_if(namingRequests.begin(), namingRequests.end(),
                                 [](const NamingRequest& request) { return request.state == 1; });
    if (it == namingRequests.end()) return;
    if (accepted) {
        for (std::size_t i = 0; i < names.size() && i < it->ids.size(); ++i) {
            if (it->ids[i] == 0) continue;
            objectNames[it->ids[i]] = trimmedName(names[i]);
            ++namingCount;
        }
    }
    // The state has to change before promoteWaiting runs, since that does nothing while a request
    // is in state 1. The answered request stays queued until finishNaming collects it.
    it->state = accepted ? 2 : 3;
    promoteWaiting(namingRequests);
}

// Meant for polling: the second value says whether waiting is over, the first whether names were
// accepted. An answer is handed out once, because collecting it erases the request; asking again
// gives false and true, as for an unknown id.
std::pair<bool, bool> World::finishNaming(std::int16_t id) {
    const auto it = std::find_if(namingRequests.begin(), namingRequests.end(),
                                 [id](const NamingRequest& request) { return request.id == id; });
    if (it == namingRequests.end()) return {false, true};
    if (it->state != 2 && it->state != 3) return {false, false};
    const bool named = it->state == 2;
    namingRequests.erase(it);
    return {named, true};
}

} // namespace ts2::sim
