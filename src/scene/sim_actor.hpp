#pragma once
// A Sim's actor: its look's parts added to a scene being built as meshes and instances, driven
// by a rig and posed at time 0 with its base clip.

#include "scene/rig.hpp"
#include "scene/transform.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ts2::scene {

class SceneBuilder;
struct SimLook;

// The skeletons made for actors, by skeleton name, shared by the actors of one scene build.
struct RigCache {
    std::map<std::string, std::shared_ptr<const Rig>> rigs;
};

// Adds the actor's part meshes and instances to the scene and gives the actor posed at time 0;
// `bones` receives the posed bone transforms in bone order.
Actor makeActor(SceneBuilder& builder, RigCache& rigs, const SimLook& look, const Transform& placement, int level,
                const std::string& name, const std::string& animation, std::vector<Transform>& bones);

} // namespace ts2::scene
