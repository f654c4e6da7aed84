// The typed readers over resources written by the record writer: the current
// layouts of geometry, shapes, materials and resource nodes.
#include "formats/scenegraph_material.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "formats/scenegraph_node.hpp"
#include "formats/scenegraph_shape.hpp"

#include "formats/scenegraph_fixtures.hpp"
#include "formats/scenegraph_record_fixtures.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ts2::test::sg;
namespace sg = ts2::scenegraph;

// Writes a geometry record with the generic writer and reads it back with the typed mesh reader,
// so the two must agree on the layout. The 6 passed to geometryBlock comes back as the element's
// number, and the corner list names vertices 0 to 5.
TEST(ScenegraphTypedFromRecord, GeometryVersionFour) {
    const auto bytes = sg::writeRecord(recordOf({{0xAC4F8687, geometryBlock(6)}}));
    const sg::Mesh m = sg::readMesh(bytes);
    EXPECT_EQ(m.version, 4u);
    EXPECT_EQ(m.name, "chair_tslocator_gmdc");
    ASSERT_EQ(m.header.links.size(), 1u);
    EXPECT_EQ(m.header.links[0].instanceHigh, 0x89ABCDEFu);
    ASSERT_EQ(m.elements.size(), 2u);
    EXPECT_EQ(m.elements[0].number, 6u);
    EXPECT_EQ(m.elements[0].format, 2u);
    EXPECT_EQ(m.elements[1].identity, sg::kUvElement);
    // at() throws on an empty list, so the plain [0] on the next line is reached only when a group
    // exists.
    EXPECT_EQ(m.groups.at(0).corners, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(m.groups[0].joints, (std::vector<std::uint16_t>{0}));
    EXPECT_EQ(m.transforms.at(0).translation, (std::array<float, 3>{4, 5, 6}));
    EXPECT_EQ(m.namePairs.at(0).first, "a");
    EXPECT_TRUE(m.hasBoundingMeshes);
    // Points are kept as a flat run of floats, three to a point, so these six values are the two
    // points that the indices below refer to.
    EXPECT_EQ(m.boundingMesh.points, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(m.boundingMesh.indices, (std::vector<std::uint16_t>{0, 1, 0}));
    ASSERT_EQ(m.jointMeshes.size(), 2u);
    EXPECT_EQ(m.jointMeshes[1].points.size(), 3u);
    const auto positions = sg::partElementFloats(m, m.linkages[0], sg::kPositionElement, 0);
    // Six vertices of three floats make 18, and the last float checks that reading reached the end
    // of the element.
    ASSERT_EQ(positions.size(), 18u);
    EXPECT_EQ(positions[17], 17.0f);
}

TEST(ScenegraphTypedFromRecord, ShapeVersionEight) {
    auto block = shapeBlock();
    // Sets the 15 that itemLevels must report as its second entry. The change stays in this copy;
    // the cut case below builds a fresh block.
    block.items[1].value = 15;
    const sg::Shape s = sg::readShape(sg::writeRecord(recordOf({{0xFC6EB1F7, block}})));
    EXPECT_EQ(s.version, 8u);
    EXPECT_EQ(s.name, "chair_shpe");
    ASSERT_EQ(s.itemLinks.size(), 2u);
    // The link is optional: the first item holds link 0, which is a real index, while the second
    // has no link and is known by its name.
    EXPECT_EQ(s.itemLinks[0], 0u);
    EXPECT_EQ(s.itemNames[1], "chair_lod90_gmdc");
    EXPECT_FALSE(s.itemLinks[1]);
    EXPECT_EQ(s.itemLevels, (std::vector<std::uint32_t>{0, 15}));
    ASSERT_EQ(s.parts.size(), 2u);
    EXPECT_EQ(s.parts[1].subset, "back");
    EXPECT_EQ(s.parts[1].material, "chair_back_txmt");

    // Cut short, it fails.
    auto cut = sg::writeRecord(recordOf({{0xFC6EB1F7, shapeBlock()}}));
    cut.resize(cut.size() - 2);
    EXPECT_THROW(sg::readShape(cut), std::runtime_error);
}

TEST(ScenegraphTypedFromRecord, MaterialVersionEleven) {
    const auto m = sg::readMaterialDefinition(sg::writeRecord(recordOf({{0x49596978, materialBlock()}})));
    EXPECT_EQ(m.version, 11u);
    // The prefix before the exclamation mark stays part of the name; the reader does not strip it.
    EXPECT_EQ(m.name, "#0x1c050000!chair_txmt");
    EXPECT_EQ(m.materialType, "StandardMaterial");
    // The property keeps its value without the _txtr ending, while the separate texture name list
    // carries the full name.
    EXPECT_EQ(m.properties.at("stdMatBaseTextureName"), "chair_base");
    EXPECT_EQ(m.textureNames, (std::vector<std::string>{"chair_base_txtr"}));
}

// Puts one record with many block kinds through the node reader and then through the data list
// reader, which must pick its single list out of the same bytes.
TEST(ScenegraphTypedFromRecord, ResourceNodeOfEveryBlockKind) {
    const auto bytes = sg::writeRecord(everyBlockRecord());
    const sg::ResourceNode n = sg::readResourceNode(bytes);
    // This has to be an assertion that stops the test, since the loop and the fixed indexes below
    // go up to node 12.
    ASSERT_EQ(n.nodes.size(), 13u);
    using K = sg::NodeKind;
    const K kinds[] = {K::root,           K::transform,      K::dataList, K::other,  K::shapeReference,
                       K::shapeReference, K::lightReference, K::viewer,   K::viewer, K::other,
                       K::other,          K::other,          K::other};
    for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(n.nodes[i].kind, kinds[i]) << i;
    EXPECT_EQ(n.nodes[0].name, "chair_cres");
    EXPECT_EQ(n.nodes[0].children, (std::vector<std::uint32_t>{1, 4}));
    EXPECT_EQ(n.nodes[1].name, "bone");
    // The bone index is signed, and -1 has to come through as a negative number.
    EXPECT_EQ(n.nodes[1].boneIndex, -1);
    ASSERT_TRUE(n.nodes[2].dataList);
    EXPECT_EQ(n.nodes[2].dataList->find("bone_adjust_bone_tag")->integer, 7u);
    EXPECT_EQ(n.nodes[2].dataList->find("flag")->integer, 1u);
    // Stops the test before the next line dereferences missing bone data.
    ASSERT_TRUE(n.nodes[3].boneData);
    EXPECT_EQ((*n.nodes[3].boneData)[2], 6u);
    EXPECT_EQ(n.nodes[4].shapeLinks, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(n.nodes[4].name, "shape");
    EXPECT_EQ(n.nodes[6].name, "light");
    EXPECT_FALSE(n.nodes[7].camera); // version 13 keeps no camera
    EXPECT_EQ(n.nodes[8].name, "viewer");

    const auto lists = sg::readDataList(bytes);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].children.size(), 9u);
}

} // namespace
