/*
 * Draws one posed actor of a scene into an offscreen picture. The thumbnail, UI pose and standing
 * pictures share one path: a clip is looked up by name, the scene library fills a PicturePose from
 * it, the renderer draws that pose, and the result is turned to straight alpha. A missing rig, a
 * pose that can't be made or a renderer without an image ends the path with an empty optional. The
 * lookup by actor id only finds the actor and then joins the UI pose path.
 */
#include "app/game/sim_pictures.hpp"

#include "content/picture_ops.hpp"

#include <utility>

namespace app {

namespace scene = ts2::scene;

namespace {

constexpr unsigned kThumbnailSide = 256;

// Converts only a picture whose buffer holds exactly four bytes per pixel, so 256 by 256 needs
// 262144 bytes. An empty or mismatched picture comes back unchanged.
ts2::tga::Pixels straightAlpha(ts2::tga::Pixels picture) {
    if (picture.width == 0 || picture.height == 0 ||
        picture.rgba.size() != std::size_t(picture.width) * std::size_t(picture.height) * 4)
        return picture;
    return ts2::tga::unpremultiply(std::move(picture));
}

// Callers hold the returned pointer in a local while posing, since the posing functions receive
// only the raw pointer.
std::shared_ptr<const scene::RigAnimation> clipOf(scene::AnimationCache& animations, const scene::Actor& actor,
                                                  const std::string& pose) {
    return actor.rig ? animations.rigAnimation(actor.rig, pose, 0) : nullptr;
}

} // namespace

ts2::render::Camera pictureRenderCamera(const scene::PictureCamera& camera) {
    ts2::render::Camera view;
    view.eye = camera.eye;
    view.target = camera.target;
    view.verticalFov = camera.verticalFov;
    view.horizontalFov = 0;
    view.far = camera.farPlane;
    view.near = camera.nearPlane;
    view.up = camera.up;
    view.orthoLeft = view.orthoRight = view.orthoBottom = view.orthoTop = 0;
    return view;
}

std::optional<ts2::tga::Pixels> drawPosedPicture(const scene::Scene& scene, ts2::render::IRenderer& renderer,
                                                 const scene::PicturePose& pose, const scene::PictureCamera& camera,
                                                 unsigned width, unsigned height) {
    // One flag per scene instance, and only instances with bones in the pose are switched on: with
    // five instances and bones for 1 and 3 the list is 0, 1, 0, 1, 0. An instance that has only
    // morphs or parameters stays hidden.
    std::vector<std::uint8_t> shown(scene.instances.size(), 0);
    for (const auto& bones : pose.bones) {
        if (bones.instance < shown.size()) shown[bones.instance] = 1;
        renderer.setInstanceBones(bones.instance, bones.transforms);
    }
    for (const auto& morphs : pose.morphs) renderer.setInstanceMorphs(morphs.instance, morphs.weights);
    for (const auto& params : pose.params) renderer.setInstanceParams(params.instance, params.values);
    renderer.setShownInstances(std::move(shown));
    auto image = renderer.drawPicture(pictureRenderCamera(camera), width, height,
                                      std::optional<scene::SceneLighting>(camera.lighting));
    if (!image) return std::nullopt;
    // The pixels are still premultiplied here; each caller in this file converts them once.
    return ts2::tga::Pixels{std::int32_t(image->width), std::int32_t(image->height), std::move(image->pixels)};
}

std::optional<ts2::tga::Pixels> drawCasThumbnail(const scene::Scene& scene, ts2::render::IRenderer& renderer,
                                                 scene::AnimationCache& animations, const scene::Actor& actor,
                                                 const std::string& pose, const scene::PictureCamera& camera) {
    if (!actor.rig) return std::nullopt;
    const auto clip = clipOf(animations, actor, pose);
    scene::PicturePose posed;
    // A failed pose returns before the renderer's bones or shown list are touched.
    if (!scene::casPicturePose(scene, actor, clip.get(), posed)) return std::nullopt;
    auto picture = drawPosedPicture(scene, renderer, posed, camera, kThumbnailSide, kThumbnailSide);
    if (!picture) return std::nullopt;
    return straightAlpha(std::move(*picture));
}

std::optional<ts2::tga::Pixels> drawUiPosePicture(const scene::Scene& scene, ts2::render::IRenderer& renderer,
                                                  scene::AnimationCache& animations, const scene::Actor& actor,
                                                  std::mt19937& random) {
    if (!actor.rig) return std::nullopt;
    const int age = int(actor.age);
    // Both ends are inclusive, so a count of 4 picks from 1 to 4. The count must be at least 1, or
    // the distribution's range is invalid.
    std::uniform_int_distribution<int> pick(1, int(scene::uiPoseCount(age)));
    const std::string pose = scene::uiPoseName(age, int(actor.gender), pick(random));
    const auto clip = clipOf(animations, actor, pose);
    scene::PicturePose posed;
    if (!scene::uiPicturePose(scene, actor, clip.get(), posed)) return std::nullopt;
    auto picture = drawPosedPicture(scene, renderer, posed, posed.camera, kThumbnailSide, kThumbnailSide);
    if (!picture) return std::nullopt;
    return straightAlpha(std::move(*picture));
}

std::optional<ts2::tga::Pixels> drawUiPosePictureById(const scene::Scene& scene, ts2::render::IRenderer& renderer,
                                                      scene::AnimationCache& animations, int actorId,
                                                      std::mt19937& random) {
    if (actorId == 0) return std::nullopt;
    const scene::Actor* found = nullptr;
    // The loop doesn't stop at a match, so a later duplicate wins. A negative id is compared as
    // its unsigned value, -1 as 4294967295.
    for (const auto& actor : scene.actors)
        if (actor.id == std::uint32_t(actorId)) found = &actor;
    if (!found) return std::nullopt;
    return drawUiPosePicture(scene, renderer, animations, *found, random);
}

std::optional<ts2::tga::Pixels> drawStandingPicture(const scene::Scene& scene, ts2::render::IRenderer& renderer,
                                                    scene::AnimationCache& animations, const scene::Actor& actor,
                                                    const std::string& pose, unsigned width, unsigned height,
                                                    float angle) {
    if (!actor.rig || width == 0 || height == 0) return std::nullopt;
    const auto clip = clipOf(animations, actor, pose);
    scene::PicturePose posed;
    // The pose takes the same width and height as the drawing below, and its camera is used there,
    // so the two sizes must stay equal.
    if (!scene::standingPicturePose(scene, actor, clip.get(), width, height, angle, posed)) return std::nullopt;
    auto picture = drawPosedPicture(scene, renderer, posed, posed.camera, width, height);
    if (!picture) return std::nullopt;
    return straightAlpha(std::move(*picture));
}

} // namespace app
