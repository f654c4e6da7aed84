// The lot's TV stations, started with lot life and stepped after each lot frame by game time.

#include "app/lot/shown_lot.hpp"

#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/tv_stations.hpp"
#include "content/broadcasts.hpp"

#include "content/install_products.hpp"
#include "diagnostics/log.hpp"

namespace app {

// The station list is read once and kept by the game, so later calls reuse it. A failed read
// stores an empty list, which also prevents another attempt. The players are rebuilt on every
// call.
void ShownLot::startTvStations() {
    if (!game.broadcasts) {
        try {
            const std::filesystem::path save = game.options->saveFolder && game.options->saveFolder->held
                                                   ? game.options->saveFolder->folder
                                                   : std::filesystem::path();
            game.broadcasts = std::make_shared<const ts2::content::Broadcasts>(
                ts2::content::readBroadcasts(ts2::content::installProducts(game.installFolder), save));
        } catch (const std::exception& e) {
            ts2::log::write(ts2::log::Level::warning, std::string("TV stations could not be read: ") + e.what());
            game.broadcasts = std::make_shared<const ts2::content::Broadcasts>();
        }
    }
    tvStations.reset();
    tvStations = std::make_unique<TvStations>(game.broadcasts);
    if (!lotLife) return;
    // Starting from the current clock keeps the first step from counting all the time the lot has
    // already run.
    tvPreviousMs = lotLife->clock.scaledTime;
    lotLife->simulation().world.tvLinks.stationOf = stationLookUp(game.broadcasts);
    // The callback holds its own share of the list, so the list lives as long as the callback
    // does.
    lotLife->liveModels.tvScreenTest = [known = game.broadcasts](std::string_view name) {
        return known->find(name) != nullptr;
    };
}

void ShownLot::stepTvStations() {
    if (!tvStations || !lotLife) return;
    const std::int64_t now = lotLife->clock.scaledTime;
    const std::int64_t elapsed = now - tvPreviousMs;
    tvPreviousMs = now;
    // Screens that took a station's material this frame show it before its first frame lands.
    if (lotLife->liveModels.materialsAdded) game.renderer.syncMaterials(game.scene);
    // New materials are synced first because these lists may refer to them.
    for (auto& [instance, materials] : lotLife->liveModels.partMaterialChanges)
        if (instance < game.scene.instances.size())
            game.renderer.setInstanceList(instance, std::vector<std::int32_t>(materials));
    // A clock that stood still or went back counts as no time, so playback never runs backwards.
    tvStations->update(lotLife->simulation().world, elapsed > 0 ? static_cast<double>(elapsed) : 0.0,
                       lotLife->liveModels.tvScreenPictures, game.renderer);
}

} // namespace app
