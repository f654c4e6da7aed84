#pragma once
// The faces of Sims made or born on the lot, as their new character files take them: the
// catalog's base faces and face materials, the blended and made faces, and the
// helpers that fit mesh overlays (facial hair, glasses) to a face.
//
// Until faces are blended from face templates and region masks, every face is its age's base
// face: each age, gender and level of detail reads the one resource that `baseFaces` names, a
// newborn takes its first parent's face shape, faces carry no grips, and mesh overlays are not
// read. A request outside the table gives nothing.

#include "content/face_ages.hpp"
#include "content/face_parts.hpp"
#include "formats/faceshape.hpp"
#include "formats/resource_key.hpp"
#include "scene/baby_bodies.hpp"
#include "scene/outfit_catalog.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ts2::scene {

class Assets;

// The face shape of a parent's character file (resource {0xCCCEF852, 0xFFFFFFFF, 1, 0}); a file
// or resource that can't be read is logged and gives nothing.
std::optional<faceshape::FaceShape> parentFaceShape(const std::filesystem::path& characterFile);

using NewbornFaceVertices = content::FaceVertices;
using FaceGrip = content::FaceGrip;
using FaceOverlay = content::FaceOverlay;
using FaceMaterialParts = content::FaceMaterialParts;

// The base face of one age and gender: the resource names its parts are read by.
struct BaseFaceRow {
    std::uint32_t ageFlag = 0;
    std::uint32_t gender = 0;
    std::string_view node;      // geometry node (GMND) of the first level of detail
    std::string_view nodeLod15; // geometry node of the second
    std::string_view material;  // face material (TXMT)
    std::string_view firstOverlay;
    std::string_view secondOverlay;
};
extern const std::array<BaseFaceRow, 12> baseFaces;
const BaseFaceRow* baseFaceRow(std::uint32_t ageFlag, std::uint32_t gender);
using content::ageFlagOfIndex;

std::optional<std::vector<std::byte>> baseFaceNode(Assets& assets, std::uint32_t ageFlag, std::uint32_t gender,
                                                   bool lod15, const std::string& skinTone);

std::optional<faceshape::FaceShape> madeFaceShape(Assets& assets, std::span<const CatalogPart> parts,
                                                  const std::string& faceTemplate, const std::string& skinTone);
std::optional<NewbornFaceVertices> madeFaceMesh(Assets& assets, std::span<const CatalogPart> parts,
                                                const std::string& faceTemplate, const std::string& skinTone,
                                                int ageIndex, std::uint8_t female, bool lod15);
std::vector<FaceGrip> madeFaceGrips(Assets& assets, std::span<const CatalogPart> parts, const std::string& faceTemplate,
                                    const std::string& skinTone, int ageIndex, std::uint32_t gender,
                                    const std::string& skeleton);

using RegionParents = std::vector<std::pair<std::string, bool>>;

std::optional<faceshape::FaceShape> newbornFaceShape(Assets& assets, const faceshape::FaceShape& first,
                                                     const faceshape::FaceShape& second, const RegionParents& regions,
                                                     const std::string& skinTone);
std::optional<NewbornFaceVertices> newbornFaceNormals(Assets& assets, const faceshape::FaceShape& first,
                                                      const faceshape::FaceShape& second, const RegionParents& regions,
                                                      const std::string& skinTone, int ageIndex, std::uint8_t female,
                                                      bool lod15);
std::vector<FaceGrip> newbornFaceGrips(Assets& assets, const faceshape::FaceShape& first,
                                       const faceshape::FaceShape& second, const RegionParents& regions,
                                       const std::string& skinTone, int ageIndex, std::uint32_t gender,
                                       const std::string& skeleton);
std::optional<FaceMaterialParts> newbornFaceMaterialParts(Assets& assets, std::uint32_t ageFlag, std::uint32_t gender,
                                                          const std::string& skinTone, const std::string& eyeColor,
                                                          const std::string& hairTone, const std::string& browFamily,
                                                          const std::vector<std::string>& overlayFamilies);

// Mesh overlays.

struct MeshOverlayPart {
    dbpf::ResourceKey key;
    std::string family;
    std::uint32_t layer = 0;
};

struct OverlayReferences {
    std::vector<std::byte> node;
    std::vector<std::byte> mesh;
    std::vector<std::byte> maskMesh;
    std::vector<std::pair<std::string, std::vector<std::byte>>> materials; // subset name, TXMT bytes
};

// The overlay part's resources, or nothing with the reason in `reason`.
std::optional<OverlayReferences> outfitPartReferences(Assets& assets, const MeshOverlayPart& part, std::string& reason);
// The overlay's positions moved onto the new face; empty when they can't be fitted.
std::vector<float> fitOverlayVertices(std::span<const float> overlay, std::span<const float> maskPositions,
                                      std::span<const std::byte> mask, std::span<const float> baseFace,
                                      std::span<const float> newFace);
// Every part's mask bytes (element 0xDB830795, four a vertex) of geometry data container bytes.
std::vector<std::byte> meshMaskBytes(std::span<const std::byte> geometry);
// Every part's vertex positions (element 0x5B830781), three floats a vertex.
std::vector<float> meshPositions(std::span<const std::byte> geometry);

} // namespace ts2::scene
