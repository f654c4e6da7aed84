/*
 * Draws the posed Sims as one picture with a soft ground shadow. A single loop hands each pose to
 * the renderer and, from the same bone transforms, gathers the box and triangles the shadow is
 * made from, so that shadow and drawing agree. The renderer then draws with only the posed
 * instances shown, and the shadow is laid into the finished pixels.
 */
#include "app/game/family_picture.hpp"

#include "app/game/family_shadow.hpp"
#include "app/game/sim_pictures.hpp"
#include "scene/sim_pictures.hpp"

#include <utility>

namespace app {

namespace scene = ts2::scene;

// The suffix counts only at the very end and in this exact case: "stand_anim" gives "stand",
// "stand_anim_x" stays whole. The size test must come first, as the subtraction would wrap round
// for a name shorter than the suffix.
std::string poseClipName(const std::string& poseAnimation) {
    constexpr std::string_view suffix = "_anim";
    if (poseAnimation.size() >= suffix.size() &&
        poseAnimation.compare(poseAnimation.size() - suffix.size(), suffix.size(), suffix) == 0)
        return poseAnimation.substr(0, poseAnimation.size() - suffix.size());
    return poseAnimation;
}

std::optional<ts2::tga::Pixels> drawFamilyPicture(const scene::Scene& scene, ts2::render::IRenderer& renderer,
                                                  scene::AnimationCache& animations,
                                                  const std::vector<PictureActor>& actors,
                                                  const scene::FamilyPictureStage& stage) {
    // One flag per scene instance, all hidden at first, so that an actor skipped below stays out
    // of the picture.
    std::vector<std::uint8_t> shown(scene.instances.size(), 0);
    FamilyBox box = emptyFamilyBox();
    std::vector<float> casters;
    bool posed = false;
    for (const PictureActor& picture : actors) {
        if (!picture.actor.rig) continue;
        const auto clip = animations.rigAnimation(picture.actor.rig, picture.animation, 0);
        scene::PicturePose pose;
        if (!scene::casPicturePose(scene, picture.actor, clip.get(), pose)) continue;
        for (const auto& bones : pose.bones) {
            if (bones.instance < shown.size()) shown[bones.instance] = 1;
            renderer.setInstanceBones(bones.instance, bones.transforms);
            const scene::Instance& instance = scene.instances[bones.instance];
            if (const scene::Mesh* mesh = scene.meshAt(instance.mesh)) {
                familyMeshBounds(box, *mesh, bones.transforms, instance.placement);
                appendCasterTriangles(casters, *mesh, bones.transforms, instance.placement);
            }
        }
        for (const auto& morphs : pose.morphs) renderer.setInstanceMorphs(morphs.instance, morphs.weights);
        for (const auto& params : pose.params) renderer.setInstanceParams(params.instance, params.values);
        posed = true;
    }
    // When no actor could be posed, the renderer has been given nothing yet and its shown list
    // stays as it was.
    if (!posed) return std::nullopt;
    renderer.setShownInstances(std::move(shown));
    auto image = renderer.drawPicture(pictureRenderCamera(stage.camera), kFamilyPictureSide, kFamilyPictureSide,
                                      std::optional<scene::SceneLighting>(stage.camera.lighting));
    if (!image) return std::nullopt;
    ts2::tga::Pixels picture{std::int32_t(image->width), std::int32_t(image->height), std::move(image->pixels)};
    // Without a projection, as for an empty box, the picture is still returned, only without a
    // shadow.
    if (const auto projection = familyShadowProjection(box)) {
        const auto mask = blurShadowMask(rasterShadowMask(casters, *projection));
        castFamilyShadow(picture, stage.camera.eye, stage.camera.target, stage.camera.up, stage.camera.verticalFov,
                         *projection, mask);
    }
    return picture;
}

} // namespace app
