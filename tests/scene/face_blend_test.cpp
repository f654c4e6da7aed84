// Face blending: mask points and weights by texture coordinate, face shapes, normals made again,
// a face template's shape and a newborn's face blended region by region from its parents.

#include "scene/face_blend.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace ts2::scene;
namespace sg = ts2::scenegraph;

namespace {

constexpr std::uint32_t kMask = 0xDB830795;

sg::MeshElement element(std::uint32_t identity, std::uint32_t format, const std::vector<float>& values,
                        std::size_t perVertex) {
    sg::MeshElement e;
    e.identity = identity;
    e.format = format;
    e.number = std::uint32_t(values.size() / perVertex);
    e.data.resize(values.size() * 4);
    std::memcpy(e.data.data(), values.data(), e.data.size());
    return e;
}

std::vector<float> floatsOf(const sg::MeshElement& e) {
    std::vector<float> out(e.data.size() / 4);
    std::memcpy(out.data(), e.data.data(), e.data.size());
    return out;
}

// A flat face of four vertices (texture coordinates 0.1 and 0.2 each way), two triangles, its
// stored normals (0, 0, 5) so that normals made again show.
sg::Mesh quadFace() {
    sg::Mesh mesh;
    mesh.elements = {element(sg::kPositionElement, 2, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, 3),
                     element(sg::kNormalElement, 2, {0, 0, 5, 0, 0, 5, 0, 0, 5, 0, 0, 5}, 3),
                     element(sg::kUvElement, 1, {0.1f, 0.1f, 0.2f, 0.1f, 0.1f, 0.2f, 0.2f, 0.2f}, 2)};
    sg::MeshLinkage linkage;
    linkage.elements = {0, 1, 2};
    mesh.linkages = {linkage};
    sg::MeshGroup group;
    group.primitiveType = 2;
    group.corners = {0, 1, 2, 1, 3, 2};
    mesh.groups = {group};
    return mesh;
}

std::vector<float> positionsOf(const sg::Mesh& mesh) { return floatsOf(mesh.elements[0]); }
std::vector<float> normalsOf(const sg::Mesh& mesh) { return floatsOf(mesh.elements[1]); }

// A face shape whose baby list moves every vertex of the quad up by `lift`.
ts2::faceshape::FaceShape lifted(float lift, std::array<std::uint8_t, 3> key = {5, 0, 0}) {
    ts2::faceshape::FaceShape shape;
    ts2::faceshape::PointList list;
    list.key = key;
    for (const auto& uv : {std::array<float, 2>{0.1f, 0.1f}, {0.2f, 0.1f}, {0.1f, 0.2f}, {0.2f, 0.2f}})
        list.pairs.push_back({{0, 0, lift}, uv});
    shape.lists = {list};
    return shape;
}

MaskPoint at(int vertex, float weight) {
    static const float uv[4][2] = {{0.1f, 0.1f}, {0.2f, 0.1f}, {0.1f, 0.2f}, {0.2f, 0.2f}};
    return {uv[vertex][0], uv[vertex][1], weight};
}

float heightOf(const sg::Mesh& mesh, int vertex) { return positionsOf(mesh)[std::size_t(3 * vertex + 2)]; }

} // namespace

TEST(FaceBlendMasks, MaskPointsAndWeightsByTextureCoordinate) {
    sg::Mesh region = quadFace();
    sg::MeshElement mask;
    mask.identity = kMask;
    mask.format = 4;
    mask.number = 4;
    for (const std::uint8_t v : {255, 0, 51, 255})
        mask.data.insert(mask.data.end(), {std::byte{0}, std::byte{0}, std::byte{0}, std::byte(v)});
    region.elements.push_back(mask);
    region.linkages[0].elements.push_back(3);
    // A second linkage whose mask is too short adds nothing; duplicates of the first are kept.
    sg::MeshLinkage shortMask = region.linkages[0];
    region.elements.push_back(region.elements[3]);
    region.elements.back().data.resize(8);
    shortMask.elements = {0, 1, 2, 4};
    region.linkages.push_back(shortMask);
    region.linkages.push_back(region.linkages[0]);
    const auto points = regionMaskPoints(region);
    ASSERT_EQ(points.size(), 6u);
    EXPECT_FLOAT_EQ(points[0].weight, 1);
    EXPECT_FLOAT_EQ(points[1].weight, 0.2f);
    EXPECT_FLOAT_EQ(points[1].u, 0.1f);
    EXPECT_FLOAT_EQ(points[1].v, 0.2f);

    const std::vector<float> uvs{0.1f, 0.1f, 0.10009f, 0.1f, 0.1002f, 0.1f};
    const std::vector<MaskPoint> list{{0.1f, 0.1f, 0.3f}, {0.1f, 0.1f, 0.6f}};
    EXPECT_EQ(maskWeights(list, uvs), (std::vector<float>{0.6f, 0.6f, 0}));
}

TEST(FaceBlendShapes, BabyListPointsMoveTheirVertices) {
    const std::vector<float> positions{0, 0, 0, 1, 1, 1};
    const std::vector<float> uvs{0.0f, 0.5f, 0.3f, 0.5f};
    ts2::faceshape::FaceShape shape;
    shape.lists = {{{5, 0, 0}, {{{0, 0, 1}, {-0.0f, 0.5f}}, {{0, 0, 2}, {0.0f, 0.5f}}, {{0, 0, 3}, {0.0f, 0.5f}}}}};
    // u = 0.0 skips the point of -0.0 and takes the first point of 0.0; vertex 1 matches nothing.
    EXPECT_EQ(shapedPositions(shape, positions, uvs), (std::vector<float>{0, 0, 2, 1, 1, 1}));
    EXPECT_EQ(shapedPositions(lifted(1, {3, 0, 0}), positions, uvs), positions);
    EXPECT_EQ(shapedPositions(std::nullopt, positions, uvs), positions);
}

TEST(FaceBlendNormals, MadeAgainFromTrianglesButWhereKept) {
    sg::Mesh mesh = quadFace();
    // A triangle of no area, one past the vertices and an incomplete one.
    mesh.groups[0].corners.insert(mesh.groups[0].corners.end(), {0, 0, 1, 0, 1, 9, 2});
    std::vector<float> positions = positionsOf(mesh);
    positions.insert(positions.end(), {5, 5, 5}); // vertex 4 is in no triangle
    std::vector<float> normals = normalsOf(mesh);
    normals.insert(normals.end(), {0, 0, 7});
    const auto made = recomputeFaceNormals(mesh, 0, positions, normals, std::vector<float>{0, 0.5f, 0, 0, 0});
    ASSERT_EQ(made.size(), 15u);
    EXPECT_FLOAT_EQ(made[2], 1);  // made again
    EXPECT_FLOAT_EQ(made[5], 5);  // kept by its weight
    EXPECT_FLOAT_EQ(made[11], 1); // made again
    EXPECT_FLOAT_EQ(made[14], 7); // no triangle: the stored normal stays
    // Another linkage's groups don't count.
    EXPECT_EQ(recomputeFaceNormals(mesh, 1, positions, normals, std::vector<float>(5, 0.0f)), normals);
}

TEST(FaceTemplate, TheTemplatesPositionsReplaceTheFacesButTheHairAndNeck) {
    sg::Mesh face = quadFace();
    sg::Mesh faceTemplate = quadFace();
    // The template moves vertex 1 up by 1 and vertex 3 up by 2; its vertex 2 lies elsewhere in
    // texture space and matches nothing.
    faceTemplate.elements[0] = element(sg::kPositionElement, 2, {0, 0, 0, 1, 0, 1, 0, 1, 9, 1, 1, 2}, 3);
    faceTemplate.elements[2] = element(sg::kUvElement, 1, {0.1f, 0.1f, 0.2f, 0.1f, 0.7f, 0.7f, 0.2f, 0.2f}, 2);
    const RegionMasks masks{{"hairneck", {at(3, 0.01f)}}, {"normals", {at(0, 1)}}};
    applyFaceTemplate(face, faceTemplate, masks);
    EXPECT_EQ(heightOf(face, 1), 1);
    EXPECT_EQ(heightOf(face, 2), 0);
    EXPECT_EQ(heightOf(face, 3), 0) << "the hair and neck keep the face's own place";
    const auto normals = normalsOf(face);
    EXPECT_FLOAT_EQ(normals[2], 5) << "kept by the normals region";
    EXPECT_NEAR(normals[3] * normals[3] + normals[4] * normals[4] + normals[5] * normals[5], 1, 1e-5);
    EXPECT_LT(normals[5], 1) << "the raised vertex's normal tilts";
}

TEST(FaceTemplate, FacesItCantReadStayAsTheyAre) {
    sg::Mesh faceTemplate = quadFace();
    faceTemplate.elements[0] = element(sg::kPositionElement, 2, {0, 0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 4}, 3);
    std::vector<sg::Mesh> faces(4, quadFace());
    faces[0].groups[0].primitiveType = 1;    // no triangle list
    faces[1].linkages[0].uvAliases = {0, 1}; // shared vertices
    faces[2].elements[2].data.resize(8);     // counts disagree
    faces[3].elements[0].format = 4;         // no floats: the reader's error passes
    for (std::size_t i = 0; i < 3; ++i) {
        const sg::Mesh before = faces[i];
        applyFaceTemplate(faces[i], faceTemplate, {});
        EXPECT_EQ(faces[i].elements[0].data, before.elements[0].data) << i;
        EXPECT_EQ(faces[i].elements[1].data, before.elements[1].data) << i;
    }
    const auto before = faces[3].elements[0].data;
    EXPECT_THROW(applyFaceTemplate(faces[3], faceTemplate, {}), std::runtime_error);
    EXPECT_EQ(faces[3].elements[0].data, before);
}

TEST(NewbornFaceBlend, RegionsBlendTowardsTheirParentsInPairOrder) {
    const auto first = lifted(1), second = lifted(2);
    const RegionMasks masks{
        {"eyes", {at(0, 1), at(1, 0.001f)}}, {"mouth", {at(2, 0.0009f), at(3, 0.5f)}}, {"nose", {at(3, 1)}}};
    const std::vector<FacePair> pairs{{"eyes", "mouth", "", ""}, {"mouth", "nose", "", ""}, {"eyes", "chin", "", ""}};
    sg::Mesh face = quadFace();
    // The mouth comes from the second parent; the eyes and nose (not listed) from the first.
    blendNewbornFace(face, first, second, {{"mouth", false}, {"eyes", true}}, masks, pairs);
    EXPECT_FLOAT_EQ(heightOf(face, 0), 1);
    EXPECT_FLOAT_EQ(heightOf(face, 1), 0.001f);
    EXPECT_FLOAT_EQ(heightOf(face, 2), 0) << "a weight below 0.001 leaves the vertex";
    // The mouth moved vertex 3 half way to 2, then the nose all the way to 1.
    EXPECT_FLOAT_EQ(heightOf(face, 3), 1);

    // The other way round the nose comes first and the mouth blends over it.
    sg::Mesh reversed = quadFace();
    blendNewbornFace(reversed, first, second, {{"mouth", false}}, masks,
                     {{"nose", "eyes", "", ""}, {"mouth", "eyes", "", ""}});
    EXPECT_FLOAT_EQ(heightOf(reversed, 3), 1.5f);

    // A hair-and-neck weight of any size restores the base face after the blend.
    RegionMasks withNeck = masks;
    withNeck["hairneck"] = {at(0, 0.0001f)};
    sg::Mesh necked = quadFace();
    blendNewbornFace(necked, first, second, {{"mouth", false}}, withNeck, pairs);
    EXPECT_FLOAT_EQ(heightOf(necked, 0), 0);
}

TEST(NewbornFaceBlend, WithoutRegionParentsOrBabyListsTheBaseFaceStays) {
    const RegionMasks masks{{"eyes", {at(0, 1)}}, {"mouth", {at(1, 1)}}};
    const std::vector<FacePair> pairs{{"eyes", "mouth", "", ""}};
    const std::vector<std::pair<std::optional<ts2::faceshape::FaceShape>, RegionParents>> cases{
        {lifted(1), {}}, {lifted(1, {3, 0, 0}), {{"eyes", true}}}, {std::nullopt, {{"eyes", true}}}};
    for (const auto& [shape, parents] : cases) {
        sg::Mesh face = quadFace();
        blendNewbornFace(face, shape, lifted(2), parents, masks, pairs);
        EXPECT_EQ(positionsOf(face), positionsOf(quadFace()));
        EXPECT_EQ(normalsOf(face), normalsOf(quadFace()));
    }
    // A pair one of whose regions has no mask blends neither.
    sg::Mesh face = quadFace();
    blendNewbornFace(face, lifted(1), lifted(2), {{"eyes", true}}, masks, {{"eyes", "chin", "", ""}});
    EXPECT_EQ(positionsOf(face), positionsOf(quadFace()));
    // Shared vertices are not blended.
    sg::Mesh shared = quadFace();
    shared.linkages[0].positionAliases = {0};
    blendNewbornFace(shared, lifted(1), lifted(2), {{"eyes", true}}, masks, pairs);
    EXPECT_EQ(positionsOf(shared), positionsOf(quadFace()));
}
