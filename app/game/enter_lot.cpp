// Entering a lot: the click starts the lot's jobs and returns; the lot job builds the lot's scene,
// light, cameras and, when the lot has a place on the neighborhood terrain, the ground around it,
// and uploads the composed view so that showing it only swaps it in.

#include "app/game/camera_view.hpp"
#include "app/game/game.hpp"
#include "app/game/lot_view.hpp"
#include "app/game/neighborhood_view.hpp"

#include "app/lot/route_sources.hpp"
#include "app/viewer.hpp"
#include "content/cameras.hpp"
#include "content/environment_time.hpp"
#include "content/install_products.hpp"
#include "content/lot.hpp"
#include "content/lot_reader.hpp"
#include "diagnostics/log.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_heights.hpp"
#include "scene/lot_levels.hpp"
#include "scene/lot_scene.hpp"
#include "scene/road_materials.hpp"
#include "scene/water_daylight.hpp"
#include "sim/floor_support.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <optional>

namespace app {

namespace fs = std::filesystem;
namespace log = ts2::log;

namespace {

// What the lot job takes with it, copied on the main thread as the lot is entered.
struct LotJobInputs {
    // The assets may still be loading when the lot is entered; the job waits for them on its own
    // thread.
    std::shared_future<std::shared_ptr<ts2::scene::Assets>> assets;
    fs::path package;
    fs::path install;
    // Empty when the lot has no place in the neighborhood; the view is then the lot alone, in its
    // own coordinates.
    std::optional<ts2::scene::LotFootprint> footprint;
    const Game::Built* neighborhood = nullptr; // unchanged while the job runs
    std::string name;
    unsigned lotNumber = 0;
    ts2::render::IRenderer* renderer = nullptr;
    LotViewOptions view;
    bool ponds = false, sea = false, smoothSkirts = false, sky = false;
    // The lot as this job reads it, for the simulation's job: the package is read once.
    std::promise<std::shared_ptr<const ts2::content::Lot>> lotRead;
};

// The lot camera: framed on the lot, then the game's "Live" camera with the view saved with the
// lot on it.
void setUpLotCamera(Game::LotBuilt& built, const fs::path& install, ts2::dbpf::Package& package) {
    // The general framing comes first and stays as it is when the "Live" cameras are missing or
    // have no zoom rows.
    Orbit& orbit = built.orbit;
    setUpLotView(built.storeys, built.scene, orbit);
    auto live = ts2::content::readCameras(install, "Live");
    if (!live || live->zoomTable.empty()) return;
    // The zoom table runs from the farthest row to the nearest.
    orbit.maxDistance = live->zoomTable.front().zoom;
    orbit.minDistance = live->zoomTable.back().zoom;
    orbit.settings = std::move(live);
    orbit.tilt = orbit.tiltTarget = 0.15f;
    orbit.heightOffset = 1.0f;
    // The framed distance is set again now that the limits and settings have changed, and the
    // target is made equal so that the camera does not glide at the start.
    orbit.setDistance(orbit.distance);
    orbit.distanceTarget = orbit.distance;
    built.startView = readLotCameraView(package, *orbit.settings);
    // The saved view goes last so that the defaults above do not overwrite it.
    if (built.startView) applySavedView(*built.startView, orbit, built.storeys);
}

// The lot package, opened and read once; the simulation's job gets the lot (or the failure) too.
std::shared_ptr<const ts2::content::Lot> readLotOnce(LotJobInputs& in, std::optional<ts2::dbpf::Package>& package) {
    try {
        package.emplace(in.package);
        auto lot = std::make_shared<const ts2::content::Lot>(ts2::content::readLot(*package));
        in.lotRead.set_value(lot);
        return lot;
    } catch (...) {
        // The simulation's job waits on this promise, so it gets the real cause of the failure
        // instead of a broken promise. Throwing again makes the lot job fail as well.
        in.lotRead.set_exception(std::current_exception());
        throw;
    }
}

Game::LotBuilt buildLot(LotJobInputs& in) {
    std::optional<ts2::dbpf::Package> package;
    // The lot is read before waiting for the assets, so the simulation's job can go on in the
    // meantime.
    std::shared_ptr<const ts2::content::Lot> lot = readLotOnce(in, package);
    // Calling get on a shared future without a state is undefined, so this case becomes an
    // ordinary exception.
    if (!in.assets.valid()) throw std::future_error(std::future_errc::no_state);
    std::shared_ptr<ts2::scene::Assets> assets = in.assets.get();
    assets->adjustSkyCubes.exchange(in.sky);
    Game::LotBuilt built;
    built.lotNumber = in.lotNumber;
    std::shared_ptr<const ts2::scene::Heights> heights;
    int groundLevel = 0;
    ts2::scene::LotGroundLook paint;
    {
        ts2::scene::SceneBuilder builder(*assets);
        builder.poolStylePonds = in.ponds;
        builder.smoothLotSkirts = in.smoothSkirts;
        const ts2::content::Lot& model = *lot;
        if (in.smoothSkirts) paint = ts2::scene::lotGroundLook(model);
        if (const auto* grid = ts2::scene::heightGridOf(model)) {
            heights =
                std::make_shared<const ts2::scene::Heights>(std::make_shared<const ts2::lotrecords::LevelGrid>(*grid));
            groundLevel = model.groundLevelIndex();
        }
        {
            // The tiles that carry floors, as far as the lot alone tells.
            const ts2::sim::FloorSupport support(model, {}, {});
            // The test refers to a local object, so it is removed again before that object goes
            // out of scope. Note that isSupported takes y before x.
            builder.setSupportTest([&support](int level, int x, int y) { return support.isSupported(level, y, x); });
            ts2::scene::lotscene::buildLotScene(builder, model, in.package.stem().string(), false);
            builder.setSupportTest({});
        }
        built.environment = lotLightingEnvironment(assets->lighting, model);
        built.lotLight = lightLot(*assets, builder.scene, model, in.package, built.environment, true);
        // The names are taken before the scene is moved out of the builder.
        built.imageNames = builder.textureNames();
        built.scene = std::move(builder.scene);
        built.lot = lot;
    }
    built.routeModels = makeRouteModelTable(*assets, *lot);
    // The camera is framed while the scene holds just the lot in its own coordinates; the
    // placement is applied to it further down.
    setUpLotCamera(built, in.install, *package);
    built.cameraSettings = built.orbit.settings;
    const bool day = ts2::content::environmentTimeOfDay(built.environment) != 3;

    if (in.footprint) {
        const ts2::scene::LotFootprint& footprint = *in.footprint;
        ts2::scene::Scene skirt;
        std::array<std::int32_t, 4> area{0, 0, 0, 0};
        if (in.neighborhood->scene.terrain) {
            auto source = std::make_shared<Game::SkirtSource>();
            source->assets = assets;
            source->neighborhood = in.neighborhood;
            source->footprint = footprint;
            source->name = in.name;
            source->roadMaterials = ts2::scene::lotSkirtRoadMaterials(ts2::content::installProducts(in.install));
            source->heights = heights;
            source->groundLevel = groundLevel;
            // The paints were filled only for smooth skirts and are empty otherwise. They are
            // moved, so paint must not be used after this.
            source->lotPaintName = std::move(paint.base);
            source->lotPaints = std::move(paint.paints);
            source->seaPoolStyle = in.sea;
            source->smoothSkirts = in.smoothSkirts;
            source->baseSkirtSize = lotSkirtSize(in.install);
            // A given value replaces the base size, with negatives raised to zero: -2 gives 0, and
            // no value gives baseSkirtSize.
            built.skirtSize = in.view.skirtSizeIncrease
                                  ? static_cast<std::uint32_t>(std::max(0, *in.view.skirtSizeIncrease))
                                  : source->baseSkirtSize;
            auto made = buildSkirtScene(*source, built.skirtSize);
            skirt = std::move(made.first);
            area = made.second;
            built.skirtSource = std::move(source);
        }
        built.scene = composeLotView(*in.neighborhood, std::move(built.scene), std::move(skirt), footprint, area,
                                     &built.groundInstances, &built.firstLotInstance, &built.firstLotImage);
        if (built.scene.terrain)
            built.scene.terrain->setLotSeaDepth(footprint, heights.get(), groundLevel, in.smoothSkirts);
        ts2::scene::setWaterDaylight(built.scene, day);
        // The camera follows the lot to its place in the neighborhood.
        Orbit& orbit = built.orbit;
        footprint.placement.apply(orbit.target, true);
        // The lot's turn is read from the first column of its placement: entries 0 and 1 there
        // mean a quarter turn. It is added to both the yaw and its target, as changing one alone
        // would make the camera swing.
        const float lotYaw = std::atan2(footprint.placement.at(1, 0), footprint.placement.at(0, 0));
        orbit.yaw += lotYaw;
        orbit.yawTarget += lotYaw;
        built.placement = footprint.placement;
        orbit.minFar = 2000.0f;
    }
    ts2::scene::setDaylightLevel(built.scene, day);
    // This comes last because the renderer prepares the scene as it stands; a change made
    // afterwards would not be in the prepared data.
    built.prepared = in.renderer->prepareScene(built.scene);
    return built;
}

} // namespace

// Starts two jobs that depend on each other: the lot job reads the package and fulfils a promise,
// and the simulation job waits for it. Both get copies of the settings they need, while the
// neighborhood and the renderer are passed as pointers and must outlive the lot job.
void Game::enterLot(unsigned lotNumber) {
    // A free flight over the neighborhood ends first, which restores its orbit and brings back its
    // panels and the pointer.
    if (freeCamera && orbitBeforeFreeCamera) toggleFreeCamera();
    enteredLotId = static_cast<std::int32_t>(lotNumber);
    lotPackage = lotPackagePath(neighborhoodFile, lotNumber);
    log::write(log::Level::step, fmt::format("entering lot {}", lotNumber));
    lotStart = ts2::platform::ticksNs();
    LotJobInputs in;
    for (const auto& footprint : neighborhood.footprints)
        if (footprint.lotId == lotNumber) {
            in.footprint = footprint;
            break;
        }
    const fs::path install = installFolder, package = lotPackage;
    const std::optional<std::int16_t> previousNeighborhood = neighborhoodNumbers.previous;
    simulationJob =
        std::async(std::launch::async, [install, package, previousNeighborhood, lot = in.lotRead.get_future().share()] {
            return loadSimulation(install, package, lot, std::nullopt, previousNeighborhood);
        });
    lotView = gameOptions.lotViewOptions();
    in.assets = assets;
    in.package = package;
    in.install = install;
    in.neighborhood = &neighborhood;
    in.name = neighborhoodFile.lexically_normal().filename().string();
    in.lotNumber = lotNumber;
    in.renderer = &renderer;
    in.view = lotView;
    in.ponds = poolStylePonds;
    in.sea = poolStyleSea;
    in.smoothSkirts = options->smoothLotSkirts;
    in.sky = realisticSky;
    // The inputs are moved because a promise cannot be copied, and the lambda is mutable because
    // buildLot fulfils that promise.
    lotJob = std::async(std::launch::async, [in = std::move(in)]() mutable { return buildLot(in); });
}

} // namespace app
