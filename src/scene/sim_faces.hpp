#pragma once
// The faces of Sims made or born on the lot, as their new character files take them: the faces
// found and computed the game's way (newborn_face_shape), a parent's face shape, and the helpers
// that fit mesh overlays (facial hair, glasses) to a face.
//
// Mesh overlays are not read and newborn faces not blended yet: their references, fitting and
// blending stand in for the posing side's.

#include "content/face_ages.hpp"
#include "content/face_parts.hpp"
#include "formats/faceshape.hpp"
#include "formats/resource_key.hpp"
#include "scene/baby_bodies.hpp"
#include "scene/newborn_face_shape.hpp"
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

using FaceOverlay = content::FaceOverlay;
using content::ageFlagOfIndex;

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

// Face blending of the posing side. The mask points of a region mesh: per linkage, each vertex
// whose mask byte gives a weight of at least 0.0001, with its texture coordinates.
std::vector<MaskPoint> regionMaskPoints(const scenegraph::Mesh& mesh);
// A face given the shape of a face template; until the blend is built the mesh keeps its shape.
void applyFaceTemplate(scenegraph::Mesh& face, const scenegraph::Mesh& faceTemplate,
                       const std::map<std::string, std::vector<MaskPoint>>& masks);
// A newborn's face blended from its parents' baby faces; until the blend is built the mesh stays
// the base baby face.
void blendNewbornFace(scenegraph::Mesh& face, const std::optional<faceshape::FaceShape>& first,
                      const std::optional<faceshape::FaceShape>& second, const RegionParents& regionParents,
                      const std::map<std::string, std::vector<MaskPoint>>& masks, const std::vector<FacePair>& pairs);

} // namespace ts2::scene
