// The entered lot's skirt: what it is built from, built again when the sea's look changes, and
// the water switches that build the shown neighborhood again.

#include "app/game/game.hpp"
#include "app/game/lot_view.hpp"
#include "app/lot/shown_lot.hpp"

#include "app/game/neighborhood_built.hpp"
#include "app/lot/lot_light.hpp"
#include "content/environment_time.hpp"
#include "content/install_products.hpp"
#include "content/user_props.hpp"
#include "diagnostics/log.hpp"
#include "scene/water_daylight.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace app {

namespace log = ts2::log;

std::pair<ts2::scene::Scene, std::array<std::int32_t, 4>> buildSkirtScene(const SkirtSource& source,
                                                                          std::uint32_t size) {
    if (!source.neighborhood || !source.neighborhood->scene.terrain || !source.assets)
        throw std::runtime_error("lot skirt: the neighborhood has no terrain");
    const ts2::scene::PaintedTerrain& terrain = *source.neighborhood->scene.terrain;
    const int margin = static_cast<int>(std::min<std::uint32_t>(size, 4096));
    ts2::scene::SceneBuilder builder(*source.assets);
    builder.poolStyleSea = source.seaPoolStyle;
    builder.smoothLotSkirts = source.smoothSkirts;
    ts2::scene::LotGroundLook look{source.lotPaintName, source.lotPaints};
    ts2::scene::addLotSkirt(builder, terrain, source.footprint, margin, source.name, source.roadMaterials,
                            source.heights.get(), source.groundLevel, nullptr, source.smoothSkirts ? &look : nullptr);
    const ts2::scene::SkirtArea cells = ts2::scene::footprintCells(terrain, source.footprint, margin);
    return {std::move(builder.scene), {cells.x0, cells.y0, cells.x1, cells.y1}};
}

void ShownLot::takeLotSurroundings(LotBuilt& built) {
    lotLight = built.lotLight;
    lotEnvironment = built.environment;
    skirtSource = std::move(built.skirtSource);
    skirtSize = built.skirtSize;
    shownMarginKey = 2 * skirtSize + (skirtSource && skirtSource->seaPoolStyle ? 1 : 0);
    neighborhoodInstances = built.groundInstances;
    surroundInstances = built.firstLotInstance;
    surroundImages = built.firstLotImage;
    lotTextureNames = built.imageNames;
    // The lot job's own ring: the neighborhood's instances and the skirt before the lot's.
    builtMargins.clear();
    BuiltMargin first;
    first.instanceCount = built.firstLotInstance;
    first.groundInstanceCount = std::min(built.groundInstances, built.firstLotInstance);
    if (game.scene.terrain) {
        first.imposters = game.scene.terrain->imposterPlacements;
        first.secondWaterFlag = game.scene.terrain->surroundingsSea;
    }
    if (skirtSource) builtMargins.emplace(shownMarginKey, std::move(first));
}

void ShownLot::showMargin(std::int32_t size) {
    if (!skirtSource) return;
    const std::uint32_t margin = static_cast<std::uint32_t>(std::clamp(size, 0, 4096));
    const std::uint32_t key = 2 * margin + (skirtSource->seaPoolStyle ? 1 : 0);
    if (key == shownMarginKey) return;
    if (const auto built = builtMargins.find(key); built != builtMargins.end()) {
        shownMarginKey = key;
        if (game.scene.terrain) {
            game.scene.terrain->imposterPlacements = built->second.imposters;
            game.scene.terrain->surroundingsSea = built->second.secondWaterFlag;
        }
        game.renderer.setTerrain(game.scene);
        return;
    }
    if (surroundingsJob.valid()) return; // taken in its time, which then asks for the wanted ring
    std::shared_ptr<const SkirtSource> source = skirtSource;
    surroundingsJob = std::async(std::launch::async, [source, margin, key] {
        if (!source->neighborhood || !source->neighborhood->scene.terrain)
            throw std::runtime_error("lot surroundings: the neighborhood has no terrain");
        auto [skirt, cells] = buildSkirtScene(*source, margin);
        SurroundingsBuilt built;
        built.key = key;
        built.scene = composeLotView(*source->neighborhood, ts2::scene::Scene{}, std::move(skirt), source->footprint,
                                     cells, &built.groundInstanceCount, nullptr, nullptr);
        return built;
    });
}

void ShownLot::takeSurroundings(SurroundingsBuilt built) {
    if (!game.onLot || !skirtSource || builtMargins.count(built.key)) return;
    ts2::scene::Scene& view = game.scene;
    BuiltMargin record;
    record.firstInstance = view.instances.size();
    record.instanceCount = built.scene.instances.size();
    record.groundInstanceCount = std::min(built.groundInstanceCount, record.instanceCount);
    if (built.scene.terrain) {
        record.imposters = std::move(built.scene.terrain->imposterPlacements);
        record.secondWaterFlag = built.scene.terrain->surroundingsSea;
    }
    appendScene(view, std::move(built.scene), ts2::scene::Transform{}, nullptr);
    view.placeWaterLightMap(lotPlacement);
    const bool day = !lotDaylight || ts2::content::environmentTimeOfDay(lotDaylight->environment()) != 3;
    ts2::scene::setWaterDaylight(view, day);
    ts2::scene::setDaylightLevel(view, day);
    game.renderer.syncMaterials(view);
    game.renderer.syncMeshes(view);
    for (std::uint64_t i = record.firstInstance; i < record.firstInstance + record.instanceCount; ++i) {
        game.renderer.putInstance(view, static_cast<std::size_t>(i));
        picker.updateInstance(view, static_cast<std::size_t>(i));
    }
    log::write(log::Level::info, fmt::format("lot view: the ground {} tiles around the lot built ({} instances)",
                                             built.key / 2, record.instanceCount));
    builtMargins.emplace(built.key, std::move(record));
    showMargin(static_cast<std::int32_t>(wantedMargin()));
}

void ShownLot::hideOtherMargins(std::vector<std::uint8_t>& shown) const {
    const auto hide = [&shown](std::uint64_t first, std::uint64_t count) {
        for (std::uint64_t i = first; i < first + count && i < shown.size(); ++i)
            shown[static_cast<std::size_t>(i)] = 0;
    };
    for (const auto& [key, margin] : builtMargins) {
        if (key != shownMarginKey) hide(margin.firstInstance, margin.instanceCount);
        else if (!game.lotView.occupantsInLot) hide(margin.firstInstance, margin.groundInstanceCount);
    }
}

std::uint32_t ShownLot::wantedMargin() const {
    if (game.lotView.skirtSizeIncrease) return static_cast<std::uint32_t>(std::max(0, *game.lotView.skirtSizeIncrease));
    return skirtSource ? skirtSource->baseSkirtSize : 0;
}

void Game::applyLotViewOptions() {
    lotView = gameOptions.lotViewOptions();
    if (shownLot) renderer.setImpostersShown(lotView.impostersInLot);
    if (shownLot && shownLot->skirtSource) shownLot->showMargin(static_cast<std::int32_t>(shownLot->wantedMargin()));
}

void Game::refreshSkirtSource() {
    if (shownLot && shownLot->skirtSource && shownLot->skirtSource->seaPoolStyle != poolStyleSea) {
        auto source = std::make_shared<SkirtSource>(*shownLot->skirtSource);
        source->seaPoolStyle = poolStyleSea;
        shownLot->skirtSource = std::move(source);
        shownLot->showMargin(static_cast<std::int32_t>(shownLot->wantedMargin()));
    }
    if (neighborhoodShown && !onLot &&
        (neighborhood.seaPoolStyle != poolStyleSea || neighborhood.pondsPoolStyle != poolStylePonds))
        rebuildForWater();
}

} // namespace app
