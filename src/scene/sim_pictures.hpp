#pragma once
// One Sim posed for a picture: the names of the interface's poses, the five lights placed
// around a picture camera, and the posing of an actor at time 0 into the bone matrices, morph
// weights and eye parameters of its instances, with the camera of a UI portrait or of a
// standing picture. Reads the scene only; exceptions of the posing pass through.

#include "scene/portrait_stages.hpp"
#include "scene/rig.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace ts2::scene {

struct Scene;

// An actor posed for a picture; the posing functions empty its three lists first.
struct PicturePose {
    struct Bones {
        std::size_t instance = 0;
        std::vector<Transform> transforms;
    };
    struct Morphs {
        std::size_t instance = 0;
        std::vector<float> weights;
    };
    struct Params {
        std::size_t instance = 0;
        std::array<float, 4> values{0, 0, 0, 0};
    };
    std::vector<Bones> bones;
    std::vector<Morphs> morphs;
    std::vector<Params> params;
    PictureCamera camera;
};

// The number of UI poses of an age: 4 for babies (32), else 8.
unsigned uiPoseCount(int ageFlag);
// "b-UIpose-03", "p-UIpose-m08", "a-UIpose-F01" and the like; the number is clamped to the poses.
std::string uiPoseName(int ageFlag, int gender, int number);
// The pose a Sim of that age stands in when nothing plays.
std::string neutralStandPose(int ageFlag);
// The five fixed picture lights around a camera looking from eye to target.
SceneLighting pictureLights(const Vec3& eye, const Vec3& target, const Vec3& up);

// Appends, per posable part of the actor, its bone matrices, its morph weights (meshes with
// morphs) and its eye parameters (meshes with eyes) for the rig posed into `posedBones`.
void posePictureParts(const Scene& scene, const Actor& actor, const RigAnimation* rigAnimation,
                      const std::vector<Transform>& posedBones, PicturePose& pose);
// The actor posed at time 0; the pose's camera is left alone. False when nothing was posed.
bool casPicturePose(const Scene& scene, const Actor& actor, const RigAnimation* rigAnimation, PicturePose& pose);
// The same with a camera looking at the head from in front of it and the picture lights.
bool uiPicturePose(const Scene& scene, const Actor& actor, const RigAnimation* rigAnimation, PicturePose& pose);
// The same with a camera framing the head for a picture of that size, turned about the Sim by
// `angle` radians.
bool standingPicturePose(const Scene& scene, const Actor& actor, const RigAnimation* rigAnimation, unsigned width,
                         unsigned height, float angle, PicturePose& pose);

} // namespace ts2::scene
