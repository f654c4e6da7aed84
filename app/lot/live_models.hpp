#pragma once
// What lot life adds to the lot's finished scene while the lot lives: models, skinned meshes and
// posed meshes of objects, materials by name, TV screen materials and Sims' actors, each built
// once in a scene builder of lot life's own and copied into the live scene, every result (a
// failure too) remembered under its name or key. Also the rigs of object models, the pose of one
// bone of an animated object, and the materials of an object's parts after its own material
// overrides, worked out once per change.

#include "scene/builder.hpp"
#include "scene/rig.hpp"
#include "scene/sims.hpp"
#include "scene/transform.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ts2::scene {
class AnimationCache;
class Assets;
struct Scene;
} // namespace ts2::scene
namespace ts2::sim {
class World;
struct PlayedAnimation;
struct SimObject;
} // namespace ts2::sim

namespace app {

// A saved joint pose of a placed object: bone name, position (3) and rotation (x, y, z, w).
using BoneAdjustments = std::span<const std::pair<std::string, std::array<float, 7>>>;

// The name of the commercial's screen material, the base of every TV screen material.
inline constexpr std::string_view kCommercialScreen = "tvscreenanimations_screen_simscommercial";

class LiveModels {
public:
    explicit LiveModels(ts2::scene::Assets& assets);

    std::map<std::string, std::shared_ptr<const ts2::scene::Rig>> objectRigs; // by lower-cased model name
    std::vector<ts2::scene::Transform> boneTransforms;
    ts2::scene::Assets& assets;
    ts2::scene::SceneBuilder builder;
    std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> blendPairs;
    ts2::scene::RigCache rigCache;
    std::map<int, int> actorMeshes;
    std::vector<std::int32_t> materialVersions; // by object id
    std::map<std::string, int> materialsByName; // -1 for a name that failed
    bool materialsIndexed = false;
    std::map<int, int> images;
    std::map<int, int> pictureSequences;
    std::map<int, int> materials;
    std::map<std::string, int> meshesByKey;
    std::map<std::string, int> skinnedMeshesByKey;
    std::vector<std::pair<std::uint64_t, std::vector<std::int32_t>>> partMaterialChanges;
    // Set by the TV stations: whether a station shows on a lower-cased material name.
    std::function<bool(std::string_view)> tvScreenTest;
    std::map<std::string, int> tvScreenPictures; // by lower-cased screen material name
    bool materialsAdded = false;                 // this frame added live materials

    int liveMaterial(int builderIndex, ts2::scene::Scene& scene);
    int liveImage(int builderIndex, ts2::scene::Scene& scene);
    int materialByName(const std::string& name, ts2::scene::Scene& scene);
    // A copy of the commercial screen's material under the lower-cased name with an opaque
    // black 128 x 128 picture of its own; -1 when the commercial's material is missing.
    int tvScreenMaterial(const std::string& name, ts2::scene::Scene& scene);
    int modelMesh(const std::string& model, const ts2::scene::OverridePairs& pairs, ts2::scene::Scene& scene);
    int posedModelMesh(const std::string& model, const ts2::scene::OverridePairs& pairs,
                       std::span<const ts2::scene::JointPose> joints, ts2::scene::Scene& scene);
    int skinnedModelMesh(const std::string& model, const ts2::scene::OverridePairs& pairs, ts2::scene::Scene& scene);
    // The rig of an object model (empty without one), with the saved joint poses put on its bones.
    std::shared_ptr<const ts2::scene::Rig> objectRig(const std::string& model, BoneAdjustments adjustments = {});
    // A Sim's actor made in the builder and moved into the live scene, its instances in free
    // slots first; throws std::out_of_range when the actor names an instance it didn't make.
    ts2::scene::Actor addActor(const ts2::scene::SimLook& look, const ts2::scene::Transform& placement,
                               std::int32_t level, const std::string& name, const std::string& animation,
                               ts2::scene::Scene& scene, std::vector<std::uint64_t>& freeInstances);
    // The material of each part of the mesh after the object's material overrides; -2 hides a part.
    std::vector<std::int32_t> partMaterials(const ts2::sim::SimObject& object, const ts2::scene::Mesh& mesh,
                                            const ts2::scene::OverridePairs& placedPairs, ts2::scene::Scene& scene);
    // This frame's part-material changes of the placed objects whose overrides changed.
    void updatePartMaterials(const ts2::sim::World& world, ts2::scene::Scene& scene);
    // The named bone of an object model posed by the object's current animation at `timeMs`;
    // `joints` (when given) receives every named bone's hash and transform.
    std::optional<ts2::scene::Transform> boneTransform(const ts2::sim::SimObject& object, double timeMs,
                                                       ts2::scene::AnimationCache& animations, const std::string& model,
                                                       const std::string& bone,
                                                       std::vector<ts2::scene::PlacedJoint>* joints,
                                                       const std::vector<ts2::scene::HeldJoint>* poseEntry);

private:
    int copyMesh(int builderIndex, ts2::scene::Scene& scene);
};

// The time within a clip of `clipLength` ms that a played animation shows at `now` (ms): looping
// ones wrap (an exact multiple above 0 shows the last frame), others stop at the end.
float clipTime(const ts2::sim::PlayedAnimation& played, double clipLength, double now);

// The key of a model mesh with material pairs: the lower-cased model name, then "|part=material"
// per pair, lower-cased.
std::string meshKey(const std::string& model, const ts2::scene::OverridePairs& pairs);

} // namespace app
