/*
 * Carries what happened on a lot into the neighborhood image in a fixed sequence of passes.
 * fillNeighborhoodPackage first appends records for added neighbors, then indexes the relationship
 * records and compares them with the World, and after that walks the resources by type.
 * NeighborhoodWriter holds the state these passes share: relationshipPass notes which owners need
 * their description rewritten and which partners have no record yet, and simDescription reads
 * those notes and builds the missing records. The new relationship records are held back until the
 * walk is over, so positions in the image stay valid while it runs.
 */
#include "sim/save/lot_save_neighborhood.hpp"

#include "content/unpacked_bytes.hpp"
#include "formats/dna_index.hpp"
#include "formats/family.hpp"
#include "formats/family_ties.hpp"
#include "formats/lot_description.hpp"
#include "formats/neighborhood.hpp"
#include "formats/relationship.hpp"
#include "formats/sim_description.hpp"
#include "sim/save/saved_neighborhood.hpp"
#include "sim/sim_clock.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace ts2::sim {
namespace {

// The 48 person-data entries a Sim description takes from the neighbor even when its Sim is on the lot.
constexpr std::array<std::size_t, 48> kNeighborKeptEntries = {
    0,  8,  10, 19, 20, 21, 24, 25, 27, 28, 29, 30, 31, 32, 33, 34,  36,  37,  38,  39,  40,  41,  42,  43,
    44, 45, 52, 53, 54, 55, 56, 57, 59, 62, 66, 75, 76, 79, 80, 102, 103, 104, 157, 158, 163, 164, 166, 208};

// Reads a missing list or an index past its end as 0, so a short person-data list fills the rest
// of a record with zeros.
std::int16_t valueAt(const std::vector<std::int16_t>* values, std::size_t index) {
    return values != nullptr && index < values->size() ? (*values)[index] : std::int16_t{0};
}

// Relationship records hold 32-bit values while the World holds 16-bit ones; widening first lets
// the two be compared and written directly.
std::vector<std::int32_t> widened(const std::vector<std::int16_t>& values) { return {values.begin(), values.end()}; }

// Working state of one save. It refers to the image and the World and points at live Sims, so it
// must not outlive any of them.
struct NeighborhoodWriter {
    NeighborhoodWriter(dbpf::PackageImage& image, const World& world) : image(image), world(world) {}
    dbpf::PackageImage& image;
    const World& world;
    bool leaveOutAdded = false;
    // Family member lists name Sims by GUID, not by neighbor id, so the left-out neighbors are
    // needed in this second form.
    std::set<std::uint32_t> leftOutGuids;
    std::optional<std::uint32_t> household;
    std::map<std::int16_t, const SimObject*> onLot;
    // Maps a relationship instance to its position in image.resources. It stays right as long as
    // resources are replaced in place or appended, not removed or reordered.
    std::unordered_map<std::uint32_t, std::size_t> relationshipIndex;
    // Owners whose description must be rewritten because a relationship changed, even when their
    // Sim is not on the lot.
    std::set<std::int16_t> toDescribe;
    // Partners, by owner, that have values in the World but no relationship record in the image.
    std::map<std::int16_t, std::vector<std::int16_t>> newPartners;
    // Finished records waiting to be appended. Appending them during the walk could move the
    // resources while references to them are in use.
    std::vector<std::pair<dbpf::ResourceKey, std::vector<std::byte>>> madeRelationships;
    NeighborhoodSaveCounts counts;

    // With leaveOutAdded set, a neighbor added on the lot is treated as absent, so no written
    // record refers to a Sim that has no description.
    bool leftOut(std::int16_t id) const { return leaveOutAdded && world.newNeighbors.contains(id); }

    // Keeps the key and the position and swaps the bytes, which is what keeps relationshipIndex
    // valid.
    void replace(std::size_t index, std::vector<std::byte> bytes) {
        auto& resource = image.resources[index];
        resource = dbpf::PackageImage::Resource(resource.key, std::move(bytes));
    }

    // Must run after relationshipIndex is filled and before any simDescription call, since it
    // fills toDescribe and newPartners. The two directions of a pair are separate records and are
    // compared separately.
    void relationshipPass() {
        if (!world.savedNeighborhood) return;
        for (const auto& [owner, entry] : world.savedNeighborhood->neighbors) {
            for (const std::int16_t partner : world.relationshipPartners(owner)) {
                const auto* current = world.findRelationship(owner, partner);
                if (current == nullptr) continue;
                if (leftOut(owner) || leftOut(partner)) continue;
                const auto found = relationshipIndex.find(relationshipInstance(owner, partner));
                if (found == relationshipIndex.end()) {
                    // A relationship without values gets no new record. One with values is noted
                    // here and built later by simDescription, which also puts the partner in the
                    // owner's id list.
                    if (current->empty()) continue;
                    newPartners[owner].push_back(partner);
                    toDescribe.insert(owner);
                    continue;
                }
                const auto stored = srel::readExactRelationship(unpackedBytes(image.resources[found->second]));
                const auto values = widened(*current);
                // A record that does not read exactly keeps its bytes, and an equal one is not
                // rewritten, so neither marks its owner for a new description.
                if (!stored || *stored == values) continue;
                replace(found->second, srel::writeRelationship(values));
                ++counts.relationships;
                toDescribe.insert(owner);
            }
        }
    }

    // Takes the body from the lot package but keeps the header already stored in the neighborhood,
    // then rebuilds the room levels from the World.
    void lotDescription(std::size_t index, const lotdesc::LotDescriptionBody& lotRecord) {
        auto description = lotdesc::readExactLotDescription(unpackedBytes(image.resources[index]));
        if (!description) return;
        const auto header = description->body.header;
        description->body = lotRecord;
        description->body.header = header;
        description->roomLevels.clear();
        // The pairs come sorted by unsigned room number, so room -1 travels as 65535, comes last
        // and turns back into -1 in this cast.
        for (const auto& [room, level] : lotPairList(world))
            description->roomLevels.emplace_back(static_cast<std::int16_t>(room), level);
        replace(index, lotdesc::writeLotDescription(*description));
        counts.lotDescriptionWritten = true;
    }

    // Updates funds and members independently and writes the record once if either changed. The
    // household of the lot takes its funds from the globals; another family takes them from the
    // World's familyFunds.
    void family(std::size_t index, const std::span<const std::int16_t> globals) {
        const auto id = image.resources[index].key.instance;
        fami::Family record;
        try {
            record = fami::readFamily(unpackedBytes(image.resources[index]));
        } catch (const std::runtime_error&) {
            return;
        }
        // A record of another version, or one with unread bytes at its end, would lose data when
        // written back, so it is left as it is.
        if (record.version != fami::kWrittenVersion || record.bytesLeft != 0) return;
        bool changed = false;
        // The household is marked as changed even if the amount is the same, because
        // lastSavedFunds is set along with it. With fewer than 15 globals the household falls
        // through to the World's familyFunds entry, which leaves lastSavedFunds alone.
        if (household && *household == id && globals.size() >= 15) {
            const auto funds = familyFunds(globals);
            record.funds = static_cast<std::uint32_t>(funds);
            record.lastSavedFunds = static_cast<std::uint32_t>(funds);
            changed = true;
            counts.householdFundsWritten = true;
            counts.householdFunds = std::pair{id, funds};
        } else if (const auto onLot = familyFundsOnLot(world, id);
                   onLot && static_cast<std::uint32_t>(*onLot) != record.funds) {
            record.funds = static_cast<std::uint32_t>(*onLot);
            changed = true;
        }
        bool membersReplaced = false;
        // Member lists are compared just for families that have an entry in familyLot; for others
        // the stored list stands.
        if (world.savedNeighborhood && world.savedNeighborhood->familyLot.contains(static_cast<std::int32_t>(id))) {
            std::vector<std::uint32_t> members;
            for (const std::uint32_t guid : savedFamilyMembers(world, id))
                if (!leftOutGuids.contains(guid)) members.push_back(guid);
            if (members != record.members) {
                record.members = std::move(members);
                membersReplaced = true;
                ++counts.familyMemberLists;
            }
        }
        if (membersReplaced || changed) replace(index, fami::writeFamily(record));
    }

    // Rewrites the description of a Sim that is on the lot or whose relationships changed. A Sim
    // elsewhere whose relationship changed gets its person data from the neighbor alone. Also
    // builds the relationship records that relationshipPass found missing for this owner.
    void simDescription(std::size_t index) {
        // Neighbor ids are 16 bits wide, so the low half of the instance is the id.
        const auto id = static_cast<std::int16_t>(image.resources[index].key.instance & 0xFFFF);
        const auto live = onLot.find(id);
        if (live == onLot.end() && !toDescribe.contains(id)) return;
        auto record = ngbh::readNeighbor(unpackedBytes(image.resources[index]));
        if (!record) return;
        const auto* personData = world.readNeighborPersonData(id);
        // The neighbor's data fills all entries first; for a Sim on the lot the next loop then
        // overwrites those not in kNeighborKeptEntries. Entry 8, for example, stays the
        // neighbor's, while entry 9 comes from the live Sim.
        for (std::size_t i = 0; i < ngbh::kPersonDataCount; ++i) record->personData[i] = valueAt(personData, i);
        if (live != onLot.end()) {
            for (std::size_t i = 0; i < ngbh::kPersonDataCount; ++i)
                if (std::find(kNeighborKeptEntries.begin(), kNeighborKeptEntries.end(), i) ==
                    kNeighborKeptEntries.end())
                    record->personData[i] = live->second->personWord(i);
        }
        // Three lists go into the merged id list: the old order, the partners to keep, and the
        // partners that have or will have a record, in the order relationshipOrder gives.
        std::vector<std::int32_t> keep;
        for (const std::int16_t partner : world.relationshipPartners(id))
            if (!leftOut(partner)) keep.push_back(partner);
        const auto fresh = newPartners.find(id);
        std::vector<std::int32_t> withRecord;
        for (const auto& [owner, partner] : relationshipOrder(world)) {
            if (owner != id) continue;
            const bool isNew = fresh != newPartners.end() &&
                               std::find(fresh->second.begin(), fresh->second.end(), partner) != fresh->second.end();
            if (relationshipIndex.contains(relationshipInstance(id, partner)) || isNew) withRecord.push_back(partner);
        }
        std::vector<std::int32_t> old;
        // The order the World remembers takes precedence; the list in the record itself serves
        // when the World has no saved record of this neighbor.
        if (const auto* saved = world.savedNeighborRecord(id))
            old = {saved->relationIds.begin(), saved->relationIds.end()};
        else old = {record->idList.begin(), record->idList.end()};
        const auto ordered = mergeHashOrderedIds(old, keep, withRecord);
        record->idList.assign(ordered.begin(), ordered.end());
        replace(index, ngbh::writeNeighbor(*record));
        ++counts.simDescriptions;
        // The missing records are made after the description is written, so a Sim whose
        // description could not be read gets no new relationship records either.
        if (fresh == newPartners.end()) return;
        for (const std::int16_t partner : fresh->second) {
            const auto* values = world.findRelationship(id, partner);
            const auto wide = values ? widened(*values) : std::vector<std::int32_t>{};
            madeRelationships.emplace_back(
                dbpf::ResourceKey{srel::kType, 0xFFFFFFFF, relationshipInstance(id, partner), 0},
                srel::writeRelationship(wide));
        }
    }
};

} // namespace

// Puts the owner in the high half and the partner in the low half: owner 5 and partner 7 give
// 0x00050007, the other direction 0x00070005. Going through uint16_t stops a negative partner from
// spreading its sign bits over the owner.
std::uint32_t relationshipInstance(std::int16_t owner, std::int16_t partner) {
    return std::uint32_t(std::uint16_t(owner)) << 16 | std::uint16_t(partner);
}

// No value means the World holds no funds for this family, which differs from funds of 0.
std::optional<std::int32_t> familyFundsOnLot(const World& world, std::uint32_t family) {
    const auto it = world.familyFunds.find(static_cast<std::int32_t>(family));
    if (it == world.familyFunds.end()) return std::nullopt;
    return it->second;
}

std::vector<std::uint32_t> savedFamilyMembers(const World& world, std::uint32_t family) {
    if (!world.savedNeighborhood) return {};
    const auto it = world.savedNeighborhood->familyMembers.find(static_cast<std::int32_t>(family));
    if (it == world.savedNeighborhood->familyMembers.end()) return {};
    return {it->second.begin(), it->second.end()};
}

// Live light levels win whenever the World has them, even if that list is empty. The saved set of
// the lot is used otherwise, and without a lot number or saved neighborhood the result is empty.
std::set<std::pair<std::uint16_t, std::uint16_t>> lotPairList(const World& world) {
    std::set<std::pair<std::uint16_t, std::uint16_t>> pairs;
    if (world.roomLightPercents) {
        for (const auto& [room, level] : *world.roomLightPercents)
            pairs.emplace(static_cast<std::uint16_t>(room), static_cast<std::uint16_t>(level));
        return pairs;
    }
    if (world.lotNumber && world.savedNeighborhood) {
        const auto it = world.savedNeighborhood->lotSets.find(*world.lotNumber);
        if (it != world.savedNeighborhood->lotSets.end())
            for (const auto& [room, level] : it->second) pairs.emplace(static_cast<std::uint16_t>(room), level);
    }
    return pairs;
}

// Skips objects with ids below 1, removed objects and those whose GUID belongs to no neighbor,
// which shows as id 0. If two objects share a neighbor, emplace keeps the first one met.
std::map<std::int16_t, const SimObject*> simsByNeighbor(const World& world) {
    std::map<std::int16_t, const SimObject*> sims;
    for (const auto& [id, object] : world.objects) {
        if (id <= 0 || !object || object->removed || !object->isPerson()) continue;
        const std::int16_t neighbor = world.neighborIdOfGuid(object->guid());
        if (neighbor != 0) sims.emplace(neighbor, object.get());
    }
    return sims;
}

std::vector<std::pair<std::int16_t, std::int16_t>> relationshipOrder(const World& world) {
    std::vector<std::pair<std::int16_t, std::int16_t>> order;
    std::set<std::pair<std::int16_t, std::int16_t>> seen;
    // A new pair counts only while the relationship map still holds it. The seen set drops repeats
    // here and keeps the second loop from listing the pair again.
    for (const auto& pair : world.newRelationshipPairs)
        if (world.neighborRelationships.contains(pair) && seen.insert(pair).second) order.push_back(pair);
    for (const auto& [pair, values] : world.neighborRelationships)
        if (seen.insert(pair).second) order.push_back(pair);
    return order;
}

void appendResource(dbpf::PackageImage& image, const dbpf::ResourceKey& key, std::vector<std::byte> bytes) {
    image.put(key, std::move(bytes));
}

// The order of steps matters: left-out neighbors are settled first, added records come before the
// index and the walk, and new relationship records come last.
NeighborhoodSaveCounts fillNeighborhoodPackage(dbpf::PackageImage& neighborhood, const dbpf::PackageImage& lot,
                                               std::int32_t lotNumber, const World& world,
                                               std::span<const std::int16_t> globals, bool allNewSimsWritten) {
    NeighborhoodWriter writer(neighborhood, world);
    writer.leaveOutAdded = !allNewSimsWritten;
    std::set<std::int16_t> leftOutIds;
    if (writer.leaveOutAdded) {
        leftOutIds = world.newNeighbors;
        for (const std::int16_t id : world.newNeighbors)
            if (const auto* entry = world.savedNeighborRecord(id)) writer.leftOutGuids.insert(entry->guid);
    }
    writer.household = world.householdFamily();
    writer.onLot = simsByNeighbor(world);
    std::optional<lotdesc::LotDescriptionBody> lotRecord;
    // The first lot record decides. If it cannot be read, lotRecord stays empty and the
    // neighborhood's lot description is not touched.
    for (const auto& resource : lot.resources) {
        if (resource.key.type != kLotRecordType) continue;
        try {
            lotRecord = lotdesc::readLotPackageDescription(unpackedBytes(resource));
        } catch (const std::runtime_error&) {}
        break;
    }
    // Done before the walk so that the appended descriptions are visited too, where simDescription
    // completes them with live person data and relationship ids.
    if (allNewSimsWritten) {
        writer.counts.addedSimDescriptions = addNewSimDescriptions(neighborhood, world);
        writer.counts.addedDnaRecords = addNewDnaRecords(neighborhood, world);
    }
    for (std::size_t i = 0; i < neighborhood.resources.size(); ++i)
        if (neighborhood.resources[i].key.type == srel::kType)
            writer.relationshipIndex.emplace(neighborhood.resources[i].key.instance, i);
    writer.relationshipPass();

    // The count is fixed before the walk, whose cases replace records in place and do not append.
    const std::size_t visited = neighborhood.resources.size();
    for (std::size_t i = 0; i < visited; ++i) {
        const auto key = neighborhood.resources[i].key;
        switch (key.type) {
        case kLotDescriptionType:
            if (lotRecord && key.instance == static_cast<std::uint32_t>(lotNumber))
                writer.lotDescription(i, *lotRecord);
            break;
        case fami::kType: writer.family(i, globals); break;
        case ngbh::kType:
            writer.counts.inventoryEntries =
                updateNeighborhoodInventories(neighborhood.resources[i], world, leftOutIds);
            break;
        case famt::kType:
            writer.counts.familyTiesWritten = updateFamilyTies(neighborhood.resources[i], world, leftOutIds);
            break;
        case sdsc::kType: writer.simDescription(i); break;
        case ngbh::kNextNeighborIdType:
            // If added neighbors are left out, the stored next id stays too, since no record in
            // the image uses the ids given out on the lot.
            if (allNewSimsWritten)
                writer.counts.nextNeighborIdWritten = updateNextNeighborId(neighborhood.resources[i], world);
            break;
        default: break;
        }
    }
    writer.counts.wantsAndFears = updateWantsAndFears(neighborhood, world, leftOutIds);
    for (auto& [key, bytes] : writer.madeRelationships) {
        appendResource(neighborhood, key, std::move(bytes));
        ++writer.counts.relationships;
    }
    return writer.counts;
}

} // namespace ts2::sim
