// The game's side of the imposter baker: a baker for the shown lots not at the wanted quality,
// stepped every frame in the neighborhood within 3 ms, each baked lot merged into the shown
// neighborhood and uploaded, and an idle baker destroyed away from the game thread.

#include "app/game/game.hpp"
#include "app/game/imposter_baker.hpp"

#include "content/save_folder.hpp"

#include <chrono>

namespace app {

namespace fs = std::filesystem;

fs::path imposterCacheFolder(const fs::path& saveFolder, const fs::path& neighborhoodFolder, bool realisticWater) {
    if (saveFolder.empty()) return {};
    fs::path folder = neighborhoodFolder;
    if (!folder.has_filename()) folder = folder.parent_path();
    fs::path cache = saveFolder / "OrvaneCache" / "Imposters" / folder.filename();
    if (realisticWater) cache /= "RealisticWater";
    return cache;
}

fs::path Game::imposterFolder(const fs::path& folder, bool realisticWater) const {
    const bool held = options->saveFolder && options->saveFolder->held;
    return imposterCacheFolder(held ? options->saveFolder->folder : fs::path(), folder, realisticWater);
}

void Game::startImposterBaker(bool high) {
    freeImposterBaker();
    highImposters = high;
    std::vector<ImposterBaker::Lot> lots;
    for (const ts2::scene::ShownLot& shown : neighborhood.stats.shownLots)
        if (shown.high != high) lots.push_back({shown.description, shown.package});
    if (lots.empty()) return;
    const bool realisticWater = neighborhood.seaPoolStyle && neighborhood.pondsPoolStyle;
    const fs::path cache = imposterFolder(neighborhoodFile, realisticWater);
    // Without a save folder there is nowhere to keep High pictures; the lots stay as they are.
    if (high && cache.empty()) return;
    imposterBaker = std::make_unique<ImposterBaker>(installFolder, renderer, cache, std::move(lots),
                                                    neighborhood.stats.imposterZOffset, high, realisticWater);
}

void Game::updateImposterBaker() {
    if (!imposterBaker || !neighborhood.scene.terrain) return;
    if (lotJob.valid()) return; // the lot being entered has the machine to itself
    std::vector<ImposterBaker::Baked> baked = imposterBaker->step(3'000'000);
    bool compacted = false;
    for (ImposterBaker::Baked& lot : baked) {
        const bool merged = neighborhood.scene.terrain->replaceLotImposter(lot.lotId, lot.terrain);
        compacted = compacted || merged;
        if (!compacted) renderer.setTerrainFrom(neighborhood.scene, std::move(lot.textures));
        for (ts2::scene::ShownLot& shown : neighborhood.stats.shownLots)
            if (shown.description.lotNumber == lot.lotId) shown.high = highImposters;
    }
    if (compacted) renderer.setTerrain(neighborhood.scene);
    if (imposterBaker->idle()) freeImposterBaker();
}

void Game::freeImposterBaker() {
    std::erase_if(bakerDisposals, [](const std::future<void>& job) {
        return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // The baker's destructor waits for its running tasks: on a thread of its own.
    if (imposterBaker)
        bakerDisposals.push_back(
            std::async(std::launch::async, [doomed = std::move(imposterBaker)]() mutable { doomed.reset(); }));
    renderer.releaseCaches();
}

} // namespace app
