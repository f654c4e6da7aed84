/*
 * Builds Sims on one worker thread and passes them to the lot through maps guarded by one mutex.
 * request() queues a job, run() builds it and stores the result as fresh, keep() turns a fresh
 * result into a kept one, and take() hands a result out. The default builder keeps its numbering
 * for the loader's whole life and sends each item once, so the items of a dropped result have to
 * be saved and handed out with a later one.
 */
#include "app/lot/background_sims.hpp"

#include "diagnostics/log.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/sim_actor.hpp"
#include "scene/sim_animations.hpp"
#include "scene/sims.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace app {

namespace {

namespace log = ts2::log;

// A monotonic clock, so a change of the system time can't move a result's readyAt.
std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <class List>
void moveAppend(List& to, List& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    // Moved-from elements would otherwise stay in the source list and be handed over again as
    // empty items.
    from.clear();
}

// Moves only the shared, numbered items; the actor, instances and notes stay behind in the source.
void moveItems(BackgroundSims::BuiltSim& to, BackgroundSims::BuiltSim& from) {
    moveAppend(to.meshes, from.meshes);
    moveAppend(to.materials, from.materials);
    moveAppend(to.images, from.images);
    moveAppend(to.pictureSequences, from.pictureSequences);
}

void dropId(std::deque<std::int16_t>& order, std::int16_t id) { std::erase(order, id); }

} // namespace

BackgroundSims::BackgroundSims(std::filesystem::path install, Clock clock, Builder build)
    : installFolder(std::move(install)), clock_(clock ? std::move(clock) : Clock(steadyNs)),
      buildOne_(std::move(build)) {
    // Started in the constructor's body, once every member the worker uses exists.
    worker_ = std::thread([this] { run(); });
}

BackgroundSims::~BackgroundSims() {
    {
        // Set under the mutex so the worker can't test stop_, miss the notification and then sleep
        // for good.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void BackgroundSims::run() {
    if (!buildOne_) {
        // The game's files are opened here, on the worker, so the constructor doesn't wait for
        // them.
        const std::int64_t start = clock_();
        try {
            assets = std::make_unique<ts2::scene::Assets>(installFolder);
            builder = std::make_unique<ts2::scene::SceneBuilder>(*assets);
            rigCache = std::make_unique<ts2::scene::RigCache>(*assets);
            log::write(log::Level::info, fmt::format("background Sim loading ready after {:.1f} s",
                                                     static_cast<double>(clock_() - start) / 1e9));
        } catch (const std::exception& e) {
            // The thread goes on after this: build() then throws for each job, and every request
            // still gets a result with a note.
            log::write(log::Level::warning,
                       std::string("background Sim loading can't read the game's files: ") + e.what());
        }
    }
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            // Tested before the queue, so jobs still waiting at shutdown are dropped.
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The mutex is free from here until the result is stored, so the other methods don't wait
        // for a build.
        const std::int64_t start = clock_();
        BuiltSim result;
        try {
            result = buildOne_ ? buildOne_(*this, job) : build(job);
            if (!buildOne_)
                log::write(log::Level::info, fmt::format("neighbor {} built in the background in {:.0f} ms",
                                                         job.neighborId, static_cast<double>(clock_() - start) / 1e6));
        } catch (const std::exception& e) {
            // A failed build is stored like any other with built false; request() then finds a
            // result for that file and doesn't queue it again.
            result = BuiltSim{};
            result.characterFile = job.characterFile;
            result.notes = {std::string("its look can't be read: ") + e.what()};
        }
        // Counts from the build's start or the last result's time, whichever is later: with the
        // last at 9.5 s, a build begun at 10.0 s is ready at 11.3 s, and the next, begun at 10.4
        // s, at 12.6 s.
        result.readyAt = std::max(start, lastReadyAt) + kSpacingNs;
        lastReadyAt = result.readyAt;
        std::lock_guard lock(mutex_);
        ++builds_;
        // Cleared under the same lock that stores the result, so request() never sees a moment
        // with neither and queues a second job.
        requested_.erase(job.neighborId);
        dropId(freshOrder_, job.neighborId);
        // The replaced result may hold items that later results refer to, so they are saved before
        // it is overwritten.
        if (const auto old = fresh_.find(job.neighborId); old != fresh_.end()) retire(old->second);
        fresh_[job.neighborId] = std::move(result);
        freshOrder_.push_back(job.neighborId);
        // freshOrder_ holds the keys of fresh_, oldest first, so the lookup of its front entry
        // succeeds.
        while (freshOrder_.size() > kMostResults) {
            const std::int16_t oldest = freshOrder_.front();
            retire(fresh_.at(oldest));
            fresh_.erase(oldest);
            freshOrder_.pop_front();
        }
    }
}

BackgroundSims::BuiltSim BackgroundSims::build(const Job& job) {
    if (!assets || !builder || !rigCache) throw std::runtime_error("the game's files can't be read");
    BuiltSim result;
    result.characterFile = job.characterFile;
    const ts2::scene::LocalGroupScope groups(*assets);
    assets->useCharacterPackage(job.characterFile);
    const ts2::scene::SimLook look = ts2::scene::characterSimLook(*assets, job.characterFile);
    result.notes = look.notes;
    // A look without parts comes back with its notes and built still false.
    if (look.parts.empty()) return result;
    // Instances from this index on belong to this Sim; collect() moves them out and shrinks the
    // list back.
    const std::size_t count = builder->scene.instances.size();
    std::vector<ts2::scene::Transform> bones;
    try {
        result.actor =
            ts2::scene::makeActor(*builder, *rigCache, look, job.placement, 0, std::to_string(job.neighborId),
                                  ts2::scene::listedAnimation(*assets, look.age, 1), bones);
    } catch (...) {
        // Removes the half-made Sim's instances, which would otherwise pile up in the builder's
        // scene.
        builder->scene.instances.resize(count);
        throw;
    }
    result.actor.neutralPose = ts2::scene::neutralPoseAnimation(*assets, look.age, 1);
    result.slots = ts2::scene::simSlots(*assets, job.characterFile, 0);
    result.slots2 = ts2::scene::simSlots(*assets, job.characterFile, 1);
    collect(result, count);
    result.built = true;
    return result;
}

void BackgroundSims::collect(BuiltSim& result, std::size_t count) {
    auto& scene = builder->scene;
    // Maps an index in the builder's scene to one in the result: with count 4, instance 6 becomes
    // 2. The actor's parts and attachments are renumbered with it.
    std::map<std::uint64_t, std::uint64_t> moved;
    for (std::size_t i = count; i < scene.instances.size(); ++i) {
        moved.emplace(i, result.instances.size());
        result.instances.push_back(std::move(scene.instances[i]));
    }
    scene.instances.resize(count);
    for (auto& part : result.actor.parts) part.instance = moved.at(part.instance);
    for (auto& attachment : result.actor.attachments) attachment.instance = moved.at(attachment.instance);
    const auto valid = [](std::int32_t i, std::size_t size) { return i >= 0 && static_cast<std::size_t>(i) < size; };
    const auto sendImage = [&](std::int32_t index) {
        // insert() reports true only the first time a number is seen, so a picture shared by
        // several materials or Sims is copied once.
        if (valid(index, scene.textures.size()) && sentImages.insert(index).second)
            result.images.emplace_back(index, scene.textures[static_cast<std::size_t>(index)]);
    };
    for (const auto& instance : result.instances) {
        // Skipping a mesh already sent skips its materials and pictures too, since they were dealt
        // with when it went out.
        if (!valid(instance.mesh, scene.meshes.size()) || !sentMeshes.insert(instance.mesh).second) continue;
        const auto& mesh = scene.meshes[static_cast<std::size_t>(instance.mesh)];
        for (const auto& part : mesh.parts) {
            if (!valid(part.material, scene.materials.size()) || !sentMaterials.insert(part.material).second) continue;
            auto& material = scene.materials[static_cast<std::size_t>(part.material)];
            for (const std::int32_t picture :
                 {material.texture, material.maskTexture, material.detailTexture, material.normalMap,
                  material.causticsTexture, material.waterNormalMaps[0], material.waterNormalMaps[1]})
                sendImage(picture);
            if (valid(material.environmentCube, scene.environmentCubes.size()) &&
                sentPictureSequences.insert(material.environmentCube).second) {
                auto& sequence = scene.environmentCubes[static_cast<std::size_t>(material.environmentCube)];
                result.pictureSequences.emplace_back(material.environmentCube, std::move(sequence));
                // The sequence is moved out, but its emptied slot stays, so the numbers of the
                // others don't shift.
                sequence.clear();
            }
            result.materials.emplace_back(part.material, material);
        }
        result.meshes.emplace_back(instance.mesh, mesh);
    }
}

// Expects the mutex to be held. The sent sets already list these items, so losing them here would
// leave later results pointing at items nobody received.
void BackgroundSims::retire(BuiltSim& result) { moveItems(pending_, result); }

void BackgroundSims::attachPending(BuiltSim& result) { moveItems(result, pending_); }

bool BackgroundSims::request(std::int16_t neighborId, const std::filesystem::path& characterFile,
                             const ts2::scene::Transform& placement) {
    std::unique_lock lock(mutex_);
    // A result for another character file doesn't count; the new build replaces it. One that isn't
    // due yet returns false without queuing anything.
    if (const auto found = fresh_.find(neighborId);
        found != fresh_.end() && found->second.characterFile == characterFile)
        return clock_() >= found->second.readyAt;
    // At most one job per neighbor is under way; a request for a different file meanwhile adds
    // nothing and has to be repeated.
    if (requested_.insert(neighborId).second) {
        jobs_.push_back(Job{neighborId, characterFile, placement});
        // Unlocked before the notification so the woken worker can take the mutex at once.
        lock.unlock();
        wake_.notify_all();
    }
    return false;
}

// Doesn't look at readyAt. Afterwards request() no longer sees the result, as it searches only the
// fresh ones.
void BackgroundSims::keep(std::int16_t neighborId) {
    std::lock_guard lock(mutex_);
    const auto found = fresh_.find(neighborId);
    if (found == fresh_.end()) return;
    if (const auto old = kept_.find(neighborId); old != kept_.end()) retire(old->second);
    kept_[neighborId] = std::move(found->second);
    fresh_.erase(found);
    dropId(freshOrder_, neighborId);
    dropId(keptOrder_, neighborId);
    keptOrder_.push_back(neighborId);
    while (keptOrder_.size() > kMostResults) {
        const std::int16_t oldest = keptOrder_.front();
        retire(kept_.at(oldest));
        kept_.erase(oldest);
        keptOrder_.pop_front();
    }
}

std::optional<BackgroundSims::BuiltSim> BackgroundSims::take(std::int16_t neighborId,
                                                             const std::filesystem::path& characterFile) {
    std::lock_guard lock(mutex_);
    // Kept results are searched before fresh ones, and readyAt isn't checked; a result for another
    // file stays where it is.
    for (auto [map, order] : std::array{std::pair{&kept_, &keptOrder_}, std::pair{&fresh_, &freshOrder_}}) {
        const auto found = map->find(neighborId);
        if (found == map->end() || found->second.characterFile != characterFile) continue;
        BuiltSim result = std::move(found->second);
        map->erase(found);
        dropId(*order, neighborId);
        // A result that wasn't built takes no saved items along; they wait for one that was.
        if (result.built) {
            attachPending(result);
            // Items that other results still hold go along too: this result may use them, and
            // once merged they are found by their numbers whichever result comes later.
            for (auto* held : {&kept_, &fresh_})
                for (auto& [id, other] : *held) moveItems(result, other);
        }
        return result;
    }
    return std::nullopt;
}

bool BackgroundSims::isLoading(std::int16_t neighborId) {
    std::lock_guard lock(mutex_);
    // A neighbor with a kept result doesn't count as loading, even while a newer build is queued.
    return requested_.contains(neighborId) && !kept_.contains(neighborId);
}

std::size_t BackgroundSims::buildsFinished() {
    std::lock_guard lock(mutex_);
    return builds_;
}

bool BackgroundSims::stopping() {
    // The worker doesn't hold the mutex during a build, so a builder may call this from inside its
    // job.
    std::lock_guard lock(mutex_);
    return stop_;
}

} // namespace app
