// What lot life hands the lot save.

#include "app/lot/lot_life_save.hpp"

#include "app/lot/lot_life.hpp"

#include "sim/lot_simulation.hpp"
#include "sim/save/lot_save_entered.hpp"

#include <memory>
#include <utility>

namespace app {

void addLotLifeLooks(LotLife& life, ts2::sim::EnteredLotSave& save) {
    // Sims whose look changed on the lot (a new age, an outfit kept, a new hair) get it written into
    // their files. A Sim whose face changed gets its new face material composed from the skin face
    // and the makeup's overlays.
    for (auto& changed : life.changedLooks()) {
        std::optional<ts2::sim::FaceComposition> face;
        if (changed.newFace)
            face = ts2::sim::FaceComposition{std::move(changed.newFace->faceMaterial),
                                             std::move(changed.newFace->overlays), std::move(changed.newFace->makeup)};
        save.changedLooks.push_back({changed.neighborId, changed.characterFile, std::move(changed.look),
                                     std::move(face), static_cast<int>(changed.objectGuid)});
    }
    // A Sim made on the lot is written with the look it was given here.
    save.madeLooks = [&life](std::int16_t neighbor) -> std::shared_ptr<const ts2::scene::MadeLook> {
        const auto* record = life.simulation().world.savedNeighborRecord(neighbor);
        const auto description = record ? newSimDescription(*record) : std::nullopt;
        if (!description) return nullptr;
        return std::make_shared<const ts2::scene::MadeLook>(life.madeLookOf(neighbor, *description));
    };
}

} // namespace app
