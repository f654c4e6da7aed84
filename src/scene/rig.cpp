/*
 * Builds a bone list from a skeleton's node tree and adapts it to meshes and body sizes. loadRig
 * reads and parses the resource, then walkBones flattens the tree depth first, so a parent's index
 * is lower than its children's. Bones refer to each other by index, which means that reordering
 * the list would break parents and joint tables alike. stretchRig works on its own copy and
 * records the stretch it reached, which its next call builds on.
 */
#include "scene/rig.hpp"

#include "formats/scenegraph_node.hpp"
#include "scene/assets.hpp"
#include "scene/lowercase.hpp"
#include "scene/scene.hpp"

#include <bit>
#include <cmath>

namespace ts2::scene {

namespace {

namespace sg = scenegraph;

// Deeper node trees than this are cut: no skeleton of the game comes near it.
constexpr int kDeepestBone = 64;

// The words are raw bits, some integers and some floats. Unsigned comparison sends 0xFFFFFFFF to
// "none" along with other values out of range; for the stretch axis "none" is 3, so a 7 becomes 3.
void applyBoneData(Bone& bone, const std::array<std::uint32_t, 8>& words) {
    bone.orientation = {std::bit_cast<float>(words[4]), std::bit_cast<float>(words[5]), std::bit_cast<float>(words[6]),
                        std::bit_cast<float>(words[7])};
    bone.turnAxis = words[0] < 3 ? static_cast<std::int32_t>(words[0]) : -1;
    bone.mirrorAxis = words[1] < 3 ? static_cast<std::int32_t>(words[1]) : -1;
    bone.stretchAxis = words[2] <= 4 ? static_cast<std::int32_t>(words[2]) : 3;
    const float weight = std::bit_cast<float>(words[3]);
    bone.stretchWeight = std::isfinite(weight) ? weight : 0.0f;
}

void walkBones(const sg::ResourceNode& node, std::uint64_t block, std::int32_t parent, int depth,
               std::vector<bool>& visited, Rig& rig) {
    // The visited mark stops cycles and gives a node reached twice one bone, under the parent that
    // came first.
    if (block >= node.nodes.size() || visited[block] || depth > kDeepestBone) return;
    visited[block] = true;
    const sg::SceneNode& n = node.nodes[block];
    Bone bone;
    if (n.kind == sg::NodeKind::transform || n.kind == sg::NodeKind::shapeReference) bone.name = lowercase(n.name);
    bone.parent = parent;
    bone.translation = n.translation;
    bone.rotation = n.rotation;
    for (const std::uint32_t extension : n.extensions)
        if (extension < node.nodes.size() && node.nodes[extension].boneData)
            applyBoneData(bone, *node.nodes[extension].boneData);
    // The index is taken before the push and handed to the children as their parent. Unnamed nodes
    // get a bone too, so their transforms stay in the chain.
    const auto index = static_cast<std::int32_t>(rig.bones.size());
    rig.bones.push_back(std::move(bone));
    for (const std::uint32_t child : n.children) walkBones(node, child, index, depth + 1, visited, rig);
}

} // namespace

std::int32_t Rig::boneIndex(const std::string& name) const {
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return static_cast<std::int32_t>(i);
    return -1;
}

// Changes only the axis, so it must run before stretchRig to affect that stretch.
void Rig::markArmBones() {
    for (const char* arm : {"l_upperarm", "r_upperarm"})
        if (const std::int32_t b = boneIndex(arm); b >= 0) bones[std::size_t(b)].stretchAxis = 1;
}

Rig loadRig(Assets& assets, const std::string& skeleton) {
    Rig rig;
    const auto bytes = assets.readNamed(kResourceNodeType, skeleton + "_cres");
    if (!bytes) return rig;
    sg::ResourceNode node;
    try {
        node = sg::readResourceNode(*bytes);
    } catch (const std::exception&) {
        // An unreadable resource ends like a missing one, with a rig without bones.
        return rig;
    }
    if (node.nodes.empty()) return rig;
    std::vector<bool> visited(node.nodes.size(), false);
    walkBones(node, 0, -1, 0, visited, rig);
    return rig;
}

std::vector<std::int32_t> jointBones(const Mesh& mesh, const Rig& rig) {
    std::vector<std::int32_t> out;
    out.reserve(mesh.joints.size());
    // Unnamed bones have empty names, so looking up an empty joint name would wrongly bind it to
    // the first of them.
    for (const MeshJoint& joint : mesh.joints) out.push_back(joint.name.empty() ? -1 : rig.boneIndex(joint.name));
    return out;
}

Rig stretchRig(Rig rig, float stretch) {
    if (!(stretch > 0) || !std::isfinite(stretch)) return rig;
    for (Bone& bone : rig.bones) {
        if (bone.name.empty()) continue;
        const float w = bone.stretchWeight;
        // Divides out the stretch already applied: going from 1.2 to 1.5 with weight 0.5 gives
        // 1.25 / 1.1, about 1.136. A weight of 0 gives 1.
        const float a = (w * (stretch - 1) + 1) / ((rig.stretch - 1) * w + 1);
        // A zero divisor ends here and leaves the bone as it was.
        if (!std::isfinite(a)) continue;
        if (bone.stretchAxis == 4) {
            for (float& c : bone.translation) c *= a;
        } else if (bone.stretchAxis >= 0 && bone.stretchAxis <= 2) {
            bone.translation[std::size_t(bone.stretchAxis)] *= a;
        }
    }
    rig.stretch = stretch;
    return rig;
}

} // namespace ts2::scene
