#pragma once
// Posable characters: skeletons read from the game's skeleton models, animations bound to them,
// the actors of a scene with their clip requests, the lot objects placed in a scene and the pose
// of a scene's characters. Rigs and bound animations are immutable once shared.

#include "content/head_place.hpp"
#include "formats/anim.hpp"
#include "formats/cobject.hpp"
#include "scene/transform.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ts2::scene {

class Assets;
struct Mesh;
struct SimLook;
struct LayeredClip;
struct HeldJoint;

// Quaternions are (x, y, z, w); 3 x 3 rotations are nine floats, row by row.
using Quaternion = std::array<float, 4>;
using Vec3 = std::array<float, 3>;
using Matrix3 = std::array<float, 9>;

// What crosses between the pose assembly and an actor's head-look function.
using content::HeadLook;
using content::HeadPlace;
using HeadLookFunction = std::function<std::optional<HeadLook>(const HeadPlace&)>;

struct Bone {
    std::string name; // lower-cased; empty for nodes that are not transform or shape-reference nodes
    std::int32_t parent = -1;
    Vec3 translation{0, 0, 0};
    Quaternion rotation{0, 0, 0, 1};
    Quaternion orientation{0, 0, 0, 1}; // put in front of every sampled rotation of the bone
    std::int32_t mirrorAxis = 0;        // 0..2, -1 none
    std::int32_t turnAxis = -1;         // 0..2, -1 none
    std::int32_t stretchAxis = 1;       // 0..2 one component, 3 none, 4 all three
    float stretchWeight = 1.0f;
};

// A translation or rotation that a body part sets on the bone of that name.
struct BoneAdjustment {
    std::string tag;
    std::optional<Vec3> translation;
    std::optional<Quaternion> rotation;
};

// A skeleton, parents before children; no bones means no skeleton.
struct Rig {
    std::vector<Bone> bones;
    float stretch = 1.0f;

    // The first bone whose name equals `name` byte for byte, -1 when none.
    std::int32_t boneIndex(const std::string& name) const;
    // Grown children's upper arms stretch along their length.
    void markArmBones();
    // The first bone named by each adjustment's tag takes its translation and rotation.
    void applyAdjustments(std::span<const BoneAdjustment> adjustments);
    // The adjustments of the look's parts, smaller part kinds first.
    void adjustFor(const SimLook& look);
    // The bones "head" and "head_grip" when the grip hangs from the head, else (-1, -1).
    std::pair<std::int32_t, std::int32_t> headBones() const;
    // Blends the layers into one model-space transform per bone, solves their IK chains and
    // aims the head; `poseStates` (one local pose per bone, may be null) is read and replaced.
    void pose(std::span<const LayeredClip> clips, std::vector<Transform>& bones, std::vector<HeldJoint>* poseStates,
              const HeadLookFunction* headLook) const;
};

struct TranslationScale {
    std::int32_t axis = -1; // the component scaled, -1 none
    float scale = 1.0f;
    float offset = -1.0f;
    const std::vector<anim::Curve>* fade = nullptr;
};

struct IkTarget {
    std::int32_t translationChannel = -1, rotationChannel = -1, offsetRotationChannel = -1, weightChannel = -1;
    std::int32_t space = -1; // a rig bone; -1 (or the parent of "root_trans") the clip's placement
    bool objectSpace = false;
    std::uint32_t objectId = 0; // 0: the clip's own object frame
    std::int32_t translationMirror = -1, rotationMirror = -1, offsetRotationMirror = -1;
    std::int32_t translationTurnAxis = -1, rotationTurnAxis = -1;
};

struct IkChain {
    std::vector<std::int32_t> bones; // first bone down to the end bone: 3 or 5
    std::vector<IkTarget> targets;
    std::int32_t poleChannel = -1;
    std::int32_t poleSpace = -1;
    std::int32_t poleMirror = -1;
    std::int32_t poleTurnAxis = -1;
    std::int32_t weightChannel = -1;

    // Turns the chain so that the bone at `endPosition` lands on `target`, bending towards `pole`
    // (both in the space of `worlds`); false, changing nothing, when the limb can't be solved.
    bool solveTwoBone(std::size_t endPosition, const Vec3& target, const Vec3& pole, std::vector<Transform>& locals,
                      const std::vector<Transform>& worlds, const Rig& rig) const;
    // Gives the end of the chain the world rotation `rotation`, a share of its twist on the bone
    // before it for chains of five.
    void orientEnd(std::size_t endPosition, const Matrix3& rotation, std::vector<Transform>& locals,
                   const std::vector<Transform>& worlds, const Rig& rig) const;
};

// An animation bound to one rig's bones; shared read-only.
struct RigAnimation {
    std::shared_ptr<const anim::Animation> animation; // null for an empty binding
    std::vector<std::int32_t> rotationChannels;       // per bone, -1 none
    std::vector<std::int32_t> translationChannels;    // per bone, -1 none
    std::vector<TranslationScale> translationScales;  // per bone
    std::vector<IkChain> ikChains;
    std::vector<std::int32_t> groupWeights; // per IK record: the scalar channel of its weight, -1 none
    bool mirrored = false;

    // The channel's mask weight at the clip time; -1 for a channel that is not to be applied.
    float channelWeight(std::int32_t channel, float timeMs) const;
};

struct HeldJoint {
    Vec3 translation{0, 0, 0};
    Quaternion rotation{0, 0, 0, 1};
};

// Another object's world frame of a joint (by the CRC-32 of its name), from the object's id.
using JointResolver = std::function<std::optional<Transform>(std::uint32_t objectId, std::uint32_t jointHash)>;
// A joint's frame of the object a clip names, by joint hash, in the actor's own space.
using ObjectResolver = std::function<std::optional<Transform>(std::uint32_t jointHash)>;

struct ActorClip {
    std::shared_ptr<const RigAnimation> animation; // null for a request that only holds the pose
    double start = 0;                              // scene seconds
    double end = 0;                                // used only when fadesOut
    float rate = 1.0f;
    float weight = 1.0f;
    std::int32_t layer = 0;
    bool loops = false;
    bool fadesIn = false;
    bool fadesOut = false;
    float fadeIn = 0, fadeOut = 0; // seconds
    float turnAngle = 0;           // radians
    float holdTime = 0;            // clip milliseconds
    bool holds = false;
    bool skipRootBones = false;
    bool skipRootTranslation = false;
    std::optional<Transform> placement;
    std::optional<Transform> objectFrame;
    std::uint32_t objectId = 0;
    bool holdsJoints = false;
    std::int32_t tag = 0; // which play of an animation the request shows, for the one who made it
};

// One sampled layer of an actor's clips.
struct LayeredClip {
    const RigAnimation* animation = nullptr; // null for a held-joints layer
    float timeMs = 0;
    float weight = 0;
    std::int32_t layer = 0;
    double start = 0;
    float turnAngle = 0;
    bool skipRootBones = false;
    bool skipRootTranslation = false;
    std::optional<Transform> objectFrame; // in the actor's own space
    ObjectResolver objectResolver;        // empty when the request names no object
    std::optional<Transform> placement;   // in the actor's own space
    const std::vector<HeldJoint>* heldJoints = nullptr;
};

struct PartInstance {
    std::uint64_t instance = 0;
    std::vector<std::int32_t> jointBones; // the rig bone of each joint of the instance's mesh
};

struct Attachment {
    std::uint64_t instance = 0;
    std::int32_t bone = -1; // -1: the actor's own placement
    Transform offset;
};

struct MorphWeight {
    std::string group;
    std::string name;
    float weight = 0;
};

// A posable member of a scene: a Sim or an object animated like one.
struct Actor {
    std::uint32_t id = 0;
    std::uint32_t age = 0;
    std::uint32_t gender = 0;
    std::shared_ptr<const Rig> rig;
    std::shared_ptr<const RigAnimation> baseClip;
    double baseStart = 0;
    float baseRate = 1.0f;
    bool baseLoops = true;
    std::vector<ActorClip> clips;
    std::string neutralPose;
    std::vector<PartInstance> parts;
    std::vector<Attachment> attachments;
    Transform placement;
    Transform modelFrame;
    std::function<float(int level, float x, float y)> floorHeight;
    std::vector<std::int32_t> slotBones;
    std::vector<MorphWeight> morphs;
    std::int32_t carrierId = 0;
    std::uint64_t carrierSlot = 0;
    std::vector<std::int32_t> slotBonesKind4;
    HeadLookFunction headLook;
};

struct PlacedJoint {
    std::uint32_t hash = 0;
    Transform transform;
};

struct PlacedSlot {
    Transform transform;
    bool flag = false;
};

// A lot object placed in the scene.
struct PlacedObject {
    std::int32_t id = 0;
    std::size_t instance = 0;
    Transform placement;
    std::vector<PlacedSlot> slots;
    std::string name;
    std::vector<std::string> boneNames;
    std::vector<PlacedJoint> joints;
    // (material, subset) pairs the model was made with, and those of them that the object's own
    // material choices added.
    std::vector<std::pair<std::string, std::string>> materialPairs;
    std::vector<std::pair<std::string, std::string>> replacementPairs;
    // The object's saved joint poses: name, then position (3) and rotation (x, y, z, w).
    std::vector<std::pair<std::string, std::array<float, 7>>> posedJoints;
    // The object's saved named blend weights, kept beside its joint poses: two names and the
    // weight's float bits each; lot saves write them back.
    std::vector<cobject::TextLink> blendWeights;
    std::string rootNode; // the model's shape node; empty when none
    Transform rootTransform;
};

// One entry of a morph map: a morph channel of an animation's channel group and the mesh morph
// it drives.
struct MorphChannel {
    std::uint16_t group = 0;
    std::uint16_t channel = 0;
    std::uint8_t morph = 0;

    bool operator==(const MorphChannel&) const = default;
};

// The morph maps made for (mesh key, animation) pairs; each entry keeps its animation alive and
// the morph list it was made for.
struct MorphCacheEntry {
    std::shared_ptr<const anim::Animation> animation;
    std::vector<std::pair<std::string, std::string>> morphs;
    std::vector<MorphChannel> channels;
};
using MorphCache = std::map<std::pair<std::int32_t, const anim::Animation*>, MorphCacheEntry>;

// The pose of a scene's characters for one time, kept by its caller from frame to frame.
struct ScenePose {
    std::vector<std::pair<std::uint64_t, std::vector<Transform>>> skins;
    std::vector<std::pair<std::uint64_t, Transform>> placements;
    std::vector<std::pair<std::uint64_t, std::vector<Transform>>> simBones;
    std::unordered_map<std::uint32_t, std::vector<HeldJoint>> poseStates;
    std::unordered_map<std::uint32_t, std::pair<double, std::vector<HeldJoint>>> heldPoses;
    std::unordered_map<std::uint32_t, Transform> carriedPlacements;
    std::unordered_map<std::uint32_t, Transform> actorPlacements;
    std::unordered_map<std::uint32_t, std::vector<Transform>> objectBones;
    std::unordered_map<std::uint32_t, std::shared_ptr<const Rig>> actorRigs;
    std::unordered_map<std::uint64_t, std::vector<float>> morphWeights;
    std::unordered_map<std::uint64_t, std::int32_t> morphMeshes;
    std::unordered_map<std::uint64_t, std::array<float, 4>> eyeParams;
    MorphCache morphChannelCache;
};

// The skeleton model named `skeleton` + "_cres"; an empty rig when there is none or it can't be
// read. Nothing is logged.
Rig loadRig(Assets& assets, const std::string& skeleton);
// For each joint of the mesh, the rig bone of exactly its name; -1 for none.
std::vector<std::int32_t> jointBones(const Mesh& mesh, const Rig& rig);
// The rig stretched to `stretch` (above 0 and finite; otherwise unchanged).
Rig stretchRig(Rig rig, float stretch);

// Binds the animation's channels and IK chains to the rig's bones by name, left and right
// swapped when mirrored; a null animation gives per-bone tables of "none".
RigAnimation bindAnimation(const Rig& rig, std::shared_ptr<const anim::Animation> animation, bool mirrored);
// "l_x" and "r_x" swapped; any other name as it is.
std::string mirrorBoneName(const std::string& name);
std::vector<IkChain> bindIkChains(const Rig& rig, const anim::Animation& animation, bool mirrored);

} // namespace ts2::scene
