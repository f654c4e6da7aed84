#pragma once
// The look of a Sim made or born on the lot, as the builders of its new character file take it.

#include "formats/faceshape.hpp"
#include "formats/resource_key.hpp"
#include "sim/newborn_save_genetics.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ts2::sim {

struct MadeLookParts {
    struct MeshOverlay {
        dbpf::ResourceKey partKey;
        std::string family;
        std::uint32_t category = 0; // the overlay's outfit category
    };

    // Keys read: "age", "gender", "stretch", "skincolor", "haircolor", "eyecolor".
    std::map<std::string, std::string> properties;
    std::map<std::uint32_t, std::vector<dbpf::ResourceKey>> lists; // outfit lists by list key
    std::string faceTemplate;
    std::string browFamily;
    std::vector<std::string> textureOverlayFamilies;
    std::vector<MeshOverlay> meshOverlays; // facial hair or glasses, in look order
    std::uint32_t group = 0;               // of every "#0x%08x!" resource name prefix
    std::uint32_t materialCounter = 0;
    // (instance-high << 32) | instance of the material names the folder's files already use.
    std::set<std::uint64_t> usedMaterialNames;
};

struct NewbornLookParts {
    std::uint32_t gender = 1; // 1 female, 2 male
    std::string skinColor;
    std::string hairColor;
    std::string eyeColor;
    // The baby outfit's own key, then its parts' keys for the part flags 1, 8 and 2.
    std::array<dbpf::ResourceKey, 4> outfitPartKeys{};
    faceshape::FaceShape parentA;
    faceshape::FaceShape parentB;
    RegionChoices regionSources; // per face region, whether it comes from the first parent
    std::string browFamily;
    std::uint32_t group = 0;
    std::uint32_t materialCounter = 0;
    std::set<std::uint64_t> usedMaterialNames;
};

} // namespace ts2::sim
