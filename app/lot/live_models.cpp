// Lot life's live models: its own builder's materials, pictures, meshes and actors copied into the
// live scene once each, object rigs, animated object bones and object part materials.

#include "app/lot/live_models.hpp"

#include "formats/resource_key.hpp"
#include "scene/animation_cache.hpp"
#include "scene/assets.hpp"
#include "scene/clip_sampling.hpp"
#include "scene/lot_scene.hpp"
#include "scene/lowercase.hpp"
#include "scene/scene.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace app {

namespace {

using ts2::lowercase;
using ts2::scene::Scene;

constexpr std::uint32_t kScreenSide = 128;

bool validIndex(std::int32_t index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

// The order of the pairs is part of the key, so the same pairs in another order count as a
// different model. The material comes first in a pair but last in the key: material "Wood_Red" on
// part "Frame" gives "|frame=wood_red".
std::string pairsKey(const ts2::scene::OverridePairs& pairs) {
    std::string key;
    for (const auto& [material, part] : pairs) key += "|" + lowercase(part) + "=" + lowercase(material);
    return key;
}

} // namespace

// modelMesh and skinnedModelMesh use the same key for a model, which works because each has a map
// of its own.
std::string meshKey(const std::string& model, const ts2::scene::OverridePairs& pairs) {
    return lowercase(model) + pairsKey(pairs);
}

// Only a reference to the assets is kept, so they must outlive this object.
LiveModels::LiveModels(ts2::scene::Assets& assets) : assets(assets), builder(assets), rigCache(assets) {
    blendPairs.max_load_factor(1.0f);
}

// Translates a picture index of the builder's scene into one of the live scene, copying the
// picture on first use. An index that is out of range, such as -1 for no picture, gives -1. The
// maps remember live indices without the scene they belong to, so calls must pass the same scene
// and its entries must keep their positions.
int LiveModels::liveImage(int builderIndex, Scene& scene) {
    if (!validIndex(builderIndex, builder.scene.textures.size())) return -1;
    if (const auto known = images.find(builderIndex); known != images.end()) return known->second;
    const auto index = static_cast<int>(scene.textures.size());
    scene.textures.push_back(builder.scene.textures[static_cast<std::size_t>(builderIndex)]);
    images.emplace(builderIndex, index);
    return index;
}

// Copies a builder material into the live scene once and returns its live index, or -1 for an
// invalid one. The copy still holds the builder's picture indices, so each must be translated
// before it is stored.
int LiveModels::liveMaterial(int builderIndex, Scene& scene) {
    if (!validIndex(builderIndex, builder.scene.materials.size())) return -1;
    if (const auto known = materials.find(builderIndex); known != materials.end()) return known->second;
    ts2::scene::Material copy = builder.scene.materials[static_cast<std::size_t>(builderIndex)];
    // Every picture index of a material belongs in this list; one left out would point at an
    // unrelated picture of the live scene.
    for (std::int32_t* picture : {&copy.texture, &copy.maskTexture, &copy.detailTexture, &copy.normalMap,
                                  &copy.causticsTexture, &copy.waterNormalMaps[0], &copy.waterNormalMaps[1]})
        *picture = liveImage(*picture, scene);
    // The picture sequence (a cube of pictures) moves: the builder keeps an empty one.
    if (validIndex(copy.environmentCube, builder.scene.environmentCubes.size())) {
        const int from = copy.environmentCube;
        // A second material with the same cube finds it here, since the builder's entry was
        // emptied when the first one took it.
        if (const auto moved = pictureSequences.find(from); moved != pictureSequences.end()) {
            copy.environmentCube = moved->second;
        } else {
            copy.environmentCube = static_cast<int>(scene.environmentCubes.size());
            scene.environmentCubes.push_back(std::move(builder.scene.environmentCubes[static_cast<std::size_t>(from)]));
            // A moved-from vector has no guaranteed content, so it is cleared explicitly. The
            // entry itself stays, which keeps the builder's other cube indices right.
            builder.scene.environmentCubes[static_cast<std::size_t>(from)].clear();
            pictureSequences.emplace(from, copy.environmentCube);
        }
    } else {
        copy.environmentCube = -1;
    }
    const auto index = static_cast<int>(scene.materials.size());
    scene.materials.push_back(std::move(copy));
    materials.emplace(builderIndex, index);
    materialsAdded = true;
    return index;
}

// Looks in the name map first, then asks the builder, and last tries a TV screen. The result is
// stored under the lower-cased name even when it is -1, so a remembered failure isn't tried again,
// not even if tvScreenTest is set afterwards.
int LiveModels::materialByName(const std::string& name, Scene& scene) {
    if (!materialsIndexed) {
        // This runs once, over the materials the scene has at the first call. try_emplace lets the
        // first of several equal names win and leaves names already in the map alone.
        for (std::size_t i = 0; i < scene.materials.size(); ++i)
            materialsByName.try_emplace(lowercase(scene.materials[i].name), static_cast<int>(i));
        materialsIndexed = true;
    }
    const std::string lowered = lowercase(name);
    if (const auto known = materialsByName.find(lowered); known != materialsByName.end()) return known->second;
    const int made = builder.materialFromTxmt(name, false);
    int result = made < 0 ? -1 : liveMaterial(made, scene);
    // tvScreenMaterial calls back into materialByName for the commercial's material. Leaving that
    // name out here stops the two from calling each other without end when it can't be found.
    if (result < 0 && tvScreenTest && lowered != kCommercialScreen && tvScreenTest(lowered))
        result = tvScreenMaterial(lowered, scene);
    materialsByName[lowered] = result;
    return result;
}

int LiveModels::tvScreenMaterial(const std::string& name, Scene& scene) {
    const int base = materialByName(std::string(kCommercialScreen), scene);
    if (base < 0 || static_cast<std::size_t>(base) >= scene.materials.size()) return -1;
    // A copy by value, not a reference: the push_back below can move the scene's materials.
    ts2::scene::Material copy = scene.materials[static_cast<std::size_t>(base)];
    copy.name = name;
    ts2::scene::Image picture;
    picture.width = picture.height = kScreenSide;
    picture.pixels.assign(std::size_t{kScreenSide} * kScreenSide * 4, 0);
    // A pixel has four bytes with alpha last, so starting at 3 and stepping by 4 sets 16384 of the
    // 65536 bytes and leaves the colours at 0.
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 255;
    const auto texture = static_cast<int>(scene.textures.size());
    scene.textures.push_back(std::move(picture));
    copy.texture = texture;
    // The screen has a texture of its own, so changing its pixels through this index leaves the
    // commercial's picture as it is.
    tvScreenPictures[name] = texture;
    const auto index = static_cast<int>(scene.materials.size());
    scene.materials.push_back(std::move(copy));
    materialsAdded = true;
    return index;
}

// Makes a new live mesh on each call and doesn't check the index. Callers test it with validIndex
// first and remember the result, or the scene would fill with duplicates. Both part lists need
// live materials, since either can hold builder indices.
int LiveModels::copyMesh(int builderIndex, Scene& scene) {
    ts2::scene::Mesh copy = builder.scene.meshes[static_cast<std::size_t>(builderIndex)];
    for (auto& part : copy.parts) part.material = liveMaterial(part.material, scene);
    for (auto& part : copy.altParts) part.material = liveMaterial(part.material, scene);
    const auto index = static_cast<int>(scene.meshes.size());
    scene.meshes.push_back(std::move(copy));
    return index;
}

// The key is known before anything is built, so a repeated request never reaches the builder. A
// model that fails is stored as -1 and isn't built again.
int LiveModels::modelMesh(const std::string& model, const ts2::scene::OverridePairs& pairs, Scene& scene) {
    const std::string key = meshKey(model, pairs);
    if (const auto known = meshesByKey.find(key); known != meshesByKey.end()) return known->second;
    const int made = builder.modelMeshWithMaterials(model, pairs, nullptr, nullptr, false);
    const int result = validIndex(made, builder.scene.meshes.size()) ? copyMesh(made, scene) : -1;
    meshesByKey.emplace(key, result);
    return result;
}

// The key needs the stem that the builder fills in, so the builder is asked on each call and the
// map only saves the copy into the live scene. The "posed|" prefix keeps these meshes apart from
// those modelMesh stores in the same map.
int LiveModels::posedModelMesh(const std::string& model, const ts2::scene::OverridePairs& pairs,
                               std::span<const ts2::scene::JointPose> joints, Scene& scene) {
    std::string stem;
    const int made = builder.modelWithJoints(model, pairs, joints.data(), joints.size(), stem);
    const std::string key = "posed|" + stem + pairsKey(pairs);
    if (const auto known = meshesByKey.find(key); known != meshesByKey.end()) return known->second;
    const int result = validIndex(made, builder.scene.meshes.size()) ? copyMesh(made, scene) : -1;
    meshesByKey.emplace(key, result);
    return result;
}

int LiveModels::skinnedModelMesh(const std::string& model, const ts2::scene::OverridePairs& pairs, Scene& scene) {
    const std::string key = meshKey(model, pairs);
    if (const auto known = skinnedMeshesByKey.find(key); known != skinnedMeshesByKey.end()) return known->second;
    const int made = builder.skinnedMesh(model, pairs, nullptr, nullptr, false);
    int result = -1;
    // A mesh without joints can't be skinned, so it counts as a failure and isn't copied.
    if (validIndex(made, builder.scene.meshes.size()) &&
        !builder.scene.meshes[static_cast<std::size_t>(made)].joints.empty())
        result = copyMesh(made, scene);
    skinnedMeshesByKey.emplace(key, result);
    return result;
}

// The loaded rig is shared by all callers that ask for the model without adjustments. Saved poses
// go onto a fresh copy, made on each such call, so one object's pose never reaches another object
// of the same model.
std::shared_ptr<const ts2::scene::Rig> LiveModels::objectRig(const std::string& model, BoneAdjustments adjustments) {
    auto [entry, made] = objectRigs.try_emplace(lowercase(model));
    if (made) entry->second = std::make_shared<const ts2::scene::Rig>(ts2::scene::loadRig(assets, model));
    if (adjustments.empty() || entry->second->bones.empty()) return entry->second;
    auto copy = std::make_shared<ts2::scene::Rig>(*entry->second);
    for (const auto& [name, values] : adjustments) {
        const std::int32_t bone = copy->boneIndex(lowercase(name));
        // An unknown bone, or a pose with an infinite or NaN value, is skipped whole, and that
        // bone keeps the pose it was loaded with.
        if (bone < 0 || !std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); })) continue;
        auto& b = copy->bones[static_cast<std::size_t>(bone)];
        b.translation = {values[0], values[1], values[2]};
        b.rotation = {values[3], values[4], values[5], values[6]};
    }
    return copy;
}

// makeActor appends the actor's instances to the builder's scene. They are moved from there into
// the live scene with their meshes translated, the builder is cut back to its former size, and the
// actor's parts and attachments are pointed at the new places.
ts2::scene::Actor LiveModels::addActor(const ts2::scene::SimLook& look, const ts2::scene::Transform& placement,
                                       std::int32_t level, const std::string& name, const std::string& animation,
                                       Scene& scene, std::vector<std::uint64_t>& freeInstances) {
    const std::size_t first = builder.scene.instances.size();
    std::vector<ts2::scene::Transform> bones;
    ts2::scene::Actor actor;
    try {
        actor = ts2::scene::makeActor(builder, rigCache, look, placement, level, name, animation, bones);
    } catch (...) {
        // Instances of a half-made actor are dropped, so the builder holds what it did before the
        // call.
        builder.scene.instances.resize(first);
        throw;
    }
    // Maps each instance's builder index to its live one. With first at 0, two instances, 7 as the
    // only free slot and 40 instances in the scene, 0 becomes 7 and 1 becomes 40.
    std::map<std::uint64_t, std::uint64_t> live;
    for (std::size_t i = first; i < builder.scene.instances.size(); ++i) {
        ts2::scene::Instance instance = std::move(builder.scene.instances[i]);
        if (validIndex(instance.mesh, builder.scene.meshes.size())) {
            // Actors that share a builder mesh share one live copy. The -1 only holds the place
            // until copyMesh returns.
            auto [mesh, made] = actorMeshes.try_emplace(instance.mesh, -1);
            if (made) mesh->second = copyMesh(instance.mesh, scene);
            instance.mesh = mesh->second;
        } else {
            instance.mesh = -1;
        }
        std::uint64_t index = scene.instances.size();
        // Free slots are taken from the back of the list. An index past the end of the scene isn't
        // used, and the instance is appended instead.
        if (!freeInstances.empty() && freeInstances.back() < scene.instances.size()) {
            index = freeInstances.back();
            freeInstances.pop_back();
            scene.instances[index] = std::move(instance);
        } else {
            scene.instances.push_back(std::move(instance));
        }
        live.emplace(i, index);
    }
    builder.scene.instances.resize(first);
    for (auto& part : actor.parts) part.instance = live.at(part.instance);
    for (auto& attachment : actor.attachments) attachment.instance = live.at(attachment.instance);
    return actor;
}

// Starts from the mesh's own materials and applies the overrides in order, so the last one for a
// part wins. Only the override's part name is lower-cased here, so the mesh's part names must
// already be in lower case to match.
std::vector<std::int32_t> LiveModels::partMaterials(const ts2::sim::SimObject& object, const ts2::scene::Mesh& mesh,
                                                    const ts2::scene::OverridePairs& placedPairs, Scene& scene) {
    std::vector<std::int32_t> result;
    result.reserve(mesh.parts.size());
    for (const auto& part : mesh.parts) result.push_back(part.material);
    for (const auto& override : object.materialOverrides) {
        const std::string part = lowercase(override.subset);
        const std::string material = lowercase(override.material);
        int chosen;
        // A name with "_null" anywhere in it hides the part and is never looked up as a material.
        if (material.find("_null") != std::string::npos) {
            chosen = -2;
        } else {
            chosen = materialByName(ts2::scene::cutoutName(override.material, part, placedPairs), scene);
            // When the material can't be found, the part keeps what it had, from the mesh or from
            // an earlier override.
            if (chosen == -1) continue;
        }
        for (std::size_t p = 0; p < mesh.parts.size(); ++p)
            if (mesh.parts[p].name == part) result[p] = chosen;
    }
    return result;
}

// The list is emptied first, so it holds only the changes found by this call and must be read
// before the next one.
void LiveModels::updatePartMaterials(const ts2::sim::World& world, Scene& scene) {
    partMaterialChanges.clear();
    for (const auto& placed : scene.placedObjects) {
        // Ids above 0x7FFF (32767) wouldn't fit the 16-bit id that the world is asked with, and
        // negative ones can't index materialVersions.
        if (placed.id < 0 || placed.id > 0x7FFF || placed.instance >= scene.instances.size()) continue;
        if (materialVersions.size() <= static_cast<std::size_t>(placed.id))
            materialVersions.resize(static_cast<std::size_t>(placed.id) + 1, 0);
        const ts2::sim::SimObject* object = world.object(static_cast<std::int16_t>(placed.id));
        if (!object) continue;
        auto& version = materialVersions[static_cast<std::size_t>(placed.id)];
        // Versions start at 0, so an object whose count is still 0 is left out and keeps the
        // materials of its mesh.
        if (version == object->materialChanges) continue;
        version = object->materialChanges;
        const std::int32_t mesh = scene.instances[placed.instance].mesh;
        if (!validIndex(mesh, scene.meshes.size())) continue;
        // partMaterials may append materials and pictures to the scene here. It adds no meshes and
        // no placed objects, so the mesh reference and the loop stay valid.
        partMaterialChanges.emplace_back(
            placed.instance,
            partMaterials(*object, scene.meshes[static_cast<std::size_t>(mesh)], placed.materialPairs, scene));
    }
}

// Poses the whole rig to get one bone and returns a copy of its transform. boneTransforms is
// shared working space that the next call overwrites. Without a main animation, for a person, or
// when the bone or the animation isn't found, the result is empty and `joints` is left untouched.
std::optional<ts2::scene::Transform> LiveModels::boneTransform(const ts2::sim::SimObject& object, double timeMs,
                                                               ts2::scene::AnimationCache& animations,
                                                               const std::string& model, const std::string& bone,
                                                               std::vector<ts2::scene::PlacedJoint>* joints,
                                                               const std::vector<ts2::scene::HeldJoint>* poseEntry) {
    if (!object.mainAnimation || object.isPerson()) return std::nullopt;
    const auto rig = objectRig(model);
    const std::int32_t index = rig->boneIndex(lowercase(bone));
    if (index < 0) return std::nullopt;
    const auto& played = *object.mainAnimation;
    const auto bound = animations.rigAnimation(rig, played.name, played.mirrored);
    if (!bound || !bound->animation) return std::nullopt;
    const float t = clipTime(played, bound->animation->length, timeMs);
    ts2::scene::poseRig(*rig, bound.get(), t, boneTransforms, poseEntry);
    if (joints) {
        joints->clear();
        // Unnamed bones are left out, so positions in `joints` don't have to match bone indices;
        // entries are told apart by the hash of the name.
        for (std::size_t b = 0; b < rig->bones.size() && b < boneTransforms.size(); ++b)
            if (!rig->bones[b].name.empty())
                joints->push_back(ts2::scene::PlacedJoint{ts2::dbpf::crc32(rig->bones[b].name), boneTransforms[b]});
    }
    if (static_cast<std::size_t>(index) >= boneTransforms.size()) return std::nullopt;
    return boneTransforms[static_cast<std::size_t>(index)];
}

float clipTime(const ts2::sim::PlayedAnimation& played, double clipLength, double now) {
    // The cap by the played length comes before the speed: a length of 600 at speed 2 reaches 1200
    // at most.
    double elapsed = std::min(static_cast<double>(played.length), now - played.start) * played.speed;
    // Written as a negated test so that NaN becomes 0 too, as does a time before the start.
    if (!(elapsed > 0)) elapsed = 0;
    // Without a positive clip length there is nothing to wrap or stop at, and fmod by 0 would give
    // NaN.
    if (!(clipLength > 0)) return static_cast<float>(elapsed);
    if (played.repeats) {
        const double wrapped = std::fmod(elapsed, clipLength);
        // With a clip of 1000 ms, an elapsed time of 2500 gives 500, while 2000 leaves a remainder
        // of 0 and gives 1000. An elapsed time of 0 stays 0, so a loop still begins at its first
        // frame.
        return static_cast<float>(elapsed > 0 && wrapped == 0 ? clipLength : wrapped);
    }
    return static_cast<float>(std::min(clipLength, elapsed));
}

} // namespace app
