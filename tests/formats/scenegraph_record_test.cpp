/*
 * Round-trips scenegraph records through writeRecord and readRecord and checks the messages given
 * when one is refused. Valid cases build a Record from the fixtures, write it, read it back and
 * compare values or bytes. Malformed input is a Record altered in memory, bytes put together with
 * ByteBuilder, or a written record patched at an offset counted back from its end. Those offsets
 * rest on the exact sizes the fixtures write, so a fixture that changes size has to change them
 * too.
 */
#include "formats/scenegraph_record.hpp"

#include "formats/scenegraph_fixtures.hpp"
#include "formats/scenegraph_record_fixtures.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::test::ByteBuilder;
using namespace ts2::test::sg;
namespace sg = ts2::scenegraph;

TEST(ScenegraphRecord, EveryBlockKindRoundTrips) {
    for (bool versioned : {true, false}) {
        SCOPED_TRACE(versioned);
        const sg::Record rec = everyBlockRecord(versioned);
        const auto bytes = sg::writeRecord(rec);
        const sg::Record back = sg::readRecord(bytes);
        EXPECT_EQ(back, rec);
        EXPECT_EQ(sg::writeRecord(back), bytes);
        for (std::size_t i = 0; i < back.blocks.size(); ++i) EXPECT_EQ(back.blocks[i], rec.blocks[i]) << i;
        EXPECT_EQ(back.blocks[2].index(), 2u);
        EXPECT_EQ(back.blocks[12].index(), 10u);
    }
}

TEST(ScenegraphRecord, HeaderForms) {
    // 0xFFFF0002 is no versioned mark: it is a link count far too large.
    ByteBuilder notMark;
    notMark.u32(0xFFFF0002).u32(0);
    EXPECT_EQ(errorOf([&] { sg::readRecord(notMark.span()); }), "BinaryReader: bad count 4294901762");

    // Not versioned: the instance-high is not written and reads back as 0.
    sg::Record plain = recordOf({}, false);
    plain.links[0].instanceHigh = 0x1234;
    const auto bytes = sg::writeRecord(plain);
    // Link count, one link of three words, block count: 20 bytes, where a stored instance-high
    // would make the link 16.
    EXPECT_EQ(bytes.size(), 4u + 12u + 4u);
    EXPECT_EQ(sg::readRecord(bytes).links[0].instanceHigh, 0u);

    // No blocks: the record ends right after its ids.
    ByteBuilder empty;
    empty.u32(0xFFFF0001).u32(0).u32(0);
    EXPECT_TRUE(sg::readRecord(empty.span()).blocks.empty());
    empty.u8(0);
    EXPECT_EQ(errorOf([&] { sg::readRecord(empty.span()); }), "scenegraph record: 1 bytes after the last block");

    ByteBuilder unknown;
    // The block's body is absent, yet the error names the type (0x12345678 in decimal), so a type
    // is refused before its block's bytes are read.
    unknown.u32(0).u32(1).u32(0x12345678);
    EXPECT_EQ(errorOf([&] { sg::readRecord(unknown.span()); }), "scenegraph record: block type 305419896 not read");
}

TEST(ScenegraphRecord, StringsMustUseTheShortestLength) {
    ByteBuilder b;
    // 0x85 0x00 decodes to 5, the length of "cMate", but a single 0x05 says the same. Accepting
    // the longer form would lose the extra byte on writing and break the byte-for-byte round trip.
    b.u32(0).u32(1).u32(0x49596978).u8(0x85).u8(0x00).raw("cMate");
    EXPECT_EQ(errorOf([&] { sg::readRecord(b.span()); }),
              "scenegraph record: a text length stored in a longer form than the game writes");
}

TEST(ScenegraphRecord, HeaderClassAndVersionWindows) {
    // A known id whose block names another class.
    auto rec = recordOf({{0x49596978, shapeBlock()}});
    EXPECT_EQ(errorOf([&] { sg::readRecord(sg::writeRecord(rec)); }),
              "scenegraph record: expected cMaterialDefinition, found cShape");

    auto bone = boneDataBlock();
    bone.header.version = 6;
    rec = recordOf({{0xE9075BC5, bone}});
    EXPECT_EQ(errorOf([&] { sg::readRecord(sg::writeRecord(rec)); }),
              "scenegraph record: cBoneDataExtension version 6 not read");
    bone.header.version = 4;
    rec = recordOf({{0xE9075BC5, bone}});
    EXPECT_EQ(sg::readRecord(sg::writeRecord(rec)), rec);

    auto material = materialBlock();
    material.resource.header.version = 3;
    rec = recordOf({{0x49596978, material}});
    EXPECT_EQ(errorOf([&] { sg::readRecord(sg::writeRecord(rec)); }),
              "scenegraph record: cSGResource version 3 not read");
}

TEST(ScenegraphRecord, ResourceNodeFlagKeptAsStored) {
    auto root = rootBlock("x_cres", {});
    // 2 counts as having a resource, since the name is read below, yet the byte must survive as 2
    // and not turn into 1.
    root.hasResource = 2;
    auto rec = recordOf({{0xE519C933, root}});
    auto back = sg::readRecord(sg::writeRecord(rec));
    EXPECT_EQ(std::get<sg::ResourceNodeBlock>(back.blocks[0]).hasResource, 2);
    EXPECT_EQ(std::get<sg::ResourceNodeBlock>(back.blocks[0]).resource.name, "x_cres");

    sg::ResourceNodeBlock inner;
    inner.header = hdr("cResourceNode", 7);
    inner.graph = graphPart("inner");
    rec = recordOf({{0xE519C933, inner}});
    EXPECT_EQ(sg::readRecord(sg::writeRecord(rec)), rec);
}

TEST(ScenegraphRecord, WriterRefusals) {
    auto rec = everyBlockRecord();
    rec.blocks.pop_back();
    EXPECT_EQ(errorOf([&] { sg::writeRecord(rec); }), "scenegraph record: blocks and block types don't match");

    // A version-20 shape reference changed to 21 needs a name per value.
    auto ref = shapeRefBlock(20);
    ref.renderable.header.version = 21;
    EXPECT_EQ(errorOf([&] {
                  sg::writeRecord(recordOf({{0x65245517, ref}}));
              }),
              "scenegraph record: a shape reference needs one name per value");
    ref.values.clear();
    auto back = sg::readRecord(sg::writeRecord(recordOf({{0x65245517, ref}})));
    EXPECT_EQ(std::get<sg::ShapeRefBlock>(back.blocks[0]).renderable.header.version, 21u);

    auto viewer = viewerBlock(false);
    viewer.fixed.resize(154);
    EXPECT_EQ(errorOf([&] {
                  sg::writeRecord(recordOf({{0xDCA76DBB, viewer}}));
              }),
              "scenegraph record: a fixed-size part has 154 bytes, not 155");
    // The layout follows the class name: a recursive header needs 64 bytes.
    viewer = viewerBlock(false);
    viewer.header.className = "cViewerRefNodeRecursive";
    EXPECT_EQ(errorOf([&] {
                  sg::writeRecord(recordOf({{0x0C152B8E, viewer}}));
              }),
              "scenegraph record: a fixed-size part has 155 bytes, not 64");

    auto geometry = geometryBlock();
    // Points are a flat list with three values to a point, so one value more leaves an incomplete
    // point.
    geometry.boundingMesh.points.push_back(1);
    EXPECT_EQ(errorOf([&] {
                  sg::writeRecord(recordOf({{0xAC4F8687, geometry}}));
              }),
              "scenegraph record: a bounding mesh that can't be stored");
    // The corners stay behind. An empty mesh is stored as a zero point count with no corner count
    // after it, as EmptyBoundingMeshIsOneWord shows, so there would be nowhere to put them.
    geometry.boundingMesh.points.clear();
    EXPECT_EQ(errorOf([&] {
                  sg::writeRecord(recordOf({{0xAC4F8687, geometry}}));
              }),
              "scenegraph record: a bounding mesh with corners but no points can't be stored");
}

// The writer refuses what the resources' readers refuse: more links than they take.
TEST(ScenegraphRecord, LinkLimitIsTheReadersOwn) {
    for (const bool versioned : {true, false}) {
        SCOPED_TRACE(versioned);
        auto rec = everyBlockRecord(versioned);
        // The last member, the instance-high, has to be 0 here: the plain form does not store it,
        // and another value would fail the equality check below.
        rec.links.assign(sg::kMaxLinks, sg::Link{0x49596978, 0x1C0532FA, 7, 0});
        const auto bytes = sg::writeRecord(rec);
        EXPECT_EQ(sg::readLinks(bytes).links.size(), sg::kMaxLinks);
        EXPECT_EQ(sg::readRecord(bytes), rec);
        rec.links.emplace_back();
        EXPECT_EQ(errorOf([&] { sg::writeRecord(rec); }), "scenegraph record: too many links to write");
    }
}

TEST(ScenegraphRecord, EmptyBoundingMeshIsOneWord) {
    auto geometry = geometryBlock();
    geometry.boundingMesh = {};
    geometry.jointMeshes.clear();
    const auto bytes = sg::writeRecord(recordOf({{0xAC4F8687, geometry}}));
    // ... a zero point count, then a zero joint count.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::vector<std::byte>(bytes.end() - 8, bytes.end()), std::vector<std::byte>(8));
    const auto back = sg::readRecord(bytes);
    const auto& g = std::get<sg::GeometryDataBlock>(back.blocks[0]);
    EXPECT_TRUE(g.boundingMesh.points.empty());
    EXPECT_TRUE(g.boundingMesh.indices.empty());
    EXPECT_EQ(sg::writeRecord(back), bytes);
}

TEST(ScenegraphRecord, DataValueRules) {
    auto list = dataListBlock();
    // Kind 1 is one byte, kept as stored.
    list.root.children = {value(1, "")};
    list.root.children[0].integer = 2;
    auto small = sg::writeRecord(recordOf({{0x6A836D56, list}}));
    list.root.children[0].kind = 2;
    auto wide = sg::writeRecord(recordOf({{0x6A836D56, list}}));
    // Only the payload differs: one byte for kind 1, four for kind 2.
    EXPECT_EQ(wide.size() - small.size(), 3u);
    // readDataList turns a stored 2 of this kind into 1; a record has to keep it to write the same
    // bytes again.
    EXPECT_EQ(std::get<sg::DataListBlock>(sg::readRecord(small).blocks[0]).root.children[0].integer, 2u);

    list.root.children = {value(4, "")};
    list.root.children[0].words = {1, 2, 3};
    EXPECT_EQ(errorOf([&] {
                  sg::writeRecord(recordOf({{0x6A836D56, list}}));
              }),
              "scenegraph record: a data value has the wrong number of floats");
    list.root.children[0].kind = 12;
    EXPECT_EQ(errorOf([&] {
                  sg::writeRecord(recordOf({{0x6A836D56, list}}));
              }),
              "scenegraph record: unknown data value type 12");
}

// Builds from the inside out: the leaf is wrapped in one list after another, so nested(2) is a
// list holding a list holding the leaf. With the root at depth 0, the leaf ends up at depth
// `lists`.
sg::RecordValue nested(int lists) {
    sg::RecordValue leaf = value(2, "leaf");
    for (int i = 0; i < lists; ++i) {
        sg::RecordValue l = value(7, "l");
        l.children = {std::move(leaf)};
        leaf = std::move(l);
    }
    return leaf;
}

TEST(ScenegraphRecord, DepthAndValueLimits) {
    // A root with fourteen lists below it keeps its leaf at depth 15.
    auto ok =
        recordOf({{0x6A836D56, sg::DataListBlock{hdr("cDataListExtension", 1), hdr("cExtension", 3), nested(15)}}});
    const auto bytes = sg::writeRecord(ok);
    EXPECT_EQ(sg::readRecord(bytes), ok);
    // The leaf is now at depth 16, one too deep for a record, though readDataList accepts that
    // depth.
    auto deep =
        recordOf({{0x6A836D56, sg::DataListBlock{hdr("cDataListExtension", 1), hdr("cExtension", 3), nested(16)}}});
    EXPECT_EQ(errorOf([&] { sg::writeRecord(deep); }), "scenegraph record: data list too deep");

    // Read side: splice one more list level in front of the written root.
    ByteBuilder b;
    b.u32(0).u32(1).u32(0x6A836D56);
    block(b, "cDataListExtension", 1);
    block(b, "cExtension", 3);
    // The written root becomes the child of this list, which moves its leaf from depth 15 to 16.
    b.u8(7).str7("x").u32(1);
    const std::size_t headerSize = 4 + 4 + 4;
    auto okNoLinks = ok;
    // Without links and the versioned mark the header is three words (link count, block count, one
    // block type), which makes valueStart computable.
    okNoLinks.versioned = false;
    okNoLinks.links.clear();
    const auto plain = sg::writeRecord(okNoLinks);
    // A block header is a length byte, the class name, and eight bytes of id and version. That
    // gives 12 + 27 + 19 = 58, the offset of the root's kind byte.
    const std::size_t valueStart = headerSize + (1 + 18 + 8) + (1 + 10 + 8);
    b.raw(std::span<const std::byte>(plain).subspan(valueStart));
    EXPECT_EQ(errorOf([&] { sg::readRecord(b.span()); }), "scenegraph record: data list too deep");

    // 65536 values over two blocks read; one more fails, reading and writing.
    auto many = [](std::uint32_t n) {
        sg::RecordValue root = value(7, "");
        root.children.assign(n, value(2, ""));
        return sg::DataListBlock{hdr("cDataListExtension", 1), hdr("cExtension", 3), root};
    };
    // Root lists count too: 40001 + 25535 = 65536. The budget is shared by the blocks, as neither
    // reaches it alone.
    auto full = recordOf({{0x6A836D56, many(40000)}, {0x6A836D56, many(25534)}});
    EXPECT_EQ(sg::readRecord(sg::writeRecord(full)).blocks.size(), 2u);
    auto over = recordOf({{0x6A836D56, many(40000)}, {0x6A836D56, many(25535)}});
    EXPECT_EQ(errorOf([&] { sg::writeRecord(over); }), "scenegraph record: too many data values");
    auto overBytes = sg::writeRecord(full);
    // Grow the second root's count by one and append one more value.
    ByteBuilder extra;
    extra.raw(overBytes);
    extra.u8(2).str7("").u32(0);
    std::vector<std::byte> grown = extra.bytes;
    // The second root list's count sits right before its 25534 children (6 bytes each).
    const std::size_t countAt = overBytes.size() - 25534 * 6 - 4;
    // 25535 is 0x63BF, stored low byte first; the count's two upper bytes are already zero and
    // stay so.
    grown[countAt] = std::byte((25535) & 0xFF);
    grown[countAt + 1] = std::byte((25535 >> 8) & 0xFF);
    EXPECT_EQ(errorOf([&] { sg::readRecord(grown); }), "scenegraph record: too many data values");
}

TEST(ScenegraphRecord, CountsAndMemoryBudget) {
    auto material = materialBlock();
    auto bytes = sg::writeRecord(recordOf({{0x49596978, material}}, false));
    // The texture-name count is the last list: claim more names than bytes.
    std::vector<std::byte> cut(bytes.begin(), bytes.end() - std::ptrdiff_t(1 + 15));
    ByteBuilder b;
    // The 16 bytes cut were the one texture name, its length byte and 15 characters. Dropping four
    // more removes the old count. The new one claims five names where one byte is left, though a
    // name needs at least its length byte.
    b.raw(std::span<const std::byte>(cut).first(cut.size() - 4)).u32(5).u8(0);
    EXPECT_EQ(errorOf([&] { sg::readRecord(b.span()); }), "BinaryReader: bad count 5");

    // Eight million empty names fit the bytes but not the memory budget.
    ByteBuilder big;
    // 8388609 names of one zero byte each pass the check against the remaining bytes, so it is the
    // memory limit that refuses them.
    big.raw(std::span<const std::byte>(cut).first(cut.size() - 4)).u32(0x800001).zeros(0x800001);
    EXPECT_EQ(errorOf([&] { sg::readRecord(big.span()); }),
              "scenegraph record: lists that would take more memory than a record can hold");
}

TEST(ScenegraphRecord, BoundingMeshCountsCheckedAfterBothAreRead) {
    auto geometry = geometryBlock();
    geometry.jointMeshes.clear();
    auto bytes = sg::writeRecord(recordOf({{0xAC4F8687, geometry}}, false));
    // The bounding mesh: P = 2, C = 3, 24 bytes of points, 6 of corners, then the joint count.
    const std::size_t at = bytes.size() - 4 - 6 - 24 - 8;
    auto tooManyPoints = bytes;
    // Nine points would take 108 bytes, but only 34 follow the two counts. Changing the lowest
    // byte is enough because the other three are zero.
    tooManyPoints[at] = std::byte{9};
    EXPECT_EQ(errorOf([&] { sg::readRecord(tooManyPoints); }), "BinaryReader: bad count 9");
    auto tooManyCorners = bytes;
    // Forty corners of two bytes need 80 bytes, more than the 34 that follow the counts.
    tooManyCorners[at + 4] = std::byte{40};
    EXPECT_EQ(errorOf([&] { sg::readRecord(tooManyCorners); }), "BinaryReader: bad count 40");
}

} // namespace
