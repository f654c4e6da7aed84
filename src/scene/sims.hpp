#pragma once
// A Sim's body for one outfit: the character file's age data and reference list read into an age
// data record, and the look an actor is made from (the parts to draw with their models, material
// overrides and bone adjustments, the skeleton and its stretch, and notes that say what was not
// found). A look never fails on missing game data: what can't be found is left out and noted.

#include "scene/builder.hpp"
#include "scene/outfit_catalog.hpp"
#include "scene/rig.hpp"
#include "scene/sim_actor.hpp"
#include "scene/sim_animations.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::scene {

inline constexpr std::uint32_t kAdultAge = 8;
inline constexpr std::uint32_t kAgeDataType = 0xAC598EAC;
inline constexpr std::uint32_t kReferenceListType = 0xAC506764;

// A Sim's look as its character file keeps it: its properties, outfit lists and skeleton.
using AgeData = MadeLook;

// The material a part's subset is drawn with.
struct MaterialOverride {
    std::string material; // without "_txmt"
    std::string subset;

    friend bool operator==(const MaterialOverride&, const MaterialOverride&) = default;
};

struct SimPart {
    std::uint32_t kind = 0;
    std::string model; // without "_cres"; empty when the model holds no blocks
    std::optional<dbpf::ResourceKey> modelKey;
    std::vector<MaterialOverride> overrides;
    std::shared_ptr<const MeshEdit> edit;
    std::vector<BoneAdjustment> boneAdjustments;
};

struct SimLook {
    std::uint32_t outfit = 0;
    std::uint32_t age = 0;
    std::uint32_t gender = 0;
    std::uint32_t species = 1;
    std::string skinColor;
    // The first override's material of the latest category-128 part with overrides, per kind
    // slot: 1, 4, 16 (and any other kind), 8.
    std::array<std::string, 4> category128Materials;
    std::vector<std::string> overlayTextures;
    // The same of category 2048, per kind slot: 1, 8.
    std::array<std::string, 2> category2048Materials;
    std::map<std::uint32_t, std::vector<MaterialOverride>> category128Overrides;
    std::vector<std::vector<MaterialOverride>> category2048Overrides;
    std::string skeleton; // without "_cres"; empty when none is found
    float stretch = 1.0f;
    std::vector<SimPart> parts;
    std::vector<std::string> notes;
};

// The slot of a kind in `category128Materials`.
std::size_t category128Slot(std::uint32_t kind);

// The age data of the character file, which stays selected in the assets; nothing without age
// data or reference list. Damaged data throws the readers' errors.
std::optional<AgeData> readMadeLook(Assets& assets, const std::filesystem::path& characterFile);
std::optional<AgeData> readMadeLookOfGroup(Assets& assets, std::uint32_t group);
// The look of an outfit (a category bit; without one, the age data's "activecat").
SimLook simLook(Assets& assets, const AgeData& ageData, std::optional<std::uint32_t> outfit = std::nullopt);
// readMadeLook, then simLook; a default look noted "no age data" without age data.
SimLook characterSimLook(Assets& assets, const std::filesystem::path& characterFile,
                         std::optional<std::uint32_t> outfit = std::nullopt);
// One part of a look from its property set; nothing when it is refused by the category filter
// (0 for none) or can't be read, the latter noted.
std::optional<SimPart> partFromPropertySet(Assets& assets, const dbpf::ResourceKey& key, std::uint32_t kind,
                                           std::vector<std::string>& notes, std::uint32_t filter);
std::string skeletonName(Assets& assets, const std::map<std::string, std::string>& properties,
                         const std::optional<dbpf::ResourceKey>& skeleton, std::uint32_t age, std::uint32_t species,
                         std::vector<std::string>& notes);
// The name without a final suffix (compared lower-cased) when it is longer than the suffix.
std::string withoutSuffix(std::string_view name, std::string_view suffix);

// Faces and overlays.
// The look an actor is made from for a made look: simLook of its outfit, with the face part of
// category 128 when the outfit has none, the face template's edit on its face parts, the texture
// overlays' textures from bottom to top and one part of kind 32 per fitted mesh overlay. What
// can't be made is noted.
SimLook fullSimLook(Assets& assets, const OutfitCatalog& catalog, const MadeLook& look, std::uint32_t outfit);
// The face overlay materials of worn overlays (GUID texts) as (texture, material) pairs, one per
// catalog bin (the last overlay of a bin), from the lowest layer up.
std::vector<std::pair<std::string, std::string>> faceOverlays(Assets& assets, const OutfitCatalog& catalog,
                                                              std::uint32_t age, std::uint32_t gender,
                                                              std::uint32_t species,
                                                              std::span<const std::string> overlays);
std::vector<std::string> faceOverlayTextures(Assets& assets, const OutfitCatalog& catalog, std::uint32_t age,
                                             std::uint32_t gender, std::uint32_t species,
                                             std::span<const std::string> overlays);

namespace sims_detail {
// A mesh overlay's positions fitted to a face put over its position elements (set 0, in mesh
// order); false, with the mesh unchanged, when the elements don't hold exactly those floats.
bool applyFittedPositions(scenegraph::Mesh& mesh, std::span<const float> fitted);
} // namespace sims_detail

} // namespace ts2::scene
