/*
 * Builds in-memory scenegraph records with fixed contents, from single header parts up to a record
 * holding every block kind. Small part builders are nested into block builders, and the blocks are
 * then paired with their type ids and gathered into one record. Numbers are mostly small and
 * distinct, so a field that is swapped or lost shows up in a comparison. Optional fields are
 * filled only for the layouts that have them, a rule to keep when adding a version.
 */
#pragma once
// Sample scenegraph records of every block kind, written by the record writer
// to serve as inputs for the typed readers as well as the record's own tests.

#include "formats/scenegraph_record.hpp"

#include <bit>
#include <string>

namespace ts2::test::sg {

namespace sgr = ts2::scenegraph;

// Float fields are held as raw 32-bit words, so 1.0f becomes 0x3F800000. Comparing words is exact,
// where comparing floats would treat 0 and -0 as equal.
inline std::uint32_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The arguments run name, version, id, but the struct holds name, id, version. Both numbers have
// the same type, so the compiler does not notice a swap.
inline sgr::BlockHeader hdr(std::string name, std::uint32_t version, std::uint32_t id = 0) {
    return {std::move(name), id, version};
}

inline sgr::ObjectGraphPart graphPart(std::string tag, std::vector<sgr::NodeRef> refs = {}) {
    return {hdr("cObjectGraphNode", 4), std::move(refs), std::move(tag)};
}

// Each child gets the bytes 1 and 0 before its index, as in the hand-written composition builder.
inline sgr::CompositionPart compositionPart(std::string tag, std::vector<std::uint32_t> children) {
    sgr::CompositionPart c{hdr("cCompositionTreeNode", 11), graphPart(std::move(tag)), {}};
    for (auto i : children) c.children.push_back({1, 0, i});
    return c;
}

inline sgr::ResourcePart resourcePart(std::string name) { return {hdr("cSGResource", 2), std::move(name)}; }

// The rotation is the identity, with its 1 in the last place. A bone of 0xFFFFFFFF is the value
// the node reader returns as -1.
inline sgr::TransformNodeBlock transformBlock(std::string tag, std::uint32_t bone,
                                              std::vector<std::uint32_t> children = {}) {
    sgr::TransformNodeBlock t;
    t.header = hdr("cTransformNode", 7, 0x65246462);
    t.composition = compositionPart(std::move(tag), std::move(children));
    t.translation = {fbits(1), fbits(2), fbits(3)};
    t.rotation = {fbits(0), fbits(0), fbits(0), fbits(1)};
    t.u32Value = bone;
    return t;
}

// Shared by shape and light references, which put their own class name, version and id in the
// outer header. The embedded transform has no bone.
inline sgr::RenderablePart renderablePart(std::string className, std::uint32_t version, std::uint32_t id,
                                          std::string tag) {
    sgr::RenderablePart p;
    p.header = hdr(std::move(className), version, id);
    p.renderable = hdr("cRenderableNode", 5);
    p.bounded = hdr("cBoundedNode", 5);
    p.transform = transformBlock(std::move(tag), 0xFFFFFFFF);
    p.u16Value = 1;
    p.names = {"Practical", "Sims"};
    p.u32Value = 0x11;
    p.u8Value = 1;
    return p;
}

// The flag hasResource and the resource part belong together: the name is stored in that part.
inline sgr::ResourceNodeBlock rootBlock(std::string name, std::vector<std::uint32_t> children) {
    sgr::ResourceNodeBlock b;
    b.header = hdr("cResourceNode", 7, 0xE519C933);
    b.hasResource = 1;
    b.resource = resourcePart(std::move(name));
    b.composition = compositionPart("", std::move(children));
    b.u8Value = 1;
    b.u32Value = 0;
    return b;
}

// Fills just the kind and the name. The caller must then set the member that suits the kind:
// integer, words, text, bytes or children.
inline sgr::RecordValue value(std::uint8_t kind, std::string name) {
    sgr::RecordValue v;
    v.kind = kind;
    v.name = std::move(name);
    return v;
}

// Covers kinds 1 to 9. Kinds 1 and 2 use the integer, kinds 3, 4 and 5 hold one, two and three
// words, 6 is text, 7 a nested list, 8 four words and 9 raw bytes.
inline sgr::DataListBlock dataListBlock() {
    sgr::DataListBlock b{hdr("cDataListExtension", 1, 0x6A836D56), hdr("cExtension", 3), value(7, "root")};
    auto flag = value(1, "flag");
    flag.integer = 2; // kept as stored
    auto tag = value(2, "bone_adjust_bone_tag");
    tag.integer = 7;
    auto f3 = value(3, "one");
    f3.words = {fbits(0.5f)};
    auto f4 = value(4, "two");
    f4.words = {1, 2};
    auto f5 = value(5, "bone_adjust_translation");
    f5.words = {fbits(1), fbits(2), fbits(3)};
    auto text = value(6, "text");
    text.text = "hello";
    auto f8 = value(8, "bone_adjust_rotation");
    f8.words = {0, 0, 0, fbits(1)};
    auto blob = value(9, "blob");
    blob.bytes = {std::byte{1}, std::byte{2}};
    auto inner = value(7, "inner");
    // Copies the tag, so it occurs both inside this list and directly under the root.
    inner.children = {tag};
    b.root.children = {flag, tag, f3, f4, f5, text, f8, blob, inner};
    return b;
}

inline sgr::BoneDataBlock boneDataBlock() {
    sgr::BoneDataBlock b{hdr("cBoneDataExtension", 5, 0xE9075BC5), hdr("cExtension", 3), {}};
    // Gives 0, 3, 6 up to 21, so no two words are equal and a changed order is visible.
    for (std::uint32_t i = 0; i < 8; ++i) b.words[i] = i * 3;
    return b;
}

inline sgr::ShapeRefBlock shapeRefBlock(std::uint32_t version = 21) {
    sgr::ShapeRefBlock b;
    b.renderable = renderablePart("cShapeRefNode", version, 0x65245517, "shape");
    b.shapeRefs = {{0, 0, 1}, {0, 0, 2}};
    b.u32Value = 0xFFFFFFFF;
    b.values = {5, 6};
    // Version 20 gets values without names. Names set there would have no counterpart in the
    // sample for that layout.
    if (version == 21) b.valueNames = {"a", "b"};
    b.data = {std::byte{9}, std::byte{8}, std::byte{7}};
    b.tailValue = 3;
    return b;
}

inline sgr::LightRefBlock lightRefBlock() {
    sgr::LightRefBlock b;
    b.renderable = renderablePart("cLightRefNode", 10, 0x253D2018, "light");
    b.u8Value1 = 1;
    b.u8Value2 = 2;
    b.u32Value = 3;
    b.u16Value = 4;
    return b;
}

// One block type serves two layouts. The recursive one adds a flag and a name and ends in 64 fixed
// bytes, the plain one in 155.
inline sgr::ViewerRefBlock viewerBlock(bool recursive) {
    sgr::ViewerRefBlock b;
    b.header = recursive ? hdr("cViewerRefNodeRecursive", 1, 0x0C152B8E) : hdr("cViewerRefNode", 13, 0xDCA76DBB);
    b.base = hdr("cViewerRefNodeBase", 5);
    b.renderable = hdr("cRenderableNode", 5);
    b.bounded = hdr("cBoundedNode", 5);
    b.transform = transformBlock("viewer", 0);
    b.names = {"cam"};
    b.u32Value = 2;
    b.u8Value = 0;
    if (recursive) {
        b.recursiveFlag = 1;
        b.recursiveName = "mirror";
    }
    b.fixed.resize(recursive ? 64 : 155);
    // Byte i has the value i, at most 154, so the values do not repeat and a shift by one byte is
    // noticed.
    for (std::size_t i = 0; i < b.fixed.size(); ++i) b.fixed[i] = std::byte(i);
    return b;
}

inline sgr::GeometryNodeBlock geometryNodeBlock() {
    sgr::GeometryNodeBlock b;
    b.header = hdr("cGeometryNode", 12, 0x7BA3838C);
    b.graph = graphPart("geo", {{0, 0, 5}});
    b.resource = resourcePart("geo_node");
    b.u16Value = 0x10;
    b.u32Value = 0x20;
    b.u8Value = 0x30;
    return b;
}

inline sgr::ShapeBlock shapeBlock() {
    sgr::ShapeBlock b;
    b.header = hdr("cShape", 8, 0xFC6EB1F7);
    b.resource = resourcePart("chair_shpe");
    b.referent = hdr("cReferentNode", 1);
    b.graph = graphPart("");
    b.values = {0, 1};
    // The two items show both forms: one has an empty name and the number 1, the other a name and
    // the number 0.
    b.items.push_back({0, 0, "", 1, 0});
    b.items.push_back({0, 1, "chair_lod90_gmdc", 0, 0});
    b.parts.push_back({"seat", "chair_seat_txmt", 0, {"x", "y", "z"}, 0});
    b.parts.push_back({"back", "chair_back_txmt", 1, {}, 2});
    return b;
}

// Every size follows from the vertex count, so larger meshes stay consistent. Indices are 16-bit,
// so more than 65536 vertices would make them wrap.
inline sgr::GeometryDataBlock geometryBlock(std::uint32_t vertices = 3) {
    sgr::GeometryDataBlock b;
    b.header = hdr("cGeometryDataContainer", 4, 0xAC4F8687);
    b.resource = resourcePart("chair_tslocator_gmdc");
    sgr::RecordElement pos;
    pos.words = {vertices, 0x5B830781, 0, 2, 2};
    for (std::uint32_t i = 0; i < vertices * 3; ++i) {
        const std::uint32_t w = fbits(float(i));
        // Writes the low byte first whatever the machine's own order, so 1.0f becomes 00 00 80 3F.
        for (int k = 0; k < 4; ++k) pos.data.push_back(std::byte((w >> (8 * k)) & 0xFF));
    }
    pos.indices = {0};
    sgr::RecordElement uv;
    uv.words = {vertices, 0xBB8307AB, 0, 1, 1};
    // Two floats of 4 bytes for each vertex, all zero.
    uv.data.resize(std::size_t(vertices) * 8);
    b.elements = {pos, uv};
    sgr::RecordLinkage link;
    link.elementIndices = {0, 1};
    link.u32Value1 = vertices;
    link.u32Value2 = vertices;
    b.linkages = {link};
    sgr::RecordGroup group;
    group.kind = 2;
    group.name = "seat";
    // Takes whole triangles only: 5 vertices give just 0, 1, 2, and fewer than 3 give none.
    for (std::uint32_t i = 0; i + 2 < vertices; i += 3)
        group.indices.insert(group.indices.end(), {std::uint16_t(i), std::uint16_t(i + 1), std::uint16_t(i + 2)});
    group.u32Value = 0xFFFFFFFF;
    group.moreIndices = {0};
    b.groups = {group};
    // The rotation comes first, with its 1 last, and then the translation 4, 5, 6.
    b.transforms = {{0, 0, 0, fbits(1), fbits(4), fbits(5), fbits(6)}};
    b.namePairs = {{"a", "b"}};
    b.boundingMesh.points = {1, 2, 3, 4, 5, 6};
    b.boundingMesh.indices = {0, 1, 0};
    // The first joint mesh stays empty, so a mesh without points is covered beside one that has
    // some.
    b.jointMeshes.resize(2);
    b.jointMeshes[1].points = {7, 8, 9};
    return b;
}

inline sgr::MaterialBlock materialBlock() {
    sgr::MaterialBlock b;
    b.header = hdr("cMaterialDefinition", 11, 0x49596978);
    b.resource = resourcePart("#0x1c050000!chair_txmt");
    b.description = "chair";
    b.materialType = "StandardMaterial";
    b.properties = {{"stdMatCullMode", "none"}, {"stdMatBaseTextureName", "chair_base"}};
    b.textureNames = {"chair_base_txtr"};
    return b;
}

// Takes the blocks by value and moves them into the record.
inline sgr::Record recordOf(std::vector<std::pair<std::uint32_t, sgr::RecordBlock>> blocks, bool versioned = true) {
    sgr::Record r;
    r.versioned = versioned;
    // The fourth number is non-zero only in a versioned record.
    r.links = {{0xAC4F8687, 0x1C050000, 0xFF123456, versioned ? 0x89ABCDEFu : 0u}};
    for (auto& [id, b] : blocks) {
        // The ids and blocks are parallel lists, so both must grow together. An id should equal
        // the one in its block's header.
        r.blockTypes.push_back(id);
        r.blocks.push_back(std::move(b));
    }
    return r;
}

// One block of every kind, in the order of the variant.
inline sgr::Record everyBlockRecord(bool versioned = true) {
    // Shape references and viewers appear twice, since each has two layouts to cover.
    return recordOf({{0xE519C933, rootBlock("chair_cres", {1, 4})},
                     {0x65246462, transformBlock("bone", 0xFFFFFFFF, {4})},
                     {0x6A836D56, dataListBlock()},
                     {0xE9075BC5, boneDataBlock()},
                     {0x65245517, shapeRefBlock(21)},
                     {0x65245517, shapeRefBlock(20)},
                     {0x253D2018, lightRefBlock()},
                     {0xDCA76DBB, viewerBlock(false)},
                     {0x0C152B8E, viewerBlock(true)},
                     {0x7BA3838C, geometryNodeBlock()},
                     {0xFC6EB1F7, shapeBlock()},
                     {0xAC4F8687, geometryBlock()},
                     {0x49596978, materialBlock()}},
                    versioned);
}

} // namespace ts2::test::sg
