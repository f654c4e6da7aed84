/*
 * Builds the mesh edit that reshapes a baby's face mesh from the face shapes of two parents.
 * newbornFaceEdit only packs its inputs into a constant, shared blend; the work starts when the
 * returned edit is called with a mesh. The first call that passes the edit's checks scans the
 * skins for region masks and face pairs and leaves them in the NewbornFaceData, where other edits
 * holding the same record find them. The blending itself is done by blendNewbornFace.
 */
#include "scene/newborn_face.hpp"

#include "diagnostics/log.hpp"
#include "formats/property_set.hpp"
#include "formats/reference_list.hpp"
#include "scene/assets.hpp"
#include "scene/sim_faces.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

namespace ts2::scene {

namespace sg = scenegraph;

namespace {

// 1 << 5, the flag faceAgeFlags gives for age index 5, baby; hasBabyList looks up the same index.
constexpr std::uint32_t kBabyAgeFlags = 32;
constexpr std::uint32_t kReferenceListType = 0xAC506764;

// What one edit blends the newborn's face from.
struct Blend {
    std::optional<faceshape::FaceShape> first;
    std::optional<faceshape::FaceShape> second;
    RegionParents regionParents;
    std::shared_ptr<NewbornFaceData> data;
};

bool hasBabyList(const std::optional<faceshape::FaceShape>& shape) { return shape && shape->findPoint(5, 0, 0); }

// The leading decimal digits of a text; 0 without any.
std::uint32_t decimalNumber(const std::string& text) {
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        // Clamping at each digit keeps value within 32 bits, so the next value * 10 + 9 can't
        // overflow the 64-bit variable.
        value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'), 0xFFFFFFFFull);
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::map<std::string, std::vector<MaskPoint>> faceRegionMasks(Assets& assets, std::uint32_t ageFlags) {
    std::map<std::string, std::vector<MaskPoint>> masks;
    assets.forEachSkinResourceWithLink(
        kFaceRegionSetType, [&](const sg::Link& key, const std::vector<std::byte>& bytes) {
            try {
                const auto properties = propertyset::textMap(bytes);
                const auto name = properties.find("name");
                const auto age = properties.find("age");
                if (name == properties.end() || age == properties.end()) return;
                if ((decimalNumber(age->second) & ageFlags) == 0 || masks.contains(name->second)) return;
                const auto list = assets.readSkin({kReferenceListType, key.group, key.instance, key.instanceHigh});
                if (!list) return;
                const auto references = sg::readReferenceList(*list);
                const auto shape = std::find_if(references.begin(), references.end(),
                                                [](const dbpf::ResourceKey& r) { return r.type == kShapeType; });
                if (shape == references.end()) return;
                // The name is entered only once its mesh was found, so a set that fails earlier
                // leaves the name to a later one.
                if (const auto mesh = shapeMesh(assets, *shape)) masks[name->second] = regionMaskPoints(*mesh);
            } catch (const std::exception& e) {
                log::warnOnce(fmt::format("face: a face region that can't be read is left out: {}", e.what()), __FILE__,
                              __LINE__);
            }
        });
    return masks;
}

std::vector<FacePair> facePairs(Assets& assets) {
    std::vector<FacePair> pairs;
    assets.forEachSkinResource(kFaceRecordType, [&](const std::vector<std::byte>& bytes) {
        // The scan has no early end, so later records are skipped here once pairs are found. A
        // record without pairs, or one that throws, leaves the list empty and the next is tried.
        if (!pairs.empty()) return;
        try {
            pairs = readFacePairs(bytes);
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("newborn face: the face pairs can't be read: {}", e.what()), __FILE__, __LINE__);
        }
    });
    return pairs;
}

MeshEdit newbornFaceEdit(Assets& assets, std::shared_ptr<NewbornFaceData> data, std::string name,
                         std::optional<faceshape::FaceShape> first, std::optional<faceshape::FaceShape> second,
                         RegionParents regionParents) {
    if (!data) data = std::make_shared<NewbornFaceData>();
    // Copies of the edit share this one blend instead of each copying both face shapes.
    auto blend = std::make_shared<const Blend>(
        Blend{std::move(first), std::move(second), std::move(regionParents), std::move(data)});
    return {std::move(name), [&assets, blend](sg::Mesh& mesh) {
                // Without both parents' baby faces the newborn keeps the base baby face.
                if (blend->regionParents.empty() || !hasBabyList(blend->first) || !hasBabyList(blend->second)) return;
                auto& shared = *blend->data;
                // regionMasks marks both fields as loaded. An empty map engages it too, so skins
                // without regions are not scanned again.
                if (!shared.regionMasks) {
                    shared.regionMasks = faceRegionMasks(assets, kBabyAgeFlags);
                    shared.pairs = facePairs(assets);
                }
                blendNewbornFace(mesh, blend->first, blend->second, blend->regionParents, *shared.regionMasks,
                                 shared.pairs);
            }};
}

} // namespace ts2::scene
