#include "scene/sim_faces.hpp"

#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "scene/assets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

namespace ts2::scene {

namespace sg = scenegraph;

namespace {

constexpr std::uint32_t kPositions = 0x5B830781;
constexpr std::uint32_t kMask = 0xDB830795;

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

std::vector<MaskPoint> regionMaskPoints(const sg::Mesh& mesh) {
    std::vector<MaskPoint> points;
    for (const auto& linkage : mesh.linkages) {
        const auto uvs = sg::partElementFloats(mesh, linkage, sg::kUvElement, 0);
        const auto* mask = sg::findElement(mesh, linkage.elements, kMask);
        const std::size_t n = uvs.size() / 2;
        if (!mask || mask->data.size() < 4 * n) continue;
        for (std::size_t i = 0; i < n; ++i) {
            const auto weight = static_cast<float>(std::to_integer<unsigned>(mask->data[4 * i + 3]) / 255.0);
            if (weight >= 0.0001f) points.push_back({uvs[2 * i], uvs[2 * i + 1], weight});
        }
    }
    return points;
}

void applyFaceTemplate(sg::Mesh&, const sg::Mesh&, const std::map<std::string, std::vector<MaskPoint>>&) {}

void blendNewbornFace(sg::Mesh&, const std::optional<faceshape::FaceShape>&, const std::optional<faceshape::FaceShape>&,
                      const RegionParents&, const std::map<std::string, std::vector<MaskPoint>>&,
                      const std::vector<FacePair>&) {}

} // namespace ts2::scene
