/*
 * Moves the vertices of a face mesh in place and makes its normals fit again. applyFaceTemplate
 * and blendNewbornFace share one path: faceData copies the vertex data out, new positions are
 * worked out in a separate vector, keepHairAndNeck puts original ones back, and writeBack stores
 * the result in the mesh's elements. The copies in FaceData stay as read throughout, which is what
 * makes restoring possible. Its element pointers lead into the mesh, so the element list must not
 * be resized before writeBack.
 */
#include "scene/face_blend.hpp"

#include "diagnostics/log.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace ts2::scene {

namespace sg = scenegraph;

namespace {

constexpr float kUvTolerance = 0.0001f;

// The bound is strict and absolute: 0.5 agrees with 0.50005 but not with 0.5002, and a NaN agrees
// with nothing.
bool sameUv(float a, float b) { return std::fabs(a - b) < kUvTolerance; }

// The face linkage's positions, texture coordinates and normals, with the elements they are
// stored in; read only from a mesh whose face vertices are stored one by one.
struct FaceData {
    std::size_t linkage = 0;
    sg::MeshElement* positionElement = nullptr;
    sg::MeshElement* normalElement = nullptr;
    std::vector<float> positions, uvs, normals;
};

// Only the linkage of the first group with primitive type 2 and a valid linkage index is read, so
// vertices of other linkages are never moved. Gives nothing when there is no such group, when the
// linkage has aliases or when the element sizes don't agree; only the aliases are logged.
std::optional<FaceData> faceData(sg::Mesh& mesh, const char* sharedWarning, const char* file, int line) {
    const auto group = std::find_if(mesh.groups.begin(), mesh.groups.end(), [&](const sg::MeshGroup& g) {
        return g.primitiveType == 2 && g.linkage < mesh.linkages.size();
    });
    if (group == mesh.groups.end()) return std::nullopt;
    const sg::MeshLinkage& linkage = mesh.linkages[group->linkage];
    // All later code takes entry i of the positions, texture coordinates and normals to be the
    // same vertex, which alias lists would break.
    if (!linkage.positionAliases.empty() || !linkage.normalAliases.empty() || !linkage.uvAliases.empty()) {
        log::warnOnce(sharedWarning, file, line);
        return std::nullopt;
    }
    FaceData data;
    data.linkage = group->linkage;
    // The first element of each identity is taken, and indexes past the end of the element list
    // are passed over.
    for (const std::uint16_t index : linkage.elements) {
        if (index >= mesh.elements.size()) continue;
        sg::MeshElement& element = mesh.elements[index];
        if (element.identity == sg::kPositionElement && !data.positionElement) data.positionElement = &element;
        if (element.identity == sg::kNormalElement && !data.normalElement) data.normalElement = &element;
    }
    data.positions = sg::partElementFloats(mesh, linkage, sg::kPositionElement, 0);
    data.uvs = sg::partElementFloats(mesh, linkage, sg::kUvElement, 0);
    data.normals = sg::partElementFloats(mesh, linkage, sg::kNormalElement, 0);
    // Three floats a position and two a texture coordinate: 100 vertices give 200 * 3 = 300 * 2.
    // Missing normals are no reason to stop; writeBack then stores positions only.
    if (!data.positionElement || data.positions.empty() || data.uvs.size() * 3 != data.positions.size() * 2)
        return std::nullopt;
    return data;
}

// The byte sizes must agree exactly, so 10 vertices of three floats need an element of 120 bytes;
// any other element is left as it is.
void store(sg::MeshElement& element, const std::vector<float>& values) {
    if (element.data.size() != values.size() * sizeof(float)) return;
    std::memcpy(element.data.data(), values.data(), element.data.size());
}

// A region without a mask gives a zero for each vertex, so the result can be indexed by vertex
// either way.
std::vector<float> regionWeights(const RegionMasks& masks, const char* region, std::span<const float> uvs) {
    const auto it = masks.find(region);
    if (it == masks.end()) return std::vector<float>(uvs.size() / 2, 0.0f);
    return maskWeights(it->second, uvs);
}

// The positions written back, and the normals made again for them but where "normals" keeps them.
void writeBack(sg::Mesh& mesh, FaceData& data, const std::vector<float>& positions, const RegionMasks& masks) {
    store(*data.positionElement, positions);
    if (!data.normalElement || positions.size() != data.normals.size()) return;
    // Without a "normals" mask these weights are all 0, and no vertex is held back from the new
    // normals.
    const auto keep = regionWeights(masks, "normals", data.uvs);
    store(*data.normalElement, recomputeFaceNormals(mesh, unsigned(data.linkage), positions, data.normals, keep));
}

// Any weight above 0 restores the whole original position, so 0.01 counts as much as 1. It has to
// run after the reshaping and before writeBack, or the normals would be made from positions that
// are then replaced.
void keepHairAndNeck(std::vector<float>& positions, const FaceData& data, const RegionMasks& masks) {
    if (!masks.contains("hairneck")) return;
    const auto weights = regionWeights(masks, "hairneck", data.uvs);
    for (std::size_t i = 0; i < weights.size(); ++i)
        if (weights[i] > 0)
            std::copy_n(data.positions.begin() + std::ptrdiff_t(3 * i), 3, positions.begin() + std::ptrdiff_t(3 * i));
}

// Looks for the same list that shapedPositions adds; without it a parent's shape would equal the
// unmoved base face.
bool hasBabyList(const std::optional<faceshape::FaceShape>& shape) { return shape && shape->findPoint(5, 0, 0); }

} // namespace

std::vector<MaskPoint> regionMaskPoints(const sg::Mesh& mesh) {
    std::vector<MaskPoint> points;
    for (const auto& linkage : mesh.linkages) {
        const auto uvs = sg::partElementFloats(mesh, linkage, sg::kUvElement, 0);
        const auto* mask = sg::findElement(mesh, linkage.elements, kMaskElement);
        const std::size_t n = uvs.size() / 2;
        // A linkage whose mask has fewer than four bytes a vertex is passed over whole, which
        // keeps the index below inside the data.
        if (!mask || mask->data.size() < 4 * n) continue;
        for (std::size_t i = 0; i < n; ++i) {
            // The weight is the fourth byte of the vertex over 255, so 51 gives 0.2. Byte 1 gives
            // about 0.0039, so only byte 0 falls below the limit.
            const auto weight = static_cast<float>(std::to_integer<unsigned>(mask->data[4 * i + 3]) / 255.0);
            if (weight >= 0.0001f) points.push_back({uvs[2 * i], uvs[2 * i + 1], weight});
        }
    }
    return points;
}

std::vector<float> maskWeights(std::span<const MaskPoint> points, std::span<const float> uvs) {
    const std::size_t n = uvs.size() / 2;
    std::vector<float> weights(n, 0.0f);
    // The points form the outer loop, so a later point overwrites an earlier one at the same
    // coordinates. The work grows with points times vertices.
    for (const MaskPoint& point : points)
        for (std::size_t i = 0; i < n; ++i)
            if (sameUv(uvs[2 * i], point.u) && sameUv(uvs[2 * i + 1], point.v)) weights[i] = point.weight;
    return weights;
}

std::vector<float> shapedPositions(const std::optional<faceshape::FaceShape>& shape, std::span<const float> positions,
                                   std::span<const float> uvs) {
    std::vector<float> out(positions.begin(), positions.end());
    const faceshape::PointList* baby = shape ? shape->findPoint(5, 0, 0) : nullptr;
    if (!baby) return out;
    // The smaller of the two vertex counts, so neither span is read past its end; positions beyond
    // it stay unmoved.
    const std::size_t n = std::min(positions.size() / 3, uvs.size() / 2);
    for (std::size_t i = 0; i < n; ++i) {
        const float u = uvs[2 * i], v = uvs[2 * i + 1];
        // A point of -0.0 is not one of 0.0: the sign must agree as well.
        const auto found = std::find_if(baby->pairs.begin(), baby->pairs.end(), [&](const faceshape::PointPair& p) {
            return std::signbit(p.second[0]) == std::signbit(u) && sameUv(p.second[0], u) &&
                   std::signbit(p.second[1]) == std::signbit(v) && sameUv(p.second[1], v);
        });
        if (found == baby->pairs.end()) continue;
        // In a pair `second` holds the texture coordinates and `first` the offset to add. Only the
        // first matching pair counts.
        for (std::size_t k = 0; k < 3; ++k) out[3 * i + k] += found->first[k];
    }
    return out;
}

// Adds up the unit normals of the triangles round each vertex and scales the sum back to length 1.
// Triangles facing (0, 0, 1) and (1, 0, 0) give about (0.707, 0, 0.707), whatever their sizes.
std::vector<float> recomputeFaceNormals(const sg::Mesh& mesh, unsigned linkage, std::span<const float> positions,
                                        std::span<const float> normals, std::span<const float> keep) {
    const std::size_t n = positions.size() / 3;
    std::vector<float> sums(3 * n, 0.0f);
    for (const sg::MeshGroup& group : mesh.groups) {
        if (group.linkage != linkage || group.primitiveType != 2 || group.corners.size() < 3) continue;
        // Corners left over after the last full triple are ignored: 7 corners make two triangles.
        for (std::size_t t = 0; t + 3 <= group.corners.size(); t += 3) {
            const std::size_t i0 = group.corners[t], i1 = group.corners[t + 1], i2 = group.corners[t + 2];
            if (i0 >= n || i1 >= n || i2 >= n) continue;
            float e1[3], e2[3];
            for (std::size_t k = 0; k < 3; ++k) {
                e1[k] = positions[3 * i1 + k] - positions[3 * i0 + k];
                e2[k] = positions[3 * i2 + k] - positions[3 * i0 + k];
            }
            const float nx = e1[1] * e2[2] - e1[2] * e2[1], ny = e1[2] * e2[0] - e1[0] * e2[2],
                        nz = e1[0] * e2[1] - e1[1] * e2[0];
            const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            // A triangle without area has no direction, and dividing by its length would spread
            // NaN to its corners; the negated test catches a NaN length too.
            if (!(len > 0)) continue;
            for (const std::size_t i : {i0, i1, i2}) {
                sums[3 * i] += nx / len;
                sums[3 * i + 1] += ny / len;
                sums[3 * i + 2] += nz / len;
            }
        }
    }
    // Starting from the old normals means that each vertex skipped below keeps its own.
    std::vector<float> out(normals.begin(), normals.end());
    for (std::size_t i = 0; i < n && 3 * i + 2 < out.size(); ++i) {
        if (i < keep.size() && keep[i] > 0) continue;
        const float len = std::sqrt(sums[3 * i] * sums[3 * i] + sums[3 * i + 1] * sums[3 * i + 1] +
                                    sums[3 * i + 2] * sums[3 * i + 2]);
        // The sum is also 0 where triangles facing opposite ways cancel out, not only where none
        // meet.
        if (!(len > 0)) continue;
        for (std::size_t k = 0; k < 3; ++k) out[3 * i + k] = sums[3 * i + k] / len;
    }
    return out;
}

void applyFaceTemplate(sg::Mesh& face, const sg::Mesh& faceTemplate, const RegionMasks& masks) {
    auto data =
        faceData(face, "face template: the base face's vertices are shared in a way not read, so it isn't changed",
                 __FILE__, __LINE__);
    if (!data) return;
    // Starts as the face's own positions, so a vertex the template doesn't match stays where it
    // is.
    std::vector<float> shaped = data->positions;
    const std::size_t n = data->positions.size() / 3;
    for (const sg::MeshLinkage& linkage : faceTemplate.linkages) {
        const auto positions = sg::partElementFloats(faceTemplate, linkage, sg::kPositionElement, 0);
        const auto uvs = sg::partElementFloats(faceTemplate, linkage, sg::kUvElement, 0);
        if (positions.empty() || uvs.empty() || uvs.size() * 3 != positions.size() * 2) continue;
        // Each template vertex is offered to every face vertex: face vertices with the same
        // texture coordinates all take its position, and where several template vertices match,
        // the last one stands.
        for (std::size_t j = 0; j < uvs.size() / 2; ++j)
            for (std::size_t k = 0; k < n; ++k)
                if (sameUv(data->uvs[2 * k], uvs[2 * j]) && sameUv(data->uvs[2 * k + 1], uvs[2 * j + 1]))
                    std::copy_n(positions.begin() + std::ptrdiff_t(3 * j), 3, shaped.begin() + std::ptrdiff_t(3 * k));
    }
    keepHairAndNeck(shaped, *data, masks);
    writeBack(face, *data, shaped, masks);
}

void blendNewbornFace(sg::Mesh& face, const std::optional<faceshape::FaceShape>& first,
                      const std::optional<faceshape::FaceShape>& second, const RegionParents& regionParents,
                      const RegionMasks& masks, const std::vector<FacePair>& pairs) {
    // Both parents need a baby list, even if all regions come from one of them.
    if (regionParents.empty() || !hasBabyList(first) || !hasBabyList(second)) return;
    auto data =
        faceData(face, "newborn face: the base face's vertices are shared in a way not read, so it isn't blended",
                 __FILE__, __LINE__);
    if (!data) return;
    const auto fromFirst = shapedPositions(first, data->positions, data->uvs);
    const auto fromSecond = shapedPositions(second, data->positions, data->uvs);
    // Regions are blended one on top of another in this vector, so where masks overlap the order
    // of the pairs matters.
    std::vector<float> blended = data->positions;
    std::map<std::string, std::optional<std::vector<float>>> weights;
    // Works out a region's weights on first request and keeps them; an empty optional records that
    // the region has no mask.
    const auto weightsOf = [&](const std::string& region) -> const std::optional<std::vector<float>>& {
        auto [it, made] = weights.try_emplace(region);
        if (made)
            if (const auto mask = masks.find(region); mask != masks.end())
                it->second = maskWeights(mask->second, data->uvs);
        return it->second;
    };
    std::set<std::string> done;
    const auto blend = [&](const std::string& region) {
        // A region named in several pairs is blended once. A second pass would pull it further:
        // weight 0.5 applied twice moves a vertex 0.75 of the way.
        if (!done.insert(region).second) return;
        const auto parent = std::find_if(regionParents.begin(), regionParents.end(),
                                         [&](const auto& entry) { return entry.first == region; });
        // A region takes the second shape only when its entry says so; one without an entry takes
        // the first.
        const auto& source = parent != regionParents.end() && !parent->second ? fromSecond : fromFirst;
        // The optional must hold a value here, which the loop over the pairs makes sure of before
        // it calls blend.
        const auto& w = *weightsOf(region);
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (!(w[i] >= 0.001f)) continue;
            // With weight 0.25, a source of 2 and a present value of 1, the result is 0.25 * 2 +
            // 0.75 * 1 = 1.25.
            for (std::size_t k = 0; k < 3; ++k)
                blended[3 * i + k] = w[i] * source[3 * i + k] + (1 - w[i]) * blended[3 * i + k];
        }
    };
    for (const FacePair& pair : pairs) {
        // One missing mask drops the pair as a whole, but its other region isn't marked done and
        // can still be blended through another pair.
        if (!weightsOf(pair.firstRegion) || !weightsOf(pair.secondRegion)) continue;
        blend(pair.firstRegion);
        blend(pair.secondRegion);
    }
    keepHairAndNeck(blended, *data, masks);
    writeBack(face, *data, blended, masks);
}

} // namespace ts2::scene
