#pragma once
// A Sim's face mesh reshaped in place before it is built into the Sim's actor: given the shape
// of a face template, or blended region by region from a base baby face towards one of two
// parents' face shapes, with the hair-and-neck region kept and the normals made again. Meshes,
// masks and face shapes meet by texture coordinates (u and v each within 0.0001), never by vertex
// number. A mesh these can't read is left as it is.

#include "formats/faceshape.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "scene/newborn_face_shape.hpp"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ts2::scene {

using RegionMasks = std::map<std::string, std::vector<MaskPoint>>;

// The mask points of a region mesh: per linkage, each vertex whose mask byte gives a weight of at
// least 0.0001, with its texture coordinates; duplicates kept.
std::vector<MaskPoint> regionMaskPoints(const scenegraph::Mesh& mesh);
// One weight a vertex of the texture coordinates: the last matching point's, 0 where none matches.
std::vector<float> maskWeights(std::span<const MaskPoint> points, std::span<const float> uvs);
// The positions moved by the shape's baby point list (5, 0, 0); unchanged without it.
std::vector<float> shapedPositions(const std::optional<faceshape::FaceShape>& shape, std::span<const float> positions,
                                   std::span<const float> uvs);
// Normals made again from the triangles of the linkage's triangle groups, but where the keep
// weight is above 0 or no triangle of any area meets the vertex.
std::vector<float> recomputeFaceNormals(const scenegraph::Mesh& mesh, unsigned linkage,
                                        std::span<const float> positions, std::span<const float> normals,
                                        std::span<const float> keep);
// The face takes the template's positions where their texture coordinates agree.
void applyFaceTemplate(scenegraph::Mesh& face, const scenegraph::Mesh& faceTemplate, const RegionMasks& masks);
// The base baby face blended, pair by pair of regions, towards the parent each region comes from.
void blendNewbornFace(scenegraph::Mesh& face, const std::optional<faceshape::FaceShape>& first,
                      const std::optional<faceshape::FaceShape>& second, const RegionParents& regionParents,
                      const RegionMasks& masks, const std::vector<FacePair>& pairs);

} // namespace ts2::scene
