/*
 * Finds a posed Sim's bone in the world by carrying the origin through the bone's transform and
 * then the actor's placement; the Game method does so for the shown lot and gives nothing without
 * one.
 */
#include "app/lot/bone_position.hpp"

#include "app/game/game.hpp"
#include "app/lot/shown_lot.hpp"

namespace app {

std::optional<std::array<float, 3>> bonePosition(const ts2::scene::Scene& scene, const ts2::scene::ScenePose& pose,
                                                 std::uint32_t objectId, const std::string& bone) {
    for (const auto& [index, bones] : pose.simBones) {
        if (index >= scene.actors.size()) continue;
        const ts2::scene::Actor& actor = scene.actors[index];
        if (actor.id != objectId || !actor.rig) continue;
        std::int32_t found = actor.rig->boneIndex(bone);
        if (found < 0) found = actor.rig->boneIndex("root_trans");
        // Ends the search at the first matching actor; later ones aren't tried.
        if (found < 0 || static_cast<std::size_t>(found) >= bones.size()) return std::nullopt;
        // The order matters: the bone's transform gives a point relative to the actor, which the
        // placement then moves into the world.
        std::array<float, 3> point{0, 0, 0};
        bones[static_cast<std::size_t>(found)].apply(point, true);
        actor.placement.apply(point, true);
        return point;
    }
    return std::nullopt;
}

std::optional<std::array<float, 3>> Game::bonePosition(std::uint32_t objectId, const std::string& bone) const {
    if (!shownLot) return std::nullopt;
    return app::bonePosition(scene, shownLot->pose, objectId, bone);
}

} // namespace app
