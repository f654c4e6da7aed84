#pragma once
// Single Sims drawn into pictures through the renderer's offscreen drawing: the Create-a-Sim
// thumbnail framed by a portrait camera, the UI portrait in a random UI pose and the standing
// picture of the Change Appearance dialog. Each shows only the actor's posed instances and
// leaves the renderer's per-instance state and shown list for the caller to restore; the
// pictures come back with straight alpha. Exceptions of the renderer and the posing pass through.

#include "formats/tga.hpp"
#include "render/renderer.hpp"
#include "scene/animation_cache.hpp"
#include "scene/scene.hpp"
#include "scene/sim_pictures.hpp"

#include <optional>
#include <random>
#include <string>

namespace app {

// The renderer's view of a picture camera.
ts2::render::Camera pictureRenderCamera(const ts2::scene::PictureCamera& camera);
// Shows only the pose's instances, hands the renderer their bones, morphs and eye parameters and
// draws a picture of that size with the pose camera's lighting; the renderer's own picture,
// premultiplied, or none.
std::optional<ts2::tga::Pixels> drawPosedPicture(const ts2::scene::Scene& scene, ts2::render::IRenderer& renderer,
                                                 const ts2::scene::PicturePose& pose,
                                                 const ts2::scene::PictureCamera& camera, unsigned width,
                                                 unsigned height);

std::optional<ts2::tga::Pixels> drawCasThumbnail(const ts2::scene::Scene& scene, ts2::render::IRenderer& renderer,
                                                 ts2::scene::AnimationCache& animations, const ts2::scene::Actor& actor,
                                                 const std::string& pose, const ts2::scene::PictureCamera& camera);
std::optional<ts2::tga::Pixels> drawUiPosePicture(const ts2::scene::Scene& scene, ts2::render::IRenderer& renderer,
                                                  ts2::scene::AnimationCache& animations,
                                                  const ts2::scene::Actor& actor, std::mt19937& random);
// The last scene actor of that id (0 matches none) in a UI pose.
std::optional<ts2::tga::Pixels> drawUiPosePictureById(const ts2::scene::Scene& scene, ts2::render::IRenderer& renderer,
                                                      ts2::scene::AnimationCache& animations, int actorId,
                                                      std::mt19937& random);
std::optional<ts2::tga::Pixels> drawStandingPicture(const ts2::scene::Scene& scene, ts2::render::IRenderer& renderer,
                                                    ts2::scene::AnimationCache& animations,
                                                    const ts2::scene::Actor& actor, const std::string& pose,
                                                    unsigned width, unsigned height, float angle);

} // namespace app
