// What the buy hand asks of the lot beside the object services: who pays, and lifting an object
// off the lot before it goes.

#include "app/lot/lot_life.hpp"

#include "sim/lot_simulation.hpp"

namespace app {

bool LotLife::lotPays() const { return simulation_->world.householdFamily().has_value() || selectedSim() != 0; }

void LotLife::charge(std::int64_t amount) {
    if (lotPays()) addFunds(-amount);
}

void LotLife::takeOffLot(std::int32_t id) {
    pickUpObject(id, true);
    if (const auto place = objectPlace(id)) {
        PlaceTarget off;
        off.x = -1;
        off.y = -1;
        off.level = place->level;
        off.facing = place->facing;
        moveObject(id, off);
    }
    runGroupFunction50(id);
}

} // namespace app
