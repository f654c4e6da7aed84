// The entered lot's skirt: what it is built from, built again when the sea's look changes, and
// the water switches that build the shown neighborhood again.

#include "app/game/game.hpp"
#include "app/game/lot_view.hpp"
#include "app/lot/shown_lot.hpp"

#include "app/game/neighborhood_built.hpp"
#include "app/lot/lot_frame.hpp"
#include "app/lot/lot_light.hpp"
#include "content/environment_time.hpp"
#include "content/install_products.hpp"
#include "content/user_props.hpp"
#include "diagnostics/log.hpp"
#include "scene/lot_levels.hpp"
#include "scene/water_daylight.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace app {

namespace log = ts2::log;

// Builds the skirt for one margin and returns it with the terrain cells it covers as {x0, y0, x1,
// y1}. The margin is capped at 4096. It throws when the source has no terrain or no assets; inside
// showMargin's job the exception is kept in the future and comes out when the result is taken.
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
    // The same footprint and margin as the skirt above, so the returned rectangle matches the
    // cells the skirt was made for; showMargin hands it on to composeLotView.
    const ts2::scene::SkirtArea cells = ts2::scene::footprintCells(terrain, source.footprint, margin);
    return {std::move(builder.scene), {cells.x0, cells.y0, cells.x1, cells.y1}};
}

// Takes over what the lot job built and records its surroundings as the first entry of
// builtMargins. The skirt source is moved out, so `built` holds none afterwards.
void ShownLot::takeLotSurroundings(LotBuilt& built) {
    lotLight = built.lotLight;
    lotEnvironment = built.environment;
    skirtSource = std::move(built.skirtSource);
    skirtSize = built.skirtSize;
    // A ring's key holds its size and its sea look: size 10 gives 20, or 21 with the pool-style
    // sea. showMargin must form its keys the same way, or it would not recognise this ring.
    shownMarginKey = 2 * skirtSize + (skirtSource && skirtSource->seaPoolStyle ? 1 : 0);
    neighborhoodInstances = built.groundInstances;
    surroundInstances = built.firstLotInstance;
    surroundImages = built.firstLotImage;
    lotTextureNames = built.imageNames;
    // The lot job's own ring: the neighborhood's instances and the skirt before the lot's.
    builtMargins.clear();
    BuiltMargin first;
    first.instanceCount = built.firstLotInstance;
    // The ground instances are a leading part of the ring, so their count may not exceed it: 120
    // ground instances with the lot starting at 100 are recorded as 100.
    first.groundInstanceCount = std::min(built.groundInstances, built.firstLotInstance);
    // The terrain holds the imposters and water flag of one ring at a time, so a copy is kept here
    // for showMargin to put back when this ring is shown again.
    if (game.scene.terrain) {
        first.imposters = game.scene.terrain->imposterPlacements;
        first.secondWaterFlag = game.scene.terrain->surroundingsSea;
    }
    // Without a skirt source no ring is recorded; fadeInstances then stops after the real houses
    // and hideOtherMargins has no ring to hide.
    if (skirtSource) builtMargins.emplace(shownMarginKey, std::move(first));
}

// Switches to the ring of the given size under the source's present sea look. A ring already built
// is swapped in at once; otherwise a background job builds it while the old ring stays shown, and
// takeSurroundings adds the result.
void ShownLot::showMargin(std::int32_t size) {
    if (!skirtSource) return;
    const std::uint32_t margin = static_cast<std::uint32_t>(std::clamp(size, 0, 4096));
    const std::uint32_t key = 2 * margin + (skirtSource->seaPoolStyle ? 1 : 0);
    if (key == shownMarginKey) return;
    if (const auto built = builtMargins.find(key); built != builtMargins.end()) {
        shownMarginKey = key;
        // Only the terrain's data changes hands here. The instances of every built ring stay in
        // the scene, and hideOtherMargins picks among them by shownMarginKey.
        if (game.scene.terrain) {
            game.scene.terrain->imposterPlacements = built->second.imposters;
            game.scene.terrain->surroundingsSea = built->second.secondWaterFlag;
        }
        game.renderer.setTerrain(game.scene);
        return;
    }
    if (surroundingsJob.valid()) return; // taken in its time, which then asks for the wanted ring
    // The job shares ownership of the source and captures nothing of this object.
    // refreshSkirtSource replaces the source with a changed copy instead of writing to it, so the
    // job reads steady data.
    std::shared_ptr<const SkirtSource> source = skirtSource;
    surroundingsJob = std::async(std::launch::async, [source, margin, key] {
        if (!source->neighborhood || !source->neighborhood->scene.terrain)
            throw std::runtime_error("lot surroundings: the neighborhood has no terrain");
        auto [skirt, cells] = buildSkirtScene(*source, margin);
        SurroundingsBuilt built;
        built.key = key;
        // An empty scene stands in the lot's place, because the lot is already in the shown scene
        // and only its surroundings are wanted.
        built.scene = composeLotView(*source->neighborhood, ts2::scene::Scene{}, std::move(skirt), source->footprint,
                                     cells, &built.groundInstanceCount, nullptr, nullptr);
        return built;
    });
}

// Adds a finished ring to the shown scene, the renderer and the picker, then asks again for the
// wanted ring. The result is dropped when the lot has been left or a ring of that key exists.
// surroundingsJob must already be emptied, since showMargin starts no new job while it is valid.
void ShownLot::takeSurroundings(SurroundingsBuilt built) {
    if (!game.onLot || !skirtSource || builtMargins.count(built.key)) return;
    ts2::scene::Scene& view = game.scene;
    BuiltMargin record;
    // The first index and the counts are read before appendScene, which adds the new instances
    // behind the present ones and takes the built scene away. With 500 instances present and 80
    // built, the ring is 500 to 579.
    record.firstInstance = view.instances.size();
    record.instanceCount = built.scene.instances.size();
    record.groundInstanceCount = std::min(built.groundInstanceCount, record.instanceCount);
    if (built.scene.terrain) {
        record.imposters = std::move(built.scene.terrain->imposterPlacements);
        record.secondWaterFlag = built.scene.terrain->surroundingsSea;
    }
    appendScene(view, std::move(built.scene), ts2::scene::Transform{}, nullptr);
    view.placeWaterLightMap(lotPlacement);
    // Without lot daylight it counts as day; with it, time of day 3 is the one value that does
    // not.
    const bool day = !lotDaylight || ts2::content::environmentTimeOfDay(lotDaylight->environment()) != 3;
    ts2::scene::setWaterDaylight(view, day);
    ts2::scene::setDaylightLevel(view, day);
    // Materials and meshes are brought up to date first, because the instances put in below refer
    // to them by index.
    game.renderer.syncMaterials(view);
    game.renderer.syncMeshes(view);
    for (std::uint64_t i = record.firstInstance; i < record.firstInstance + record.instanceCount; ++i) {
        game.renderer.putInstance(view, static_cast<std::size_t>(i));
        picker.updateInstance(view, static_cast<std::size_t>(i));
    }
    log::write(log::Level::info, fmt::format("lot view: the ground {} tiles around the lot built ({} instances)",
                                             built.key / 2, record.instanceCount));
    // Recorded before showMargin runs, so that it finds this ring. If another size or sea look was
    // wanted meanwhile, that call shows or builds the other one instead.
    builtMargins.emplace(built.key, std::move(record));
    showMargin(static_cast<std::int32_t>(wantedMargin()));
}

// Fades the shown ring's ground instances through the alpha of their tint and the lot imposters
// through a fade per lot. `eye` must be in the lot's coordinates, since it is compared with boxes
// brought there by toLot and with the lot's size.
void ShownLot::fadeInstances(const std::array<float, 3>& eye) {
    fadeRealHouses(eye);
    const auto shown = builtMargins.find(shownMarginKey);
    if (shown == builtMargins.end()) return;
    BuiltMargin& margin = shown->second;
    ts2::scene::Scene& view = game.scene;
    const ts2::scene::Transform toLot = lotPlacement.inverse();
    // The boxes and candidates are worked out once per ring and kept with it; later calls reuse
    // them while the count matches.
    if (margin.fades.size() != margin.groundInstanceCount) {
        std::array<int, 4> lotTiles{0, 0, 0, 0};
        // The footprint's bounds in tiles of 10 units, rounded to the nearest: 123 becomes 12. The
        // clamp keeps the result within what an int can hold.
        if (skirtSource)
            for (std::size_t c = 0; c < 4; ++c)
                lotTiles[c] =
                    static_cast<int>(std::lround(std::clamp(skirtSource->footprint.bounds[c] / 10, -1e6f, 1e6f)));
        margin.fades.assign(static_cast<std::size_t>(margin.groundInstanceCount), InstanceFade{});
        for (std::size_t i = 0; i < margin.fades.size(); ++i) {
            const std::uint64_t at = margin.firstInstance + i;
            // An instance skipped here keeps a fade without a box, so the loop below gives it
            // factor 1 and no tint.
            if (!skirtSource || at >= view.instances.size()) continue;
            const ts2::scene::Instance& instance = view.instances[static_cast<std::size_t>(at)];
            if (!instance.footprint || instance.mesh < 0 ||
                static_cast<std::size_t>(instance.mesh) >= view.meshes.size())
                continue;
            InstanceFade& fade = margin.fades[i];
            fade.box = ts2::scene::meshWorldBox(view.meshes[static_cast<std::size_t>(instance.mesh)],
                                                toLot.compose(instance.placement));
            if (fade.box)
                fade.candidate =
                    ts2::scene::nearLotArea(*fade.box, ts2::scene::tileRect(*instance.footprint), lotTiles);
        }
    }
    const float range = game.lotView.propFadeDistanceSquared;
    // A range of 0 or less turns fading off: `outside` stays empty, each factor is 1, and tints
    // and imposter fades left from earlier calls are removed below.
    const std::optional<float> outside =
        range > 0 ? ts2::scene::distanceOutsideRect(eye, view.lotSize) : std::optional<float>();
    for (std::size_t i = 0; i < margin.fades.size(); ++i) {
        const std::uint64_t at = margin.firstInstance + i;
        if (at >= view.instances.size()) break;
        const InstanceFade& fade = margin.fades[i];
        float factor = 1;
        if (outside && fade.candidate && fade.box) {
            const auto value = ts2::scene::instanceFade(*fade.box, eye, *outside, range);
            if (!value) continue; // keeps its tint this frame
            factor = *value;
        }
        std::optional<std::array<float, 4>> tint;
        // Full opacity is stored as no tint at all; a factor of 0.4 becomes {1, 1, 1, 0.4}. The
        // comparison below spares the renderer unchanged tints.
        if (factor < 1) tint = std::array<float, 4>{1, 1, 1, factor};
        ts2::scene::Instance& instance = view.instances[static_cast<std::size_t>(at)];
        if (instance.tint != tint) {
            instance.tint = tint;
            game.renderer.setInstanceTint(static_cast<std::size_t>(at), tint);
        }
    }
    if (!margin.lotBoxes) {
        std::map<std::uint32_t, ts2::scene::Bounds> boxes;
        for (const auto& imposter : margin.imposters)
            for (std::size_t v = 0; v + 7 <= imposter.vertices.size(); v += 7) {
                std::array<float, 3> p{imposter.vertices[v], imposter.vertices[v + 1], imposter.vertices[v + 2]};
                if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
                toLot.apply(p, true);
                // A lot's first point makes a box of that point alone; later points, also from
                // other imposters of the same lot, widen it.
                const auto [box, first] = boxes.try_emplace(imposter.lot, ts2::scene::Bounds{p, p});
                if (first) continue;
                for (std::size_t c = 0; c < 3; ++c) {
                    box->second.min[c] = std::min(box->second.min[c], p[c]);
                    box->second.max[c] = std::max(box->second.max[c], p[c]);
                }
            }
        margin.lotBoxes = std::move(boxes);
    }
    // Holds only lots whose fade is not 1, and is compared with the last call's map. From {5: 0.5,
    // 7: 0.2} to {7: 0.3}, lot 5 is set back to 1 and lot 7 to 0.3.
    std::map<std::uint32_t, float> fades;
    if (outside)
        for (const auto& [lot, box] : *margin.lotBoxes)
            if (const float f = ts2::scene::boxFade(box, eye, *outside, range); f != 1) fades.emplace(lot, f);
    for (const auto& [lot, f] : imposterFades)
        if (!fades.count(lot)) game.renderer.setFade(lot, 1.0f);
    for (const auto& [lot, f] : fades)
        if (const auto old = imposterFades.find(lot); old == imposterFades.end() || old->second != f)
            game.renderer.setFade(lot, f);
    imposterFades = std::move(fades);
}

// Forgetting the fades matters as much as resetting them: the next fadeInstances compares with
// this map and would otherwise leave out values it believes are set.
void ShownLot::clearImposterFades() {
    for (const auto& [lot, f] : imposterFades) game.renderer.setFade(lot, 1.0f);
    imposterFades.clear();
}

// Clears entries of `shown` and sets none, so it must run after the level view has filled them.
// Rings other than the shown one go entirely; the shown one loses its ground instances when
// occupants are switched off, but keeps the rest.
void ShownLot::hideOtherMargins(std::vector<std::uint8_t>& shown) const {
    const auto hide = [&shown](std::uint64_t first, std::uint64_t count) {
        for (std::uint64_t i = first; i < first + count && i < shown.size(); ++i)
            shown[static_cast<std::size_t>(i)] = 0;
    };
    for (const auto& [key, margin] : builtMargins) {
        if (key != shownMarginKey) hide(margin.firstInstance, margin.instanceCount);
        else if (!game.lotView.occupantsInLot) hide(margin.firstInstance, margin.groundInstanceCount);
    }
    const std::vector<ts2::scene::Instance>& instances = game.scene.instances;
    for (const RealHouse& house : realHouses) {
        if (!game.lotView.realHouses) {
            hide(house.firstInstance, house.instanceCount);
            continue;
        }
        // A house that stays shown still loses its grid instances.
        for (std::uint64_t i = house.firstInstance;
             i < house.firstInstance + house.instanceCount && i < shown.size() && i < instances.size(); ++i) {
            const std::uint8_t kind = instances[static_cast<std::size_t>(i)].kind;
            if (kind == ts2::scene::instance_kind::buildGrid || kind == ts2::scene::instance_kind::lowerGrid ||
                kind == ts2::scene::instance_kind::activeGrid)
                shown[static_cast<std::size_t>(i)] = 0;
        }
    }
    // The lot imposters themselves are left out by the renderer; the neighborhood's objects of a lot
    // shown as a real house would stand twice.
    const auto margin = builtMargins.find(shownMarginKey);
    if (margin == builtMargins.end() || !game.lotView.realHouses || realHouses.empty()) return;
    const BuiltMargin& ring = margin->second;
    for (std::uint64_t i = ring.firstInstance;
         i < ring.firstInstance + ring.groundInstanceCount && i < shown.size() && i < instances.size(); ++i) {
        const std::optional<std::int32_t>& lot = instances[static_cast<std::size_t>(i)].lotIndex;
        if (!lot) continue;
        if (std::any_of(realHouses.begin(), realHouses.end(),
                        [&lot](const RealHouse& house) { return static_cast<std::int64_t>(house.lotId) == *lot; }))
            shown[static_cast<std::size_t>(i)] = 0;
    }
}

std::vector<std::uint8_t> ShownLot::instanceVisibility() const {
    auto shown = ts2::scene::shownInstances(game.scene, levelViewOf(game.storeys));
    hideOtherMargins(shown);
    return shown;
}

// The option, when set, wins over the source's own size, and a negative value counts as 0. The
// upper limit is applied by showMargin.
std::uint32_t ShownLot::wantedMargin() const {
    if (game.lotView.skirtSizeIncrease) return static_cast<std::uint32_t>(std::max(0, *game.lotView.skirtSizeIncrease));
    return skirtSource ? skirtSource->baseSkirtSize : 0;
}

// lotView is replaced first because wantedMargin and the steps after it read the new options.
void Game::applyLotViewOptions() {
    lotView = gameOptions.lotViewOptions();
    if (shownLot) renderer.setImpostersShown(lotView.impostersInLot);
    if (shownLot && shownLot->skirtSource) shownLot->showMargin(static_cast<std::int32_t>(shownLot->wantedMargin()));
    if (shownLot && onLot) shownLot->refreshRealHouses();
}

void Game::refreshSkirtSource() {
    if (shownLot && shownLot->skirtSource && shownLot->skirtSource->seaPoolStyle != poolStyleSea) {
        // A copy is changed, since a running job may still share the old source. The new look
        // flips the key's last bit, 20 to 21 for size 10, so showMargin looks for a different
        // ring; rings of the old look stay built for switching back.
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
