// The Sims' bodies: the base game's Skins.package with its tones, an adult's parts (hair; the skin
// and face of category 128; the everyday body; the top, bottom and shadowed body of category 4;
// the default skin of tone 00000002), the baby set and the overlay descriptions of the couple's
// faces; the parts' models, SimSkin materials and textures (in flat hues, the skin's found nowhere
// else on the lots, the clothing clear at the arms and lower legs) skinned on the sample skeleton's
// root bone; a
// stuff-pack hair; a bin package of both entry forms; entry 37 of the adults' animation list; and
// the couple's own face model, slots and slot names. The couple's looks name these parts, in the
// formal category one that no package holds.

#include "sample_install.hpp"

#include "models.hpp"

#include "formats/byte_append.hpp"
#include "formats/dxt5.hpp"
#include "formats/package_append.hpp"
#include "formats/property_set.hpp"
#include "formats/record_writer.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "formats/scenegraph_record.hpp"
#include "formats/slot.hpp"
#include "formats/text_list.hpp"
#include "sim/save/character_look.hpp"
#include "sim/save/newborn_save.hpp"

#include <array>
#include <bit>
#include <functional>
#include <string>
#include <utility>

namespace sample {

namespace {

namespace sg = ts2::scenegraph;
namespace ps = ts2::propertyset;
using Bytes = std::vector<std::byte>;
using Key = ts2::dbpf::ResourceKey;

constexpr std::uint32_t kPartSetType = 0xEBCF3E27;
constexpr std::uint32_t kSkinToneType = 0x4C158081;
constexpr std::uint32_t kHairToneType = 0x8C1580B5;
constexpr std::uint32_t kTextureOverlaySetType = 0x2C1FD8A1;
constexpr std::uint32_t kReferences = 0xAC506764;
constexpr std::uint32_t kTransformId = 0x65246462;
constexpr std::uint32_t kShapeRefId = 0x65245517;
constexpr std::uint32_t kBin = 0x6C4F359D;
constexpr std::uint32_t kBinEntry = 0x0C560F39;
constexpr std::uint32_t kTextList = 0x53545223;
constexpr std::uint32_t kSlotType = 0x534C4F54;
constexpr std::uint32_t kLocal = 0xFFFFFFFF;
// Every body part is skinned wholly on the sample skeleton's root bone, which stands this high at
// rest; its inverse bind puts the parts back where they are modelled.
constexpr const char* kRootJoint = "root_trans";
constexpr float kRootHeight = 1.0f;

std::uint32_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }
sg::BlockHeader header(std::string name, std::uint32_t version, std::uint32_t id = 0) {
    return {std::move(name), id, version};
}
sg::ObjectGraphPart graphPart(std::string tag) { return {header("cObjectGraphNode", 4), {}, std::move(tag)}; }
sg::ResourcePart resourcePart(std::string name) { return {header("cSGResource", 2), std::move(name)}; }

Key named(std::uint32_t type, std::string_view name, std::uint32_t group) {
    const auto [instance, high] = ts2::dbpf::instancePairOfName(name);
    return {type, group, instance, high};
}

sg::Record recordOf(std::vector<sg::Link> links, std::uint32_t type, sg::RecordBlock block) {
    sg::Record r;
    r.versioned = true;
    r.links = std::move(links);
    r.blockTypes = {type};
    r.blocks = {std::move(block)};
    return r;
}

sg::TransformNodeBlock transformBlock(std::string tag, std::uint32_t bone, float height = 0) {
    sg::TransformNodeBlock b;
    b.header = header("cTransformNode", 7, kTransformId);
    b.composition = {header("cCompositionTreeNode", 11), graphPart(std::move(tag)), {}};
    b.translation = {fbits(0), fbits(0), fbits(height)};
    b.rotation = {fbits(0), fbits(0), fbits(0), fbits(1)};
    b.u32Value = bone;
    return b;
}

// The model's root, the root bone (bone 0) and its shape reference node.
Bytes resourceNode(const std::string& model, std::uint32_t group) {
    sg::Record r;
    r.versioned = true;
    r.links = {named(kShapeType, model + "_shpe", group)};
    sg::ResourceNodeBlock root;
    root.header = header("cResourceNode", 7, kResourceNodeType);
    root.hasResource = 1;
    root.resource = resourcePart(model + "_cres");
    root.composition = {header("cCompositionTreeNode", 11), graphPart(""), {{1, 0, 1}, {1, 0, 2}}};
    root.u8Value = 1;
    sg::ShapeRefBlock shape;
    shape.renderable.header = header("cShapeRefNode", 21, kShapeRefId);
    shape.renderable.renderable = header("cRenderableNode", 5);
    shape.renderable.bounded = header("cBoundedNode", 5);
    shape.renderable.transform = transformBlock(model, 0xFFFFFFFF);
    shape.shapeRefs = {{0, 0, 0}};
    shape.u32Value = 0xFFFFFFFF;
    r.blockTypes = {kResourceNodeType, kTransformId, kShapeRefId};
    r.blocks = {root, transformBlock(kRootJoint, 0, kRootHeight), shape};
    return sg::writeRecord(r);
}

Bytes shapeBytes(const std::string& model, const std::vector<std::pair<std::string, std::string>>& groups,
                 std::uint32_t group) {
    sg::ShapeBlock b;
    b.header = header("cShape", 8, kShapeType);
    b.resource = resourcePart(model + "_shpe");
    b.referent = header("cReferentNode", 1);
    b.graph = graphPart("");
    b.values = {0};
    b.items = {{0, 0, "", 0, 0}};
    for (const auto& [subset, material] : groups) b.parts.push_back({subset, material, 0, {}, 0});
    return sg::writeRecord(recordOf({named(kGeometryNodeType, model + "_gmnd", group)}, kShapeType, b));
}

Bytes geometryNodeBytes(const std::string& model, std::uint32_t group) {
    sg::GeometryNodeBlock b;
    b.header = header("cGeometryNode", 12, kGeometryNodeType);
    b.graph = graphPart(model);
    b.resource = resourcePart(model + "_gmnd");
    return sg::writeRecord(recordOf({named(kGeometryDataType, model + "_gmdc", group)}, kGeometryNodeType, b));
}

using Corner = std::array<float, 3>;
struct Box {
    Corner low, high;
};
// One subset of a body model: boxes whose faces take texture coordinates in the rectangle
// u0..u1, v0..v1 of the subset's texture.
struct BoxSubset {
    std::string name;
    std::vector<Box> boxes;
    std::array<float, 4> uv{0, 0, 1, 1};
};

sg::RecordElement element(std::uint32_t identity, std::uint32_t format, std::uint32_t vertices, Bytes data) {
    sg::RecordElement e;
    e.words = {vertices, identity, 0, format, 0};
    e.data = std::move(data);
    return e;
}

// The vertices and triangles of one subset, every vertex weighing fully on joint 0, the root bone.
struct SubsetVertices {
    Bytes positions, normals, uvs, indices, weights;
    std::vector<std::uint16_t> triangles;
    std::uint16_t n = 0;

    void add(const Corner& p, const Corner& normal, float u, float v) {
        for (const float f : p) ts2::appendF32(positions, f);
        for (const float f : normal) ts2::appendF32(normals, f);
        ts2::appendF32(uvs, u);
        ts2::appendF32(uvs, v);
        for (const std::uint8_t bone : {0, 255, 255, 255}) ts2::appendU8(indices, bone);
        ts2::appendF32(weights, 1.0f);
        ++n;
    }
};

Bytes subsetGeometry(const std::string& model, std::vector<std::pair<std::string, SubsetVertices>> subsets) {
    sg::GeometryDataBlock b;
    b.header = header("cGeometryDataContainer", 4, kGeometryDataType);
    b.resource = resourcePart(model + "_gmdc");
    for (auto& [name, v] : subsets) {
        const auto first = static_cast<std::uint16_t>(b.elements.size());
        b.elements.push_back(element(sg::kPositionElement, 2, v.n, std::move(v.positions)));
        b.elements.push_back(element(sg::kNormalElement, 2, v.n, std::move(v.normals)));
        b.elements.push_back(element(sg::kUvElement, 1, v.n, std::move(v.uvs)));
        b.elements.push_back(element(0xFBD70111, 4, v.n, std::move(v.indices)));
        b.elements.push_back(element(0x3BD70105, 0, v.n, std::move(v.weights)));
        sg::RecordLinkage linkage;
        for (std::uint16_t i = 0; i < 5; ++i) linkage.elementIndices.push_back(static_cast<std::uint16_t>(first + i));
        linkage.u32Value1 = linkage.u32Value2 = v.n;
        sg::RecordGroup group;
        group.kind = 2;
        group.linkage = static_cast<std::uint32_t>(b.linkages.size());
        group.name = name;
        group.indices = std::move(v.triangles);
        group.u32Value = 0xFFFFFFFF;
        group.moreIndices = {0};
        b.linkages.push_back(std::move(linkage));
        b.groups.push_back(std::move(group));
    }
    b.transforms.push_back({fbits(0), fbits(0), fbits(0), fbits(1), fbits(0), fbits(0), fbits(-kRootHeight)});
    return sg::writeRecord(recordOf({}, kGeometryDataType, b));
}

Bytes boxGeometry(const std::string& model, const std::vector<BoxSubset>& subsets) {
    std::vector<std::pair<std::string, SubsetVertices>> out;
    for (const auto& subset : subsets) {
        SubsetVertices v;
        for (const auto& box : subset.boxes)
            for (int axis = 0; axis < 3; ++axis)
                for (int side = 0; side < 2; ++side) {
                    const int u = (axis + 1) % 3, w = (axis + 2) % 3;
                    const auto base = v.n;
                    for (int k = 0; k < 4; ++k) {
                        static constexpr int order[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                        const int a = order[side ? k : 3 - k][0], c = order[side ? k : 3 - k][1];
                        Corner p{};
                        p[axis] = side ? box.high[axis] : box.low[axis];
                        p[u] = a ? box.high[u] : box.low[u];
                        p[w] = c ? box.high[w] : box.low[w];
                        Corner normal{};
                        normal[axis] = side ? 1.0f : -1.0f;
                        v.add(p, normal, a ? subset.uv[2] : subset.uv[0], c ? subset.uv[3] : subset.uv[1]);
                    }
                    for (const int i : {0, 1, 2, 0, 2, 3}) v.triangles.push_back(static_cast<std::uint16_t>(base + i));
                }
        out.emplace_back(subset.name, std::move(v));
    }
    return subsetGeometry(model, std::move(out));
}

// A made face: a 4 x 4 grid of the faces' texture coordinates (u across, v up) just in front of
// the head's box, so that a face template moves its vertices where their coordinates match.
Bytes gridFaceGeometry(const std::string& model) {
    constexpr int kSide = 4;
    SubsetVertices v;
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            const float u = float(i) / float(kSide - 1), w = float(j) / float(kSide - 1);
            v.add({-0.14f + 0.28f * u, -0.145f, 1.45f + 0.29f * w}, {0, -1, 0}, u, w);
        }
    for (int j = 0; j + 1 < kSide; ++j)
        for (int i = 0; i + 1 < kSide; ++i) {
            const auto q = static_cast<std::uint16_t>(j * kSide + i);
            for (const int k : {0, 1, kSide + 1, 0, kSide + 1, kSide})
                v.triangles.push_back(static_cast<std::uint16_t>(q + k));
        }
    std::vector<std::pair<std::string, SubsetVertices>> subsets;
    subsets.emplace_back("face", std::move(v));
    return subsetGeometry(model, std::move(subsets));
}

// The sample beard: a patch of four vertices over the mouth, facing forward; its mask shape (with
// the faces' data) has the same vertices.
Bytes beardGeometry(const std::string& model) {
    SubsetVertices v;
    v.add({-0.05f, -0.07f, 1.36f}, {0, -1, 0}, 0, 0);
    v.add({0.05f, -0.07f, 1.36f}, {0, -1, 0}, 1, 0);
    v.add({0.05f, -0.07f, 1.42f}, {0, -1, 0}, 1, 1);
    v.add({-0.05f, -0.07f, 1.42f}, {0, -1, 0}, 0, 1);
    v.triangles = {0, 1, 2, 0, 2, 3};
    std::vector<std::pair<std::string, SubsetVertices>> subsets;
    subsets.emplace_back("face", std::move(v));
    return subsetGeometry(model, std::move(subsets));
}

void putBodyModel(ts2::dbpf::PackageImage& image, const std::string& model, const std::vector<BoxSubset>& subsets,
                  const std::vector<std::pair<std::string, std::string>>& materials, std::uint32_t group) {
    image.put(named(kResourceNodeType, model + "_cres", group), resourceNode(model, group));
    image.put(named(kShapeType, model + "_shpe", group), shapeBytes(model, materials, group));
    image.put(named(kGeometryNodeType, model + "_gmnd", group), geometryNodeBytes(model, group));
    image.put(named(kGeometryDataType, model + "_gmdc", group), boxGeometry(model, subsets));
}

using Rgba = std::array<std::uint8_t, 4>;

// A 16 x 16 texture (all levels inline, DXT5) whose left half has one colour and right half
// another; a flat texture gives both the same.
void putTwoToneTexture(ts2::dbpf::PackageImage& image, const std::string& name, Rgba left, Rgba right) {
    sg::ImageData texture;
    texture.version = 9;
    texture.name = name + "_txtr";
    texture.width = texture.height = 16;
    texture.format = 8;
    texture.trailingValue = fbits(4.0f);
    for (std::uint32_t side = 1; side <= 16; side *= 2) {
        std::vector<std::uint8_t> rgba;
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x) {
                const Rgba& c = side == 1 ? left : (x < side / 2 ? left : right);
                rgba.insert(rgba.end(), c.begin(), c.end());
            }
        sg::TextureLevel level;
        level.bytes = sg::compressDxt5(std::span<const std::uint8_t>(rgba), side, side);
        texture.levels.push_back(std::move(level));
    }
    texture.textures = {texture.levels};
    image.put(modelKey(kTextureType, texture.name), imageDataBytes(texture));
}

void putSimMaterial(ts2::dbpf::PackageImage& image, const std::string& name, const std::string& texture) {
    image.put(modelKey(kMaterialType, name + "_txmt"),
              materialDefinition(name, "SimSkin",
                                 {{"stdMatBaseTextureEnabled", "true"}, {"stdMatBaseTextureName", texture}}));
}

// The flat hues of the Sims. Each keeps one colour channel far above the others, so that coloured
// light changes its hue little; the skin's green is found nowhere else on the sample lots.
constexpr Rgba kTanSkin{10, 220, 30, 255};   // green, hue 126
constexpr Rgba kOliveSkin{10, 200, 40, 255}; // green, hue 129
constexpr Rgba kClothes{20, 30, 230, 255};   // blue, hue 237
constexpr Rgba kDress{240, 170, 0, 255};     // amber, hue 42: the wife's everyday outfit
constexpr Rgba kHair{255, 0, 0, 255};        // red, hue 0: shaded, still nothing like the roof
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kMakeup{230, 20, 230, 255}; // magenta, hue 300
constexpr Rgba kBeard{200, 100, 0, 255};   // orange, hue 30

// The body's clothed boxes (torso, upper legs) take the left half of the texture, the arms and
// lower legs the right half, which clothing leaves clear.
std::vector<BoxSubset> bodySubsets(const std::string& subset, bool upper, bool lower) {
    std::vector<Box> clothed, bare;
    if (upper) {
        clothed.push_back({{-0.22f, -0.27f, 0.75f}, {0.22f, 0.27f, 1.45f}});
        bare.push_back({{-0.16f, -0.40f, 0.70f}, {0.16f, -0.27f, 1.42f}});
        bare.push_back({{-0.16f, 0.27f, 0.70f}, {0.16f, 0.40f, 1.42f}});
    }
    if (lower) {
        clothed.push_back({{-0.2f, -0.25f, 0.48f}, {0.2f, 0.25f, 0.75f}});
        bare.push_back({{-0.18f, -0.25f, 0.0f}, {0.18f, -0.02f, 0.48f}});
        bare.push_back({{-0.18f, 0.02f, 0.0f}, {0.18f, 0.25f, 0.48f}});
    }
    return {{subset, clothed, {0.05f, 0.05f, 0.45f, 0.95f}}, {subset, bare, {0.55f, 0.05f, 0.95f, 0.95f}}};
}

const std::vector<BoxSubset> kHeadSubsets{{"face", {{{-0.14f, -0.14f, 1.45f}, {0.14f, 0.14f, 1.74f}}}}};
const std::vector<BoxSubset> kHairSubsets{{"hair", {{{-0.17f, -0.17f, 1.68f}, {0.17f, 0.17f, 1.86f}}}}};

// The models, materials and textures of the parts, in the base game's Sims3D folder.
void writeBodyModels(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    putBodyModel(image, "sampleHair", kHairSubsets, {{"hair", "samplehair_violet"}}, kModelGroup);
    putBodyModel(image, "sampleHead", kHeadSubsets, {{"face", "sampleskin_tan"}}, kModelGroup);
    putBodyModel(image, "sampleFace", {}, {{"face", "sampleskin_tan"}}, kModelGroup);
    image.setResource(named(kGeometryDataType, "sampleFace_gmdc", kModelGroup), gridFaceGeometry("sampleFace"));
    putBodyModel(image, "sample_beard", {}, {{"face", "sample_beard"}}, kModelGroup);
    putSimMaterial(image, "sample_beard", "sample_beard");
    image.setResource(named(kGeometryDataType, "sample_beard_gmdc", kModelGroup), beardGeometry("sample_beard"));
    putBodyModel(image, "sampleBody", bodySubsets("body", true, true), {{"body", "sampleclothes_everyday"}},
                 kModelGroup);
    putBodyModel(image, "sampleTop", bodySubsets("top", true, false), {{"top", "sampleclothes_top"}}, kModelGroup);
    putBodyModel(image, "sampleBottom", bodySubsets("bottom", false, true), {{"bottom", "sampleclothes_bottom"}},
                 kModelGroup);
    for (const auto& [material, left, right] :
         {std::tuple{"samplehair_violet", kHair, kHair}, std::tuple{"sampleskin_tan", kTanSkin, kTanSkin},
          std::tuple{"sampleskin_olive", kOliveSkin, kOliveSkin}, std::tuple{"sampleskin_default", kTanSkin, kTanSkin},
          std::tuple{"sampleclothes_everyday", kClothes, kClear}, std::tuple{"sampleclothes_top", kClothes, kClear},
          std::tuple{"sampleclothes_bottom", kClothes, kClear}, std::tuple{"sampleclothes_dress", kDress, kClear},
          // The shadowed body would show grey: it must never be worn.
          std::tuple{"sampleclothes_shadowed", Rgba{128, 128, 128, 255}, Rgba{128, 128, 128, 255}}}) {
        putTwoToneTexture(image, material, left, right);
        putSimMaterial(image, material, material);
    }
    // The base texture that the faces of made Sims compose their overlays on.
    putTwoToneTexture(image, "face_base", kTanSkin, kTanSkin);
    // The sample makeup covers the face's right half; the sample beard is its own colour.
    putTwoToneTexture(image, "sample_makeup", kClear, kMakeup);
    putTwoToneTexture(image, "sample_beard", kBeard, kBeard);
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "SampleSims.package", image);
}

ps::Entry number(std::string key, std::uint32_t value) { return numberEntry(ps::kAnyUint32, std::move(key), value); }

} // namespace

void putFlatSimMaterial(ts2::dbpf::PackageImage& image, const std::string& name, std::array<std::uint8_t, 4> colour) {
    putTwoToneTexture(image, name, colour, colour);
    putSimMaterial(image, name, name);
}

void putCharacterFaceModel(ts2::dbpf::PackageImage& image, const std::string& model, const std::string& material) {
    putBodyModel(image, model, kHeadSubsets, {{"face", material}}, kLocal);
}

void putPart(ts2::dbpf::PackageImage& image, const PartSet& p) {
    std::vector<Key> references{modelKey(kResourceNodeType, p.model + "_cres")};
    ps::PropertySet set;
    set.entries = {
        number("version", 6),           number("age", p.age),
        number("gender", p.gender),     number("species", 1),
        number("parts", p.parts),       number("outfit", p.parts),
        number("category", p.category), textEntry("name", p.name),
        number("resourcekeyidx", 0),    number("numoverrides", static_cast<std::uint32_t>(p.overrides.size()))};
    for (std::size_t i = 0; i < p.overrides.size(); ++i) {
        const std::string o = "override" + std::to_string(i);
        references.push_back(modelKey(kMaterialType, p.overrides[i].first + "_txmt"));
        set.entries.push_back(number(o + "resourcekeyidx", static_cast<std::uint32_t>(i + 1)));
        if (!p.overrides[i].second.empty()) set.entries.push_back(textEntry(o + "subset", p.overrides[i].second));
    }
    set.entries.insert(set.entries.end(), p.more.begin(), p.more.end());
    if (!p.baseFace.empty()) {
        set.entries.push_back(number("shapekeyidx", static_cast<std::uint32_t>(references.size())));
        references.push_back(modelKey(kShapeType, p.baseFace));
    }
    image.put({kPartSetType, kModelGroup, p.instance, 0}, ps::writeBinary(set));
    image.put({kReferences, kModelGroup, p.instance, 0}, ts2::sim::referenceListBytes(references));
}

namespace {

ps::Entry text(std::string key, std::string value) { return textEntry(std::move(key), std::move(value)); }

// The hair of the base game and of the stuff pack share a family: the pack's comes in tone 3.
constexpr std::string_view kHairFamily = "5a3e0001-0000-0000-0000-000000000001";
constexpr std::string_view kStubbleFamily = "5a3e0002-0000-0000-0000-000000000002";

const PartSet kHairPart{0x6101,
                        "sample hair",
                        0x18,
                        3,
                        1,
                        0x1FF,
                        "sampleHair",
                        {{"samplehair_violet", "hair"}},
                        {text("hairtone", "00000002-0000-0000-0000-000000000000"),
                         text("family", std::string(kHairFamily)), number("product", 1)}};

// The couple's parts by list key; the formal category's whole body is a part no package holds.
std::vector<std::pair<std::uint32_t, std::uint32_t>> coupleParts(bool husband) {
    // Each of the two wears an everyday body of a colour of its own, so that a picture tells them apart.
    return {{0x00010001, 0x6101},
            {0x00010002, 0x6105},
            {0x00010008, husband ? 0x6107u : 0x610Cu},
            {0x00020008, 0x61FF},
            {0x00040004, 0x6108},
            {0x00040008, 0x610A},
            {0x00040010, 0x6109},
            {0x00800001, 0x6102},
            {0x00800002, 0x6105},
            {0x00800008, husband ? 0x6103u : 0x6104u}};
}

void writeSkins(const SampleInstall& s) {
    ts2::dbpf::PackageImage skins;
    putPart(skins, kHairPart);
    const auto skinPart = [](std::uint32_t instance, std::string name, std::uint32_t parts, std::string model,
                             std::string material, std::string subset, std::string tone) {
        return PartSet{instance,
                       std::move(name),
                       0x18,
                       3,
                       parts,
                       128,
                       std::move(model),
                       {{std::move(material), std::move(subset)}},
                       {text("skintone", std::move(tone))}};
    };
    putPart(skins, {0x6102,
                    "sample skin hair",
                    0x18,
                    3,
                    1,
                    128,
                    "sampleHair",
                    {{"samplehair_violet", "hair"}},
                    {text("hairtone", "00000002-0000-0000-0000-000000000000")}});
    putPart(skins, skinPart(0x6103, "sample tan skin", 8, "sampleBody", "sampleskin_tan", "body", "SampleTan"));
    putPart(skins, skinPart(0x6104, "sample olive skin", 8, "sampleBody", "sampleskin_olive", "body", "SampleOlive"));
    auto face = skinPart(0x6105, "sample skin face", 2, "sampleHead", "sampleskin_tan", "face", "SampleTan");
    face.baseFace = "afface_untagged_shpe"; // of the Sims' faces
    putPart(skins, face);
    // A made man's face that a face template reshapes, worn by no one of the sample.
    auto madeFace = skinPart(0x610B, "sample made face", 2, "sampleFace", "sampleskin_tan", "face", "SampleTan");
    madeFace.age = 8;
    madeFace.gender = 2;
    madeFace.baseFace = "amface_untagged_shpe";
    putPart(skins, madeFace);
    putPart(skins, skinPart(0x6106, "sample default skin", 8, "sampleBody", "sampleskin_default", "body",
                            "00000002-0000-0000-0000-000000000000"));
    putPart(skins, {0x6107, "sample everyday body", 0x18, 3, 8, 1, "sampleBody", {{"sampleclothes_everyday", "body"}}});
    putPart(skins, {0x610C, "sample everyday dress", 0x18, 3, 8, 1, "sampleBody", {{"sampleclothes_dress", "body"}}});
    putPart(skins, {0x6108, "sample top", 0x18, 3, 4, 4, "sampleTop", {{"sampleclothes_top", "top"}}});
    putPart(skins, {0x6109, "sample bottom", 0x18, 3, 16, 4, "sampleBottom", {{"sampleclothes_bottom", "bottom"}}});
    putPart(skins, {0x610A, "sample shadowed body", 0x18, 3, 8, 4, "sampleBody", {{"sampleclothes_shadowed", "body"}}});

    // The baby set: a body of any tone, and per skin tone the hair, face and skin of category 128.
    std::uint32_t instance = 0x5B0;
    putPart(skins, {instance++,
                    "sample baby body",
                    0x20,
                    3,
                    8,
                    1,
                    "sampleBody",
                    {{"sampleclothes_everyday", "body"}},
                    {text("skintone", "00000000-0000-0000-0000-000000000000")}});
    for (const char* tone : {"SampleTan", "SampleOlive"})
        for (const auto& [parts, model, material, subset] : {std::tuple{1u, "sampleHair", "samplehair_violet", "hair"},
                                                             std::tuple{2u, "sampleHead", "sampleskin_tan", "face"},
                                                             std::tuple{8u, "sampleBody", "sampleskin_tan", "body"}})
            putPart(skins, {instance++,
                            "sample baby part",
                            0x20,
                            3,
                            parts,
                            128,
                            model,
                            {{material, subset}},
                            {text("skintone", tone)},
                            parts == 2 ? "bfface_untagged_shpe" : ""});
    ps::PropertySet brows;
    brows.entries = {number("age", 0x20), number("gender", 3), number("subtype", 1), number("layer", 2),
                     text("family", "sample-baby-brows")};
    skins.put({kTextureOverlaySetType, kModelGroup, instance++, 0}, ps::writeBinary(brows));

    // The couple's face overlays: their eyes and the stubble of the face material.
    for (const auto& [family, subtype, gender] :
         {std::tuple{"32dee745-b6ce-419f-9e86-ae93802d2682", 3u, 3u},
          std::tuple{"51c4a750-c9f4-4cfe-801c-898efc360cb7", 3u, 3u}, std::tuple{kStubbleFamily.data(), 0u, 2u}}) {
        ps::PropertySet overlay;
        overlay.entries = {number("age", 0x18), number("gender", gender), number("subtype", subtype),
                           number("category", 0), text("family", family)};
        skins.put({kTextureOverlaySetType, kModelGroup, instance++, 0}, ps::writeBinary(overlay));
    }

    // The tones: the wife's skin tone beside the husband's tan of the genetics catalog, and a hair
    // tone.
    ps::PropertySet olive;
    olive.entries = {text("family", "SampleOlive"), numberEntry(ps::kAnyFloat32, "genetic", 0x3F000000) /* 0.5 */,
                     number("age", 0x7F), number("gender", 3), number("species", 1)};
    skins.put({kSkinToneType, kModelGroup, 0x6002, 0}, ps::writeBinary(olive));
    ps::PropertySet hairTone;
    hairTone.entries = {text("family", "00000002-0000-0000-0000-000000000000"), number("age", 0x7F),
                        number("gender", 3), number("species", 1)};
    skins.put({kHairToneType, kModelGroup, 0x6004, 0}, ps::writeBinary(hairTone));
    writePackage(s.install / "TSData" / "Res" / "Catalog" / "Skins" / "Skins.package", skins);

    // The stuff pack's hair of the same family, in the pack's own Skins.package.
    ts2::dbpf::PackageImage pack;
    putPart(pack,
            {0x6201,
             "sample pack hair",
             0x18,
             3,
             1,
             0x1FF,
             "sampleHair",
             {{"samplehair_violet", "hair"}},
             {text("hairtone", "00000003-0000-0000-0000-000000000000"), text("family", std::string(kHairFamily))}});
    writePackage(s.install.parent_path() / "Stuff Pack 8" / "TSData" / "Res" / "Catalog" / "Skins" / "Skins.package",
                 pack);
}

// The clothing bin with the base game's hair in the index form and the pack's hair in the id form.
void writeBins(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    const Key bin{kBin, kModelGroup, 0x7001, 0};
    ps::PropertySet collection;
    collection.entries = {text("type", "clothing"), number("flags", 0), text("sortindex", "1")};
    image.put(bin, ps::writeBinary(collection));
    ps::PropertySet byIndex;
    byIndex.entries = {number("objectidx", 0), number("binidx", 1), text("sortindex", "2")};
    image.put({kBinEntry, kModelGroup, 0x7002, 0}, ps::writeBinary(byIndex));
    image.put({kReferences, kModelGroup, 0x7002, 0},
              ts2::sim::referenceListBytes({{kPartSetType, kModelGroup, 0x6101, 0}, bin}));
    ps::PropertySet byId;
    byId.entries = {number("objectrestypeid", kPartSetType),
                    number("objectgroupid", kModelGroup),
                    number("objectid", 0x6201),
                    number("binrestypeid", kBin),
                    number("bingroupid", kModelGroup),
                    number("binid", 0x7001),
                    text("sortindex", "-3")};
    image.put({kBinEntry, kModelGroup, 0x7003, 0}, ps::writeBinary(byId));
    writePackage(s.install / "TSData" / "Res" / "Catalog" / "Bins" / "sample_bins.package", image);
}

// Entry 37 of the adults' animation list names their base clip.
void writeAnimationList(const SampleInstall& s) {
    ts2::str::TextList list;
    list.name = "Adult animations";
    list.format = ts2::str::kFormatLanguages;
    for (int i = 0; i < 37; ++i) list.entries.push_back({1, "", ""});
    list.entries.push_back({1, "a-pose-neutral-stand", ""});
    std::vector<ts2::dbpf::PackageImage::Resource> resources;
    ts2::dbpf::PackageImage::Resource resource;
    resource.key = {kTextList, 0x7F05CC2C, 129, 0};
    resource.bytes = ts2::str::writeTextList(list);
    resource.uncompressedSize = static_cast<std::uint32_t>(resource.bytes.size());
    resources.push_back(std::move(resource));
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", resources);
}

// A SLOT resource of version 71 with its container slots.
Bytes slotBytes(const std::vector<ts2::slot::Entry>& entries) {
    Bytes out(64, std::byte{0});
    for (const std::uint32_t v : {kSlotType, 71u, 0u, static_cast<std::uint32_t>(entries.size())})
        ts2::appendU32(out, v);
    for (const auto& e : entries) {
        ts2::appendU16(out, e.kind);
        for (const float f : {e.x, e.y, e.z}) ts2::appendF32(out, f);
        for (const std::int32_t v : {e.int1, e.int2, e.int3}) ts2::appendU32(out, static_cast<std::uint32_t>(v));
        ts2::appendU32(out, e.flags);
        ts2::appendU32(out, static_cast<std::uint32_t>(e.int4));
        for (const float f : {e.float1, e.float2, e.float3}) ts2::appendF32(out, f);
        ts2::appendU32(out, e.int6);
        ts2::appendU32(out, e.int7);
        ts2::appendF32(out, e.float4);
        ts2::appendU32(out, e.heightKind);
        ts2::appendU32(out, static_cast<std::uint32_t>(e.int5));
        ts2::appendF32(out, e.float5);
        ts2::appendU32(out, static_cast<std::uint32_t>(e.int8));
        ts2::appendU32(out, static_cast<std::uint32_t>(e.int9));
    }
    return out;
}

// Each of the couple's files gains its own face model (the face of its face part, drawn with the
// file's face material), its container slots and their names.
void writeCoupleFiles(const SampleInstall& s) {
    const auto folder = s.saveFolder / "Neighborhoods" / "N001" / "Characters";
    for (const auto& [file, gender] :
         {std::pair{"N001_User00001.package", 2}, std::pair{"N001_User00002.package", 1}}) {
        ts2::dbpf::PackageImage image(fileBytesOf(folder / file));
        const std::string face = ts2::sim::faceMaterialName(0x6F000006, 3, gender == 1 ? 1 : 0);
        putBodyModel(image, "age3_0", kHeadSubsets, {{"face", face}}, kLocal);
        ts2::slot::Entry right, left;
        right.flags = left.flags = 0x20000;
        right.int4 = 0;
        left.int4 = 1;
        image.put({kSlotType, kLocal, kCoupleSlotInstance, 0}, slotBytes({right, left}));
        image.put({kTextList, kLocal, 144, 0},
                  ts2::str::writeTextList(textList("Slot names", {"R_UpperArm", "l_upperarm"})));
        writePackage(folder / file, image);
    }
}

// The Downloads' custom parts: a hair that names no product, and a top whose override has no
// subset.
void writeCustomParts(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    putPart(image,
            {0x6301,
             "custom hair",
             0x18,
             3,
             1,
             0x1FF,
             "sampleHair",
             {{"samplehair_violet", "hair"}},
             {text("hairtone", "00000002-0000-0000-0000-000000000000"), text("family", std::string(kHairFamily))}});
    putPart(image, {0x6302,
                    "custom top",
                    0x18,
                    3,
                    4,
                    4,
                    "sampleTop",
                    {{"sampleclothes_top", ""}, {"sampleclothes_top", "top"}},
                    {number("product", 0)}});
    writePackage(s.saveFolder / "Downloads" / "sample_custom_parts.package", image);
}

} // namespace

std::map<std::uint32_t, std::vector<ts2::dbpf::ResourceKey>> coupleLookLists(bool husband) {
    std::map<std::uint32_t, std::vector<ts2::dbpf::ResourceKey>> lists;
    for (const auto& [key, part] : coupleParts(husband)) lists[key] = {{kPartSetType, kModelGroup, part, 0}};
    return lists;
}

std::vector<std::string> coupleFaceOverlayFamilies() { return {std::string(kStubbleFamily)}; }

void writeSimBodies(const SampleInstall& s) {
    writeBodyModels(s);
    writeSkins(s);
    writeBins(s);
    writeAnimationList(s);
    writeCoupleFiles(s);
    writeCustomParts(s);
}

} // namespace sample
