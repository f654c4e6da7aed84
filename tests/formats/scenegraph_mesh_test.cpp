/*
 * Writes one small mesh resource in the layout of a chosen version and checks what the mesh reader
 * makes of it. One builder serves the version, truncation and element tests, and its switches
 * decide where the bytes stop or what follows them. The expected values rely on the exact write
 * order in the builder, so the two must change together.
 */
#include "formats/scenegraph_mesh.hpp"

#include "formats/scenegraph_fixtures.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::test::ByteBuilder;
using namespace ts2::test::sg;
namespace sg = ts2::scenegraph;

// A default object gives a complete version 3 mesh. Setting a flag changes just the ending, so a
// failing test points at that ending.
struct MeshBytes {
    std::uint32_t version = 3;
    bool cutAfterGroups = false;
    bool cutBounding = false;
    bool trailing = false;

    ByteBuilder build() const {
        // Versions below 3 store list entries in 32 bits, later ones in 16; the count in front is
        // 32 bits in both.
        const bool wide = version < 3;
        auto list = [&](ByteBuilder& b, std::initializer_list<std::uint32_t> v) {
            b.u32(static_cast<std::uint32_t>(v.size()));
            for (auto x : v) wide ? b.u32(x) : b.u16(x);
        };
        ByteBuilder b;
        header(b, {sg::kGeometryDataBlockId});
        block(b, "cGeometryDataContainer", version, sg::kGeometryDataBlockId);
        block(b, "cSGResource", 2).str7("body_tslocator_gmdc");
        // Elements: positions of three vertices, two floats of uv.
        b.u32(2);
        // The last number is the size of the data in bytes: 3 vertices * 3 floats * 4 bytes = 36.
        b.u32(3).u32(sg::kPositionElement).u32(0).u32(2).u32(2).u32(36);
        for (int i = 0; i < 9; ++i) b.f32(float(i));
        list(b, {0});
        // Ten bytes are two floats and a two-byte remainder, which the float conversion has to
        // drop.
        b.u32(3).u32(sg::kUvElement).u32(0).u32(1).u32(1).u32(10);
        b.f32(0.5f).f32(0.25f).u16(0xBEEF);
        list(b, {});
        // Linkage.
        b.u32(1);
        // The last entry has a bit above the low 16, so both widths must end up as 2.
        list(b, {0, 1, 0x00010002});
        b.u32(3).u32(3);
        list(b, {2, 0});
        list(b, {});
        list(b, {});
        // Group.
        b.u32(1).u32(2).u32(0).str7("body");
        list(b, {0, 1, 2});
        b.u32(0xFFFFFFFF);
        // Version 1 has no joint list at all, not even a zero count.
        if (version >= 2) list(b, {5});
        if (cutAfterGroups) return b;
        b.u32(1).f32(0).f32(0).f32(0).f32(1).f32(4).f32(5).f32(6);
        b.u32(1).str7("a").str7("b");
        if (version == 4) {
            b.u32(1).u32(3).f32(1).f32(2).f32(3).u16(0).u16(0).u16(0);
            // Announces two joint meshes but writes just the first, empty one. The reader then has
            // to give up all bounding data, including the complete mesh before it.
            if (cutBounding) return b.u32(2).u32(0);
            // A mesh without points is a lone zero, with no index count after it. The second mesh
            // has one point and no indices.
            b.u32(2).u32(0).u32(1).u32(0).f32(9).f32(9).f32(9);
        }
        if (trailing) b.u32(0xDEADBEEF).u8(1);
        return b;
    }
};

TEST(ScenegraphMesh, ReadsEachVersionLayout) {
    for (std::uint32_t version : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(version);
        MeshBytes mb;
        mb.version = version;
        // Five extra bytes after a version 3 mesh must not disturb the result.
        mb.trailing = version == 3;
        const sg::Mesh m = sg::readMesh(mb.build().span());
        EXPECT_EQ(m.version, version);
        EXPECT_EQ(m.name, "body_tslocator_gmdc");
        ASSERT_EQ(m.elements.size(), 2u);
        EXPECT_EQ(m.elements[0].identity, sg::kPositionElement);
        EXPECT_EQ(m.elements[0].format, 2u);
        EXPECT_EQ(m.elements[0].number, 3u);
        EXPECT_EQ(m.elements[0].data.size(), 36u);
        ASSERT_EQ(m.linkages.size(), 1u);
        // A 32-bit index entry keeps its low 16 bits.
        EXPECT_EQ(m.linkages[0].elements, (std::vector<std::uint16_t>{0, 1, 2}));
        EXPECT_EQ(m.linkages[0].referencedCount, 3u);
        EXPECT_EQ(m.linkages[0].positionAliases, (std::vector<std::uint16_t>{2, 0}));
        ASSERT_EQ(m.groups.size(), 1u);
        EXPECT_EQ(m.groups[0].name, "body");
        EXPECT_EQ(m.groups[0].primitiveType, 2u);
        EXPECT_EQ(m.groups[0].corners, (std::vector<std::uint16_t>{0, 1, 2}));
        EXPECT_EQ(m.groups[0].opacity, 0xFFFFFFFFu);
        EXPECT_EQ(m.groups[0].joints, version >= 2 ? std::vector<std::uint16_t>{5} : std::vector<std::uint16_t>{});
        ASSERT_EQ(m.transforms.size(), 1u);
        EXPECT_EQ(m.transforms[0].translation, (std::array<float, 3>{4, 5, 6}));
        ASSERT_EQ(m.namePairs.size(), 1u);
        EXPECT_EQ(m.namePairs[0].second, "b");
        EXPECT_EQ(m.hasBoundingMeshes, version == 4);
        if (version == 4) {
            EXPECT_EQ(m.boundingMesh.points, (std::vector<float>{1, 2, 3}));
            EXPECT_EQ(m.boundingMesh.indices.size(), 3u);
            ASSERT_EQ(m.jointMeshes.size(), 2u);
            EXPECT_TRUE(m.jointMeshes[0].points.empty());
            EXPECT_EQ(m.jointMeshes[1].points.size(), 3u);
        }
    }
}

TEST(ScenegraphMesh, ShortEndingsAndVersions) {
    // Data ending right after the groups is accepted, and the later lists stay empty.
    MeshBytes cut;
    cut.cutAfterGroups = true;
    auto m = sg::readMesh(cut.build().span());
    EXPECT_TRUE(m.transforms.empty());
    EXPECT_TRUE(m.namePairs.empty());
    EXPECT_EQ(m.groups.size(), 1u);

    MeshBytes bounding;
    bounding.version = 4;
    bounding.cutBounding = true;
    m = sg::readMesh(bounding.build().span());
    EXPECT_FALSE(m.hasBoundingMeshes);
    EXPECT_TRUE(m.boundingMesh.points.empty());
    EXPECT_TRUE(m.jointMeshes.empty());
    EXPECT_EQ(m.namePairs.size(), 1u);

    MeshBytes five;
    five.version = 5;
    EXPECT_EQ(errorOf([&] { sg::readMesh(five.build().span()); }), "scenegraph: mesh version 5 not supported");
    MeshBytes zero;
    zero.version = 0;
    EXPECT_EQ(errorOf([&] { sg::readMesh(zero.build().span()); }), "scenegraph: mesh version 0 not supported");
}

TEST(ScenegraphMesh, CountsAreCheckedBeforeUse) {
    ByteBuilder b;
    header(b, {sg::kGeometryDataBlockId});
    block(b, "cGeometryDataContainer", 4);
    block(b, "cSGResource", 2).str7("x");
    // Forty bytes cannot hold two elements, as even an empty one takes 28: six words and a list
    // count. The count has to fail before the first element is read, which the zeros alone would
    // allow.
    b.u32(2).zeros(40);
    EXPECT_EQ(errorOf([&] { sg::readMesh(b.span()); }), "BinaryReader: bad count 2");
}

TEST(ScenegraphMesh, ElementFloatsAndAliases) {
    MeshBytes mb;
    const sg::Mesh m = sg::readMesh(mb.build().span());
    const auto& link = m.linkages[0];
    EXPECT_EQ(sg::findElement(m, link.elements, sg::kUvElement), &m.elements[1]);
    EXPECT_EQ(sg::findElement(m, link.elements, sg::kNormalElement), nullptr);
    // Ten bytes of two-float data give two floats.
    EXPECT_EQ(sg::elementFloats(m.elements[1]), (std::vector<float>{0.5f, 0.25f}));
    // Aliases 2, 0: vertex 2's floats then vertex 0's.
    EXPECT_EQ(sg::partElementFloats(m, link, sg::kPositionElement, 0), (std::vector<float>{6, 7, 8, 0, 1, 2}));
    // The linkage has a single position element, so asking for number 1 gives an empty result
    // instead of an error.
    EXPECT_TRUE(sg::partElementFloats(m, link, sg::kPositionElement, 1).empty());
    // No alias list for uv: the floats as stored.
    EXPECT_EQ(sg::partElementFloats(m, link, sg::kUvElement, 0).size(), 2u);

    sg::MeshLinkage bad = link;
    // Alias 7 lies past the three stored vertices. The result must be empty, with nothing read
    // outside the data.
    bad.positionAliases = {7};
    EXPECT_TRUE(sg::partElementFloats(m, bad, sg::kPositionElement, 0).empty());

    sg::MeshElement packed;
    // Unlike a missing element or a bad alias, a format that holds no floats throws.
    packed.format = 4;
    EXPECT_EQ(errorOf([&] { sg::elementFloats(packed); }), "scenegraph: element is not made of floats");
}

} // namespace
