/*
 * Joins the simulation's CharacterAssets interface to the scene library, so that code writing
 * character files can ask for resources without handling the scene's catalogs itself. Requests
 * come in through the overrides and are answered from one shared asset store and two catalogs that
 * may be absent. A face is fetched in separate calls for its shape, its vertices and its grips;
 * these belong together only if the caller gives them the same template or parents and the same
 * skin tone.
 */
#pragma once
// The character files of Sims made or born on the lot built from the scene's shared assets, its
// baby catalog and its outfit catalog.

#include "scene/assets.hpp"
#include "scene/outfit_catalog.hpp"
#include "scene/sim_faces.hpp"
#include "sim/save/character_assets.hpp"

namespace app {

// Holds a reference and two plain pointers and owns nothing. Copies therefore share the same
// sources, and the reference member rules out assignment.
class SceneCharacterAssets final : public ts2::sim::CharacterAssets {
public:
    // Without a baby catalog no newborn has an outfit; without an outfit catalog no made Sim's
    // look is known. All three must outlive this.
    SceneCharacterAssets(ts2::scene::Assets& assets, const ts2::scene::BabyCatalog* babies,
                         const ts2::scene::OutfitCatalog* outfits)
        : assets_(assets), babies_(babies), outfits_(outfits) {}

    // The bytes come back in a vector of their own, so the caller may hold or change them freely;
    // nullopt means there is no data to give.
    std::optional<std::vector<std::byte>> read(const ts2::dbpf::ResourceKey& key) override;
    std::optional<std::vector<std::byte>> readNamed(std::uint32_t type, std::string_view name) override;
    std::optional<std::vector<std::byte>> readSkin(const ts2::dbpf::ResourceKey& key) override;

    std::optional<std::vector<std::byte>> baseFaceNode(std::uint32_t ageFlag, std::uint32_t gender, bool lod15,
                                                       const std::string& skinTone) override;
    std::optional<ts2::sim::FaceMaterialSource> faceMaterial(const ts2::sim::FaceMaterialQuery& query) override;

    std::optional<ts2::sim::MeshOverlayResources> meshOverlay(const ts2::sim::MeshOverlayQuery& part,
                                                              std::string& reason) override;
    // Takes the resources meshOverlay returned, so that call comes first. Only the mesh and the
    // mask mesh in them are used.
    std::vector<float> fitMeshOverlay(const ts2::sim::MeshOverlayResources& overlay,
                                      std::span<const std::byte> baseFaceMesh,
                                      std::span<const std::byte> newFaceMesh) override;

    // outfitPart returns nullopt for a missing catalog as well as for an unknown key; this call
    // lets the caller tell the two apart.
    bool hasOutfitCatalog() override { return outfits_ != nullptr; }
    std::optional<std::map<std::string, std::string>> outfitPart(const ts2::dbpf::ResourceKey& key) override;

    // The template name is looked for among the outfit catalog's face templates; without that
    // catalog the search runs over an empty list.
    std::optional<ts2::faceshape::FaceShape> madeFaceShape(const std::string& faceTemplate,
                                                           const std::string& skinTone) override;
    std::optional<ts2::sim::FaceVertices> madeFaceVertices(const std::string& faceTemplate, const std::string& skinTone,
                                                           int ageIndex, std::uint8_t female, bool lod15) override;
    std::vector<ts2::sim::FaceGrip> madeFaceGrips(const std::string& faceTemplate, const std::string& skinTone,
                                                  int ageIndex, std::uint32_t gender,
                                                  const std::string& skeleton) override;

    std::optional<ts2::faceshape::FaceShape> parentFaceShape(const std::filesystem::path& characterFile) override;
    // The pointers inside the parents must not be null, as in the two calls that follow;
    // parentFaceShape can supply a shape from a parent's character file.
    std::optional<ts2::faceshape::FaceShape> newbornFaceShape(const ts2::sim::ParentFaces& parents,
                                                              const std::string& skinTone) override;
    std::optional<ts2::sim::FaceVertices> newbornFaceVertices(const ts2::sim::ParentFaces& parents,
                                                              const std::string& skinTone, int ageIndex,
                                                              std::uint8_t female, bool lod15) override;
    std::vector<ts2::sim::FaceGrip> newbornFaceGrips(const ts2::sim::ParentFaces& parents, const std::string& skinTone,
                                                     int ageIndex, std::uint32_t gender,
                                                     const std::string& skeleton) override;

    std::optional<ts2::sim::BabyOutfitKeys> babyOutfit(const ts2::sim::BabyQuery& baby) override;
    std::string babyBrowFamily(const ts2::sim::BabyQuery& baby) override;

private:
    // The catalog's face templates, among which a made Sim's face finds its template.
    std::span<const ts2::scene::CatalogPart> faceTemplates() const;

    // A reference because the assets must exist, while the catalogs are pointers because either
    // may be null; code that uses a catalog has to test it first.
    ts2::scene::Assets& assets_;
    const ts2::scene::BabyCatalog* babies_ = nullptr;
    const ts2::scene::OutfitCatalog* outfits_ = nullptr;
};

} // namespace app
