#include "scene/sim_faces.hpp"

#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "formats/scenegraph_record.hpp"
#include "scene/assets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <variant>

namespace ts2::scene {

namespace sg = scenegraph;

namespace {

constexpr std::uint32_t kFaceNodeType = 0x7BA3838C;
constexpr std::uint32_t kFaceMeshType = 0xAC4F8687;
constexpr std::uint32_t kFaceMaterialType = 0x49596978;
constexpr std::uint32_t kPositions = 0x5B830781;
constexpr std::uint32_t kNormals = 0x3B83078B;
constexpr std::uint32_t kMask = 0xDB830795;

// The first mesh of a geometry resource, or null.
sg::GeometryDataBlock* onlyMesh(sg::Record& record) {
    for (auto& block : record.blocks)
        if (auto* mesh = std::get_if<sg::GeometryDataBlock>(&block)) return mesh;
    return nullptr;
}

std::vector<float> floatsOf(const std::vector<std::byte>& data) {
    std::vector<float> out(data.size() / sizeof(float));
    if (!out.empty()) std::memcpy(out.data(), data.data(), out.size() * sizeof(float));
    return out;
}

// The raw element of the face group's linkage, in the mesh's own vertex order.
std::vector<float> faceElement(const sg::GeometryDataBlock& mesh, std::uint32_t identity) {
    const auto face =
        std::find_if(mesh.groups.begin(), mesh.groups.end(), [](const sg::RecordGroup& g) { return g.kind == 2; });
    if (face == mesh.groups.end() || face->linkage >= mesh.linkages.size()) return {};
    for (const auto index : mesh.linkages[face->linkage].elementIndices)
        if (index < mesh.elements.size() && mesh.elements[index].words[1] == identity &&
            mesh.elements[index].words[2] == 0)
            return floatsOf(mesh.elements[index].data);
    return {};
}

// The base face's own vertices for an age index, gender and level of detail.
std::optional<NewbornFaceVertices> baseFaceVertices(Assets& assets, int ageIndex, std::uint8_t female, bool lod15) {
    const auto node = baseFaceNode(assets, ageFlagOfIndex(ageIndex == 7 ? 3 : ageIndex), female ? 1 : 2, lod15, {});
    if (!node) return std::nullopt;
    const auto record = sg::readRecord(*node);
    for (const auto& link : record.links) {
        if (link.type != kFaceMeshType) continue;
        const auto bytes = assets.read(link);
        if (!bytes) continue;
        auto mesh = sg::readRecord(*bytes);
        const auto* data = onlyMesh(mesh);
        if (!data) return std::nullopt;
        NewbornFaceVertices vertices{faceElement(*data, kPositions), faceElement(*data, kNormals)};
        if (vertices.positions.empty()) return std::nullopt;
        return vertices;
    }
    return std::nullopt;
}

} // namespace

std::optional<faceshape::FaceShape> parentFaceShape(const std::filesystem::path& characterFile) {
    try {
        dbpf::Package package(characterFile);
        for (const auto& entry : package.entries)
            if (entry.key == dbpf::ResourceKey{0xCCCEF852, 0xFFFFFFFF, 1, 0})
                return faceshape::readFaceShape(package.read(entry));
        log::write(log::Level::warning,
                   fmt::format("parent face shape: {} has no face shape", characterFile.filename().string()));
    } catch (const std::exception& e) {
        log::write(log::Level::warning,
                   fmt::format("parent face shape: {} can't be read: {}", characterFile.filename().string(), e.what()));
    }
    return std::nullopt;
}

// Per age and gender: the base face's geometry nodes, its face material and the two overlays
// (eyes, then eyebrows) of its face material.
const std::array<BaseFaceRow, 12> baseFaces{{
    {0x01, 1, "pfface_base_gmnd", "pfface_base_lod15_gmnd", "pfface_base_txmt", "pfface_eyes", "pfface_brows"},
    {0x01, 2, "pmface_base_gmnd", "pmface_base_lod15_gmnd", "pmface_base_txmt", "pmface_eyes", "pmface_brows"},
    {0x02, 1, "cfface_base_gmnd", "cfface_base_lod15_gmnd", "cfface_base_txmt", "cfface_eyes", "cfface_brows"},
    {0x02, 2, "cmface_base_gmnd", "cmface_base_lod15_gmnd", "cmface_base_txmt", "cmface_eyes", "cmface_brows"},
    {0x04, 1, "tfface_base_gmnd", "tfface_base_lod15_gmnd", "tfface_base_txmt", "tfface_eyes", "tfface_brows"},
    {0x04, 2, "tmface_base_gmnd", "tmface_base_lod15_gmnd", "tmface_base_txmt", "tmface_eyes", "tmface_brows"},
    {0x08, 1, "afface_base_gmnd", "afface_base_lod15_gmnd", "afface_base_txmt", "afface_eyes", "afface_brows"},
    {0x08, 2, "amface_base_gmnd", "amface_base_lod15_gmnd", "amface_base_txmt", "amface_eyes", "amface_brows"},
    {0x10, 1, "efface_base_gmnd", "efface_base_lod15_gmnd", "efface_base_txmt", "efface_eyes", "efface_brows"},
    {0x10, 2, "emface_base_gmnd", "emface_base_lod15_gmnd", "emface_base_txmt", "emface_eyes", "emface_brows"},
    {0x20, 1, "bfface_base_gmnd", "bfface_base_lod15_gmnd", "bfface_base_txmt", "bfface_eyes", "bfface_brows"},
    {0x20, 2, "bmface_base_gmnd", "bmface_base_lod15_gmnd", "bmface_base_txmt", "bmface_eyes", "bmface_brows"},
}};

const BaseFaceRow* baseFaceRow(std::uint32_t ageFlag, std::uint32_t gender) {
    for (const auto& row : baseFaces)
        if (row.ageFlag == ageFlag && row.gender == gender) return &row;
    return nullptr;
}

std::optional<std::vector<std::byte>> baseFaceNode(Assets& assets, std::uint32_t ageFlag, std::uint32_t gender,
                                                   bool lod15, const std::string&) {
    const auto* row = baseFaceRow(ageFlag, gender);
    if (!row) return std::nullopt;
    return assets.readNamed(kFaceNodeType, lod15 ? row->nodeLod15 : row->node);
}

std::optional<faceshape::FaceShape> madeFaceShape(Assets& assets, std::span<const CatalogPart>, const std::string&,
                                                  const std::string&) {
    // The made face is its age's base face: its shape moves no region.
    if (!baseFaceNode(assets, 0x08, 1, false, {}) && !baseFaceNode(assets, 0x08, 2, false, {})) {
        log::write(log::Level::warning, "made face shape: a base face is missing, so no face shape is made");
        return std::nullopt;
    }
    return faceshape::FaceShape{};
}

std::optional<NewbornFaceVertices> madeFaceMesh(Assets& assets, std::span<const CatalogPart>, const std::string&,
                                                const std::string&, int ageIndex, std::uint8_t female, bool lod15) {
    return baseFaceVertices(assets, ageIndex, female, lod15);
}

std::vector<FaceGrip> madeFaceGrips(Assets&, std::span<const CatalogPart>, const std::string&, const std::string&, int,
                                    std::uint32_t, const std::string&) {
    return {};
}

std::optional<faceshape::FaceShape> newbornFaceShape(Assets&, const faceshape::FaceShape& first,
                                                     const faceshape::FaceShape&, const RegionParents&,
                                                     const std::string&) {
    return first;
}

std::optional<NewbornFaceVertices> newbornFaceNormals(Assets& assets, const faceshape::FaceShape&,
                                                      const faceshape::FaceShape&, const RegionParents&,
                                                      const std::string&, int ageIndex, std::uint8_t female,
                                                      bool lod15) {
    return baseFaceVertices(assets, ageIndex, female, lod15);
}

std::vector<FaceGrip> newbornFaceGrips(Assets&, const faceshape::FaceShape&, const faceshape::FaceShape&,
                                       const RegionParents&, const std::string&, int, std::uint32_t,
                                       const std::string&) {
    return {};
}

std::optional<FaceMaterialParts> newbornFaceMaterialParts(Assets& assets, std::uint32_t ageFlag, std::uint32_t gender,
                                                          const std::string&, const std::string&, const std::string&,
                                                          const std::string&, const std::vector<std::string>&) {
    const auto* row = baseFaceRow(ageFlag, gender);
    if (!row) return std::nullopt;
    auto material = assets.readNamed(kFaceMaterialType, row->material);
    if (!material) return std::nullopt;
    FaceMaterialParts parts;
    parts.material = std::move(*material);
    parts.firstOverlay = {std::string(row->firstOverlay), 1, std::string(row->firstOverlay) + "_cmpm"};
    parts.secondOverlay = {std::string(row->secondOverlay), 2, std::string(row->secondOverlay) + "_cmpm"};
    return parts;
}

std::optional<OverlayReferences> outfitPartReferences(Assets&, const MeshOverlayPart&, std::string& reason) {
    reason = "mesh overlays are not read yet";
    return std::nullopt;
}

std::vector<float> fitOverlayVertices(std::span<const float>, std::span<const float>, std::span<const std::byte>,
                                      std::span<const float>, std::span<const float>) {
    return {};
}

std::vector<std::byte> meshMaskBytes(std::span<const std::byte> geometry) {
    const auto mesh = sg::readMesh(geometry);
    std::vector<std::byte> out;
    for (const auto& linkage : mesh.linkages)
        if (const auto* element = sg::findElement(mesh, linkage.elements, kMask))
            out.insert(out.end(), element->data.begin(), element->data.end());
    return out;
}

std::vector<float> meshPositions(std::span<const std::byte> geometry) {
    const auto mesh = sg::readMesh(geometry);
    std::vector<float> out;
    for (const auto& linkage : mesh.linkages) {
        const auto part = sg::partElementFloats(mesh, linkage, kPositions, 0);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

} // namespace ts2::scene
