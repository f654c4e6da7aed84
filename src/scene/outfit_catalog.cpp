/*
 * Turns the property sets of the skin packages and the downloads into CatalogPart records and
 * answers look-ups and filtered queries over them. loadOutfitCatalog reads the resources through
 * one index, puts each into the member for its type, takes product numbers from the packages read
 * one at a time, then sorts each member by catalogOrder. findPart searches by halves, so it needs
 * that sort. Queries compare bit masks and tone keys as plain values, so the texts on both sides
 * go through guidKey first. Package paths and product numbers come from the same walk in
 * skinPackageFiles, which keeps the two lists parallel for the product pass.
 */
#include "scene/outfit_catalog.hpp"

#include "content/catalog_folders.hpp"
#include "content/resource_index.hpp"
#include "diagnostics/log.hpp"
#include "formats/property_set.hpp"

#include "platform/child_named.hpp"
#include "platform/name_key.hpp"
#include "platform/sorted_listing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <unordered_map>

namespace ts2::scene {

namespace {

using Properties = std::map<std::string, std::string>;

// The error-code form makes a path that can't be queried count as no file instead of throwing.
bool isRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error) && !error;
}

std::uint32_t number(const Properties& properties, std::string_view key) {
    return propertyset::uintValue(properties, key);
}

bool has(const Properties& properties, const char* key) { return properties.find(key) != properties.end(); }

// A missing key gives an empty text, which guidKey then turns into the zeros that stand for none.
std::string textOf(const Properties& properties, const char* key) {
    const auto it = properties.find(key);
    return it == properties.end() ? std::string() : it->second;
}

// The member of the catalog that holds a resource type, or null for other types.
std::vector<CatalogPart>* memberOf(OutfitCatalog& catalog, std::uint32_t type) {
    // Both overlay types share one vector, so findPart has to choose its vector by the same split;
    // a type added here needs the same change there.
    switch (type) {
    case kPartSetType: return &catalog.parts;
    case kSkinToneType: return &catalog.skinTones;
    case kHairToneType: return &catalog.hairTones;
    case kMeshOverlaySetType:
    case kTextureOverlaySetType: return &catalog.overlays;
    case kFaceTemplateType: return &catalog.faceTemplates;
    default: return nullptr;
    }
}

bool isOverlayType(std::uint32_t type) { return type == kMeshOverlaySetType || type == kTextureOverlaySetType; }

// A part's tone fits when either tone stands for none or both are equal.
bool toneFits(const std::string& part, const std::string& wanted) {
    // The comparison is of plain text, so both sides must already be in guidKey form: "ABCD" would
    // not fit "abcd".
    return isAllZeros(part) || isAllZeros(wanted) || part == wanted;
}

// Fields that are not set stay unset. A set but empty text becomes 32 zeros, which fits any part
// as a tone, but as a family matches only parts whose family is the same zeros.
PartQuery normalised(const PartQuery& query) {
    PartQuery q = query;
    for (auto* text : {&q.family, &q.skinTone, &q.hairTone})
        if (*text) **text = guidKey(**text);
    return q;
}

// Expects a query from normalised(). Unset fields test nothing. Species, age and gender need one
// shared bit, so a mask set to 0 refuses every part, while category 0 on either side lets the part
// through. `kinds` is not looked at here; findParts tests it.
bool matchesNormalised(const CatalogPart& part, const PartQuery& q) {
    if (q.species && (part.species & *q.species) == 0) return false;
    if (q.age && (part.age & *q.age) == 0) return false;
    if (q.gender && (part.gender & *q.gender) == 0) return false;
    if (q.category && *q.category != 0 && part.category != 0 && (part.category & *q.category) == 0) return false;
    // Required flags must all be there, while one excluded flag is enough to refuse. With part
    // flags 2, a required 6 fails because 2 & 6 is 2, not 6, and an excluded 6 fails because 2 & 6
    // is not 0.
    if (q.requiredFlags && (part.flags & *q.requiredFlags) != *q.requiredFlags) return false;
    if (q.excludedFlags && (part.flags & *q.excludedFlags) != 0) return false;
    if (q.family && part.family != *q.family) return false;
    if (q.skinTone && !toneFits(part.skinTone, *q.skinTone)) return false;
    if (q.hairTone && !toneFits(part.hairTone, *q.hairTone)) return false;
    return true;
}

// What the product index knows of one key from one package.
struct ProductRecord {
    std::uint32_t packageProduct = 0;
    std::uint32_t value = 0;
    // Tells a written product of 0 from a set that has no "product" at all; `value` is 0 in both
    // cases.
    bool present = false;
};

// The products of every part and overlay from the skin packages read one by one: a "product" of
// the newest package that names one wins; without any, the oldest package that holds the part.
void applyProductIndex(const std::vector<std::filesystem::path>& paths, const std::vector<std::uint32_t>& products,
                       OutfitCatalog& catalog) {
    std::unordered_map<dbpf::ResourceKey, std::vector<ProductRecord>> records;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // A fresh index for each package keeps the copies of one key apart, giving a record for
        // each package that holds it.
        content::ResourceIndex index;
        try {
            index.addPackage(paths[i]);
        } catch (const std::exception&) {
            // Skipping keeps `i` in step with `products`. The same path has already been tried,
            // and a failure logged, in loadOutfitCatalog.
            continue;
        }
        for (const auto* entry : index.allEntries()) {
            const std::uint32_t type = entry->key.type;
            if (type != kPartSetType && !isOverlayType(type)) continue;
            try {
                const auto properties = propertyset::textMap(index.read(*entry));
                const bool present = has(properties, "product");
                records[entry->key].push_back({products[i], present ? number(properties, "product") : 0, present});
            } catch (const std::exception&) {}
        }
    }
    for (auto* member : {&catalog.parts, &catalog.overlays})
        for (auto& part : *member) {
            const auto it = records.find(part.key);
            // A part found only outside these packages, such as in the downloads, keeps the
            // product readCatalogPart gave it.
            if (it == records.end()) continue;
            const ProductRecord* newest = nullptr;
            std::uint32_t oldest = 0xFFFFFFFF;
            for (const auto& record : it->second) {
                // Example: packages 1, 3 and 5 hold a part, and only 1 and 3 name a product, 2 and
                // 7. Package 3 is the newest that names one, so the part gets 7. If none did, it
                // would get 1, the oldest package.
                if (record.present && (!newest || record.packageProduct > newest->packageProduct)) newest = &record;
                oldest = std::min(oldest, record.packageProduct);
            }
            part.product = newest ? newest->value : std::min<std::uint32_t>(oldest, 0xFFFF);
        }
}

} // namespace

// The file name is the outer loop, so with products A and B the order is A skins, B skins, A
// jewelry, B jewelry. The product numbers in the result therefore start again at the second file
// name and do not rise all the way through.
std::vector<SkinPackage> skinPackageFiles(const std::vector<content::InstallProduct>& products) {
    std::vector<SkinPackage> out;
    const auto ordered = content::orderedProducts(products);
    for (const char* file : {"Skins.package", "Jewelry.package"}) {
        for (const auto& product : ordered) {
            // The catalog folder is found from the product's first object package, so a product
            // without one has nothing to start from and front() would be invalid.
            if (product.objectPackages.empty()) continue;
            const auto skins = content::resFolderChild(product.objectPackages.front(), "Catalog/Skins");
            // A missing folder is passed on as an empty path, which isRegularFile refuses below.
            const auto path = skins.empty() ? skins : platform::childNamed(skins, paths::nameKeyOf(file));
            if (!isRegularFile(path)) continue;
            out.push_back({path, static_cast<std::uint32_t>(content::productOrder(product) + 1)});
        }
    }
    return out;
}

// Makes the same walk as skinPackageProducts, so index i means the same package in both results as
// long as the files on disk don't change between the calls.
std::vector<std::filesystem::path> skinPackagePaths(const std::vector<content::InstallProduct>& products) {
    std::vector<std::filesystem::path> out;
    for (auto& skin : skinPackageFiles(products)) out.push_back(std::move(skin.path));
    return out;
}

std::vector<std::uint32_t> skinPackageProducts(const std::vector<content::InstallProduct>& products) {
    std::vector<std::uint32_t> out;
    for (const auto& skin : skinPackageFiles(products)) out.push_back(skin.product);
    return out;
}

std::vector<std::filesystem::path> findCatalogBinsPackages(const std::vector<content::InstallProduct>& products) {
    std::vector<std::filesystem::path> out;
    for (const auto& product : content::orderedProducts(products)) {
        if (product.objectPackages.empty()) continue;
        const auto bins = content::resFolderChild(product.objectPackages.front(), "Catalog/Bins");
        if (bins.empty()) continue;
        std::vector<std::filesystem::path> found;
        for (const auto& entry : platform::sortedChildren(bins))
            if (entry.extension() == ".package" && isRegularFile(entry)) found.push_back(entry);
        // Sorted for each product on its own before it is appended; sorting `out` as a whole would
        // lose the release order.
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

// "{AB-12}" becomes "ab12". Short texts are not padded, and the 0 of a "0x" prefix is a digit and
// stays, so "0x12" becomes "012".
std::string guidKey(std::string_view text) {
    std::string out;
    out.reserve(32);
    for (const char c : text) {
        if (c >= '0' && c <= '9') out.push_back(c);
        else if (c >= 'a' && c <= 'f') out.push_back(c);
        else if (c >= 'A' && c <= 'F') out.push_back(static_cast<char>(c - 'A' + 'a'));
    }
    if (out.empty()) out.assign(32, '0');
    return out;
}

bool isAllZeros(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '0'; });
}

// The sort in loadOutfitCatalog and the search in findPart must both use this order. With the type
// first, the mesh and the texture overlays form two separate runs in their shared vector.
bool catalogOrder(const dbpf::ResourceKey& a, const dbpf::ResourceKey& b) {
    if (a.type != b.type) return a.type < b.type;
    if (a.group != b.group) return a.group < b.group;
    if (a.instanceHigh != b.instanceHigh) return a.instanceHigh < b.instanceHigh;
    return a.instance < b.instance;
}

// Gives the low 16 bits of the category and adds 0x1000 for some sets of older versions that have
// category bit 0.
std::uint32_t partCategory(const Properties& properties) {
    const std::uint32_t c = number(properties, "category") & 0xFFFF;
    // A set without a version counts as version 1, so it falls under both version rules below.
    const std::uint32_t v = has(properties, "version") ? number(properties, "version") & 0xFFFF : 1;
    const std::uint32_t p = has(properties, "parts") ? number(properties, "parts") : number(properties, "outfit");
    const std::uint32_t g = number(properties, "gender") & 0xFF;
    if ((c & 1) == 0) return c;
    // g & (g - 1) clears the lowest set bit, so the result is 0 only for a single bit: 2 & 1 is 0,
    // but 3 & 2 is 2.
    const bool oneGender = g != 0 && (g & (g - 1)) == 0;
    // Example: category 1, version 5, parts 2 and gender 1 give 0x1001. With gender 3 the category
    // stays 1, and so it does with parts 1, whose rule ends below version 5.
    if ((v < 5 && p == 1) || (v < 6 && p == 2 && oneGender)) return c | 0x1000;
    return c;
}

CatalogPart readCatalogPart(const dbpf::ResourceKey& key, Properties properties) {
    CatalogPart part;
    part.key = key;
    part.age = number(properties, "age") & 0x7F;
    part.gender = number(properties, "gender") & 0xFF;
    part.species = number(properties, "species") & 0xFF;
    // A species of 0 becomes 1, since a mask without bits would fail every query that asks for a
    // species.
    if (part.species == 0) part.species = 1;
    part.parts = has(properties, "parts") ? number(properties, "parts") : number(properties, "outfit");
    part.flags = number(properties, "flags");
    part.category = partCategory(properties);
    part.fitness = number(properties, "fitness");
    part.subtype = number(properties, "subtype");
    part.layer = number(properties, "layer");
    part.bin = number(properties, "bin");
    // 0xFFFF marks a set that names no product, apart from one that names 0; applyProductIndex may
    // replace it later.
    part.product = has(properties, "product") ? number(properties, "product") : 0xFFFF;
    part.skinTone = guidKey(textOf(properties, "skintone"));
    part.hairTone = guidKey(textOf(properties, "hairtone"));
    part.family = guidKey(textOf(properties, "family"));
    // Older mesh overlays of the everyday category count as made for the whole body.
    if (key.type == kMeshOverlaySetType && (part.category & 1) != 0 &&
        (!has(properties, "version") || (number(properties, "version") & 0xFFFF) < 6))
        part.category |= 0x1000;
    // The move comes last because every read above still needs the map.
    part.properties = std::move(properties);
    return part;
}

// Normalises the query at each call; for many parts findParts does it once.
bool CatalogPart::matches(const PartQuery& query) const { return matchesNormalised(*this, normalised(query)); }

const CatalogPart* OutfitCatalog::find(const dbpf::ResourceKey& key) const { return findPart(*this, key); }

// The GUID is compared with the tone's family, not its skinTone, and has to be equal: zeros are no
// wildcard here. A mask of 0 for species, age or gender gives false.
bool OutfitCatalog::hasSkinTone(std::string_view guid, std::uint32_t species, std::uint32_t age,
                                std::uint32_t gender) const {
    const std::string family = guidKey(guid);
    return std::any_of(skinTones.begin(), skinTones.end(), [&](const CatalogPart& tone) {
        return (tone.species & species) != 0 && (tone.age & age) != 0 && (tone.gender & gender) != 0 &&
               tone.family == family;
    });
}

// Needs the vector sorted by catalogOrder. Keys of other types, such as skin tones, are looked for
// among the parts, where a loaded catalog has none, so they give null.
const CatalogPart* findPart(const OutfitCatalog& catalog, const dbpf::ResourceKey& key) {
    const auto& member = isOverlayType(key.type) ? catalog.overlays : catalog.parts;
    const auto it =
        std::lower_bound(member.begin(), member.end(), key,
                         [](const CatalogPart& part, const dbpf::ResourceKey& k) { return catalogOrder(part.key, k); });
    // lower_bound stops at the first key that is not smaller, which may be a different one, so
    // equality still has to be tested.
    return it != member.end() && it->key == key ? &*it : nullptr;
}

// The result points into `parts` and is valid only as long as that storage. A part with several of
// the wanted kinds is listed once for each: parts 5 with kinds 5 appears in the pass for bit 0 and
// again in the pass for bit 2. Kinds 0 gives an empty result.
std::vector<const CatalogPart*> findParts(std::span<const CatalogPart> parts, const PartQuery& query,
                                          std::size_t limit) {
    const PartQuery q = normalised(query);
    std::vector<const CatalogPart*> out;
    for (std::uint32_t b = 0; b < 14 && out.size() < limit; ++b) {
        const std::uint32_t bit = 1u << b;
        if ((q.kinds & bit) == 0) continue;
        for (const auto& part : parts) {
            if (out.size() >= limit) break;
            if ((part.parts & bit) != 0 && matchesNormalised(part, q)) out.push_back(&part);
        }
    }
    return out;
}

std::vector<const CatalogPart*> filterParts(std::span<const CatalogPart> parts, const PartFilter& filter) {
    const std::optional<std::string> skin = filter.skinTone ? std::optional(guidKey(*filter.skinTone)) : std::nullopt;
    const std::optional<std::string> hair = filter.hairTone ? std::optional(guidKey(*filter.hairTone)) : std::nullopt;
    std::vector<const CatalogPart*> out;
    for (std::uint32_t b = 0; b < 14; ++b) {
        const std::uint32_t bit = 1u << b;
        if ((filter.kinds & bit) == 0) continue;
        for (const auto& part : parts) {
            // Age and gender are always tested, unlike species and category below, so a filter
            // left at its default 0 for either finds nothing.
            if ((part.parts & bit) == 0 || (part.age & filter.age) == 0 || (part.gender & filter.gender) == 0) continue;
            if (filter.species != 0 && (part.species & filter.species) == 0) continue;
            if (filter.category != 0 && part.category != 0 && (part.category & filter.category) == 0) continue;
            // A wanted tone of only zeros is no wildcard here, unlike in findParts: it lets
            // through only the parts that have no tone of their own.
            if (skin && !isAllZeros(part.skinTone) && part.skinTone != *skin) continue;
            if (hair && !isAllZeros(part.hairTone) && part.hairTone != *hair) continue;
            out.push_back(&part);
        }
    }
    return out;
}

OutfitCatalog loadOutfitCatalog(const std::vector<std::filesystem::path>& paths,
                                const std::vector<std::uint32_t>& products) {
    OutfitCatalog catalog;
    content::ResourceIndex index;
    for (const auto& path : paths) {
        try {
            index.addPackage(path);
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("skin catalog: a package that can't be read is left out: {}", e.what()), __FILE__,
                          __LINE__);
        }
    }
    index.attachDownloads();
    // The entries are listed only after the packages and the downloads are all in the index, so
    // one pass covers both.
    for (const auto* entry : index.allEntries()) {
        auto* member = memberOf(catalog, entry->key.type);
        if (!member) continue;
        // Caught for each entry, so a damaged set costs only its own part.
        try {
            member->push_back(readCatalogPart(entry->key, propertyset::textMap(index.read(*entry))));
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("skin catalog: a part that can't be read is left out: {}", e.what()), __FILE__,
                          __LINE__);
        }
    }
    // The two lists are paired by index, so the pass runs only when their lengths agree; otherwise
    // the parts keep the products from their own sets.
    if (paths.size() == products.size()) applyProductIndex(paths, products, catalog);
    // Sorting moves the records, so it has to be done before anyone takes a pointer from find or
    // findParts.
    for (auto* member :
         {&catalog.parts, &catalog.skinTones, &catalog.hairTones, &catalog.overlays, &catalog.faceTemplates})
        std::sort(member->begin(), member->end(),
                  [](const CatalogPart& a, const CatalogPart& b) { return catalogOrder(a.key, b.key); });
    return catalog;
}

} // namespace ts2::scene
