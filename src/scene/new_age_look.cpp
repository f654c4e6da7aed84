/*
 * Builds a look for a new age out of the current one. newAgeLook() fills the builder's look in
 * steps: properties and copied lists, then faces from the character file, skin parts, hairs,
 * clothes and body layers, and merged() lays the result over a copy of the current look. The order
 * matters, since later steps read the age, hair colour and skin colour written into the look's
 * properties earlier, and the old clothes lists are emptied before new ones are chosen. Hair
 * searches share one memo, so a hair worn in several categories tends to get the same replacement.
 */
#include "scene/new_age_look.hpp"

#include "content/resource_index.hpp"
#include "formats/property_set.hpp"

namespace ts2::scene {

namespace {

constexpr std::string_view kElderHairColor = "00000005-0000-0000-0000-000000000000";
// merged() replaces the hair lists of these categories only, so 128 and 2048, which are not in the
// mask, keep the current look's hairs.
constexpr std::uint32_t kPlainCategories = 0x1779; // 1, 8, 16, 32, 64, 256, 512, 1024, 4096

bool excludesHats(std::uint32_t category) {
    return category == 128 || category == 8 || category == 16 || category == 64 || category == 512 || category == 2048;
}

// A missing list and an empty one both give null, so callers treat them alike. The pointer leads
// into the look's own map and is lost once that list is erased.
const std::vector<dbpf::ResourceKey>* listOf(const MadeLook& look, std::uint32_t key) {
    const auto it = look.lists.find(key);
    return it == look.lists.end() || it->second.empty() ? nullptr : &it->second;
}

// Without a source list the target stays untouched, so a caller that wants the old list gone has
// to erase it first.
void copyList(MadeLook& to, const MadeLook& from, std::uint32_t key) {
    if (const auto* list = listOf(from, key)) to.lists[key] = *list;
}

// Both the properties and the resolved skeleton go, because they were settled for the old age.
void dropSkeleton(MadeLook& look) {
    for (const char* key : {"skeletonkeyidx", "skeltype", "skelgroup", "skelinst"}) look.properties.erase(key);
    look.skeleton.reset();
}

// The lists that can't be worn with the part: a whole body and separates exclude each other.
std::vector<std::uint32_t> conflicting(std::uint32_t category, std::uint32_t part) {
    if (part == 4 || part == 16) return {listKey(category, 8)};
    if (part == 8) return {listKey(category, 4), listKey(category, 16)};
    return {};
}

} // namespace

NewAgeLookBuilder::NewAgeLookBuilder(const MadeLook& current, std::uint32_t newAge,
                                     const std::vector<CatalogPart>& fileParts, const OutfitCatalog& catalog,
                                     std::uint32_t& state)
    : LookBuilder{catalog, state, newAge, {}}, current(current), newAge(newAge), fileParts(fileParts),
      currentKey(lookKey(current.properties)) {}

// Gives no hair if the old one isn't in the catalogue or no search finds a replacement; the caller
// then leaves it out of the list.
std::optional<dbpf::ResourceKey> NewAgeLookBuilder::newAgeHair(const dbpf::ResourceKey& hair, std::uint32_t category) {
    const LookKey& key = currentKey;
    const CatalogPart* part = findPart(catalog, hair);
    if (!part) return std::nullopt;
    PartQuery filter;
    filter.kinds = 1;
    filter.species = key.species;
    filter.age = newAge;
    filter.gender = key.gender;
    if (!isZeroGuid(key.skinColor)) filter.skinTone = key.skinColor;
    const std::string tone = newAge == 16 ? std::string(kElderHairColor) : key.hairColor;
    if (!isZeroGuid(tone)) filter.hairTone = tone;
    filter.category = category;
    filter.family = part->family;
    if (excludesHats(category)) filter.excludedFlags = 2;
    // The memo is keyed by the old hair alone, without the category, so a remembered part is
    // tested against this category's filter first. If it fails, a new search runs and its result
    // overwrites the entry.
    if (const auto memo = hairMemo.find(hair); memo != hairMemo.end())
        if (const CatalogPart* known = findPart(catalog, memo->second); known && known->matches(filter))
            return memo->second;
    const CatalogPart* found = isAllZeros(part->family) ? skinBoundPart(filter) : familyPart(filter);
    if (!found) return std::nullopt;
    hairMemo[hair] = found->key;
    return found->key;
}

// For hairs whose family is all zeros, where a family search would say nothing. It tries parts
// with flag 4, then without that demand, then the skin category, where equal fitness wins over the
// last part of fitness 0. The filter is changed on the way, so it can't be reused afterwards.
const CatalogPart* NewAgeLookBuilder::skinBoundPart(PartQuery& filter) {
    filter.requiredFlags = 4;
    auto found = findParts(catalog.parts, filter, 1);
    if (!found.empty()) return found.front();
    filter.requiredFlags.reset();
    found = findParts(catalog.parts, filter, 1);
    if (!found.empty()) return found.front();
    if (newAge == 64) filter.age = 8;
    filter.category = kSkinCategory;
    const auto all = findParts(catalog.parts, filter);
    for (const auto* p : all)
        if (p->fitness == currentKey.fitness) return p;
    const CatalogPart* last = nullptr;
    for (const auto* p : all)
        if (p->fitness == 0) last = p;
    return last;
}

// Loosens the filter step by step until something matches: the family as asked, age 8 in place of
// 64, any family, the family in any hair tone, and last any family in any tone. The changed age
// and the wider excluded flags stay in force for the later attempts.
const CatalogPart* NewAgeLookBuilder::familyPart(PartQuery& filter) {
    const auto first = [&]() -> const CatalogPart* {
        const auto found = findParts(catalog.parts, filter, 1);
        return found.empty() ? nullptr : found.front();
    };
    if (const auto* p = first()) return p;
    if (newAge == 64) {
        filter.age = 8;
        if (const auto* p = first()) return p;
    }
    const auto family = filter.family;
    // Adds to the flags already excluded: 2 becomes 11, and no exclusion becomes 9.
    filter.excludedFlags = filter.excludedFlags.value_or(0) | 1 | 8;
    filter.family.reset();
    if (const auto* p = first()) return p;
    filter.family = family;
    filter.hairTone.reset();
    if (const auto* p = first()) return p;
    filter.family.reset();
    return first();
}

MadeLook NewAgeLookBuilder::merged() {
    MadeLook r = current;
    dropSkeleton(r);
    for (const auto& [k, v] : look.properties) r.properties[k] = v;
    r.skeleton.reset();
    const LookKey key = lookKey(r.properties);
    // Asked again with the merged properties, because a skin tone known for the old age may not
    // exist for the new one. In that case the default tone is set and the skin lists are rebuilt
    // from nothing.
    if (catalog.hasSkinTone(key.skinColor, key.species, key.age, key.gender)) {
        // Old skin lists go even where the new look has none. With both a whole body (8) and
        // separates (4, 16) present, the separates win, as they come later and erase list 8.
        for (const std::uint32_t part : {8u, 16u, 4u, 1u, 2u, 32u}) {
            const std::uint32_t k = listKey(kSkinCategory, part);
            r.lists.erase(k);
            if (!listOf(look, k)) continue;
            for (const auto c : conflicting(kSkinCategory, part)) r.lists.erase(c);
            copyList(r, look, k);
        }
    } else {
        r.properties["skincolor"] = std::string(kDefaultSkinTone);
        std::erase_if(r.lists, [](const auto& list) { return (list.first >> 16) == kSkinCategory; });
        skinParts(r);
    }
    for (const std::uint32_t c : kCategoryBits) {
        if (c == kSkinCategory || c == kBodyLayerCategory) continue;
        r.lists.erase(listKey(c, 32));
        copyList(r, look, listKey(c, 32));
        // Unlike list 32, list 2 isn't erased first, so the current faces remain where the new
        // look has none.
        copyList(r, look, listKey(c, 2));
    }
    for (const std::uint32_t part : {8u, 16u, 4u, 1u}) {
        const std::uint32_t k = listKey(kBodyLayerCategory, part);
        r.lists.erase(k);
        if (!listOf(look, k)) continue;
        for (const auto c : conflicting(kBodyLayerCategory, part)) r.lists.erase(c);
        copyList(r, look, k);
    }
    for (const std::uint32_t c : kCategoryBits)
        if ((c & kPlainCategories) != 0)
            if (const auto* hairs = listOf(look, listKey(c, 1))) r.lists[listKey(c, 1)] = recolorHairs(*hairs, c, key);
    for (const std::uint32_t c : kCategoryBits) {
        if (c == kSkinCategory || c == kBodyLayerCategory) continue;
        // A category without new clothes keeps its old ones, since the erase comes after the
        // check. Part 8 comes last here, so a whole body wins over separates.
        for (const std::uint32_t part : {4u, 16u, 8u}) {
            const std::uint32_t k = listKey(c, part);
            if (!listOf(look, k)) continue;
            r.lists.erase(k);
            for (const auto other : conflicting(c, part)) r.lists.erase(other);
            copyList(r, look, k);
        }
    }
    return r;
}

std::optional<MadeLook> newAgeLook(const MadeLook& current, std::uint32_t newAge,
                                   const std::vector<CatalogPart>& fileParts, const OutfitCatalog& catalog,
                                   std::uint32_t& state) {
    NewAgeLookBuilder b(current, newAge, fileParts, catalog, state);
    const LookKey& key = b.currentKey;
    if (key.species != 1 || key.age == 32) return std::nullopt;
    MadeLook& look = b.look;
    for (const auto& [k, v] : current.properties)
        if (!isOutfitListKey(k)) look.properties.emplace(k, v);
    if (catalog.hasSkinTone(key.skinColor, key.species, key.age, key.gender)) {
        for (const std::uint32_t part : {8u, 16u, 4u, 1u, 2u, 32u})
            copyList(look, current, listKey(kSkinCategory, part));
    } else {
        look.properties["skincolor"] = std::string(kDefaultSkinTone);
        b.skinParts(look);
    }
    // Hairs (part 1) are left out because they are translated one by one further down.
    for (const std::uint32_t c : kCategoryBits) {
        if (c == kSkinCategory || c == kBodyLayerCategory) continue;
        for (const std::uint32_t part : {32u, 2u, 4u, 16u, 8u}) copyList(look, current, listKey(c, part));
    }
    for (const std::uint32_t part : {8u, 16u, 4u, 1u}) copyList(look, current, listKey(kBodyLayerCategory, part));
    // Set before the skin parts, clothes and body layers are worked out, as lookKey() reads the
    // properties; merged() later carries them into the result.
    look.properties["age"] = std::to_string(newAge);
    if (newAge == 16) look.properties["haircolor"] = std::string(kElderHairColor);
    look.properties["stretch"] = newAge == 4 ? "0.94" : "1";
    dropSkeleton(look);
    std::vector<dbpf::ResourceKey> faces;
    const std::uint32_t gender = propertyset::uintValue(look.properties, "gender");
    // The age must be equal here, not just share a bit. Without a face for the new age the copied
    // faces stay, except at age 64, where no look is made.
    for (const auto& part : fileParts)
        if (part.age == newAge && part.gender == gender) faces.push_back(part.key);
    if (!faces.empty()) {
        for (const std::uint32_t c : kCategoryBits) look.lists[listKey(c, 2)] = faces;
    } else if (newAge == 64) {
        return std::nullopt;
    }
    b.skinParts(look);
    for (const std::uint32_t c : kCategoryBits) {
        if (c == kSkinCategory) continue;
        look.lists.erase(listKey(c, 1));
        if (const auto* hairs = listOf(current, listKey(c, 1)))
            for (const auto& hair : *hairs)
                if (const auto aged = b.newAgeHair(hair, c)) look.lists[listKey(c, 1)].push_back(*aged);
    }
    // Clears the clothes copied from the current look, so that they don't mix with the newly
    // chosen ones.
    for (const std::uint32_t c : kCategoryBits) {
        if (c == kSkinCategory) continue;
        for (const std::uint32_t part : {4u, 8u, 16u}) look.lists.erase(listKey(c, part));
    }
    b.chooseClothes(4, 0);
    b.chooseClothes(-1, 9);
    for (const std::uint32_t part : {1u, 8u}) {
        const LookKey now = lookKey(look.properties);
        const std::uint32_t k = listKey(kBodyLayerCategory, part);
        look.lists.erase(k);
        const auto* layers = listOf(current, k);
        if (!layers) continue;
        for (const auto& layer : *layers) {
            const CatalogPart* p = findPart(catalog, layer);
            if (!p) continue;
            // Ages are bits, and a part can serve several: a layer for 8 and 16 (24) stays at new
            // age 16, since 24 & 16 is 16, but at 4 the result is 0 and a part of the same family
            // is looked for. A layer without such a part is dropped.
            if ((p->age & newAge) != 0) {
                look.lists[k].push_back(layer);
                continue;
            }
            PartQuery filter;
            filter.kinds = part;
            filter.species = now.species;
            filter.age = newAge;
            filter.gender = now.gender;
            if (!isZeroGuid(now.skinColor)) filter.skinTone = now.skinColor;
            if (!isZeroGuid(now.hairColor)) filter.hairTone = now.hairColor;
            filter.category = kBodyLayerCategory;
            filter.family = p->family;
            const auto found = findParts(catalog.parts, filter, 1);
            if (!found.empty()) look.lists[k].push_back(found.front()->key);
        }
    }
    return b.merged();
}

// Returns parts of every age and gender in the file, as newAgeLook() does the choosing; entries of
// other types aren't read.
std::vector<CatalogPart> characterFileParts(const std::filesystem::path& characterFile) {
    content::ResourceIndex index;
    index.addPackage(characterFile);
    std::vector<CatalogPart> out;
    for (const auto* entry : index.allEntries())
        if (entry->key.type == kPartSetType)
            out.push_back(readCatalogPart(entry->key, propertyset::textMap(index.read(*entry))));
    return out;
}

} // namespace ts2::scene
