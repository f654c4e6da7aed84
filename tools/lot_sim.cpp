// Builds a lot's simulation from an install and a lot package and ticks it: lists the objects
// and the refusals of the load, the Sims' interaction starts (logged as they happen) and the
// state digest every thousand ticks.

#include "app/route_sources.hpp"
#include "app/walk_clips.hpp"
#include "content/save_folder.hpp"
#include "scene/assets.hpp"
#include "sim/lot_save_entered.hpp"
#include "sim/lot_simulation.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The digest with every thread's one-tick wait (count 1, nothing to resume) taken as no wait: both
// run the same instruction on the next tick, and a lot stores no such wait.
std::uint64_t savedFormDigest(ts2::sim::LotSimulation& simulation) {
    struct Kept {
        ts2::sim::SimObject* object;
        std::int32_t sleepTicks;
        std::uint8_t resumeResult;
    };
    std::vector<Kept> kept;
    for (auto& [id, object] : simulation.world.objects) {
        auto& thread = object->thread;
        if (thread.resumePending) continue;
        kept.push_back({object.get(), thread.sleepTicks, thread.resumeResult});
        if (thread.sleepTicks == 1) thread.sleepTicks = 0;
        thread.resumeResult = 0;
    }
    const auto digest = simulation.digest();
    for (const auto& k : kept) {
        k.object->thread.sleepTicks = k.sleepTicks;
        k.object->thread.resumeResult = k.resumeResult;
    }
    return digest;
}

// --save: after the ticks the lot is saved into its save folder and loaded again.
bool saveAndReload(ts2::sim::LotSimulation& simulation, const std::filesystem::path& install,
                   const std::filesystem::path& lot, std::optional<std::uint32_t> seed) {
    const auto hood = lot.parent_path().parent_path();
    ts2::paths::SaveFolder folder(hood.parent_path().parent_path());
    ts2::platform::SaveFileOps ops;
    // The save renews values by rule (the next reference id among the globals); the reload is
    // compared with the state as it was saved.
    const auto savedDigest = savedFormDigest(simulation);
    const auto result = ts2::sim::saveEnteredLot(simulation, lot, hood, folder, {}, ops);
    if (!result.error.empty()) {
        std::printf("the lot could not be saved: %s\n", result.error.c_str());
        return false;
    }
    std::printf("saved the lot: %u objects, %u of them new, %u left out\n", result.counts.objectRecords,
                result.counts.newObjects, result.counts.leftOut);
    ts2::sim::LotSimulation reloaded(install, lot, nullptr, seed, std::int16_t{0}, nullptr);
    // The run's own counters are not stored with a lot.
    reloaded.world.clockMs = simulation.world.clockMs;
    reloaded.world.tickCount = simulation.world.tickCount;
    reloaded.world.randomSeeds = simulation.world.randomSeeds;
    reloaded.world.serialCounter = simulation.world.serialCounter;
    reloaded.world.wantCounter = simulation.world.wantCounter;
    for (auto& [id, object] : reloaded.world.objects)
        if (const auto* before = simulation.world.object(id)) object->motiveUpdateTick = before->motiveUpdateTick;
    // Wants and fears are read from the neighborhood on first use: read them for the same Sims.
    for (const auto& [neighbor, wants] : simulation.world.wantsCache) reloaded.world.wantsOf(neighbor);
    for (const auto& [neighbor, fears] : simulation.world.fearsCache) reloaded.world.fearsOf(neighbor);
    const auto reloadedDigest = savedFormDigest(reloaded);
    const bool same = reloadedDigest == savedDigest;
    std::printf("reload digest %016llx %s\n", static_cast<unsigned long long>(reloadedDigest),
                same ? "matches" : "differs");
    return true;
}

int main(int argc, char** argv) {
    bool save = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "--save") continue;
        save = true;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        break;
    }
    if (argc < 3) {
        std::fprintf(stderr, "Usage: orvane-lot-sim <install folder> <lot.package> [ticks] [seed] [--save]\n");
        return 2;
    }
    const std::filesystem::path install = argv[1];
    const std::filesystem::path lot = argv[2];
    const long ticks = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 1000;
    const std::optional<std::uint32_t> seed =
        argc > 4 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10)))
                 : std::optional<std::uint32_t>(1);
    try {
        ts2::sim::LotSimulation simulation(install, lot, nullptr, seed, std::int16_t{0}, nullptr);
        // Walking: the route models and clips of the install's scene assets; each Sim's route
        // events are printed as they happen.
        std::unique_ptr<ts2::scene::Assets> assets;
        try {
            assets = std::make_unique<ts2::scene::Assets>(install);
            simulation.routeHooks.setRouteSources(
                app::routeSources(*assets, app::makeRouteModelTable(*assets, lot)));
            app::installWalkClips(simulation.world, *assets);
        } catch (const std::exception& e) {
            std::printf("walking without the scene assets: %s\n", e.what());
        }
        simulation.world.routeReport = [&simulation](std::int16_t id, const std::string& event) {
            std::printf("tick %llu Sim %d: %s\n", static_cast<unsigned long long>(simulation.world.tickCount), id,
                        event.c_str());
        };
        for (const auto& [id, object] : simulation.world.objects) {
            std::string line = fmt::format("object {} 0x{:08X} {}", id, object->guid(), object->type.name);
            if (object->x != ts2::sim::kNoPlace)
                line += fmt::format(" at ({:.2f}, {:.2f}, {})", object->x / 65536.0, object->y / 65536.0, object->level);
            if (object->isPerson()) line += " (Sim)";
            if (object->removed) line += " (held back)";
            std::printf("%s\n", line.c_str());
        }
        for (const auto& refusal : simulation.loaded.refusals)
            std::printf("refused %d: %s\n", refusal.id, refusal.reason.c_str());
        for (long i = 1; i <= ticks; ++i) {
            simulation.tick();
            if (i % 1000 == 0 || i == ticks)
                std::printf("tick %ld digest %016llx\n", i, static_cast<unsigned long long>(simulation.digest()));
        }
        for (const auto& [id, object] : simulation.world.objects) {
            if (!object->isPerson() || object->removed) continue;
            std::printf("Sim %d: %s, %zu queued, mood %.1f, frames %zu\n", id,
                        object->running ? ("running \"" + object->running->name + "\"").c_str() : "idle",
                        object->queue.size(), object->motives[3], object->thread.frames.size());
            // Its want and fear slots: want id and subject, "-" for an empty slot.
            const auto neighbor = simulation.world.neighborIdOf(*object);
            for (const auto* slots : {&simulation.world.wantsOf(neighbor), &simulation.world.fearsOf(neighbor)}) {
                std::string text;
                for (const auto& want : *slots)
                    text += want.wantId == 0 ? std::string(" -") : fmt::format(" 0x{:X}/{}", want.wantId, want.arg);
                std::printf("  %s:%s\n", slots == &simulation.world.wantsOf(neighbor) ? "wants" : "fears", text.c_str());
            }
        }
        for (const auto& [text, stat] : simulation.errorStats)
            std::printf("failure x%llu: %s\n", static_cast<unsigned long long>(stat.count), text.c_str());
        if (save && !saveAndReload(simulation, install, lot, seed)) return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-lot-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
