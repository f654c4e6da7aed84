// The live lot: its simulation run by the tick clock, pause, speed, selected Sim, commands to the
// selected Sim, queries of the lot-mode screens and the pose trace.

#include "app/lot/lot_life.hpp"

#include "app/lot/animation_queries.hpp"
#include "app/lot/outfit_callbacks.hpp"
#include "app/lot/route_sources.hpp"
#include "diagnostics/log.hpp"
#include "scene/builder.hpp"
#include "scene/pose_actors.hpp"
#include "scene/rig.hpp"
#include "scene/scene.hpp"
#include "scene/scene_queries.hpp"
#include "sim/route/route_facing.hpp"
#include "sim/sim_clock.hpp"
#include "sim/staircases.hpp"

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <ostream>

namespace app {

namespace {

namespace log = ts2::log;
using ts2::sim::SimObject;

// Pause and speed are kept only in the simulation's globals, so a value written there by other
// code takes effect at the next update just like one set through setPaused or setSpeed.
constexpr std::size_t kSpeedGlobal = 16;
constexpr std::size_t kPausedGlobal = 17;

bool validId(std::int16_t id) { return id >= 1; } // 16-bit: 1..0x7FFF

std::int64_t steadyClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <class T>
void sortUnique(std::vector<T>& list) {
    // std::unique drops only neighbouring duplicates, hence the sort first.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// A definition's GUID as the drawing of objects keys it: 0 below 30 bytes of definition data,
// word 14 alone below 32.
std::uint32_t startGuidOf(const SimObject& object) {
    const auto& words = object.type.words;
    if (words.size() < 15) return 0;
    if (words.size() < 16) return words[14];
    return object.type.guid();
}

} // namespace

// Turns the lot clock's time since the last reading into simulated time and lets catchUp add it to
// `due`. At rate 3 a reading 16 ms after the last gives 48 ms: one tick of 42 and 6 ms left over.
void TickClock::read(std::int64_t t) {
    // A long gap counts as 200 ms at most, so a stall doesn't come back as a burst of ticks; the
    // first reading, measured from 0, is held the same way.
    const std::int64_t step = std::min(t - lastReading, kMaxStepMs);
    lastReading = t;
    // The cap applies again after scaling: at rate 21 a step of 16 ms would give 336 and is held
    // to 200. What lies above the cap is dropped, not carried.
    const double scaled =
        std::min(static_cast<double>(rate) * static_cast<double>(step) + static_cast<double>(fraction),
                 static_cast<double>(kMaxStepMs));
    const auto whole = static_cast<std::int64_t>(scaled);
    scaledTime += whole;
    // The part below one ms waits for the next reading, so a rate that isn't whole loses no time
    // to the rounding.
    fraction = static_cast<float>(scaled - static_cast<double>(whole));
    catchUp();
}

// Drops the backlog, even when the rate stays the same: with `lastScaledTime` at 0 the next
// catchUp sets `due` to exactly one tick. The current rate is the divisor and must not be 0.
void TickClock::setRate(float newRate) {
    due = 0;
    lastScaledTime = 0;
    const double ratio = static_cast<double>(newRate) / static_cast<double>(rate);
    // `run` adds the mean of these tick counts to its budget, so they are brought to the new rate:
    // going from 1 to 3, a frame of 2 ticks counts as 6. Going back, 2 becomes 0, as the cast cuts
    // the fraction off.
    for (auto& h : history) h = static_cast<std::int64_t>(static_cast<double>(h) * ratio);
    rate = newRate;
}

float rateOfSpeed(std::int16_t speed) { return speed == 3 ? 3.0f : speed == 4 ? 21.0f : 1.0f; }

LotLife::LotLife(LoadedSimulation loaded, ts2::scene::Assets& assets,
                 std::shared_ptr<const RouteModelTable> routeModels)
    : steadyNs(steadyClockNs), assets(assets), simulation_(std::move(loaded.simulation)), animations(assets),
      outfits(assets), liveModels(assets) {
    // Checked before anything else because the rest of the constructor uses the simulation without
    // asking again.
    if (!simulation_) throw std::invalid_argument("lot life needs a loaded simulation");
    simulation_->routeHooks.setRouteSources(routeSources(assets, std::move(routeModels)));
    // The catalogs the Sims' looks need are read at once on threads of their own, each over its
    // own copies of the lists; whoever needs one waits for it.
    babyCatalog = std::async(std::launch::async, ts2::scene::loadBabyCatalog, assets.skinPackages()).share();
    // A future from std::async waits for its thread when its last copy is destroyed, so destroying
    // the lot early can block until the catalogs are read.
    outfitCatalog = std::async(std::launch::async, ts2::scene::loadOutfitCatalog, assets.skinPackagePaths,
                               assets.skinPackageProducts)
                        .share();
    catalogBins = std::async(std::launch::async, ts2::scene::loadCatalogBins, assets.binPackages).share();
    try {
        // Called here to have the route grid built now, after its sources are set. A failure is
        // logged and the lot still starts.
        simulation_->routeHooks.routeWorld();
    } catch (const std::exception& e) {
        log::write(log::Level::error, std::string("the lot's route grid could not be built: ") + e.what());
    }
    for (const auto& [id, object] : simulation_->world.objects)
        if (id > 0 && !object->removed && object->type.word(9) != 2) startGuids[id] = startGuidOf(*object);
    // A saved lot keeps its staircases as linked pieces only: they are tied into staircases again.
    ts2::sim::restoreStaircases(simulation_->world, ts2::sim::stairPieceKinds(assets.buildScripts.modularStairs));
    installAnimationQueries(simulation_->world, animations, animationEvents);
    // What the loading learnt of the Sims' outfits is kept; its own assets go with the looks.
    if (loaded.looks && loaded.looks->outfits) {
        outfits = std::move(*loaded.looks->outfits);
        // The moved value came with a pointer to the loader's assets, so it has to be pointed at
        // the ones that stay.
        outfits.assets = &assets;
    }
    installOutfitCallbacks(*simulation_, outfits);
    // These callbacks hold `this`. Copying a LotLife is deleted, which also rules out moving it,
    // so the address stays right for as long as it lives.
    simulation_->world.buildOutfit = [this](const SimObject& sim, const ts2::sim::World::OutfitBuildRequest& request) {
        return buildOutfit(sim, request);
    };
    simulation_->world.newAgeOutfits = [this](const SimObject& sim, std::uint32_t age) {
        return buildNewAge(sim, age);
    };
}

// Defined here and not in the header because destroying `tracer` needs the full SceneQueries type,
// which the header only declares.
LotLife::~LotLife() = default;

std::int16_t LotLife::global(std::size_t index) const { return simulation_->vm.globals[index]; }
void LotLife::setGlobal(std::size_t index, std::int16_t value) { simulation_->vm.globals[index] = value; }

// Runs the ticks that are due, then brings the scene in line with the world. Posing and drawing go
// on while paused; only the ticks and the lot clock stand still. The lists cleared first describe
// this frame alone, so the caller must use them before the next update.
void LotLife::update(double milliseconds, ts2::scene::Scene& scene) {
    movedInstances.clear();
    changedInstances.clear();
    changedMeshes.clear();
    relitInstances.clear();
    tintedInstances.clear();
    liveModels.materialsAdded = false;
    if (global(kPausedGlobal) != 0) {
        simulation_->runMarkedObjects();
        wasPaused = true;
    } else {
        if (wasPaused) {
            // The paused time is not made up: one tick runs at once.
            clock.due = 0;
            clock.lastScaledTime = 0;
            wasPaused = false;
        }
        const float rate = rateOfSpeed(global(kSpeedGlobal));
        // Catches a speed written straight to the global; after setSpeed the rates already agree.
        if (rate != clock.rate) clock.setRate(rate);
        // The last frame's work was added to the lot clock when it ended, so only the rest of the
        // frame is added here. With 16 ms frames and 5 ms of work, 11 is added now and 5 after the
        // ticks. Work longer than the frame adds nothing rather than turning the clock back.
        lotClockMs += std::max(milliseconds - lastWorkMs, 0.0);
        const std::int64_t start = steadyNs();
        const auto sinceStart = [this, start] { return static_cast<double>(steadyNs() - start) / 1e6; };
        clock.run(
            global(kSpeedGlobal) == 4, [this] { simulation_->tick(); },
            [this, &sinceStart] { return static_cast<std::int64_t>(std::floor(lotClockMs + sinceStart())); },
            sinceStart);
        lastWorkMs = sinceStart();
        lotClockMs += lastWorkMs;
    }
    // Time still due but not ticked is used to draw ahead of the world's clock, so motion goes on
    // between ticks of 42 ms: with 30 ms left, the Sims are shown 30 ms past the last tick. `due`
    // can fall below 0 and is then taken as no lead.
    leadMs = static_cast<double>(std::max<std::int64_t>(clock.due, 0));
    if (leadMs > 0) simulation_->tellAnimationEvents(simulation_->world.clockMs + leadMs);
    updateSimLooks(scene);
    // Done once, in the first update, and before changeOutfits, which puts the pending outfits on
    // the actors.
    if (!defaultOutfitsWorn) {
        defaultOutfitsWorn = true;
        for (const auto& actor : scene.actors)
            if (actor.id >= 1 && actor.id <= 0x7FFF) wearDefaultOutfit(static_cast<std::int16_t>(actor.id));
    }
    changeOutfits(scene);
    // Objects are placed before the Sims are posed, since a Sim may sit in a container's slot, and
    // again after syncDrawnObjects, which may have drawn new ones.
    placeObjects(scene);
    auto& world = simulation_->world;
    for (auto& actor : scene.actors)
        if (actor.id != 0 && actor.id <= 0x7FFF)
            if (const auto* sim = world.object(static_cast<std::int16_t>(actor.id))) poseSim(actor, *sim, scene);
    syncDrawnObjects(scene, true);
    placeObjects(scene);
    stretchColumns(scene);
    updateHiddenInstances(scene);
    refreshHeldInstances(scene);
    followBones(scene);
    updateObjectActors(scene);
    attachHeldObjects(scene);
    updateShadowKinds(scene);
    updateTints(scene);
    showPlacementIcons(scene);
    showModelPreviews(scene);
    showDeckFoundation(scene);
    showLevelTiles(scene);
    // An instance noted by several steps is listed once.
    sortUnique(changedInstances);
    sortUnique(relitInstances);
    liveModels.updatePartMaterials(simulation_->world, scene);
    lookHeads(scene, simulation_->world.clockMs + leadMs);
}

// Collects the instances held by actors, directly or through other held objects. If a Sim's
// attachment is a part of an extra actor, that actor's own attachments count as held too.
void LotLife::refreshHeldInstances(const ts2::scene::Scene& scene) {
    // Kept between calls so that its room is reused; being thread_local, it is also visible in the
    // lambda below without a capture.
    thread_local std::vector<std::uint64_t> held;
    held.clear();
    for (const auto& actor : scene.actors)
        for (const auto& attachment : actor.attachments) held.push_back(attachment.instance);
    // An extra actor listed before its holder is only found in the next pass, so passes repeat
    // until one adds nothing. The limit of 8 bounds the work on long chains.
    for (int pass = 0; pass < 8; ++pass) {
        bool added = false;
        for (const auto& actor : scene.extraActors) {
            const bool holds = std::any_of(actor.parts.begin(), actor.parts.end(), [](const auto& part) {
                return std::find(held.begin(), held.end(), part.instance) != held.end();
            });
            if (!holds) continue;
            for (const auto& attachment : actor.attachments)
                if (std::find(held.begin(), held.end(), attachment.instance) == held.end()) {
                    held.push_back(attachment.instance);
                    added = true;
                }
        }
        if (!added) break;
    }
    // The set holds each instance once and in order, so the list must too before they are
    // compared. The set is rebuilt only when they differ.
    sortUnique(held);
    if (!std::equal(held.begin(), held.end(), heldInstances.begin(), heldInstances.end()))
        heldInstances = std::set<std::uint64_t>(held.begin(), held.end());
}

bool LotLife::paused() const { return global(kPausedGlobal) != 0; }

void LotLife::setPaused(bool paused) {
    if (paused != this->paused()) log::write(log::Level::step, paused ? "paused" : "unpaused");
    // The clock isn't touched here: update notices the end of a pause through `wasPaused` and
    // drops the backlog itself.
    setGlobal(kPausedGlobal, paused ? 1 : 0);
}

std::int16_t LotLife::speed() const {
    const std::int16_t s = global(kSpeedGlobal);
    // Any value but 3 and 4 reads as normal speed, matching the rate of 1 that rateOfSpeed gives
    // it.
    return s == 3 || s == 4 ? s : 2;
}

void LotLife::setSpeed(std::int16_t speed) {
    if (speed != this->speed())
        log::write(log::Level::step, std::string("speed: ") + (speed == 4 ? "ultra" : speed == 3 ? "high" : "normal"));
    setGlobal(kSpeedGlobal, speed);
    clock.setRate(rateOfSpeed(speed));
    // Must come before the global is cleared, as paused() reads it.
    if (paused()) log::write(log::Level::step, "unpaused");
    setGlobal(kPausedGlobal, 0);
}

std::int16_t LotLife::selectedSim() const { return global(ts2::sim::global::selectedSim); }

void LotLife::selectSim(std::int16_t id) {
    if (id != selectedSim()) log::write(log::Level::step, fmt::format("selected Sim {}", id));
    // The id is stored unchecked; selectedSimObject answers null when it names no object, and the
    // commands then do nothing.
    setGlobal(ts2::sim::global::selectedSim, id);
}

// Ids below 1 answer null without the world being asked.
SimObject* LotLife::object(std::int16_t id) const { return validId(id) ? simulation_->world.object(id) : nullptr; }

SimObject* LotLife::selectedSimObject() const { return object(selectedSim()); }

bool LotLife::isPerson(std::int16_t id) const {
    const SimObject* o = object(id);
    return o && o->isPerson();
}

std::int16_t LotLife::neighborIdOf(std::int16_t id) const {
    const SimObject* o = object(id);
    return o && o->isPerson() ? simulation_->world.neighborIdOf(*o) : 0;
}

std::span<const std::int16_t> LotLife::personData(std::int16_t id) const {
    static const std::array<std::int16_t, 256> kZeros{};
    const SimObject* o = object(id);
    if (!o) return {};
    // A view of the object's own words, not a copy: it must not be kept beyond the object's life.
    if (o->personDataStore) return *o->personDataStore;
    return kZeros;
}

const std::vector<std::int16_t>& LotLife::householdSims() { return simulation_->householdSims(); }

void LotLife::loadSimsInBackground(const std::filesystem::path& install) {
    // The new loader is built before the old one is let go, so if building it throws, the old one
    // stays in use.
    auto loader = std::make_unique<BackgroundSims>(install);
    backgroundSims = std::move(loader);
    simulation_->world.simLookReady = [this](std::int16_t neighbor) { return lookReady(neighbor); };
}

std::optional<bool> LotLife::lookReady(std::int16_t neighbor) {
    const auto file = simulation_->characterFileOf(neighbor);
    if (!file || !backgroundSims) return std::nullopt;
    auto& world = simulation_->world;
    // Claims of Sims that are gone are dropped first, so that a later Sim given the same id can
    // claim again.
    std::erase_if(claimedSims, [&world](std::int16_t id) {
        const SimObject* o = world.object(id);
        return !o || o->removed || !o->isPerson();
    });
    for (const auto& [id, object] : world.objects)
        if (id > 0 && !object->removed && object->isPerson() && world.neighborIdOf(*object) == neighbor &&
            claimedSims.insert(id).second)
            backgroundSims->keep(neighbor);
    return backgroundSims->request(neighbor, *file, lotTransform);
}

std::vector<ts2::sim::PieMenuEntry> LotLife::offers(std::int16_t target, std::uint8_t mark, bool stopAtFirst) {
    SimObject* t = object(target);
    SimObject* sim = selectedSimObject();
    if (!t || !sim) return {};
    auto& world = simulation_->world;
    // Sets the mark on the target's group even when only asked whether there are offers. It must
    // come before the options, whose `debug` reads the mark back and also needs the testing cheats
    // on.
    world.setGroupMark(*t, mark);
    ts2::sim::OfferOptions options;
    options.debug = t->groupMark != 0 && world.testingCheats != 0;
    options.stopAtFirst = stopAtFirst;
    return ts2::sim::offeredActions(simulation_->vm, simulation_->codeSource, *sim, *t, options);
}

std::vector<ts2::sim::PieMenuEntry> LotLife::offeredActions(std::int16_t target, std::uint8_t mark) {
    return offers(target, mark, false);
}

bool LotLife::hasOfferedActions(std::int16_t target, std::uint8_t mark) { return !offers(target, mark, true).empty(); }

void LotLife::tellSelectedSim(std::int16_t target, const ts2::sim::PieMenuEntry& action) {
    SimObject* t = object(target);
    SimObject* sim = selectedSimObject();
    if (!t || !sim) return;
    auto& code = simulation_->codeSource;
    // Such an action is carried out now and never enters the Sim's queue here; the others become a
    // queue entry below.
    if (ts2::sim::runsAtOnce(code, *t, action)) {
        log::write(log::Level::step,
                   fmt::format("Sim {} does \"{}\" on {} {} at once", sim->id, action.name, t->type.name, t->id));
        const auto result = ts2::sim::queueChosenAction(simulation_->vm, code, simulation_->world, *sim, *t, action);
        const auto kind = static_cast<std::int32_t>(result.kind);
        if (kind != 0 && kind != 1)
            log::write(log::Level::warning,
                       fmt::format("simulation: \"{}\" stopped: {} {}", action.name, result.message, result.detail));
        return;
    }
    const auto entry = ts2::sim::interactionEntryFor(code, simulation_->world, *t, action);
    // Without an entry for the action nothing is queued, and the player's command ends without a
    // log line.
    if (!entry) return;
    log::write(log::Level::step,
               fmt::format("Sim {} is told to \"{}\" on {} {}", sim->id, action.name, t->type.name, t->id));
    sim->pushInteraction(*entry);
}

bool LotLife::stopInteraction(std::int16_t sim, std::int32_t queueId) {
    SimObject* s = object(sim);
    if (!s || !simulation_->world.cancelInteraction(*s, queueId)) return false;
    log::write(log::Level::step, fmt::format("Sim {} is told to stop interaction {}", sim, queueId));
    return true;
}

// Puts a real destination object into the world for each click that succeeds and offers the
// selected Sim's actions on it. A `destination` of 0 means that no Sim is selected or no object
// could be made.
LotLife::GroundClick LotLife::groundClicked(const std::array<float, 3>& point, std::int32_t level) {
    GroundClick click;
    SimObject* sim = selectedSimObject();
    if (!sim) return click;
    const auto lot = toLotPlane(point);
    SimObject* destination = simulation_->vm.createObjectAtPoint(simulation_->world, sim, lot[0], lot[1], level);
    if (!destination) return click;
    log::write(log::Level::step,
               fmt::format("ground clicked at {:.2f} {:.2f} level {}: destination {}", destination->x / 65536.0,
                           destination->y / 65536.0, destination->level, destination->id));
    click.destination = destination->id;
    click.actions = ts2::sim::offeredActions(simulation_->vm, simulation_->codeSource, *sim, *destination, {});
    return click;
}

std::array<float, 3> LotLife::worldPoint(float x, float y, std::int32_t level) const {
    const auto& m = lotTransform.m;
    const auto along = lotDirectionToWorld(x, y);
    // Storeys count from 1 and are taken as 3 units high: level 1 gives 0, level 3 gives 6, and
    // levels below 1 count as 1. The overload with a scene uses the scene's floor height instead.
    const float up = 3.0f * static_cast<float>(std::max(level, 1) - 1);
    // Elements 3, 7 and 11 are the lot's translation, and 2, 6 and 10 its up axis, so the height
    // follows the lot's placement in the scene.
    return {m[3] + along[0] + m[2] * up, m[7] + along[1] + m[6] * up, m[11] + along[2] + m[10] * up};
}

// The same sum that update passes to lookHeads, so after a frame it is the time that frame shows.
double LotLife::shownTimeMs() const { return simulation_->world.clockMs + leadMs; }

} // namespace app
