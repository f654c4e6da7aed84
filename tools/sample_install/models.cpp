// The model of the sample floor lamp, in a package of the base game's Sims3D folder where
// models are looked up by name: its resource node places a shape and a spot light; the shape
// draws the geometry of its geometry node with one material; the material names a DXT5
// texture whose largest level is a resource of its own; a name map lists the material.
// The lot's floor lamp names this model, so the lot lighting finds its light.
//
// Resource nodes, shapes, geometry nodes, geometry and materials go through the
// scenegraph record writer; textures, their large levels, lights and name maps have no
// writer of their own and are laid out here as their readers read them.

#include "sample_install.hpp"

#include "models.hpp"

#include "formats/byte_append.hpp"
#include "formats/dxt5.hpp"
#include "formats/record_writer.hpp"
#include "formats/scenegraph_record.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace sample {

namespace sg = ts2::scenegraph;

namespace {

constexpr std::uint32_t kVersionedMark = 0xFFFF0001;
constexpr std::uint32_t kShapeRefNodeId = 0x65245517;
constexpr std::uint32_t kLightRefNodeId = 0x253D2018;
constexpr std::uint32_t kNameMapType = sg::kNameMapType;

void appendText(std::vector<std::byte>& out, std::string_view text) {
    ts2::appendVarLength(out, text.size());
    ts2::appendBytes(out, text);
}

void appendBlock(std::vector<std::byte>& out, std::string_view className, std::uint32_t id, std::uint32_t version) {
    appendText(out, className);
    ts2::appendU32(out, id);
    ts2::appendU32(out, version);
}

// A versioned header with no links and one block.
void appendSingleBlockHeader(std::vector<std::byte>& out, std::uint32_t blockId) {
    ts2::appendU32(out, kVersionedMark);
    ts2::appendU32(out, 0);
    ts2::appendU32(out, 1);
    ts2::appendU32(out, blockId);
}

std::uint32_t count32(std::size_t n) {
    if (n > 0xFFFFFFFFu) throw std::runtime_error("sample models: a list too long to write");
    return static_cast<std::uint32_t>(n);
}

} // namespace

std::uint32_t lightTypeOf(std::string_view lightClass) {
    if (lightClass == "cAmbientLight") return 0xC9C81B9B;
    if (lightClass == "cDirectionalLight") return 0xC9C81BA3;
    if (lightClass == "cPointLight") return kPointLightType;
    if (lightClass == "cSpotLight") return kSpotLightType;
    throw std::runtime_error(fmt::format("sample models: no light of class {}", lightClass));
}

ts2::dbpf::ResourceKey modelKey(std::uint32_t type, std::string_view name) {
    const auto [instance, high] = ts2::dbpf::instancePairOfName(name);
    return {type, kModelGroup, instance, high};
}

std::vector<std::byte> imageDataBytes(const sg::ImageData& image) {
    if (image.version != 9) throw std::runtime_error("sample models: textures are laid out at version 9 only");
    std::vector<std::byte> out;
    appendSingleBlockHeader(out, kTextureType);
    appendBlock(out, "cImageData", kTextureType, 9);
    appendBlock(out, "cSGResource", 0, 2);
    appendText(out, image.name);
    ts2::appendU32(out, image.width);
    ts2::appendU32(out, image.height);
    ts2::appendU32(out, image.format);
    // Values the readers pass over are written as 0.
    ts2::appendU32(out, image.textures.empty() ? 0 : count32(image.textures.front().size()));
    ts2::appendU32(out, 0);
    ts2::appendU32(out, count32(image.textures.size()));
    ts2::appendU32(out, 0);
    appendText(out, "");
    for (const auto& levels : image.textures) {
        ts2::appendU32(out, count32(levels.size()));
        for (const auto& level : levels) {
            if (level.lifoName.empty()) {
                ts2::appendU8(out, 0);
                ts2::appendU32(out, count32(level.bytes.size()));
                ts2::appendBytes(out, level.bytes);
            } else {
                if (!level.bytes.empty())
                    throw std::runtime_error("sample models: a texture level both inline and named");
                ts2::appendU8(out, 1);
                appendText(out, level.lifoName);
            }
        }
        ts2::appendU32(out, 0);
        ts2::appendU32(out, image.trailingValue.value_or(0));
    }
    return out;
}

std::vector<std::byte> levelInfoBytes(std::string_view name, const sg::LevelInfo& level) {
    std::vector<std::byte> out;
    appendSingleBlockHeader(out, kLevelInfoType);
    appendBlock(out, "cLevelInfo", kLevelInfoType, 4);
    appendBlock(out, "cSGResource", 0, 2);
    appendText(out, name);
    ts2::appendU32(out, level.width);
    ts2::appendU32(out, level.height);
    ts2::appendU32(out, 0);
    ts2::appendU32(out, count32(level.bytes.size()));
    ts2::appendBytes(out, level.bytes);
    return out;
}

std::vector<std::byte> lightBytes(const sg::Light& light) {
    const std::uint32_t type = lightTypeOf(light.lightClass);
    const bool spot = light.lightClass == "cSpotLight";
    const bool point = spot || light.lightClass == "cPointLight";
    const std::string name = light.tag + "_lght";
    std::vector<std::byte> out;
    appendSingleBlockHeader(out, type);
    appendBlock(out, light.lightClass, type, 1);
    appendBlock(out, "cStandardLightBase", 0, 1);
    appendBlock(out, "cSGResource", 0, 2);
    appendText(out, name);
    appendBlock(out, "cLightT", 0, 1);
    appendBlock(out, "cSGResource", 0, 2);
    appendText(out, name);
    appendBlock(out, "cReferentNode", 0, 1);
    appendBlock(out, "cObjectGraphNode", 0, 4);
    ts2::appendU32(out, 0); // no references
    ts2::appendU8(out, 0);
    appendText(out, light.tag);
    ts2::appendF32(out, light.intensity);
    ts2::appendU32(out, light.value2);
    for (float c : light.color) ts2::appendF32(out, c);
    if (point) ts2::appendF32(out, light.falloffRate);
    if (spot) {
        ts2::appendF32(out, light.coneAngle);
        ts2::appendF32(out, light.conePenumbra);
    }
    if (point) ts2::appendU32(out, light.pointValue2);
    return out;
}

std::vector<std::byte> nameMapBytes(const std::vector<sg::NameMapEntry>& entries) {
    std::vector<std::byte> out;
    ts2::appendU32(out, count32(entries.size()));
    for (const auto& e : entries) {
        ts2::appendU32(out, e.group);
        ts2::appendU32(out, e.instance);
        ts2::appendCountedText(out, e.name, "sample models: a name too long to write");
    }
    return out;
}

namespace {

// The model's names. The lot's floor lamp names the model "SampleFloorLamp"; names are
// found lowered, so the resources carry the lowered name.
constexpr std::string_view kModel = "samplefloorlamp";
constexpr std::string_view kMaterial = "samplefloorlamp_shade"; // also the texture's name
constexpr std::string_view kLightTag = "samplefloorlamp_light";
constexpr std::uint32_t kTextureSide = 32;

std::string named(std::string_view base, std::string_view ending) { return std::string(base) + std::string(ending); }

std::uint32_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }

sg::BlockHeader header(std::string className, std::uint32_t version, std::uint32_t id = 0) {
    return {std::move(className), id, version};
}

sg::ObjectGraphPart graphPart(std::string tag) { return {header("cObjectGraphNode", 4), {}, std::move(tag)}; }

sg::CompositionPart compositionPart(std::string tag, std::vector<std::uint32_t> children) {
    sg::CompositionPart c{header("cCompositionTreeNode", 11), graphPart(std::move(tag)), {}};
    for (auto i : children) c.children.push_back({1, 0, i});
    return c;
}

sg::ResourcePart resourcePart(std::string name) { return {header("cSGResource", 2), std::move(name)}; }

sg::TransformNodeBlock transformPart(std::string tag, std::array<float, 3> translation) {
    sg::TransformNodeBlock t;
    t.header = header("cTransformNode", 7, 0x65246462);
    t.composition = compositionPart(std::move(tag), {});
    for (std::size_t i = 0; i < 3; ++i) t.translation[i] = fbits(translation[i]);
    t.rotation = {fbits(0), fbits(0), fbits(0), fbits(1)};
    t.u32Value = 0xFFFFFFFF; // no bone
    return t;
}

sg::RenderablePart renderablePart(std::string className, std::uint32_t version, std::uint32_t id, std::string tag,
                                  std::array<float, 3> translation) {
    sg::RenderablePart p;
    p.header = header(std::move(className), version, id);
    p.renderable = header("cRenderableNode", 5);
    p.bounded = header("cBoundedNode", 5);
    p.transform = transformPart(std::move(tag), translation);
    return p;
}

sg::Record recordOf(std::vector<sg::Link> links, std::uint32_t blockType, sg::RecordBlock block) {
    sg::Record r;
    r.versioned = true;
    r.links = std::move(links);
    r.blockTypes = {blockType};
    r.blocks = {std::move(block)};
    return r;
}

// The root places the lamp's shape and, at the height of the bulb, its light: a spot that shines
// up at the ceiling.
sg::Record resourceNode() {
    sg::Record r;
    r.versioned = true;
    r.links = {modelKey(kShapeType, named(kModel, "_shpe")), modelKey(kSpotLightType, named(kLightTag, "_lght"))};

    sg::ResourceNodeBlock root;
    root.header = header("cResourceNode", 7, kResourceNodeType);
    root.hasResource = 1;
    root.resource = resourcePart(named(kModel, "_cres"));
    root.composition = compositionPart("", {1, 2});
    root.u8Value = 1;

    sg::ShapeRefBlock shape;
    shape.renderable = renderablePart("cShapeRefNode", 21, kShapeRefNodeId, std::string(kModel), {0, 0, 0});
    shape.shapeRefs = {{0, 0, 0}}; // link 0, the shape
    shape.u32Value = 0xFFFFFFFF;

    sg::LightRefBlock light;
    light.renderable = renderablePart("cLightRefNode", 10, kLightRefNodeId, std::string(kLightTag), {0, 0, 1.4f});
    light.u32Value = 1; // link 1, the light

    r.blockTypes = {kResourceNodeType, kShapeRefNodeId, kLightRefNodeId};
    r.blocks = {root, shape, light};
    return r;
}

sg::Record shape() {
    sg::ShapeBlock b;
    b.header = header("cShape", 8, kShapeType);
    b.resource = resourcePart(named(kModel, "_shpe"));
    b.referent = header("cReferentNode", 1);
    b.graph = graphPart("");
    b.values = {0};
    b.items = {{0, 0, "", 0, 0}}; // full detail: the geometry node of link 0
    b.parts = {{"lamp", std::string(kMaterial), 0, {}, 0}};
    return recordOf({modelKey(kGeometryNodeType, named(kModel, "_gmnd"))}, kShapeType, b);
}

sg::Record geometryNode() {
    sg::GeometryNodeBlock b;
    b.header = header("cGeometryNode", 12, kGeometryNodeType);
    b.graph = graphPart(std::string(kModel));
    b.resource = resourcePart(named(kModel, "_gmnd"));
    return recordOf({modelKey(kGeometryDataType, named(kModel, "_gmdc"))}, kGeometryNodeType, b);
}

// The lamp, z up: a thin square pole and a square shade that narrows upward, four sides
// each, open at top and bottom. The shade takes the top three quarters of the texture,
// the pole its bottom stripe.
struct Vertices {
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint16_t> corners;
};

void addSides(Vertices& v, float bottomHalf, float topHalf, float bottom, float top, float v0, float v1) {
    for (int side = 0; side < 4; ++side) {
        const float angle = static_cast<float>(side) * 1.5707964f;
        const float ox = std::cos(angle), oy = std::sin(angle); // outward
        const float rx = -oy, ry = ox;                          // to the right, seen from outside
        float nx = ox * (top - bottom), ny = oy * (top - bottom), nz = bottomHalf - topHalf;
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        nx /= length, ny /= length, nz /= length;
        const auto first = static_cast<std::uint16_t>(v.positions.size() / 3);
        const std::array<std::array<float, 5>, 4> corners = {{
            {bottomHalf, -1, bottom, 0, v1}, // bottom left
            {bottomHalf, 1, bottom, 1, v1},  // bottom right
            {topHalf, 1, top, 1, v0},        // top right
            {topHalf, -1, top, 0, v0},       // top left
        }};
        for (const auto& [half, across, z, u, vv] : corners) {
            v.positions.insert(v.positions.end(), {ox * half + rx * half * across, oy * half + ry * half * across, z});
            v.normals.insert(v.normals.end(), {nx, ny, nz});
            v.uvs.insert(v.uvs.end(), {u, vv});
        }
        for (int k : {0, 1, 2, 0, 2, 3}) v.corners.push_back(static_cast<std::uint16_t>(first + k));
    }
}

std::vector<std::byte> floatBytes(const std::vector<float>& values) {
    std::vector<std::byte> out;
    for (float f : values) ts2::appendF32(out, f);
    return out;
}

sg::RecordElement element(std::uint32_t identity, std::uint32_t format, std::uint32_t vertices,
                          const std::vector<float>& values) {
    sg::RecordElement e;
    e.words = {vertices, identity, 0, format, 0};
    e.data = floatBytes(values);
    return e;
}

sg::Record geometry() {
    Vertices v;
    addSides(v, 0.03f, 0.03f, 0.0f, 1.25f, 0.78f, 1.0f); // pole
    addSides(v, 0.25f, 0.15f, 1.2f, 1.6f, 0.0f, 0.75f);  // shade
    const auto n = static_cast<std::uint32_t>(v.positions.size() / 3);

    sg::GeometryDataBlock b;
    b.header = header("cGeometryDataContainer", 4, kGeometryDataType);
    b.resource = resourcePart(named(kModel, "_gmdc"));
    b.elements = {element(sg::kPositionElement, 2, n, v.positions), element(sg::kNormalElement, 2, n, v.normals),
                  element(sg::kUvElement, 1, n, v.uvs)};
    sg::RecordLinkage linkage;
    linkage.elementIndices = {0, 1, 2};
    linkage.u32Value1 = n;
    linkage.u32Value2 = n;
    b.linkages = {linkage};
    sg::RecordGroup group;
    group.kind = 2; // a triangle list
    group.linkage = 0;
    group.name = "lamp";
    group.indices = v.corners;
    group.u32Value = 0xFFFFFFFF;
    b.groups = {group};

    // The bounding box for picking: eight corners, two triangles a face.
    for (float z : {0.0f, 1.6f})
        for (float y : {-0.25f, 0.25f})
            for (float x : {-0.25f, 0.25f}) b.boundingMesh.points.insert(b.boundingMesh.points.end(), {x, y, z});
    b.boundingMesh.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                              2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return recordOf({}, kGeometryDataType, b);
}

sg::Record material() {
    sg::MaterialBlock b;
    b.header = header("cMaterialDefinition", 11, kMaterialType);
    b.resource = resourcePart(named(kMaterial, "_txmt"));
    b.description = std::string(kMaterial);
    b.materialType = "StandardMaterial";
    b.properties = {{"stdMatBaseTextureEnabled", "true"}, {"stdMatBaseTextureName", std::string(kMaterial)},
                    {"stdMatCullMode", "none"}, // the inside of the shade shows too
                    {"stdMatDiffCoef", "1,1,1"},          {"stdMatLayer", "0"},
                    {"stdMatSpecCoef", "0.1,0.1,0.1"},    {"stdMatSpecPower", "2"}};
    b.textureNames = {std::string(kMaterial)};
    return recordOf({}, kMaterialType, b);
}

// Cream pleated fabric with a gold trim above, dark bronze below.
std::vector<std::uint8_t> lampTexture() {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(kTextureSide * kTextureSide * 4);
    for (std::uint32_t y = 0; y < kTextureSide; ++y) {
        for (std::uint32_t x = 0; x < kTextureSide; ++x) {
            std::array<int, 3> c;
            if (y >= 24) c = {x % 8 == 3 ? 120 : 72, x % 8 == 3 ? 96 : 56, 40};
            else if (y >= 20) c = {196, 160, 72};
            else c = {x % 4 == 0 ? 214 : 240, x % 4 == 0 ? 194 : 222, x % 4 == 0 ? 148 : 176};
            rgba.insert(rgba.end(), {std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2]), 255});
        }
    }
    return rgba;
}

// Each level is the one before averaged over two by two pixels, down to one pixel.
std::vector<std::vector<std::uint8_t>> levelsOf(std::vector<std::uint8_t> top, std::uint32_t side) {
    std::vector<std::vector<std::uint8_t>> levels{std::move(top)};
    for (; side > 1; side /= 2) {
        const auto& big = levels.back();
        const std::uint32_t half = side / 2;
        std::vector<std::uint8_t> small(std::size_t(half) * half * 4);
        for (std::uint32_t y = 0; y < half; ++y)
            for (std::uint32_t x = 0; x < half; ++x)
                for (std::uint32_t c = 0; c < 4; ++c) {
                    unsigned sum = 0;
                    for (std::uint32_t dy = 0; dy < 2; ++dy)
                        for (std::uint32_t dx = 0; dx < 2; ++dx) sum += big[((2 * y + dy) * side + 2 * x + dx) * 4 + c];
                    small[(y * half + x) * 4 + c] = static_cast<std::uint8_t>((sum + 2) / 4);
                }
        levels.push_back(std::move(small));
    }
    return levels;
}

} // namespace

void writeObjectModels(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    const auto put = [&](std::uint32_t type, std::string_view name, std::vector<std::byte> bytes) {
        image.put(modelKey(type, name), std::move(bytes));
    };
    put(kResourceNodeType, named(kModel, "_cres"), sg::writeRecord(resourceNode()));
    put(kShapeType, named(kModel, "_shpe"), sg::writeRecord(shape()));
    put(kGeometryNodeType, named(kModel, "_gmnd"), sg::writeRecord(geometryNode()));
    put(kGeometryDataType, named(kModel, "_gmdc"), sg::writeRecord(geometry()));
    put(kMaterialType, named(kMaterial, "_txmt"), sg::writeRecord(material()));

    // DXT5 levels smallest first; the largest is kept in a level resource of its own.
    const auto pictures = levelsOf(lampTexture(), kTextureSide);
    sg::ImageData texture;
    texture.version = 9;
    texture.name = named(kMaterial, "_txtr");
    texture.width = texture.height = kTextureSide;
    texture.format = 8;
    texture.trailingValue = fbits(1.0f);
    std::vector<sg::TextureLevel> levels;
    std::uint32_t side = 1;
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it, side *= 2) {
        auto blocks = ts2::scenegraph::compressDxt5(std::span<const std::uint8_t>(*it), side, side);
        if (blocks.empty()) throw std::runtime_error("sample models: a texture level did not compress");
        sg::TextureLevel level;
        if (side == kTextureSide) {
            level.lifoName = named(kMaterial, fmt::format("_{}x{}_lifo", side, side));
            put(kLevelInfoType, level.lifoName, levelInfoBytes(level.lifoName, {side, side, std::move(blocks)}));
        } else {
            level.bytes = std::move(blocks);
        }
        levels.push_back(std::move(level));
    }
    texture.textures = {levels};
    texture.levels = std::move(levels);
    put(kTextureType, texture.name, imageDataBytes(texture));

    sg::Light light;
    light.lightClass = "cSpotLight";
    light.tag = std::string(kLightTag);
    light.intensity = 1.2f;
    light.color = {1.0f, 0.86f, 0.62f};
    light.falloffRate = 2.5f;
    light.coneAngle = 0.9f; // radians, as the light resources keep them
    light.conePenumbra = 0.3f;
    put(kSpotLightType, named(kLightTag, "_lght"), lightBytes(light));

    // The asset loader learns the names of the material definitions from the map of the
    // material type.
    const auto materialKey = modelKey(kMaterialType, named(kMaterial, "_txmt"));
    image.put({kNameMapType, kMaterialType, kMaterialType, 0},
              nameMapBytes({{materialKey.group, materialKey.instance, named(kMaterial, "_txmt")}}));

    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "Objects01.package", image);
}

} // namespace sample
