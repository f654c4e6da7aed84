// Lot life's answer to where an object's effects play.

#include "app/lot/bone_position.hpp"
#include "app/lot/effect_rules.hpp"
#include "app/lot/lot_life.hpp"

#include "scene/scene.hpp"
#include "sim/world.hpp"

namespace app {

ts2::scene::ObjectEffects::Where LotLife::effectPlace(const ts2::scene::Scene& scene, const ts2::scene::ScenePose& pose,
                                                      std::int32_t objectId, const std::string& slot,
                                                      std::int32_t shownStorey) const {
    using Where = ts2::scene::ObjectEffects::Where;
    Where where;
    where.answer = 2;
    if (objectId < 1 || objectId > 0x7FFF) return where;
    // A removed object is no object to the world's look-ups: it is found among all of them.
    const auto& objects = simulation_->world.objects;
    const auto found = objects.find(static_cast<std::int16_t>(objectId));
    if (found == objects.end() || !found->second) return where;
    const ts2::sim::SimObject* o = found->second.get();
    if (o->removed) return where;
    where.hidden = o->data(93) == -1 || shownStorey < o->level;
    if (o->isPerson()) {
        const std::string bone = slot.empty() || slot == "locator" ? std::string("root_trans") : slot;
        const auto point = bonePosition(scene, pose, static_cast<std::uint32_t>(objectId), bone);
        if (!point) {
            where.answer = 0;
            return where;
        }
        where.answer = 3;
        where.place.position = *point;
        return where;
    }
    for (const auto& placed : scene.placedObjects)
        if (placed.id == objectId) {
            where.answer = 3;
            where.place = emitterPlaceOf(placed.placement);
            return where;
        }
    where.answer = 0;
    return where;
}

} // namespace app
