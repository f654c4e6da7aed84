/*
 * Writes the records that exist because of neighbors added on a lot, and updates the
 * neighborhood-wide records that list Sims. addNewSimDescriptions and addNewDnaRecords append
 * resources and skip keys already present, so a repeated call adds nothing twice. The update
 * functions take one existing record, read it, change it in memory and replace its bytes only on
 * success; a record that does not read in the expected form is left untouched. Where a leftOut set
 * is passed, ids in it are kept from being added to the record.
 */
#include "sim/save/lot_save_neighborhood.hpp"

#include "content/unpacked_bytes.hpp"
#include "formats/dna_index.hpp"
#include "formats/family_ties.hpp"
#include "formats/sim_description.hpp"
#include "sim/save/saved_neighborhood.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>

namespace ts2::sim {
namespace {

// Both the genes that can be written and the order in which they are written; it is not ascending,
// so sorting it would change the output.
constexpr std::array<std::uint32_t, 5> kDnaKeys = {6, 2, 1, 3, 5};
// Offset that marks the second text of a gene. Name 268435462 is 0x10000006, the second text of
// gene 6.
constexpr std::uint32_t kSecondText = 0x10000000;

bool hasKey(const dbpf::PackageImage& image, const dbpf::ResourceKey& key) {
    return std::any_of(image.resources.begin(), image.resources.end(),
                       [&](const auto& resource) { return resource.key == key; });
}

void replace(dbpf::PackageImage::Resource& record, std::vector<std::byte> bytes) {
    record = dbpf::PackageImage::Resource(record.key, std::move(bytes));
}

// Drops ties that point at a left-out Sim, so the list does not name a neighbor without a
// description.
std::vector<famt::Tie> tiesWithout(const std::vector<famt::Tie>& ties, const std::set<std::int16_t>& leftOut) {
    std::vector<famt::Tie> out;
    for (const auto& tie : ties)
        if (!leftOut.contains(tie.otherSim)) out.push_back(tie);
    return out;
}

} // namespace

// Appends a description holding the person data and GUID of each added neighbor that has a saved
// record. Must run before the resources are walked if live values and relationship ids are to be
// filled in.
std::int32_t addNewSimDescriptions(dbpf::PackageImage& neighborhood, const World& world) {
    std::int32_t added = 0;
    for (const std::int16_t id : world.newNeighbors) {
        const auto* entry = world.savedNeighborRecord(id);
        const dbpf::ResourceKey key{sdsc::kType, 0xFFFFFFFF, static_cast<std::uint32_t>(std::uint16_t(id)), 0};
        if (entry == nullptr || hasKey(neighborhood, key)) continue;
        ngbh::NeighborRecord record;
        const auto* personData = world.readNeighborPersonData(id);
        // Stops at the shorter of the two lengths; entries beyond the World's data keep what a new
        // record starts with.
        for (std::size_t i = 0; i < ngbh::kPersonDataCount && personData && i < personData->size(); ++i)
            record.personData[i] = (*personData)[i];
        record.guid = entry->guid;
        appendResource(neighborhood, key, ngbh::writeNeighbor(record));
        ++added;
    }
    return added;
}

// Collects the two texts of a gene under one number, then writes them in kDnaKeys order. One name
// that is not a plain number or not a known gene rejects the whole set rather than dropping part
// of it.
std::optional<propertyset::PropertySet> dnaPropertySet(const std::map<std::string, std::string>& dna) {
    std::map<std::uint32_t, std::pair<std::string, std::string>> genes;
    for (const auto& [name, text] : dna) {
        std::uint32_t number = 0;
        const auto* end = name.data() + name.size();
        // The whole name must be digits. A number too large for 32 bits leaves number at 0, which
        // is no known gene, so it is rejected below.
        if (name.empty() || std::from_chars(name.data(), end, number).ptr != end) return std::nullopt;
        const bool second = number >= kSecondText;
        const std::uint32_t gene = second ? number - kSecondText : number;
        if (std::find(kDnaKeys.begin(), kDnaKeys.end(), gene) == kDnaKeys.end()) return std::nullopt;
        (second ? genes[gene].second : genes[gene].first) = text;
    }
    propertyset::PropertySet set;
    for (const std::uint32_t gene : kDnaKeys) {
        const auto it = genes.find(gene);
        if (it == genes.end()) continue;
        // Both texts are written as soon as one is present; the absent one becomes an empty
        // string.
        set.entries.push_back({propertyset::kAnyString, std::to_string(gene), 0, it->second.first, {}});
        set.entries.push_back({propertyset::kAnyString, std::to_string(gene + kSecondText), 0, it->second.second, {}});
    }
    return set;
}

// Works in two steps, first appending the DNA records and then entering their instances in the DNA
// index. The result counts the records, whether or not an index was there to update.
std::int32_t addNewDnaRecords(dbpf::PackageImage& neighborhood, const World& world) {
    std::vector<std::uint32_t> remembered;
    for (const std::int16_t id : world.newNeighbors) {
        const auto* entry = world.savedNeighborRecord(id);
        const dbpf::ResourceKey key{kDnaType, 0xFFFFFFFF, static_cast<std::uint32_t>(std::uint16_t(id)), 0};
        if (entry == nullptr || entry->dna.empty() || hasKey(neighborhood, key)) continue;
        const auto set = dnaPropertySet(entry->dna);
        if (!set) continue;
        appendResource(neighborhood, key, propertyset::writeXml(*set));
        remembered.push_back(key.instance);
    }
    if (remembered.empty()) return 0;
    for (auto& resource : neighborhood.resources) {
        if (resource.key.type != ngbh::kDnaIndexType) continue;
        if (auto index = ngbh::readDnaIndex(unpackedBytes(resource))) {
            for (const std::uint32_t id : remembered) {
                // The index must be ascending for this search. Adding 5 to 3, 9 gives 3, 5, 9, and
                // an id already listed is not repeated.
                const auto at = std::lower_bound(index->begin(), index->end(), id);
                if (at == index->end() || *at != id) index->insert(at, id);
            }
            replace(resource, ngbh::writeDnaIndex(*index));
        }
        break;
    }
    return static_cast<std::int32_t>(remembered.size());
}

// Replaces the ties of Sims already in the record, then inserts Sims known only to the World. A
// Sim the World has no ties for keeps its stored list. Returns true only if the record was
// rewritten.
bool updateFamilyTies(dbpf::PackageImage::Resource& record, const World& world, const std::set<std::int16_t>& leftOut) {
    if (!world.savedNeighborhood) return false;
    famt::FamilyTies ties;
    try {
        ties = famt::readFamilyTies(unpackedBytes(record));
    } catch (const std::runtime_error&) {
        return false;
    }
    if (ties.version != 1 || ties.bytesLeft != 0) return false;
    const auto& saved = world.savedNeighborhood->familyTies;
    bool changed = false;
    std::set<std::int16_t> present;
    for (auto& sim : ties.sims) {
        present.insert(sim.simId);
        const auto it = saved.find(sim.simId);
        if (it == saved.end()) continue;
        auto wanted = tiesWithout(it->second, leftOut);
        if (wanted != sim.ties) {
            sim.ties = std::move(wanted);
            changed = true;
        }
    }
    for (const auto& [id, list] : saved) {
        // Sims handled in the first loop are skipped, and so are left-out ones. A list that
        // becomes empty after filtering adds no entry.
        if (present.contains(id) || leftOut.contains(id)) continue;
        auto wanted = tiesWithout(list, leftOut);
        if (wanted.empty()) continue;
        // A copy: compilers before C++20's rule change can't capture a structured binding.
        const std::int16_t simId = id;
        // Inserts before the first larger id to keep the ascending order: 5 goes between 2 and 7.
        const auto at =
            std::find_if(ties.sims.begin(), ties.sims.end(), [simId](const auto& s) { return s.simId >= simId; });
        ties.sims.insert(at, famt::SimTies{id, 1, std::move(wanted)});
        changed = true;
    }
    if (changed) replace(record, famt::writeFamilyTies(ties));
    return changed;
}

// Finds or creates the owner's entry and copies just the two token lists, so an existing entry
// keeps its other fields. The list must already be sorted by signed id, or the search can miss the
// owner and insert a second entry.
void setOwnerInventory(ngbh::InventoryList& list, std::int16_t owner, const Inventory& tokens) {
    auto at = std::lower_bound(list.begin(), list.end(), owner, [](const auto& entry, std::int16_t id) {
        return static_cast<std::int16_t>(entry.first) < id;
    });
    if (at == list.end() || static_cast<std::int16_t>(at->first) != owner) {
        Inventory fresh;
        fresh.listsVersion = 190;
        at = list.insert(at, {owner, std::move(fresh)});
    }
    at->second.firstTokens = tokens.firstTokens;
    at->second.secondTokens = tokens.secondTokens;
}

// Routes inventories by owner kind: 0 is the neighborhood's own, 1 a lot, 2 a family, and the rest
// go to neighbors, except 4, which is not written. Returns how many were set; the record is
// rewritten if there was at least one, even with equal contents.
std::int32_t updateNeighborhoodInventories(dbpf::PackageImage::Resource& record, const World& world,
                                           const std::set<std::int16_t>& leftOut) {
    auto hood = ngbh::readExactNeighborhood(unpackedBytes(record));
    if (!hood) return 0;
    std::int32_t count = 0;
    for (const auto& [owner, inventory] : world.inventories) {
        const auto [kind, id] = owner;
        if (kind == 0) {
            hood->inventory.firstTokens = inventory.firstTokens;
            hood->inventory.secondTokens = inventory.secondTokens;
            ++count;
            continue;
        }
        // Owner ids are stored in 16 signed bits, so anything outside 1 to 32767 is skipped
        // instead of being cut down to another owner's id.
        if (kind == 4 || id < 1 || id > 32767) continue;
        if (kind == 3 && leftOut.contains(static_cast<std::int16_t>(id))) continue;
        auto& list = kind == 1 ? hood->lotInventories : kind == 2 ? hood->familyInventories : hood->neighborInventories;
        setOwnerInventory(list, static_cast<std::int16_t>(id), inventory);
        ++count;
    }
    if (count > 0) replace(record, ngbh::writeNeighborhood(*hood));
    return count;
}

// Compares as unsigned 16-bit values, the stored width. False means the record was unreadable or
// already up to date.
bool updateNextNeighborId(dbpf::PackageImage::Resource& record, const World& world) {
    const auto stored = ngbh::readNextNeighborId(unpackedBytes(record));
    if (!stored || *stored == static_cast<std::uint16_t>(world.nextNeighborId)) return false;
    replace(record, ngbh::writeNextNeighborId(static_cast<std::uint16_t>(world.nextNeighborId)));
    return true;
}

} // namespace ts2::sim
