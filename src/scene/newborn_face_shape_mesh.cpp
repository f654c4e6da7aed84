// The face meshes of Sims born or made on the lot: the base face moved to the Sim's face, with
// normals made again for the moved surface outside the region that keeps the stored ones.

#include "scene/newborn_face_shape.hpp"

#include "diagnostics/log.hpp"
#include "scene/assets.hpp"

#include <fmt/format.h>

#include <cmath>
#include <exception>

namespace ts2::scene {

namespace sg = scenegraph;

namespace {

// Produces the positions and normals of a reshaped face, ready to replace those of the base mesh.
// The base face is loaded with its geometry and stored normals, its vertices are moved by a
// template or by the parents' blend, and normals are then rebuilt from the moved triangles.
// Vertices weighted in the "normals" mask keep their stored normal. Masks, base face and parent
// data must all be for the same level of detail, since they share vertex and corner indices.
struct BaseFace {
    sg::Mesh mesh;
    FaceGeometry geometry;
    std::vector<float> normals;
};

std::optional<BaseFace> baseFace(Assets& assets, std::uint32_t ageFlags, std::uint32_t genderFlags, bool lod15,
                                 const std::string& skinTone) {
    const auto parts = faceParts(assets);
    auto mesh = nodeMesh(assets, findBaseFaceNode(assets, parts, ageFlags, genderFlags, lod15, skinTone));
    if (!mesh) return std::nullopt;
    auto geometry = faceGeometry(*mesh);
    if (!geometry) return std::nullopt;
    const auto* group = firstTriangleGroup(*mesh);
    // Reads the normals of the first triangle group's linkage while the mesh is still in place,
    // because the return below moves it away.
    auto normals = sg::partElementFloats(*mesh, mesh->linkages[group->linkage], sg::kNormalElement, 0);
    return BaseFace{std::move(*mesh), std::move(*geometry), std::move(normals)};
}

// The weights of the region whose vertices keep their stored normal; 0 for every vertex without it.
std::vector<float> keepWeights(const FaceGeometry& geometry, const CornerMasks& masks) {
    const auto it = masks.find("normals");
    // A weight of 0 means the normal is made again, so without the mask the whole face gets new
    // normals.
    if (it == masks.end()) return std::vector<float>(geometry.vertexCount(), 0.0f);
    return geometry.vertexWeights(it->second);
}

} // namespace

// Gives each triangle corner a normal, groups the corners by vertex, and averages within each
// group. The sizes must agree: three floats per vertex in baseNormals, one weight per vertex in
// keep, and every corner index below the vertex count, because none of these is checked here.
std::vector<float> faceNormals(std::span<const float> positions, std::span<const std::uint16_t> corners,
                               std::span<const float> baseNormals, std::span<const float> keep) {
    const std::size_t cornerCount = corners.size();
    std::vector<float> cornerNormals(3 * cornerCount, 0.0f);
    std::vector<std::uint8_t> computed(cornerCount, 0);
    for (std::size_t t = 0; t + 3 <= cornerCount; t += 3) {
        const std::size_t a = corners[t], b = corners[t + 1], c = corners[t + 2];
        // Differences in single precision, the cross product and its length in double.
        const double e1x = positions[3 * b] - positions[3 * a];
        const double e1y = positions[3 * b + 1] - positions[3 * a + 1];
        const double e1z = positions[3 * b + 2] - positions[3 * a + 2];
        const double e2x = positions[3 * c] - positions[3 * a];
        const double e2y = positions[3 * c + 1] - positions[3 * a + 1];
        const double e2z = positions[3 * c + 2] - positions[3 * a + 2];
        // The cross product of the edges from a to b and from a to c, so the winding sets the
        // direction: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
        const double nx = e1y * e2z - e1z * e2y;
        const double ny = e1z * e2x - e1x * e2z;
        const double nz = e1x * e2y - e1y * e2x;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        float normal[3] = {0, 0, 0};
        // A triangle without area keeps a zero normal, so it adds nothing to the average of its
        // vertices.
        if (length > 0) {
            // Scaled to unit length before averaging, so a large triangle counts no more than a
            // small one.
            normal[0] = static_cast<float>(nx / length);
            normal[1] = static_cast<float>(ny / length);
            normal[2] = static_cast<float>(nz / length);
        }
        for (std::size_t i = t; i < t + 3; ++i) {
            const std::size_t v = corners[i];
            float* out = &cornerNormals[3 * i];
            // The negated test also sends a weight that isn't a number to the computed branch.
            if (!(keep[v] > 0)) {
                out[0] = normal[0];
                out[1] = normal[1];
                out[2] = normal[2];
                computed[i] = 1;
            } else {
                out[0] = baseNormals[3 * v];
                out[1] = baseNormals[3 * v + 1];
                out[2] = baseNormals[3 * v + 2];
            }
        }
    }

    // The corners grouped by vertex, in corner order within a vertex.
    const std::size_t vertexCount = baseNormals.size() / 3;
    // A counting sort. Counts go one place to the right, so that the running sum turns them into
    // start offsets. Corners {0,1,2,2,1,3} with four vertices give start {0,1,3,5,6}, and vertex 1
    // owns entries 1 and 2 of byVertex, which are corners 1 and 4.
    std::vector<std::uint32_t> start(vertexCount + 1, 0);
    for (const std::uint16_t v : corners) ++start[v + 1];
    for (std::size_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
    std::vector<std::uint32_t> byVertex(cornerCount);
    {
        // A separate copy of the offsets serves as write cursors, since start is needed unchanged
        // to find each vertex's range afterwards.
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < cornerCount; ++i) byVertex[next[corners[i]]++] = static_cast<std::uint32_t>(i);
    }

    // Starts from the stored normals, so vertices that no corner uses, or whose corners all keep
    // their normal, come out exactly as they went in.
    std::vector<float> out(baseNormals.begin(), baseNormals.end());
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const std::uint32_t begin = start[v], end = start[v + 1];
        if (begin == end) continue;
        bool anyComputed = false;
        for (std::uint32_t j = begin; j < end; ++j) anyComputed = anyComputed || computed[byVertex[j]] != 0;
        if (!anyComputed) continue;
        float* normal = &out[3 * v];
        // A lone corner's normal is copied directly, with no second normalising that could change
        // its last bits.
        if (end - begin == 1) {
            const float* only = &cornerNormals[3 * byVertex[begin]];
            normal[0] = only[0];
            normal[1] = only[1];
            normal[2] = only[2];
            continue;
        }
        float sum[3] = {0, 0, 0};
        for (std::uint32_t j = begin; j < end; ++j) {
            const float* n = &cornerNormals[3 * byVertex[j]];
            sum[0] += n[0];
            sum[1] += n[1];
            sum[2] += n[2];
        }
        const double length = std::sqrt(static_cast<double>(sum[0]) * sum[0] + static_cast<double>(sum[1]) * sum[1] +
                                        static_cast<double>(sum[2]) * sum[2]);
        // Normals (1,0,0) and (0,1,0) sum to (1,1,0) and become about (0.707, 0.707, 0). If they
        // cancel out, the length is zero and the vertex gets a zero normal.
        if (length > 0)
            for (int k = 0; k < 3; ++k) sum[k] = static_cast<float>(sum[k] / length);
        normal[0] = sum[0];
        normal[1] = sum[1];
        normal[2] = sum[2];
    }
    return out;
}

std::optional<NewbornFaceVertices> madeFaceMesh(Assets& assets, std::span<const CatalogPart> templates,
                                                const std::string& faceTemplate, const std::string& skinTone,
                                                int ageIndex, std::uint8_t female, bool lod15) {
    // Only indices 0 to 5 are accepted; unlike the grips, no other index is mapped to one of them.
    if (ageIndex < 0 || ageIndex > 5) return std::nullopt;
    const std::uint32_t ageFlags = faceAgeFlags(static_cast<unsigned>(ageIndex));
    const std::uint32_t genderFlags = faceGenderFlags(female);
    const auto base = baseFace(assets, ageFlags, genderFlags, lod15, skinTone);
    if (!base) return std::nullopt;
    const auto masks = cornerMasks(assets, ageFlags, lod15);
    std::optional<sg::Mesh> mesh;
    if (!faceTemplate.empty()) {
        try {
            mesh = faceTemplateMesh(assets, templates, faceTemplate, ageFlags, genderFlags, lod15);
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("made face: a face template can't be read: {}", e.what()), __FILE__, __LINE__);
            // An unreadable template gives no mesh at all, and doesn't fall back to the plain base
            // face.
            return std::nullopt;
        }
    }
    NewbornFaceVertices vertices;
    vertices.positions = mesh ? templateFacePositions(base->geometry, *mesh, masks) : base->geometry.positions;
    // Normals are rebuilt only if a template moved the face and there is one stored normal per
    // vertex. Otherwise the stored ones are passed on, so an unmoved face keeps its original
    // shading.
    if (mesh && base->normals.size() == vertices.positions.size())
        vertices.normals =
            faceNormals(vertices.positions, base->geometry.corners, base->normals, keepWeights(base->geometry, masks));
    else vertices.normals = base->normals;
    return vertices;
}

// Returns the blended positions along with the normals. Any missing base face, or a parent's list
// that doesn't fit it, gives nullopt and no partial result.
std::optional<NewbornFaceVertices> newbornFaceNormals(Assets& assets, const faceshape::FaceShape& first,
                                                      const faceshape::FaceShape& second, const RegionParents& regions,
                                                      const std::string& skinTone, int ageIndex, std::uint8_t female,
                                                      bool lod15) {
    const auto info = faceInfo(assets);
    if (!info || ageIndex < 0 || ageIndex > 5) return std::nullopt;
    const auto age = static_cast<std::uint8_t>(ageIndex);
    const std::uint8_t gender = female ? 1 : 0;
    const std::uint32_t ageFlags = faceAgeFlags(age);
    const auto base = baseFace(assets, ageFlags, faceGenderFlags(gender), lod15, skinTone);
    if (!base) return std::nullopt;
    // The parents' lists are keyed by level of detail, 15 or 0, and must be the same one as the
    // base face, or their corner counts needn't agree.
    const std::uint8_t lod = lod15 ? 15 : 0;
    const auto* a = first.findPoint(age, gender, lod);
    const auto* b = second.findPoint(age, gender, lod);
    if (!face_detail::fitsBaseFace(a, base->geometry) || !face_detail::fitsBaseFace(b, base->geometry))
        return std::nullopt;
    const auto masks = cornerMasks(assets, ageFlags, lod15);
    // The context only points at info, masks and regions, so these have to outlive the call that
    // uses it.
    const NewbornFaceContext context{age, gender, &*info, &masks, &regions};
    NewbornFaceVertices vertices;
    vertices.positions = newbornFacePositions(base->geometry, *a, *b, context);
    // Without one stored normal per vertex, faceNormals would index past the end of baseNormals,
    // so the stored array is passed on as it is.
    if (base->normals.size() == vertices.positions.size())
        vertices.normals =
            faceNormals(vertices.positions, base->geometry.corners, base->normals, keepWeights(base->geometry, masks));
    else vertices.normals = base->normals;
    return vertices;
}

} // namespace ts2::scene
