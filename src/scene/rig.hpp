#pragma once
// Posable characters: skeletons, animations bound to them, the actors of a scene with their clip
// requests, the lot objects placed in a scene and the pose of a scene's characters.

#include "formats/anim.hpp"
#include "formats/cobject.hpp"
#include "scene/transform.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ts2::scene {

struct Bone {
    std::string name; // lower-cased; empty for nodes that are not transform or shape-reference nodes
    std::int32_t parent = -1;
    std::array<float, 3> translation{0, 0, 0};
    std::array<float, 4> rotation{0, 0, 0, 1};
    std::array<float, 4> orientation{0, 0, 0, 1};
    std::int32_t mirrorAxis = 0;
    std::int32_t turnAxis = -1;
    std::int32_t stretchAxis = 1;
    float stretchWeight = 1.0f;
};

// A skeleton, parents before children; no bones means no skeleton.
struct Rig {
    std::vector<Bone> bones;
    float stretch = 1.0f;

    // The first bone whose name equals `name` byte for byte, -1 when none.
    std::int32_t boneIndex(const std::string& name) const;
};

struct TranslationScale {
    std::int32_t axis = -1;
    float scale = 1.0f;
    float offset = -1.0f;
    const std::vector<anim::Curve>* fade = nullptr;
};

struct IkTarget {
    std::int32_t translationChannel = -1, rotationChannel = -1, offsetRotationChannel = -1, weightChannel = -1;
    std::int32_t space = -1;
    bool objectSpace = false;
    std::uint32_t objectId = 0;
    std::int32_t translationMirror = -1, rotationMirror = -1, offsetRotationMirror = -1;
    std::int32_t translationTurnAxis = -1, rotationTurnAxis = -1;
};

struct IkChain {
    std::vector<std::int32_t> bones;
    std::vector<IkTarget> targets;
    std::int32_t poleChannel = -1;
    std::int32_t poleSpace = -1;
    std::int32_t poleMirror = -1;
    std::int32_t poleTurnAxis = -1;
    std::int32_t weightChannel = -1;
};

// An animation bound to one rig's bones; shared read-only.
struct RigAnimation {
    std::shared_ptr<const anim::Animation> animation;
    std::vector<std::int32_t> rotationChannels;    // per bone
    std::vector<std::int32_t> translationChannels; // per bone
    std::vector<TranslationScale> translationScales;
    std::vector<IkChain> ikChains;
    std::vector<std::int32_t> groupWeights;
    bool mirrored = false;
};

// Binds the animation's three-curve rotation and translation channels to the rig's bones by
// lower-cased name (left and right swapped when mirrored); the "root_trans" bone's translation
// scale takes the fade of the scalar channel of that name.
RigAnimation bindAnimation(const Rig& rig, std::shared_ptr<const anim::Animation> animation, int flags);

struct HeldJoint {
    std::array<float, 3> translation{0, 0, 0};
    std::array<float, 4> rotation{0, 0, 0, 1};
};

struct ActorClip {
    std::shared_ptr<const RigAnimation> animation;
    double start = 0;
    double end = 0;
    float rate = 1.0f;
    float weight = 1.0f;
    std::int32_t layer = 0;
    bool loops = false;
    bool fadesIn = false;
    bool fadesOut = false;
    float fadeIn = 0, fadeOut = 0;
    float turnAngle = 0;
    float holdTime = 0;
    bool holds = false;
    bool skipRootBones = false;
    bool skipRootTranslation = false;
    std::optional<Transform> placement;
    std::optional<Transform> objectFrame;
    std::uint32_t objectId = 0;
    bool holdsJoints = false;
};

struct PartInstance {
    std::uint64_t instance = 0;
    std::vector<std::int32_t> jointBones;
};

struct Attachment {
    std::uint64_t instance = 0;
    std::int32_t bone = -1;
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
    std::function<void()> headLook;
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

// The pose of a scene's characters for one time.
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
    std::map<std::string, std::int32_t> morphChannelCache;
};

} // namespace ts2::scene
