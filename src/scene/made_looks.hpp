#pragma once
// Made looks: a Sim's properties and outfit lists as the look-making code reads and writes them,
// the one generator every random choice of a look goes through, the steps that choose skin parts,
// clothes and recoloured hairs from the outfit catalog, outfit templates, and the hair edits of
// the Change Appearance dialog.

#include "scene/outfit_catalog.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::scene {

using PropertyMap = std::map<std::string, std::string>;

// The 13 category bits 1, 2, 4 ... 4096, in the order every loop over categories visits them.
inline constexpr std::array<std::uint32_t, 13> kCategoryBits{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};
inline constexpr std::uint32_t kSkinCategory = 128;
inline constexpr std::uint32_t kBodyLayerCategory = 2048;
inline constexpr std::uint32_t listKey(std::uint32_t category, std::uint32_t part) { return category << 16 | part; }

inline constexpr std::string_view kZeroGuid = "00000000-0000-0000-0000-000000000000";
inline constexpr std::string_view kDefaultSkinTone = "00000002-0000-0000-0000-000000000000";

// Property names that keep the outfit lists' bookkeeping: "listcnt", "lk", "ls", "le" and longer.
bool isOutfitListKey(std::string_view name);
// A look of the age data's properties and its reference list; throws nothing of its own.
MadeLook readOutfitLists(const PropertyMap& properties, std::span<const dbpf::ResourceKey> references);
// The look without the whole-body lists of categories that have a top or a bottom.
MadeLook dropShadowedBodies(MadeLook look);
inline MadeLook withoutShadowedBodies(MadeLook look) { return dropShadowedBodies(std::move(look)); }
inline MadeLook outfitReadyLook(const MadeLook& look) { return dropShadowedBodies(look); }

struct LookKey {
    std::uint32_t species = 1;
    std::uint32_t age = 0;
    std::uint32_t gender = 0;
    std::uint32_t fitness = 0;
    std::string skinColor;
    std::string hairColor;
};
LookKey lookKey(const PropertyMap& properties);
// The "validparts" of a template look; 0xFFFF when missing or 255.
std::uint32_t validParts(const MadeLook& look);
bool isZeroGuid(std::string_view text);
bool sameGuid(std::string_view a, std::string_view b);

// The look generator: one linear congruential step of the state, giving an index below n (0,
// without a step, for n = 0) or a percentage.
std::uint32_t randomDraw(std::uint32_t& state);
std::uint32_t randomBelow(std::uint32_t& state, std::uint32_t n);
std::uint32_t randomPercent(std::uint32_t& state);
inline std::uint32_t randomIndex(std::uint32_t& state, std::uint32_t n) { return randomBelow(state, n); }

// The state the look-making steps share.
struct LookBuilder {
    const OutfitCatalog& catalog;
    std::uint32_t& state;
    std::uint32_t age = 0;
    MadeLook look;

    const CatalogPart* pickRandom(const std::vector<const CatalogPart*>& parts);
    // Refills the category-128 lists of the look from the catalog's skin parts.
    void skinParts(MadeLook& target);
    // need -1: any flags but `avoid`'s; 0 with avoid 0: every part; other: a flag of need, none of avoid.
    std::vector<const CatalogPart*> clothesCandidates(std::uint32_t part, std::uint32_t category, std::int32_t need,
                                                      std::uint32_t avoid);
    void putOnRandom(std::uint32_t category, std::uint32_t part, const std::vector<const CatalogPart*>& candidates,
                     std::initializer_list<std::uint32_t> clear);
    void chooseClothes(std::int32_t need, std::uint32_t avoid);
    std::vector<dbpf::ResourceKey> recolorHairs(const std::vector<dbpf::ResourceKey>& hairs, std::uint32_t category,
                                                const LookKey& key);
};

// Whether the flags pass the clothes candidates' rule.
bool flagsPass(std::uint32_t flags, std::int32_t need, std::uint32_t avoid);

const MadeLook* pickOutfitTemplate(const std::vector<MadeLook>& templates, std::uint32_t age, std::uint32_t gender,
                                   std::uint32_t seed);
void applyOutfitTemplate(MadeLook& target, const MadeLook& outfit, std::vector<std::string>& notes,
                         std::uint32_t handled);
std::vector<std::string> wearOutfitTemplate(MadeLook& target, const MadeLook& outfit);
inline const MadeLook* outfitVariant(const std::vector<MadeLook>& templates, std::uint32_t age, std::uint32_t gender,
                                     std::uint32_t seed) {
    return pickOutfitTemplate(templates, age, gender, seed);
}
inline std::vector<std::string> putOnOutfit(MadeLook& target, const MadeLook& outfit) {
    return wearOutfitTemplate(target, outfit);
}

// Look edits of the Change Appearance dialog.
struct HairKey {
    std::uint32_t age = 0;
    std::uint32_t gender = 2;
    std::string skinColor;
};
HairKey hairKey(const PropertyMap& properties);
using CategoryHairs = std::array<std::optional<dbpf::ResourceKey>, 13>;
CategoryHairs wornHairs(const MadeLook& look);
bool isStandardHairColor(std::string_view text);
inline bool isHairToneGuid(std::string_view text) { return isStandardHairColor(text); }
std::vector<const CatalogPart*> hairsOfColor(const OutfitCatalog& catalog, const HairKey& key, std::uint32_t category,
                                             std::string_view colour);
std::optional<dbpf::ResourceKey> hairForCategory(const OutfitCatalog& catalog, const PropertyMap& properties,
                                                 const dbpf::ResourceKey& hair, std::uint32_t category,
                                                 std::string_view colour, bool keepCustom);
inline std::optional<dbpf::ResourceKey> editLookPart(const OutfitCatalog& catalog, const PropertyMap& properties,
                                                     const dbpf::ResourceKey& hair, std::uint32_t category,
                                                     std::string_view colour, bool keepCustom) {
    return hairForCategory(catalog, properties, hair, category, colour, keepCustom);
}
// Puts the colour and the hairs of the categories named on the look (the made look's own
// setHairColor: the catalog lives in the scene layer, the look in content).
void setHairColor(MadeLook& look, const OutfitCatalog& catalog, const CategoryHairs& hairs, std::string_view colour);

} // namespace ts2::scene
