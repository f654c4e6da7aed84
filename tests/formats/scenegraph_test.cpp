/*
 * Checks the reading side of scenegraph resources from the outside in: the link and block-type
 * header, length-prefixed strings, block headers and the search for them, then data lists and
 * graph nodes. Input is put together byte by byte with ByteBuilder and the shared fixtures, and
 * the helpers here build nested or oversized data lists. Limits are tested in pairs where
 * possible, the largest accepted size next to one more.
 */
#include "formats/scenegraph.hpp"

#include "formats/scenegraph_fixtures.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::test::ByteBuilder;
using namespace ts2::test::sg;
namespace sg = ts2::scenegraph;

TEST(ScenegraphHeader, VersionedAndPlainLinks) {
    ByteBuilder v;
    // Stored order and member order differ: the last stored word, 13, becomes the first member of
    // Link, and the third, 12, becomes the last.
    v.u32(0xFFFF0001).u32(1).u32(10).u32(11).u32(12).u32(13).u32(2).u32(0xAC4F8687).u32(7);
    auto h = sg::readLinks(v.span());
    ASSERT_EQ(h.links.size(), 1u);
    EXPECT_EQ(h.links[0], (sg::Link{13, 10, 11, 12}));
    EXPECT_EQ(h.blockTypes, (std::vector<std::uint32_t>{0xAC4F8687, 7}));

    ByteBuilder p;
    p.u32(3);
    // A plain link has three words. The third goes first and the missing last member is 0, so i =
    // 2 stores 3, 2, 3 and reads as {3, 3, 2, 0}.
    for (int i = 0; i < 3; ++i) p.u32(1 + i).u32(2).u32(3);
    p.u32(0);
    h = sg::readLinks(p.span());
    ASSERT_EQ(h.links.size(), 3u);
    EXPECT_EQ(h.links[2], (sg::Link{3, 3, 2, 0}));
    EXPECT_TRUE(h.blockTypes.empty());

    for (std::uint32_t mark : {0xFFFF0000u, 0xFFFFFFFFu}) {
        ByteBuilder m;
        m.u32(mark).u32(1).u32(1).u32(2).u32(3).u32(4).u32(0);
        EXPECT_EQ(sg::readLinks(m.span()).links.at(0), (sg::Link{4, 1, 2, 3})) << mark;
    }
}

TEST(ScenegraphHeader, LinkAndBlockLimits) {
    auto withLinks = [](std::uint32_t n) {
        ByteBuilder b;
        b.u32(n).zeros(std::size_t(n) * 12).u32(0);
        return b;
    };
    EXPECT_EQ(sg::readLinks(withLinks(4096).span()).links.size(), 4096u);
    EXPECT_EQ(errorOf([&] { sg::readLinks(withLinks(4097).span()); }), "scenegraph: too many links");

    ByteBuilder blocks;
    blocks.u32(0).u32(3).u32(1).u32(2);
    EXPECT_EQ(errorOf([&] { sg::readLinks(blocks.span()); }), "BinaryReader: bad count 3");

    ByteBuilder huge;
    // The bytes for 1048577 block types are present, so a fixed limit refuses the count here, not
    // a lack of data as in the case above.
    huge.u32(0).u32(0x100001).zeros(0x100001 * 4);
    EXPECT_EQ(errorOf([&] { sg::readLinks(huge.span()); }), "scenegraph: bad count 1048577");
}

TEST(ScenegraphStrings, SevenBitLengths) {
    ByteBuilder b;
    // Seven bits a byte, lowest first: 0x80 gives 0 and goes on, 0x01 gives 1 << 7 = 128.
    b.u8(0x80).u8(0x01).zeros(128);
    auto r = ts2::readerOf(b.span());
    EXPECT_EQ(r.readString().size(), 128u);

    ByteBuilder big;
    // Five bytes give 1 << 28, an allowed length with no text behind it; a sixth byte, as in the
    // next case, makes the length itself invalid.
    big.u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x01);
    r = ts2::readerOf(big.span());
    EXPECT_EQ(errorOf([&] { r.readString(); }), "BinaryReader: unexpected end of data");

    ByteBuilder bad;
    bad.u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x01);
    r = ts2::readerOf(bad.span());
    EXPECT_EQ(errorOf([&] { r.readString(); }), "BinaryReader: bad string length");
}

TEST(ScenegraphBlocks, ExpectBlockNamesBothClasses) {
    ByteBuilder b;
    block(b, "cShape", 8);
    auto r = ts2::readerOf(b.span());
    EXPECT_EQ(errorOf([&] { sg::expectBlock(r, "cMaterialDefinition"); }),
              "scenegraph: expected cMaterialDefinition, found cShape");
    // The failed call has already read the class name, so a new reader is needed to start at the
    // block again.
    r = ts2::readerOf(b.span());
    auto h = sg::expectBlock(r, "cShape");
    EXPECT_EQ(h.version, 8u);
}

TEST(ScenegraphBlocks, FindBlockNeedsShortNameBeforeId) {
    ByteBuilder b;
    b.zeros(3);
    const std::size_t fake = b.size();
    b.u8(9).raw("x").u32(0x6A836D56); // the id, but no 'c' name before it
    const std::size_t real = b.size();
    // The position to find is that of the name's length byte, ahead of the id. That is why a
    // search from real + 1 comes up empty although the id itself still lies ahead.
    block(b, "cDataListExtension", 1, 0x6A836D56);
    auto at = sg::findBlock(b.span(), 0, 0x6A836D56);
    ASSERT_TRUE(at);
    EXPECT_EQ(*at, real);
    EXPECT_FALSE(sg::findBlock(b.span(), real + 1, 0x6A836D56));
    EXPECT_FALSE(sg::findBlock(b.span(), 0, 0x12345678));
    (void)fake;
}

// A data-list resource with one data-list block per root given.
ByteBuilder dataListResource(const std::vector<ByteBuilder>& roots, std::size_t declared) {
    ByteBuilder b;
    b.u32(0xFFFF0001).u32(0).u32(static_cast<std::uint32_t>(declared));
    for (std::size_t i = 0; i < declared; ++i) b.u32(0x6A836D56);
    for (const auto& root : roots) {
        block(b, "cDataListExtension", 1, 0x6A836D56);
        block(b, "cExtension", 3, 0);
        b.raw(root.span());
    }
    return b;
}

// childKind has to be a kind with a four-byte payload, since u32(i) is written for it. The list
// makes n + 1 values, itself included.
ByteBuilder listOf(std::string_view name, std::uint32_t n, std::uint8_t childKind = 2) {
    ByteBuilder b;
    b.u8(7).str7(name).u32(n);
    for (std::uint32_t i = 0; i < n; ++i) b.u8(childKind).str7("").u32(i);
    return b;
}

TEST(ScenegraphDataList, ValueKindsAndFind) {
    ByteBuilder root;
    root.u8(7).str7("root").u32(9);
    // Stored as 2 but expected as 1 below: this reader does not keep the raw byte, unlike
    // readRecord.
    root.u8(1).str7("flag").u8(2);
    root.u8(2).str7("int").u32(77);
    root.u8(3).str7("f1").f32(1);
    root.u8(4).str7("f2").f32(1).f32(2);
    root.u8(5).str7("f3").f32(1).f32(2).f32(3);
    root.u8(6).str7("text").str7("hello");
    root.u8(7).str7("sub").u32(1).u8(2).str7("deep").u32(5);
    root.u8(8).str7("f4").f32(1).f32(2).f32(3).f32(4);
    root.u8(9).str7("int").u32(3).raw("abc");
    auto lists = sg::readDataList(dataListResource({root}, 1).span());
    ASSERT_EQ(lists.size(), 1u);
    const auto& v = lists[0];
    EXPECT_EQ(v.name, "root");
    ASSERT_EQ(v.children.size(), 9u);
    EXPECT_EQ(v.find("flag")->integer, 1u);
    EXPECT_EQ(v.find("int")->integer, 77u); // the first of two
    EXPECT_EQ(v.find("f3")->words.size(), 3u);
    EXPECT_EQ(v.find("f4")->words[3], 0x40800000u);
    EXPECT_EQ(v.find("text")->text, "hello");
    EXPECT_EQ(v.children[8].bytes.size(), 3u);
    // find looks only at direct children, so "deep" has to be reached through "sub".
    EXPECT_EQ(v.find("deep"), nullptr);
    EXPECT_EQ(v.find("sub")->find("deep")->integer, 5u);
}

// With the root at depth 0 the leaf ends up at depth `lists`: chain(16) has it at 16, the deepest
// accepted.
ByteBuilder chain(int lists) {
    ByteBuilder b;
    for (int i = 0; i < lists; ++i) b.u8(7).str7("l").u32(1);
    b.u8(2).str7("leaf").u32(1);
    return b;
}

TEST(ScenegraphDataList, DepthBudgetAndKinds) {
    // Root list and sixteen lists below it: the leaf sits at depth 17.
    EXPECT_EQ(errorOf([&] { sg::readDataList(dataListResource({chain(17)}, 1).span()); }),
              "scenegraph: data list too deep");
    EXPECT_EQ(sg::readDataList(dataListResource({chain(16)}, 1).span()).size(), 1u);

    // 65537 values over two blocks, none holding that many alone.
    // Each list value counts itself and its children.
    auto a = listOf("a", 39999), b = listOf("b", 25535);
    EXPECT_EQ(sg::readDataList(dataListResource({a, b}, 2).span()).size(), 2u);
    auto c = listOf("b", 25536);
    EXPECT_EQ(errorOf([&] {
                  sg::readDataList(dataListResource({a, c}, 2).span());
              }),
              "scenegraph: too many data values");

    ByteBuilder bad;
    bad.u8(10).str7("x");
    EXPECT_EQ(errorOf([&] { sg::readDataList(dataListResource({bad}, 1).span()); }),
              "scenegraph: unknown data value type 10");
    ByteBuilder zero;
    zero.u8(0).str7("x");
    EXPECT_EQ(errorOf([&] { sg::readDataList(dataListResource({zero}, 1).span()); }),
              "scenegraph: unknown data value type 0");
}

TEST(ScenegraphDataList, MissingBlockEndsQuietly) {
    // The header declares three blocks and the data ends after one. The list read so far is
    // returned instead of an error.
    auto lists = sg::readDataList(dataListResource({listOf("only", 2)}, 3).span());
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].children.size(), 2u);
}

TEST(ScenegraphParts, CompositionGivesChildrenTagAndExtensions) {
    ByteBuilder b;
    composition(b, "tag", {4, 5}, {7});
    auto r = ts2::readerOf(b.span());
    std::string tag;
    std::vector<std::uint32_t> ext;
    EXPECT_EQ(sg::readCompositionNode(r, tag, &ext), (std::vector<std::uint32_t>{4, 5}));
    EXPECT_EQ(tag, "tag");
    EXPECT_EQ(ext, (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(r.remaining(), 0u);

    ByteBuilder g;
    graph(g, 3);
    // A marker right after the node. Version 3 stores no tag, so a skip that looked for one would
    // take this byte as its length.
    g.u8(0xAA);
    r = ts2::readerOf(g.span());
    sg::skipObjectGraphNode(r);
    EXPECT_EQ(r.readU8(), 0xAA);
}

} // namespace
