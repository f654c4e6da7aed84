/*
 * Turns flat text properties into a look and edits that look against the outfit catalog: skin
 * parts, clothes, hairs and outfit templates. Lists are keyed by listKey, category in the high 16
 * bits and part in the low 16, so 0x10004 is part 4 of category 1. LookBuilder's steps share one
 * look and a generator state held by reference, so the number and order of draws decide what is
 * chosen. Candidates are filtered by the look's gender and colours, so those properties must be
 * set before a step runs. The template and hair edits at the end leave that shared state alone.
 */
#include "scene/made_looks.hpp"

#include "formats/property_set.hpp"

#include <algorithm>

namespace ts2::scene {

namespace {

std::uint32_t number(const PropertyMap& properties, const std::string& key) {
    return propertyset::uintValue(properties, key);
}

std::string textOf(const PropertyMap& properties, const std::string& key) {
    return propertyset::propertyString(properties, key);
}

bool nonEmpty(const MadeLook& look, std::uint32_t key) {
    const auto it = look.lists.find(key);
    return it != look.lists.end() && !it->second.empty();
}

// The pointer goes into the look's own map and is good only until that entry is erased. A list
// that exists but is empty is not null here, unlike nonEmpty, which treats both alike.
const std::vector<dbpf::ResourceKey>* listOf(const MadeLook& look, std::uint32_t key) {
    const auto it = look.lists.find(key);
    return it == look.lists.end() ? nullptr : &it->second;
}

// Categories whose everyday hairs must not be hats or the like.
bool excludesHats(std::uint32_t category) {
    switch (category) {
    case 128:
    case 8:
    case 16:
    case 64:
    case 512:
    case 2048: return true;
    default: return false;
    }
}

} // namespace

bool isOutfitListKey(std::string_view name) {
    return name.starts_with("listcnt") || name.starts_with("lk") || name.starts_with("ls") || name.starts_with("le");
}

// List n has its key under "lk" n, its size under "ls" n and its entries under "le" n_i, each
// entry an index into references. With listcnt 1, lk0 65540, ls0 1 and le0_0 2, references[2]
// lands in list 0x10004. Where "listcntStd" exists, the names with the extra s are read instead.
// Two lists with the same key are joined.
MadeLook readOutfitLists(const PropertyMap& properties, std::span<const dbpf::ResourceKey> references) {
    MadeLook look;
    for (const auto& [key, value] : properties)
        if (!isOutfitListKey(key)) look.properties.emplace(key, value);
    const bool standard = properties.contains("listcntStd");
    const std::string count = standard ? "listcntStd" : "listcnt";
    const std::string keyPrefix = standard ? "lks" : "lk";
    const std::string sizePrefix = standard ? "lss" : "ls";
    const std::string entryPrefix = standard ? "les" : "le";
    // Each entry needs a property of its own, so the property count bounds the work whatever sizes
    // the text claims. With 10 properties, an ls0 of 4000 reads 10 entries and leaves 0 for the
    // lists after it.
    std::uint64_t budget = std::min<std::uint64_t>(properties.size(), 0xFFFFFFFFu);
    const std::uint64_t lists = std::min<std::uint64_t>(number(properties, count), budget);
    for (std::uint64_t n = 0; n < lists; ++n) {
        const std::string suffix = std::to_string(n);
        const std::uint32_t key = number(properties, keyPrefix + suffix);
        const std::uint64_t entries = std::min<std::uint64_t>(number(properties, sizePrefix + suffix), budget);
        budget -= entries;
        auto& list = look.lists[key];
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::uint32_t index = number(properties, entryPrefix + suffix + "_" + std::to_string(i));
            // An index past the references is dropped, so a list can end up shorter than its
            // stated size, or empty.
            if (index < references.size()) list.push_back(references[index]);
        }
    }
    if (properties.contains("skeletonkeyidx")) {
        const std::uint32_t index = number(properties, "skeletonkeyidx");
        if (index < references.size()) look.skeleton = references[index];
    }
    return look;
}

// Works category by category: 0x10008 goes when 0x10004 or 0x10010 has entries. An empty top or
// bottom list does not count, and neither is erased here, so the visiting order has no effect.
MadeLook dropShadowedBodies(MadeLook look) {
    for (auto it = look.lists.begin(); it != look.lists.end();) {
        const std::uint32_t category = it->first & 0xFFFF0000u;
        if ((it->first & 0xFFFF) == 8 && (nonEmpty(look, category | 4) || nonEmpty(look, category | 16)))
            it = look.lists.erase(it);
        else ++it;
    }
    return look;
}

LookKey lookKey(const PropertyMap& properties) {
    LookKey key;
    key.species = number(properties, "species");
    // A missing species reads as 0 and becomes 1; the other numbers stay 0 when missing.
    if (key.species == 0) key.species = 1;
    key.age = number(properties, "age");
    key.gender = number(properties, "gender");
    key.fitness = number(properties, "fitness");
    key.skinColor = textOf(properties, "skincolor");
    key.hairColor = textOf(properties, "haircolor");
    return key;
}

std::uint32_t validParts(const MadeLook& look) {
    if (!look.properties.contains("validparts")) return 0xFFFF;
    const std::uint32_t value = number(look.properties, "validparts");
    return value == 255 ? 0xFFFF : value;
}

bool isZeroGuid(std::string_view text) { return isAllZeros(guidKey(text)); }
bool sameGuid(std::string_view a, std::string_view b) { return guidKey(a) == guidKey(b); }

// The product is kept in 64 bits. The low 32 become the next state, and the draw is bits 16 to 47,
// so its upper half comes from the part the state drops. From state 1, t is 1103527590 and the
// draw 16838.
std::uint32_t randomDraw(std::uint32_t& state) {
    const std::uint64_t t = std::uint64_t{state} * 1103515245u + 12345u;
    state = static_cast<std::uint32_t>(t);
    return static_cast<std::uint32_t>(t >> 16);
}

// Scales the draw by n and keeps the high 32 bits, which stays below n without a division: a draw
// of 0x80000000 with n 5 gives 2.
std::uint32_t randomBelow(std::uint32_t& state, std::uint32_t n) {
    if (n == 0) return 0;
    return static_cast<std::uint32_t>((std::uint64_t{randomDraw(state)} * n) >> 32);
}

// Gives 0 to 99, so a test for more than 50 passes on 51 to 99, which is 49 of the 100 values.
std::uint32_t randomPercent(std::uint32_t& state) {
    return static_cast<std::uint32_t>((std::uint64_t{randomDraw(state)} * 100) >> 32);
}

// -1 has to be handled apart: as a mask it has every bit set and would refuse parts whose flags
// are 0. With need 4 and avoid 0, flags 5 pass; with need -1 and avoid 9, flags 1 fail.
bool flagsPass(std::uint32_t flags, std::int32_t need, std::uint32_t avoid) {
    if (need == -1 || need == 0) return (flags & avoid) == 0;
    return (flags & static_cast<std::uint32_t>(need)) != 0 && (flags & avoid) == 0;
}

// An empty list gives null and leaves the state where it was, while a list of one still takes a
// step. Catalog contents therefore shift the draws that follow.
const CatalogPart* LookBuilder::pickRandom(const std::vector<const CatalogPart*>& parts) {
    if (parts.empty()) return nullptr;
    return parts[randomBelow(state, static_cast<std::uint32_t>(parts.size()))];
}

// Draws nothing, so it can be run again whenever colour or fitness changes. It reads target's
// properties rather than the builder's look, and it maps age 64 to 8 itself because the properties
// keep 64.
void LookBuilder::skinParts(MadeLook& target) {
    const LookKey key = lookKey(target.properties);
    PartFilter filter;
    filter.age = key.age == 64 ? 8 : key.age;
    filter.gender = key.gender;
    filter.species = key.species;
    filter.category = kSkinCategory;
    filter.skinTone = key.skinColor;
    filter.hairTone = key.hairColor;
    for (const std::uint32_t part : {2u, 1u, 4u, 16u, 8u}) {
        target.lists.erase(listKey(kSkinCategory, part));
        filter.kinds = part;
        const auto candidates = filterParts(catalog.parts, filter);
        const CatalogPart* pick = nullptr;
        for (const auto* c : candidates)
            if (c->fitness == key.fitness) {
                pick = c;
                break;
            }
        // The first part of the same fitness wins. Failing that, this loop runs on to the last
        // part of fitness 0, and after that the first candidate is taken. A part with no
        // candidates is left without a list.
        if (!pick)
            for (const auto* c : candidates)
                if (c->fitness == 0) pick = c;
        if (!pick && !candidates.empty()) pick = candidates.front();
        if (pick) target.lists[listKey(kSkinCategory, part)] = {pick->key};
    }
}

// The age is the builder's own, while gender, species and colours are read afresh from the look,
// so a change of colour counts from the next call on.
std::vector<const CatalogPart*> LookBuilder::clothesCandidates(std::uint32_t part, std::uint32_t category,
                                                               std::int32_t need, std::uint32_t avoid) {
    const LookKey key = lookKey(look.properties);
    PartFilter filter;
    filter.age = age;
    filter.gender = key.gender;
    filter.species = key.species;
    filter.kinds = part;
    filter.category = category;
    filter.skinTone = key.skinColor;
    filter.hairTone = key.hairColor;
    auto candidates = filterParts(catalog.parts, filter);
    std::erase_if(candidates, [&](const CatalogPart* c) { return !flagsPass(c->flags, need, avoid); });
    return candidates;
}

// Candidates must not be empty, since one is indexed without a check. The new part is appended, so
// part has to be among the cleared ones if the list is to hold just this one.
void LookBuilder::putOnRandom(std::uint32_t category, std::uint32_t part,
                              const std::vector<const CatalogPart*>& candidates,
                              std::initializer_list<std::uint32_t> clear) {
    for (const std::uint32_t q : clear) look.lists.erase(listKey(category, q));
    const auto index = randomBelow(state, static_cast<std::uint32_t>(candidates.size()));
    look.lists[listKey(category, part)].push_back(candidates[index]->key);
}

// A category for which nothing is found keeps what it wore before. That lets a strict pass go
// first and a wider one after it, with the first showing through where the second finds nothing.
void LookBuilder::chooseClothes(std::int32_t need, std::uint32_t avoid) {
    for (const std::uint32_t c : kCategoryBits) {
        if (c == kSkinCategory || c == 1024 || c == kBodyLayerCategory) continue;
        // This draw is taken for each category visited, even if there turns out to be no
        // whole-body part. Moving it would change the later choices made from the same state.
        if (randomPercent(state) > 50) {
            const auto whole = clothesCandidates(8, c, need, avoid);
            if (!whole.empty()) {
                putOnRandom(c, 8, whole, {8, 16, 4});
                continue;
            }
        }
        const auto tops = clothesCandidates(4, c, need, avoid);
        if (!tops.empty()) putOnRandom(c, 4, tops, {8, 4});
        const auto bottoms = clothesCandidates(16, c, need, avoid);
        if (!bottoms.empty()) {
            putOnRandom(c, 16, bottoms, {8, 16});
        } else {
            // With no bottom to be had, a whole-body part replaces the top just chosen. If there
            // is none either, the top stays on alone.
            const auto whole = clothesCandidates(8, c, need, avoid);
            if (!whole.empty()) putOnRandom(c, 8, whole, {8, 16, 4});
        }
    }
}

// Returns one hair for each hair given, in the same order. A hair is passed through as it is when
// the catalog lacks it, when it has no tone, or when its tone is the target or 00000006.
std::vector<dbpf::ResourceKey> LookBuilder::recolorHairs(const std::vector<dbpf::ResourceKey>& hairs,
                                                         std::uint32_t category, const LookKey& key) {
    const std::string target = guidKey(isZeroGuid(key.hairColor) ? kDefaultSkinTone : key.hairColor);
    const std::string custom = guidKey("00000006-0000-0000-0000-000000000000");
    std::vector<dbpf::ResourceKey> out;
    for (const auto& h : hairs) {
        const CatalogPart* part = findPart(catalog, h);
        if (!part || isAllZeros(part->hairTone) || part->hairTone == target || part->hairTone == custom) {
            out.push_back(h);
            continue;
        }
        PartQuery query;
        query.kinds = 1;
        query.species = key.species;
        query.age = key.age;
        query.gender = key.gender;
        if (!isZeroGuid(key.skinColor)) query.skinTone = key.skinColor;
        query.hairTone = target;
        query.category = category;
        query.family = part->family;
        query.requiredFlags = part->flags;
        if (excludesHats(category)) query.excludedFlags = 2;
        auto found = findParts(catalog.parts, query, 1);
        // The second try gives up the flags but keeps family, colour and the hat exclusion. If
        // that fails too, the old hair stays in its old colour.
        if (found.empty()) {
            query.requiredFlags.reset();
            found = findParts(catalog.parts, query, 1);
        }
        out.push_back(found.empty() ? h : found.front()->key);
    }
    return out;
}

// The seed is a copy, so the same seed and templates give the same pick and the caller's state
// does not move. A template's age or gender of 0 fits everyone. The result points into templates
// and lasts no longer than they do.
const MadeLook* pickOutfitTemplate(const std::vector<MadeLook>& templates, std::uint32_t age, std::uint32_t gender,
                                   std::uint32_t seed) {
    std::vector<const MadeLook*> candidates;
    for (const auto& look : templates) {
        const std::uint32_t a = number(look.properties, "age"), g = number(look.properties, "gender");
        if ((a == 0 || (a & age) != 0) && (g == 0 || (g & gender) != 0)) candidates.push_back(&look);
    }
    if (candidates.empty()) return nullptr;
    if (candidates.size() == 1) return candidates.front();
    return candidates[randomBelow(seed, static_cast<std::uint32_t>(candidates.size()))];
}

// Each bit of validParts lets one group through, and a property the outfit lacks leaves target's
// value alone. Bits in handled are those the caller deals with itself; they only silence the note.
void applyOutfitTemplate(MadeLook& target, const MadeLook& outfit, std::vector<std::string>& notes,
                         std::uint32_t handled) {
    const std::uint32_t v = validParts(outfit);
    const auto copy = [&](const char* key) {
        if (const auto it = outfit.properties.find(key); it != outfit.properties.end())
            target.properties[key] = it->second;
    };
    if (v & 0x80) {
        copy("age");
        copy("stretch");
    }
    if (v & 0x100) copy("gender");
    if (v & 0x40) copy("fitness");
    if ((v & 0x1F & ~handled) != 0) notes.emplace_back("an outfit's skin, hair or face isn't put on yet");
    // Here target's lists are erased even if the outfit has nothing to put in their place, unlike
    // the clothes below.
    if (v & 0x400)
        for (const std::uint32_t part : {8u, 16u, 4u, 1u}) {
            const std::uint32_t key = listKey(kBodyLayerCategory, part);
            target.lists.erase(key);
            if (nonEmpty(outfit, key)) target.lists[key] = *listOf(outfit, key);
        }
    if (v & 0x20)
        for (const std::uint32_t part : {4u, 16u, 8u})
            for (const std::uint32_t c : kCategoryBits) {
                if (c == kSkinCategory || c == kBodyLayerCategory) continue;
                const std::uint32_t key = listKey(c, part);
                if (!nonEmpty(outfit, key)) continue;
                target.lists.erase(listKey(c, 8));
                if (part == 8) {
                    target.lists.erase(listKey(c, 4));
                    target.lists.erase(listKey(c, 16));
                }
                target.lists[key] = *listOf(outfit, key);
            }
}

std::vector<std::string> wearOutfitTemplate(MadeLook& target, const MadeLook& outfit) {
    std::vector<std::string> notes;
    applyOutfitTemplate(target, outfit, notes, 0);
    return notes;
}

HairKey hairKey(const PropertyMap& properties) {
    HairKey key;
    key.age = number(properties, "age");
    // Everything but 1, a missing gender included, counts as 2, whereas lookKey keeps the number
    // as it is.
    key.gender = number(properties, "gender") == 1 ? 1 : 2;
    key.skinColor = textOf(properties, "skincolor");
    return key;
}

// Slot i belongs to kCategoryBits[i], the order setHairColor reads them back in. The last entry of
// a list is the one taken.
CategoryHairs wornHairs(const MadeLook& look) {
    CategoryHairs hairs;
    for (std::size_t i = 0; i < kCategoryBits.size(); ++i)
        if (const auto* list = listOf(look, listKey(kCategoryBits[i], 1)); list && !list->empty())
            hairs[i] = list->back();
    return hairs;
}

// Passes 00000001 to 00000005 with zeros in all other places, so
// 00000003-0000-0000-0000-000000000000 passes and 00000006 does not. The length is tested first
// because key[7] is read next.
bool isStandardHairColor(std::string_view text) {
    const std::string key = guidKey(text);
    if (key.size() != 32 || key[7] < '1' || key[7] > '5') return false;
    for (std::size_t i = 0; i < 32; ++i)
        if (i != 7 && key[i] != '0') return false;
    return true;
}

// A zero skin or hair colour leaves that filter unset instead of searching for the zero tone.
std::vector<const CatalogPart*> hairsOfColor(const OutfitCatalog& catalog, const HairKey& key, std::uint32_t category,
                                             std::string_view colour) {
    PartFilter filter;
    filter.age = key.age;
    filter.gender = key.gender;
    filter.species = 1;
    filter.kinds = 1;
    filter.category = category;
    if (!isZeroGuid(key.skinColor)) filter.skinTone = key.skinColor;
    if (!isZeroGuid(colour)) filter.hairTone = std::string(colour);
    return filterParts(catalog.parts, filter);
}

// Falls back in steps: the hair itself, its family in the wanted colour, another hair in that
// colour, then the catalog's other tones. Nothing is returned when the hair is not in the catalog
// or every step fails.
std::optional<dbpf::ResourceKey> hairForCategory(const OutfitCatalog& catalog, const PropertyMap& properties,
                                                 const dbpf::ResourceKey& hair, std::uint32_t category,
                                                 std::string_view colour, bool keepCustom) {
    const HairKey key = hairKey(properties);
    const CatalogPart* part = findPart(catalog, hair);
    if (!part) return std::nullopt;
    const std::string wanted = guidKey(colour);
    const bool fits = (part->age & key.age) != 0 && (part->gender & key.gender) != 0 &&
                      (isAllZeros(part->skinTone) || part->skinTone == guidKey(key.skinColor)) &&
                      (part->category == 0 || (part->category & category) != 0);
    if (fits) {
        if (isAllZeros(part->hairTone) || part->hairTone == wanted) return part->key;
        if (keepCustom && !isStandardHairColor(part->hairTone)) return part->key;
    }
    const std::string& family = part->family;
    const auto found = hairsOfColor(catalog, key, category, colour);
    // Parts with flag 1 are passed over at first. Only when the family has no other part in this
    // colour is one of them taken, searching from the end.
    for (const auto* c : found)
        if (c->family == family && (c->flags & 1) == 0) return c->key;
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        if ((*it)->family == family) return (*it)->key;
    const CatalogPart* lastShown = nullptr;
    for (const auto* c : found) {
        if (c->flags & 1) continue;
        if (c->hairTone == wanted) return c->key;
        lastShown = c;
    }
    if (lastShown) return lastShown->key;
    // The family in another tone ends the search at once, flag 1 or not. Otherwise the last
    // unflagged hair met over all fitting tones is used.
    const CatalogPart* lastSeen = nullptr;
    for (const auto& tone : catalog.hairTones) {
        if ((tone.age & key.age) == 0 || (tone.gender & key.gender) == 0) continue;
        for (const auto* c : hairsOfColor(catalog, key, category, tone.family)) {
            if (c->family == family) return c->key;
            if ((c->flags & 1) == 0) lastSeen = c;
        }
    }
    if (lastSeen) return lastSeen->key;
    return std::nullopt;
}

// Works from the hairs passed in, not from those the look now wears, so trying several colours in
// a row does not drift. The colour must not be a view of the look's own haircolor text, which is
// replaced first.
void setHairColor(MadeLook& look, const OutfitCatalog& catalog, const CategoryHairs& hairs, std::string_view colour) {
    look.properties["haircolor"] = std::string(colour);
    for (std::size_t i = 0; i < kCategoryBits.size(); ++i) {
        const std::uint32_t c = kCategoryBits[i];
        // The catalog check has to come first: hairForCategory also returns nothing for an unknown
        // hair, and the list would then be erased instead of left as it is.
        if (!hairs[i] || c == kSkinCategory || c == kBodyLayerCategory || !findPart(catalog, *hairs[i])) continue;
        const auto r = hairForCategory(catalog, look.properties, *hairs[i], c, colour, true);
        if (r) look.lists[listKey(c, 1)] = {*r};
        else look.lists.erase(listKey(c, 1));
    }
}

} // namespace ts2::scene
