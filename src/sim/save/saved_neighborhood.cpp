/*
 * Turns a loaded neighborhood into the single SavedNeighborhood that a lot reads, and defines the
 * ordered values and hashed id order it relies on. The overload taking a CodeSource wraps the
 * definition lookup in a function and hands over to the main builder, which fills the maps section
 * by section. On the way, script tables pass recursively through dataValueFrom, relation ids
 * through hashOrderedIds, and wants from older records through the upgrade functions. The last
 * step drops Sims whose definition does not qualify, so it needs the descriptions and neighbors
 * already in place. Of the inputs, only the caller's list of neighborhood id records is changed.
 */
#include "sim/save/saved_neighborhood.hpp"

#include "sim/vm/code_source.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>

namespace ts2::sim {

// Like the other factories, this sets the kind together with the one member that kind reads; the
// comparison below looks at nothing else, so the two must agree.
DataValue DataValue::ofNumber(float value) {
    DataValue v;
    v.kind = number;
    v.numberValue = value;
    return v;
}
DataValue DataValue::ofInteger(std::int32_t value) {
    DataValue v;
    v.kind = integer;
    v.integerValue = value;
    return v;
}
DataValue DataValue::ofUnsigned(std::uint32_t value) {
    DataValue v;
    v.kind = unsignedInteger;
    v.unsignedValue = value;
    return v;
}
DataValue DataValue::ofTruth(bool value) {
    DataValue v;
    v.kind = truth;
    v.truthValue = value ? 1 : 0;
    return v;
}
DataValue DataValue::ofText(std::string value) {
    DataValue v;
    v.kind = text;
    v.textValue = std::move(value);
    return v;
}
DataValue DataValue::ofTable(std::shared_ptr<const Table> value) {
    DataValue v;
    v.kind = table;
    // The table is shared, not copied, so every copy of this value points to the same table and
    // compares equal to it as a map key.
    v.tableValue = std::move(value);
    return v;
}

// The order must be strict and weak because DataValue is a map key. A plain float comparison would
// make a NaN equivalent to every number and break the map, so NaN gets its own place after them.
// Two tables with the same contents but separate storage are different keys.
bool operator<(const DataValue& a, const DataValue& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    switch (a.kind) {
    case DataValue::number:
        if (std::isnan(a.numberValue)) return false;
        if (std::isnan(b.numberValue)) return true;
        return a.numberValue < b.numberValue;
    case DataValue::integer: return a.integerValue < b.integerValue;
    case DataValue::unsignedInteger: return a.unsignedValue < b.unsignedValue;
    case DataValue::truth: return (a.truthValue != 0) < (b.truthValue != 0);
    case DataValue::text: return a.textValue < b.textValue;
    case DataValue::table: return std::less<const DataValue::Table*>()(a.tableValue.get(), b.tableValue.get());
    default: return false;
    }
}

// Counts the range of the sorted owner set that starts at the kind's lowest possible id and ends
// where the next kind begins. For kind 1 that is from {1, lowest} up to, but not including, {2,
// lowest}.
std::size_t SavedNeighborhood::inventoryOwnerCount(std::uint8_t kind) const {
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    const auto first = inventoryOwners.lower_bound({kind, lowest});
    // Kind 255 has no successor in a byte: adding one would wrap to 0 and put the end before the
    // start, so the set's own end is used.
    const auto end = kind == 0xFF ? inventoryOwners.end()
                                  : inventoryOwners.lower_bound({static_cast<std::uint8_t>(kind + 1), lowest});
    return static_cast<std::size_t>(std::distance(first, end));
}

void SavedNeighborhood::dropNeighbor(std::int16_t id) {
    simDescriptions.erase(id);
    neighbors.erase(id);
    familyTies.erase(id);
    // A relationship is keyed by an ordered pair of ids, so the neighbor can stand on either side
    // and both have to be checked.
    std::erase_if(relationships,
                  [id](const auto& entry) { return entry.first.first == id || entry.first.second == id; });
}

// The mixing relies on unsigned 32-bit wraparound, and every shift and factor decides the
// resulting order, so none can change without reordering id lists. Id 0 stays 0 through all steps
// and lands in bucket 0; id 1 lands in bucket 165.
std::uint32_t hashBucket(std::uint32_t a) {
    std::uint32_t b = a * 4097u;
    b ^= b >> 22;
    b *= 17u;
    b ^= b >> 9;
    b *= 1025u;
    b ^= b >> 2;
    b *= 129u;
    return (b ^ (b >> 12)) % 193u;
}

namespace {

// The first count that is no longer hashed: 193 ids are still spread over the buckets, 194 keep
// their given order.
constexpr std::size_t kHashedLimit = 194;

std::vector<std::int32_t> joinBuckets(const std::array<std::vector<std::int32_t>, 193>& buckets) {
    std::vector<std::int32_t> out;
    for (const auto& bucket : buckets) out.insert(out.end(), bucket.begin(), bucket.end());
    return out;
}

} // namespace

std::vector<std::int32_t> hashOrderedIds(std::span<const std::int32_t> ids) {
    if (ids.size() >= kHashedLimit) return {ids.begin(), ids.end()};
    std::array<std::vector<std::int32_t>, 193> buckets;
    for (const auto id : ids) {
        auto& bucket = buckets[hashBucket(static_cast<std::uint32_t>(id))];
        // Inserting at the front makes ids that share a bucket come out in reverse order of
        // arrival. Repeated ids are not filtered here.
        bucket.insert(bucket.begin(), id);
    }
    return joinBuckets(buckets);
}

std::vector<std::int32_t> mergeHashOrderedIds(std::span<const std::int32_t> old, std::span<const std::int32_t> valid,
                                              std::span<const std::int32_t> added) {
    const std::set<std::int32_t> validSet(valid.begin(), valid.end());
    std::vector<std::int32_t> kept;
    for (const auto id : old)
        if (validSet.contains(id)) kept.push_back(id);
    // Seeded with the kept ids, this set rejects an added id that is already present as well as
    // one repeated within the added list. Added ids are not checked against the valid list.
    std::set<std::int32_t> seen(kept.begin(), kept.end());
    std::vector<std::int32_t> fresh;
    for (const auto id : added)
        if (seen.insert(id).second) fresh.push_back(id);
    // The limit applies to the combined count: 190 kept and 4 fresh ids make 194, so the fresh
    // ones are simply appended.
    if (kept.size() + fresh.size() >= kHashedLimit) {
        kept.insert(kept.end(), fresh.begin(), fresh.end());
        return kept;
    }
    std::array<std::vector<std::int32_t>, 193> buckets;
    // The old list is taken to be in table order already, so its ids go to the back of their
    // buckets; putting them in front would reverse each bucket on every merge.
    for (const auto id : kept) buckets[hashBucket(static_cast<std::uint32_t>(id))].push_back(id);
    for (const auto id : fresh) {
        auto& bucket = buckets[hashBucket(static_cast<std::uint32_t>(id))];
        bucket.insert(bucket.begin(), id);
    }
    return joinBuckets(buckets);
}

} // namespace ts2::sim

namespace ts2::sim {

namespace {

constexpr std::int32_t kMostSlots = 64;

// Brings a stored count into 0 to 64. A value with the top bit set turns negative in the cast and
// becomes 64, just as 65 does, while 0 stays 0. Callers can therefore convert the result to an
// unsigned size without it growing huge.
std::int32_t slotCount(std::uint32_t stored) {
    const auto value = static_cast<std::int32_t>(stored);
    return value < 0 || value > kMostSlots ? kMostSlots : value;
}

const content::WantDefinition* definitionOf(const content::WantDefinitions* definitions, std::uint32_t wantId) {
    if (!definitions) return nullptr;
    const auto it = definitions->definitions.find(wantId);
    return it == definitions->definitions.end() ? nullptr : &it->second;
}

} // namespace

// Each step checks how many numbers exist, so the steps chain: a version 3 want holding only {10}
// becomes {20, score, influence}, with 0 for both when no definition is found. The version field
// is left as it was, so this must run only once per want; a second run would double the first
// number again.
void upgradeSavedWant(swaf::Want& want, const content::WantDefinitions* definitions) {
    if (want.numbers.empty()) return;
    const auto* definition = definitionOf(definitions, want.wantId);
    if (want.version < 4) want.numbers[0] *= 2;
    if (want.version < 6 && want.numbers.size() == 1)
        want.numbers.push_back(static_cast<std::uint32_t>(definition ? definition->score : 0));
    if (want.version < 9 && want.numbers.size() == 2)
        want.numbers.push_back(static_cast<std::uint32_t>(definition ? definition->influence : 0));
}

void upgradeSavedWants(std::vector<swaf::Want>& wants, const content::WantDefinitions* definitions) {
    for (auto& want : wants) upgradeSavedWant(want, definitions);
}

DataValue dataValueFrom(const datatables::Value& value) {
    switch (value.kind) {
    case 0: return DataValue::ofNumber(value.number);
    case 1: return DataValue::ofInteger(value.integer);
    case 2: return DataValue::ofUnsigned(value.unsignedInteger);
    case 3: return DataValue::ofTruth(value.truth);
    case 4: return DataValue::ofText(value.text);
    case 5: {
        auto table = std::make_shared<DataValue::Table>();
        // Keys and values are converted recursively, so tables may nest. When two keys convert to
        // equal values the later entry wins; a table used as a key is always distinct, since each
        // conversion allocates a new one.
        for (const auto& entry : value.entries) (*table)[dataValueFrom(entry.key)] = dataValueFrom(entry.value);
        return DataValue::ofTable(std::move(table));
    }
    // An unknown kind becomes the integer 0 instead of failing the load.
    default: return DataValue::ofInteger(0);
    }
}

std::map<std::int32_t, DataTable> dataTablesFrom(const datatables::DataTables& tables) {
    std::map<std::int32_t, DataTable> out;
    for (const auto& table : tables.tables) {
        // Tables that repeat an id are merged into one entry: the last name stays, and later
        // values replace earlier ones under equal keys.
        auto& entry = out[static_cast<std::int32_t>(table.id)];
        entry.name = table.name;
        for (const auto& pair : table.entries) entry.entries[dataValueFrom(pair.key)] = dataValueFrom(pair.value);
    }
    return out;
}

std::shared_ptr<SavedNeighborhood> makeSavedNeighborhood(const content::LoadedNeighborhood& loaded,
                                                         const DefinitionWords& definitionWords,
                                                         std::vector<nhoodid::NeighborhoodId>& entries,
                                                         const content::WantDefinitions* definitions) {
    auto hood = std::make_shared<SavedNeighborhood>();

    auto ids = std::make_shared<std::map<std::int32_t, nhoodid::NeighborhoodId>>();
    // With duplicate ids the first record is the one kept, since emplace does not overwrite.
    for (const auto& entry : entries) ids->emplace(static_cast<std::int32_t>(entry.id), entry);
    if (loaded.identity) {
        const auto own = static_cast<std::int32_t>(loaded.identity->id);
        hood->ownNeighborhoodId = own;
        // The own record joins the caller's list only if its id was missing. This has to come
        // before the name index is built from that list, or this neighborhood could not be found
        // by name.
        if (ids->emplace(own, *loaded.identity).second) entries.push_back(*loaded.identity);
    }
    // A next id outside 1 to 32767 would not survive as a positive 16-bit neighbor id, so the
    // field is left unset.
    if (loaded.nextNeighborId && *loaded.nextNeighborId >= 1 && *loaded.nextNeighborId <= 32767)
        hood->nextNeighborId = static_cast<std::int16_t>(*loaded.nextNeighborId);

    auto byName = std::make_shared<std::map<std::string, std::vector<std::int32_t>>>();
    for (const auto& entry : entries) {
        const auto number = static_cast<std::int32_t>(entry.id);
        auto [it, fresh] = byName->try_emplace(entry.name);
        auto& list = it->second;
        // An entry of kind 1 takes the front of its name's list and the former first moves to the
        // end: with {5, 7} present, a kind 1 entry 9 gives {9, 7, 5}. Other entries are appended
        // in order.
        if (!fresh && entry.kind == 1 && !list.empty()) {
            const auto oldFirst = list.front();
            list.front() = number;
            list.push_back(oldFirst);
        } else {
            list.push_back(number);
        }
    }
    hood->neighborhoodIds = std::move(ids);
    hood->neighborhoodsByName = std::move(byName);

    for (const auto id : loaded.simIds) {
        // The description is created even when the id has no loaded Sim; it then stays empty,
        // finds no neighbor in the final check and is dropped there.
        auto& description = hood->simDescriptions[id];
        if (const auto it = loaded.sims.find(id); it != loaded.sims.end())
            description = {it->second.guid, it->second.personData, it->second.idList};
    }
    hood->lotNumbers = loaded.lotNumbers;
    hood->describedLots = loaded.lotTypes;
    for (const auto& [lot, value] : loaded.lotWord14) hood->lotValuesA[lot] = static_cast<std::int32_t>(value);
    // Zero values are not stored, so for this map a missing lot and a zero mean the same.
    for (const auto& [lot, value] : loaded.lotWord18)
        if (value != 0) hood->lotValuesB[lot] = static_cast<std::int32_t>(value);
    hood->lotEntries = loaded.lotEntries;
    hood->lotSets = loaded.lotRoomLevels;
    hood->lotTableC = loaded.lotNeighborhoods;

    for (const auto& [lot, summary] : loaded.lotSummaries) {
        auto width = static_cast<std::int32_t>(summary.width);
        auto depth = static_cast<std::int32_t>(summary.depth);
        // An odd difference between the two orientations means the lot lies turned sideways, so
        // its sides change places. A 3 by 2 lot at (10, 20), turned once, covers {10, 20, 12, 23}.
        if ((summary.orientation - summary.creationOrientation) % 2 != 0) std::swap(width, depth);
        const auto x = static_cast<std::int32_t>(summary.x);
        const auto y = static_cast<std::int32_t>(summary.y);
        hood->lotAreas[lot] = {x, y, x + width, y + depth};
    }

    // The family record's words: lot, second and third lot, a value, the funds, value, flags,
    // members, values and the funds last saved. The funds are the record's eighth word, the one
    // the lot save writes, so a saved household's money comes back as it was left.
    for (const auto& [familyId, family] : loaded.families) {
        const auto f = static_cast<std::int32_t>(familyId);
        hood->familyLot[f] = static_cast<std::int32_t>(family.homeLot);
        hood->familySecondLot[f] = static_cast<std::int32_t>(family.currentLot);
        hood->familyThirdLot[f] = static_cast<std::int32_t>(family.vacationLot);
        hood->familyFunds[f] = static_cast<std::int32_t>(family.funds);
        hood->familyValueD[f] = static_cast<std::int32_t>(family.word6);
        hood->familyValueE[f] = static_cast<std::int32_t>(family.lastSavedFunds);
        hood->familyFlags[f] = static_cast<std::int32_t>(family.word9);
        auto& members = hood->familyMembers[f];
        members.assign(family.members.begin(), family.members.end());
    }
    if (loaded.record) {
        hood->neighborhoodRecord = std::make_shared<const ngbh::Neighborhood>(*loaded.record);
        const std::pair<std::uint8_t, const ngbh::InventoryMap*> kinds[] = {{1, &loaded.record->lotInventories},
                                                                            {2, &loaded.record->familyInventories},
                                                                            {3, &loaded.record->neighborInventories}};
        for (const auto& [kind, inventories] : kinds)
            for (const auto& [owner, inventory] : *inventories) hood->inventoryOwners.emplace(kind, owner);
    }
    for (const auto& [neighbor, tables] : loaded.dataTables)
        hood->neighborDataTables[neighbor] = dataTablesFrom(tables);

    for (const auto& [id, sim] : loaded.sims) {
        auto& neighbor = hood->neighbors[id];
        neighbor.guid = sim.guid;
        neighbor.personData = sim.personData;
        if (const auto dna = loaded.dna.find(id); dna != loaded.dna.end()) neighbor.dna = dna->second;
        const std::vector<std::int32_t> relations(sim.idList.begin(), sim.idList.end());
        neighbor.relationIds = hashOrderedIds(relations);
    }
    // The behaviour code reads relationship values as 16-bit words.
    for (const auto& [pair, values] : loaded.relationships) {
        auto& copy = hood->relationships[pair];
        for (const auto value : values) copy.push_back(static_cast<std::int16_t>(value));
    }
    hood->familyTies = loaded.familyTies;

    for (const auto& [id, record] : loaded.wants) {
        SavedNeighborhood::WantSlots slots;
        // Records of version 1 or lower keep the default slot counts, 4 wants and 3 fears.
        if (record.version > 1) {
            slots.wants = slotCount(record.wantSlots);
            slots.fears = slotCount(record.fearSlots);
        }
        // From version 4 on the record holds the last number used, so counting goes on one above
        // it: a stored 6 gives 7. Older records start at 1.
        slots.nextWantId = record.version < 4 ? 1 : static_cast<std::int32_t>(record.thirdSlots) + 1;
        hood->wantSlots[id] = slots;
        if (record.current) {
            auto lifetime = *record.current;
            upgradeSavedWant(lifetime, definitions);
            hood->lifetimeWant[id] = lifetime;
        }
        auto& wants = hood->wants[id];
        // Only as many wants as there are slots are taken, from the front: six saved wants with
        // four slots keep the first four. The fears below follow the same rule.
        wants.assign(record.wants.begin(),
                     record.wants.begin() + std::min<std::size_t>(record.wants.size(), slots.wants));
        upgradeSavedWants(wants, definitions);
        auto& fears = hood->fears[id];
        fears.assign(record.fears.begin(),
                     record.fears.begin() + std::min<std::size_t>(record.fears.size(), slots.fears));
        upgradeSavedWants(fears, definitions);
        auto& history = hood->wantHistory[id];
        history.value = static_cast<std::int32_t>(record.historyWord);
        history.lists = record.history;
        for (auto& [key, list] : history.lists) upgradeSavedWants(list, definitions);
        // For these records the history value is worked out as the largest first number in the
        // history lists. This must follow the upgrade above, which may have doubled those numbers:
        // 50 and 80 from version 3 wants count as 100 and 160, giving 160.
        if (record.version < 2) {
            std::uint32_t largest = 0;
            for (const auto& [key, list] : history.lists)
                for (const auto& want : list) largest = std::max(largest, want.numbers.empty() ? 0u : want.numbers[0]);
            history.value = static_cast<std::int32_t>(largest);
        }
    }

    // The ids are collected first because dropNeighbor erases from the very map being walked,
    // which would invalidate the loop's iterator.
    std::vector<std::int16_t> unusable;
    for (const auto& [id, description] : hood->simDescriptions) {
        const auto neighbor = hood->neighbors.find(id);
        const std::vector<std::uint16_t>* words =
            neighbor == hood->neighbors.end() || !definitionWords ? nullptr : definitionWords(neighbor->second.guid);
        // A Sim stays only if its definition has at least ten words and the tenth is 2 or 17.
        // Without a lookup function no words are found, so every description is dropped.
        if (!words || words->size() < 10 || ((*words)[9] != 2 && (*words)[9] != 17)) unusable.push_back(id);
    }
    for (const auto id : unusable) hood->dropNeighbor(id);
    return hood;
}

} // namespace ts2::sim

namespace ts2::sim {

std::shared_ptr<SavedNeighborhood> makeSavedNeighborhood(const content::LoadedNeighborhood& loaded, CodeSource& code,
                                                         std::vector<nhoodid::NeighborhoodId>& entries,
                                                         const content::WantDefinitions* definitions) {
    // The function holds the code source by reference and returns a pointer into its definition,
    // which is fine because the builder calls it only while running and reads the words at once.
    const DefinitionWords words = [&code](std::uint32_t guid) -> const std::vector<std::uint16_t>* {
        const auto* definition = code.definition(guid);
        return definition ? &definition->type.words : nullptr;
    };
    return makeSavedNeighborhood(loaded, words, entries, definitions);
}

} // namespace ts2::sim
