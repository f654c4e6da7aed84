/*
 * Builds a searchable list of the material override records in the "Materials" catalogs of the
 * installed products and offers them as recolour choices for model parts. The constructor parses
 * and filters the records, and add stores each one in entries while filing its position in byModel
 * and byGuid. The lookups return pointers into entries, so a result holds only while that vector
 * is left unchanged. recoloursFor sits on top of them: it takes candidates by model or GUID,
 * narrows them to the part's subset and folds them into one choice per family.
 */
#include "content/recolour_catalog.hpp"

#include "content/catalog_folders.hpp"
#include "content/leading_number.hpp"
#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "platform/name_key.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <tuple>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

using paths::lowerAscii;
using SeenKey = std::tuple<std::string, std::string, std::string, std::string, std::uint32_t>;

// An unsigned number with automatic base (0x hexadecimal, leading 0 octal); 0 when there is none
// or it does not fit 32 bits; a minus sign negates it modulo 2^32.
std::uint32_t uintOrZero(const std::map<std::string, std::string>& map, const std::string& key) {
    const LeadingInteger n = leadingInteger(propertyset::propertyString(map, key), 0);
    // The range test must come before the cast, which would keep just the low 32 bits: 0x100000001
    // would turn into 1.
    if (!n.hasDigits || n.tooLarge || n.magnitude > 0xFFFFFFFFull) return 0;
    const auto value = static_cast<std::uint32_t>(n.magnitude);
    return n.negative ? static_cast<std::uint32_t>(0u - value) : value;
}

} // namespace

std::string RecolourCatalog::modelKey(std::string_view modelName) {
    std::string key = lowerAscii(modelName);
    // Lower-casing first lets "Chair_CRES" and "chair" share the key "chair". One suffix is cut at
    // most, and the length test keeps a bare "_cres" from becoming an empty key.
    if (key.size() > 5 && key.ends_with("_cres")) key.resize(key.size() - 5);
    return key;
}

RecolourCatalog::RecolourCatalog(const std::vector<InstallProduct>& products) {
    // Shared by all packages, so the first record with a given key wins over repeats in later
    // packages as well as in its own.
    std::set<SeenKey> seen;
    for (const fs::path& file : catalogPackagesOf(products, "Materials")) {
        // The try sits inside the loop so that a failing package doesn't stop the ones after it.
        try {
            dbpf::Package package(file);
            for (const dbpf::IndexEntry& index : package.entries) {
                if (index.key.type != kMaterialOverrideType) continue;
                const auto map = propertyset::textMap(package.read(index));
                Entry e;
                e.modelName = propertyset::propertyString(map, "modelName");
                e.subsetName = propertyset::propertyString(map, "subsetName");
                e.name = propertyset::propertyString(map, "name");
                // Stored lower-cased because materialsOf and recoloursFor compare families with a
                // plain ==.
                e.family = lowerAscii(propertyset::propertyString(map, "family"));
                e.instance = index.key.instance;
                e.materialStateFlags = uintOrZero(map, "materialStateFlags");
                // Either the exact text "true" or a non-zero number marks a default; "True" has no
                // digits and counts as false.
                e.defaultMaterial = propertyset::propertyString(map, "defaultMaterial") == "true" ||
                                    uintOrZero(map, "defaultMaterial") != 0;
                e.objectGUID = uintOrZero(map, "objectGUID");
                // An empty subset name is accepted, while a record without a model, material or
                // family name can't be looked up or grouped.
                if (e.modelName.empty() || e.name.empty() || e.family.empty()) continue;
                // Instance, state flags and the default mark are not part of the key, so a later
                // record that differs only in those is dropped.
                SeenKey key{lowerAscii(e.modelName), lowerAscii(e.subsetName), lowerAscii(e.name), e.family,
                            e.objectGUID};
                if (!seen.insert(std::move(key)).second) continue;
                add(std::move(e));
            }
        } catch (const std::exception& e) {
            log::warnOnce(std::string("recolours: a material catalog that can't be read is left out: ") + e.what(),
                          __FILE__, __LINE__);
        }
    }
}

// The position is taken before the push, so it is the index the entry lands on. The indexes hold
// positions because growing the vector would invalidate pointers. The entry is moved last, after
// both keys have been read from it.
void RecolourCatalog::add(Entry entry) {
    const std::size_t position = entries.size();
    byModel[modelKey(entry.modelName)].push_back(position);
    byGuid[entry.objectGUID].push_back(position);
    entries.push_back(std::move(entry));
}

const RecolourCatalog::Entry* RecolourCatalog::find(std::string_view modelName, std::string_view subsetName,
                                                    std::string_view name) const {
    const auto it = byModel.find(modelKey(modelName));
    if (it == byModel.end()) return nullptr;
    const std::string subset = lowerAscii(subsetName);
    const std::string material = lowerAscii(name);
    for (const std::size_t position : it->second) {
        const Entry& e = entries[position];
        if (lowerAscii(e.subsetName) == subset && lowerAscii(e.name) == material) return &e;
    }
    return nullptr;
}

std::vector<const RecolourCatalog::Entry*> RecolourCatalog::materialsOf(std::string_view modelName,
                                                                        std::string_view family) const {
    std::vector<const Entry*> out;
    const auto it = byModel.find(modelKey(modelName));
    if (it == byModel.end()) return out;
    const std::string wanted = lowerAscii(family);
    for (const std::size_t position : it->second) {
        if (entries[position].family == wanted) out.push_back(&entries[position]);
    }
    return out;
}

std::vector<const RecolourCatalog::Entry*> RecolourCatalog::modelEntries(std::string_view modelName) const {
    std::vector<const Entry*> out;
    const auto it = byModel.find(modelKey(modelName));
    if (it == byModel.end()) return out;
    for (const std::size_t position : it->second) out.push_back(&entries[position]);
    return out;
}

std::vector<const RecolourCatalog::Entry*> RecolourCatalog::entriesOfObject(std::uint32_t guid) const {
    std::vector<const Entry*> out;
    // GUID 0 means no restriction here, so the byGuid list filed under 0 is not consulted.
    if (guid == 0) {
        for (const Entry& e : entries) out.push_back(&e);
        return out;
    }
    const auto it = byGuid.find(guid);
    if (it == byGuid.end()) return out;
    for (const std::size_t position : it->second) out.push_back(&entries[position]);
    return out;
}

std::vector<RecolourCatalog::PartChoices> RecolourCatalog::recoloursFor(const std::vector<ModelPart>& parts) const {
    std::vector<PartChoices> out;
    for (const ModelPart& part : parts) {
        PartChoices record;
        record.subset = lowerAscii(part.subsetName);
        // A model name takes precedence and the GUID is then ignored. A part with neither has
        // every entry as a candidate.
        const auto candidates =
            part.modelName.empty() ? entriesOfObject(part.objectGUID) : modelEntries(part.modelName);
        std::vector<const Entry*> kept;
        for (const Entry* e : candidates) {
            if (lowerAscii(e->subsetName) == record.subset) kept.push_back(e);
        }
        if (kept.empty()) continue;
        // Instance order decides the order of the families and which entry is seen first; the
        // stable sort keeps catalog order among equal instances.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const Entry* a, const Entry* b) { return a->instance < b->instance; });
        for (const Entry* e : kept) {
            const auto same = std::find_if(record.choices.begin(), record.choices.end(),
                                           [&](const Choice& c) { return c.family == e->family; });
            std::size_t index;
            if (same != record.choices.end()) {
                index = static_cast<std::size_t>(same - record.choices.begin());
                // A family shows its first entry without state flags, replacing one with flags.
                if (e->materialStateFlags == 0) {
                    // A Choice carries no state flags, so the entry it shows is looked up again by
                    // its names to learn them.
                    const Entry* shown = find(same->modelName, same->subsetName, same->name);
                    if (shown == nullptr || shown->materialStateFlags != 0) {
                        *same = Choice{e->modelName, e->subsetName, e->name, e->family};
                    }
                }
            } else {
                index = record.choices.size();
                record.choices.push_back(Choice{e->modelName, e->subsetName, e->name, e->family});
            }
            // The last default in instance order wins, and without one the index stays 0. Say
            // instance 5 is family a with flags 2, 7 is family b and default, and 9 is family a
            // without flags, all named differently: a takes index 0, b takes index 1 and becomes
            // the default, then 9 replaces 5 at index 0.
            if (e->defaultMaterial) record.defaultChoice = index;
        }
        out.push_back(std::move(record));
    }
    return out;
}

} // namespace ts2::content
