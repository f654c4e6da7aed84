#pragma once
// A scenegraph resource held field by field so that code can change a few
// values (a name, the data of a vertex element, texture names) and write the
// resource back in the game's own layout. Reading then writing without change
// gives back the same bytes: numbers and floats are kept as stored, counts and
// lengths are recomputed from the containers, and input that would not write
// back the same way is refused when read.

#include "formats/scenegraph.hpp"
#include "formats/scenegraph_mesh.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ts2::scenegraph {

struct NodeRef {
    std::uint8_t flag1 = 0;
    std::uint8_t flag2 = 0;
    std::uint32_t index = 0;

    friend bool operator==(const NodeRef&, const NodeRef&) = default;
};

struct ObjectGraphPart {
    BlockHeader header;
    std::vector<NodeRef> refs;
    std::string name;

    friend bool operator==(const ObjectGraphPart&, const ObjectGraphPart&) = default;
};

struct CompositionPart {
    BlockHeader header;
    ObjectGraphPart graph;
    std::vector<NodeRef> children;

    friend bool operator==(const CompositionPart&, const CompositionPart&) = default;
};

struct ResourcePart {
    BlockHeader header;
    std::string name;

    friend bool operator==(const ResourcePart&, const ResourcePart&) = default;
};

// A block of its own, and the transform inside every renderable part.
struct TransformNodeBlock {
    BlockHeader header;
    CompositionPart composition;
    std::array<std::uint32_t, 3> translation{}; // float bit patterns
    std::array<std::uint32_t, 4> rotation{};    // x, y, z, w as float bit patterns
    std::uint32_t u32Value = 0;                 // the bone index

    friend bool operator==(const TransformNodeBlock&, const TransformNodeBlock&) = default;
};

struct RenderablePart {
    BlockHeader header; // the block's own class
    BlockHeader renderable;
    BlockHeader bounded;
    TransformNodeBlock transform;
    std::uint16_t u16Value = 0;
    std::vector<std::string> names;
    std::uint32_t u32Value = 0;
    std::uint8_t u8Value = 0;

    friend bool operator==(const RenderablePart&, const RenderablePart&) = default;
};

// One value of a data list; a kind-1 byte is kept as stored.
struct RecordValue {
    std::uint8_t kind = 0;
    std::string name;
    std::uint32_t integer = 0;
    std::vector<std::uint32_t> words;
    std::string text;
    std::vector<std::byte> bytes;
    std::vector<RecordValue> children;

    friend bool operator==(const RecordValue&, const RecordValue&) = default;
};

struct ResourceNodeBlock {
    BlockHeader header;
    std::uint8_t hasResource = 0;
    ResourcePart resource;       // when hasResource is not 0
    CompositionPart composition; // when hasResource is not 0
    ObjectGraphPart graph;       // when hasResource is 0
    std::uint8_t u8Value = 0;
    std::uint32_t u32Value = 0;

    friend bool operator==(const ResourceNodeBlock&, const ResourceNodeBlock&) = default;
};

struct DataListBlock {
    BlockHeader header;
    BlockHeader extension;
    RecordValue root;

    friend bool operator==(const DataListBlock&, const DataListBlock&) = default;
};

struct BoneDataBlock {
    BlockHeader header;
    BlockHeader extension;
    std::array<std::uint32_t, 8> words{};

    friend bool operator==(const BoneDataBlock&, const BoneDataBlock&) = default;
};

struct ShapeRefBlock {
    RenderablePart renderable;
    std::vector<NodeRef> shapeRefs;
    std::uint32_t u32Value = 0;
    std::vector<std::uint32_t> values;
    std::vector<std::string> valueNames; // version 21: one per value
    std::vector<std::byte> data;
    std::uint32_t tailValue = 0;

    friend bool operator==(const ShapeRefBlock&, const ShapeRefBlock&) = default;
};

struct LightRefBlock {
    RenderablePart renderable;
    std::uint8_t u8Value1 = 0;
    std::uint8_t u8Value2 = 0;
    std::uint32_t u32Value = 0;
    std::uint16_t u16Value = 0;

    friend bool operator==(const LightRefBlock&, const LightRefBlock&) = default;
};

struct ViewerRefBlock {
    BlockHeader header; // "cViewerRefNode" or "cViewerRefNodeRecursive"
    BlockHeader base;
    BlockHeader renderable;
    BlockHeader bounded;
    TransformNodeBlock transform;
    std::uint16_t u16Value = 0;
    std::vector<std::string> names;
    std::uint32_t u32Value = 0;
    std::uint8_t u8Value = 0;
    std::uint8_t recursiveFlag = 0; // recursive only
    std::string recursiveName;      // recursive only
    std::vector<std::byte> fixed;   // 155 bytes, or 64 when recursive

    friend bool operator==(const ViewerRefBlock&, const ViewerRefBlock&) = default;
};

struct GeometryNodeBlock {
    BlockHeader header;
    ObjectGraphPart graph;
    ResourcePart resource;
    std::uint16_t u16Value = 0;
    std::uint32_t u32Value = 0;
    std::uint8_t u8Value = 0;

    friend bool operator==(const GeometryNodeBlock&, const GeometryNodeBlock&) = default;
};

struct RecordShapeItem {
    std::uint32_t value = 0;
    std::uint8_t named = 0;
    std::string name;         // when named is not 0
    std::uint8_t u8Value = 0; // otherwise
    std::uint32_t index = 0;  // otherwise

    friend bool operator==(const RecordShapeItem&, const RecordShapeItem&) = default;
};

struct RecordShapePart {
    std::string name;
    std::string material;
    std::uint8_t u8Value = 0;
    std::vector<std::string> names;
    std::uint32_t u32Value = 0;

    friend bool operator==(const RecordShapePart&, const RecordShapePart&) = default;
};

struct ShapeBlock {
    BlockHeader header;
    ResourcePart resource;
    BlockHeader referent;
    ObjectGraphPart graph;
    std::vector<std::uint32_t> values;
    std::vector<RecordShapeItem> items;
    std::vector<RecordShapePart> parts;

    friend bool operator==(const ShapeBlock&, const ShapeBlock&) = default;
};

struct RecordElement {
    std::array<std::uint32_t, 5> words{}; // the second is the identity
    std::vector<std::byte> data;
    std::vector<std::uint16_t> indices;

    friend bool operator==(const RecordElement&, const RecordElement&) = default;
};

struct RecordLinkage {
    std::vector<std::uint16_t> elementIndices;
    std::uint32_t u32Value1 = 0;
    std::uint32_t u32Value2 = 0;
    std::array<std::vector<std::uint16_t>, 3> aliases;

    friend bool operator==(const RecordLinkage&, const RecordLinkage&) = default;
};

struct RecordGroup {
    std::uint32_t kind = 0;
    std::uint32_t linkage = 0;
    std::string name;
    std::vector<std::uint16_t> indices;
    std::uint32_t u32Value = 0;
    std::vector<std::uint16_t> moreIndices;

    friend bool operator==(const RecordGroup&, const RecordGroup&) = default;
};

struct GeometryDataBlock {
    BlockHeader header;
    ResourcePart resource;
    std::vector<RecordElement> elements;
    std::vector<RecordLinkage> linkages;
    std::vector<RecordGroup> groups;
    std::vector<std::array<std::uint32_t, 7>> transforms; // rotation (4) then translation (3)
    std::vector<std::pair<std::string, std::string>> namePairs;
    BoundingMesh boundingMesh;
    std::vector<BoundingMesh> jointMeshes;

    friend bool operator==(const GeometryDataBlock&, const GeometryDataBlock&) = default;
};

struct MaterialBlock {
    BlockHeader header;
    ResourcePart resource;
    std::string description;
    std::string materialType;
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<std::string> textureNames;

    friend bool operator==(const MaterialBlock&, const MaterialBlock&) = default;
};

// The order of the alternatives is part of the interface.
using RecordBlock =
    std::variant<ResourceNodeBlock, TransformNodeBlock, DataListBlock, BoneDataBlock, ShapeRefBlock, LightRefBlock,
                 ViewerRefBlock, GeometryNodeBlock, ShapeBlock, GeometryDataBlock, MaterialBlock>;

struct Record {
    bool versioned = false;
    std::vector<Link> links;
    std::vector<std::uint32_t> blockTypes;
    std::vector<RecordBlock> blocks;

    friend bool operator==(const Record&, const Record&) = default;
};

Record readRecord(std::span<const std::byte> bytes);
std::vector<std::byte> writeRecord(const Record& record);

} // namespace ts2::scenegraph
