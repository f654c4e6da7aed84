// What the scene assets and builder read beyond the floor lamp: a skinned two-bone strip with a
// morph target; a wall mirror of two shapes under a named node with a reflection plane; a chest
// whose materials are of a legacy type, a masked composite with a bump map
// of heights, one with a six-face environment cube and a Null group; the water's alpha curve in
// Terrain.ini; a catalog bundle whose material carries its group in its name; and in the
// Downloads a model whose positions are not floats beside a material whose record is cut short.

#include "sample_install.hpp"

#include "models.hpp"

#include "formats/dxt5.hpp"
#include "formats/record_writer.hpp"
#include "formats/scenegraph_record.hpp"
#include "formats/text_list.hpp"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <stdexcept>
#include <string>

namespace sample {

namespace {

namespace sg = ts2::scenegraph;
using Bytes = std::vector<std::byte>;

// A block's id goes into a record twice, in the block's own header and in the record's blockTypes
// list, so both places take it from the same constant and can't drift apart.
constexpr std::uint32_t kShapeRefId = 0x65245517;
constexpr std::uint32_t kTransformId = 0x65246462;
constexpr std::uint32_t kLightRefId = 0x253D2018;

// Placements are stored as raw 32-bit words, so the float's bit pattern is kept: 1.0f becomes
// 0x3F800000, where a plain conversion would give 1.
std::uint32_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }
// The arguments come as name, version, id, but the struct wants the id before the version. Nested
// parts leave the id at 0; only blocks with a type id of their own pass one.
sg::BlockHeader header(std::string name, std::uint32_t version, std::uint32_t id = 0) {
    return {std::move(name), id, version};
}
sg::ObjectGraphPart graphPart(std::string tag) { return {header("cObjectGraphNode", 4), {}, std::move(tag)}; }
sg::ResourcePart resourcePart(std::string name) { return {header("cSGResource", 2), std::move(name)}; }

// Wraps a single block as a whole record. blockTypes and blocks run in parallel, entry for entry;
// the node trees below hold several blocks and fill both lists by hand.
sg::Record recordOf(std::vector<sg::Link> links, std::uint32_t type, sg::RecordBlock block) {
    sg::Record r;
    r.versioned = true;
    r.links = std::move(links);
    r.blockTypes = {type};
    r.blocks = {std::move(block)};
    return r;
}

// A node at offset t from its parent, not rotated. The children are positions in the record's
// block list, so the caller has to know the order in which it will push the blocks. Nodes that are
// no bones pass 0xFFFFFFFF as the bone.
sg::TransformNodeBlock transformBlock(std::string tag, std::array<float, 3> t, std::vector<std::uint32_t> children,
                                      std::uint32_t bone) {
    sg::TransformNodeBlock b;
    b.header = header("cTransformNode", 7, kTransformId);
    b.composition = {header("cCompositionTreeNode", 11), graphPart(std::move(tag)), {}};
    for (auto c : children) b.composition.children.push_back({1, 0, c});
    for (std::size_t i = 0; i < 3; ++i) b.translation[i] = fbits(t[i]);
    // The quaternion is x, y, z, w, so this is no rotation; putBonedModel overwrites it for
    // lights.
    b.rotation = {fbits(0), fbits(0), fbits(0), fbits(1)};
    b.u32Value = bone;
    return b;
}

// A node that draws a shape. The last number in shapeRefs is an index into the record's links: it
// starts at 0, the first link, and a caller with a second shape replaces it, as mirrorNode does
// for the glass. Its own transform is zero, so the shape sits where the parent node puts it.
sg::ShapeRefBlock shapeRef(std::string tag) {
    sg::ShapeRefBlock shape;
    shape.renderable.header = header("cShapeRefNode", 21, kShapeRefId);
    shape.renderable.renderable = header("cRenderableNode", 5);
    shape.renderable.bounded = header("cBoundedNode", 5);
    shape.renderable.transform = transformBlock(std::move(tag), {0, 0, 0}, {}, 0xFFFFFFFF);
    shape.shapeRefs = {{0, 0, 0}};
    shape.u32Value = 0xFFFFFFFF;
    return shape;
}

// Root -> bone node(s) and a shape reference node; the bones carry bone indexes 0, 1, ...
Bytes resourceNode(const std::string& model, const std::vector<std::pair<std::string, float>>& bones) {
    sg::Record r;
    r.versioned = true;
    // The shape has to be link 0, as the node made by shapeRef points there.
    r.links = {modelKey(kShapeType, model + "_shpe")};
    sg::ResourceNodeBlock root;
    root.header = header("cResourceNode", 7, kResourceNodeType);
    root.hasResource = 1;
    root.resource = resourcePart(model + "_cres");
    root.composition = {header("cCompositionTreeNode", 11), graphPart(""), {}};
    // Block 0 is the root, so its children start at 1. With two bones they are 1 and 2 for the
    // bones and 3 for the shape node; with no bones only 1, the shape node. The pushes below must
    // keep this order.
    for (std::uint32_t i = 1; i <= bones.size() + 1; ++i) root.composition.children.push_back({1, 0, i});
    root.u8Value = 1;
    r.blockTypes = {kResourceNodeType};
    r.blocks = {root};
    for (std::size_t i = 0; i < bones.size(); ++i) {
        r.blockTypes.push_back(kTransformId);
        // The bones are all direct children of the root, none under another, so each height is
        // measured from the root and not from the bone before it.
        r.blocks.push_back(transformBlock(bones[i].first, {0, 0, bones[i].second}, {}, static_cast<std::uint32_t>(i)));
    }
    r.blockTypes.push_back(kShapeRefId);
    r.blocks.push_back(shapeRef(model));
    return sg::writeRecord(r);
}

// A wall mirror: root -> transform node "Mirror_Frame" (1) placing two shape reference nodes, the
// frame (2) and the glass (3); a viewer node (4) holds the reflection plane of the glass, one unit
// in front of it.
Bytes mirrorNode(const std::string& model) {
    sg::Record r;
    r.versioned = true;
    // The order counts: the frame is link 0, which shapeRef uses by default, and the glass link 1,
    // set on its node below.
    r.links = {modelKey(kShapeType, model + "_frame_shpe"), modelKey(kShapeType, model + "_glass_shpe")};
    sg::ResourceNodeBlock root;
    root.header = header("cResourceNode", 7, kResourceNodeType);
    root.hasResource = 1;
    root.resource = resourcePart(model + "_cres");
    // The root lists only the transform node (1) and the viewer (4). The frame and glass nodes
    // hang from the transform node, and listing them here as well would give them two parents.
    root.composition = {header("cCompositionTreeNode", 11), graphPart(""), {{1, 0, 1}, {1, 0, 4}}};
    root.u8Value = 1;
    auto frame = shapeRef("");
    auto glass = shapeRef("");
    glass.shapeRefs = {{0, 0, 1}};
    sg::ViewerRefBlock viewer;
    viewer.header = header("cViewerRefNodeRecursive", 1, 0x0C152B8E);
    viewer.base = header("cViewerRefNodeBase", 5);
    viewer.renderable = header("cRenderableNode", 5);
    viewer.bounded = header("cBoundedNode", 5);
    viewer.transform = transformBlock("mirror_reflection", {0, 0, 0}, {}, 0xFFFFFFFF);
    // The viewer's data is packed by hand: three bytes, the node number at offset 3, then four
    // floats from offset 7 to 23 (a normal along -y and a distance of 0). The rest up to 64 bytes
    // is zero.
    Bytes plane{std::byte{1}, std::byte{0}, std::byte{0}};
    ts2::appendU32(plane, 3); // the glass node
    for (float f : {0.0f, -1.0f, 0.0f, 0.0f}) ts2::appendF32(plane, f);
    plane.resize(64, std::byte{0});
    viewer.fixed = std::move(plane);
    // Five types for the five blocks of the next line, in the same order. The node numbers in the
    // root, in Mirror_Frame and in the viewer's data all count on these positions, so moving a
    // block means renumbering them.
    r.blockTypes = {kResourceNodeType, kTransformId, kShapeRefId, kShapeRefId, 0x0C152B8E};
    r.blocks = {root, transformBlock("Mirror_Frame", {0, 0, 1}, {2, 3}, 0xFFFFFFFF), frame, glass, viewer};
    return sg::writeRecord(r);
}

// Ties group names to materials. Each group name has to match a group in the geometry data, and
// each material is named without the "_txmt" ending its resource is stored under. The geometry is
// reached by link, from shape to geometry node to geometry data, each key built from the model's
// name.
Bytes shape(const std::string& model, const std::vector<std::pair<std::string, std::string>>& groups) {
    sg::ShapeBlock b;
    b.header = header("cShape", 8, kShapeType);
    b.resource = resourcePart(model + "_shpe");
    b.referent = header("cReferentNode", 1);
    b.graph = graphPart("");
    b.values = {0};
    b.items = {{0, 0, "", 0, 0}};
    for (const auto& [group, material] : groups) b.parts.push_back({group, material, 0, {}, 0});
    return sg::writeRecord(recordOf({modelKey(kGeometryNodeType, model + "_gmnd")}, kShapeType, b));
}

// Only a step between the shape and the geometry data: it holds no vertices itself, just the link
// to the "_gmdc" record of the same model.
Bytes geometryNode(const std::string& model) {
    sg::GeometryNodeBlock b;
    b.header = header("cGeometryNode", 12, kGeometryNodeType);
    b.graph = graphPart(model);
    b.resource = resourcePart(model + "_gmnd");
    return sg::writeRecord(recordOf({modelKey(kGeometryDataType, model + "_gmdc")}, kGeometryNodeType, b));
}

Bytes floatBytes(const std::vector<float>& values) {
    Bytes out;
    for (float f : values) ts2::appendF32(out, f);
    return out;
}

// The stored words are in another order than the arguments: count, identity, set, format. The
// callers here pair format 0 with one float per vertex, 1 with two, 2 with three and 4 with four
// bytes. Nothing checks that the data's length fits the count and format.
sg::RecordElement element(std::uint32_t identity, std::uint32_t format, std::uint32_t set, std::uint32_t vertices,
                          Bytes data) {
    sg::RecordElement e;
    e.words = {vertices, identity, set, format, 0};
    e.data = std::move(data);
    return e;
}

// A strip of `rows` + 1 pairs of vertices up the z axis, two triangles per row.
struct Strip {
    // Flat lists: three floats per vertex for positions and normals, two for uvs, so vertex v
    // starts at 3 * v or 2 * v.
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint16_t> indices;
};

// Vertex 2 * r + side is the left (0) or right (1) end of row r. strip(2, 0.5f) gives six vertices
// at heights 0, 0.25 and 0.5, and twelve indices. At least one row is needed, as the height is
// divided by rows, and at most 32767, as the highest index, 2 * rows + 1, must fit in 16 bits.
Strip strip(int rows, float height) {
    Strip s;
    for (int r = 0; r <= rows; ++r)
        for (int side = 0; side < 2; ++side) {
            const float z = height * static_cast<float>(r) / static_cast<float>(rows);
            s.positions.insert(s.positions.end(), {side ? 0.2f : -0.2f, 0.0f, z});
            s.normals.insert(s.normals.end(), {0, -1, 0});
            s.uvs.insert(s.uvs.end(), {static_cast<float>(side), static_cast<float>(r) / static_cast<float>(rows)});
        }
    for (int r = 0; r < rows; ++r) {
        // Row 1 starts at vertex 2 and gives the triangles 2, 3, 5 and 2, 5, 4. Both wind so that
        // they face -y, the same way as the normals.
        const auto b = static_cast<std::uint16_t>(2 * r);
        s.indices.insert(s.indices.end(), {b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 3), b,
                                           static_cast<std::uint16_t>(b + 3), static_cast<std::uint16_t>(b + 2)});
    }
    return s;
}

// The skinned strip: two joints, the lower half on the first, the upper on the second, blended
// in between; one morph target ("fat") pushes the vertices out along -y.
Bytes skinnedGeometry(const std::string& model) {
    const Strip s = strip(6, 1.2f);
    // Six rows make seven pairs, so n is 14; every per-vertex list below must come out at this
    // count.
    const auto n = static_cast<std::uint32_t>(s.positions.size() / 3);
    Bytes blendIndices, blendWeights, morphMap, morphDeltas;
    for (std::uint32_t v = 0; v < n; ++v) {
        const float z = s.positions[3 * v + 2];
        // The first joint's share falls from 1 at height 0.4 to 0 at 0.8; at 0.6 it is (0.8 - 0.6)
        // / 0.4 = 0.5. The slope meets both flat parts at their ends, so a row that rounds to
        // either side of a limit gets nearly the same weight.
        const float lower = z < 0.4f ? 1.0f : (z > 0.8f ? 0.0f : (0.8f - z) / 0.4f);
        // Every vertex names both joints, even where one has no weight; 255 fills the two slots
        // that hold no bone.
        for (std::uint8_t b : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(255), std::uint8_t(255)})
            ts2::appendU8(blendIndices, b);
        ts2::appendF32(blendWeights, lower); // one stored weight; the second is implied
        // The first slot picks morph target 0, the only one; 255 marks the other three as unused.
        for (std::uint8_t m : {std::uint8_t(0), std::uint8_t(255), std::uint8_t(255), std::uint8_t(255)})
            ts2::appendU8(morphMap, m);
        for (float d : {0.0f, -0.05f, 0.0f}) ts2::appendF32(morphDeltas, d);
    }
    sg::GeometryDataBlock b;
    b.header = header("cGeometryDataContainer", 4, kGeometryDataType);
    b.resource = resourcePart(model + "_gmdc");
    b.elements = {element(sg::kPositionElement, 2, 0, n, floatBytes(s.positions)),
                  element(sg::kNormalElement, 2, 0, n, floatBytes(s.normals)),
                  element(sg::kUvElement, 1, 0, n, floatBytes(s.uvs)),
                  element(0xFBD70111, 4, 0, n, blendIndices),
                  element(0x3BD70105, 0, 0, n, blendWeights),
                  element(0xDCF2CFDC, 4, 0, n, morphMap),
                  element(0x5CF2CFE1, 2, 0, n, morphDeltas)};
    sg::RecordLinkage linkage;
    // These are positions in b.elements above, so an element added or moved there has to be
    // followed here.
    linkage.elementIndices = {0, 1, 2, 3, 4, 5, 6};
    linkage.u32Value1 = linkage.u32Value2 = n;
    b.linkages = {linkage};
    sg::RecordGroup group;
    group.kind = 2;
    group.linkage = 0;
    group.name = "body";
    group.indices = s.indices;
    group.u32Value = 0xFFFFFFFF;
    group.moreIndices = {0, 1}; // bone slots: the geometry's joints 0 and 1
    b.groups = {group};
    // The inverse of each bone's rest placement: rotation first, then the offset back to the
    // bone's origin, hence -z. The heights must equal those putSkinnedStrip gives the bone nodes.
    // A vertex at 1.0 is then 0.4 above the second bone, and the bone at 0.6 puts it back at 1.0.
    for (float z : {0.0f, 0.6f})
        b.transforms.push_back({fbits(0), fbits(0), fbits(0), fbits(1), fbits(0), fbits(0), fbits(-z)});
    b.namePairs = {{"fat", "body"}};
    return sg::writeRecord(recordOf({}, kGeometryDataType, b));
}

// A plain geometry of one or more groups, each a strip; `positionFormat` other than 2 makes the
// positions unreadable as floats.
Bytes plainGeometry(const std::string& model, const std::vector<std::string>& groups, std::uint32_t positionFormat) {
    sg::GeometryDataBlock b;
    b.header = header("cGeometryDataContainer", 4, kGeometryDataType);
    b.resource = resourcePart(model + "_gmdc");
    for (const auto& name : groups) {
        const Strip s = strip(2, 0.5f);
        const auto n = static_cast<std::uint32_t>(s.positions.size() / 3);
        // Taken before this group's elements are pushed, so it is the index of its positions: 0
        // for the first group, 3 for the second, whose linkage then lists 3, 4 and 5.
        const auto first = static_cast<std::uint16_t>(b.elements.size());
        // Only the declared format changes; the data stays three floats per vertex whatever the
        // argument says.
        b.elements.push_back(element(sg::kPositionElement, positionFormat, 0, n, floatBytes(s.positions)));
        b.elements.push_back(element(sg::kNormalElement, 2, 0, n, floatBytes(s.normals)));
        b.elements.push_back(element(sg::kUvElement, 1, 0, n, floatBytes(s.uvs)));
        sg::RecordLinkage linkage;
        linkage.elementIndices = {first, static_cast<std::uint16_t>(first + 1), static_cast<std::uint16_t>(first + 2)};
        linkage.u32Value1 = linkage.u32Value2 = n;
        sg::RecordGroup group;
        group.kind = 2;
        // Read before the linkage is pushed below, so it is already the index that linkage will
        // get.
        group.linkage = static_cast<std::uint32_t>(b.linkages.size());
        group.name = name;
        group.indices = s.indices;
        group.u32Value = 0xFFFFFFFF;
        b.linkages.push_back(linkage);
        b.groups.push_back(group);
    }
    return sg::writeRecord(recordOf({}, kGeometryDataType, b));
}

// The name goes in plain as the description and with "_txmt" as the resource name; callers must
// store the record under that longer name, since shapes name the material without the ending.
Bytes material(const std::string& name, const std::string& type,
               std::vector<std::pair<std::string, std::string>> properties) {
    sg::MaterialBlock b;
    b.header = header("cMaterialDefinition", 11, kMaterialType);
    b.resource = resourcePart(name + "_txmt");
    b.description = name;
    b.materialType = type;
    b.properties = std::move(properties);
    return sg::writeRecord(recordOf({}, kMaterialType, b));
}

} // namespace

// Gives other source files access to material(), which is local to this one.
std::vector<std::byte> materialDefinition(const std::string& name, const std::string& type,
                                          std::vector<std::pair<std::string, std::string>> properties) {
    return material(name, type, std::move(properties));
}

// One name serves both resources: the material's property holds it plain, and putTexture stores
// the texture under it with "_txtr" added.
void putMaterial(ts2::dbpf::PackageImage& image, const std::string& material, std::array<std::uint8_t, 4> colour) {
    image.put(modelKey(kMaterialType, material + "_txmt"), materialDefinition(material, "StandardMaterial",
                                                                              {{"stdMatBaseTextureEnabled", "true"},
                                                                               {"stdMatBaseTextureName", material},
                                                                               {"stdMatDiffCoef", "1,1,1"}}));
    putTexture(image, material, 8, 8, 1, colour); // DXT5
}

// A texture of `faces` images, all levels inline, in format 8 (DXT5) or 6 (one byte per pixel).
void putTexture(ts2::dbpf::PackageImage& image, const std::string& name, std::uint32_t side, std::uint32_t format,
                std::size_t faces, std::array<std::uint8_t, 4> colour) {
    sg::ImageData texture;
    texture.version = 9;
    texture.name = name + "_txtr";
    texture.width = texture.height = side;
    texture.format = format;
    texture.trailingValue = fbits(4.0f); // the bump scale of a height texture
    std::vector<sg::TextureLevel> levels;
    // Levels run from 1x1 up to the full size, smallest first: a side of 8 gives 1, 2, 4 and 8.
    // The side must be a power of two, as 12 would stop at 8 and leave out the full-size image.
    for (std::uint32_t s = 1; s <= side; s *= 2) {
        sg::TextureLevel level;
        if (format == 6) {
            // A ramp from 0 at the left edge to 255 at the right, the same in every row: a level 4
            // wide holds 0, 85, 170, 255. The max keeps the 1x1 level from dividing by zero. The
            // colour argument is not used in this format.
            for (std::uint32_t i = 0; i < s * s; ++i)
                level.bytes.push_back(std::byte(static_cast<std::uint8_t>((i % s) * 255 / std::max(1u, s - 1))));
        } else {
            // Every format but 6 is compressed as DXT5 here, while the header keeps the number
            // passed in, so a caller should pass 8.
            std::vector<std::uint8_t> rgba;
            for (std::uint32_t i = 0; i < s * s; ++i) rgba.insert(rgba.end(), colour.begin(), colour.end());
            level.bytes = ts2::scenegraph::compressDxt5(std::span<const std::uint8_t>(rgba), s, s);
        }
        levels.push_back(std::move(level));
    }
    // Every face gets a copy of the same levels, so a cube has six equal sides.
    texture.textures.assign(faces, levels);
    texture.levels = levels;
    image.put(modelKey(kTextureType, texture.name), imageDataBytes(texture));
}

namespace {

// Stores the four records under the names that shape() and geometryNode() link to. The resource
// node is built by the caller and has to link to model + "_shpe" itself.
void putModel(ts2::dbpf::PackageImage& image, const std::string& model, Bytes cres,
              const std::vector<std::pair<std::string, std::string>>& groups, Bytes gmdc) {
    image.put(modelKey(kResourceNodeType, model + "_cres"), std::move(cres));
    image.put(modelKey(kShapeType, model + "_shpe"), shape(model, groups));
    image.put(modelKey(kGeometryNodeType, model + "_gmnd"), geometryNode(model));
    image.put(modelKey(kGeometryDataType, model + "_gmdc"), std::move(gmdc));
}

} // namespace

// With no bones the root has one child, the shape node. The geometry is passed in finished, and
// its group names must match those in groups.
void putPlainModel(ts2::dbpf::PackageImage& image, const std::string& model,
                   const std::vector<std::pair<std::string, std::string>>& groups, std::vector<std::byte> geometry) {
    putModel(image, model, resourceNode(model, {}), groups, std::move(geometry));
}

void putBonedModel(ts2::dbpf::PackageImage& image, const std::string& model, const std::vector<ModelBonePlace>& bones,
                   std::optional<ts2::scenegraph::RecordValue> footprint,
                   const std::vector<std::pair<std::string, std::string>>& groups, std::vector<std::byte> geometry,
                   const std::vector<ModelLightPlace>& lights) {
    // Root -> one transform node per bone, the shape reference node and one light reference node
    // per light; the data list after them.
    sg::Record r;
    r.versioned = true;
    r.links = {modelKey(kShapeType, model + "_shpe")};
    sg::ResourceNodeBlock root;
    root.header = header("cResourceNode", 7, kResourceNodeType);
    root.hasResource = 1;
    root.resource = resourcePart(model + "_cres");
    root.composition = {header("cCompositionTreeNode", 11), graphPart(""), {}};
    // The children are numbered in the order of the pushes below. Two bones and one light give 1
    // and 2 for the bones, 3 for the shape node and 4 for the light.
    for (std::uint32_t i = 1; i <= bones.size() + 1 + lights.size(); ++i)
        root.composition.children.push_back({1, 0, i});
    root.u8Value = 1;
    r.blockTypes = {kResourceNodeType};
    r.blocks = {root};
    for (std::size_t i = 0; i < bones.size(); ++i) {
        r.blockTypes.push_back(kTransformId);
        r.blocks.push_back(transformBlock(bones[i].name, bones[i].position, {}, static_cast<std::uint32_t>(i)));
    }
    r.blockTypes.push_back(kShapeRefId);
    r.blocks.push_back(shapeRef(model));
    for (const auto& place : lights) {
        const auto type = lightTypeOf(place.light.lightClass);
        // The key comes from the light's type and tag, so two lights of one type in the same image
        // need different tags or they share a key.
        const auto key = modelKey(type, place.light.tag + "_lght");
        sg::LightRefBlock light;
        light.renderable.header = header("cLightRefNode", 10, kLightRefId);
        light.renderable.renderable = header("cRenderableNode", 5);
        light.renderable.bounded = header("cBoundedNode", 5);
        light.renderable.transform = transformBlock(place.light.tag, place.position, {}, 0xFFFFFFFF);
        // Replaces the identity rotation that transformBlock has just set.
        for (std::size_t i = 0; i < 4; ++i) light.renderable.transform.rotation[i] = fbits(place.rotation[i]);
        // Must be read before the push below: link 0 is the shape, so the first light gets 1, the
        // second 2.
        light.u32Value = static_cast<std::uint32_t>(r.links.size()); // the link of its light
        r.links.push_back(key);
        r.blockTypes.push_back(kLightRefId);
        r.blocks.push_back(std::move(light));
        image.put(key, lightBytes(place.light));
    }
    // The data list goes after all nodes, so it shifts none of their numbers, and it is not among
    // the root's children. Without a footprint the record simply ends with the last node.
    if (footprint) {
        sg::DataListBlock list;
        list.header = header("cDataListExtension", 1, sg::kDataListBlockId);
        list.extension = header("cExtension", 3);
        list.root = std::move(*footprint);
        r.blockTypes.push_back(sg::kDataListBlockId);
        r.blocks.push_back(std::move(list));
    }
    putModel(image, model, sg::writeRecord(r), groups, std::move(geometry));
}

void putSkinnedStrip(ts2::dbpf::PackageImage& image, const std::string& model, const std::string& skin,
                     std::array<std::uint8_t, 4> colour) {
    // The heights 0 and 0.6 are repeated in skinnedGeometry as the joints' inverse placements;
    // change both together, or the strip is bent out of shape even at rest. The group must be
    // "body", the name used there.
    putModel(image, model, resourceNode(model, {{"strip_base", 0.0f}, {"strip_tip", 0.6f}}), {{"body", skin}},
             skinnedGeometry(model));
    image.put(
        modelKey(kMaterialType, skin + "_txmt"),
        material(skin, "SimStandardMaterial", {{"stdMatBaseTextureEnabled", "true"}, {"stdMatBaseTextureName", skin}}));
    putTexture(image, skin, 8, 8, 1, colour);
}

void writeSceneAssets(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    // The skinned strip and its Sim material.
    putSkinnedStrip(image, "samplestrip", "samplestrip_skin", {180, 140, 120, 255});

    // A chest drawn with a legacy material, a masked composite, a bump map, a cube and a Null group.
    putModel(image, "samplechest", resourceNode("samplechest", {}),
             {{"lid", "samplechest_lid"},
              {"body", "samplechest_body"},
              {"trim", "samplechest_trim"},
              {"shadowbox", "samplechest_null"}},
             plainGeometry("samplechest", {"lid", "body", "trim", "shadowbox"}, 2));
    image.put(modelKey(kMaterialType, "samplechest_lid_txmt"),
              material("samplechest_lid", "PhongTextureMask",
                       {{"stdMatBaseTextureName", "samplechest_wood"}, {"alphaRefValue", "128"}}));
    // Two layers: the wood has no mask, and the paint over it has both a mask and an amount. The
    // index at the end of each property name ties texture, mask and amount together.
    image.put(modelKey(kMaterialType, "samplechest_body_txmt"),
              material("samplechest_body", "StandardMaterial",
                       {{"numTexturesToComposite", "2"},
                        {"baseTexture0", "samplechest_wood"},
                        {"baseTexture1", "samplechest_paint"},
                        {"baseMask1", "samplechest_mask"},
                        {"baseMaskAmount1", "200"},
                        {"stdMatNormalMapTextureEnabled", "true"},
                        {"stdMatNormalMapTextureName", "samplechest_bump"}}));
    image.put(modelKey(kMaterialType, "samplechest_trim_txmt"),
              material("samplechest_trim", "StandardMaterial",
                       {{"stdMatBaseTextureEnabled", "true"},
                        {"stdMatBaseTextureName", "samplechest_wood"},
                        {"stdMatEnvCubeMode", "reflection"},
                        {"stdMatEnvCubeTextureName", "samplechest_cube"},
                        {"stdMatEnvCubeCoef", "0.3,0.3,0.3"}}));
    // This material has no properties and no texture, yet its group has geometry like the other
    // three, so a reader meets real triangles under a Null material.
    image.put(modelKey(kMaterialType, "samplechest_null_txmt"), material("samplechest_null", "Null", {}));
    putTexture(image, "samplechest_wood", 16, 8, 1, {120, 80, 40, 255});
    putTexture(image, "samplechest_paint", 16, 8, 1, {30, 60, 160, 255});
    putTexture(image, "samplechest_mask", 16, 8, 1, {0, 255, 0, 255});
    // Format 6 makes the ramp of heights, so the colour is left empty.
    putTexture(image, "samplechest_bump", 16, 6, 1, {});
    putTexture(image, "samplechest_cube", 8, 8, 6, {200, 220, 255, 255});
    // The wall mirror: two shapes under one named node, and a mirror plane on its glass.
    image.put(modelKey(kResourceNodeType, "samplemirror_cres"), mirrorNode("samplemirror"));
    // The parts share one resource node, so putModel doesn't fit and the other three records are
    // stored one by one. The names must come out as those mirrorNode links to, such as
    // samplemirror_frame_shpe. Each part's material has the same name as the part.
    for (const char* part : {"frame", "glass"}) {
        const std::string name = std::string("samplemirror_") + part;
        image.put(modelKey(kShapeType, name + "_shpe"), shape(name, {{part, name}}));
        image.put(modelKey(kGeometryNodeType, name + "_gmnd"), geometryNode(name));
        image.put(modelKey(kGeometryDataType, name + "_gmdc"), plainGeometry(name, {part}, 2));
    }
    image.put(modelKey(kMaterialType, "samplemirror_frame_txmt"),
              material("samplemirror_frame", "StandardMaterial", {{"stdMatDiffCoef", "0.6,0.5,0.3"}}));
    image.put(modelKey(kMaterialType, "samplemirror_glass_txmt"),
              material("samplemirror_glass", "SimpleMirrorReflection", {}));
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "SceneSamples.package", image);

    // The water's alpha against depth, read by the scene assets.
    writeText(s.install / "TSData" / "Sys" / "Terrain.ini",
              "; terrain settings\r\n[Water]\r\nAlphaVsDepthCurve = 0 0, 0.5 128, 2 230\r\n");

    // A catalog bundle whose material names its group in front of its name.
    ts2::dbpf::PackageImage bundle;
    // The prefix is part of both the key's name and the name inside the record, so a reader has to
    // deal with it in either place.
    bundle.put(modelKey(kMaterialType, "##0x1c0532fa!samplebundle_wall_txmt"),
               material("##0x1c0532fa!samplebundle_wall", "StandardMaterial", {{"stdMatDiffCoef", "1,1,1"}}));
    writePackage(s.install / "TSData" / "Res" / "Catalog" / "Bins" / "scenesamples.bundle.package", bundle);
}

void writeBrokenDownloads(const SampleInstall& s) {
    // In the Downloads, a model whose positions are stored as bytes beside a material that can't
    // be read; both are left out, one note each, and the rest still builds.
    ts2::dbpf::PackageImage downloads;
    // Format 4 declares four bytes per vertex instead of three floats; the rest of the model is
    // built as usual.
    putModel(downloads, "samplebrokenvase", resourceNode("samplebrokenvase", {}), {{"vase", "samplebrokenvase_glaze"}},
             plainGeometry("samplebrokenvase", {"vase"}, 4));
    // The material's record stops in the middle of its properties. (A damaged packed stream would
    // stop the package lister of the sample's own checks; the scene tests cover that case.)
    auto glaze = material("samplebrokenvase_glaze", "StandardMaterial", {{"stdMatDiffCoef", "0.9,0.8,0.7"}});
    // The cut is made on the finished bytes, so the start of the record still reads as a normal
    // material and only its tail is lost. The key is made from the full name and still matches
    // what the vase asks for.
    glaze.resize(glaze.size() - 6);
    downloads.put(modelKey(kMaterialType, "samplebrokenvase_glaze_txmt"), std::move(glaze));
    writePackage(s.saveFolder / "Downloads" / "sample_broken_vase.package", downloads);
}

} // namespace sample
