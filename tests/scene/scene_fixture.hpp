/*
 * Builds game resources in memory as byte records, collects them in a package image and writes the
 * images to disk under a temporary install. Resources refer to one another by keys computed from
 * their names, so a model holds together as a chain: node tree to shape, shape to geometry node,
 * geometry node to geometry data. Most records are filled in as blocks and serialised by the
 * record writer, while lights, textures and mip level resources are appended field by field. Tests
 * put models, materials and textures into an image first and then hand it to the install's write,
 * which stores it as a package.
 */
#pragma once
// A tiny install for the scene tests: a base game product with an objects package and a Sims3D
// package of models, materials and textures written through the project's own record writer.

#include "../support/temp_folder.hpp"
#include "formats/byte_append.hpp"
#include "formats/dxt5.hpp"
#include "formats/package_writer.hpp"
#include "formats/record_writer.hpp"
#include "formats/resource_key.hpp"
#include "formats/scenegraph_light.hpp"
#include "formats/scenegraph_record.hpp"
#include "formats/scenegraph_texture.hpp"

#include <bit>
#include <filesystem>
#include <string>
#include <vector>

namespace scenetest {

namespace sg = ts2::scenegraph;
using Bytes = std::vector<std::byte>;

inline constexpr std::uint32_t kGroup = 0x1C0532FA;
inline constexpr std::uint32_t kCres = 0xE519C933, kShpe = 0xFC6EB1F7, kGmnd = 0x7BA3838C, kGmdc = 0xAC4F8687;
inline constexpr std::uint32_t kTxmt = 0x49596978, kTxtr = 0x1C4A276C, kLifo = 0xED534136;

// Instance and high both come from the name, so a link finds its target just when type, group and
// full name agree with those used to store it, suffix such as "_shpe" included.
inline ts2::dbpf::ResourceKey keyOf(std::uint32_t type, const std::string& name, std::uint32_t group = kGroup) {
    const auto [instance, high] = ts2::dbpf::instancePairOfName(name);
    return {type, group, instance, high};
}

// Node transforms are kept as raw 32-bit words, so floats go in by bit pattern: 1.0f becomes
// 0x3F800000, not 1.
inline std::uint32_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Takes the version before the id, while the struct stores the id first. Both are 32-bit integers,
// so swapped arguments would compile without complaint.
inline sg::BlockHeader header(std::string name, std::uint32_t version, std::uint32_t id = 0) {
    return {std::move(name), id, version};
}
inline sg::ObjectGraphPart graphPart(std::string tag) { return {header("cObjectGraphNode", 4), {}, std::move(tag)}; }
inline sg::ResourcePart resourcePart(std::string name) { return {header("cSGResource", 2), std::move(name)}; }

// Wraps one block as a complete record. Block types and blocks are parallel lists, so the type
// given here must be the one in the block's own header.
inline sg::Record recordOf(std::vector<sg::Link> links, std::uint32_t type, sg::RecordBlock block) {
    sg::Record r;
    r.versioned = true;
    r.links = std::move(links);
    r.blockTypes = {type};
    r.blocks = {std::move(block)};
    return r;
}

// Builds a node that moves but does not turn. The children are block indices within the same
// record, so they depend on the order in which the caller lists its blocks.
inline sg::TransformNodeBlock transformBlock(std::string tag, std::array<float, 3> t,
                                             std::vector<std::uint32_t> children, std::uint32_t bone = 0xFFFFFFFF) {
    sg::TransformNodeBlock b;
    b.header = header("cTransformNode", 7, 0x65246462);
    b.composition = {header("cCompositionTreeNode", 11), graphPart(std::move(tag)), {}};
    for (auto c : children) b.composition.children.push_back({1, 0, c});
    for (std::size_t i = 0; i < 3; ++i) b.translation[i] = fbits(t[i]);
    // The identity rotation as a quaternion in x, y, z, w order; litResourceNode overwrites it for
    // lights.
    b.rotation = {fbits(0), fbits(0), fbits(0), fbits(1)};
    b.u32Value = bone;
    return b;
}

// A model node tree: root (0) -> optional transform node (1) -> shape reference (last).
inline Bytes resourceNode(const std::string& model, const std::string& transformName, std::array<float, 3> offset,
                          bool cycle = false) {
    sg::Record r;
    r.versioned = true;
    // The shape is link 0, the record's single link, and the shape node below refers to it by that
    // index.
    r.links = {keyOf(kShpe, model + "_shpe")};
    sg::ResourceNodeBlock root;
    root.header = header("cResourceNode", 7, kCres);
    root.hasResource = 1;
    root.resource = resourcePart(model + "_cres");
    // Child 1 holds for both layouts below: block 1 is the shape node when there is no transform
    // name, and the transform node otherwise.
    root.composition = {header("cCompositionTreeNode", 11), graphPart(""), {{1, 0, 1}}};
    root.u8Value = 1;
    sg::ShapeRefBlock shape;
    shape.renderable.header = header("cShapeRefNode", 21, 0x65245517);
    shape.renderable.renderable = header("cRenderableNode", 5);
    shape.renderable.bounded = header("cBoundedNode", 5);
    shape.renderable.transform = transformBlock("", {0, 0, 0}, {});
    shape.shapeRefs = {{0, 0, 0}};
    shape.u32Value = 0xFFFFFFFF;
    if (transformName.empty()) {
        // Without a separate transform node the shape node carries the offset itself, tagged with
        // the model's name. The cycle flag has no effect in this branch.
        shape.renderable.transform = transformBlock(model, offset, {});
        r.blockTypes = {kCres, 0x65245517};
        r.blocks = {root, shape};
    } else {
        // Its child is block 2, the shape node, which must therefore stay last in the lists below.
        auto node = transformBlock(transformName, offset, {2});
        // A shape node that lists its own parent makes the tree a cycle.
        if (cycle) shape.renderable.transform.composition.children.push_back({1, 0, 1});
        r.blockTypes = {kCres, 0x65246462, 0x65245517};
        r.blocks = {root, node, shape};
    }
    return sg::writeRecord(r);
}

// A light resource as the game stores it ("cAmbientLight" 0xC9C81B9B, "cDirectionalLight"
// 0xC9C81BA3, "cSpotLight" 0xC9C81BAD, any other class a "cPointLight" 0xC9C81BA9), named after its
// tag with "_lght" appended; point and spot lights carry their falloff and second value.
inline constexpr std::uint32_t kPointLight = 0xC9C81BA9, kSpotLight = 0xC9C81BAD;
// The class name is compared exactly, and any name not matched here falls through to the point
// light type.
inline std::uint32_t lightType(const std::string& lightClass) {
    if (lightClass == "cAmbientLight") return 0xC9C81B9B;
    if (lightClass == "cDirectionalLight") return 0xC9C81BA3;
    return lightClass == "cSpotLight" ? kSpotLight : kPointLight;
}
inline Bytes lightBytes(const sg::Light& light) {
    const std::uint32_t type = lightType(light.lightClass);
    // A spot light counts as a point light too, because it carries the same falloff and second
    // value around its cone fields.
    const bool spot = type == kSpotLight, point = type == kPointLight || spot;
    const std::string name = light.tag + "_lght";
    Bytes out;
    for (auto w : {0xFFFF0001u, 0u, 1u, type}) ts2::appendU32(out, w);
    // Writes a block's opening: its length-prefixed class name, then id, then version. The
    // argument order differs from header(), which takes the version first.
    const auto block = [&](std::string_view className, std::uint32_t id, std::uint32_t version) {
        ts2::appendVarLength(out, className.size());
        ts2::appendBytes(out, className);
        ts2::appendU32(out, id);
        ts2::appendU32(out, version);
    };
    const auto text = [&](std::string_view t) {
        ts2::appendVarLength(out, t.size());
        ts2::appendBytes(out, t);
    };
    block(light.lightClass, type, 1);
    block("cStandardLightBase", 0, 1);
    block("cSGResource", 0, 2);
    text(name);
    block("cLightT", 0, 1);
    block("cSGResource", 0, 2);
    // The name goes in twice, once for each of the two nested "cSGResource" parts.
    text(name);
    block("cReferentNode", 0, 1);
    block("cObjectGraphNode", 0, 4);
    ts2::appendU32(out, 0);
    ts2::appendU8(out, 0);
    text(light.tag);
    ts2::appendF32(out, light.intensity);
    ts2::appendU32(out, light.value2);
    for (float c : light.color) ts2::appendF32(out, c);
    // The tail depends on the class. A point light adds the falloff rate and second value, a spot
    // light puts its cone angle and penumbra between those two, and the other classes end after
    // the colour.
    if (point) ts2::appendF32(out, light.falloffRate);
    if (spot) {
        ts2::appendF32(out, light.coneAngle);
        ts2::appendF32(out, light.conePenumbra);
    }
    if (point) ts2::appendU32(out, light.pointValue2);
    return out;
}

// A light of a model: its resource, and where its light reference node (named after the light's
// tag) places and turns it under the model's root.
struct ModelLight {
    sg::Light light;
    std::array<float, 3> position{0, 0, 0};
    // A quaternion in x, y, z, w order; the default is no turn.
    std::array<float, 4> rotation{0, 0, 0, 1};
};

// A model node tree: root (0) -> shape reference (1) and one light reference node per light, each
// linked to its light resource, which goes into the image too.
inline Bytes litResourceNode(ts2::dbpf::PackageImage& image, const std::string& model,
                             const std::vector<ModelLight>& lights) {
    sg::Record r;
    r.versioned = true;
    r.links = {keyOf(kShpe, model + "_shpe")};
    sg::ResourceNodeBlock root;
    root.header = header("cResourceNode", 7, kCres);
    root.hasResource = 1;
    root.resource = resourcePart(model + "_cres");
    root.composition = {header("cCompositionTreeNode", 11), graphPart(""), {}};
    // Block 1 is the shape and the lights follow from block 2, so two lights give the children 1,
    // 2 and 3. The loop below must append exactly one block per light, in order, to match.
    for (std::uint32_t i = 1; i <= lights.size() + 1; ++i) root.composition.children.push_back({1, 0, i});
    root.u8Value = 1;
    sg::ShapeRefBlock shape;
    shape.renderable.header = header("cShapeRefNode", 21, 0x65245517);
    shape.renderable.renderable = header("cRenderableNode", 5);
    shape.renderable.bounded = header("cBoundedNode", 5);
    shape.renderable.transform = transformBlock(model, {0, 0, 0}, {});
    shape.shapeRefs = {{0, 0, 0}};
    shape.u32Value = 0xFFFFFFFF;
    r.blockTypes = {kCres, 0x65245517};
    r.blocks = {root, shape};
    for (const ModelLight& l : lights) {
        const auto key = keyOf(l.light.lightClass == "cSpotLight" ? kSpotLight : kPointLight, l.light.tag + "_lght");
        sg::LightRefBlock node;
        node.renderable.header = header("cLightRefNode", 10, 0x253D2018);
        node.renderable.renderable = header("cRenderableNode", 5);
        node.renderable.bounded = header("cBoundedNode", 5);
        node.renderable.transform = transformBlock(l.light.tag, l.position, {});
        for (std::size_t i = 0; i < 4; ++i) node.renderable.transform.rotation[i] = fbits(l.rotation[i]);
        // Read before the key is appended, so it is the index the key is about to get. The shape
        // holds link 0, which makes the first light link 1, the second link 2 and so on.
        node.u32Value = static_cast<std::uint32_t>(r.links.size());
        r.links.push_back(key);
        r.blockTypes.push_back(0x253D2018);
        r.blocks.push_back(std::move(node));
        // The light resource is stored under the same key that was just linked, so the reference
        // resolves inside this package.
        image.put(key, lightBytes(l.light));
    }
    return sg::writeRecord(r);
}

// One drawable piece of a model. The name ties its geometry to the material that shape() assigns.
// Positions and normals take three floats per vertex and uvs two, and the lists must describe the
// same number of vertices, since geometry() counts them from the positions alone.
struct Group {
    std::string name;
    std::string material;
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint16_t> indices;
    std::uint32_t positionFormat = 2; // 2: three floats; anything else makes a damaged model
};

inline Bytes floatBytes(const std::vector<float>& values) {
    Bytes out;
    for (float f : values) ts2::appendF32(out, f);
    return out;
}

// The format word is written as given and never compared with the data. That is how a group with
// another positionFormat becomes damaged: its data is still three floats per vertex, but the
// element declares something else.
inline sg::RecordElement element(std::uint32_t identity, std::uint32_t format, std::uint32_t vertices,
                                 const std::vector<float>& values) {
    sg::RecordElement e;
    e.words = {vertices, identity, 0, format, 0};
    e.data = floatBytes(values);
    return e;
}

inline Bytes geometry(const std::string& model, const std::vector<Group>& groups, bool withBounds) {
    sg::GeometryDataBlock b;
    b.header = header("cGeometryDataContainer", 4, kGmdc);
    b.resource = resourcePart(model + "_gmdc");
    for (const auto& g : groups) {
        // Three floats make a vertex, so the 18 floats of box() give 6.
        const auto n = static_cast<std::uint32_t>(g.positions.size() / 3);
        // Taken before this group's three elements are appended. The first group uses elements 0,
        // 1 and 2, the second 3, 4 and 5.
        const auto first = static_cast<std::uint16_t>(b.elements.size());
        b.elements.push_back(element(sg::kPositionElement, g.positionFormat, n, g.positions));
        b.elements.push_back(element(sg::kNormalElement, 2, n, g.normals));
        b.elements.push_back(element(sg::kUvElement, 1, n, g.uvs));
        sg::RecordLinkage linkage;
        linkage.elementIndices = {first, static_cast<std::uint16_t>(first + 1), static_cast<std::uint16_t>(first + 2)};
        linkage.u32Value1 = linkage.u32Value2 = n;
        sg::RecordGroup group;
        group.kind = 2;
        // The index of the linkage appended a few lines below, so group and linkage numbers stay
        // equal.
        group.linkage = static_cast<std::uint32_t>(b.linkages.size());
        group.name = g.name;
        group.indices = g.indices;
        group.u32Value = 0xFFFFFFFF;
        b.linkages.push_back(linkage);
        b.groups.push_back(group);
    }
    if (withBounds) {
        // The eight corners of a fixed 1 by 1 by 2 box, whatever the groups contain. x changes
        // fastest, then y, then z, so corner 5 is (0.5, -0.5, 2).
        for (float z : {0.0f, 2.0f})
            for (float y : {-0.5f, 0.5f})
                for (float x : {-0.5f, 0.5f}) b.boundingMesh.points.insert(b.boundingMesh.points.end(), {x, y, z});
        // Two triangles for each of the six sides, wound counter-clockwise as seen from outside.
        // They depend on the corner order above.
        b.boundingMesh.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    }
    return sg::writeRecord(recordOf({}, kGmdc, b));
}

inline Bytes shape(const std::string& model, const std::vector<Group>& groups) {
    sg::ShapeBlock b;
    b.header = header("cShape", 8, kShpe);
    b.resource = resourcePart(model + "_shpe");
    b.referent = header("cReferentNode", 1);
    b.graph = graphPart("");
    b.values = {0};
    b.items = {{0, 0, "", 0, 0}};
    // Each part repeats a group's name next to its material, so shape() and geometry() must be
    // given the same groups.
    for (const auto& g : groups) b.parts.push_back({g.name, g.material, 0, {}, 0});
    return sg::writeRecord(recordOf({keyOf(kGmnd, model + "_gmnd")}, kShpe, b));
}

inline Bytes geometryNode(const std::string& model) {
    sg::GeometryNodeBlock b;
    b.header = header("cGeometryNode", 12, kGmnd);
    b.graph = graphPart(model);
    b.resource = resourcePart(model + "_gmnd");
    // The middle link of the chain: the shape points at this record, and this record points at the
    // geometry data.
    return sg::writeRecord(recordOf({keyOf(kGmdc, model + "_gmdc")}, kGmnd, b));
}

inline Bytes material(const std::string& name, const std::string& type,
                      std::vector<std::pair<std::string, std::string>> properties) {
    sg::MaterialBlock b;
    b.header = header("cMaterialDefinition", 11, kTxmt);
    b.resource = resourcePart(name + "_txmt");
    // The description is the plain name, while the resource name and the key a caller should store
    // it under carry the "_txmt" suffix.
    b.description = name;
    b.materialType = type;
    b.properties = std::move(properties);
    return sg::writeRecord(recordOf({}, kTxmt, b));
}

// The length prefix gives the size in bytes, and no terminator follows the text.
inline void appendText(Bytes& out, std::string_view text) {
    ts2::appendVarLength(out, text.size());
    ts2::appendBytes(out, text);
}

// A version 9 texture: levels smallest first, each inline or named.
inline Bytes textureBytes(const sg::ImageData& image) {
    // Reads the name, sizes, format, textures and trailing value of the image. Its version and its
    // separate levels list are not used here, so changing just those does not alter the bytes.
    Bytes out;
    for (auto w : {0xFFFF0001u, 0u, 1u, kTxtr}) ts2::appendU32(out, w);
    appendText(out, "cImageData");
    ts2::appendU32(out, kTxtr);
    ts2::appendU32(out, 9);
    appendText(out, "cSGResource");
    ts2::appendU32(out, 0);
    ts2::appendU32(out, 2);
    appendText(out, image.name);
    ts2::appendU32(out, image.width);
    ts2::appendU32(out, image.height);
    ts2::appendU32(out, image.format);
    // The level count comes from the first texture, so there must be at least one. A cube's faces
    // should all have the same number of levels.
    ts2::appendU32(out, static_cast<std::uint32_t>(image.textures.front().size()));
    ts2::appendU32(out, 0);
    ts2::appendU32(out, static_cast<std::uint32_t>(image.textures.size()));
    ts2::appendU32(out, 0);
    appendText(out, "");
    for (const auto& levels : image.textures) {
        ts2::appendU32(out, static_cast<std::uint32_t>(levels.size()));
        for (const auto& level : levels) {
            // An empty level name means inline: a 0 byte, the size and the data. Otherwise a 1
            // byte and the name of the resource that holds the pixels are written, and any bytes
            // in the level are ignored.
            if (level.lifoName.empty()) {
                ts2::appendU8(out, 0);
                ts2::appendU32(out, static_cast<std::uint32_t>(level.bytes.size()));
                ts2::appendBytes(out, level.bytes);
            } else {
                ts2::appendU8(out, 1);
                appendText(out, level.lifoName);
            }
        }
        ts2::appendU32(out, 0);
        ts2::appendU32(out, image.trailingValue.value_or(0));
    }
    return out;
}

inline Bytes levelInfoBytes(const std::string& name, std::uint32_t side, const Bytes& bytes) {
    Bytes out;
    for (auto w : {0xFFFF0001u, 0u, 1u, kLifo}) ts2::appendU32(out, w);
    appendText(out, "cLevelInfo");
    ts2::appendU32(out, kLifo);
    ts2::appendU32(out, 4);
    appendText(out, "cSGResource");
    ts2::appendU32(out, 0);
    ts2::appendU32(out, 2);
    appendText(out, name);
    // The side is written twice, as width and as height, so this makes square levels only.
    ts2::appendU32(out, side);
    ts2::appendU32(out, side);
    ts2::appendU32(out, 0);
    ts2::appendU32(out, static_cast<std::uint32_t>(bytes.size()));
    ts2::appendBytes(out, bytes);
    return out;
}

// A square DXT5 texture of one colour with its whole chain; the largest level lives in a large
// mip level resource when `lifoTop` is set (and is left out of the package when `dropLifo`).
inline void putTexture(ts2::dbpf::PackageImage& image, const std::string& name, std::uint32_t side,
                       std::array<std::uint8_t, 4> colour, bool lifoTop = false, bool dropLifo = false) {
    sg::ImageData texture;
    texture.version = 9;
    texture.name = name + "_txtr";
    texture.width = texture.height = side;
    texture.format = 8;
    std::vector<sg::TextureLevel> levels;
    // Doubles from 1 up to the side, so a side of 4 gives levels of 1, 2 and 4. The side must be a
    // power of two: with 6 the chain would end at 4, and no level would match the test for the top
    // one.
    for (std::uint32_t s = 1; s <= side; s *= 2) {
        std::vector<std::uint8_t> rgba;
        for (std::uint32_t i = 0; i < s * s; ++i) rgba.insert(rgba.end(), colour.begin(), colour.end());
        sg::TextureLevel level;
        if (s == side && lifoTop) {
            level.lifoName = name + "_top_lifo";
            // The level keeps its name even when the resource is dropped, which leaves a texture
            // pointing at a level that is not in the package. Setting dropLifo without lifoTop
            // changes nothing.
            if (!dropLifo)
                image.put(keyOf(kLifo, level.lifoName),
                          levelInfoBytes(level.lifoName, s,
                                         ts2::scenegraph::compressDxt5(std::span<const std::uint8_t>(rgba), s, s)));
        } else {
            level.bytes = ts2::scenegraph::compressDxt5(std::span<const std::uint8_t>(rgba), s, s);
        }
        levels.push_back(std::move(level));
    }
    // The textures list is what textureBytes writes out; the levels list just keeps the struct
    // consistent.
    texture.textures = {levels};
    texture.levels = levels;
    image.put(keyOf(kTxtr, texture.name), textureBytes(texture));
}

inline Group box(const std::string& groupName, const std::string& materialName, float size = 1.0f) {
    Group g;
    g.name = groupName;
    g.material = materialName;
    // Six corners that form two squares, not a closed box: 0 to 3 lie flat at z = 0, while 4 and 5
    // stand above 0 and 1 at z = size.
    g.positions = {0, 0, 0, size, 0, 0, size, size, 0, 0, size, 0, 0, 0, size, size, 0, size};
    g.normals.assign(18, 0.0f);
    // Every third float from index 2 is a z, so all six normals point up, those of the upright
    // square included.
    for (std::size_t i = 2; i < 18; i += 3) g.normals[i] = 1;
    g.uvs = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0};
    // The first two triangles are the flat square. The last two are the upright one at y = 0,
    // which shares the edge from 0 to 1.
    g.indices = {0, 1, 2, 0, 2, 3, 0, 1, 5, 0, 5, 4};
    return g;
}

// A whole model with lights: node tree with its lights, shape, geometry node and geometry.
inline void putLitModel(ts2::dbpf::PackageImage& image, const std::string& model, const std::vector<Group>& groups,
                        const std::vector<ModelLight>& lights) {
    // The node tree is built before this put happens, and building it already stores the light
    // resources in the same image.
    image.put(keyOf(kCres, model + "_cres"), litResourceNode(image, model, lights));
    image.put(keyOf(kShpe, model + "_shpe"), shape(model, groups));
    image.put(keyOf(kGmnd, model + "_gmnd"), geometryNode(model));
    image.put(keyOf(kGmdc, model + "_gmdc"), geometry(model, groups, true));
}

// A whole model: node tree, shape, geometry node and geometry.
inline void putModel(ts2::dbpf::PackageImage& image, const std::string& model, const std::vector<Group>& groups,
                     const std::string& transformName = "", std::array<float, 3> offset = {0, 0, 0},
                     bool withBounds = true) {
    // The cycle flag is left at its default here, so a test that wants a cyclic tree has to call
    // resourceNode itself and store the result.
    image.put(keyOf(kCres, model + "_cres"), resourceNode(model, transformName, offset));
    image.put(keyOf(kShpe, model + "_shpe"), shape(model, groups));
    image.put(keyOf(kGmnd, model + "_gmnd"), geometryNode(model));
    image.put(keyOf(kGmdc, model + "_gmdc"), geometry(model, groups, withBounds));
}

inline void writeImage(const std::filesystem::path& path, const ts2::dbpf::PackageImage& image) {
    // The folders must exist before the file can be written, and folders that are already there
    // are no error.
    std::filesystem::create_directories(path.parent_path());
    const auto bytes = image.toBytes();
    ts2::test::writeFile(path, bytes);
}

// A cube texture of six one-colour faces, every level inline.
inline void putCube(ts2::dbpf::PackageImage& image, const std::string& name) {
    sg::ImageData texture;
    texture.version = 9;
    texture.name = name + "_txtr";
    texture.width = texture.height = 4;
    texture.format = 8;
    std::vector<sg::TextureLevel> levels;
    for (std::uint32_t s = 1; s <= 4; s *= 2) {
        // Four bytes per pixel, each 200, so the alpha is 200 as well as the colour.
        const std::vector<std::uint8_t> rgba(std::size_t(s) * s * 4, 200);
        sg::TextureLevel level;
        level.bytes = sg::compressDxt5(std::span<const std::uint8_t>(rgba), s, s);
        levels.push_back(std::move(level));
    }
    // Six copies of the same three levels, one per face. The number of textures is what tells a
    // cube from the flat texture of putTexture.
    texture.textures.assign(6, levels);
    texture.levels = levels;
    image.put(keyOf(kTxtr, texture.name), textureBytes(texture));
}

// A character package whose first object definition names the GUID.
inline void writeCharacter(const std::filesystem::path& path, std::uint32_t guid) {
    std::vector<std::byte> bytes(64, std::byte{0});
    for (std::size_t i = 0; i < 20; ++i) {
        // Words 14 and 15 after the 64-byte lead hold the low and high halves of the GUID, low
        // byte first. 0x12345678 becomes 78 56 34 12 at byte offset 92, and everything else stays
        // zero.
        const std::uint16_t word = i == 14 ? std::uint16_t(guid & 0xFFFF) : i == 15 ? std::uint16_t(guid >> 16) : 0;
        bytes.push_back(std::byte(word & 0xFF));
        bytes.push_back(std::byte(word >> 8));
    }
    ts2::dbpf::PackageImage image;
    image.put({0x4F424A44, 0xFFFFFFFF, 0x41A7, 0}, bytes);
    writeImage(path, image);
}

// The base game's folders: Res/Objects/objects.package and Res/Sims3D/<name>.package.
struct FixtureInstall {
    ts2::test::TempFolder folder;
    std::filesystem::path install() const { return folder.path() / "install"; }
    std::filesystem::path res() const { return install() / "The Sims 2" / "TSData" / "Res"; }
    // Both packages are written even when no objects are given, so the install has an objects
    // package in each case, if need be one made from an empty image.
    void write(const ts2::dbpf::PackageImage& models, const ts2::dbpf::PackageImage& objects = {}) {
        writeImage(res() / "Objects" / "objects.package", objects);
        writeImage(res() / "Sims3D" / "Models.package", models);
    }
};

} // namespace scenetest
