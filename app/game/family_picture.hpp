#pragma once
// The household's family picture drawn from actors standing on the stage's marks: each posed
// with its portrait clip at time 0, only they shown, drawn 512 x 512 from the stage camera with
// the stage's lights, and given the ground shadow. The picture keeps the renderer's premultiplied
// colours, as the family pictures package stores it. The renderer's per-instance state and shown
// list are left for the caller to restore.

#include "formats/package_writer.hpp"
#include "formats/tga.hpp"
#include "render/renderer.hpp"
#include "scene/animation_cache.hpp"
#include "scene/portrait_stages.hpp"
#include "scene/scene.hpp"
#include "sim/family_picture.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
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

// The family pictures package of a neighborhood folder: "<folder name>_FamilyThumbnails.package"
// in its "Thumbnails" folder, each step found in any letter case (the plain path when missing).
std::filesystem::path familyPicturesPath(const std::filesystem::path& neighborhoodFolder);

// The household's encoded picture put into the family pictures package: over the resource of its
// key where there is one, its place in the data order kept, else last in the data order.
void putFamilyPicture(ts2::dbpf::PackageImage& package, std::uint32_t household, std::vector<std::byte> picture);

// The layout's posed Sims made by `make` at their slots' marks, appended in the layout's order; a
// pose whose slot has no mark on the stage, or whose Sim gets no actor, is left out.
using MakePictureActor =
    std::function<std::optional<ts2::scene::Actor>(std::int16_t neighbor, const ts2::scene::Transform& mark)>;
void placePictureActors(const ts2::sim::FamilyPicture& layout, const ts2::scene::FamilyPictureStage& stage,
                        const MakePictureActor& make, std::vector<PictureActor>& actors);

// The renderer takes every part and attachment instance of the actor as the scene holds it.
void putActorInstances(ts2::render::IRenderer& renderer, const ts2::scene::Scene& scene,
                       const ts2::scene::Actor& actor);

std::optional<ts2::tga::Pixels> drawFamilyPicture(const ts2::scene::Scene& scene, ts2::render::IRenderer& renderer,
                                                  ts2::scene::AnimationCache& animations,
                                                  const std::vector<PictureActor>& actors,
                                                  const ts2::scene::FamilyPictureStage& stage);

} // namespace app
