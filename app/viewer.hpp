#pragma once
// The lot viewer's pieces that its window loop and the game share: the window title of a storey
// view and the per-frame hand-over of the posed scene to the renderer.

#include <string>

#include <cstdint>

namespace ts2::platform {
enum class Key : std::uint8_t;
}
namespace ts2::render {
class IRenderer;
struct GroundLight;
} // namespace ts2::render
namespace ts2::scene {
struct Scene;
struct ScenePose;
struct LevelView;
} // namespace ts2::scene

namespace app {

class Orbit;
class LotLife;

// One key of the viewer's window loop; true when the title must be set again.
bool viewerKey(ts2::platform::Key key, ts2::scene::LevelView& view, Orbit& orbit, int lowest, int highest,
               bool& running);

// "Orvane - walls up, storey 1 of 2", with ", roofs off" when the roofs are hidden.
std::string viewerTitle(const ts2::scene::LevelView& view, int lowest, int highest);

// Hands the lot life's changes of a frame to the renderer: new or replaced instances, moved
// instances, changed looks and changed per-instance lists.
void handOverChanges(ts2::render::IRenderer& renderer, const ts2::scene::Scene& scene, const LotLife& life);

// The frame's time, the actors' pose and, when the renderer takes it, the ground light.
void updateScenePose(const ts2::scene::Scene& scene, double seconds, ts2::render::IRenderer& renderer,
                     ts2::scene::ScenePose& pose);

// The frame's ground and actor light: the scene's lit ground and object shadows and, for each
// posed actor with a "root_trans" bone, its part instances, root position and level.
ts2::render::GroundLight actorLightRecord(const ts2::scene::Scene& scene, const ts2::scene::ScenePose& pose);

// Makes the scene the renderer's current one.
void showScene(ts2::render::IRenderer& renderer, const ts2::scene::Scene& scene);

// The yaw goal snapped to the nearest diagonal (halves away from zero).
float snappedYaw(float yawTarget);

} // namespace app
