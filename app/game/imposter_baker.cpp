/*
 * Turns a queue of lots into imposter records, one lot in work at a time. `step` drives it from
 * the game thread: a lot goes from the queue to `buildTask_`, then as a job to `drawing_`, then to
 * `finishTask_`, whose result a later step hands back. A build that already has its record, from
 * the cache or because High is off, skips the last two stages. Because the stages don't overlap,
 * `build` and `finish` can use the shared members without locks. While a job is drawn, a placing
 * task filters its pictures into the canvas beside the game thread.
 */
#include "app/game/imposter_baker.hpp"

#include "app/lot/lot_light.hpp"
#include "content/lot.hpp"
#include "content/lot_heights.hpp"
#include "content/lot_reader.hpp"
#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "platform/utf8_name.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_imposters.hpp"
#include "scene/lot_levels.hpp"
#include "scene/lot_scene.hpp"
#include "scene/water_look.hpp"

#include <chrono>
#include <cmath>

namespace app {

namespace {

namespace fs = std::filesystem;
namespace log = ts2::log;

// The imposter pages' side in pixels; each shot is drawn at four times its rectangle.
constexpr std::uint32_t kPageSize = 512;
constexpr std::uint32_t kShotScale = 4;
// The most drawn sets that may wait to be read back; `drawShots` pauses there until
// `putDrawnShots` takes some.
constexpr std::size_t kMostWaitingSets = 16;
constexpr std::size_t kMipmapsPerStep = 16;
// Refusals in a row, since a drawn shot sets the count back to 0. The 60th makes `step` give up
// the whole queue.
constexpr int kMostRefusals = 60;
// 4,194,304 pixels, which is one shot filling a whole page: 512 x 4 = 2048 a side. The limit is
// tested before each further picture, so a batch can end above it.
constexpr std::uint64_t kPixelsPerPlacing = 4u << 20;
constexpr int kWaterGridSide = 65;

std::uint64_t nowNs() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

template <class T>
bool ready(const std::future<T>& task) {
    // A future without a task counts as not ready, which spares the callers a check: waiting on
    // one is undefined. The wait of zero seconds just polls.
    return task.valid() && task.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// A shot's camera. The ground's and the roofs' shots look straight down from 100 above the lot's
// own ground: a lot whose ground lies at its own height 0 is seen from 100, and one that keeps the
// neighborhood's height in its own heights is seen from as far above that.
ts2::render::Camera shotCamera(const ts2::scene::ImposterShot& shot, float ground) {
    ts2::render::Camera camera;
    camera.eye = shot.eye;
    camera.target = shot.target;
    // Eye and target rise together, so the view still points straight down. The other kinds keep
    // the heights they came with.
    if (shot.kind == 0 || shot.kind == 1) {
        camera.eye[2] += ground;
        camera.target[2] += ground;
    }
    camera.up = shot.up;
    camera.orthoLeft = shot.left;
    camera.orthoRight = shot.right;
    camera.orthoBottom = shot.bottom;
    camera.orthoTop = shot.top;
    camera.near = shot.near;
    camera.far = shot.far;
    camera.verticalFov = 0.7f;
    return camera;
}

// The lot's imposter put into a record of its own; none when nothing of it could be added, for
// an empty record would take the shown imposter away when it is merged.
std::optional<ImposterBaker::Baked> imposterRecord(const ImposterBaker::Lot& lot, float heightOffset,
                                                   const ts2::scene::ImposterPictures* pictures) {
    ImposterBaker::Baked baked;
    baked.lotId = lot.description.lotNumber;
    std::vector<std::string> warnings;
    if (!ts2::scene::addLotImposter(baked.terrain, lot.package, lot.description, heightOffset, warnings, nullptr,
                                    pictures, nullptr) ||
        baked.terrain.imposterPlacements.empty())
        return std::nullopt;
    return baked;
}

} // namespace

ImposterBaker::Job::~Job() {
    // The placing task writes into this job's canvas through a reference, so the job must outlive
    // it.
    if (placing.valid()) placing.wait();
}

bool ImposterBaker::Job::isWater(int x, int y) const {
    // Tiles outside the grid are dry. With a stride of 0 the first tests already fail, so the
    // empty vector isn't read.
    return x >= 0 && y >= 0 && x < waterStride && y < waterStride &&
           water[static_cast<std::size_t>(y) * static_cast<std::size_t>(waterStride) + static_cast<std::size_t>(x)] !=
               0;
}

ImposterBaker::ImposterBaker(fs::path installFolder, ts2::render::IRenderer& renderer, fs::path cacheFolder,
                             std::vector<Lot> lots, float heightOffset, bool high, bool realisticWater)
    : installFolder_(std::move(installFolder)), renderer_(renderer), cacheFolder_(std::move(cacheFolder)),
      heightOffset_(heightOffset), high_(high), realisticWater_(realisticWater) {
    if (high_ && !canDrawPictures()) return;
    for (Lot& lot : lots) queue_.push_back(std::move(lot));
}

ImposterBaker::~ImposterBaker() {
    // Both tasks run member functions through `this`, so they must end before the members go.
    // Emptying the futures afterwards drops results that no step collected.
    if (buildTask_.valid()) buildTask_.wait();
    if (finishTask_.valid()) finishTask_.wait();
    buildTask_ = {};
    finishTask_ = {};
    drawing_.reset();
    assets_.reset();
    queue_.clear();
}

bool ImposterBaker::canDrawPictures() const { return renderer_.capabilities().features[6]; }

// A lot being worked on sits in one of these four places. A step takes results out of the futures
// before it returns them, so idle after a step means the last lot has been handed over.
bool ImposterBaker::idle() const { return queue_.empty() && !buildTask_.valid() && !drawing_ && !finishTask_.valid(); }

std::vector<ImposterBaker::Baked> ImposterBaker::step(std::uint64_t budgetNs) {
    const std::uint64_t start = nowNs();
    std::vector<Baked> results;
    collectFinished(results);
    collectBuilt(results);
    if (drawing_) {
        // Reading back comes before drawing, because it frees places among the waiting sets for
        // new shots.
        putDrawnShots(*drawing_);
        if (!drawShots(*drawing_, start, budgetNs)) {
            log::warnOnce("High lot imposters: the renderer can't draw them", __FILE__, __LINE__);
            queue_.clear();
            drawing_.reset();
            return results;
        }
        Job& job = *drawing_;
        // The job is done when each shot has been requested, none waits to be read and the last
        // placing task has ended. Leaving sooner would compress pages with pictures missing.
        if (job.nextShot >= job.shots.size() && job.drawn.empty() && !finishTask_.valid() &&
            (!job.placing.valid() || ready(job.placing))) {
            if (job.placing.valid()) job.placing.get();
            // `finish` doesn't need the prepared scene, so it is freed here. Moving `drawing_`
            // into the task then leaves it null, and later steps draw nothing for this lot.
            job.prepared.reset();
            finishTask_ = std::async(
                std::launch::async, [this, moved = std::move(drawing_)]() mutable { return finish(std::move(moved)); });
        }
    }
    // `results.empty()` puts the next build off to a later step when this one hands a lot back.
    if (!buildTask_.valid() && !drawing_ && !finishTask_.valid() && results.empty() && !queue_.empty()) {
        // The task holds its own copy of the lot, so the pop below doesn't affect it.
        buildTask_ = std::async(std::launch::async, [this, lot = queue_.front()] { return build(lot); });
        queue_.pop_front();
    }
    return results;
}

void ImposterBaker::collectBuilt(std::vector<Baked>& results) {
    if (drawing_ || !ready(buildTask_)) return;
    try {
        std::unique_ptr<Job> job = buildTask_.get();
        // A null job means there was nothing to bake. The lot has already left the queue and isn't
        // tried again.
        if (!job) return;
        if (job->result) results.push_back(std::move(*job->result));
        else drawing_ = std::move(job);
    } catch (const std::exception& e) {
        log::write(log::Level::warning, std::string("High lot imposters: a lot could not be built: ") + e.what());
    }
}

void ImposterBaker::collectFinished(std::vector<Baked>& results) {
    if (!ready(finishTask_)) return;
    try {
        Baked baked = finishTask_.get();
        // `finish` returns a record even when no imposter was added, so the emptiness test that
        // `imposterRecord` makes for itself is made here.
        if (!baked.terrain.imposterPlacements.empty()) results.push_back(std::move(baked));
    } catch (const std::exception& e) {
        log::write(log::Level::warning,
                   std::string("High lot imposters: a lot's pictures could not be finished: ") + e.what());
    }
}

// Runs on the build task. Null drops the lot, a job with `result` set is complete, and any other
// job goes on to be drawn.
std::unique_ptr<ImposterBaker::Job> ImposterBaker::build(const Lot& lot) {
    auto job = std::make_unique<Job>();
    job->lot = lot;
    job->pictures.size = kPageSize;
    const auto stamp = ts2::scene::fileStamp(lot.package);
    if (!stamp) return nullptr;
    // Taken before the package is read. If the lot changes during the bake, its pictures are filed
    // under the earlier stamp.
    job->stamp = *stamp;
    if (!high_) {
        job->result = imposterRecord(lot, heightOffset_, nullptr);
        return job->result ? std::move(job) : nullptr;
    }
    if (const auto cached =
            ts2::scene::readImposterCache(ts2::scene::imposterCachePath(cacheFolder_, lot.package), job->stamp)) {
        job->result = imposterRecord(lot, heightOffset_, &*cached);
        return job->result ? std::move(job) : nullptr;
    }

    std::optional<ts2::scene::ImposterMeshes> imposter;
    {
        ts2::dbpf::Package package(lot.package);
        std::vector<std::string> warnings;
        imposter = ts2::scene::imposterMeshes(package, warnings);
    }
    if (!imposter) return nullptr;
    // Made for the first lot that needs a scene and kept for those after it.
    if (!assets_) assets_ = std::make_unique<ts2::scene::Assets>(installFolder_);
    ts2::scene::SceneBuilder builder(*assets_);
    builder.poolStylePonds = realisticWater_;
    const ts2::content::Lot model = ts2::content::readLot(lot.package);
    ts2::scene::lotscene::buildLotScene(builder, model, lot.package.stem().string(), false);
    ts2::scene::Scene& scene = builder.scene;
    lightLot(*assets_, scene, model, lot.package, "neighbourhoodImposter", false);
    if (realisticWater_) {
        job->water = waterTiles(model, job->waterStride);
        if (job->waterStride > 0)
            ts2::scene::keepUnderwaterGround(scene, [&job](int x, int y) { return job->isWater(x, y); });
    }
    ts2::scene::dropLotGround(scene);

    // A view of the whole lot with its roofs but no ceilings or grid; the cut height of 1e9 is far
    // above any building.
    ts2::scene::LevelView whole;
    whole.level = scene.nextLevel();
    whole.viewX = 0;
    whole.viewY = 1;
    whole.roofs = true;
    whole.ceilings = false;
    whole.grid = false;
    whole.ceilingCutHeight = 1.0e9f;
    job->shown = ts2::scene::shownInstances(scene, whole);
    for (int layer = 0; layer < 4; ++layer) {
        // One byte per scene instance. What the whole view hides is 0 in each layer, whatever
        // layer it belongs to.
        auto& mask = job->layerMasks[static_cast<std::size_t>(layer)];
        mask.assign(scene.instances.size(), 0);
        for (std::size_t i = 0; i < scene.instances.size(); ++i)
            mask[i] = job->shown[i] != 0 && ts2::scene::inImposterLayer(scene.instances[i], layer, scene.lowestLevel())
                          ? 1
                          : 0;
    }
    for (const auto& instance : scene.instances)
        if (instance.kind == ts2::scene::instance_kind::plain && instance.lightTexture >= 0 &&
            static_cast<std::size_t>(instance.lightTexture) < scene.textures.size()) {
            // Copied, because the scene is local to this function while `finish` needs the light
            // map much later.
            job->groundLightMap = scene.textures[static_cast<std::size_t>(instance.lightTexture)];
            break;
        }
    job->lotWidth = static_cast<int>(std::lround(std::clamp(scene.lotSize[0], 0.0f, 4096.0f)));
    job->lotDepth = static_cast<int>(std::lround(std::clamp(scene.lotSize[1], 0.0f, 4096.0f)));
    const float ground = ts2::content::Heights::fromLot(model).nearest(
        model.groundLevelIndex(), static_cast<float>(job->lotWidth) / 2, static_cast<float>(job->lotDepth) / 2);
    // The finite test is needed beside the clamp, which would let a NaN through into the cameras.
    job->groundHeight = std::isfinite(ground) ? std::clamp(ground, -1.0e6f, 1.0e6f) : 0.0f;
    job->shots = ts2::scene::imposterShots(imposter->groups, ts2::scene::imposterSliceHeights(imposter->groups));
    job->prepared = renderer_.prepareScene(scene);
    return job;
}

ImposterBaker::Baked ImposterBaker::finish(std::unique_ptr<Job> job) {
    Baked baked;
    baked.lotId = job->lot.description.lotNumber;
    // Water is marked before the canvas is finished and compressed, while the tiles can still
    // affect the result.
    if (job->waterStride > 0) job->pictures.markWater([&job](int x, int y) { return job->isWater(x, y); });
    ts2::scene::ImposterPictures pictures = ts2::scene::compressImposterPictures(job->pictures.finish(
        job->groundLightMap.width > 0 ? &job->groundLightMap : nullptr, job->lotWidth, job->lotDepth));
    // A failed write costs just the cache entry: it is logged and the lot still gets its pictures.
    if (!ts2::scene::writeImposterCache(ts2::scene::imposterCachePath(cacheFolder_, job->lot.package), job->stamp,
                                        pictures))
        log::warnOnce("High lot imposters: pictures could not be kept in " + ts2::utf8Name(cacheFolder_), __FILE__,
                      __LINE__);
    std::vector<std::string> warnings;
    ts2::scene::addLotImposter(baked.terrain, job->lot.package, job->lot.description, heightOffset_, warnings, nullptr,
                               &pictures, nullptr);
    if (canDrawPictures() && !baked.terrain.imposterPlacements.empty())
        baked.textures = renderer_.makeImposterTextures(baked.terrain.imposterImages);
    return baked;
}

// False means giving up for good. Running out of budget, a full waiting list and a single refusal
// all return true, and the next step goes on from `nextShot`.
bool ImposterBaker::drawShots(Job& job, std::uint64_t start, std::uint64_t budgetNs) {
    // Until the mipmaps are complete no shot is drawn; each step makes up to 16 of them.
    if (!renderer_.generateMipmaps(job.prepared, kMipmapsPerStep)) return true;
    bool first = true;
    while (job.nextShot < job.shots.size() && job.drawn.size() < kMostWaitingSets) {
        // The first shot ignores the budget, so a step whose time went on reading back still makes
        // progress.
        if (!first && nowNs() - start >= budgetNs) return true;
        const std::size_t index = job.nextShot++;
        const ts2::scene::ImposterShot& shot = job.shots[index];
        const auto rect = ts2::scene::shotRect(shot, kPageSize);
        const int w = rect[2] - rect[0], h = rect[3] - rect[1];
        // A rectangle without area is passed over for good, as `nextShot` has already moved on.
        if (w < 1 || h < 1) continue;
        first = false;
        std::vector<ts2::render::PictureShot> request(1);
        request[0].camera = shotCamera(shot, job.groundHeight);
        // A rectangle of 100 x 60 is drawn at 400 x 240, then reduced by the same factor when it
        // is put into the canvas.
        request[0].width = static_cast<std::uint32_t>(w) * kShotScale;
        request[0].height = static_cast<std::uint32_t>(h) * kShotScale;
        // Kinds above 3 share the last layer's mask.
        request[0].shown = job.layerMasks[std::min<std::size_t>(shot.kind, 3)];
        request[0].waterShown = job.shown;
        auto set = renderer_.drawPictures(job.prepared, request);
        if (!set) {
            // Steps back so that the same shot is tried again in the next step.
            --job.nextShot;
            return ++drawFailures_ < kMostRefusals;
        }
        drawFailures_ = 0;
        job.drawn.emplace_back(std::move(set), index);
    }
    return true;
}

void ImposterBaker::putDrawnShots(Job& job) {
    // One placing task at a time, since they all write to the same canvas.
    if (job.placing.valid() && !ready(job.placing)) return;
    std::vector<std::pair<ts2::scene::Image, std::size_t>> taken;
    std::uint64_t pixels = 0;
    while (!job.drawn.empty()) {
        if (!taken.empty() && pixels >= kPixelsPerPlacing) break;
        ts2::render::PicturesResult read = renderer_.readPictures(*job.drawn.front().first);
        // Stops at the first set that isn't ready, so pictures are taken in the order they were
        // drawn.
        if (!read.ready) break;
        ts2::scene::Image picture = read.pictures.empty() ? ts2::scene::Image{} : std::move(read.pictures.front());
        pixels += static_cast<std::uint64_t>(picture.width) * picture.height;
        taken.emplace_back(std::move(picture), job.drawn.front().second);
        job.drawn.pop_front();
    }
    if (taken.empty()) return;
    if (job.placing.valid()) job.placing.get();
    // The drawn pictures are freed on the task too: megabytes each, they would cost the game
    // thread milliseconds when the finished task's state goes.
    job.placing = std::async(std::launch::async, [&job, taken = std::move(taken)]() mutable {
        // `shots` is read by both threads but changed by neither, and the canvas is left to this
        // task until it ends.
        for (const auto& [picture, shot] : taken) job.pictures.put(job.shots[shot], picture, kShotScale);
        taken.clear();
        taken.shrink_to_fit();
    });
}

std::vector<std::uint8_t> ImposterBaker::waterTiles(const ts2::content::Lot& lot, int& stride) {
    stride = 0;
    const auto found = lot.tileGrids.find(ts2::content::kWaterSurfaceArray);
    if (found == lot.tileGrids.end()) return {};
    const ts2::lotrecords::TileGrid& water = found->second;
    // The grid holds corner points: 65 of them bound 64 tiles, and fewer than 2 bound none.
    if (water.width > kWaterGridSide || water.height > kWaterGridSide || water.width < 2 || water.height < 2) return {};
    std::vector<std::uint8_t> grid(static_cast<std::size_t>(kWaterGridSide) * kWaterGridSide, 0);
    const ts2::content::Heights heights = ts2::content::Heights::fromLot(lot);
    const int level = lot.groundLevelIndex();
    bool any = false;
    const int columns = static_cast<int>(water.width), rows = static_cast<int>(water.height);
    for (int y = 0; y < rows - 1; ++y)
        for (int x = 0; x < columns - 1; ++x) {
            bool wet = false;
            for (const auto& [cx, cy] : {std::pair{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}}) {
                const auto surface = ts2::scene::terrainValue(water, cx, cy);
                // One corner with its surface strictly above the ground makes the tile wet. A
                // surface of 1.5 over ground at 1.0 counts; 1.0 over 1.0 doesn't.
                if (surface && *surface > heights.nearest(level, static_cast<float>(cx), static_cast<float>(cy))) {
                    wet = true;
                    break;
                }
            }
            if (!wet) continue;
            // The stride is 65 whatever the lot's own width: tile (3, 2) is at 2 x 65 + 3 = 133.
            // `isWater` must index with the same stride.
            grid[static_cast<std::size_t>(y) * kWaterGridSide + static_cast<std::size_t>(x)] = 1;
            any = true;
        }
    if (!any) return {};
    stride = kWaterGridSide;
    return grid;
}

} // namespace app
