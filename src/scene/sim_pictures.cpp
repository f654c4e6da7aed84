/*
 * Poses an actor at time 0 for a still picture and gathers, per scene instance, what is needed to
 * draw it. The three posing functions follow one path: empty the lists, pose the rig into a bone
 * vector, then hand those bones to posePictureParts, which reads the scene and appends to the
 * PicturePose. The UI and standing pictures also place a camera from the posed head bone, and need
 * a rig with a head. Their lights are derived from that camera, so eye, target and up have to be
 * set before pictureLights runs.
 */
#include "scene/sim_pictures.hpp"

#include "scene/clip_sampling.hpp"
#include "scene/eyes_and_head.hpp"
#include "scene/scene.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace ts2::scene {

namespace {

// Direction coefficients (right, forward, up) and colour of each picture light.
struct PictureLightRow {
    float right, forward, up;
    std::array<float, 3> colour;
};
// The coefficients are relative to the camera, not the world, so the lighting of the face stays
// the same however the camera is turned.
constexpr std::array<PictureLightRow, 5> kPictureLights{{
    {-0.43493f, -0.79454f, 0.42373f, {1.6452f, 1.6452f, 1.4076f}},
    {0.00001f, 0.0f, -1.0f, {0.864f, 0.864f, 0.96f}},
    {0.98162f, 0.0f, 0.19084f, {0.84f, 0.798f, 0.714f}},
    {-0.29339f, 0.82903f, 0.47606f, {0.6912f, 0.6668f, 0.56333f}},
    {0.38028f, 0.91677f, -0.12216f, {0.2976f, 0.39633f, 0.6f}},
}};

// The UI portrait's view of the head, in the actor's own frame.
constexpr float kUiEyeAhead = 1.4506f;
// Added to the head bone's height by both cameras, so that they look slightly above the bone
// itself.
constexpr float kHeadRise = 0.05f;
constexpr float kUiFov = 0.34906584f;
// With the eye 1.4506 from the head, the near and far planes keep about 0.77 in front of the head
// and 0.29 behind it.
constexpr float kUiNear = 0.6805574f;
constexpr float kUiFar = 1.7408469f;
// Ten degrees: half the standing picture's view of a square picture.
constexpr float kHalfStandingView = 0.17453292f;

// The negated test also catches a NaN length, which a plain comparison with zero would let through
// to the division.
Vec3 unitOr001(const Vec3& v) {
    const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(n > 0)) return {0, 0, 1};
    return {v[0] / n, v[1] / n, v[2] / n};
}

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The builder keeps the eye data of an eye part as its second texture coordinates.
bool carriesEyes(const MeshPart& part) { return !part.uvs2.empty(); }

// Called before any early return, so a failed call leaves no entries of an earlier actor behind.
void clearLists(PicturePose& pose) {
    pose.bones.clear();
    pose.morphs.clear();
    pose.params.clear();
}

// Steps shared by the UI and standing pictures: the rig posed at time 0 and the head bone's
// posed position; none without a rig or a head.
std::optional<Vec3> poseWithHead(const Actor& actor, const RigAnimation* rigAnimation, std::vector<Transform>& bones) {
    if (!actor.rig) return std::nullopt;
    const std::int32_t head = actor.rig->boneIndex("head");
    // The caller gets the whole posed skeleton back in `bones` and reuses it for the parts, so the
    // rig is posed once per picture.
    poseRig(*actor.rig, rigAnimation, 0, bones, nullptr);
    if (head < 0 || std::size_t(head) >= bones.size()) return std::nullopt;
    // The translation sits in the fourth column of the row-ordered matrix, hence elements 3, 7 and
    // 11.
    const auto& m = bones[std::size_t(head)].m;
    return Vec3{m[3], m[7], m[11]};
}

} // namespace

unsigned uiPoseCount(int ageFlag) { return ageFlag == 32 ? 4 : 8; }

std::string uiPoseName(int ageFlag, int gender, int number) {
    // A number of 0 or below gives pose 1 and one past the end gives the last. With at most 8
    // poses, the fixed leading zero makes two digits: age 1, gender 0, number 9 gives
    // "p-UIpose-m08".
    const int n = std::clamp(number, 1, int(uiPoseCount(ageFlag)));
    const std::string digits = "0" + std::to_string(n);
    const bool female = gender == 1;
    switch (ageFlag) {
    case 32: return "b-UIpose-" + digits;
    case 1: return std::string("p-UIpose-") + (female ? "F" : "m") + digits;
    case 2: return std::string("c-UIpose-") + (female ? "F" : "M") + digits;
    default: return std::string("a-UIpose-") + (female ? "F" : "M") + digits;
    }
}

std::string neutralStandPose(int ageFlag) {
    if (ageFlag == 1 || ageFlag == 32) return "p-CAS-clothingPose";
    if (ageFlag == 2) return "c-pose-neutral-stand";
    return "a-pose-neutral-stand";
}

SceneLighting pictureLights(const Vec3& eye, const Vec3& target, const Vec3& up) {
    const Vec3 f = unitOr001({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]});
    const Vec3 r = unitOr001(cross(f, up));
    // Perpendicular unit vectors give a unit cross product, so u isn't normalised again. It
    // replaces the caller's up, which may lean towards the view.
    const Vec3 u = cross(r, f);
    SceneLighting lighting;
    lighting.scalar = 0.4f;
    lighting.tint = {1, 1, 1};
    for (const auto& row : kPictureLights) {
        SceneLight light;
        // For a camera looking along -y with z up, r is (-1, 0, 0), f is (0, -1, 0) and u is (0,
        // 0, 1), so the first row becomes about (0.435, 0.795, 0.424).
        for (std::size_t k = 0; k < 3; ++k) light.direction[k] = row.right * r[k] + row.forward * f[k] + row.up * u[k];
        light.direction = unitOr001(light.direction);
        light.color = row.colour;
        lighting.lights.push_back(light);
    }
    return lighting;
}

// The three lists are matched by `instance`, not by position: a part without morphs or eyes has an
// entry in `bones` only.
void posePictureParts(const Scene& scene, const Actor& actor, const RigAnimation* rigAnimation,
                      const std::vector<Transform>& posedBones, PicturePose& pose) {
    LayeredClip clip;
    clip.animation = rigAnimation;
    clip.weight = 1;
    // The span refers to the local clip and must not outlive this call. Without an animation it is
    // empty, so morphs and eyes are sampled from no clip.
    const std::span<const LayeredClip> clips =
        rigAnimation ? std::span<const LayeredClip>(&clip, 1) : std::span<const LayeredClip>();
    for (const PartInstance& part : actor.parts) {
        if (part.instance >= scene.instances.size()) continue;
        const Mesh* mesh = scene.meshAt(scene.instances[part.instance].mesh);
        if (!mesh || !actor.rig) continue;
        auto& bones = pose.bones.emplace_back();
        bones.instance = part.instance;
        mesh->skinMatrices(part.jointBones, *actor.rig, rigAnimation, posedBones, bones.transforms);
        if (!mesh->namePairs.empty()) {
            auto& morphs = pose.morphs.emplace_back();
            morphs.instance = part.instance;
            clipMorphWeights(*mesh, clips, morphs.weights, nullptr, -1);
        }
        // One eye part is enough, since the parameters are kept once for the whole instance.
        if (std::any_of(mesh->parts.begin(), mesh->parts.end(), carriesEyes)) {
            auto& params = pose.params.emplace_back();
            params.instance = part.instance;
            clipEyeParams(clips, params.values);
        }
    }
}

bool casPicturePose(const Scene& scene, const Actor& actor, const RigAnimation* rigAnimation, PicturePose& pose) {
    clearLists(pose);
    if (!actor.rig) return false;
    std::vector<Transform> bones;
    poseRig(*actor.rig, rigAnimation, 0, bones, nullptr);
    posePictureParts(scene, actor, rigAnimation, bones, pose);
    // A rig alone isn't enough: when each part was skipped there is nothing to draw.
    return !pose.bones.empty();
}

bool uiPicturePose(const Scene& scene, const Actor& actor, const RigAnimation* rigAnimation, PicturePose& pose) {
    clearLists(pose);
    std::vector<Transform> bones;
    const auto head = poseWithHead(actor, rigAnimation, bones);
    if (!head) return false;
    const Vec3& h = *head;
    // The eye stands on the +y side of the head in the actor's frame and looks back along -y.
    Vec3 eye{h[0], h[1] + kUiEyeAhead, h[2] + kHeadRise};
    actor.placement.apply(eye, true);
    Vec3 dir{0, -1, 0};
    actor.placement.apply(dir, false);
    Vec3 up{0, 0, 1};
    actor.placement.apply(up, false);
    pose.camera.eye = eye;
    // The target only gives the view direction; it lies short of the head.
    pose.camera.target = {eye[0] + dir[0], eye[1] + dir[1], eye[2] + dir[2]};
    pose.camera.up = unitOr001(up);
    pose.camera.verticalFov = kUiFov;
    pose.camera.nearPlane = kUiNear;
    pose.camera.farPlane = kUiFar;
    pose.camera.lighting = pictureLights(pose.camera.eye, pose.camera.target, pose.camera.up);
    posePictureParts(scene, actor, rigAnimation, bones, pose);
    return !pose.bones.empty();
}

bool standingPicturePose(const Scene& scene, const Actor& actor, const RigAnimation* rigAnimation, unsigned width,
                         unsigned height, float angle, PicturePose& pose) {
    clearLists(pose);
    std::vector<Transform> bones;
    const auto head = poseWithHead(actor, rigAnimation, bones);
    if (!head) return false;
    const Vec3& h = *head;
    // A height of 0 counts as a square picture, which avoids a division by zero.
    const float aspect = height == 0 ? 1.0f : float(width) / float(height);
    // The shorter side of the picture spans 0.3 at distance d, so a wide picture has to fit a
    // wider span: 0.6 at an aspect of 2.
    const float s = aspect > 1 ? 0.3f * aspect : 0.3f;
    const float t = std::tan(kHalfStandingView);
    // The distance at which a span of s fills a view of twenty degrees: about 0.85 for 0.3 and
    // 1.70 for 0.6.
    const float d = std::max(0.01f, s / (2 * t));
    const float dd = d + 0.15f;
    // Turned about the actor's own z axis; the actor's placement does not move the camera.
    const float c = std::cos(-angle), sn = std::sin(-angle);
    // A positive angle moves the camera clockwise seen from above: at a quarter turn an eye on +y
    // ends up on +x.
    const auto turned = [&](float x, float y, float z) { return Vec3{x * c - y * sn, y * c + x * sn, z}; };
    pose.camera.target = turned(h[0], h[1], h[2] + kHeadRise);
    pose.camera.eye = turned(h[0], h[1] + dd, h[2] + kHeadRise);
    pose.camera.up = {0, 0, 1};
    // The horizontal view stays at twenty degrees and the vertical one follows from the aspect,
    // about 10.1 degrees at an aspect of 2.
    pose.camera.verticalFov = 2 * std::atan(t / aspect);
    // Both planes grow with the camera distance, so a wide picture, taken from further off, still
    // has the head between them.
    pose.camera.nearPlane = 0.2f * d;
    pose.camera.farPlane = 2.4f * dd;
    pose.camera.lighting = pictureLights(pose.camera.eye, pose.camera.target, pose.camera.up);
    posePictureParts(scene, actor, rigAnimation, bones, pose);
    return !pose.bones.empty();
}

} // namespace ts2::scene
