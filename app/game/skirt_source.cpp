// The entered lot's skirt: what it is built from, built again when the sea's look changes, and
// the water switches that build the shown neighborhood again.

#include "app/game/game.hpp"
#include "app/game/lot_view.hpp"
#include "app/lot/shown_lot.hpp"

#include "content/install_products.hpp"
#include "content/user_props.hpp"
#include "diagnostics/log.hpp"

#include <fmt/format.h>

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
}

void ShownLot::showMargin(std::int32_t size) {
    if (!skirtSource) return;
    const std::uint32_t key = 2 * static_cast<std::uint32_t>(std::max(0, size)) + (skirtSource->seaPoolStyle ? 1 : 0);
    if (key == shownMarginKey) return;
    // The neighborhood view builds no surroundings yet: the lot keeps the skirt it was shown with.
    log::write(log::Level::info, fmt::format("lot surroundings: a ring of {} tiles is not built yet", size));
}

std::uint32_t ShownLot::wantedMargin() const {
    if (game.lotView.skirtSizeIncrease) return static_cast<std::uint32_t>(std::max(0, *game.lotView.skirtSizeIncrease));
    return skirtSource ? skirtSource->baseSkirtSize : 0;
}

void Game::applyLotViewOptions() {
    lotView = gameOptions.lotViewOptions();
    // The renderer draws no imposters on a lot yet, so the imposters-in-lot choice switches nothing there.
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
