// The grip bones that carry glasses and what sits at the mouth, moved with the eyes and the mouth
// of a face born or made on the lot.

#include "scene/newborn_face_shape.hpp"

#include "diagnostics/log.hpp"
#include "scene/assets.hpp"
#include "scene/lowercase.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <variant>

namespace ts2::scene {

namespace sg = scenegraph;

namespace {

// Works out where two grip bones belong once a face has been reshaped. Both public entry points
// first build moved vertex positions over the same base face, one by blending two parents' faces
// and the other from a face template, then hand them to a shared routine. That routine averages
// how far a mask region moved, turns the average into the space of the bone's parent, and adds it
// to the bone's stored translation. The positions must have the vertex order of the geometry
// passed with them, because the two are subtracted index by index.
constexpr std::uint32_t kSkeletonType = 0xE519C933;

struct GripRow {
    const char* bone;
    const char* region;
};
// Each bone follows the mask region beside it. A bone or region that can't be found drops only its
// own row, so the result can hold fewer grips than this table.
constexpr GripRow kGrips[] = {{"glasses_grip", "eyes"}, {"mouth_grip", "mouth"}};

using Quaternion = std::array<float, 4>; // x, y, z, w

// The block keeps its floats as raw words, so the bits are reinterpreted; a numeric conversion
// would give quite different values.
Quaternion rotationOf(const sg::TransformNodeBlock& block) {
    return {std::bit_cast<float>(block.rotation[0]), std::bit_cast<float>(block.rotation[1]),
            std::bit_cast<float>(block.rotation[2]), std::bit_cast<float>(block.rotation[3])};
}

std::array<float, 3> translationOf(const sg::TransformNodeBlock& block) {
    return {std::bit_cast<float>(block.translation[0]), std::bit_cast<float>(block.translation[1]),
            std::bit_cast<float>(block.translation[2])};
}

// The Hamilton product a × b.
Quaternion product(const Quaternion& a, const Quaternion& b) {
    // The scalar part is stored last, so a[3] and b[3] are the w terms. Order matters: as a
    // rotation, a × b turns by b first and then by a.
    return {
        a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
        a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

Quaternion normalised(Quaternion q) {
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // A quaternion of length zero is returned as it is, which avoids a division by zero.
    if (length > 0)
        for (auto& f : q) f /= length;
    return q;
}

// The first transform node whose children name the block.
std::optional<std::size_t> parentOf(const sg::Record& record, std::size_t block) {
    for (std::size_t i = 0; i < record.blocks.size(); ++i) {
        const auto* node = std::get_if<sg::TransformNodeBlock>(&record.blocks[i]);
        if (!node) continue;
        for (const auto& child : node->composition.children)
            if (child.index == block) return i;
    }
    return std::nullopt;
}

// The vector turned by the quaternion: q v q*.
std::array<double, 3> turned(const std::array<double, 3>& v, const Quaternion& q) {
    // Expects a unit quaternion; any other length would scale the vector as well. For example, q =
    // (0, 0, 0.7071, 0.7071), a quarter turn about z, takes (1, 0, 0) to (0, 1, 0).
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // q × (v, 0)
    const double px = w * v[0] + y * v[2] - z * v[1];
    const double py = w * v[1] - x * v[2] + z * v[0];
    const double pz = w * v[2] + x * v[1] - y * v[0];
    const double pw = -x * v[0] - y * v[1] - z * v[2];
    // (p) × q*, q* = (-x, -y, -z, w)
    return {pw * -x + px * w + py * -z - pz * -y, pw * -y - px * -z + py * w + pz * -x,
            pw * -z + px * -y - py * -x + pz * w};
}

std::optional<FaceGeometry> baseFaceGeometry(Assets& assets, std::uint32_t ageFlags, std::uint32_t genderFlags,
                                             const std::string& skinTone) {
    // Zero flags come from a negative age index, and end here before any asset is looked up.
    if (ageFlags == 0) return std::nullopt;
    const auto parts = faceParts(assets);
    const auto mesh = nodeMesh(assets, findBaseFaceNode(assets, parts, ageFlags, genderFlags, false, skinTone));
    if (!mesh) return std::nullopt;
    return faceGeometry(*mesh);
}

// Index 7 borrows the face data of index 3; every other index stands for itself.
int mappedAge(int ageIndex) { return ageIndex == 7 ? 3 : ageIndex; }

std::uint32_t mappedAgeFlags(int ageIndex) {
    const int age = mappedAge(ageIndex);
    return age < 0 ? 0u : faceAgeFlags(static_cast<unsigned>(age));
}

} // namespace

// Uses the age index as given, not the mapped one. Index 4 with gender flags 1 gives
// "efFace_cres"; indices without a case of their own, 7 among them, take the "a" prefix. Gender
// flags other than exactly 1 give "m", and the first two ages ignore gender.
std::string faceSkeletonName(int ageIndex, std::uint32_t genderFlags) {
    if (ageIndex == 0) return "puFace_cres";
    if (ageIndex == 1) return "cuFace_cres";
    const char* age = ageIndex == 2 ? "t" : ageIndex == 4 ? "e" : "a";
    return fmt::format("{}{}Face_cres", age, genderFlags == 1 ? "f" : "m");
}

// Compares names without regard to case and returns the first match. The index always refers to a
// TransformNodeBlock, which callers rely on when they use std::get on it.
std::optional<std::size_t> findBone(const sg::Record& skeleton, std::string_view name) {
    const std::string wanted = lowercase(name);
    for (std::size_t i = 0; i < skeleton.blocks.size(); ++i)
        if (const auto* node = std::get_if<sg::TransformNodeBlock>(&skeleton.blocks[i]))
            if (lowercase(node->composition.graph.name) == wanted) return i;
    return std::nullopt;
}

std::array<float, 4> boneWorldRotation(const sg::Record& skeleton, std::size_t block) {
    std::vector<std::size_t> chain{block};
    // Climbs from the bone to its topmost ancestor. The step limit is the block count, so a record
    // whose nodes name each other in a ring still ends the loop.
    for (std::size_t step = 0; step < skeleton.blocks.size(); ++step) {
        const auto parent = parentOf(skeleton, chain.back());
        if (!parent) break;
        chain.push_back(*parent);
    }
    const auto rotation = [&](std::size_t i) -> Quaternion {
        const auto* node =
            i < skeleton.blocks.size() ? std::get_if<sg::TransformNodeBlock>(&skeleton.blocks[i]) : nullptr;
        // A block that isn't a transform node counts as no rotation, so it leaves the running
        // product's direction unchanged.
        return node ? rotationOf(*node) : Quaternion{0, 0, 0, 1};
    };
    // Starts at the topmost ancestor, the last entry, and multiplies down to the bone, so each
    // local rotation is applied within its parent's. Normalising after each product keeps rounding
    // errors from building up along the chain.
    Quaternion running = rotation(chain.back());
    for (std::size_t i = chain.size() - 1; i-- > 0;) running = normalised(product(running, rotation(chain[i])));
    return running;
}

std::vector<FaceGrip> newFaceGrips(Assets& assets, const FaceGeometry& geometry, const CornerMasks& masks,
                                   std::span<const float> positions, int ageIndex, std::uint32_t genderFlags,
                                   const std::string& skeletonName) {
    const auto skeletonBytes = assets.readNamed(kSkeletonType, skeletonName);
    const auto faceBytes = assets.readNamed(kSkeletonType, faceSkeletonName(ageIndex, genderFlags));
    if (!skeletonBytes) {
        log::warnOnce("new face grips: no skeleton model, so no grips are made", __FILE__, __LINE__);
        return {};
    }
    const sg::Record skeleton = sg::readRecord(*skeletonBytes);
    std::optional<sg::Record> face;
    // The face skeleton is optional: without it the grips start from the bones of the main
    // skeleton.
    if (faceBytes) face = sg::readRecord(*faceBytes);

    std::vector<FaceGrip> grips;
    for (const auto& row : kGrips) {
        const auto bone = findBone(skeleton, row.bone);
        if (!bone) continue;
        const auto region = masks.find(row.region);
        if (region == masks.end()) continue;
        const auto weights = geometry.vertexWeights(region->second);
        std::array<double, 3> sum{0, 0, 0};
        std::size_t count = 0;
        for (const std::uint16_t c : geometry.corners) {
            // Only vertices wholly inside the region count, so its soft border can't dilute the
            // average. The loop runs over corners, so a vertex shared by four triangles is counted
            // four times.
            if (weights[c] != 1.0f || 3 * std::size_t{c} + 2 >= positions.size()) continue;
            for (std::size_t k = 0; k < 3; ++k)
                sum[k] +=
                    static_cast<double>(positions[3 * c + k]) - static_cast<double>(geometry.positions[3 * c + k]);
            ++count;
        }
        // With no full-weight corner there is no average to take, and dividing by the count would
        // fail; the bone gets no grip.
        if (count == 0) continue;
        const std::array<double, 3> displacement{sum[0] / static_cast<double>(count),
                                                 sum[1] / static_cast<double>(count),
                                                 sum[2] / static_cast<double>(count)};

        // The rest pose comes from the face skeleton when it has the bone, otherwise from the main
        // skeleton.
        const auto* node = &std::get<sg::TransformNodeBlock>(skeleton.blocks[*bone]);
        if (face)
            if (const auto faceBone = findBone(*face, row.bone))
                node = &std::get<sg::TransformNodeBlock>(face->blocks[*faceBone]);
        FaceGrip grip{row.bone, translationOf(*node), rotationOf(*node)};
        // A baby's grips stay where its face skeleton holds them.
        if (mappedAge(ageIndex) != 5) {
            const auto parent = parentOf(skeleton, *bone);
            // The displacement is in model space, but a bone's translation is relative to its
            // parent. Turning by the conjugate of the parent's world rotation undoes that
            // rotation. The parent is looked up in the main skeleton even when the rest pose came
            // from the face skeleton.
            const Quaternion r = parent ? boneWorldRotation(skeleton, *parent) : Quaternion{0, 0, 0, 1};
            const auto moved = turned(displacement, {-r[0], -r[1], -r[2], r[3]});
            for (std::size_t k = 0; k < 3; ++k)
                grip.translation[k] = static_cast<float>(static_cast<double>(grip.translation[k]) + moved[k]);
        }
        grips.push_back(std::move(grip));
    }
    return grips;
}

std::vector<FaceGrip> newbornFaceGrips(Assets& assets, const faceshape::FaceShape& first,
                                       const faceshape::FaceShape& second, const RegionParents& regions,
                                       const std::string& skinTone, int ageIndex, std::uint32_t genderFlags,
                                       const std::string& skeleton) {
    const auto info = faceInfo(assets);
    if (!info) {
        log::warnOnce("newborn face grips: no FaceInfo, so no grips are made", __FILE__, __LINE__);
        return {};
    }
    const std::uint32_t ageFlags = mappedAgeFlags(ageIndex);
    const std::uint8_t gender = genderFlags == 1 ? 1 : 0;
    const auto geometry = baseFaceGeometry(assets, ageFlags, genderFlags, skinTone);
    const auto age = static_cast<std::uint8_t>(mappedAge(ageIndex));
    const auto* a = geometry ? first.findPoint(age, gender, 0) : nullptr;
    const auto* b = geometry ? second.findPoint(age, gender, 0) : nullptr;
    // The checks run in this order because the parents' lists are looked up only when a base face
    // exists; a missing list fails the fit, so both pointers can be dereferenced below.
    if (!geometry || !face_detail::fitsBaseFace(a, *geometry) || !face_detail::fitsBaseFace(b, *geometry)) {
        log::warnOnce(
            "newborn face grips: a base face or parent's face is missing or doesn't fit, so no grips are made",
            __FILE__, __LINE__);
        return {};
    }
    const auto masks = cornerMasks(assets, ageFlags, false);
    const NewbornFaceContext context{age, gender, &*info, &masks, &regions};
    const auto positions = newbornFacePositions(*geometry, *a, *b, context);
    return newFaceGrips(assets, *geometry, masks, positions, ageIndex, genderFlags, skeleton);
}

std::vector<FaceGrip> madeFaceGrips(Assets& assets, std::span<const CatalogPart> templates,
                                    const std::string& faceTemplate, const std::string& skinTone, int ageIndex,
                                    std::uint32_t genderFlags, const std::string& skeleton) {
    const std::uint32_t ageFlags = mappedAgeFlags(ageIndex);
    const auto geometry = baseFaceGeometry(assets, ageFlags, genderFlags, skinTone);
    if (!geometry) {
        log::warnOnce("made face grips: a base face is missing, so no grips are made", __FILE__, __LINE__);
        return {};
    }
    const auto masks = cornerMasks(assets, ageFlags, false);
    std::optional<sg::Mesh> mesh;
    if (!faceTemplate.empty()) mesh = faceTemplateMesh(assets, templates, faceTemplate, ageFlags, genderFlags, false);
    // Without a template mesh the positions equal the base face, the displacement is zero, and the
    // grips keep their skeleton positions.
    const auto positions = mesh ? templateFacePositions(*geometry, *mesh, masks) : geometry->positions;
    return newFaceGrips(assets, *geometry, masks, positions, ageIndex, genderFlags, skeleton);
}

} // namespace ts2::scene
