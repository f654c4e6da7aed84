// Lot life's answers to the hand's tools: which objects are listed and may be sold, and the
// Design Tool's choices of objects.

#include "app/lot/lot_life.hpp"

#include "sim/world.hpp"

namespace app {

std::optional<std::uint32_t> LotLife::catalogGuid(std::int16_t id) const {
    const ts2::sim::SimObject* o = object(id);
    if (!o || o->removed || o->isPerson()) return std::nullopt;
    return o->guid();
}

bool LotLife::maySell(std::int16_t id, bool) const {
    const ts2::sim::SimObject* o = object(id);
    return o && !o->removed && !o->isPerson() && o->x != ts2::sim::kNoPlace && o->y != ts2::sim::kNoPlace;
}

DesignChoices LotLife::designChoices(std::int16_t id) const {
    const auto found = designs_.find(leadObjectId(id));
    return found == designs_.end() ? DesignChoices{} : found->second;
}

void LotLife::setDesign(std::int16_t id, const DesignChoices& choices) {
    if (!object(id)) return;
    designs_[leadObjectId(id)] = choices;
}

} // namespace app
