/*
 * Checks how catalog face and mesh overlay resources are turned into a newborn's own geometry
 * nodes, meshes and shapes. Each test builds a small scene graph record, writes it to bytes,
 * passes it to one of the functions and reads the result back. The pieces find each other by names
 * made from the group, the age and the part: a shape names its nodes, and a node links to its
 * mesh. Input of an unexpected form must raise an error with an exact text.
 */
#include "sim/save/newborn_save.hpp"

#include "formats/scenegraph_record_fixtures.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

namespace ts2::sim {
namespace {

namespace sgr = scenegraph;
using namespace ts2::test::sg;

constexpr std::uint32_t kGroup = 0x7F000012;

// An empty result means that run() finished without a std::runtime_error. Exceptions of other
// types pass through and fail the test.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// The lists differ only by name, which is what makes a change in their order visible.
sgr::DataListBlock namedList(std::string name) {
    sgr::DataListBlock list;
    list.header = hdr("cDataListExtension", 1, 0x6A836D56);
    list.extension = hdr("cExtension", 3);
    list.root.kind = 7;
    list.root.name = std::move(name);
    return list;
}

// recordOf() also brings the mesh link that the tests below copy or change.
sgr::Record faceNode() {
    return recordOf({{0x7BA3838C, geometryNodeBlock()},
                     {0x6A836D56, namedList("d1")},
                     {0x6A836D56, namedList("d2")},
                     {0x6A836D56, namedList("d3")}});
}

std::vector<float> floatsOf(const std::vector<std::byte>& data) {
    std::vector<float> out(data.size() / 4);
    // Copying the bytes avoids reading floats through a pointer to a byte buffer, which C++
    // aliasing and alignment rules don't allow in general.
    std::memcpy(out.data(), data.data(), data.size());
    return out;
}

// Links use the bare file name, without the "#0x7f000012!" prefix that resource names carry, and
// the hash of that name fills both instance halves.
sgr::Link localLink(std::uint32_t type, const std::string& name) {
    const auto [instance, high] = dbpf::instancePairOfName(name);
    return {type, 0xFFFFFFFF, instance, high};
}

TEST(FaceGeometry, NodeTakesTheFileNamesAndReversesItsLists) {
    const auto out = sgr::readRecord(newFaceGeometryNode(sgr::writeRecord(faceNode()), 7, true, kGroup));
    ASSERT_EQ(out.blocks.size(), 4u);
    EXPECT_EQ(std::get<sgr::GeometryNodeBlock>(out.blocks[0]).resource.name, "#0x7f000012!age7_0LOD15_gmnd");
    // The node is a gmnd and its link goes to the gmdc with the same stem, so mesh and node have
    // to be made with the same age and detail flag.
    EXPECT_EQ(out.links, (std::vector<sgr::Link>{localLink(0xAC4F8687, "age7_0LOD15_gmdc")}));
    EXPECT_EQ(std::get<sgr::DataListBlock>(out.blocks[1]).root.name, "d3");
    EXPECT_EQ(std::get<sgr::DataListBlock>(out.blocks[3]).root.name, "d1");
    // The node's own references stay as they were.
    EXPECT_EQ(std::get<sgr::GeometryNodeBlock>(out.blocks[0]).graph.refs, geometryNodeBlock().graph.refs);

    const auto overlay = sgr::readRecord(newOverlayGeometryNode(sgr::writeRecord(faceNode()), 3, 2, kGroup));
    EXPECT_EQ(std::get<sgr::GeometryNodeBlock>(overlay.blocks[0]).resource.name, "#0x7f000012!age3_2_gmnd");
    EXPECT_EQ(overlay.links[0], localLink(0xAC4F8687, "age3_2_gmdc"));
}

TEST(FaceGeometry, NodesOfAnotherShapeAreRefused) {
    auto twoLinks = faceNode();
    twoLinks.links.push_back(twoLinks.links[0]);
    auto otherBlock = faceNode();
    otherBlock.blocks[2] = boneDataBlock();
    // The type list must change with the block, so that the record can still be written and the
    // refusal comes from the node check.
    otherBlock.blockTypes[2] = 0xE9075BC5;
    auto wrongLink = faceNode();
    wrongLink.links[0].type = 0x49596978;
    const char* face = "a catalog face node that isn't one geometry node, a mesh link and data lists";
    for (const auto& record : {twoLinks, otherBlock, wrongLink}) {
        const auto bytes = sgr::writeRecord(record);
        EXPECT_EQ(errorOf([&] { newFaceGeometryNode(bytes, 3, false, kGroup); }), face);
        EXPECT_EQ(errorOf([&] { newOverlayGeometryNode(bytes, 3, 1, kGroup); }),
                  "a catalog mesh overlay node that isn't one geometry node, a mesh link and data lists");
    }
}

// Adds normals to the fixture mesh: 3 vertices of 3 floats take 36 bytes. They become element 2,
// and the linkage must list that index or the mesh counts as having no normals.
sgr::GeometryDataBlock faceMesh() {
    auto mesh = geometryBlock(3);
    sgr::RecordElement normals;
    normals.words = {3, 0x3B83078B, 0, 2, 2};
    normals.data.resize(36);
    normals.indices = {0};
    mesh.elements.push_back(normals);
    mesh.linkages[0].elementIndices.push_back(2);
    return mesh;
}

TEST(FaceGeometry, FaceMeshTakesTheNewVertices) {
    // Positions run from 10 to 18 and normals from 0 to -8, so mixing up the two arrays would
    // show.
    std::vector<float> positions(9), normals(9);
    for (int i = 0; i < 9; ++i) {
        positions[i] = 10.0f + i;
        normals[i] = -1.0f * i;
    }
    const auto bytes = sgr::writeRecord(recordOf({{0xAC4F8687, faceMesh()}}));
    const auto out = sgr::readRecord(newFaceGeometry(bytes, 2, false, kGroup, positions, normals));
    const auto& mesh = std::get<sgr::GeometryDataBlock>(out.blocks[0]);
    EXPECT_EQ(mesh.resource.name, "#0x7f000012!age2_0_gmdc");
    EXPECT_EQ(floatsOf(mesh.elements[0].data), positions);
    EXPECT_EQ(floatsOf(mesh.elements[2].data), normals);
    EXPECT_EQ(mesh.elements[1], faceMesh().elements[1]);

    // A positions element with third word 1 is passed over for the next one.
    auto skipped = faceMesh();
    // The copy is taken before the third word changes, so element 3 remains a usable positions
    // element while element 0 is passed over and left as it was.
    auto second = skipped.elements[0];
    skipped.elements[0].words[2] = 1;
    skipped.elements.push_back(second);
    skipped.linkages[0].elementIndices.push_back(3);
    const auto skippedOut = sgr::readRecord(
        newFaceGeometry(sgr::writeRecord(recordOf({{0xAC4F8687, skipped}})), 2, true, kGroup, positions, normals));
    const auto& m = std::get<sgr::GeometryDataBlock>(skippedOut.blocks[0]);
    EXPECT_EQ(m.elements[0], skipped.elements[0]);
    EXPECT_EQ(floatsOf(m.elements[3].data), positions);
    EXPECT_EQ(m.resource.name, "#0x7f000012!age2_0LOD15_gmdc");
}

TEST(FaceGeometry, FaceMeshFailures) {
    const std::vector<float> nine(9, 1.0f), six(6, 1.0f);
    auto pastTheEnd = faceMesh();
    // The linkage index lies beyond the list. The first face group decides, so this is an error
    // even though a usable group follows.
    pastTheEnd.groups[0].linkage = 5;
    auto usable = pastTheEnd.groups[0];
    usable.linkage = 0;
    pastTheEnd.groups.push_back(usable); // a later usable face group does not count
    auto noNormals = faceMesh();
    // Removes index 2, which faceMesh() added last. The normals element is still in the mesh, but
    // the face's linkage no longer reaches it.
    noNormals.linkages[0].elementIndices.pop_back();
    auto noFace = faceMesh();
    noFace.groups[0].kind = 1;
    // The first case is the unchanged mesh and must succeed, which shows that the other errors
    // come from their one change. Six floats are two vertices against the catalog's three.
    const std::tuple<sgr::Record, std::vector<float>, std::string> cases[] = {
        {recordOf({{0xAC4F8687, faceMesh()}}), nine, ""},
        {recordOf({{0xAC4F8687, pastTheEnd}}), nine, "a catalog face mesh without a face to draw"},
        {recordOf({{0xAC4F8687, noFace}}), nine, "a catalog face mesh without a face to draw"},
        {recordOf({{0xAC4F8687, faceMesh()}, {0xAC4F8687, faceMesh()}}), nine,
         "a catalog face mesh without a face to draw"},
        {recordOf({{0xAC4F8687, noNormals}}), nine, "a catalog face mesh without positions or normals"},
        {recordOf({{0xAC4F8687, faceMesh()}}), six, "a face mesh's vertices don't fit the catalog face mesh"},
    };
    for (const auto& [record, positions, error] : cases) {
        const auto bytes = sgr::writeRecord(record);
        EXPECT_EQ(errorOf([&] { newFaceGeometry(bytes, 3, false, kGroup, positions, nine); }), error);
    }
}

TEST(FaceGeometry, OverlayMeshTakesTheFittedFloatsInOrder) {
    auto mesh = geometryBlock(10); // 30 floats
    auto more = mesh.elements[0];
    // 60 floats in this element and 30 in the first add up to the 90 fitted ones.
    more.data.resize(60 * 4);
    mesh.elements.push_back(more);
    auto ignored = mesh.elements[0];
    // A third word of 1 takes the element out of the fitting, so its 30 floats must not be asked
    // for in the total.
    ignored.words[2] = 1;
    mesh.elements.push_back(ignored);
    const auto bytes = sgr::writeRecord(recordOf({{0xAC4F8687, mesh}}));
    std::vector<float> fitted(90);
    for (int i = 0; i < 90; ++i) fitted[i] = float(100 + i);
    const auto out = sgr::readRecord(newOverlayGeometry(bytes, 4, 1, kGroup, fitted));
    const auto& m = std::get<sgr::GeometryDataBlock>(out.blocks[0]);
    EXPECT_EQ(m.resource.name, "#0x7f000012!age4_1_gmdc");
    // One running position goes through the elements: 100 to 129 land in element 0 and 130 to 189
    // in element 2.
    EXPECT_EQ(floatsOf(m.elements[0].data), std::vector<float>(fitted.begin(), fitted.begin() + 30));
    EXPECT_EQ(floatsOf(m.elements[2].data), std::vector<float>(fitted.begin() + 30, fitted.end()));
    EXPECT_EQ(m.elements[3], ignored);

    const char* misfit = "a mesh overlay's fitted vertices don't fit its catalog mesh";
    // The count must match exactly: one too few, one too many and none at all are refused alike.
    for (const std::size_t count : {89u, 91u, 0u}) {
        const std::vector<float> wrong(count, 1.0f);
        EXPECT_EQ(errorOf([&] { newOverlayGeometry(bytes, 4, 1, kGroup, wrong); }), misfit) << count;
    }
    auto odd = mesh;
    // 121 bytes are no whole number of floats, which is a misfit even though all 90 fitted values
    // are given.
    odd.elements[0].data.push_back(std::byte{0});
    const auto oddBytes = sgr::writeRecord(recordOf({{0xAC4F8687, odd}}));
    EXPECT_EQ(errorOf([&] { newOverlayGeometry(oddBytes, 4, 1, kGroup, fitted); }), misfit);
    const auto twoBlocks = sgr::writeRecord(recordOf({{0xAC4F8687, mesh}, {0xAC4F8687, mesh}}));
    EXPECT_EQ(errorOf([&] { newOverlayGeometry(twoBlocks, 4, 1, kGroup, fitted); }),
              "a catalog mesh overlay that isn't one mesh");
}

TEST(FaceGeometry, Shapes) {
    const auto face = sgr::readRecord(newFaceShapeResource(7, kGroup, "ss_custompart_0x1_7_1_cmpm_txmt"));
    EXPECT_TRUE(face.versioned);
    EXPECT_TRUE(face.links.empty());
    ASSERT_EQ(face.blockTypes, (std::vector<std::uint32_t>{0xFC6EB1F7}));
    const auto& shape = std::get<sgr::ShapeBlock>(face.blocks[0]);
    // Shape names have an extra 0 after the part number: part 0 gives age7_00 here and overlay 2
    // gives age3_20 below, while the node names have only the part number.
    EXPECT_EQ(shape.resource.name, "#0x7f000012!age7_00_shpe");
    ASSERT_EQ(shape.items.size(), 2u);
    EXPECT_EQ(shape.items[0].name, "#0x7f000012!age7_0_gmnd");
    EXPECT_EQ(shape.items[1].value, 15u);
    // This is the very name newFaceGeometryNode() gives its node for age 7 with the detail flag
    // set. If either side changed alone, the shape would point to nothing.
    EXPECT_EQ(shape.items[1].name, "#0x7f000012!age7_0LOD15_gmnd");
    ASSERT_EQ(shape.parts.size(), 1u);
    EXPECT_EQ(shape.parts[0].name, "face");
    EXPECT_EQ(shape.parts[0].material, "ss_custompart_0x1_7_1_cmpm_txmt");

    // Each pair is a subset name and its material, and they become the shape's parts in the same
    // order.
    const std::vector<std::pair<std::string, std::string>> subsets{{"beard", "m1"}, {"glass", "m2"}};
    const auto overlay = sgr::readRecord(newOverlayShapeResource(3, 2, kGroup, subsets));
    const auto& o = std::get<sgr::ShapeBlock>(overlay.blocks[0]);
    EXPECT_EQ(o.resource.name, "#0x7f000012!age3_20_shpe");
    ASSERT_EQ(o.items.size(), 1u);
    EXPECT_EQ(o.items[0].name, "#0x7f000012!age3_2_gmnd");
    ASSERT_EQ(o.parts.size(), 2u);
    EXPECT_EQ(o.parts[1].name, "glass");
    EXPECT_EQ(o.parts[1].material, "m2");
}

} // namespace
} // namespace ts2::sim
