/*
 * Writes the packages that the Sim body tests read, from single property sets up to whole skinned
 * models. Names tie the records together: a model's node, shape, geometry node and geometry data
 * share its name with different endings, and a part finds its reference list by having the same
 * group and instance. Records gather in the images of BodyInstall, and nothing reaches the disk
 * until finish() is called. A test therefore fills the images, calls finish() and only then makes
 * its Assets.
 */
#pragma once
// A small install for the Sim body tests: part property sets with their reference lists in the
// base game's Skins.package, the parts' models, materials and textures in its Sims3D folder, and
// character packages of age data and reference lists.

#include "formats/package_writer.hpp"
#include "formats/property_set.hpp"
#include "formats/reference_list.hpp"
#include "scene_fixture.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace simbody {

using Bytes = std::vector<std::byte>;
using Key = ts2::dbpf::ResourceKey;
using Texts = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::uint32_t kPart = 0xEBCF3E27;
inline constexpr std::uint32_t kRefs = 0xAC506764;
inline constexpr std::uint32_t kLocal = 0xFFFFFFFF;

// A property set of texts (numbers are read from their texts).
inline Bytes propertySet(const Texts& texts) {
    ts2::propertyset::PropertySet set;
    for (const auto& [key, value] : texts) {
        ts2::propertyset::Entry e;
        e.type = ts2::propertyset::kAnyString;
        e.key = key;
        e.text = value;
        set.entries.push_back(std::move(e));
    }
    return ts2::propertyset::writeBinary(set);
}

inline Bytes referenceList(const std::vector<Key>& keys) {
    Bytes out;
    // Three words of header come first, the last being the count, and then four words per key with
    // the low instance before the high one. Two keys make 12 + 32 = 44 bytes.
    for (const std::uint32_t w : {0xDEADBEEFu, 2u, static_cast<std::uint32_t>(keys.size())}) ts2::appendU32(out, w);
    for (const auto& k : keys)
        for (const std::uint32_t w : {k.type, k.group, k.instance, k.instanceHigh}) ts2::appendU32(out, w);
    return out;
}

// The group can be changed so that a part can also be keyed to a package's local group.
inline Key partKey(std::uint32_t instance, std::uint32_t group = scenetest::kGroup) {
    return {kPart, group, instance, 0};
}
inline Key modelKey(const std::string& model) { return scenetest::keyOf(scenetest::kCres, model + "_cres"); }
inline Key materialKey(const std::string& material) { return scenetest::keyOf(scenetest::kTxmt, material + "_txmt"); }

// A part set and its reference list: the model, then each override's material on its subset.
inline void putPart(ts2::dbpf::PackageImage& image, const Key& key, Texts texts, const std::string& model,
                    const std::vector<std::pair<std::string, std::string>>& overrides = {}) {
    // The model is reference 0, so the material of override i stands at i + 1. With two overrides
    // the list is model, first material, second material, and the texts name the indices 0, 1 and
    // 2. The order of this list and those indices must stay in step.
    std::vector<Key> references{modelKey(model)};
    texts.emplace_back("resourcekeyidx", "0");
    texts.emplace_back("numoverrides", std::to_string(overrides.size()));
    for (std::size_t i = 0; i < overrides.size(); ++i) {
        const std::string o = "override" + std::to_string(i);
        references.push_back(materialKey(overrides[i].first));
        texts.emplace_back(o + "resourcekeyidx", std::to_string(i + 1));
        texts.emplace_back(o + "subset", overrides[i].second);
    }
    image.put(key, propertySet(texts));
    // The list takes the part's own group and instance under another type; that shared key is what
    // joins the two records.
    image.put({kRefs, key.group, key.instance, key.instanceHigh}, referenceList(references));
}

// A model of one box per subset and a Sim material of a flat texture per override.
inline void putModel(ts2::dbpf::PackageImage& image, const std::string& model,
                     const std::vector<std::pair<std::string, std::string>>& subsets) {
    std::vector<scenetest::Group> groups;
    for (const auto& [subset, material] : subsets) groups.push_back(scenetest::box(subset, material));
    scenetest::putModel(image, model, groups);
}
inline void putMaterial(ts2::dbpf::PackageImage& image, const std::string& name, const std::string& type,
                        Texts properties) {
    image.put(materialKey(name), scenetest::material(name, type, std::move(properties)));
}
// The texture has the material's name, so each material has its own picture and colour. The type
// can be changed for tests that need a material other than skin.
inline void putSimMaterial(ts2::dbpf::PackageImage& image, const std::string& name,
                           std::array<std::uint8_t, 4> colour = {200, 100, 100, 255},
                           const std::string& type = "SimSkin") {
    putMaterial(image, name, type, {{"stdMatBaseTextureEnabled", "true"}, {"stdMatBaseTextureName", name}});
    scenetest::putTexture(image, name, 8, colour);
}

// A skeleton model: the root and a chain of bones, each one unit above its parent.
inline void putSkeleton(ts2::dbpf::PackageImage& image, const std::string& name,
                        const std::vector<std::string>& bones) {
    namespace sg = ts2::scenegraph;
    sg::Record r;
    r.versioned = true;
    sg::ResourceNodeBlock root;
    root.header = scenetest::header("cResourceNode", 7, scenetest::kCres);
    root.hasResource = 1;
    root.resource = scenetest::resourcePart(name + "_cres");
    root.composition = {scenetest::header("cCompositionTreeNode", 11), scenetest::graphPart(""), {}};
    // Block 0 is the root, so the first bone is block 1. An empty bone list leaves the root
    // without a child, since there would be no block to point at.
    if (!bones.empty()) root.composition.children.push_back({1, 0, 1});
    root.u8Value = 1;
    r.blockTypes = {scenetest::kCres};
    r.blocks = {root};
    for (std::size_t i = 0; i < bones.size(); ++i) {
        std::vector<std::uint32_t> children;
        // Bone i is block i + 1 and its child is block i + 2. Three bones make blocks 1, 2 and 3
        // with the children 2, 3 and none.
        if (i + 1 < bones.size()) children.push_back(static_cast<std::uint32_t>(i + 2));
        r.blockTypes.push_back(0x65246462);
        // The first bone stands at height 0 and each later one at 1 above its parent, so the third
        // is 2 units up. The last argument numbers the bones from 0, in the order of the list.
        r.blocks.push_back(
            scenetest::transformBlock(bones[i], {0, 0, i == 0 ? 0.0f : 1.0f}, children, static_cast<std::uint32_t>(i)));
    }
    image.put(scenetest::keyOf(scenetest::kCres, name + "_cres"), sg::writeRecord(r));
}

// A model whose boxes (one per subset) are skinned wholly on one bone at the origin.
inline void putSkinnedModel(ts2::dbpf::PackageImage& image, const std::string& model,
                            const std::vector<std::pair<std::string, std::string>>& subsets,
                            const std::string& bone = "root_trans") {
    namespace sg = ts2::scenegraph;
    sg::Record r;
    r.versioned = true;
    // The node reaches its shape through this link; without it the skinned model would have no
    // geometry to show.
    r.links = {scenetest::keyOf(scenetest::kShpe, model + "_shpe")};
    sg::ResourceNodeBlock root;
    root.header = scenetest::header("cResourceNode", 7, scenetest::kCres);
    root.hasResource = 1;
    root.resource = scenetest::resourcePart(model + "_cres");
    // The root has two children: block 1 is the bone and block 2 the reference to the shape. These
    // indices follow the order of r.blocks below.
    root.composition = {
        scenetest::header("cCompositionTreeNode", 11), scenetest::graphPart(""), {{1, 0, 1}, {1, 0, 2}}};
    root.u8Value = 1;
    sg::ShapeRefBlock shape;
    shape.renderable.header = scenetest::header("cShapeRefNode", 21, 0x65245517);
    shape.renderable.renderable = scenetest::header("cRenderableNode", 5);
    shape.renderable.bounded = scenetest::header("cBoundedNode", 5);
    shape.renderable.transform = scenetest::transformBlock(model, {0, 0, 0}, {});
    shape.shapeRefs = {{0, 0, 0}};
    shape.u32Value = 0xFFFFFFFF;
    r.blockTypes = {scenetest::kCres, 0x65246462, 0x65245517};
    r.blocks = {root, scenetest::transformBlock(bone, {0, 0, 0}, {}, 0), shape};
    image.put(scenetest::keyOf(scenetest::kCres, model + "_cres"), sg::writeRecord(r));
    std::vector<scenetest::Group> groups;
    for (const auto& [subset, material] : subsets) groups.push_back(scenetest::box(subset, material));
    image.put(scenetest::keyOf(scenetest::kShpe, model + "_shpe"), scenetest::shape(model, groups));
    image.put(scenetest::keyOf(scenetest::kGmnd, model + "_gmnd"), scenetest::geometryNode(model));
    sg::GeometryDataBlock b;
    b.header = scenetest::header("cGeometryDataContainer", 4, scenetest::kGmdc);
    b.resource = scenetest::resourcePart(model + "_gmdc");
    for (const auto& g : groups) {
        // Positions are three floats per vertex, so this is the vertex count, which all five
        // elements of the group must share.
        const auto n = static_cast<std::uint32_t>(g.positions.size() / 3);
        // Taken before this group's elements are added, as the linkage below counts from here.
        const auto first = static_cast<std::uint16_t>(b.elements.size());
        b.elements.push_back(scenetest::element(sg::kPositionElement, 2, n, g.positions));
        b.elements.push_back(scenetest::element(sg::kNormalElement, 2, n, g.normals));
        b.elements.push_back(scenetest::element(sg::kUvElement, 1, n, g.uvs));
        sg::RecordElement indices, weights;
        indices.words = {n, 0xFBD70111, 0, 4, 0};
        weights.words = {n, 0x3BD70105, 0, 0, 0};
        // Each vertex gets four bone indices, 0 and three unused ones marked 255, and a single
        // weight of 1. That puts it wholly on the one bone.
        for (std::uint32_t v = 0; v < n; ++v) {
            for (const std::uint8_t i : {0, 255, 255, 255}) indices.data.push_back(std::byte{i});
            ts2::appendU32(weights.data, scenetest::fbits(1.0f));
        }
        b.elements.push_back(std::move(indices));
        b.elements.push_back(std::move(weights));
        sg::RecordLinkage linkage;
        // The linkage ties the group to its own five elements: the first group has 0 to 4, the
        // second 5 to 9. Another element per group would need this count raised too.
        for (std::uint16_t i = 0; i < 5; ++i) linkage.elementIndices.push_back(static_cast<std::uint16_t>(first + i));
        linkage.u32Value1 = linkage.u32Value2 = n;
        sg::RecordGroup group;
        group.kind = 2;
        // Read before the linkage is added, so that the size is the index the new linkage will
        // get.
        group.linkage = static_cast<std::uint32_t>(b.linkages.size());
        group.name = g.name;
        group.indices = g.indices;
        group.u32Value = 0xFFFFFFFF;
        group.moreIndices = {0};
        b.linkages.push_back(linkage);
        b.groups.push_back(group);
    }
    // One transform for the one bone: the rotation 0, 0, 0, 1, which turns nothing, and an offset
    // of zero. The vertices therefore stay where the box has them.
    b.transforms.push_back({scenetest::fbits(0), scenetest::fbits(0), scenetest::fbits(0), scenetest::fbits(1),
                            scenetest::fbits(0), scenetest::fbits(0), scenetest::fbits(0)});
    image.put(scenetest::keyOf(scenetest::kGmdc, model + "_gmdc"),
              sg::writeRecord(scenetest::recordOf({}, scenetest::kGmdc, b)));
}

// A character package: its age data and reference list, and whatever else is given.
inline void writeCharacter(const std::filesystem::path& path, const Texts& ageData, const std::vector<Key>& references,
                           ts2::dbpf::PackageImage image = {}) {
    image.put({0xAC598EAC, kLocal, 1, 0}, propertySet(ageData));
    image.put({kRefs, kLocal, 1, 0}, referenceList(references));
    scenetest::writeImage(path, image);
}

// Holds the three images until finish() writes them. Records put in after that call stay in memory
// unless it is called again.
struct BodyInstall : scenetest::FixtureInstall {
    ts2::dbpf::PackageImage models, objects, skins;

    std::filesystem::path skinsPackage() const { return res() / "Catalog" / "Skins" / "Skins.package"; }
    // Writes the packages; the assets are made after this.
    void finish() {
        write(models, objects);
        // The skins have a package of their own under the Catalog folder, so they are written
        // apart from the models and objects.
        scenetest::writeImage(skinsPackage(), skins);
    }
};

} // namespace simbody
