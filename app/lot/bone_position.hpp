#pragma once
// Where a bone of a posed Sim stands, for cameras that follow Sims.

#include "scene/rig.hpp"
#include "scene/scene.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace app {

// The world point of the bone `bone` of the first posed Sim actor of object `objectId` that has a
// rig; "root_trans" when the rig lacks that bone. None without such an actor, without either bone
// or when the pose holds too few bones.
std::optional<std::array<float, 3>> bonePosition(const ts2::scene::Scene& scene, const ts2::scene::ScenePose& pose,
                                                 std::uint32_t objectId, const std::string& bone);

} // namespace app
