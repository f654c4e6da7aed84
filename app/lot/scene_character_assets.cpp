/*
 * Answers the simulation's requests for character resources by passing them to the scene's asset,
 * outfit and face functions and repacking the results in the simulation's types where the two
 * differ. Plain reads go straight to the shared assets. A made Sim's face starts from the outfit
 * catalog's templates, a newborn's from its parents' shapes and regions, and a newborn's outfit
 * and brows from the baby catalog. The class keeps no results between calls, so related requests
 * match only when the caller repeats the same inputs.
 */
#include "app/lot/scene_character_assets.hpp"

#include <utility>

namespace app {

namespace scene = ts2::scene;
namespace sim = ts2::sim;

namespace {

// The fields are filled by position, so their order must follow BabyRequest. babyOutfit and
// babyBrowFamily both go through here, which makes one query ask the catalog for the same baby
// both times.
scene::BabyRequest babyRequest(const sim::BabyQuery& baby) {
    return {baby.gender, baby.skinTone, baby.hairTone, baby.eyeColor, baby.pick};
}

} // namespace

std::optional<std::vector<std::byte>> SceneCharacterAssets::read(const ts2::dbpf::ResourceKey& key) {
    return assets_.read(key);
}

std::optional<std::vector<std::byte>> SceneCharacterAssets::readNamed(std::uint32_t type, std::string_view name) {
    return assets_.readNamed(type, name);
}

std::optional<std::vector<std::byte>> SceneCharacterAssets::readSkin(const ts2::dbpf::ResourceKey& key) {
    return assets_.readSkin(key);
}

std::optional<std::vector<std::byte>> SceneCharacterAssets::baseFaceNode(std::uint32_t ageFlag, std::uint32_t gender,
                                                                         bool lod15, const std::string& skinTone) {
    return scene::baseFaceNode(assets_, ageFlag, gender, lod15, skinTone);
}

// The eye color goes before the hair tone here, the other way round than in babyRequest; the order
// is that of the called function's parameters.
std::optional<sim::FaceMaterialSource> SceneCharacterAssets::faceMaterial(const sim::FaceMaterialQuery& query) {
    return scene::newbornFaceMaterialParts(assets_, query.ageFlag, query.gender, query.skinTone, query.eyeColor,
                                           query.hairTone, query.browFamily, query.overlayFamilies);
}

// The reason is only passed on to outfitPartReferences; nothing is written to it here, even when
// the lookup comes back empty and nullopt is returned.
std::optional<sim::MeshOverlayResources> SceneCharacterAssets::meshOverlay(const sim::MeshOverlayQuery& part,
                                                                           std::string& reason) {
    auto references = scene::outfitPartReferences(assets_, part.key, reason);
    if (!references) return std::nullopt;
    // The references are local to this call, so their buffers are moved out instead of copied and
    // must not be read afterwards. The closing empty braces start the material list, which the
    // loop below fills in the order found.
    sim::MeshOverlayResources resources{
        std::move(references->node), std::move(references->mesh), std::move(references->maskMesh), {}};
    for (auto& material : references->materials)
        resources.materials.emplace_back(std::move(material.subset), std::move(material.material));
    return resources;
}

// Unpacks the meshes into plain arrays before the fit. The mask mesh is read twice, once for its
// positions and once for its mask bytes, and the base face goes before the new one. The overlay's
// node and materials play no part.
std::vector<float> SceneCharacterAssets::fitMeshOverlay(const sim::MeshOverlayResources& overlay,
                                                        std::span<const std::byte> baseFaceMesh,
                                                        std::span<const std::byte> newFaceMesh) {
    return scene::fitOverlayVertices(scene::meshPositions(overlay.mesh), scene::meshPositions(overlay.maskMesh),
                                     scene::meshMaskBytes(overlay.maskMesh), scene::meshPositions(baseFaceMesh),
                                     scene::meshPositions(newFaceMesh));
}

// Hands out a copy of the part's properties, so the caller can keep or change them without
// reaching into the catalog.
std::optional<std::map<std::string, std::string>> SceneCharacterAssets::outfitPart(const ts2::dbpf::ResourceKey& key) {
    const auto* part = outfits_ ? outfits_->find(key) : nullptr;
    if (!part) return std::nullopt;
    return part->properties;
}

// An empty span stands for a missing catalog, which lets the made-face methods pass the result on
// without a check. The span owns nothing and must not be kept longer than the catalog's list.
std::span<const scene::CatalogPart> SceneCharacterAssets::faceTemplates() const {
    if (!outfits_) return {};
    return outfits_->faceTemplates;
}

std::optional<ts2::faceshape::FaceShape> SceneCharacterAssets::madeFaceShape(const std::string& faceTemplate,
                                                                             const std::string& skinTone) {
    return scene::madeFaceShape(assets_, faceTemplates(), faceTemplate, skinTone);
}

// The sex is a one-byte flag here but a 32-bit gender in madeFaceGrips. Neither is converted on
// the way, so the caller must give each method its own form.
std::optional<sim::FaceVertices> SceneCharacterAssets::madeFaceVertices(const std::string& faceTemplate,
                                                                        const std::string& skinTone, int ageIndex,
                                                                        std::uint8_t female, bool lod15) {
    return scene::madeFaceMesh(assets_, faceTemplates(), faceTemplate, skinTone, ageIndex, female, lod15);
}

std::vector<sim::FaceGrip> SceneCharacterAssets::madeFaceGrips(const std::string& faceTemplate,
                                                               const std::string& skinTone, int ageIndex,
                                                               std::uint32_t gender, const std::string& skeleton) {
    return scene::madeFaceGrips(assets_, faceTemplates(), faceTemplate, skinTone, ageIndex, gender, skeleton);
}

// Works from the character file alone: neither the shared assets nor a catalog is used, so it
// answers the same with or without them.
std::optional<ts2::faceshape::FaceShape>
SceneCharacterAssets::parentFaceShape(const std::filesystem::path& characterFile) {
    return scene::parentFaceShape(characterFile);
}

// The first face, the second face and the regions are dereferenced without a check, here and in
// the two methods below, so all three must be set before a newborn's face is asked for.
std::optional<ts2::faceshape::FaceShape> SceneCharacterAssets::newbornFaceShape(const sim::ParentFaces& parents,
                                                                                const std::string& skinTone) {
    return scene::newbornFaceShape(assets_, *parents.first, *parents.second, *parents.regions, skinTone);
}

std::optional<sim::FaceVertices> SceneCharacterAssets::newbornFaceVertices(const sim::ParentFaces& parents,
                                                                           const std::string& skinTone, int ageIndex,
                                                                           std::uint8_t female, bool lod15) {
    return scene::newbornFaceNormals(assets_, *parents.first, *parents.second, *parents.regions, skinTone, ageIndex,
                                     female, lod15);
}

std::vector<sim::FaceGrip> SceneCharacterAssets::newbornFaceGrips(const sim::ParentFaces& parents,
                                                                  const std::string& skinTone, int ageIndex,
                                                                  std::uint32_t gender, const std::string& skeleton) {
    return scene::newbornFaceGrips(assets_, *parents.first, *parents.second, *parents.regions, skinTone, ageIndex,
                                   gender, skeleton);
}

// Returns nullopt both when there is no baby catalog and when the catalog finds no outfit for this
// baby. The parts are moved out of the local result.
std::optional<sim::BabyOutfitKeys> SceneCharacterAssets::babyOutfit(const sim::BabyQuery& baby) {
    if (!babies_) return std::nullopt;
    auto outfit = babies_->outfitFor(babyRequest(baby));
    if (!outfit) return std::nullopt;
    return sim::BabyOutfitKeys{outfit->key, std::move(outfit->parts)};
}

// With no optional in the return type, an empty name is what the caller gets when there is no baby
// catalog.
std::string SceneCharacterAssets::babyBrowFamily(const sim::BabyQuery& baby) {
    return babies_ ? babies_->familyFor(babyRequest(baby)) : std::string();
}

} // namespace app
