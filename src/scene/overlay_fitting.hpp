#pragma once
// Mesh overlays (beards, glasses): the resources an overlay part of the catalog names (its
// shape, geometry node and geometry, the geometry of its mask shape and its subsets' materials),
// the positions and mask bytes of geometry, and the overlay's vertices moved from the face they
// were made for onto a Sim's own face.

#include "formats/scenegraph.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ts2::scene {

class Assets;

struct PartMaterial {
    std::string subset;
    std::vector<std::byte> material; // the material definition (TXMT)
};

// Whole resources as the assets give them.
struct OutfitPartReferences {
    std::vector<std::byte> shape;
    std::vector<std::byte> node;
    std::vector<std::byte> mesh;
    std::vector<std::byte> maskMesh;     // empty when the part has no mask shape
    std::vector<PartMaterial> materials; // at most 16
};

inline constexpr std::size_t kMostPartMaterials = 16;
inline constexpr std::size_t kMostFittedVertices = 16384;

// The resources of the overlay part whose property set has the key; none, with "a mesh overlay's
// <piece> isn't in the catalog" in `reason`, when a piece is missing. Malformed resources throw
// their readers' errors.
std::optional<OutfitPartReferences> outfitPartReferences(Assets& assets, const scenegraph::Link& part,
                                                         std::string& reason);
// The mask bytes (four a vertex) of every mask element of set 0, in element order.
std::vector<std::byte> meshMaskBytes(std::span<const std::byte> geometry);
// The positions (three floats a vertex) of every position element of set 0, in element order.
std::vector<float> meshPositions(std::span<const std::byte> geometry);
// The overlay's positions moved from the source face onto the target face: vertices near the
// mask's selected vertices (all, without a mask) follow their nearest source face vertices, the
// others follow their nearest such vertices. Empty when the input breaks a limit.
std::vector<float> fitOverlayVertices(std::span<const float> overlay, std::span<const float> maskPositions,
                                      std::span<const std::byte> mask, std::span<const float> sourceFace,
                                      std::span<const float> targetFace);

} // namespace ts2::scene
