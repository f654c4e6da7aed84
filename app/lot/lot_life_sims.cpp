// The Sims' actors and looks on the live lot: actors built from the Sims' looks, outfits put on
// and changed, new ages, face and hair changes, and the background loader's prepared looks.

#include "app/lot/lot_life.hpp"

#include "diagnostics/log.hpp"
#include "scene/assets.hpp"
#include "scene/scene.hpp"
#include "scene/sims.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/world.hpp"

#include <fmt/format.h>

namespace app {

namespace {

namespace log = ts2::log;
using ts2::scene::Scene;
using ts2::sim::SimObject;

// The bone of each slot name in the rig; -1 for an empty name, no rig or no such bone.
std::vector<std::int32_t> slotBoneIndices(const ts2::scene::Rig* rig, const std::vector<std::string>& names) {
    std::vector<std::int32_t> bones;
    bones.reserve(names.size());
    for (const auto& name : names) bones.push_back(rig && !name.empty() ? rig->boneIndex(name) : -1);
    return bones;
}

} // namespace

bool LotLife::isLookLoading(const SimObject& object) const {
    if (!backgroundSims) return false;
    const std::int16_t neighbor = simulation_->world.neighborIdOf(object);
    return neighbor != 0 && backgroundSims->isLoading(neighbor);
}

bool LotLife::addSimActor(Scene& scene, const SimObject& object) {
    if (!scene.floorHeight) return false;
    auto& world = simulation_->world;
    const std::int16_t neighbor = world.neighborIdOf(object);
    const auto file = neighbor != 0 ? simulation_->characterFileOf(neighbor) : std::nullopt;
    if (!file) return false;
    // A look the background loader made goes in as it is; one it failed to make is built here.
    if (backgroundSims)
        if (auto loaded = backgroundSims->take(neighbor, *file); loaded && loaded->built)
            return addLoadedSimActor(scene, object, std::move(*loaded));
    const auto groups = std::pair{assets.localGroup, assets.characterGroup};
    ts2::scene::SimLook look;
    try {
        assets.useCharacterPackage(*file);
        look = ts2::scene::characterSimLook(assets, *file);
    } catch (...) {
        std::tie(assets.localGroup, assets.characterGroup) = groups;
        throw;
    }
    std::tie(assets.localGroup, assets.characterGroup) = groups;
    const std::int32_t level = scene.lowestLevel() + object.level - 1;
    ts2::scene::Actor actor =
        liveModels.addActor(look, lotTransform, level, std::to_string(object.id),
                            ts2::scene::listedAnimation(assets, look.age, look.species), scene, freeInstances);
    actor.id = static_cast<std::uint32_t>(object.id);
    actor.neutralPose = ts2::scene::neutralPoseAnimation(assets, look.age, look.species);
    actor.modelFrame = lotTransform;
    actor.floorHeight = scene.floorHeight;
    actor.slotBones = slotBoneIndices(actor.rig.get(), ts2::scene::simSlots(assets, *file, 0));
    actor.slotBonesKind4 = slotBoneIndices(actor.rig.get(), ts2::scene::simSlots(assets, *file, 1));
    noteSimInstances(object.id, actor, true);
    scene.actors.push_back(std::move(actor));
    return true;
}

bool LotLife::addLoadedSimActor(Scene& scene, const SimObject& object, BackgroundSims::BuiltSim loaded) {
    for (const auto& note : loaded.notes)
        ts2::log::warnOnce(fmt::format("Sim {}: {}", object.id, note), "app/lot_life_sims", 83);
    if (!loaded.built) return false;
    const auto through = [](const std::map<std::int32_t, std::int32_t>& map, std::int32_t index) {
        const auto found = map.find(index);
        return found == map.end() ? -1 : found->second;
    };
    for (auto& [id, image] : loaded.images) {
        loadedImages[id] = static_cast<std::int32_t>(scene.textures.size());
        scene.textures.push_back(std::move(image));
    }
    for (auto& [id, sequence] : loaded.pictureSequences) {
        loadedPictureSequences[id] = static_cast<std::int32_t>(scene.environmentCubes.size());
        scene.environmentCubes.push_back(std::move(sequence));
    }
    for (auto& [id, material] : loaded.materials) {
        for (std::int32_t* picture :
             {&material.texture, &material.maskTexture, &material.detailTexture, &material.normalMap,
              &material.causticsTexture, &material.waterNormalMaps[0], &material.waterNormalMaps[1]})
            *picture = through(loadedImages, *picture);
        material.environmentCube = through(loadedPictureSequences, material.environmentCube);
        loadedMaterials[id] = static_cast<std::int32_t>(scene.materials.size());
        scene.materials.push_back(std::move(material));
        liveModels.materialsAdded = true;
    }
    for (auto& [id, mesh] : loaded.meshes) {
        for (auto* parts : {&mesh.parts, &mesh.altParts})
            for (auto& part : *parts)
                if (part.material >= 0) part.material = through(loadedMaterials, part.material);
        loadedMeshes[id] = static_cast<std::int32_t>(scene.meshes.size());
        scene.meshes.push_back(std::move(mesh));
    }
    const std::int32_t level = scene.lowestLevel() + object.level - 1;
    std::vector<std::uint64_t> placed;
    placed.reserve(loaded.instances.size());
    for (auto& instance : loaded.instances) {
        instance.mesh = through(loadedMeshes, instance.mesh);
        instance.level = level;
        if (freeInstances.empty() || freeInstances.back() >= scene.instances.size()) {
            placed.push_back(scene.instances.size());
            scene.instances.push_back(std::move(instance));
        } else {
            placed.push_back(freeInstances.back());
            freeInstances.pop_back();
            scene.instances[placed.back()] = std::move(instance);
        }
    }
    ts2::scene::Actor actor = std::move(loaded.actor);
    for (auto& part : actor.parts) part.instance = placed.at(part.instance);
    for (auto& attachment : actor.attachments) attachment.instance = placed.at(attachment.instance);
    actor.id = static_cast<std::uint32_t>(object.id);
    actor.modelFrame = lotTransform;
    actor.floorHeight = scene.floorHeight;
    actor.slotBones = slotBoneIndices(actor.rig.get(), loaded.slots);
    actor.slotBonesKind4 = slotBoneIndices(actor.rig.get(), loaded.slots2);
    noteSimInstances(object.id, actor, true);
    scene.actors.push_back(std::move(actor));
    return true;
}

void LotLife::noteSimInstances(std::int16_t id, const ts2::scene::Actor& actor, bool create) {
    std::vector<std::uint64_t>* drawn = nullptr;
    if (create) {
        drawn = &simDrawings[id];
    } else if (const auto found = simDrawings.find(id); found != simDrawings.end()) {
        drawn = &found->second;
        drawn->clear();
    }
    for (const auto& part : actor.parts) {
        changedInstances.push_back(part.instance);
        if (drawn) drawn->push_back(part.instance);
    }
}

void LotLife::clearActorInstances(Scene& scene, const ts2::scene::Actor& actor) {
    for (const auto& part : actor.parts) clearInstance(scene, part.instance);
    for (const auto& attachment : actor.attachments) clearInstance(scene, attachment.instance);
}

void LotLife::applySimLook(ts2::scene::SimLook& look, const std::string& faceMaterial,
                           const std::vector<std::string>& makeup) {
    if (faceMaterial.empty()) return;
    const auto& catalog = outfitCatalog.get();
    look.overlayTextures.clear();
    for (auto& [first, second] : ts2::scene::faceOverlays(assets, catalog, look.age, look.gender, look.species, makeup))
        look.overlayTextures.push_back(std::move(first));
    for (auto& part : look.parts)
        if (part.kind == 2 && part.overrides.empty()) part.overrides.push_back({faceMaterial, "face"});
}

void LotLife::wearDefaultOutfit(std::int16_t id) {
    SimObject* object = simulation_->world.object(id);
    if (!object || !object->isPerson()) return;
    const auto word = [object](std::size_t index) -> std::int16_t {
        return object->personDataStore ? (*object->personDataStore)[index] : std::int16_t{0};
    };
    const std::uint32_t guid =
        static_cast<std::uint32_t>(static_cast<std::uint16_t>(word(120))) << 16 | static_cast<std::uint16_t>(word(119));
    // An outfit object is worn only once its outfit can be built for the Sim; until then the Sim
    // keeps the outfit it wears.
    if (guid != 0) return;
    if (word(0x69) != 0)
        ts2::log::warnOnce("a Sim's default outfit source (person data 0x69) isn't worn yet (PR-63)",
                           "app/lot_life_sims", 421);
    if (ts2::sim::outfitCategoryFlag(word(8)) == 1) return;
    object->pendingOutfit = SimObject::PendingOutfit{word(8), std::nullopt};
}

namespace {

bool sameSkeleton(const ts2::scene::Rig* a, const ts2::scene::Rig* b) {
    if (!a || !b || a->stretch != b->stretch || a->bones.size() != b->bones.size()) return false;
    for (std::size_t i = 0; i < a->bones.size(); ++i)
        if (a->bones[i].name != b->bones[i].name || a->bones[i].parent != b->bones[i].parent) return false;
    return true;
}

} // namespace

void LotLife::changeOutfits(Scene& scene) {
    auto& world = simulation_->world;
    for (auto& actor : scene.actors) {
        if (actor.id < 1 || actor.id > 0x7FFF) continue;
        SimObject* object = world.object(static_cast<std::int16_t>(actor.id));
        if (!object || !object->pendingOutfit) continue;
        const std::uint16_t category = ts2::sim::outfitCategoryFlag(object->pendingOutfit->index);
        object->pendingOutfit.reset();
        const std::int16_t neighbor = object->isPerson() ? world.neighborIdOfGuid(object->guid()) : 0;
        const auto file = neighbor != 0 ? simulation_->characterFileOf(neighbor) : std::nullopt;
        if (!file || !actor.rig) {
            ts2::log::warnOnce("Change Outfit: a Sim without a character file keeps what it wears", "app/lot_life_sims",
                               534);
            continue;
        }
        try {
            const ts2::scene::LocalGroupScope groups(assets);
            assets.useCharacterPackage(*file);
            ts2::scene::SimLook look = ts2::scene::characterSimLook(assets, *file, category);
            if (const auto face = faceChanges.find(neighbor); face != faceChanges.end())
                applySimLook(look, face->second.faceMaterial, face->second.makeup);
            for (const auto& note : look.notes)
                ts2::log::warnOnce(fmt::format("Sim {}: {}", object->id, note), "app/lot_life_sims", 546);
            if (look.parts.empty()) continue;
            ts2::scene::Actor dressed =
                liveModels.addActor(look, actor.placement, scene.lowestLevel() + object->level - 1,
                                    std::to_string(object->id), "", scene, freeInstances);
            if (!sameSkeleton(dressed.rig.get(), actor.rig.get())) {
                for (const auto& part : dressed.parts) clearInstance(scene, part.instance);
                ts2::log::warnOnce("Change Outfit: an outfit on another skeleton isn't worn yet (PR-62)",
                                   "app/lot_life_sims", 560);
                continue;
            }
            for (const auto& part : actor.parts) clearInstance(scene, part.instance);
            actor.parts = std::move(dressed.parts);
            auto rig = std::make_shared<ts2::scene::Rig>(*actor.rig);
            rig->adjustFor(look);
            actor.rig = std::move(rig);
            noteSimInstances(object->id, actor, false);
            poseMemory[actor.id].lastLevel = -1;
        } catch (const std::exception& e) {
            log::write(log::Level::warning,
                       fmt::format("Sim {} keeps what it wears: the outfit can't be read: {}", object->id, e.what()));
        }
    }
}

} // namespace app
