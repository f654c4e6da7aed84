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

bool LotLife::isLookLoading(const SimObject&) const { return false; }

bool LotLife::addSimActor(Scene& scene, const SimObject& object) {
    if (!scene.floorHeight) return false;
    auto& world = simulation_->world;
    const std::int16_t neighbor = world.neighborIdOf(object);
    const auto file = neighbor != 0 ? simulation_->characterFileOf(neighbor) : std::nullopt;
    if (!file) return false;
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
    auto& drawn = simDrawings[object.id];
    for (const auto& part : actor.parts) {
        changedInstances.push_back(part.instance);
        drawn.push_back(part.instance);
    }
    scene.actors.push_back(std::move(actor));
    return true;
}

void LotLife::wearDefaultOutfit(std::int16_t) {}

} // namespace app
