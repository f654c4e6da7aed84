#pragma once
// The household's family picture drawn from actors standing on the stage's marks: each posed
// with its portrait clip at time 0, only they shown, drawn 512 x 512 from the stage camera with
// the stage's lights, and given the ground shadow. The picture keeps the renderer's premultiplied
// colours, as the family pictures package stores it. The renderer's per-instance state and shown
// list are left for the caller to restore.

#include "formats/tga.hpp"
#include "render/renderer.hpp"
#include "scene/animation_cache.hpp"
#include "scene/portrait_stages.hpp"
#include "scene/scene.hpp"

#include <optional>
#include <string>
#include <vector>

namespace app {

inline constexpr unsigned kFamilyPictureSide = 512;

// An actor made for one posed Sim and placed on its mark, with its pose animation's name
// without "_anim".
struct PictureActor {
    ts2::scene::Actor actor;
    std::string animation;
};

// The animation name a pose asks the animation cache for: a final "_anim" taken off.
std::string poseClipName(const std::string& poseAnimation);

std::optional<ts2::tga::Pixels> drawFamilyPicture(const ts2::scene::Scene& scene, ts2::render::IRenderer& renderer,
                                                  ts2::scene::AnimationCache& animations,
                                                  const std::vector<PictureActor>& actors,
                                                  const ts2::scene::FamilyPictureStage& stage);

} // namespace app
