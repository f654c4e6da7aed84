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

std::uint32_t numberOf(const std::map<std::string, std::string>& properties, const std::string& key) {
    const auto it = properties.find(key);
    if (it == properties.end()) return 0;
    const auto& text = it->second;
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    return parseU32(text, hex ? 16 : 10).value_or(0);
}

bool toneFits(const std::map<std::string, std::string>& properties, const std::string& key, const std::string& tone) {
    const auto it = properties.find(key);
    if (it == properties.end()) return true;
    return it->second == kAnyTone || equalsIgnoringCase(it->second, tone);
}

bool fits(const BabyCatalog::Entry& entry, const BabyRequest& request) {
    const auto gender = numberOf(entry.properties, "gender");
    return (gender == 0 || (gender & request.gender) != 0) && toneFits(entry.properties, "skintone", request.skinTone);
}

} // namespace

std::optional<BabyOutfit> BabyCatalog::outfitFor(const BabyRequest& request) const {
    for (const auto& outfit : parts) {
        if (!fits(outfit, request) || (numberOf(outfit.properties, "parts") & 0xB) != 0xB) continue;
        BabyOutfit answer{outfit.key, {}};
        for (const std::uint32_t flag : {1u, 2u, 8u})
            for (const auto& part : parts)
                if (&part != &outfit && fits(part, request) && numberOf(part.properties, "parts") == flag) {
                    answer.parts.emplace(flag, part.key);
                    break;
                }
        return answer;
    }
    return std::nullopt;
}

std::string BabyCatalog::familyFor(const BabyRequest& request) const {
    for (const auto& overlay : overlays)
        if (toneFits(overlay.properties, "hairtone", request.hairTone))
            if (const auto it = overlay.properties.find("family"); it != overlay.properties.end()) return it->second;
    return {};
}

BabyCatalog loadBabyCatalog(const std::vector<std::filesystem::path>& skinPackages) {
    BabyCatalog catalog;
    for (const auto& path : skinPackages) {
        try {
            dbpf::Package package(path);
            for (const auto& entry : package.entries) {
                const bool part = entry.key.type == kPartSetType;
                if (!part && entry.key.type != kTextureOverlaySetType) continue;
                auto properties = propertyset::textMap(package.read(entry));
                if ((numberOf(properties, "age") & kBabyAge) == 0) continue;
                (part ? catalog.parts : catalog.overlays).push_back({entry.key, std::move(properties)});
            }
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("baby catalog: a skin package that can't be read is passed over: {}", e.what()),
                          "src/scene/sim_faces", __LINE__);
        }
    }
    return catalog;
}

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

void blendNewbornFace(sg::Mesh&, const std::optional<faceshape::FaceShape>&, const std::optional<faceshape::FaceShape>&,
                      const RegionParents&, const std::map<std::string, std::vector<MaskPoint>>&,
                      const std::vector<FacePair>&) {}

} // namespace ts2::scene
