// Shapes, material definitions, lights, object blocks and name maps.
#include "formats/name_map.hpp"
#include "formats/scenegraph_light.hpp"
#include "formats/scenegraph_material.hpp"
#include "formats/scenegraph_object.hpp"
#include "formats/scenegraph_shape.hpp"

#include "formats/scenegraph_fixtures.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::test::ByteBuilder;
using namespace ts2::test::sg;
namespace sg = ts2::scenegraph;

// Writes one cShape resource in the layout of the version asked for, so the reader's version
// branches get matching bytes. Up to version 7 an item ends in two bytes and a link index, after a
// level if below 6. From 8 on it is a level, a kind byte, then a name or one byte and a link
// index. namedItem matters only from version 8 on, and only for the second item.
ByteBuilder shapeBytes(std::uint32_t version, bool namedItem) {
    ByteBuilder b;
    header(b, {sg::kShapeBlockId});
    block(b, "cShape", version, sg::kShapeBlockId);
    block(b, "cSGResource", 2).str7("chair_shpe");
    block(b, "cReferentNode", 1);
    graph(b, 4, "tag");
    // This list comes ahead of the items from version 7 on. Its values 0 and 1 must not show up as
    // item levels, which is why version 7 is expected to give 0 and 0.
    if (version >= 7) b.u32(2).u32(0).u32(1);
    b.u32(2);
    for (int i = 0; i < 2; ++i) {
        if (version < 6) b.u32(10 + i);
        if (version >= 8) {
            // Level of detail, then whether a name or a link follows.
            b.u32(i == 1 ? 15 : 0).u8(namedItem && i == 1 ? 1 : 0);
            if (namedItem && i == 1) {
                b.str7("chair_gmdc");
                continue;
            }
            b.u8(1).u32(5 + i);
            continue;
        }
        b.u8(1).u8(0).u32(5 + i);
    }
    // One part: subset, material, a byte, a counted list of three names and a last word. Only
    // subset and material are checked in the result.
    b.u32(1).str7("seat").str7("chair_seat_txmt").u8(0).u32(3).str7("a").str7("b").str7("c").u32(9);
    return b.u32(0xAB); // ignored
}

TEST(ScenegraphShape, ItemLayoutsByVersion) {
    auto s = sg::readShape(shapeBytes(5, false).span());
    EXPECT_EQ(s.name, "chair_shpe");
    EXPECT_EQ(s.itemLevels, (std::vector<std::uint32_t>{10, 11}));
    EXPECT_EQ(s.itemLinks[1], 6u);
    EXPECT_EQ(s.itemNames[1], "");

    s = sg::readShape(shapeBytes(6, false).span());
    EXPECT_EQ(s.itemLevels, (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(s.itemLinks[0], 5u);

    s = sg::readShape(shapeBytes(7, false).span());
    EXPECT_EQ(s.itemLevels, (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(s.itemLinks[1], 6u);

    s = sg::readShape(shapeBytes(8, true).span());
    EXPECT_EQ(s.version, 8u);
    EXPECT_EQ(s.itemLevels, (std::vector<std::uint32_t>{0, 15}));
    EXPECT_EQ(s.itemLinks[0], 5u);
    EXPECT_EQ(s.itemNames[0], "");
    // A named item has no link but keeps its place, so the link, name and level lists stay the
    // same length.
    EXPECT_FALSE(s.itemLinks[1].has_value());
    EXPECT_EQ(s.itemNames[1], "chair_gmdc");
    ASSERT_EQ(s.parts.size(), 1u);
    EXPECT_EQ(s.parts[0].subset, "seat");
    EXPECT_EQ(s.parts[0].material, "chair_seat_txmt");

    s = sg::readShape(shapeBytes(8, false).span());
    EXPECT_EQ(s.itemLinks, (std::vector<std::optional<std::uint32_t>>{5u, 6u}));
    EXPECT_EQ(s.itemNames, (std::vector<std::string>{"", ""}));
}

// Version 8 items in the shorter form: the kind byte first, no level, and two bytes before a
// link index. Read when the stored form does not fit the bytes.
TEST(ScenegraphShape, KindFirstVersionEightItems) {
    ByteBuilder b;
    header(b, {sg::kShapeBlockId});
    block(b, "cShape", 8, sg::kShapeBlockId);
    block(b, "cSGResource", 2).str7("chair_shpe");
    block(b, "cReferentNode", 1);
    graph(b, 4, "tag");
    b.u32(0); // no levels
    b.u32(2);
    // Taken as the stored form, these bytes go astray at once: level 0x05000100, kind 0, one byte,
    // then link index 0x630A0100, which has already run into the next item's kind, name length and
    // first letter.
    b.u8(0).u8(1).u8(0).u32(5);
    b.u8(1).str7("chair_gmdc");
    b.u32(1).str7("seat").str7("chair_seat_txmt").u8(0).u32(0).u32(9);
    const auto s = sg::readShape(b.span());
    EXPECT_EQ(s.itemLinks, (std::vector<std::optional<std::uint32_t>>{5u, std::nullopt}));
    EXPECT_EQ(s.itemNames, (std::vector<std::string>{"", "chair_gmdc"}));
    EXPECT_EQ(s.itemLevels, (std::vector<std::uint32_t>{0, 0}));
    ASSERT_EQ(s.parts.size(), 1u);
    EXPECT_EQ(s.parts[0].material, "chair_seat_txmt");
}

TEST(ScenegraphShape, NoPartsAndWrongClass) {
    ByteBuilder b;
    header(b, {sg::kShapeBlockId});
    block(b, "cShape", 8);
    block(b, "cSGResource", 2).str7("s");
    block(b, "cReferentNode", 1);
    graph(b, 4);
    b.u32(0).u32(0).u32(0);
    EXPECT_TRUE(sg::readShape(b.span()).parts.empty());

    ByteBuilder wrong;
    header(wrong, {});
    block(wrong, "cShapeRefNode", 8);
    EXPECT_EQ(errorOf([&] { sg::readShape(wrong.span()); }), "scenegraph: expected cShape, found cShapeRefNode");
}

// declaredProperties is the count written, independent of the three pairs that follow, so a caller
// can make the two disagree. The key stdMatBaseTextureName comes twice to show which value wins.
ByteBuilder materialBytes(std::uint32_t version, std::uint32_t declaredProperties = 3) {
    ByteBuilder b;
    header(b, {0x49596978});
    block(b, "cMaterialDefinition", version);
    block(b, "cSGResource", 2).str7("floor_txmt");
    b.str7("desc").str7("StandardMaterial").u32(declaredProperties);
    b.str7("stdMatCullMode").str7("none").str7("stdMatBaseTextureName").str7("old");
    b.str7("stdMatBaseTextureName").str7("new");
    return b;
}

TEST(ScenegraphMaterial, PropertiesAndTextureNames) {
    auto b = materialBytes(11);
    b.u32(2).str7("floor_txtr").str7("floor2_txtr");
    auto m = sg::readMaterialDefinition(b.span());
    EXPECT_EQ(m.name, "floor_txmt");
    EXPECT_EQ(m.description, "desc");
    EXPECT_EQ(m.materialType, "StandardMaterial");
    // Three pairs give two entries: the later value replaces the earlier one. Keys come out
    // sorted, with "stdMatBaseTextureName" ahead of "stdMatCullMode" though it was stored after
    // it.
    EXPECT_EQ(m.properties.size(), 2u);
    EXPECT_EQ(m.properties.at("stdMatBaseTextureName"), "new");
    EXPECT_EQ(m.properties.begin()->first, "stdMatBaseTextureName");
    EXPECT_EQ(m.textureNames, (std::vector<std::string>{"floor_txtr", "floor2_txtr"}));

    auto old = materialBytes(8);
    // A well-formed name list follows, but version 8 is read without one.
    old.u32(1).str7("x");
    EXPECT_TRUE(sg::readMaterialDefinition(old.span()).textureNames.empty());

    auto shortTail = materialBytes(9);
    // Two bytes cannot hold a four-byte count; the result is no names, not an error.
    shortTail.u8(1).u8(2);
    EXPECT_TRUE(sg::readMaterialDefinition(shortTail.span()).textureNames.empty());

    // The three pairs take 72 bytes, so 100 properties could not fit even at one byte apiece.
    auto tooMany = materialBytes(9, 100);
    EXPECT_EQ(errorOf([&] { sg::readMaterialDefinition(tooMany.span()); }), "BinaryReader: bad count 100");
}

// Writes the same values whichever kind is named, so the results show how much of the tail a kind
// takes: three floats and a word for a spot light, a float and a word for a point light, nothing
// for an ambient one. The tag is present only from graphVersion 4 on.
ByteBuilder lightBytes(std::string_view kind, std::uint32_t graphVersion) {
    ByteBuilder b;
    header(b, {0xC9C81B9B});
    block(b, kind, 11);
    block(b, "cStandardLightBase", 1);
    block(b, "cSGResource", 2).str7("a");
    block(b, "cLightT", 7);
    block(b, "cSGResource", 2).str7("b");
    block(b, "cReferentNode", 1);
    block(b, "cObjectGraphNode", graphVersion).u32(1).u8(0).u8(0).u32(0).u8(0x42);
    if (graphVersion >= 4) b.str7("lamp");
    b.f32(2).u32(99).f32(1).f32(0.5f).f32(0.25f);
    b.f32(3).f32(4).f32(5).u32(77);
    return b;
}

TEST(ScenegraphLight, ValuesByKind) {
    auto spot = sg::readLight(lightBytes("cSpotLight", 4).span());
    EXPECT_EQ(spot.lightClass, "cSpotLight");
    EXPECT_EQ(spot.tag, "lamp");
    EXPECT_EQ(spot.intensity, 2);
    EXPECT_EQ(spot.value2, 99u);
    EXPECT_EQ(spot.color, (std::array<float, 3>{1, 0.5f, 0.25f}));
    EXPECT_EQ(spot.falloffRate, 3);
    EXPECT_EQ(spot.coneAngle, 4);
    EXPECT_EQ(spot.conePenumbra, 5);
    EXPECT_EQ(spot.pointValue2, 77u);

    auto point = sg::readLight(lightBytes("cPointLight", 4).span());
    EXPECT_EQ(point.falloffRate, 3);
    EXPECT_EQ(point.coneAngle, 0);
    // A point light's word comes straight after the falloff, where these bytes hold the float 4;
    // its bits are kept unconverted.
    EXPECT_EQ(point.pointValue2, std::bit_cast<std::uint32_t>(4.0f));

    auto ambient = sg::readLight(lightBytes("cAmbientLight", 3).span());
    EXPECT_EQ(ambient.tag, "");
    EXPECT_EQ(ambient.intensity, 2);
    EXPECT_EQ(ambient.falloffRate, 0);
    EXPECT_EQ(ambient.pointValue2, 0u);

    EXPECT_EQ(errorOf([&] { sg::readLight(lightBytes("cLightT", 4).span()); }),
              "scenegraph: light kind cLightT is not read");
}

TEST(ScenegraphObjectBlock, FindsTheFirstTrueBlock) {
    ByteBuilder b;
    b.raw("junk");
    b.u32(sg::kObjectBlockId).u32(17).u8(8).raw("cObjectX"); // longer class name: not it
    b.u32(sg::kObjectBlockId).u32(17).u8(7).raw("cObject").str7("chair");
    b.u32(2);
    // An entry at version 17 is a name, a word, and a pair count with its pairs. The pairs of both
    // entries are joined into one list, so the second entry's pair lands at index 1.
    b.str7("e1").u32(0).u32(1).str7("k").str7("v");
    b.str7("e2").u32(0).u32(1).str7("k2").str7("v2");
    b.u32(sg::kObjectBlockId).u32(17).u8(7).raw("cObject").str7("second").u32(0);
    auto o = sg::readObjectBlock(b.span());
    EXPECT_EQ(o.name, "chair");
    ASSERT_EQ(o.pairs.size(), 2u);
    EXPECT_EQ(o.pairs[1], (std::pair<std::string, std::string>{"k2", "v2"}));

    ByteBuilder v16;
    v16.u32(sg::kObjectBlockId).u32(16).u8(7).raw("cObject").str7("lamp").u32(2);
    // At version 16 just one word follows an entry's name, where version 17 has two; reading it as
    // 17 would run out of step.
    v16.str7("e1").u32(0).str7("e2").u32(0);
    o = sg::readObjectBlock(v16.span());
    EXPECT_EQ(o.name, "lamp");
    EXPECT_TRUE(o.pairs.empty());

    ByteBuilder unnamed;
    unnamed.u32(sg::kObjectBlockId).u32(17).u8(7).raw("cObject").str7("").u32(1).str7("e").u32(0).u32(0);
    EXPECT_TRUE(sg::readObjectBlock(unnamed.span()).pairs.empty());

    ByteBuilder none;
    // The length says 7 but only six letters remain. A match cut off by the end is no match, so
    // the error is the missing block and not an end of data.
    none.u32(sg::kObjectBlockId).u32(17).u8(7).raw("cObjec");
    EXPECT_EQ(errorOf([&] { sg::readObjectBlock(none.span()); }), "scenegraph: no cObject block");
}

TEST(ScenegraphNameMap, EntriesAndLimits) {
    ByteBuilder empty;
    empty.u32(0).raw("anything");
    EXPECT_TRUE(sg::readNameMap(empty.span()).empty());

    ByteBuilder tooMany;
    // An entry takes at least three words, the last being the name length, so two entries need 24
    // bytes and 23 are refused.
    tooMany.u32(2).zeros(23);
    EXPECT_EQ(errorOf([&] { sg::readNameMap(tooMany.span()); }), "NmaP: too many entries");

    ByteBuilder twoEmpty;
    twoEmpty.u32(2).u32(1).u32(2).u32(0).u32(3).u32(4).u32(0);
    auto entries = sg::readNameMap(twoEmpty.span());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].group, 3u);

    ByteBuilder named;
    named.u32(2).u32(1).u32(2).str32("Floor_TXMT").zeros(12);
    entries = sg::readNameMap(named.span());
    EXPECT_EQ(entries[0].name, "Floor_TXMT");

    ByteBuilder cut;
    // The 28 bytes after the count pass the 24-byte minimum; the second name's length of 9 then
    // has nothing behind it.
    cut.u32(2).u32(1).u32(2).u32(4).raw("abcd").u32(0).u32(0).u32(9);
    EXPECT_EQ(errorOf([&] { sg::readNameMap(cut.span()); }), "BinaryReader: unexpected end of data");
}

} // namespace
