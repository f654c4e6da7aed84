#pragma once
// A Sim's actor: the look's parts added to a scene being built as skinned meshes with the look's
// made materials and their instances, driven by a rig (stretched, arm-marked and adjusted for the
// parts) and posed at time 0 with its base clip; and the cache of the rigs and bound base clips
// that the makers of actors keep.

#include "scene/rig.hpp"
#include "scene/transform.hpp"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ts2::scene {

class Assets;
class SceneBuilder;
struct SimLook;

// One rig per skeleton, stretch and arm rule, and one bound animation per name and rig; made on
// first request, an entry whose load failed is tried again on the next.
struct RigCache {
    using RigKey = std::tuple<bool, float, std::string>; // arm rule, stretch, skeleton

    explicit RigCache(Assets& assets) : assets(&assets) {}

    Assets* assets;
    std::map<RigKey, std::shared_ptr<const Rig>> rigs;
    std::map<std::pair<std::string, RigKey>, std::shared_ptr<const RigAnimation>> rigAnimations;

    std::shared_ptr<const Rig> rig(const std::string& skeleton, float stretch, bool armRule);
    std::shared_ptr<const RigAnimation> rigAnimation(const std::string& skeleton, float stretch,
                                                     const std::string& animation, bool armRule);
};

// Adds the look's part meshes and instances (at `level`) to the scene and gives the actor; `bones`
// receives the rig's bone transforms at time 0.
Actor makeActor(SceneBuilder& builder, RigCache& rigs, const SimLook& look, const Transform& placement, int level,
                const std::string& name, const std::string& animation, std::vector<Transform>& bones);

} // namespace ts2::scene
