#pragma once
// The materials made for one Sim's look before its actor's meshes are made: skin composites that
// stack the Sim's skin, body layers and clothing into one texture per subset, hair that takes the
// look's hair layers under its own texture, and a face that takes the look's face overlays over
// it; with the default skin, the materials of catalog overlays and the small material rules they
// share.

#include "formats/resource_key.hpp"
#include "formats/scenegraph_material.hpp"
#include "scene/outfit_catalog.hpp"
#include "scene/sims.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::scene {

class Assets;
class SceneBuilder;

// (part index, override index) to the name of the composite made for that override.
using SkinComposites = std::map<std::pair<std::uint64_t, std::uint64_t>, std::string>;
// Replaces the catalog's default skin when set.
using DefaultSkinSource = std::function<std::vector<MaterialOverride>()>;

struct OverlayMaterial {
    std::string texture;  // "stdMatBaseTextureName"
    std::string material; // without "_txmt"
};

SkinComposites skinComposites(SceneBuilder& builder, Assets& assets, const SimLook& look,
                              const DefaultSkinSource& defaultSource);
std::string hairMaterial(SceneBuilder& builder, Assets& assets, const SimLook& look, const std::string& hair);
std::string faceMaterial(SceneBuilder& builder, const SimLook& look, const std::string& face);
std::vector<MaterialOverride> defaultSkin(Assets& assets, const OutfitCatalog& catalog, std::uint32_t age,
                                          std::uint32_t gender, std::uint32_t species);
const CatalogPart* defaultSkinPart(const OutfitCatalog& catalog, std::uint32_t age, std::uint32_t gender,
                                   std::uint32_t species);
OverlayMaterial overlayMaterial(Assets& assets, const dbpf::ResourceKey& key,
                                const std::map<std::string, std::string>& properties);
std::string baseTexture(Assets& assets, const std::string& material);
std::string compositeTexture(Assets& assets, const std::string& material);
bool isSkinMaterial(Assets& assets, const MaterialOverride& entry);
std::string materialForSubset(const std::vector<MaterialOverride>& list, std::string_view subset);
std::vector<MaterialOverride> skinMaterials(const SimLook& look, std::uint32_t kind);
bool hasMarkedSkin(std::string_view skinColor);
bool sameIgnoringCase(std::string_view a, std::string_view b);

inline SkinComposites lookCompositeMaterials(SceneBuilder& builder, Assets& assets, const SimLook& look,
                                             const DefaultSkinSource& defaultSource) {
    return skinComposites(builder, assets, look, defaultSource);
}
inline std::string lookHairMaterial(SceneBuilder& builder, Assets& assets, const SimLook& look,
                                    const std::string& hair) {
    return hairMaterial(builder, assets, look, hair);
}
inline std::string lookSkinMaterial(SceneBuilder& builder, const SimLook& look, const std::string& face) {
    return faceMaterial(builder, look, face);
}
inline bool usesSkinShading(std::string_view skinColor) { return hasMarkedSkin(skinColor); }
inline bool sameTextIgnoringCase(std::string_view a, std::string_view b) { return sameIgnoringCase(a, b); }

} // namespace ts2::scene
