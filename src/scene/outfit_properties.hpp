#pragma once
// The simulation's questions about one Sim's outfits, answered from its character data: whether it
// has an outfit of a clothing category, and the numbered outfit properties of a category (3 to 11
// but 8), read from its outfit lists, the face of its everyday outfit and the game's overlay
// descriptions, and remembered per Sim. Also the face material of a face part and the overlays a
// material names.

#include "formats/resource_key.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ts2::scene {

class Assets;

// A property set with its reference list: a Sim's age data or a part property set.
struct ReferencedSet {
    std::map<std::string, std::string> properties;
    std::vector<dbpf::ResourceKey> references;
};

class OutfitProperties {
public:
    struct Overlay {
        std::uint32_t subtype = 0;
        std::uint32_t bin = 0;
        std::uint32_t category = 0; // 0: every category
    };

    explicit OutfitProperties(Assets& assets) : assets(&assets) {}

    std::uint16_t outfitProperty(const std::filesystem::path& characterFile, std::uint16_t category,
                                 std::uint16_t property);
    std::uint16_t outfitProperty(std::uint32_t group, std::uint16_t category, std::uint16_t property);
    bool hasOutfit(const std::filesystem::path& characterFile, std::uint32_t category);
    bool hasOutfit(std::uint32_t group, std::uint32_t category);

    Assets* assets;
    std::map<std::string, std::vector<Overlay>> overlayFamilies;
    bool overlaysRead = false;
    std::map<std::string, std::map<std::uint32_t, std::uint16_t>> answers;

private:
    std::uint16_t cachedOutfitProperty(const std::string& character, std::uint16_t category, std::uint16_t property);
    const std::vector<Overlay>* overlays(const std::string& family);
};

// The entries (reference indexes) of the list with that key; an alternate list carries its part
// bit in the key's second byte.
std::vector<std::uint32_t> outfitList(const ReferencedSet& ageData, std::uint32_t key, bool alternate);
std::optional<ReferencedSet> partPropertySet(Assets& assets, const ReferencedSet& ageData, std::uint32_t entry);
// Whether the selected character has a whole outfit, or a top and a bottom, of the category.
bool characterHasOutfit(Assets& assets, std::uint32_t category);
std::string nodeFaceMaterial(Assets& assets, const ReferencedSet& part);
std::string partFaceMaterial(Assets& assets, const dbpf::ResourceKey& part);
std::vector<std::string> materialOverlays(Assets& assets, const std::string& material);
std::vector<std::string> partOverlayMaterials(Assets& assets, const dbpf::ResourceKey& part);
inline std::vector<std::string> faceOverlayNames(Assets& assets, const dbpf::ResourceKey& part) {
    return partOverlayMaterials(assets, part);
}

} // namespace ts2::scene
