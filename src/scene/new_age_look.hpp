#pragma once
// Looks for a new age: a Sim with a character file that grows on the lot keeps what still fits of
// its look, takes the faces of its file for the new age, hairs and body layers of the same family
// for the new age, and new clothes.

#include "scene/made_looks.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace ts2::scene {

struct NewAgeLookBuilder : LookBuilder {
    const MadeLook& current;
    std::uint32_t newAge = 0;
    const std::vector<CatalogPart>& fileParts;
    LookKey currentKey;
    std::map<dbpf::ResourceKey, dbpf::ResourceKey> hairMemo;

    NewAgeLookBuilder(const MadeLook& current, std::uint32_t newAge, const std::vector<CatalogPart>& fileParts,
                      const OutfitCatalog& catalog, std::uint32_t& state);

    std::optional<dbpf::ResourceKey> newAgeHair(const dbpf::ResourceKey& hair, std::uint32_t category);
    const CatalogPart* skinBoundPart(PartQuery& filter);
    const CatalogPart* familyPart(PartQuery& filter);
    MadeLook merged();
};

// The look of the new age, or none for a baby, a pet, or an elder whose file has no face of
// that age.
std::optional<MadeLook> newAgeLook(const MadeLook& current, std::uint32_t newAge,
                                   const std::vector<CatalogPart>& fileParts, const OutfitCatalog& catalog,
                                   std::uint32_t& state);
// The part property sets of a character package, in its index's order; read errors throw.
std::vector<CatalogPart> characterFileParts(const std::filesystem::path& characterFile);

} // namespace ts2::scene
