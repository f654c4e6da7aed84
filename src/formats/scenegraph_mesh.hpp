/*
 * Holds a whole geometry container as plain lists that refer to one another by index instead of by
 * pointer. readMesh fills a Mesh in one pass; findElement and partElementFloats then resolve a
 * linkage's indices against Mesh::elements. Vertex bytes stay untyped until elementFloats converts
 * them, which it does only for formats 0 to 2.
 */
#pragma once
// Geometry data containers ("cGeometryDataContainer"): vertex elements kept as
// stored bytes, the linkages that tie them to drawable groups, joint
// transforms, name pairs and (version 4) bounding meshes.

#include "formats/scenegraph.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ts2::scenegraph {

inline constexpr std::uint32_t kGeometryDataBlockId = 0xAC4F8687;
inline constexpr std::uint32_t kPositionElement = 0x5B830781;
inline constexpr std::uint32_t kNormalElement = 0x3B83078B;
inline constexpr std::uint32_t kUvElement = 0xBB8307AB;

// The fields are not declared in stored order; readMesh reads number, identity, repeatCount,
// format and setFormat, then the byte length of data.
struct MeshElement {
    std::uint32_t identity = 0;
    std::uint32_t format = 0; // 0, 1, 2: one to three floats per vertex
    std::uint32_t setFormat = 0;
    std::uint32_t repeatCount = 0;
    std::uint32_t number = 0;
    std::vector<std::byte> data;
};

struct MeshLinkage {
    // Indices into Mesh::elements, kept as read; the lookups skip those out of range.
    std::vector<std::uint16_t> elements;
    std::uint32_t referencedCount = 0;
    // Each alias list maps a vertex to the stored vertex whose values it uses, for one kind of
    // element. An empty list means the element's data is used as it stands.
    std::vector<std::uint16_t> positionAliases;
    std::vector<std::uint16_t> normalAliases;
    std::vector<std::uint16_t> uvAliases;
};

struct MeshGroup {
    std::string name;
    std::uint32_t primitiveType = 0;
    std::uint32_t linkage = 0;
    std::vector<std::uint16_t> corners;
    std::uint32_t opacity = 0;
    // Filled from version 2 on, empty in version 1.
    std::vector<std::uint16_t> joints;
};

struct MeshTransform {
    std::array<float, 4> rotation{0, 0, 0, 1};
    std::array<float, 3> translation{0, 0, 0};
};

struct MeshNamePair {
    std::string first;
    std::string second;
};

struct BoundingMesh {
    std::vector<float> points; // three per point
    std::vector<std::uint16_t> indices;

    friend bool operator==(const BoundingMesh&, const BoundingMesh&) = default;
};

struct Mesh {
    Header header;
    std::uint32_t version = 0;
    std::string name;
    std::vector<MeshElement> elements;
    std::vector<MeshLinkage> linkages;
    std::vector<MeshGroup> groups;
    std::vector<MeshTransform> transforms;
    std::vector<MeshNamePair> namePairs;
    BoundingMesh boundingMesh;
    std::vector<BoundingMesh> jointMeshes;
    // True only when the version 4 bounding section was read to its end. It can be true while
    // boundingMesh is empty, since a mesh of zero points is valid.
    bool hasBoundingMeshes = false;
};

Mesh readMesh(std::span<const std::byte> bytes);
std::vector<std::uint16_t> readIndexList(BinaryReader& r, bool wideEntries);
void readBoundingMesh(BinaryReader& r, BoundingMesh& out);

const MeshElement* findElement(const Mesh& mesh, std::span<const std::uint16_t> elementIndices, std::uint32_t identity);
std::vector<float> elementFloats(const MeshElement& element);
std::vector<float> partElementFloats(const Mesh& mesh, const MeshLinkage& linkage, std::uint32_t identity,
                                     std::uint32_t occurrence);

} // namespace ts2::scenegraph
