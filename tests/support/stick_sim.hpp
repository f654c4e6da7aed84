#pragma once
// A stick Sim on a rig: one white box along each named bone, skinned to it alone, and a red box
// centred 5 cm above the head bone, where the UI camera looks. Each box face is cut into
// `cuts` x `cuts` quads, so that benchmarks can give it a Sim's triangle count.

#include "scene/clip_sampling.hpp"
#include "scene/rig.hpp"
#include "scene/scene.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace ts2::test {

inline constexpr float kStickHalfWidth = 0.035f;
inline constexpr float kStickHeadLift = 0.05f;

// A box from `low` to `high` in the frame, all of its vertices on joint `joint`.
inline void appendStickBox(scene::MeshPart& part, const scene::Transform& frame, std::uint8_t joint, scene::Vec3 low,
                           scene::Vec3 high, int cuts = 1) {
    for (int axis = 0; axis < 3; ++axis)
        for (const float side : {-1.0f, 1.0f}) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const auto base = std::uint32_t(part.positions.size() / 3);
            for (int j = 0; j <= cuts; ++j)
                for (int i = 0; i <= cuts; ++i) {
                    const float a = float(i) / float(cuts), b = float(j) / float(cuts);
                    scene::Vec3 p{};
                    p[std::size_t(axis)] = side > 0 ? high[std::size_t(axis)] : low[std::size_t(axis)];
                    p[std::size_t(u)] = low[std::size_t(u)] + a * (high[std::size_t(u)] - low[std::size_t(u)]);
                    p[std::size_t(v)] = low[std::size_t(v)] + b * (high[std::size_t(v)] - low[std::size_t(v)]);
                    frame.apply(p, true);
                    part.positions.insert(part.positions.end(), p.begin(), p.end());
                    scene::Vec3 n{0, 0, 0};
                    n[std::size_t(axis)] = side;
                    frame.apply(n, false);
                    part.normals.insert(part.normals.end(), n.begin(), n.end());
                    part.uvs.insert(part.uvs.end(), {a, b});
                    part.boneIndices.insert(part.boneIndices.end(), {joint, 255, 255, 255});
                    part.boneWeights.insert(part.boneWeights.end(), {1, 0, 0, 0});
                }
            const auto row = std::uint32_t(cuts + 1);
            for (std::uint32_t j = 0; j < std::uint32_t(cuts); ++j)
                for (std::uint32_t i = 0; i < std::uint32_t(cuts); ++i) {
                    const std::uint32_t q = base + j * row + i;
                    // Wound outwards on either side.
                    if (side > 0)
                        part.indices.insert(part.indices.end(), {q, q + 1, q + row + 1, q, q + row + 1, q + row});
                    else part.indices.insert(part.indices.end(), {q, q + row + 1, q + 1, q, q + row, q + row + 1});
                }
        }
}

// Appends the stick Sim's mesh (parts: body material `bodyMaterial`, head `bodyMaterial + 1`) and
// its instance to the scene and sets the actor's rig and part.
inline void addStickSim(scene::Scene& s, scene::Actor& actor, const std::shared_ptr<const scene::Rig>& rig,
                        std::int32_t bodyMaterial, int cuts = 1) {
    std::vector<scene::Transform> rest;
    scene::poseRig(*rig, nullptr, 0, rest, nullptr);
    scene::Mesh mesh;
    mesh.name = "stick";
    scene::MeshPart body, head;
    body.material = bodyMaterial;
    head.material = bodyMaterial + 1;
    for (std::size_t b = 0; b < rig->bones.size(); ++b) {
        const auto& bone = rig->bones[b];
        if (bone.name.empty()) continue;
        const auto joint = std::uint8_t(mesh.joints.size());
        mesh.joints.push_back({bone.name, rest[b].inverse(), {}, {}});
        if (bone.name == "head") {
            scene::Transform frame;
            frame.m[3] = rest[b].m[3];
            frame.m[7] = rest[b].m[7];
            frame.m[11] = rest[b].m[11] + kStickHeadLift;
            appendStickBox(head, frame, joint, {-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}, cuts);
            continue;
        }
        float length = 0.1f;
        for (std::size_t c = b + 1; c < rig->bones.size(); ++c)
            if (rig->bones[c].parent == std::int32_t(b)) {
                length = std::max(0.05f, rig->bones[c].translation[1]);
                break;
            }
        appendStickBox(body, rest[b], joint, {-kStickHalfWidth, 0, -kStickHalfWidth},
                       {kStickHalfWidth, length, kStickHalfWidth}, cuts);
    }
    mesh.parts = {body, head};
    s.meshes.push_back(std::move(mesh));
    scene::Instance instance;
    instance.mesh = std::int32_t(s.meshes.size() - 1);
    s.instances.push_back(instance);
    actor.rig = rig;
    actor.age = 8;
    actor.gender = 2;
    actor.parts = {{s.instances.size() - 1, scene::jointBones(s.meshes.back(), *rig)}};
}

} // namespace ts2::test
