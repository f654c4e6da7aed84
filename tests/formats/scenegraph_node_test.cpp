/*
 * Assembles resource node files from hand-written blocks and checks the list of nodes the reader
 * returns. Each test first writes a header with the block ids and then appends the blocks in that
 * same order, because a node's place in the result follows the header. The tests also fix how far
 * damage spreads: a bad block costs one node, a missing block ends the list, and a bad header
 * throws.
 */
#include "formats/scenegraph_node.hpp"

#include "formats/scenegraph_fixtures.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::test::ByteBuilder;
using namespace ts2::test::sg;
namespace sg = ts2::scenegraph;

// The byte 1 after the header announces the resource part that carries the name. With 0 the layout
// is the shorter one written in the inner node test.
void rootBlock(ByteBuilder& b) {
    block(b, "cResourceNode", 7, sg::kResourceNodeBlockId).u8(1);
    block(b, "cSGResource", 2).str7("chair_cres");
    composition(b, "", {1, 2});
    b.u8(1).u32(0);
}

// The count is written as given but at most four references follow it, so a caller can claim a
// huge count and supply the remaining bytes itself. Reference i points to i + 4, which makes the
// single default link 4.
void shapeRefBlock(ByteBuilder& b, std::uint32_t refCount = 1) {
    block(b, "cShapeRefNode", 21, sg::kShapeRefNodeBlockId);
    block(b, "cRenderableNode", 5);
    block(b, "cBoundedNode", 5);
    transform(b, "shape", 3);
    b.u16(1).u32(1).str7("Practical").u32(0).u8(0);
    b.u32(refCount);
    for (std::uint32_t i = 0; i < std::min(refCount, 4u); ++i) b.u8(0).u8(0).u32(i + 4);
    b.u32(0xFFFFFFFF).u32(0).u32(0);
}

// The order of the last floats matters: near, far, three unused zeros, then the field of view.
void viewerBlock(ByteBuilder& b, std::uint32_t version, float fov, float nearZ, float farZ) {
    block(b, "cViewerRefNode", version, sg::kViewerRefNodeBlockId);
    block(b, "cViewerRefNodeBase", 5);
    block(b, "cRenderableNode", 5);
    block(b, "cBoundedNode", 5);
    transform(b, "cam", 0);
    b.u16(0).u32(0);
    b.zeros(41);
    for (int i = 0; i < 10; ++i) b.f32(0);
    b.f32(nearZ).f32(farZ).f32(0).f32(0).f32(0).f32(fov);
}

// Everything up to k is fixed filler, and the four floats after the number 6 are the plane. They
// come last, so cutting the end of the resource damages the plane alone.
void recursiveViewerBlock(ByteBuilder& b, std::uint8_t k, float a, float bb, float c, float d) {
    block(b, "cViewerRefNodeRecursive", 1, sg::kViewerRefNodeRecursiveBlockId);
    block(b, "cViewerRefNodeBase", 5);
    block(b, "cRenderableNode", 5);
    block(b, "cBoundedNode", 5);
    transform(b, "mirror", 0);
    b.u16(0).u32(0).u32(0).u8(0).u8(0).str7("").u8(1).u8(0).u8(k).u32(6).f32(a).f32(bb).f32(c).f32(d);
}

// Returns the header alone. The caller must append one block for each id, in order, unless the
// test wants a missing block.
ByteBuilder resource(std::initializer_list<std::uint32_t> ids) {
    ByteBuilder b;
    header(b, ids);
    return b;
}

TEST(ScenegraphNode, RootTransformAndShapeReference) {
    auto b = resource({sg::kResourceNodeBlockId, sg::kTransformNodeBlockId, sg::kShapeRefNodeBlockId});
    rootBlock(b);
    // The bone 0xFFFFFFFF has to come back as the signed value -1.
    transform(b, "bone", 0xFFFFFFFF, {2});
    shapeRefBlock(b);
    auto n = sg::readResourceNode(b.span());
    ASSERT_EQ(n.nodes.size(), 3u);
    EXPECT_EQ(n.nodes[0].kind, sg::NodeKind::root);
    EXPECT_EQ(n.nodes[0].name, "chair_cres");
    EXPECT_EQ(n.nodes[0].children, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(n.nodes[1].kind, sg::NodeKind::transform);
    EXPECT_EQ(n.nodes[1].name, "bone");
    EXPECT_EQ(n.nodes[1].boneIndex, -1);
    EXPECT_EQ(n.nodes[1].children, (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(n.nodes[1].translation, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(n.nodes[2].kind, sg::NodeKind::shapeReference);
    EXPECT_EQ(n.nodes[2].shapeLinks, (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(n.nodes[2].boneIndex, 3);
}

TEST(ScenegraphNode, InnerNodeBoneDataAndUnknownBlocks) {
    auto b = resource({sg::kResourceNodeBlockId, 0x7BA3838C, sg::kBoneDataBlockId, sg::kLightRefNodeBlockId});
    // With the byte 0 there is no resource part, so the node takes its name from the graph tag.
    block(b, "cResourceNode", 7, sg::kResourceNodeBlockId).u8(0);
    block(b, "cObjectGraphNode", 4).u32(1).u8(0).u8(0).u32(2).str7("inner");
    // The reader has no kind of its own for this block, yet must get past its eight bytes to find
    // the bone data behind it.
    block(b, "cGeometryNode", 12, 0x7BA3838C).zeros(8);
    block(b, "cBoneDataExtension", 5, sg::kBoneDataBlockId);
    block(b, "cExtension", 3);
    for (std::uint32_t i = 0; i < 8; ++i) b.u32(i);
    block(b, "cLightRefNode", 10, sg::kLightRefNodeBlockId);
    block(b, "cRenderableNode", 5);
    block(b, "cBoundedNode", 5);
    transform(b, "light", 4);
    auto n = sg::readResourceNode(b.span());
    ASSERT_EQ(n.nodes.size(), 4u);
    EXPECT_EQ(n.nodes[0].kind, sg::NodeKind::innerResourceNode);
    EXPECT_EQ(n.nodes[0].name, "inner");
    EXPECT_EQ(n.nodes[0].extensions, (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(n.nodes[1].kind, sg::NodeKind::other);
    EXPECT_EQ(n.nodes[2].kind, sg::NodeKind::other);
    ASSERT_TRUE(n.nodes[2].boneData);
    EXPECT_EQ((*n.nodes[2].boneData)[7], 7u);
    EXPECT_EQ(n.nodes[3].kind, sg::NodeKind::lightReference);
    EXPECT_EQ(n.nodes[3].name, "light");
}

TEST(ScenegraphNode, DamagedBlockBecomesOtherAndReadingGoesOn) {
    auto b = resource({sg::kShapeRefNodeBlockId, sg::kTransformNodeBlockId});
    shapeRefBlock(b, 0x100001);
    // Six bytes for each of the 0x100001 claimed references are really there. Running out of data
    // therefore cannot be the reason for the refusal; the count itself is.
    b.zeros(0x100001 * 6);
    transform(b, "after", 1);
    auto n = sg::readResourceNode(b.span());
    ASSERT_EQ(n.nodes.size(), 2u);
    EXPECT_EQ(n.nodes[0].kind, sg::NodeKind::other);
    EXPECT_EQ(n.nodes[1].kind, sg::NodeKind::transform);
    EXPECT_EQ(n.nodes[1].name, "after");

    // A missing block ends the list quietly.
    auto missing = resource({sg::kTransformNodeBlockId, sg::kShapeRefNodeBlockId});
    transform(missing, "t", 0);
    // Eight zero bytes stand where the second block should begin, and the first node is still
    // returned.
    missing.zeros(8);
    EXPECT_EQ(sg::readResourceNode(missing.span()).nodes.size(), 1u);
}

TEST(ScenegraphNode, ViewerCameras) {
    struct Case {
        std::uint32_t version;
        float fov;
        bool kept;
    } cases[] = {{14, 0.8f, true}, {13, 0.8f, false}, {14, 3.2f, false}, {14, 0.0f, false}};
    // Version 13 yields no camera even with a good field of view. In version 14 the angle must be
    // above 0, and 3.2, slightly more than pi, is already too wide.
    for (const auto& c : cases) {
        auto b = resource({sg::kViewerRefNodeBlockId});
        viewerBlock(b, c.version, c.fov, 0.1f, 100);
        auto n = sg::readResourceNode(b.span());
        ASSERT_EQ(n.nodes.size(), 1u);
        EXPECT_EQ(n.nodes[0].kind, sg::NodeKind::viewer);
        ASSERT_EQ(n.nodes[0].camera.has_value(), c.kept) << c.version << " " << c.fov;
        if (c.kept) {
            EXPECT_EQ(n.nodes[0].camera->fieldOfView, 0.8f);
            EXPECT_EQ(n.nodes[0].camera->near, 0.1f);
            EXPECT_EQ(n.nodes[0].camera->far, 100.0f);
        }
    }
}

TEST(ScenegraphNode, RecursiveViewerPlanes) {
    struct Case {
        std::uint8_t k;
        float a, b, c, d;
        bool kept;
    } cases[] = {{0, 0, 0, 2, 4, true}, {0, 0, 0, 0, 1, false}, {1, 0, 0, 2, 4, false}};
    // The kept plane is scaled to a normal of length 1: (0, 0, 2) with d = 4 is divided by 2 and
    // gives c = 1, d = 2. A zero normal has no length to divide by, and a k of 1 also leaves the
    // plane out.
    for (const auto& c : cases) {
        auto b = resource({sg::kViewerRefNodeRecursiveBlockId});
        recursiveViewerBlock(b, c.k, c.a, c.b, c.c, c.d);
        auto n = sg::readResourceNode(b.span());
        ASSERT_EQ(n.nodes.size(), 1u);
        EXPECT_EQ(n.nodes[0].kind, sg::NodeKind::viewer);
        ASSERT_EQ(n.nodes[0].plane.has_value(), c.kept);
        if (c.kept) {
            EXPECT_EQ(n.nodes[0].plane->value, 6u);
            EXPECT_EQ(n.nodes[0].plane->c, 1.0f);
            EXPECT_EQ(n.nodes[0].plane->d, 2.0f);
        }
    }
    // A plane cut short is simply absent.
    auto cut = resource({sg::kViewerRefNodeRecursiveBlockId});
    recursiveViewerBlock(cut, 0, 0, 0, 2, 4);
    // Removes three of the last float's four bytes. The node survives as a viewer.
    cut.bytes.resize(cut.size() - 3);
    auto n = sg::readResourceNode(cut.span());
    EXPECT_EQ(n.nodes.at(0).kind, sg::NodeKind::viewer);
    EXPECT_FALSE(n.nodes[0].plane);
}

TEST(ScenegraphNode, DataListsShareOneBudget) {
    // Each list has 39999 children and a root. Both are well formed and alike, so the second can
    // fail just because of what the first used up.
    auto b = resource({sg::kDataListBlockId, sg::kDataListBlockId});
    for (int i = 0; i < 2; ++i) {
        block(b, "cDataListExtension", 1, sg::kDataListBlockId);
        block(b, "cExtension", 3);
        b.u8(7).str7("list").u32(39999);
        for (int v = 0; v < 39999; ++v) b.u8(2).str7("").u32(v);
    }
    auto n = sg::readResourceNode(b.span());
    ASSERT_EQ(n.nodes.size(), 2u);
    EXPECT_EQ(n.nodes[0].kind, sg::NodeKind::dataList);
    ASSERT_TRUE(n.nodes[0].dataList);
    EXPECT_EQ(n.nodes[0].dataList->children.size(), 39999u);
    // A data list stores no bone or rotation, so these keep their defaults, -1 and the identity
    // rotation.
    EXPECT_EQ(n.nodes[0].boneIndex, -1);
    EXPECT_EQ(n.nodes[0].rotation, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(n.nodes[1].kind, sg::NodeKind::other);
}

TEST(ScenegraphNode, BadHeaderFails) {
    ByteBuilder b;
    // 5000 is not the versioned marker that the header builder writes, so it is taken as the link
    // count.
    b.u32(5000);
    EXPECT_EQ(errorOf([&] { sg::readResourceNode(b.span()); }), "scenegraph: too many links");
}

} // namespace
