// Builds a lot's simulation from an install and a lot package and ticks it: lists the objects
// and the refusals of the load, the Sims' interaction starts (logged as they happen) and the
// state digest every thousand ticks.

#include "app/route_sources.hpp"
#include "app/walk_clips.hpp"
#include "content/lot_reader.hpp"
#include "content/neighborhood.hpp"
#include "content/save_folder.hpp"
#include "formats/package.hpp"
#include "formats/wants_and_fears.hpp"
#include "scene/assets.hpp"
#include "scene/sim_faces.hpp"
#include "sim/lot_save_entered.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/room_reach.hpp"
#include "sim/slot_positions.hpp"
#include "sim/snap.hpp"
#include "sim/want_refill.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// --newborn: a child of the lot's first two Sims is added to the neighborhood before the save, as
// Make New Character adds a baby: its own definition (naming the person template), its parents,
// its genes' colours and a first name.
std::optional<std::int16_t> makeNewborn(ts2::sim::LotSimulation& simulation) {
    std::vector<std::int16_t> parents;
    const ts2::sim::SimObject* first = nullptr;
    for (const auto& [id, object] : simulation.world.objects)
        if (object && object->isPerson() && !object->removed && parents.size() < 2) {
            parents.push_back(simulation.world.neighborIdOf(*object));
            if (!first) first = object.get();
        }
    if (parents.size() < 2 || parents[0] == 0 || parents[1] == 0) return std::nullopt;
    const auto* definition = simulation.codeSource.definition(first->guid());
    if (!definition) return std::nullopt;
    constexpr std::uint32_t kBabyGuid = 0x8D1E0100;
    auto words = definition->type.words;
    words[14] = static_cast<std::uint16_t>(kBabyGuid & 0xFFFF);
    words[15] = static_cast<std::uint16_t>(kBabyGuid >> 16);
    // The sample install's template character object.
    constexpr std::uint32_t kTemplateGuid = 0x7FD96B60;
    if (words.size() < 72) words.resize(72, 0);
    words[70] = static_cast<std::uint16_t>(kTemplateGuid & 0xFFFF);
    words[71] = static_cast<std::uint16_t>(kTemplateGuid >> 16);
    simulation.codeSource.addDefinition({definition->group, {"SampleBaby", words}});
    ts2::sim::SavedNeighborhood::Neighbor baby;
    baby.guid = kBabyGuid;
    baby.personData.assign(200, 0);
    baby.personData[65] = 1;
    const auto* mother = simulation.world.savedNeighborRecord(parents[1]);
    const auto gene = [&](const char* key) {
        if (!mother) return std::string();
        const auto it = mother->dna.find(key);
        return it == mother->dna.end() ? std::string() : it->second;
    };
    baby.dna = {{"6", gene("skintone")}, {"1", gene("hairtone")}, {"3", "00000001-0000-0000-0000-000000000000"}};
    baby.valueA = parents[0];
    baby.valueB = parents[1];
    const auto id = simulation.world.addNeighbor(std::move(baby));
    if (id) simulation.world.setFirstName(*id, "Sample Baby");
    return id;
}

// The version of each wants-and-fears record of a neighborhood package, as "neighbor:version".
std::string wantsRecordVersions(const std::filesystem::path& package) {
    ts2::dbpf::Package read(package);
    std::string text;
    for (const auto& entry : read.entries) {
        if (entry.key.type != ts2::swaf::kType) continue;
        const auto bytes = read.read(entry);
        std::uint32_t version = 0;
        if (bytes.size() >= 4) std::memcpy(&version, bytes.data(), 4);
        text += fmt::format("{}{}:{}", text.empty() ? "" : " ", entry.key.instance, version);
    }
    return text;
}

// --save: after the ticks the lot is saved into its save folder and loaded again.
bool saveAndReload(ts2::sim::LotSimulation& simulation, const std::filesystem::path& install,
                   const std::filesystem::path& lot, std::optional<std::uint32_t> seed,
                   ts2::sim::EnteredLotSave request = {}) {
    const auto hood = lot.parent_path().parent_path();
    ts2::paths::SaveFolder folder(hood.parent_path().parent_path());
    ts2::platform::SaveFileOps ops;
    // The save renews values by rule (the next reference id among the globals); the reload is
    // compared with the state as it was saved.
    const auto savedDigest = ts2::sim::savedFormDigest(simulation);
    const auto storedVersion = ts2::content::readLot(lot).objectModule.version;
    const auto hoodPackage = hood / (hood.filename().string() + "_Neighborhood.package");
    const auto storedWants = wantsRecordVersions(hoodPackage);
    const auto result = ts2::sim::saveEnteredLot(simulation, lot, hood, folder, std::move(request), ops);
    if (!result.error.empty()) {
        std::printf("the lot could not be saved: %s\n", result.error.c_str());
        return false;
    }
    std::printf("saved the lot: %u objects, %u of them new, %u left out\n", result.counts.objectRecords,
                result.counts.newObjects, result.counts.leftOut);
    std::printf("scene records %u, kept resources %u, Sim descriptions %u\n", result.counts.sceneRecords,
                result.counts.keptResources, result.simDescriptions);
    for (const auto& file : result.newFiles) std::printf("new character file %s\n", file.filename().string().c_str());
    // The saved packages read with the content readers: every problem is a line.
    const auto savedLot = ts2::content::readLot(lot);
    const auto savedHood = ts2::content::loadNeighborhood(hood / (hood.filename().string() + "_Neighborhood.package"));
    std::printf("object module version %u saved as %u\n", storedVersion, savedLot.objectModule.version);
    std::printf("wants and fears versions %s saved as %s\n", storedWants.c_str(),
                wantsRecordVersions(hoodPackage).c_str());
    for (const auto& problem : savedLot.problems) std::printf("saved lot problem: %s\n", problem.text.c_str());
    for (const auto& problem : savedHood.problems) std::printf("saved neighborhood problem: %s\n", problem.c_str());
    ts2::sim::LotSimulation reloaded(install, lot, nullptr, seed, std::int16_t{0}, nullptr);
    // The run's own counters are not stored with a lot. The reload played its saved clips from its own
    // clock: they move with that clock onto the saved run's.
    const double shift = simulation.world.clockMs - reloaded.world.clockMs;
    for (auto& [id, object] : reloaded.world.objects) {
        for (auto* played : {&object->mainAnimation, &object->secondAnimation})
            if (*played) {
                (*played)->start += shift;
                (*played)->resync.time += shift;
                if ((*played)->cutMark) (*played)->cutTime += shift;
            }
        for (auto& overlay : object->overlays) {
            overlay.start += shift;
            overlay.resync.time += shift;
        }
    }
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
    for (const auto& [neighbor, clock] : simulation.world.wantClocks) reloaded.world.wantClockOf(neighbor);
    const auto reloadedDigest = ts2::sim::savedFormDigest(reloaded);
    const bool same = reloadedDigest == savedDigest;
    std::printf("reload digest %016llx %s\n", static_cast<unsigned long long>(reloadedDigest),
                same ? "matches" : "differs");
    return true;
}

// The first lamp's placement answers in its room, on the room's west wall and off the lot, and
// each Sim's route to the first slot of the first chair.
void printPlacementAndRoutes(ts2::sim::LotSimulation& simulation) {
    const ts2::sim::SimObject* lamp = nullptr;
    const ts2::sim::SimObject* chair = nullptr;
    for (const auto& [id, object] : simulation.world.objects) {
        if (!object || object->removed) continue;
        if (!lamp && object->type.name.find("Lamp") != std::string::npos) lamp = object.get();
        if (!chair && object->type.name.find("Chair") != std::string::npos) chair = object.get();
    }
    if (lamp) {
        std::string line = "lamp placement:";
        const std::pair<const char*, std::pair<float, float>> spots[] = {
            {"room", {10.5f, 9.5f}}, {"wall", {8.0f, 9.5f}}, {"off the lot", {-3.5f, -3.5f}}};
        for (const auto& [name, at] : spots) {
            const auto refusal = simulation.routeHooks.checkPlacement(*lamp, at.first, at.second, lamp->level, 0, false);
            line += fmt::format(" {} {}", name, refusal ? std::to_string(refusal->code) : std::string("ok"));
        }
        std::printf("%s\n", line.c_str());
    }
    if (!chair) return;
    const auto* definition = simulation.codeSource.definition(chair->guid());
    if (!definition || definition->kindThreeSlots.empty()) return;
    const auto& slot = definition->kindThreeSlots.front();
    for (const auto& [id, object] : simulation.world.objects) {
        if (!object || object->removed || !object->isPerson()) continue;
        const auto bones = ts2::sim::slotBoneTargets(simulation.world, simulation.codeSource, *chair, slot, definition->group);
        const auto route = simulation.routeHooks.routeToSlot(*object, *chair, slot, bones);
        std::printf("Sim %d route to %s's slot: %zu points, failure %d\n", id, chair->type.name.c_str(),
                    route.points.size(), route.failure);
    }
}

// The lot's room links that pass through a door, each way on a line.
void printDoorLinks(ts2::sim::LotSimulation& simulation) {
    const auto links = ts2::sim::roomLinks(simulation.world, simulation.codeSource, simulation.world.walkOverWalls);
    for (const auto& [room, list] : links)
        for (const auto& link : list)
            if (link.door != 0)
                std::printf("room %d links to room %d through door %u\n", link.fromRoom, link.toRoom, link.door);
}

// The first object that holds another in a slot: it moves one tile, its contents follow; it is
// deleted, its contents go with it.
void printContainerMoves(ts2::sim::LotSimulation& simulation) {
    auto& world = simulation.world;
    for (const auto& [id, object] : world.objects) {
        if (!object || object->removed) continue;
        std::vector<std::int16_t> held;
        for (const auto inside : object->slotContents)
            if (inside > 0 && world.object(inside)) held.push_back(inside);
        if (held.empty()) continue;
        for (std::size_t slot = 0; slot < object->slotContents.size(); ++slot)
            if (object->slotContents[slot] > 0)
                std::printf("object %d holds object %d in slot %zu\n", id, object->slotContents[slot], slot);
        ts2::sim::SnapTarget target;
        target.x = object->x + ts2::sim::kFixedOne;
        target.y = object->y;
        target.level = object->level;
        world.moveObject(*object, target);
        for (const auto inside : held) {
            const auto* o = world.object(inside);
            std::printf("object %d moved to (%.2f, %.2f): object %d at (%.2f, %.2f)\n", id, object->x / 65536.0,
                        object->y / 65536.0, inside, o->x / 65536.0, o->y / 65536.0);
        }
        const std::int16_t container = id;
        world.removeObject(*object);
        simulation.tick();
        for (const auto inside : held)
            std::printf("object %d deleted: object %d %s\n", container, inside, world.object(inside) ? "stays" : "is gone too");
        return;
    }
}

int main(int argc, char** argv) {
    bool save = false;
    bool newborn = false;
    for (int i = 1; i < argc;) {
        const std::string flag = argv[i];
        if (flag != "--save" && flag != "--newborn") {
            ++i;
            continue;
        }
        (flag == "--save" ? save : newborn) = true;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
    }
    if (argc < 3) {
        std::fprintf(stderr, "Usage: orvane-lot-sim <install folder> <lot.package> [ticks] [seed] [--save [--newborn]]\n");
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
        // Each Sim's route events are printed as they happen.
        simulation.world.routeReport = [&simulation](std::int16_t id, const std::string& event) {
            std::printf("tick %llu Sim %d: %s\n", static_cast<unsigned long long>(simulation.world.tickCount), id,
                        event.c_str());
        };
        for (const auto& [id, object] : simulation.world.objects) {
            std::string line = fmt::format("object {} 0x{:08X} {}", id, object->guid(), object->type.name);
            if (object->x != ts2::sim::kNoPlace)
                line += fmt::format(" at ({:.2f}, {:.2f}, {})", object->x / 65536.0, object->y / 65536.0, object->level);
            if (object->isPerson()) line += " (Sim)";
            if (object->mainAnimation) line += fmt::format(" playing \"{}\"", object->mainAnimation->name);
            if (object->removed) line += " (held back)";
            std::printf("%s\n", line.c_str());
        }
        for (const auto& refusal : simulation.loaded.refusals)
            std::printf("refused %d: %s\n", refusal.id, refusal.reason.c_str());
        // Lot life's route sources: the install's models give footprints, bones and the route world.
        auto assets = std::make_shared<ts2::scene::Assets>(std::filesystem::exists(install / "TSData") ? install.parent_path()
                                                                                                  : install);
        app::installRouteSources(simulation, assets, lot);
        app::installWalkClips(simulation.world, *assets);
        printPlacementAndRoutes(simulation);
        printDoorLinks(simulation);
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
        // Every Sim asks for new wants; the tick's refill runs one stage a tick, four for a Sim and one
        // to let go of it, and the save's finishing leaves nothing asked.
        std::vector<std::int16_t> neighbors;
        for (const auto& [id, object] : simulation.world.objects)
            if (object && object->isPerson() && !object->removed)
                neighbors.push_back(simulation.world.neighborIdOf(*object));
        for (const auto neighbor : neighbors) simulation.world.noteWantChange(neighbor, 0);
        for (std::size_t i = 0; i < 5 * neighbors.size(); ++i) simulation.tick();
        for (const auto neighbor : neighbors) {
            std::string text;
            for (const auto& want : simulation.world.wantsOf(neighbor))
                text += want.wantId == 0 ? std::string(" -")
                                         : fmt::format(" 0x{:X}/{}{}", want.wantId, want.arg, want.flag & 1 ? " held" : "");
            std::printf("neighbor %d wants after a refill:%s\n", neighbor, text.c_str());
        }
        ts2::sim::RefillDriver{&simulation.world, &simulation.codeSource, &simulation.vm, simulation.productFlags}
            .finishAll();
        std::printf("refills still asked: %zu\n", simulation.world.pendingRefills.size());
        printContainerMoves(simulation);
        for (const auto& [text, stat] : simulation.errorStats)
            std::printf("failure x%llu: %s\n", static_cast<unsigned long long>(stat.count), text.c_str());
        ts2::sim::EnteredLotSave request;
        ts2::scene::BabyCatalog babies;
        if (save && newborn) {
            const auto baby = makeNewborn(simulation);
            if (baby) std::printf("newborn %d of the lot's first two Sims\n", *baby);
            else std::printf("no newborn: the lot has no two Sims with neighbors\n");
            babies = ts2::scene::loadBabyCatalog(assets->skinPackages());
            request.assets = assets.get();
            request.babies = &babies;
        }
        if (save && !saveAndReload(simulation, install, lot, seed, std::move(request))) return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-lot-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
