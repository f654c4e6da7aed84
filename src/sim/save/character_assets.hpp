#pragma once
// What the character files of Sims made or born on the lot are built from: the install's
// resources, its base faces and face materials, the outfit and baby catalogs, and the faces
// blended from a template or from two parents. The save only asks; the caller answers from what
// it has loaded (the shared assets and catalogs of the lot it shows).

#include "content/face_parts.hpp"
#include "formats/faceshape.hpp"
#include "formats/resource_key.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::sim {

using content::FaceGrip;
using content::FaceVertices;
using FaceMaterialOverlay = content::FaceOverlay;
using FaceMaterialSource = content::FaceMaterialParts;

// What a face material is asked for: one age and gender in the look's colours and overlays.
struct FaceMaterialQuery {
    std::uint32_t ageFlag = 0;
    std::uint32_t gender = 0;
    std::string skinTone;
    std::string eyeColor;
    std::string hairTone;
    std::string browFamily;
    std::vector<std::string> overlayFamilies;
};

// A mesh overlay part (facial hair, glasses) of the outfit catalog.
struct MeshOverlayQuery {
    dbpf::ResourceKey key;
    std::string family;
    std::uint32_t layer = 0;
};

// The resources of a mesh overlay part.
struct MeshOverlayResources {
    std::vector<std::byte> node;
    std::vector<std::byte> mesh;
    std::vector<std::byte> maskMesh;
    std::vector<std::pair<std::string, std::vector<std::byte>>> materials; // subset name, TXMT bytes
};

// What is known of a newborn when its outfit is picked.
struct BabyQuery {
    std::uint32_t gender = 0; // 1 female, 2 male
    std::string skinTone;
    std::string hairTone;
    std::string eyeColor;
    std::uint32_t pick = 0;
};

// A baby outfit: its own key and the keys of its parts by part flag (1, 2, 8).
struct BabyOutfitKeys {
    dbpf::ResourceKey key;
    std::map<std::uint32_t, dbpf::ResourceKey> parts;
};

// The two parents' face shapes and which parent each face region comes from.
struct ParentFaces {
    const faceshape::FaceShape* first = nullptr;
    const faceshape::FaceShape* second = nullptr;
    const std::vector<std::pair<std::string, bool>>* regions = nullptr;
};

class CharacterAssets {
public:
    virtual ~CharacterAssets() = default;

    // Resources of the install by key, by name (type and the instance pair of the name) and of the
    // skin packages; nothing when there is none.
    virtual std::optional<std::vector<std::byte>> read(const dbpf::ResourceKey& key) = 0;
    virtual std::optional<std::vector<std::byte>> readNamed(std::uint32_t type, std::string_view name) = 0;
    virtual std::optional<std::vector<std::byte>> readSkin(const dbpf::ResourceKey& key) = 0;

    // The base face's geometry node of an age, gender and level of detail.
    virtual std::optional<std::vector<std::byte>> baseFaceNode(std::uint32_t ageFlag, std::uint32_t gender, bool lod15,
                                                               const std::string& skinTone) = 0;
    virtual std::optional<FaceMaterialSource> faceMaterial(const FaceMaterialQuery& query) = 0;

    // Mesh overlays: the part's resources (or nothing with the reason), and the overlay's
    // positions moved from the base face onto the new face (empty when they can't be fitted).
    virtual std::optional<MeshOverlayResources> meshOverlay(const MeshOverlayQuery& part, std::string& reason) = 0;
    virtual std::vector<float> fitMeshOverlay(const MeshOverlayResources& overlay,
                                              std::span<const std::byte> baseFaceMesh,
                                              std::span<const std::byte> newFaceMesh) = 0;

    // The outfit catalog: whether there is one, and the values of a part's property set by its
    // full key (nothing for a part it doesn't hold).
    virtual bool hasOutfitCatalog() = 0;
    virtual std::optional<std::map<std::string, std::string>> outfitPart(const dbpf::ResourceKey& key) = 0;

    // A face made from a face template over the outfit catalog's parts.
    virtual std::optional<faceshape::FaceShape> madeFaceShape(const std::string& faceTemplate,
                                                              const std::string& skinTone) = 0;
    virtual std::optional<FaceVertices> madeFaceVertices(const std::string& faceTemplate, const std::string& skinTone,
                                                         int ageIndex, std::uint8_t female, bool lod15) = 0;
    virtual std::vector<FaceGrip> madeFaceGrips(const std::string& faceTemplate, const std::string& skinTone,
                                                int ageIndex, std::uint32_t gender, const std::string& skeleton) = 0;

    // A newborn's face blended from its parents'.
    virtual std::optional<faceshape::FaceShape> parentFaceShape(const std::filesystem::path& characterFile) = 0;
    virtual std::optional<faceshape::FaceShape> newbornFaceShape(const ParentFaces& parents,
                                                                 const std::string& skinTone) = 0;
    virtual std::optional<FaceVertices> newbornFaceVertices(const ParentFaces& parents, const std::string& skinTone,
                                                            int ageIndex, std::uint8_t female, bool lod15) = 0;
    virtual std::vector<FaceGrip> newbornFaceGrips(const ParentFaces& parents, const std::string& skinTone,
                                                   int ageIndex, std::uint32_t gender, const std::string& skeleton) = 0;

    // The baby catalog: a newborn's outfit and brow family (empty when none).
    virtual std::optional<BabyOutfitKeys> babyOutfit(const BabyQuery& baby) = 0;
    virtual std::string babyBrowFamily(const BabyQuery& baby) = 0;
};

} // namespace ts2::sim
