// Builds a lot's simulation from an install and a lot package and ticks it: lists the objects
// and the refusals of the load, the Sims' interaction starts (logged as they happen) and the
// state digest every thousand ticks.

#include "app/lot/animation_queries.hpp"
#include "app/lot/route_sources.hpp"
#include "app/lot/scene_character_assets.hpp"
#include "content/lot_reader.hpp"
#include "content/neighborhood.hpp"
#include "content/save_folder.hpp"
#include "formats/dna_index.hpp"
#include "formats/faceshape.hpp"
#include "formats/object_definition.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "formats/reference_list.hpp"
#include "formats/scenegraph.hpp"
#include "formats/scenegraph_material.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "formats/scenegraph_node.hpp"
#include "formats/scenegraph_record.hpp"
#include "formats/scenegraph_shape.hpp"
#include "formats/sim_description.hpp"
#include "formats/text_list.hpp"
#include "formats/wants_and_fears.hpp"
#include "platform/command_line.hpp"
#include "platform/sorted_listing.hpp"
#include "scene/assets.hpp"
#include "scene/sim_faces.hpp"
#include "sim/autonomy/want_refill.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/room_reach.hpp"
#include "sim/save/character_look.hpp"
#include "sim/save/lot_save_entered.hpp"
#include "sim/save/newborn_save.hpp"
#include "sim/save/newborn_save_genetics.hpp"
#include "sim/walk/slot_positions.hpp"
#include "sim/walk/snap.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// --newborn: the lot's first two Sims have a child through Make New Character, run by the sample
// person code's tree that makes a child of the two neighbors in its params, with the first Sim as
// the stack object whose object array 0 receives the child. The child takes the pending newborn
// first name of its sex, as a newborn named by the player does.
constexpr std::uint16_t kHaveBabyTree = 0x1140;

std::optional<std::int16_t> makeNewborn(ts2::sim::LotSimulation& simulation) {
    auto& world = simulation.world;
    std::vector<ts2::sim::SimObject*> sims;
    for (const auto& [id, object] : world.objects)
        if (object && object->isPerson() && !object->removed && sims.size() < 2) sims.push_back(object.get());
    if (sims.size() < 2) return std::nullopt;
    const std::int16_t parents[] = {world.neighborIdOf(*sims[0]), world.neighborIdOf(*sims[1])};
    const auto* definition = simulation.definitionOf(*sims[0]);
    if (parents[0] == 0 || parents[1] == 0 || !definition) return std::nullopt;
    world.newbornFirstNames = {"Sample Son", "Sample Daughter"};
    const auto result = simulation.vm.runTreeOn(*sims[0], definition->group, kHaveBabyTree, sims[0]->id, parents);
    if (!result.message.empty()) {
        std::printf("Make New Character: %s %s\n", result.message.c_str(), result.detail.c_str());
        return std::nullopt;
    }
    if (sims[0]->objectArrays.empty() || sims[0]->objectArrays[0].empty()) return std::nullopt;
    const std::int16_t child = sims[0]->objectArrays[0][0];
    std::printf("newborn %d of neighbors %d and %d: %s %s\n", child, parents[0], parents[1],
                world.givenFirstNames[child].c_str(), world.givenLastNames[child].c_str());
    return child;
}

// The labels of the names a new character file gives its face sets and materials, by key.
std::map<ts2::dbpf::ResourceKey, std::string> characterFileNames() {
    std::map<ts2::dbpf::ResourceKey, std::string> names;
    const std::pair<const char*, std::uint32_t> parts[] = {{"_0_gmnd", 0x7BA3838C},      {"_0_gmdc", 0xAC4F8687},
                                                           {"_0LOD15_gmnd", 0x7BA3838C}, {"_0LOD15_gmdc", 0xAC4F8687},
                                                           {"_00_shpe", 0xFC6EB1F7},     {"_0_cres", 0xE519C933}};
    for (const int age : {0, 1, 2, 3, 4, 5, 7}) {
        for (const auto& [part, type] : parts) {
            const auto name = fmt::format("age{}{}", age, part);
            names[ts2::sim::localKeyOfName(type, name)] = name;
        }
        for (std::uint32_t counter = 0x6F000000; counter < 0x6F000100; ++counter)
            for (const int female : {0, 1}) {
                const auto name = ts2::sim::faceMaterialName(counter, age, female) + "_txmt";
                names[ts2::sim::localKeyOfName(ts2::sim::kMaterialType, name)] = name;
            }
    }
    return names;
}

// A new character file read back with the format readers, resource by resource in the order of
// its data: its data order as labels, the ages of its face sets and whether another file of the
// folder uses one of its face materials. False when a resource does not read.
bool printNewCharacterFile(const std::filesystem::path& file) {
    namespace sg = ts2::scenegraph;
    ts2::dbpf::Package package(file);
    auto entries = package.entries;
    std::erase_if(entries, [](const auto& e) { return e.key.type == ts2::dbpf::kCompressionDirectoryType; });
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    static const auto names = characterFileNames();
    std::string order, ages;
    std::set<ts2::dbpf::ResourceKey> materials;
    for (const auto& entry : entries) {
        const auto& key = entry.key;
        std::string label;
        try {
            const auto bytes = package.read(entry);
            switch (key.type) {
            case 0x4F424A44:
                std::printf("  definition \"%s\"\n", ts2::objd::readObjectDefinition(bytes).name.c_str());
                label = "OBJD";
                break;
            case 0x43545353: label = fmt::format("CTSS({})", ts2::str::readTextList(bytes).entries.size()); break;
            case 0xEBFEE342: label = "packs"; break;
            case ts2::sim::kAgeDataType:
            case ts2::sim::kFacePartType:
                if (!ts2::propertyset::read(bytes)) throw std::runtime_error("not a property set");
                label = fmt::format("{}{}", key.type == ts2::sim::kAgeDataType ? "age-data" : "part", key.instance);
                break;
            case ts2::sim::kReferenceListType:
                label = fmt::format("refs{}({})", key.instance, sg::readReferenceList(bytes).size());
                break;
            case ts2::sim::kFaceShapeType:
                (void)ts2::faceshape::readFaceShape(bytes);
                label = "face-shape";
                break;
            default: {
                (void)sg::readRecord(bytes);
                if (key.type == 0xE519C933) (void)sg::readResourceNode(bytes);
                if (key.type == 0xAC4F8687) (void)sg::readMesh(bytes);
                if (key.type == 0xFC6EB1F7) (void)sg::readShape(bytes);
                if (key.type == ts2::sim::kMaterialType) {
                    (void)sg::readMaterialDefinition(bytes);
                    materials.insert(key);
                }
                if (key.type == 0x7BA3838C && sg::readLinks(bytes).links.empty()) throw std::runtime_error("no links");
                const auto named = names.find(key);
                label = named != names.end() ? named->second : fmt::format("0x{:08X}", key.type);
                if (key.type == 0xE519C933 && named != names.end())
                    ages += " " + named->second.substr(3, named->second.find('_') - 3);
            }
            }
        } catch (const std::exception& e) {
            std::printf("  resource 0x%08X 0x%08X 0x%08X does not read: %s\n", key.type, key.group, key.instance,
                        e.what());
            return false;
        }
        order += (order.empty() ? "" : " ") + label;
    }
    std::size_t usedElsewhere = 0;
    for (const auto& other : ts2::platform::sortedChildren(file.parent_path())) {
        if (other == file || other.extension() != ".package") continue;
        try {
            for (const auto& e : ts2::dbpf::Package(other).entries) usedElsewhere += materials.count(e.key);
        } catch (const std::exception& e) {
            std::printf("  %s can't be read: %s\n", other.filename().string().c_str(), e.what());
        }
    }
    std::printf("  data order: %s\n", order.c_str());
    std::printf("  face sets: ages%s\n", ages.c_str());
    std::printf("  face materials: %zu, %zu used by another file of the folder\n", materials.size(), usedElsewhere);
    return true;
}

// The neighborhood's records of an added Sim: its Sim description, its DNA and its DNA index entry.
void printNeighborhoodRecords(const std::filesystem::path& hood, std::int16_t id) {
    ts2::dbpf::Package package(hood / (hood.filename().string() + "_Neighborhood.package"));
    std::string found;
    for (const auto& e : package.entries) {
        if (e.key.group != 0xFFFFFFFF) continue;
        const auto instance = static_cast<std::uint32_t>(id);
        if (e.key.type == ts2::sdsc::kType && e.key.instance == instance && ts2::ngbh::readNeighbor(package.read(e)))
            found += " Sim description,";
        if (e.key.type == 0xEBFEE33F && e.key.instance == instance)
            found += fmt::format(" DNA record of {} genes,",
                                 ts2::sim::genesOfProperties(ts2::propertyset::textMap(package.read(e))).size());
        if (e.key.type == ts2::ngbh::kDnaIndexType)
            if (const auto index = ts2::ngbh::readDnaIndex(package.read(e));
                index && std::find(index->begin(), index->end(), instance) != index->end())
                found += " DNA index entry,";
    }
    if (!found.empty()) found.pop_back();
    std::printf("neighborhood records of neighbor %d:%s\n", id, found.c_str());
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
                   ts2::sim::EnteredLotSave request = {}, std::optional<std::int16_t> newborn = std::nullopt) {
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
    bool readBack = true;
    for (const auto& file : result.newFiles) {
        std::printf("new character file %s\n", file.filename().string().c_str());
        readBack = printNewCharacterFile(file) && readBack;
    }
    if (newborn) printNeighborhoodRecords(hood, *newborn);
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
    if (newborn) {
        const auto* record = reloaded.world.savedNeighborRecord(*newborn);
        const auto* definition = record ? reloaded.codeSource.definition(record->guid) : nullptr;
        if (definition)
            std::printf("the reloaded world finds neighbor %d: \"%s\"\n", *newborn, definition->type.name.c_str());
        else std::printf("the reloaded world does not find neighbor %d\n", *newborn);
    }
    return readBack;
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
            const auto refusal =
                simulation.routeHooks.checkPlacement(*lamp, at.first, at.second, lamp->level, 0, false);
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
        const auto bones =
            ts2::sim::slotBoneTargets(simulation.world, simulation.codeSource, *chair, slot, definition->group);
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
            std::printf("object %d deleted: object %d %s\n", container, inside,
                        world.object(inside) ? "stays" : "is gone too");
        return;
    }
}

// --walk: the lot's last Sim with an interaction queued steps outside, west of the door, and the
// person template's walk interaction sends it to the first chair's routing slot, so the run shows a
// route through the door: its planning, the trees it calls, its arrival and final facing, and its
// clips as they change.
ts2::sim::SimObject* sendToChair(ts2::sim::LotSimulation& simulation) {
    auto& world = simulation.world;
    ts2::sim::SimObject* walker = nullptr;
    const ts2::sim::SimObject* chair = nullptr;
    for (const auto& [id, object] : world.objects) {
        if (!object || object->removed) continue;
        if (object->isPerson() && !object->queue.empty()) walker = object.get();
        if (!chair && object->type.name.find("Chair") != std::string::npos) chair = object.get();
    }
    constexpr std::uint32_t kPersonTemplateGuid = 0x7FD96B54;
    const auto* person = simulation.codeSource.definition(kPersonTemplateGuid);
    if (!walker || !chair || !person) return nullptr;
    ts2::sim::SnapTarget outside;
    outside.x = static_cast<std::int32_t>(5.5 * 65536);
    outside.y = static_cast<std::int32_t>(9.5 * 65536);
    outside.level = walker->level;
    world.moveObject(*walker, outside);
    walker->objectData[ts2::sim::od::direction] = 2; // facing the door
    ts2::sim::QueuedInteraction go;
    go.target = chair->id;
    go.codeGroup = person->group;
    go.actionTree = 0x1113; // "Sim - Go To Chair"
    go.priority = 50;
    go.source = 1;
    go.name = "Go To Chair";
    walker->queue.clear(); // the walk the saved lot queues gives way to this one
    walker->pushInteraction(go);
    std::printf("Sim %d steps outside to (5.50, 9.50) and is sent to %s %d\n", walker->id, chair->type.name.c_str(),
                chair->id);
    return walker;
}

int main(int argc, char** argv) {
    bool save = false;
    bool newborn = false;
    bool walk = false;
    std::string installText, lotText;
    long ticks = 1000;
    std::uint32_t seedValue = 1;
    ts2::platform::CommandLine command(
        "orvane-lot-sim", "orvane-lot-sim [OPTIONS] INSTALL LOT [TICKS] [SEED]",
        "Builds a lot's simulation and ticks it: objects, refusals, interaction starts and digests.");
    CLI::App& app = command.app();
    command.requireFolder(app.add_option("INSTALL", installText, "The game's install folder")->required(), "install");
    app.add_option("LOT", lotText, "The lot package")->required();
    app.add_option("TICKS", ticks, "How many ticks to run (default 1000)");
    app.add_option("SEED", seedValue, "The random seed (default 1)");
    app.add_flag("--save", save, "Saves the lot after the run and reloads it");
    app.add_flag("--newborn", newborn, "With --save: a child of the couple is born and saved too");
    app.add_flag("--walk", walk, "A Sim walks outside and is sent to a chair");
    if (const auto end = command.parse(argc, argv)) return *end;
    const std::filesystem::path install = installText;
    const std::filesystem::path lot = lotText;
    const std::optional<std::uint32_t> seed = seedValue;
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
                line +=
                    fmt::format(" at ({:.2f}, {:.2f}, {})", object->x / 65536.0, object->y / 65536.0, object->level);
            if (object->isPerson()) line += " (Sim)";
            if (object->mainAnimation) line += fmt::format(" playing \"{}\"", object->mainAnimation->name);
            if (object->removed) line += " (held back)";
            std::printf("%s\n", line.c_str());
        }
        for (const auto& refusal : simulation.loaded.refusals)
            std::printf("refused %d: %s\n", refusal.id, refusal.reason.c_str());
        // Lot life's route sources: the install's models give footprints, bones and the route world.
        auto assets = std::make_shared<ts2::scene::Assets>(
            std::filesystem::exists(install / "TSData") ? install.parent_path() : install);
        app::installRouteSources(simulation, assets, lot);
        app::installAnimationQueries(simulation.world, *assets);
        printPlacementAndRoutes(simulation);
        printDoorLinks(simulation);
        const auto* walker = walk ? sendToChair(simulation) : nullptr;
        std::string shownClip;
        for (long i = 1; i <= ticks; ++i) {
            simulation.tick();
            if (walker && walker->mainAnimation && walker->mainAnimation->name != shownClip) {
                shownClip = walker->mainAnimation->name;
                std::printf("tick %ld Sim %d at (%.2f, %.2f) facing %d shows \"%s\"\n", i, walker->id,
                            walker->x / 65536.0, walker->y / 65536.0, walker->objectData[ts2::sim::od::direction],
                            shownClip.c_str());
            }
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
                std::printf("  %s:%s\n", slots == &simulation.world.wantsOf(neighbor) ? "wants" : "fears",
                            text.c_str());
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
                text += want.wantId == 0
                            ? std::string(" -")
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
        app::SceneCharacterAssets characterAssets(*assets, &babies, nullptr);
        std::optional<std::int16_t> baby;
        if (save && newborn) {
            baby = makeNewborn(simulation);
            if (!baby) std::printf("no newborn: the lot has no two Sims with neighbors\n");
            babies = ts2::scene::loadBabyCatalog(assets->skinPackages());
            request.characterAssets = &characterAssets;
        }
        if (save && !saveAndReload(simulation, install, lot, seed, std::move(request), baby)) return 1;
        if (save && baby) {
            // The newborn's file is recorded: a second save of the lot makes no other.
            ts2::sim::EnteredLotSave again;
            again.characterAssets = &characterAssets;
            const auto hood = lot.parent_path().parent_path();
            ts2::paths::SaveFolder folder(hood.parent_path().parent_path());
            ts2::platform::SaveFileOps ops;
            const auto second = ts2::sim::saveEnteredLot(simulation, lot, hood, folder, std::move(again), ops);
            if (!second.error.empty()) std::printf("the second save failed: %s\n", second.error.c_str());
            else std::printf("second save: %zu new character files\n", second.newFiles.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-lot-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
