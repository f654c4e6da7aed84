#pragma once
// The game's picture stages: node trees (CRES) whose viewer nodes carry a camera, whose light
// reference nodes name light resources and whose "simmark_" nodes mark where Sims stand. They
// become picture cameras with their lights for a Sim's Create-a-Sim thumbnail, the household's
// family picture and object thumbnails. Missing resources give nothing and are not logged.

#include "content/lighting.hpp"
#include "formats/scenegraph_light.hpp"
#include "formats/scenegraph_node.hpp"
#include "scene/object_lighting.hpp"
#include "scene/rig.hpp"
#include "scene/transform.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ts2::scene {

class Assets;

// The lighting block of a scene or picture, and one light of it.
using SceneLighting = ObjectLighting;
using SceneLight = ObjectLight;

struct PictureCamera {
    Vec3 eye{0, 0, 0};
    Vec3 target{0, 0, 0};
    Vec3 up{0, 0, 1};
    float verticalFov = 0; // radians
    float nearPlane = 0;
    float farPlane = 0;
    SceneLighting lighting; // ambient 0, no lights, scalar 0, multiplier 1, no colour
};

struct FamilyPictureStage {
    std::map<int, Transform> marks; // "simmark_N" by N, each node's world transform
    PictureCamera camera;
};

// 1 (toddler) gives 0, 2 (child) 1, 4 (teen) 2, every other age flag 3.
int portraitAgeIndex(int ageFlag);
// The Create-a-Sim pose of a portrait age index.
std::string casPose(int ageIndex);

// The Sim portrait camera of an age index 0 to 3 (toddler, child, teen, adult).
std::optional<PictureCamera> portraitCamera(Assets& assets, int ageIndex);
// The family picture stage with its marks, framed by the stage camera of that letter.
std::optional<FamilyPictureStage> neighborhoodPortraitSetup(Assets& assets, const std::string& cameraLetter);
// An object thumbnail's camera from a camera CRES named `name` (ending in "_cres").
std::optional<PictureCamera> objectThumbnailCamera(Assets& assets, const std::string& name);
// An object thumbnail's camera framing the box; min.z is raised to 0 in `min`.
std::optional<PictureCamera> boxThumbnailCamera(Assets& assets, Vec3& min, const Vec3& max);

// Adds the stage's ambient and directional lights (by their light reference nodes, with the
// install's light sections' intensity and colour where they set them) to `lighting`.
void readStageLights(const scenegraph::ResourceNode& stage, const std::vector<scenegraph::Light>& lights,
                     const content::Lighting& settings, SceneLighting& lighting);
// The light resources the stage links, in link order; one that is missing or unreadable is left out.
std::vector<scenegraph::Light> readLinkedLights(Assets& assets, const scenegraph::ResourceNode& stage);
// The first camera node's view with the stage's lights; none without a camera node.
std::optional<PictureCamera> cameraFromStage(const scenegraph::ResourceNode& camera,
                                             const scenegraph::ResourceNode& stage,
                                             const std::vector<scenegraph::Light>& lights,
                                             const content::Lighting& settings);
// Each node's rotation composed with its parents' (the first node listing a child is its parent).
std::vector<Quaternion> nodeWorldRotations(const scenegraph::ResourceNode& tree);
// A node's placement composed with its parents'.
Transform nodeWorldTransform(const scenegraph::ResourceNode& tree, std::size_t node);
Vec3 rotateByQuaternion(const Quaternion& q, const Vec3& v);

} // namespace ts2::scene
