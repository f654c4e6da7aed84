#pragma once
// Lot packages with imposters, as the game's lot packages carry them: the imposter geometry, shape,
// materials and textures and the node tree of the lot's larger objects, written through the
// project's own scenegraph record writer.

#include "scene_fixture.hpp"

#include "formats/lot_description.hpp"

#include <string>
#include <vector>

namespace impostertest {

using namespace scenetest;

// One group of a lot's imposter: its geometry (x, y, z a vertex; one or two coordinate pairs),
// its material (type and properties) and the colour of the texture it names.
struct ImposterPart {
    std::string group;
    std::string material; // the shape's material name; the definition is material + "_txmt"
    std::string type = "ImposterWallMaterial";
    std::vector<std::pair<std::string, std::string>> properties{{"page", "0"}};
    std::vector<float> positions;
    std::vector<float> uv1, uv2; // empty: none
    std::vector<std::uint16_t> indices;
};

// A flat square of `side` tiles at height z: two triangles, coordinates over the square.
inline ImposterPart square(std::string group, std::string type, float side, float z,
                           std::vector<std::pair<std::string, std::string>> properties = {}) {
    ImposterPart p;
    p.group = group;
    p.material = group + "mat";
    p.type = std::move(type);
    p.properties = std::move(properties);
    p.positions = {0, 0, z, side, 0, z, side, side, z, 0, side, z};
    p.uv1 = {0, 0, 1, 0, 1, 1, 0, 1};
    p.indices = {0, 1, 2, 0, 2, 3};
    return p;
}

inline Bytes imposterGeometry(const std::string& name, const std::vector<ImposterPart>& parts) {
    sg::GeometryDataBlock b;
    b.header = header("cGeometryDataContainer", 4, kGmdc);
    b.resource = resourcePart(name);
    for (const auto& p : parts) {
        const auto n = static_cast<std::uint32_t>(p.positions.size() / 3);
        sg::RecordLinkage linkage;
        linkage.elementIndices.push_back(static_cast<std::uint16_t>(b.elements.size()));
        b.elements.push_back(element(sg::kPositionElement, 2, n, p.positions));
        for (const auto* uv : {&p.uv1, &p.uv2}) {
            if (uv->empty()) continue;
            linkage.elementIndices.push_back(static_cast<std::uint16_t>(b.elements.size()));
            b.elements.push_back(element(sg::kUvElement, 1, n, *uv));
        }
        linkage.u32Value1 = linkage.u32Value2 = n;
        sg::RecordGroup group;
        group.kind = 2;
        group.linkage = static_cast<std::uint32_t>(b.linkages.size());
        group.name = p.group;
        group.indices = p.indices;
        group.u32Value = 0xFFFFFFFF;
        b.linkages.push_back(linkage);
        b.groups.push_back(group);
    }
    return sg::writeRecord(recordOf({}, kGmdc, b));
}

inline Bytes imposterShape(const std::string& name, const std::vector<ImposterPart>& parts) {
    sg::ShapeBlock b;
    b.header = header("cShape", 8, kShpe);
    b.resource = resourcePart(name);
    b.referent = header("cReferentNode", 1);
    b.graph = graphPart("");
    b.values = {0};
    b.items = {{0, 0, "", 0, 0}};
    for (const auto& p : parts) b.parts.push_back({p.group, p.material, 0, {}, 0});
    return sg::writeRecord(recordOf({}, kShpe, b));
}

// The imposter of a lot named `prefix` (e.g. "N001_Lot1!"): geometry, shape, one material per
// part and the named textures, each of one colour.
inline void putImposter(ts2::dbpf::PackageImage& image, const std::string& prefix,
                        const std::vector<ImposterPart>& parts,
                        const std::vector<std::pair<std::string, std::array<std::uint8_t, 4>>>& textures,
                        bool withShape = true) {
    image.put(keyOf(kGmdc, prefix + "imposter_gmdc"), imposterGeometry(prefix + "imposter_gmdc", parts));
    if (withShape) image.put(keyOf(kShpe, prefix + "imposter_shpe"), imposterShape(prefix + "imposter_shpe", parts));
    for (const auto& p : parts)
        image.put(keyOf(kTxmt, p.material + "_txmt"), material(p.material, p.type, p.properties));
    for (const auto& [name, colour] : textures) putTexture(image, prefix + name, 8, colour);
}

// The imposter's object node tree: a root named prefix + "imposter_cres" with one transform node
// at `offset` holding `count` references to the model `model` (each with a "DesignModes" list
// naming the design "wood" under "body" when `modes`).
inline Bytes objectTree(const std::string& prefix, std::uint32_t count, const std::string& model,
                        std::array<float, 3> offset, bool modes = false) {
    sg::Record r;
    r.versioned = true;
    sg::ResourceNodeBlock root;
    root.header = header("cResourceNode", 7, kCres);
    root.hasResource = 1;
    root.resource = resourcePart(prefix + "imposter_cres");
    root.composition = {header("cCompositionTreeNode", 11), graphPart(""), {{1, 0, 1}}};
    root.u8Value = 1;
    r.blockTypes = {kCres};
    r.blocks = {root};
    std::vector<std::uint32_t> children;
    for (std::uint32_t i = 0; i < count; ++i) children.push_back(2 + i * (modes ? 2 : 1));
    r.blockTypes.push_back(0x65246462);
    r.blocks.push_back(transformBlock("objects", offset, children));
    for (std::uint32_t i = 0; i < count; ++i) {
        sg::ResourceNodeBlock ref;
        ref.header = header("cResourceNode", 7, kCres);
        ref.hasResource = 0;
        ref.graph = graphPart(model + "_cres");
        if (modes) ref.graph.refs = {{1, 0, 3 + i * 2}};
        r.blockTypes.push_back(kCres);
        r.blocks.push_back(ref);
        if (modes) {
            sg::DataListBlock list;
            list.header = header("cDataListExtension", 1, 0x6A836D56);
            list.extension = header("cExtension", 3);
            list.root.kind = 7;
            list.root.name = "DesignModes";
            sg::RecordValue item;
            item.kind = 6;
            item.name = "body";
            item.text = "wood";
            list.root.children = {item};
            r.blockTypes.push_back(0x6A836D56);
            r.blocks.push_back(list);
        }
    }
    return sg::writeRecord(r);
}

// A lot description of the tolerant reader's fields.
inline ts2::lotdesc::LotDescription lotAt(std::uint32_t id, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                          std::uint32_t depth, std::uint8_t rotation, std::uint8_t orientation,
                                          float elevation = 0) {
    ts2::lotdesc::LotDescription d;
    d.lotNumber = id;
    d.x = x;
    d.y = y;
    d.width = width;
    d.depth = depth;
    d.creationOrientation = rotation;
    d.orientation = orientation;
    d.elevation = elevation;
    return d;
}

} // namespace impostertest
