/*
 * Finds where a named bone of a model stands, either from the bones stored with the model or, when
 * poses are given, by composing the node transforms from the root down to that bone. Poses replace
 * the transforms of nodes they name, and the rest keep their own.
 */
#include "sim/route/route_model.hpp"

#include <cctype>
#include <cmath>

namespace ts2::sim {

namespace {

using Placement = std::array<std::array<float, 4>, 3>;

// The cast matters because tolower is undefined for negative char values.
std::string lowered(const std::string& text) {
    std::string out = text;
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool allFinite(const BonePose& pose) {
    for (const float v : pose.translation)
        if (!std::isfinite(v)) return false;
    for (const float v : pose.rotation)
        if (!std::isfinite(v)) return false;
    return true;
}

// Rows of a rotation from a quaternion in x, y, z, w order, with the translation as last column.
// It is not normalised here, so it must have unit length.
Placement placementOf(const std::array<float, 3>& t, const std::array<float, 4>& q) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), t[0]},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), t[1]},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y), t[2]}}};
}

// a * b, both read as 4 by 4 with the last row (0, 0, 0, 1).
Placement multiplied(const Placement& a, const Placement& b) {
    Placement r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 3; ++k) sum += a[i][k] * b[k][j];
            if (j == 3) sum += a[i][3];
            r[i][j] = sum;
        }
    }
    return r;
}

} // namespace

std::optional<ModelBone> boneOfModel(const RouteModel& model, const std::string& bone,
                                     std::span<const BonePose> poses) {
    if (poses.empty()) {
        const auto it = model.bones.find(bone);
        if (it == model.bones.end()) return std::nullopt;
        return it->second;
    }
    std::int32_t found = -1;
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        // The match is exact and the first node wins.
        if (!model.nodes[i].name.empty() && model.nodes[i].name == bone) {
            found = static_cast<std::int32_t>(i);
            break;
        }
    }
    if (found < 0) return std::nullopt;
    std::vector<std::int32_t> chain;
    for (std::int32_t n = found;;) {
        chain.push_back(n);
        const auto parent = model.nodes[static_cast<std::size_t>(n)].parent;
        // A parent must come before its child in the list; any other index ends the chain, so the
        // walk cannot loop.
        if (parent < 0 || parent >= n) break;
        n = parent;
    }
    Placement placement{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    // The chain was gathered from the bone upwards, so it is run backwards to apply the root
    // first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const auto& node = model.nodes[static_cast<std::size_t>(*it)];
        auto translation = node.translation;
        auto rotation = node.rotation;
        if (!node.name.empty()) {
            for (const auto& pose : poses) {
                // Only the pose's name is lowered, so node names must be lower case to match. A
                // non-finite pose is passed over and a later one of that name may serve.
                if (lowered(pose.name) == node.name && allFinite(pose)) {
                    translation = pose.translation;
                    rotation = pose.rotation;
                    break;
                }
            }
        }
        placement = multiplied(placement, placementOf(translation, rotation));
    }
    // The angle is the heading of the bone's own x axis on the plane: a quarter turn about the
    // vertical gives atan2(1, 0), or 90 degrees.
    const ModelBone result{placement[0][3], placement[1][3], std::atan2(placement[1][0], placement[0][0]),
                           placement[2][3]};
    if (!std::isfinite(result.x) || !std::isfinite(result.y) || !std::isfinite(result.angle) ||
        !std::isfinite(result.z))
        return std::nullopt;
    return result;
}

} // namespace ts2::sim
