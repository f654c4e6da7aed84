#pragma once
// Which instances of a lot scene one storey view draws: the viewed storey and those below it,
// walls up, cut away toward the camera or down, roofs and the storey grid on or off.

#include "scene/scene.hpp"

#include <cstdint>
#include <vector>

namespace ts2::scene {

struct LevelView {
    std::int32_t wallMode = 0; // 0 walls up, 1 cutaway, 2 walls down
    std::int32_t level = 0;
    float viewX = 0, viewY = 0; // the camera's horizontal direction
    bool roofs = true;
    bool ceilings = false;
    bool grid = false;
    float ceilingCutHeight = 0;
};

// The wall mode values of a level view.
inline constexpr std::int32_t kWallsUp = 0, kWallsCutaway = 1, kWallsDown = 2;

// The lot walls' seven bytes of a scene wall record: its level, which faces are shown, whether
// it may be cut away and whether it reaches a roof.
struct SceneWall {
    std::int32_t level = 0;
    bool frontShown = false;
    bool backShown = false;
    bool mayCutAway = false;
    bool reachesRoof = false;
};
SceneWall sceneWallOf(const WallRecord& record);
void setSceneWall(WallRecord& record, const SceneWall& wall);

// One byte per scene instance, in order: 1 drawn in this view, 0 not.
std::vector<std::uint8_t> shownInstances(const Scene& scene, const LevelView& view);

} // namespace ts2::scene
