#include "scene/sim_actor.hpp"

#include "scene/builder.hpp"
#include "scene/sims.hpp"

namespace ts2::scene {

namespace {

constexpr std::array<float, 3> kBodyColour{0.55f, 0.62f, 0.78f};

// A closed box standing on the origin, its own vertices per face.
MeshPart bodyBox(float halfWidth, float halfDepth, float height) {
    MeshPart part;
    const float lo[3] = {-halfWidth, -halfDepth, 0}, hi[3] = {halfWidth, halfDepth, height};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            float normal[3] = {0, 0, 0};
            normal[axis] = side ? 1.0f : -1.0f;
            float corners[4][3], uvs[4][2];
            const int order[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 4; ++k) {
                // The far side runs the other way round so both face outward.
                const int a = order[side ? k : 3 - k][0], b = order[side ? k : 3 - k][1];
                corners[k][axis] = side ? hi[axis] : lo[axis];
                corners[k][u] = a ? hi[u] : lo[u];
                corners[k][v] = b ? hi[v] : lo[v];
                uvs[k][0] = float(a);
                uvs[k][1] = float(b);
            }
            addQuad(part, corners, normal, uvs);
        }
    return part;
}

} // namespace

Actor makeActor(SceneBuilder& builder, RigCache& rigs, const SimLook& look, const Transform& placement, int level,
                const std::string& name, const std::string&, std::vector<Transform>& bones) {
    auto& rig = rigs.rigs[look.skeleton];
    if (!rig) {
        Rig made;
        Bone root;
        root.name = "root_trans";
        made.bones.push_back(root);
        rig = std::make_shared<const Rig>(std::move(made));
    }
    int mesh = builder.meshCache.contains("sim body") ? builder.meshCache["sim body"] : -1;
    if (mesh < 0) {
        std::map<int, MeshPart> parts;
        parts.emplace(builder.colorMaterial("sim body", kBodyColour, false), bodyBox(0.2f, 0.14f, 1.7f));
        mesh = builder.addMesh("sim body", std::move(parts));
        builder.meshCache["sim body"] = mesh;
    }
    Actor actor;
    actor.age = look.age;
    actor.gender = look.gender;
    actor.rig = rig;
    actor.placement = placement;
    bones.assign(rig->bones.size(), Transform{});
    if (Instance* instance = builder.addInstance(mesh, name, placement, instance_kind::object, level)) {
        instance->actor = 1;
        instance->lightGroup = 1;
        instance->shading = 3;
        instance->noJoin = true;
        actor.parts.push_back({builder.scene.instances.size() - 1, {0}});
    }
    return actor;
}

} // namespace ts2::scene
