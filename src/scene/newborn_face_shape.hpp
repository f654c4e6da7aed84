#pragma once
// The faces of Sims born or made on the lot, computed the game's way for their new character
// files: the face data of the install (base faces, region masks, the face record, face templates),
// the face shape blended from two parents or made from a template, the moved face mesh with its
// normals, the moved grip bones and the face materials.
//
// Every face is kept as the game keeps it: offsets from the base face of its age, gender and level
// of detail, matched to that face's vertices by texture coordinates (u and v each within 0.0001),
// never by vertex number. Single and double precision are used exactly where the game uses them,
// so that the game reads the same face back; nothing here is cached between calls.

#include "content/face_parts.hpp"
#include "formats/faceshape.hpp"
#include "formats/scenegraph.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "formats/scenegraph_record.hpp"
#include "scene/outfit_catalog.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::scene {

class Assets;

inline constexpr std::uint32_t kFaceRegionSetType = 0x8C93BF6C;
inline constexpr std::uint32_t kFaceRecordType = 0x46414345; // "FACE" as a big-endian word
inline constexpr std::uint32_t kFaceOverlaySetType = 0x2C1FD8A1;
inline constexpr std::uint32_t kMaskElement = 0xDB830795;

// The age flags of an age index 0 to 5 (toddler, child, teen, adult, elder, baby); 0 above.
constexpr std::uint32_t faceAgeFlags(unsigned ageIndex) { return ageIndex <= 5 ? 1u << ageIndex : 0u; }
// The gender flags of a gender byte: 0 is male (2), 1 female (1).
constexpr std::uint32_t faceGenderFlags(unsigned genderByte) { return genderByte == 1 ? 1u : 2u; }

// A skin property set that can serve as a base face.
struct FacePart {
    scenegraph::Link key;
    std::map<std::string, std::string> properties;
};

// Two regions whose mean heights (third coordinates) are kept within a range, and the regions
// moved when the gap between them lies above or below it.
struct FacePair {
    std::string firstRegion;
    std::string secondRegion;
    std::string raisedRegion;
    std::string loweredRegion;
};

// The allowed gap of a pair for one age index and gender byte.
struct FacePairRange {
    std::uint32_t ageIndex = 0;
    std::uint32_t gender = 0;
    std::string firstRegion;
    std::string secondRegion;
    float low = 0;
    float high = 0;
};

// The game's face record (resource type 0x46414345).
struct FaceInfo {
    std::vector<FacePair> pairs;
    std::vector<FacePairRange> ranges;
};

// One vertex of a face region's mesh: its texture coordinates and mask value (0.0001 to 1).
struct MaskPoint {
    float u = 0;
    float v = 0;
    float weight = 0;
};

// The mask points of every face region of an age and level of detail, by region name.
using CornerMasks = std::map<std::string, std::vector<MaskPoint>>;

// The geometry of one base face mesh, prepared for look-ups by texture coordinate. Made by
// faceGeometry: at least one vertex, finite values, every corner below the vertex count.
struct FaceGeometry {
    std::vector<float> positions;                   // x, y, z a vertex
    std::vector<float> uvs;                         // u, v a vertex
    std::vector<std::uint16_t> corners;             // three a triangle, of the first triangle group
    std::vector<std::pair<float, std::size_t>> byU; // (u, vertex) ascending by u, then vertex

    FaceGeometry(std::vector<float> positions, std::vector<float> uvs, std::vector<std::uint16_t> corners);

    std::size_t vertexCount() const { return positions.size() / 3; }
    // One weight a vertex: the weight of the last mask point whose u and v lie within 0.0001.
    std::vector<float> vertexWeights(std::span<const MaskPoint> points) const;
    // The base positions with each corner's offset added to its vertex (a vertex used by several
    // corners keeps its last corner's offset). The list holds at least one point a corner.
    std::vector<float> offsetPositions(const faceshape::PointList& points) const;
    // The vertices whose texture coordinates lie within 0.0001 of (u, v), in vertex order.
    template <typename Visit>
    void forEachVertexAt(float u, float v, Visit&& visit) const;
};

// Number reading and names.
// The key's text as an unsigned number, its base taken from its prefix ("0x" hexadecimal, a
// leading "0" octal, else decimal), read up to the first character that does not fit; 0 when the
// key is missing.
std::uint32_t propertyNumber(const std::map<std::string, std::string>& properties, const char* key);
// The name with "LOD15" put before `position`; empty when the position is npos.
std::string withLod15(std::string_view name, std::size_t position);

// The face record.
FaceInfo readFaceRecord(std::span<const std::byte> bytes);
std::vector<FacePair> readFacePairs(std::span<const std::byte> bytes);
std::optional<FaceInfo> faceInfo(Assets& assets);

// Face data of the skins.
std::vector<FacePart> faceParts(Assets& assets);
std::optional<scenegraph::Mesh> shapeMesh(Assets& assets, const scenegraph::Link& shape);
std::optional<scenegraph::Mesh> nodeMesh(Assets& assets, const std::optional<std::vector<std::byte>>& node);
std::optional<std::vector<std::byte>> referencedResource(Assets& assets, const scenegraph::Link& set,
                                                         const std::map<std::string, std::string>& properties,
                                                         const char* indexKey);
CornerMasks cornerMasks(Assets& assets, std::uint32_t ageFlags, bool lod15);
std::optional<std::vector<std::byte>> findBaseFaceNode(Assets& assets, std::span<const FacePart> parts,
                                                       std::uint32_t ageFlags, std::uint32_t genderFlags, bool lod15,
                                                       const std::string& skinTone);
std::optional<std::vector<std::byte>> baseFaceNode(Assets& assets, std::uint32_t ageFlags, std::uint32_t genderFlags,
                                                   bool lod15, const std::string& skinTone);
// The base face model of the look layer: the base face node of level of detail 0.
inline std::optional<std::vector<std::byte>>
faceModel(Assets& assets, std::uint32_t ageFlags, std::uint32_t genderFlags, bool lod15, const std::string& skinTone) {
    return baseFaceNode(assets, ageFlags, genderFlags, lod15, skinTone);
}
std::optional<std::vector<std::byte>> skinFaceMaterial(Assets& assets, std::uint32_t ageFlags,
                                                       std::uint32_t genderFlags, const std::string& skinTone);
// The skin face material of the look layer.
inline std::optional<std::vector<std::byte>> skinFace(Assets& assets, std::uint32_t ageFlags, std::uint32_t genderFlags,
                                                      const std::string& skinTone) {
    return skinFaceMaterial(assets, ageFlags, genderFlags, skinTone);
}
std::optional<scenegraph::Mesh> faceTemplateMesh(Assets& assets, std::span<const CatalogPart> templates,
                                                 const std::string& family, std::uint32_t ageFlags,
                                                 std::uint32_t genderFlags, bool lod15);
const scenegraph::MeshGroup* firstTriangleGroup(const scenegraph::Mesh& mesh);
std::optional<FaceGeometry> faceGeometry(const scenegraph::Mesh& mesh);

// Face shapes.
using RegionParents = std::vector<std::pair<std::string, bool>>;

// What the newborn blend needs besides the meshes; it points at data its caller keeps.
struct NewbornFaceContext {
    std::uint8_t ageIndex = 0;
    std::uint8_t gender = 0;
    const FaceInfo* info = nullptr;
    const CornerMasks* masks = nullptr;
    const RegionParents* regionParents = nullptr;
};

namespace face_detail {
// Whether a parent's point list holds one point a corner of the base face, with offsets that are
// numbers (a face shape of other numbers would move the newborn's face nowhere the game can show).
bool fitsBaseFace(const faceshape::PointList* list, const FaceGeometry& geometry);
} // namespace face_detail

float regionMeanZ(const FaceGeometry& geometry, std::span<const float> positions, std::span<const float> weights);
std::vector<float> newbornFacePositions(const FaceGeometry& geometry, const faceshape::PointList& first,
                                        const faceshape::PointList& second, const NewbornFaceContext& context);
std::vector<faceshape::PointPair> newbornShapePoints(const FaceGeometry& geometry, const faceshape::PointList& first,
                                                     const faceshape::PointList& second,
                                                     const NewbornFaceContext& context);
std::vector<float> templateFacePositions(const FaceGeometry& geometry, const scenegraph::Mesh& faceTemplate,
                                         const CornerMasks& masks);
// The same by comparing every template vertex with every base vertex: the reference the indexed
// search is held to.
std::vector<float> templateFacePositionsByScan(const FaceGeometry& geometry, const scenegraph::Mesh& faceTemplate,
                                               const CornerMasks& masks);

std::optional<faceshape::FaceShape> newbornFaceShape(Assets& assets, const faceshape::FaceShape& first,
                                                     const faceshape::FaceShape& second, const RegionParents& regions,
                                                     const std::string& skinTone);
std::optional<faceshape::FaceShape> madeFaceShape(Assets& assets, std::span<const CatalogPart> templates,
                                                  const std::string& faceTemplate, const std::string& skinTone);

// Face meshes and normals.
using NewbornFaceVertices = content::FaceVertices;

std::vector<float> faceNormals(std::span<const float> positions, std::span<const std::uint16_t> corners,
                               std::span<const float> baseNormals, std::span<const float> keepWeights);
std::optional<NewbornFaceVertices> madeFaceMesh(Assets& assets, std::span<const CatalogPart> templates,
                                                const std::string& faceTemplate, const std::string& skinTone,
                                                int ageIndex, std::uint8_t female, bool lod15);
std::optional<NewbornFaceVertices> newbornFaceNormals(Assets& assets, const faceshape::FaceShape& first,
                                                      const faceshape::FaceShape& second, const RegionParents& regions,
                                                      const std::string& skinTone, int ageIndex, std::uint8_t female,
                                                      bool lod15);

// Face grips.
using FaceGrip = content::FaceGrip;

// "puFace_cres", "cuFace_cres", or t, e or a (for any other age) with f (gender flags 1) or m,
// then "Face_cres".
std::string faceSkeletonName(int ageIndex, std::uint32_t genderFlags);
std::optional<std::size_t> findBone(const scenegraph::Record& skeleton, std::string_view name);
std::array<float, 4> boneWorldRotation(const scenegraph::Record& skeleton, std::size_t block);
std::vector<FaceGrip> newFaceGrips(Assets& assets, const FaceGeometry& geometry, const CornerMasks& masks,
                                   std::span<const float> positions, int ageIndex, std::uint32_t genderFlags,
                                   const std::string& skeleton);
std::vector<FaceGrip> newbornFaceGrips(Assets& assets, const faceshape::FaceShape& first,
                                       const faceshape::FaceShape& second, const RegionParents& regions,
                                       const std::string& skinTone, int ageIndex, std::uint32_t genderFlags,
                                       const std::string& skeleton);
std::vector<FaceGrip> madeFaceGrips(Assets& assets, std::span<const CatalogPart> templates,
                                    const std::string& faceTemplate, const std::string& skinTone, int ageIndex,
                                    std::uint32_t genderFlags, const std::string& skeleton);

// Face materials.
using FaceMaterial = content::FaceOverlay;
using FaceMaterialParts = content::FaceMaterialParts;

FaceMaterial readFaceMaterial(const std::optional<std::vector<std::byte>>& material, int layer);
std::optional<FaceMaterialParts> newbornFaceMaterialParts(Assets& assets, std::uint32_t ageFlags,
                                                          std::uint32_t genderFlags, const std::string& skinTone,
                                                          const std::string& eyesFamily, const std::string& hairTone,
                                                          const std::string& browsFamily,
                                                          std::span<const std::string> overlayFamilies);

template <typename Visit>
void FaceGeometry::forEachVertexAt(float u, float v, Visit&& visit) const {
    // The window is wider than the match so that no vertex within 0.0001 lies outside it.
    const float low = u - 0.0002f;
    const float high = u + 0.0002f;
    auto it = byU.begin();
    {
        std::size_t count = byU.size();
        while (count > 0) {
            const std::size_t step = count / 2;
            if (it[static_cast<std::ptrdiff_t>(step)].first < low) {
                it += static_cast<std::ptrdiff_t>(step) + 1;
                count -= step + 1;
            } else {
                count = step;
            }
        }
    }
    for (; it != byU.end() && it->first <= high; ++it) {
        const std::size_t c = it->second;
        const float du = uvs[2 * c] - u;
        const float dv = uvs[2 * c + 1] - v;
        if ((du < 0 ? -du : du) < 0.0001f && (dv < 0 ? -dv : dv) < 0.0001f) visit(c);
    }
}

} // namespace ts2::scene
