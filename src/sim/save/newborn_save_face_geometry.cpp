/*
 * Builds the geometry side of a new Sim's face and mesh overlays by reading catalog records,
 * changing names, links and vertex floats, and writing the bytes back. A shape names its geometry
 * nodes, a node links to its mesh, and the mesh carries the vertices, so the resources find each
 * other purely through names formatted from age, overlay number and suffix. Any change to one name
 * format has to be made on both ends of the reference. The builders share no state and can run in
 * any order. Input of an unexpected form throws std::runtime_error instead of yielding a partial
 * record.
 */
#include "sim/save/newborn_save.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ts2::sim {

namespace sg = scenegraph;

namespace {

constexpr std::uint32_t kMeshType = 0xAC4F8687;
constexpr std::uint32_t kShapeType = 0xFC6EB1F7;

[[noreturn]] void fail(const char* what) { throw std::runtime_error(what); }

// The link is worked out from the bare name, without the "#0x...!" group prefix that resource
// names carry, and leaves the group as 0xFFFFFFFF.
sg::Link localLink(std::uint32_t type, const std::string& name) {
    const auto [instance, high] = dbpf::instancePairOfName(name);
    return {type, 0xFFFFFFFF, instance, high};
}

// A geometry node of the catalog: one geometry node, one mesh link, data lists after it; given
// the file's mesh link and node name, the data lists reversed.
std::vector<std::byte> renamedNode(std::span<const std::byte> bytes, const std::string& meshName,
                                   const std::string& nodeName, std::uint32_t group, const char* failure) {
    sg::Record record = sg::readRecord(bytes);
    auto* node = record.blocks.empty() ? nullptr : std::get_if<sg::GeometryNodeBlock>(&record.blocks[0]);
    // The min() keeps begin() + 1 from passing the end when the record has no block types; an
    // empty range counts as all lists, and the null node then triggers the failure.
    const bool onlyLists =
        std::all_of(record.blockTypes.begin() + std::min<std::size_t>(1, record.blockTypes.size()),
                    record.blockTypes.end(), [](std::uint32_t id) { return id == sg::kDataListBlockId; });
    if (!node || !onlyLists || record.links.size() != 1 || record.links[0].type != kMeshType) fail(failure);
    record.links[0] = localLink(kMeshType, meshName);
    node->resource.name = groupedName(group, nodeName);
    // Block 0 stays put, so node remains valid and the rename above is kept. The block types need
    // no matching reversal because all those after the first were just checked to be the same id.
    std::reverse(record.blocks.begin() + 1, record.blocks.end());
    return sg::writeRecord(record);
}

// Returns a pointer into the record, valid only while its blocks stay in place, or null when the
// record holds anything but exactly one mesh block.
sg::GeometryDataBlock* onlyMesh(sg::Record& record) {
    return record.blocks.size() == 1 ? std::get_if<sg::GeometryDataBlock>(&record.blocks[0]) : nullptr;
}

sg::ShapeBlock shapeBlock(std::uint32_t group, const std::string& name) {
    sg::ShapeBlock shape;
    shape.header = {"cShape", kShapeType, 8};
    shape.resource = {{"cSGResource", 0, 2}, groupedName(group, name)};
    shape.referent = {"cReferentNode", 0, 1};
    shape.graph.header = {"cObjectGraphNode", 0, 4};
    return shape;
}

sg::RecordShapeItem namedItem(std::uint32_t value, std::string name) {
    sg::RecordShapeItem item;
    item.value = value;
    item.named = 1;
    item.name = std::move(name);
    return item;
}

// blockTypes runs parallel to blocks, so the one shape block needs its one type entry here.
std::vector<std::byte> writeShape(sg::ShapeBlock shape) {
    sg::Record record;
    record.versioned = true;
    record.blockTypes = {kShapeType};
    record.blocks.emplace_back(std::move(shape));
    return sg::writeRecord(record);
}

// Copies without checking the destination, so callers must first make sure that data holds at
// least four bytes per value. The empty test avoids handing memcpy a null pointer.
void putFloats(std::vector<std::byte>& data, std::span<const float> values) {
    if (!values.empty()) std::memcpy(data.data(), values.data(), values.size() * sizeof(float));
}

} // namespace

// Age 2 with "LOD15" and "_gmdc" gives "age2_0LOD15_gmdc"; an empty lod gives "age2_0_gmdc".
// Nodes, meshes and shapes all take their face names from here so that they agree.
std::string faceResourceName(int ageIndex, std::string_view lod, std::string_view suffix) {
    return fmt::format("age{}_0{}{}", ageIndex, lod, suffix);
}

std::vector<std::byte> newFaceGeometryNode(std::span<const std::byte> baseNode, int ageIndex, bool lod15,
                                           std::uint32_t group) {
    const std::string_view lod = lod15 ? "LOD15" : "";
    return renamedNode(baseNode, faceResourceName(ageIndex, lod, "_gmdc"), faceResourceName(ageIndex, lod, "_gmnd"),
                       group, "a catalog face node that isn't one geometry node, a mesh link and data lists");
}

// Overwrites the first element of the linkage that has this identity and a zero third word, then
// stops. The size must match exactly: 300 floats need an element of 1200 bytes, since the mesh's
// vertex count and faces stay as the catalog had them.
void replaceVertexElement(sg::GeometryDataBlock& mesh, const sg::RecordLinkage& linkage, std::uint32_t identity,
                          std::span<const float> values) {
    for (const std::uint16_t index : linkage.elementIndices) {
        // An index outside the mesh is passed over; if no other index matches, the failure after
        // the loop reports it.
        if (index >= mesh.elements.size()) continue;
        auto& element = mesh.elements[index];
        if (element.words[1] != identity || element.words[2] != 0) continue;
        if (element.data.size() != values.size() * sizeof(float))
            fail("a face mesh's vertices don't fit the catalog face mesh");
        putFloats(element.data, values);
        return;
    }
    fail("a catalog face mesh without positions or normals");
}

std::vector<std::byte> newFaceGeometry(std::span<const std::byte> baseMesh, int ageIndex, bool lod15,
                                       std::uint32_t group, std::span<const float> positions,
                                       std::span<const float> normals) {
    sg::Record record = sg::readRecord(baseMesh);
    auto* mesh = onlyMesh(record);
    // The face is the first group of kind 2. The default iterator merely gives the conditional a
    // value when there is no mesh; the test below checks mesh first and so never compares it.
    const auto face = mesh ? std::find_if(mesh->groups.begin(), mesh->groups.end(),
                                          [](const sg::RecordGroup& g) { return g.kind == 2; })
                           : std::vector<sg::RecordGroup>::iterator{};
    if (!mesh || face == mesh->groups.end() || face->linkage >= mesh->linkages.size())
        fail("a catalog face mesh without a face to draw");
    const sg::RecordLinkage linkage = mesh->linkages[face->linkage];
    // Only elements reached through the face group's linkage are touched, so vertices belonging to
    // other groups keep their catalog values.
    replaceVertexElement(*mesh, linkage, kPositionsElement, positions);
    replaceVertexElement(*mesh, linkage, kNormalsElement, normals);
    mesh->resource.name = groupedName(group, faceResourceName(ageIndex, lod15 ? "LOD15" : "", "_gmdc"));
    return sg::writeRecord(record);
}

std::vector<std::byte> newFaceShapeResource(int ageIndex, std::uint32_t group, const std::string& faceMaterial) {
    sg::ShapeBlock shape = shapeBlock(group, fmt::format("age{}_00_shpe", ageIndex));
    // Item 0 names the full node and item 15 the LOD15 one. Both names must equal what
    // newFaceGeometryNode writes for the same group and age.
    shape.items = {namedItem(0, groupedName(group, faceResourceName(ageIndex, "", "_gmnd"))),
                   namedItem(15, groupedName(group, faceResourceName(ageIndex, "LOD15", "_gmnd")))};
    shape.parts = {sg::RecordShapePart{"face", faceMaterial, 0, {}, 0}};
    return writeShape(std::move(shape));
}

// Overlay 1 at age 2 gives "age2_1_gmdc" and "age2_1_gmnd". Overlay 0 would produce the face's own
// names, so overlay numbers have to start at 1.
std::vector<std::byte> newOverlayGeometryNode(std::span<const std::byte> overlayNode, int ageIndex, int overlay,
                                              std::uint32_t group) {
    return renamedNode(overlayNode, fmt::format("age{}_{}_gmdc", ageIndex, overlay),
                       fmt::format("age{}_{}_gmnd", ageIndex, overlay), group,
                       "a catalog mesh overlay node that isn't one geometry node, a mesh link and data lists");
}

// Deals the fitted floats out to the position elements in the order they are stored. Elements of
// 240 and 120 bytes take 60 and 30 floats, so fittedPositions must hold exactly 90, laid out in
// that same order.
std::vector<std::byte> newOverlayGeometry(std::span<const std::byte> overlayMesh, int ageIndex, int overlay,
                                          std::uint32_t group, std::span<const float> fittedPositions) {
    sg::Record record = sg::readRecord(overlayMesh);
    auto* mesh = onlyMesh(record);
    if (!mesh) fail("a catalog mesh overlay that isn't one mesh");
    constexpr const char* kMisfit = "a mesh overlay's fitted vertices don't fit its catalog mesh";
    std::size_t used = 0;
    for (auto& element : mesh->elements) {
        if (element.words[1] != kPositionsElement || element.words[2] != 0 || element.data.empty()) continue;
        if (element.data.size() % 4 != 0) fail(kMisfit);
        const std::size_t count = element.data.size() / 4;
        // used never exceeds the span's size, because this check precedes each addition, so the
        // unsigned subtraction can't wrap.
        if (fittedPositions.size() - used < count) fail(kMisfit);
        putFloats(element.data, fittedPositions.subspan(used, count));
        used += count;
    }
    // Leftover floats are as much a mismatch as missing ones: they mean the fitting was done for
    // another mesh.
    if (used != fittedPositions.size()) fail(kMisfit);
    mesh->resource.name = groupedName(group, fmt::format("age{}_{}_gmdc", ageIndex, overlay));
    return sg::writeRecord(record);
}

// The trailing 0 follows the overlay number, so overlay 1 at age 2 is "age2_10_shpe", the name
// newFaceModel links to when its part is 1. Each subset and material pair becomes one shape part,
// in the order given.
std::vector<std::byte> newOverlayShapeResource(int ageIndex, int overlay, std::uint32_t group,
                                               std::span<const std::pair<std::string, std::string>> subsets) {
    sg::ShapeBlock shape = shapeBlock(group, fmt::format("age{}_{}0_shpe", ageIndex, overlay));
    shape.items = {namedItem(0, groupedName(group, fmt::format("age{}_{}_gmnd", ageIndex, overlay)))};
    for (const auto& [subset, material] : subsets) shape.parts.push_back({subset, material, 0, {}, 0});
    return writeShape(std::move(shape));
}

} // namespace ts2::sim
