#pragma once
// A tiny face kit, laid out as the game's: base faces of every age, gender and level of detail
// (grids of vertices with texture coordinates and normals) reached through skin part sets and
// their shapes (with "_untagged" level-of-detail-15 twins), the face regions "eyes", "mouth",
// "hairneck" and "normals" as masked meshes, a face record of two pairs and a range, skeletons
// with the glasses and mouth grips, the adult face skeletons, eyes and brows overlays with their
// materials and a face template; and parents' face shapes that fit its base faces.
//
// The models go into the install's shared models (group 0x1C0532FA), the property sets and
// reference lists into a skins package. All ages share one grid of texture coordinates, so one
// region mesh of each level of detail serves every age.

#include "../formats/scenegraph_record_fixtures.hpp"
#include "formats/faceshape.hpp"
#include "formats/package_writer.hpp"
#include "formats/property_set.hpp"
#include "formats/scenegraph_record.hpp"
#include "small_install.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace ts2::test {

namespace facefixture {

namespace sgr = scenegraph;
using namespace ts2::test::sg;
using Bytes = std::vector<std::byte>;

inline constexpr std::uint32_t kShared = 0x1C0532FA;
inline constexpr std::uint32_t kPartSet = 0xEBCF3E27, kRegionSet = 0x8C93BF6C, kFaceRecord = 0x46414345;
inline constexpr std::uint32_t kOverlaySet = 0x2C1FD8A1, kTemplateSet = 0x8C93E35C, kReferences = 0xAC506764;
inline constexpr std::uint32_t kShape = 0xFC6EB1F7, kNode = 0x7BA3838C, kMesh = 0xAC4F8687, kMaterial = 0x49596978;
inline constexpr std::uint32_t kSkeleton = 0xE519C933;
inline constexpr const char* kAnyTone = "00000000-0000-0000-0000-000000000000";
// The family of the kit's face template, as the catalog keeps families (hex digits only).
inline constexpr const char* kTemplateFamily = "0000000a00000000000000000000face";

inline dbpf::ResourceKey sharedKey(std::uint32_t type, std::string_view name) {
    const auto [instance, high] = dbpf::instancePairOfName(name);
    return {type, kShared, instance, high};
}

struct Options {
    std::uint32_t side = 4;      // vertices along each edge of the base faces of level of detail 0
    std::uint32_t lod15Side = 3; // and of level of detail 15
    std::string skinTone = kAnyTone;
    float rangeLow = -1.0f;
    float rangeHigh = 0.05f; // the baby boy's allowed gap between the eyes and the mouth
    std::vector<std::string> eyeFamilies{"kit-eyes"};
    std::string browFamily = "kit-brows";
    std::vector<std::string> overlayFamilies; // face overlays (subtype 0) such as makeup or freckles
    std::vector<std::string> skeletons{"puSkel_cres", "cuSkel_cres", "auSkel_cres", "buSkel_cres"};
};

// Age index 0-5 and gender byte (0 male, 1 female) as the letters of resource names.
inline std::string facePrefix(int age, int gender) {
    static constexpr char kAges[] = {'p', 'c', 't', 'a', 'e', 'b'};
    return std::string{kAges[age], gender == 1 ? 'f' : 'm'} + "face";
}

inline float gridCoordinate(std::uint32_t i, std::uint32_t side) {
    return static_cast<float>(i) / static_cast<float>(side - 1);
}

// Texture coordinates of a grid, u along rows, v up.
inline std::vector<float> gridUvs(std::uint32_t side) {
    std::vector<float> uvs;
    for (std::uint32_t j = 0; j < side; ++j)
        for (std::uint32_t i = 0; i < side; ++i)
            uvs.insert(uvs.end(), {gridCoordinate(i, side), gridCoordinate(j, side)});
    return uvs;
}

// A grid face of its age and gender: x across, z up, a little bulge towards -y.
inline std::vector<float> gridPositions(std::uint32_t side, int age, int gender) {
    const float scale = 0.2f + 0.02f * static_cast<float>(age) + 0.01f * static_cast<float>(gender);
    const float base = 1.0f + 0.1f * static_cast<float>(age);
    std::vector<float> out;
    for (std::uint32_t j = 0; j < side; ++j)
        for (std::uint32_t i = 0; i < side; ++i) {
            const float u = gridCoordinate(i, side), v = gridCoordinate(j, side);
            out.insert(out.end(), {(u - 0.5f) * scale, -0.05f - 0.02f * u * (1 - u), base + v * scale});
        }
    return out;
}

inline std::vector<std::uint16_t> gridCorners(std::uint32_t side) {
    std::vector<std::uint16_t> corners;
    for (std::uint32_t j = 0; j + 1 < side; ++j)
        for (std::uint32_t i = 0; i + 1 < side; ++i) {
            const auto a = static_cast<std::uint16_t>(j * side + i);
            const auto b = static_cast<std::uint16_t>(a + 1);
            const auto c = static_cast<std::uint16_t>(a + side + 1);
            const auto d = static_cast<std::uint16_t>(a + side);
            corners.insert(corners.end(), {a, b, c, a, c, d});
        }
    return corners;
}

// The mask byte of a region at a texture coordinate.
inline std::uint8_t regionByte(std::string_view region, float u, float v) {
    const bool middle = u >= 0.2f && u <= 0.8f;
    if (region == "eyes") return v >= 0.5f && v <= 0.8f ? (middle ? 255 : 128) : 0;
    if (region == "mouth") return v >= 0.2f && v < 0.5f ? (middle ? 255 : 100) : 0;
    if (region == "hairneck") return v >= 0.95f || v <= 0.05f ? 255 : 0;
    if (region == "normals") return u <= 0.05f || u >= 0.95f ? 255 : 0;
    return 0;
}
inline constexpr const char* kRegions[] = {"eyes", "mouth", "hairneck", "normals"};

inline std::vector<float> flatNormals(std::size_t vertices) {
    std::vector<float> normals;
    for (std::size_t i = 0; i < vertices; ++i) normals.insert(normals.end(), {0, -1, 0});
    return normals;
}

inline Bytes floatBytes(std::span<const float> values) {
    Bytes out(values.size() * 4);
    if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}

inline sgr::RecordElement element(std::uint32_t identity, std::uint32_t format, std::uint32_t count, Bytes data) {
    sgr::RecordElement e;
    e.words = {count, identity, 0, format, format};
    e.data = std::move(data);
    e.indices = {0};
    return e;
}

// A geometry of one linkage and one triangle group; empty elements are left out.
inline Bytes meshBytes(const std::string& name, const std::vector<float>& positions, const std::vector<float>& normals,
                       const std::vector<float>& uvs, const std::vector<std::uint8_t>& mask,
                       const std::vector<std::uint16_t>& corners) {
    auto mesh = geometryBlock(0);
    mesh.resource.name = name;
    mesh.elements.clear();
    const auto count = static_cast<std::uint32_t>(uvs.size() / 2);
    sgr::RecordLinkage linkage;
    const auto add = [&](sgr::RecordElement e) {
        linkage.elementIndices.push_back(static_cast<std::uint16_t>(mesh.elements.size()));
        mesh.elements.push_back(std::move(e));
    };
    if (!positions.empty()) add(element(0x5B830781, 2, count, floatBytes(positions)));
    if (!normals.empty()) add(element(0x3B83078B, 2, count, floatBytes(normals)));
    if (!uvs.empty()) add(element(0xBB8307AB, 1, count, floatBytes(uvs)));
    if (!mask.empty()) {
        Bytes bytes;
        for (const auto m : mask) bytes.insert(bytes.end(), {std::byte{0}, std::byte{0}, std::byte{0}, std::byte{m}});
        add(element(0xDB830795, 4, count, std::move(bytes)));
    }
    linkage.u32Value1 = count;
    linkage.u32Value2 = count;
    mesh.linkages = {linkage};
    mesh.groups[0].indices.assign(corners.begin(), corners.end());
    mesh.groups[0].name = "face";
    return sgr::writeRecord(recordOf({{0xAC4F8687, mesh}}));
}

// A geometry node whose one link names the mesh, with the data list the game's nodes carry.
inline Bytes faceNodeBytes(std::string_view meshName) {
    sgr::DataListBlock list;
    list.header = hdr("cDataListExtension", 1, 0x6A836D56);
    list.extension = hdr("cExtension", 3);
    list.root.kind = 7;
    list.root.name = "d1";
    auto record = recordOf({{0x7BA3838C, geometryNodeBlock()}, {0x6A836D56, list}});
    record.links = {sharedKey(kMesh, meshName)};
    return sgr::writeRecord(record);
}

// A shape whose model entries name geometry nodes (`names`, level of detail 0) or link them.
inline Bytes shapeBytes(const std::string& name, std::vector<std::pair<std::uint32_t, std::string>> named,
                        std::vector<dbpf::ResourceKey> linked = {}) {
    auto shape = shapeBlock();
    shape.resource.name = name;
    shape.items.clear();
    for (auto& [lod, node] : named) shape.items.push_back({lod, 1, node, 0, 0});
    for (std::uint32_t i = 0; i < linked.size(); ++i) shape.items.push_back({0, 0, "", 0, i});
    shape.parts = {{"face", "face_txmt", 0, {}, 0}};
    auto record = recordOf({{0xFC6EB1F7, shape}});
    record.links = std::move(linked);
    return sgr::writeRecord(record);
}

inline Bytes faceMaterialBytes(std::string_view name, std::string_view texture = "face_base") {
    auto m = materialBlock();
    m.resource.name = std::string(name);
    m.properties = {{"stdMatBaseTextureName", std::string(texture)}};
    return sgr::writeRecord(recordOf({{0x49596978, m}}));
}

inline Bytes referenceListBytes(std::span<const dbpf::ResourceKey> keys) {
    Bytes out;
    const auto word = [&](std::uint32_t w) {
        for (int k = 0; k < 4; ++k) out.push_back(std::byte((w >> (8 * k)) & 0xFF));
    };
    word(0xDEADBEEF);
    word(2);
    word(static_cast<std::uint32_t>(keys.size()));
    for (const auto& key : keys) {
        word(key.type);
        word(key.group);
        word(key.instance);
        word(key.instanceHigh);
    }
    return out;
}

struct Property {
    std::string key;
    std::variant<std::uint32_t, std::string> value;
};
inline Bytes propertySetBytes(const std::vector<Property>& properties) {
    propertyset::PropertySet set;
    for (const auto& [key, value] : properties) {
        if (const auto* number = std::get_if<std::uint32_t>(&value))
            set.entries.push_back({propertyset::kAnyUint32, key, *number, {}, {}});
        else set.entries.push_back({propertyset::kAnyString, key, 0, std::get<std::string>(value), {}});
    }
    return propertyset::writeBinary(set);
}

inline Bytes faceRecordBytes(const Options& options) {
    Bytes out;
    const auto word = [&](std::uint32_t w) {
        for (int k = 0; k < 4; ++k) out.push_back(std::byte((w >> (8 * k)) & 0xFF));
    };
    const auto text = [&](std::string_view s) {
        word(static_cast<std::uint32_t>(s.size()));
        for (const char c : s) out.push_back(std::byte(c));
    };
    word(1);
    word(2);
    for (const char* s : {"eyes", "mouth", "mouth", "mouth"}) text(s);
    for (const char* s : {"nose", "mouth", "nose", "nose"}) text(s); // "nose" has no region: passed over
    word(1);
    word(5);
    word(0);
    text("eyes");
    text("mouth");
    word(std::bit_cast<std::uint32_t>(options.rangeLow));
    word(std::bit_cast<std::uint32_t>(options.rangeHigh));
    return out;
}

inline sgr::TransformNodeBlock joint(std::string name, std::vector<std::uint32_t> children = {},
                                     std::array<float, 3> translation = {0, 0, 0},
                                     std::array<float, 4> rotation = {0, 0, 0, 1}) {
    auto t = transformBlock(std::move(name), 0, std::move(children));
    for (int i = 0; i < 3; ++i) t.translation[i] = fbits(translation[i]);
    for (int i = 0; i < 4; ++i) t.rotation[i] = fbits(rotation[i]);
    return t;
}

// The top joint, "head_ikctr", the upper arms and the head (turned a quarter about z) with the two
// grips.
inline Bytes skeletonBytes(std::string name) {
    const float s = std::sqrt(0.5f);
    return sgr::writeRecord(recordOf({{0xE519C933, rootBlock(std::move(name), {1})},
                                      {0x65246462, joint("top", {4, 3, 2, 5})},
                                      {0x65246462, joint("head_ikctr")},
                                      {0x65246462, joint("l_upperarm")},
                                      {0x65246462, joint("r_upperarm")},
                                      {0x65246462, joint("head", {6, 7}, {0, 0, 1.5f}, {0, 0, s, s})},
                                      {0x65246462, joint("glasses_grip", {}, {0, 0.08f, 0.06f})},
                                      {0x65246462, joint("mouth_grip", {}, {0, 0.07f, -0.03f})}}));
}

// An adult face skeleton: the grips where the adult face holds them.
inline Bytes faceSkeletonBytes(std::string name, float lift) {
    return sgr::writeRecord(recordOf({{0xE519C933, rootBlock(std::move(name), {1, 2})},
                                      {0x65246462, joint("glasses_grip", {}, {0, 0.09f, 0.07f + lift})},
                                      {0x65246462, joint("mouth_grip", {}, {0, 0.075f, -0.02f + lift})}}));
}

struct Kit {
    dbpf::PackageImage models; // the install's shared models
    dbpf::PackageImage skins;  // a skins package
    // What the outfit catalog lists (the face template and its references), for a Skins.package.
    std::vector<std::pair<dbpf::ResourceKey, Bytes>> catalog;
    // Sets a test puts before the kit's own in the skins' order (empty from makeKit).
    dbpf::PackageImage firstSkins;
};

inline std::uint32_t sideOf(const Options& options, bool lod15) { return lod15 ? options.lod15Side : options.side; }

// The kit's face template: positions of its own for the vertices of the eyes and mouth bands and
// one of the hair line, and one vertex that matches no base vertex.
inline Bytes templateMeshBytes(const std::string& name, std::uint32_t side) {
    const auto uvs = gridUvs(side);
    std::vector<float> positions, kept;
    for (std::size_t i = 0; i < uvs.size() / 2; ++i) {
        const float u = uvs[2 * i], v = uvs[2 * i + 1];
        if (regionByte("eyes", u, v) == 0 && regionByte("mouth", u, v) == 0 && !(v >= 0.95f && u <= 0.05f)) continue;
        kept.insert(kept.end(), {u, v});
        positions.insert(positions.end(), {(u - 0.5f) * 0.3f, -0.1f, 1.4f + v * 0.3f});
    }
    kept.insert(kept.end(), {0.5f + 0.5f / static_cast<float>(side), 0.37f});
    positions.insert(positions.end(), {9, 9, 9});
    std::vector<std::uint16_t> corners;
    for (std::size_t i = 0; i < kept.size() / 2; ++i) corners.push_back(static_cast<std::uint16_t>(i));
    return meshBytes(name, positions, flatNormals(kept.size() / 2), kept, {}, corners);
}

inline Kit makeKit(const Options& options = {}) {
    Kit kit;
    auto& models = kit.models;
    auto& skins = kit.skins;
    const auto putSkin = [&](dbpf::ResourceKey key, Bytes set, std::vector<dbpf::ResourceKey> references) {
        skins.put(key, std::move(set));
        skins.put({kReferences, key.group, key.instance, key.instanceHigh}, referenceListBytes(references));
    };

    // Base faces.
    for (int age = 0; age < 6; ++age)
        for (int gender = 0; gender < 2; ++gender) {
            const std::string prefix = facePrefix(age, gender);
            for (const bool lod15 : {false, true}) {
                const std::uint32_t side = sideOf(options, lod15);
                const std::string stem = prefix + (lod15 ? "_base_lod15" : "_base");
                const auto positions = gridPositions(side, age, gender);
                const auto normals = flatNormals(positions.size() / 3);
                models.put(sharedKey(kNode, stem + "_gmnd"), faceNodeBytes(stem + "_gmdc"));
                models.put(sharedKey(kMesh, stem + "_gmdc"),
                           meshBytes(stem + "_gmdc", positions, normals, gridUvs(side), {}, gridCorners(side)));
            }
            // The ordinary shape names its node (after an entry of another level of detail that
            // leads nowhere); its level-of-detail-15 twin links its node.
            models.put(sharedKey(kShape, prefix + "_untagged_shpe"),
                       shapeBytes(prefix + "_untagged_shpe", {{15, "nowhere_gmnd"}, {0, prefix + "_base_gmnd"}}));
            models.put(sharedKey(kShape, prefix + "LOD15_untagged_shpe"),
                       shapeBytes(prefix + "LOD15_untagged_shpe", {}, {sharedKey(kNode, prefix + "_base_lod15_gmnd")}));
            models.put(sharedKey(kMaterial, prefix + "_base_txmt"), faceMaterialBytes(prefix + "_base_txmt"));
            putSkin({kPartSet, kShared, static_cast<std::uint32_t>(0x4000 + age * 2 + gender), 0},
                    propertySetBytes({{"age", 1u << age},
                                      {"gender", gender == 1 ? 1u : 2u},
                                      {"category", 0x80u},
                                      {"outfit", 2u},
                                      {"species", 1u},
                                      {"skintone", options.skinTone},
                                      {"shapekeyidx", 0u},
                                      {"override0resourcekeyidx", 1u}}),
                    {sharedKey(kShape, prefix + "_untagged_shpe"), sharedKey(kMaterial, prefix + "_base_txmt")});
        }

    // Face regions, one mesh of each level of detail.
    std::uint32_t instance = 0x4100;
    for (const char* region : kRegions) {
        const std::string stem = std::string(region) + "_region";
        for (const bool lod15 : {false, true}) {
            const std::uint32_t side = sideOf(options, lod15);
            const auto uvs = gridUvs(side);
            std::vector<std::uint8_t> mask;
            for (std::size_t i = 0; i < uvs.size() / 2; ++i)
                mask.push_back(regionByte(region, uvs[2 * i], uvs[2 * i + 1]));
            const std::string name = lod15 ? std::string(region) + "LOD15_region" : stem;
            const auto positions = gridPositions(side, 3, 1);
            models.put(sharedKey(kNode, name + "_gmnd"), faceNodeBytes(name + "_gmdc"));
            models.put(
                sharedKey(kMesh, name + "_gmdc"),
                meshBytes(name + "_gmdc", positions, flatNormals(positions.size() / 3), uvs, mask, gridCorners(side)));
        }
        models.put(sharedKey(kShape, stem + "_shpe"), shapeBytes(stem + "_shpe", {{0, stem + "_gmnd"}}));
        putSkin({kRegionSet, kShared, instance++, 0},
                propertySetBytes({{"name", std::string(region)}, {"age", 0x3Fu}, {"species", 1u}}),
                {sharedKey(kShape, stem + "_shpe")});
    }

    skins.put({kFaceRecord, kShared, 1, 0}, faceRecordBytes(options));

    for (const auto& skeleton : options.skeletons) models.put(sharedKey(kSkeleton, skeleton), skeletonBytes(skeleton));
    models.put(sharedKey(kSkeleton, "afFace_cres"), faceSkeletonBytes("afFace_cres", 0.01f));
    models.put(sharedKey(kSkeleton, "amFace_cres"), faceSkeletonBytes("amFace_cres", 0.0f));

    // Eyes and brows.
    instance = 0x4200;
    const auto overlay = [&](std::uint32_t subtype, const std::string& family, std::uint32_t layer,
                             const std::string& material) {
        models.put(sharedKey(kMaterial, material + "_txmt"), faceMaterialBytes(material + "_txmt", material));
        putSkin({kOverlaySet, kShared, instance++, 0},
                propertySetBytes({{"age", 0x3Fu},
                                  {"gender", 3u},
                                  {"subtype", subtype},
                                  {"family", family},
                                  {"layer", layer},
                                  {"materialkeyidx", 0u}}),
                {sharedKey(kMaterial, material + "_txmt")});
    };
    for (std::size_t i = 0; i < options.eyeFamilies.size(); ++i)
        overlay(3, options.eyeFamilies[i], 1, "kit_eyes_" + std::to_string(i));
    overlay(1, options.browFamily, 2, "kit_brows");
    for (std::size_t i = 0; i < options.overlayFamilies.size(); ++i)
        overlay(0, options.overlayFamilies[i], 3, "kit_overlay_" + std::to_string(i));

    // The face template.
    models.put(sharedKey(kMesh, "kit_facetemplate_gmdc"), templateMeshBytes("kit_facetemplate_gmdc", options.side));
    models.put(sharedKey(kMesh, "kitLOD15_facetemplate_gmdc"),
               templateMeshBytes("kitLOD15_facetemplate_gmdc", options.lod15Side));
    models.put(sharedKey(kNode, "kit_facetemplate_gmnd"), faceNodeBytes("kit_facetemplate_gmdc"));
    models.put(sharedKey(kNode, "kitLOD15_facetemplate_gmnd"), faceNodeBytes("kitLOD15_facetemplate_gmdc"));
    models.put(sharedKey(kShape, "kit_facetemplate_shpe"),
               shapeBytes("kit_facetemplate_shpe", {{0, "kit_facetemplate_gmnd"}}));
    const dbpf::ResourceKey templateKey{kTemplateSet, kShared, 0x4300, 0};
    kit.catalog.emplace_back(templateKey,
                             propertySetBytes({{"family", std::string("0000000a-0000-0000-0000-00000000face")},
                                               {"age", 0x3Fu},
                                               {"gender", 3u},
                                               {"species", 1u},
                                               {"shapekeyidx", 0u}}));
    kit.catalog.emplace_back(dbpf::ResourceKey{kReferences, kShared, templateKey.instance, 0},
                             referenceListBytes(std::vector{sharedKey(kShape, "kit_facetemplate_shpe")}));
    return kit;
}

// The offsets of a parent's face at a texture coordinate.
using FaceOffsets = std::function<std::array<float, 3>(float u, float v)>;

// A parent's face shape: 24 lists, one point a corner of the kit's base face of each key.
inline faceshape::FaceShape parentShape(const Options& options, const FaceOffsets& offsets) {
    faceshape::FaceShape shape;
    for (const std::uint8_t age : {5, 0, 1, 2, 3, 4})
        for (const std::uint8_t gender : {0, 1})
            for (const std::uint8_t lod : {0, 15}) {
                const std::uint32_t side = sideOf(options, lod == 15);
                const auto uvs = gridUvs(side);
                faceshape::PointList list;
                list.key = {age, gender, lod};
                for (const auto c : gridCorners(side))
                    list.pairs.push_back({offsets(uvs[2 * c], uvs[2 * c + 1]), {uvs[2 * c], uvs[2 * c + 1]}});
                shape.lists.push_back(std::move(list));
            }
    return shape;
}

// Two parents whose eyes and mouths lie apart, and whose whole faces move a little.
inline faceshape::FaceShape firstParentShape(const Options& options = {}) {
    return parentShape(options, [](float u, float v) -> std::array<float, 3> {
        return {0.003f, 0, (regionByte("eyes", u, v) ? 0.02f : 0.0f) - (regionByte("mouth", u, v) ? 0.01f : 0.0f)};
    });
}
inline faceshape::FaceShape secondParentShape(const Options& options = {}) {
    return parentShape(options, [](float u, float v) -> std::array<float, 3> {
        return {-0.002f, regionByte("eyes", u, v) ? 0.004f : 0.0f,
                (regionByte("eyes", u, v) ? -0.015f : 0.0f) + (regionByte("mouth", u, v) ? 0.012f : 0.0f)};
    });
}

} // namespace facefixture

// A kit whose base faces of level of detail 0 have at least `vertices` vertices.
inline facefixture::Options faceKitOptions(std::uint32_t vertices) {
    facefixture::Options options;
    options.side = 2;
    while (options.side * options.side < vertices) ++options.side;
    options.lod15Side = std::max<std::uint32_t>(2, options.side - 1);
    return options;
}

// The shared models of the kit of faceKitOptions(vertices), for the install's Sims3D folder.
inline dbpf::PackageImage faceModels(std::uint32_t vertices = 16) {
    return facefixture::makeKit(faceKitOptions(vertices)).models;
}

// An install root (its "The Sims 2" folder inside) with a face kit: its models in Sims3D, its
// property sets in a skins package and its catalog entries in the Skins.package.
inline void writeFaceKit(const std::filesystem::path& root, const facefixture::Kit& kit) {
    const auto res = root / "The Sims 2" / "TSData" / "Res";
    writeBytes(res / "Sims3D" / "Models.package", kit.models.toBytes());
    writeBytes(res / "Catalog" / "Skins" / "Earlier.package", kit.firstSkins.toBytes());
    writeBytes(res / "Catalog" / "Skins" / "Faces.package", kit.skins.toBytes());
    dbpf::PackageImage catalog;
    for (const auto& [key, bytes] : kit.catalog) catalog.put(key, bytes);
    writeBytes(res / "Catalog" / "Skins" / "Skins.package", catalog.toBytes());
    writeBytes(res / "Objects" / "objects.package", dbpf::PackageImage().toBytes());
}

inline void writeFaceInstall(const std::filesystem::path& root, const facefixture::Options& options = {}) {
    writeFaceKit(root, facefixture::makeKit(options));
}

} // namespace ts2::test
