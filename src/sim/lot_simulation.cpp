/*
 * Builds a running simulation of one lot from the install and the lot's package, then advances it
 * tick by tick. The constructor fills codeSource, world and vm in a fixed order: packages, saved
 * objects, lot shape, globals, neighborhood, scripts, and last the objects' start trees. After
 * that a tick tells animation events, gives the objects their turns for thread and timers, moves
 * the clock and deletes removed objects. Failed runs go through reportRunResult and then either
 * wait in errorReports for an answer or reset the object through reinitialiseObject. Trees can
 * create or remove objects, so methods hold ids and look the object up again after running one.
 */
#include "sim/lot_simulation.hpp"

#include "content/lot.hpp"
#include "content/lot_reader.hpp"
#include "content/neighborhood.hpp"
#include "content/object_scripts.hpp"
#include "content/wants.hpp"
#include "diagnostics/log.hpp"
#include "diagnostics/timing.hpp"
#include "formats/package.hpp"
#include "platform/name_key.hpp"
#include "sim/autonomy/interaction_queue.hpp"
#include "sim/autonomy/offered_actions.hpp"
#include "sim/autonomy/want_refill.hpp"
#include "sim/idle_spot.hpp"
#include "sim/lua/lua_runtime.hpp"
#include "sim/model_names.hpp"
#include "sim/object_defaults.hpp"
#include "sim/route/lot_axes.hpp"
#include "sim/route/outside_grid.hpp"
#include "sim/save/saved_neighborhood.hpp"
#include "sim/save/saved_recolours.hpp"
#include "sim/save/state_digest.hpp"
#include "sim/sim_clock.hpp"
#include "sim/vm/vm_ray_trace.hpp"
#include "sim/walk/blocked_routes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>

namespace ts2::sim {

namespace {

// Milliseconds that one tick adds to world.clockMs, so 1000 ticks move that clock by about 41,964
// ms, or roughly 23.8 ticks to a second.
constexpr double kTickMs = 41.963911036508605;
constexpr std::uint32_t kObjectArchiveType = 0x4F6FD33D;

// Fills the caller's index in place and returns the same reference. The constructor calls it
// inside the initialiser of codeSource, so the index member must be declared before codeSource and
// already be constructed by then.
const content::ResourceIndex& indexOf(const std::filesystem::path& install, const std::filesystem::path& lotPackage,
                                      content::ResourceIndex& index) {
    for (const auto& path : content::objectPackages(content::installProducts(install))) index.addPackage(path);
    index.attachDownloads();
    content::addCharacterPackages(index, content::neighborhoodFolderOfLot(lotPackage));
    return index;
}

bool isPersonDefinition(const CodeSource::Definition& definition) { return definition.type.isPerson(); }

} // namespace

// Mixes the milliseconds since the first call with the wall clock's seconds. The start point is
// set on the first call, so that call has ms near 0 and returns about the plain seconds; later, ms
// = 5 gives 0x00050005 to XOR in, so calls within one second can still differ.
std::int32_t freshSeed() {
    static const auto start = std::chrono::steady_clock::now();
    const auto ms = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    const auto s = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    return static_cast<std::int32_t>((ms | ms << 16) ^ s);
}

// Returns a test of whether object definitions may come from a package of a given number. Inside
// the install every package passes except those named objects.package, of which only the one
// indexed last does; outside it, packages directly in a Characters folder fail and the others
// pass.
std::function<bool(std::int64_t)> definitionPackages(const content::ResourceIndex& index,
                                                     const std::filesystem::path& install) {
    const auto count = static_cast<std::size_t>(index.packageCount());
    const std::size_t own = index.paths.size();
    // Held by shared pointer so that copies of the returned function share one table, which also
    // outlives this call.
    auto bits = std::make_shared<std::vector<bool>>(count, false);
    std::optional<std::size_t> lastObjects;
    for (std::size_t n = 0; n < count; ++n) {
        const auto& path = index.packagePath(static_cast<std::int64_t>(n));
        const auto relative = path.lexically_relative(install);
        // lexically_relative gives an empty path when the two have no common root and one starting
        // with ".." when the package lies outside, so both cases count as outside the install.
        const bool inside = !relative.empty() && *relative.begin() != "..";
        if (inside) {
            if (paths::nameKey(path.filename()) == "objects.package") {
                lastObjects = n;
            } else {
                (*bits)[n] = true;
            }
        } else if (path.parent_path().filename() != "Characters") {
            (*bits)[n] = true;
        }
    }
    // Set only after the loop, because which objects.package is the last one isn't known until all
    // packages have been seen.
    if (lastObjects) (*bits)[*lastObjects] = true;
    return [bits, own](std::int64_t number) {
        std::uint64_t n;
        if (number >= 0) {
            n = static_cast<std::uint64_t>(number);
        } else {
            // Negative numbers stand for downloads: with the flag bit cleared they count on from
            // the index's own packages. With 10 own packages, download 2 becomes entry 12.
            n = own + (static_cast<std::uint64_t>(number) & ~content::ResourceIndex::kDownloadsBit);
        }
        // A number beyond the table, such as that of a package added after the table was built, is
        // refused rather than read out of range.
        return n < bits->size() && (*bits)[static_cast<std::size_t>(n)];
    };
}

// Wraps reading the lot in a deferred task and delegates. Nothing is read until the other
// constructor asks for the result, and it is then read on that same thread, so an error from
// readLot leaves through the constructor.
LotSimulation::LotSimulation(const std::filesystem::path& install, const std::filesystem::path& lotPackage,
                             std::function<void(const StepInfo&)> step, std::optional<std::uint32_t> seed,
                             std::optional<std::int16_t> global43, const std::function<void(LotSimulation&)>& ready)
    : LotSimulation(
          install, lotPackage,
          std::async(std::launch::deferred,
                     [lotPackage] { return std::make_shared<const content::Lot>(content::readLot(lotPackage)); })
              .share(),
          std::move(step), seed, global43, ready) {}

// The caller may already be reading the lot elsewhere; this constructor waits for it only when it
// needs the lot. The steps depend on each other's results, so their order matters. Hooks set here
// capture this, so the simulation must stay at one address for its lifetime.
LotSimulation::LotSimulation(const std::filesystem::path& install, const std::filesystem::path& lotPackage,
                             std::shared_future<std::shared_ptr<const content::Lot>> lotRead,
                             std::function<void(const StepInfo&)> step, std::optional<std::uint32_t> seed,
                             std::optional<std::int16_t> global43, const std::function<void(LotSimulation&)>& ready)
    : codeSource((indexOf(install, lotPackage, index), index)), vm(&codeSource, VmLimits{100000, 64, 300000}, &world),
      productFlags(content::productFlags(content::installProducts(install))),
      personUpdate(&codeSource, (productFlags & 0x80) != 0) {
    // 1, 2: the machine's hooks and the definition packages.
    vm.interactionStartedHook = [this](const SimObject& sim, const QueuedInteraction& q) {
        logInteractionStart(sim, q);
    };
    // Set before loadSavedObjects, which is given codeSource, so that loading already works with
    // the filter in place.
    codeSource.packageFilter = definitionPackages(index, install);

    // 3, 4: the catalogs build while the lot loads.
    genetics_ = std::async(std::launch::async, [install] {
                    // Caught inside the task, since an exception left in the future would be
                    // rethrown at whichever later call first asks for the catalog. An unreadable
                    // catalog becomes an empty one.
                    try {
                        return content::GeneticsCatalog(content::installProducts(install));
                    } catch (const std::exception& e) {
                        log::warnOnce(std::string("genetics: the skin catalogs can't be read: ") + e.what(),
                                      "src/sim/lot_simulation", __LINE__);
                        return content::GeneticsCatalog();
                    }
                }).share();
    // The function keeps its own copy of the shared future, so the catalog lives as long as the
    // function does. The first call blocks if the task is still building.
    world.geneticsCatalog = [genetics = genetics_]() -> const content::GeneticsCatalog* { return &genetics.get(); };
    // Runs beside the loading of the lot and is collected just before the saved recolours are
    // applied. If the constructor throws earlier, destroying this future still waits for the task
    // to end.
    auto recolourTask = std::async(std::launch::async, [install] {
        try {
            return content::RecolourCatalog(content::installProducts(install));
        } catch (const std::exception& e) {
            log::warnOnce(std::string("recolours: the material catalogs can't be read: ") + e.what(),
                          "src/sim/lot_simulation", __LINE__);
            return content::RecolourCatalog();
        }
    });

    // 5, 6: seeds and the machine's reset of an object.
    for (auto& value : world.randomSeeds) value = seed ? *seed : static_cast<std::uint32_t>(freshSeed());
    // Lets the machine reset an object through the same path as a failed turn. An object whose
    // definition can't be found is left untouched.
    vm.simResetHandler = [this](SimObject& object) {
        if (const auto* definition = definitionOf(object)) reinitialiseObject(object, *definition);
    };
    installWalkingPrimitives(vm);

    // 7..11: the lot and its saved objects.
    const std::shared_ptr<const content::Lot> lotModel = lotRead.get();
    // A future can hold a null pointer without having failed, so that case is turned into an
    // exception before the lot is dereferenced.
    if (!lotModel) throw std::invalid_argument("simulation: no lot to build on");
    // A copy of its own, because the model that was read is shared and const; retakeLotShape puts
    // a newer lot in its place.
    routeLot = std::make_unique<content::Lot>(*lotModel);
    const content::Lot& lot = *lotModel;
    // Object ids are 16-bit and start at 1. Without the range check the cast would wrap, and a
    // saved id of 65537 would land on object 1.
    for (const auto& [id, name] : lot.objectNames)
        if (id >= 1 && id <= 32767) loadModelNames[static_cast<std::int16_t>(id)] = name;
    for (const auto& [id, joints] : lot.objectJoints)
        if (id >= 1 && id <= 32767) savedBones[static_cast<std::int16_t>(id)] = joints;
    // The result is kept because startObjects needs its list of retyped objects.
    loaded = loadSavedObjects(lot, codeSource, world);
    recolours = recolourTask.get();
    applySavedRecolours(lot, codeSource, world, recolours);
    // Records the type each object had when loaded, before a start tree can change it. isAsLoaded
    // compares against this to tell whether a saved model name still applies.
    for (const auto& [id, object] : world.objects)
        if (id >= 1 && !object->removed) loadGuids.emplace(id, object->guid());

    // 12, 13: the build catalog and the lot's shape.
    products = content::installProducts(install);
    // Must come before takeLotShape, which reads both products and the wall styles and fence
    // arches of this catalog.
    buildCatalog = content::readBuildCatalog(products);
    takeLotShape(lot);

    // 14..18: the lot's remap table and the simulator globals.
    world.neighborRemap.reset();
    if (lot.neighborRemap) {
        // Emplaced even when the table turns out to hold no entries, so that a lot with an empty
        // table stays distinct from a lot with none.
        world.neighborRemap.emplace();
        for (const auto& [from, to] : lot.neighborRemap->remap)
            (*world.neighborRemap)[static_cast<std::int16_t>(from)] = static_cast<std::int16_t>(to);
    }
    world.remapUnreadable = lot.neighborRemapUnreadable ? 1 : 0;
    // Copies no more than the shorter of the two holds. The steps below that change single globals
    // must come after this, or the saved values would overwrite them.
    std::copy_n(lot.simulatorGlobals.begin(), std::min<std::size_t>(lot.simulatorGlobals.size(), vm.globals.size()),
                vm.globals.begin());
    // The seed saved in the lot wins over the caller's, and a fresh one is the last resort. This
    // differs from world.randomSeeds above, where the caller's seed is used whether or not the lot
    // has one.
    vm.randomState = lot.randomSeed ? *lot.randomSeed : seed ? *seed : static_cast<std::uint32_t>(freshSeed());
    updateDayPeriod(vm.globals);
    setProductFlags(vm.globals, productFlags);
    // Applied after the saved globals, the day period and the product flags, so the caller's value
    // is the one that remains from these steps.
    if (global43) vm.globals[43] = *global43;

    // 19: wants.
    const auto wants = content::loadWants(install);
    // Must be set before the neighborhood is built below, as makeSavedNeighborhood is handed these
    // definitions.
    world.wantDefinitions = wants.definitions;
    world.wantTrees = wants.trees;

    // 20: the neighborhood.
    const auto folder = content::neighborhoodFolderOfLot(lotPackage);
    const auto package = content::neighborhoodPackagePath(folder);
    std::error_code error;
    const auto status = std::filesystem::status(package, error);
    // A missing neighborhood package is allowed and merely skips the block below. Other failures,
    // such as denied access, throw instead of passing for a lot without a neighborhood.
    if (error && error != std::errc::no_such_file_or_directory)
        throw std::filesystem::filesystem_error("exists", package, error);
    if (std::filesystem::exists(status)) {
        const auto hood = content::loadNeighborhood(package);
        findHouseholdSims(hood, lotPackage);
        auto entries = content::readNeighborhoodIds(folder.parent_path());
        world.setSavedNeighborhood(makeSavedNeighborhood(hood, codeSource, entries, world.wantDefinitions.get()));
        // Only the low 16 bits fit a global: an id of 0x12345 is stored as 0x2345.
        if (hood.identity) vm.globals[40] = static_cast<std::int16_t>(hood.identity->id & 0xFFFF);
        if (const auto number = content::lotNumberOf(lotPackage)) {
            world.lotNumber = *number;
            if (const auto it = hood.lotTypes.find(*number); it != hood.lotTypes.end()) world.lotByte = it->second;
            // Stores how many entries the neighborhood lists for this lot's room levels, not a
            // level itself. Without a list the value stays as it was.
            if (const auto it = hood.lotRoomLevels.find(*number); it != hood.lotRoomLevels.end())
                world.lotValue = static_cast<std::int16_t>(it->second.size());
        }
        if (hood.weather) {
            for (std::size_t i = 0; i < world.weather.size(); ++i) world.weather[i] = hood.weather->values[i];
        }
        collectCharacterFiles();
        world.hasCharacterFile = [this](std::int16_t id) { return characterFileOf(id).has_value(); };
        // The archive reader reopens the package when the file changed under it (the lot save
        // replaces it), so reads never use a stale index.
        struct ArchiveReader {
            std::filesystem::path path;
            std::unique_ptr<dbpf::Package> package;
            std::filesystem::file_time_type stamp{};
            std::uintmax_t size = 0;
        };
        // Shared because a std::function needs a copyable target, while the reader owns its
        // package through a unique_ptr. Copies of the function therefore also share one open
        // package.
        auto reader = std::make_shared<ArchiveReader>();
        reader->path = package;
        world.objectArchive = [reader](std::uint32_t link) -> std::optional<std::vector<std::byte>> {
            try {
                std::error_code ec;
                const auto stamp = std::filesystem::last_write_time(reader->path, ec);
                const auto size = std::filesystem::file_size(reader->path, ec);
                // If the file can't be queried, the stamp or size differs from the stored one and
                // a reopen is tried. When opening throws, the old package and stamp stay in place,
                // so the next call tries again.
                if (!reader->package || stamp != reader->stamp || size != reader->size) {
                    reader->package = std::make_unique<dbpf::Package>(reader->path);
                    reader->stamp = stamp;
                    reader->size = size;
                }
                // Matches on type and instance only, and the first entry in the package wins. No
                // match gives no value, the same answer the caller gets after a read error.
                for (const auto& entry : reader->package->entries)
                    if (entry.key.type == kObjectArchiveType && entry.key.instance == link)
                        return reader->package->read(entry);
                return std::nullopt;
            } catch (const std::exception& e) {
                log::warnOnce(std::string("simulation: the neighborhood's object archives can't be read: ") + e.what(),
                              "src/sim/lot_simulation", __LINE__);
                return std::nullopt;
            }
        };
    }

    // 21: the object scripts. A script package that can't be found or opened costs the lot its
    // scripts, not its simulation.
    try {
        if (const auto scripts = content::objectScriptPackage(install)) {
            const auto read = content::readObjectScripts(*scripts);
            auto runtime = std::make_shared<LuaRuntime>();
            // Set before loadModules, so that the flags are there while the modules load.
            runtime->installedPacks = productFlags;
            runtime->loadModules(read.modules, read.scripts, &codeSource);
            // Handed to the world only after loading has succeeded, so a script that throws
            // halfway doesn't leave a half-filled runtime there.
            world.luaRuntime = std::move(runtime);
        }
    } catch (const std::exception& e) {
        world.luaRuntime = nullptr;
        log::write(log::Level::warning,
                   std::string("simulation: the object scripts can't be read, the lot runs without "
                               "them: ") +
                       e.what());
    }

    // 22..25: the host's callback, then every object starts.
    std::set<std::int16_t> before;
    // Taken before the host's callback, so objects made by the callback as well as those made by
    // start trees end up in madeAtStart if they are still present afterwards.
    for (const auto& [id, object] : world.objects)
        if (id >= 1 && !object->removed) before.insert(id);
    if (ready) ready(*this);
    // The step hook is installed only for the start trees and is cleared right after; turns in
    // later ticks run without it.
    vm.stepHook = std::move(step);
    startObjects();
    vm.stepHook = nullptr;
    for (const auto& [id, object] : world.objects)
        if (id >= 1 && !object->removed && !before.contains(id)) madeAtStart.insert(id);
}

LotSimulation::~LotSimulation() = default;

const LotSimulation::Definition* LotSimulation::definitionOf(const SimObject& object) {
    return codeSource.definition(object.guid());
}

// ---- the lot's shape -------------------------------------------------------------------

void LotSimulation::takeLotShape(const content::Lot& lot) {
    // Everything is built into locals first: a builder that throws leaves the old shape whole.
    WallSideMap sides = wallSidesOfGraph(lot);
    // Three separate maps are kept, built from the wall graph, the plain walls and the wall layer,
    // because each goes to its own field of the world.
    WallSideMap plainSides = wallSidesOfWalls(lot);
    WallSideMap layerSides = wallSidesOfLayer(lot);
    // Heights: a copy of the lot's height grid that outlives the lot, asked in the simulation's
    // (y, x) through the one axis helper; object levels count floors from 1.
    std::function<float(int, float, float)> heights;
    {
        const auto* grid = content::heightGridOf(lot);
        auto copy = std::make_shared<const content::Heights>(grid ? std::make_shared<const lotrecords::LevelGrid>(*grid)
                                                                  : nullptr);
        // Turns an object level into a grid index. If level 1 has index 2, then level 3 gives 3 +
        // 2 - 1 = 4.
        const int firstFloor = lot.objectLevelIndex(1);
        heights = [copy, firstFloor](int level, float x, float y) {
            return groundHeightAt(*copy, level + firstFloor - 1, y, x);
        };
    }
    // Starts from the current function, so a lot without grid 0 keeps the one already in place.
    // tileFlag below works the same way.
    std::function<std::optional<std::uint16_t>(int, int, int, int)> quarterWord = world.quarterWord;
    if (const auto it = lot.levelGrids.find(0); it != lot.levelGrids.end()) {
        auto grid = std::make_shared<const lotrecords::LevelGrid>(it->second);
        const int ground = lot.groundLevelIndex();
        quarterWord = [grid, ground](int level, int i, int j, int quarter) -> std::optional<std::uint16_t> {
            if (quarter < 0 || quarter > 3) return std::nullopt;
            // Level 0 is the ground here, so with a ground index of 1, level -1 reads index 0 of
            // the grid. The sum is made in 64 bits so that a huge level can't overflow before the
            // range check.
            const std::int64_t index = std::int64_t{level} + ground;
            if (index > 0x7FFFFFFF || !gridContains(*grid, static_cast<int>(index), i, j)) return std::nullopt;
            return gridU16(*grid, static_cast<int>(index), i, j, static_cast<std::size_t>(quarter));
        };
    }
    std::function<std::optional<bool>(int, int, int)> tileFlag = world.tileFlag;
    const auto grid3 = lot.levelGrids.find(3);
    if (grid3 != lot.levelGrids.end() && lot.worldBounds) {
        auto grid = std::make_shared<const lotrecords::LevelGrid>(grid3->second);
        const auto bounds = *lot.worldBounds;
        tileFlag = [grid, bounds](int level, int i, int j) -> std::optional<bool> {
            // Grid cells count from the corner of the world bounds: with minX = -3, tile i = 2 is
            // cell 5. The subtraction is 64-bit, and results that don't fit an int give no value
            // instead of a wrapped index.
            const std::int64_t l = std::int64_t{level} - bounds.minLevel;
            const std::int64_t a = std::int64_t{i} - bounds.minX;
            const std::int64_t b = std::int64_t{j} - bounds.minY;
            for (const auto v : {l, a, b})
                if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
            const auto cell = gridCell(*grid, static_cast<int>(l), static_cast<int>(a), static_cast<int>(b));
            // No value means the tile lies outside the grid, which callers can tell apart from a
            // flag that is false.
            if (cell.empty()) return std::nullopt;
            return cell[0] != std::byte{0};
        };
    }
    auto regions = platformRegions(lot);
    // Starts empty, unlike the two functions above: a lot without a suitable grid 1 or without
    // bounds clears the old corner heights.
    std::function<std::optional<float>(int, int)> cornerHeight;
    const auto grid1 = lot.levelGrids.find(1);
    // A cell must be exactly 4 bytes, because the function below reads one float from it.
    if (grid1 != lot.levelGrids.end() && grid1->second.bytesPerCell == 4 && lot.worldBounds) {
        auto grid = std::make_shared<const lotrecords::LevelGrid>(grid1->second);
        const int ground = lot.groundLevelIndex();
        const auto bounds = *lot.worldBounds;
        cornerHeight = [grid, ground, bounds](int i, int j) -> std::optional<float> {
            // Corners outnumber tiles by one in each direction, hence the + 1: tiles 0 to 9 have
            // corners 0 to 10. Points beyond the bounds take the height of the nearest edge
            // corner, read at ground level.
            i = std::clamp(i, bounds.minX, bounds.maxX + 1);
            j = std::clamp(j, bounds.minY, bounds.maxY + 1);
            if (!gridContains(*grid, ground, i, j)) return std::nullopt;
            return gridFloat(*grid, ground, i, j, 0);
        };
    }
    std::set<std::uint32_t> greenhouse = content::BuildCatalog::greenhouseIds(products);

    // The walls of the wall layer: segments of styles drawn floor to floor, and the pieces
    // the outline and walk-over walls are made of.
    std::unordered_map<std::int32_t, const lotrecords::WallGraph::Wall*> wallsById;
    // Stays empty without a wall graph, and endsOf then finds no ends. The wall map and this index
    // point into the lot, so they are used only within this method, while the lot is certain to
    // exist.
    std::optional<lotrecords::WallNodeIndex> nodes;
    if (lot.wallGraph) {
        for (const auto& wall : lot.wallGraph->walls) wallsById.emplace(wall.id, &wall);
        nodes = lotrecords::indexWallNodes(*lot.wallGraph);
    }
    // Puts a node's y before its x, the same swapped axes the height function uses.
    const auto point = [](const lotrecords::WallGraph::Node& node) {
        return WallNodePoint{static_cast<std::int32_t>(node.id), nodeY(node), nodeX(node), node.level};
    };
    // Resolves a wall id to its two end nodes. It gives nothing if the wall is unknown or if
    // either node is missing, so callers never see half a wall.
    const auto endsOf = [&](std::int32_t wallId)
        -> std::optional<std::pair<const lotrecords::WallGraph::Node*, const lotrecords::WallGraph::Node*>> {
        const auto wall = wallsById.find(wallId);
        if (wall == wallsById.end() || !nodes) return std::nullopt;
        const auto* a = lotrecords::findWallNode(*nodes, static_cast<int>(wall->second->nodeA));
        const auto* b = lotrecords::findWallNode(*nodes, static_cast<int>(wall->second->nodeB));
        if (!a || !b) return std::nullopt;
        return std::make_pair(a, b);
    };
    std::vector<WallSegment> segments;
    std::vector<WallPiece> pieces;
    for (const auto& entry : lot.wallLayer) {
        const auto value = static_cast<std::uint32_t>(entry.type);
        if (const auto style = buildCatalog.wallStyles.find(value);
            style != buildCatalog.wallStyles.end() && style->second.rendered && style->second.spanFloorToFloor) {
            WallSegment segment;
            if (const auto ends = endsOf(entry.wallId)) segment = {point(*ends->first), point(*ends->second), 1};
            segments.push_back(segment);
        }
        // Fence arches and kinds 300 and 301 add no piece and so play no part in the outline or
        // the walk-over walls. The segment test stands before this line, so such an entry may
        // still have added a segment.
        if (buildCatalog.fenceArchIds.contains(value) || value == 300 || value == 301) continue;
        if (const auto ends = endsOf(entry.wallId))
            pieces.push_back({point(*ends->first), point(*ends->second), value});
    }
    const auto walkOverIds = content::BuildCatalog::walkOverIds(products);
    std::vector<WallPiece> walkOver;
    // Selected from the finished pieces, so whatever was left out of the outline can't turn up
    // among the walk-over walls either.
    for (const auto& piece : pieces)
        if (walkOverIds.contains(piece.kind)) walkOver.push_back(piece);
    auto outline = std::make_shared<const WallOutline>(buildWallOutline(pieces));
    // Without a layer-6 wall graph the rooms of that layer stay as they were.
    std::optional<RoomMap> layerRooms;
    if (const auto layer = lot.wallGraphs.find(6); layer != lot.wallGraphs.end())
        layerRooms = buildRoomMap(layer->second);
    // Uses the rooms just built, or the world's current ones if this lot has no graph 6. They are
    // still a local here, so they must be passed in rather than read from the world.
    OutsideGrid outside = buildOutsideGrid(lot, layerRooms ? *layerRooms : world.layerRooms);
    auto grids = PlacementGrids::fromLot(lot);
    auto edges = WallEdgeGrid::fromLot(lot);
    auto areas = LotAreas::fromLot(lot);

    // From here on the finished locals are moved into place. A new builder that can throw belongs
    // above this line, or a failure would leave old and new shape mixed.
    heightSource = std::move(heights);
    world.wallSides = std::move(sides);
    world.plainWallSides = std::move(plainSides);
    world.layerWallSides = std::move(layerSides);
    world.wallOutline = std::move(outline);
    if (layerRooms) world.layerRooms = std::move(*layerRooms);
    world.outsideGrid = std::move(outside);
    placementGrids = std::move(grids);
    wallEdges = std::move(edges);
    lotAreas = std::move(areas);
    world.quarterWord = std::move(quarterWord);
    world.tileFlag = std::move(tileFlag);
    world.platformRegions = std::move(regions);
    world.cornerHeight = std::move(cornerHeight);
    world.greenhouseKinds = std::move(greenhouse);
    world.wallSegments = std::move(segments);
    world.walkOverWalls = std::move(walkOver);
    // The new grids replace the old: the route hooks must see them.
    connectRouteHooks();
}

// Replaces the shape after the lot has changed, without touching objects or globals. The lot copy
// is swapped last, so if a builder throws, routeLot still holds the lot that matches the old
// shape.
void LotSimulation::retakeLotShape(const content::Lot& lot) {
    takeLotShape(lot);
    routeLot = std::make_unique<content::Lot>(lot);
}

// Gives 0 as long as no lot shape has been taken.
float LotSimulation::groundHeight(int level, float x, float y) const {
    return heightSource ? heightSource(level, x, y) : 0.0f;
}

// ---- look-ups ---------------------------------------------------------------------------

bool LotSimulation::isAsLoaded(const SimObject& object) const {
    // The id alone isn't enough: the object's type may have changed since load, or the id may
    // belong to a newer object. deleteRemovedObjects erases the entry, so a reused id counts as
    // not loaded.
    const auto it = loadGuids.find(object.id);
    return it != loadGuids.end() && it->second == object.guid();
}

// An object still as loaded and without a model text of its own keeps the name saved with the lot,
// which is empty if none was saved. In other cases the name is worked out from the object and the
// model strings of its group.
std::string LotSimulation::modelOf(const SimObject& object) {
    if (isAsLoaded(object) && object.modelText.empty()) {
        const auto it = loadModelNames.find(object.id);
        return it == loadModelNames.end() ? std::string() : it->second;
    }
    const auto group = object.groupId;
    return modelNameOf(object,
                       [this, group](std::uint16_t index) { return codeSource.text(group, kModelStrings, index); });
}

void LotSimulation::stampObjects(std::span<const std::int16_t> ids) {
    for (const auto id : ids)
        if (SimObject* object = world.object(id))
            object->objectData[od::lastSeen] = static_cast<std::int16_t>(vm.globals[0] * 60 + vm.globals[5] + 1);
}

std::uint64_t LotSimulation::digest() const { return stateDigest(world, vm.globals, vm.randomState); }

// ---- run errors ---------------------------------------------------------------------------

void LotSimulation::reportRunResult(const RunResult& result, std::int16_t objectId) {
    // These four outcomes are ordinary ends of a run and leave no trace in the statistics.
    const auto kind = result.kind;
    if (kind == RunKind::returnedTrue || kind == RunKind::returnedFalse || kind == RunKind::sleeping ||
        kind == RunKind::meRemoved)
        return;
    std::string text(runResultName(kind));
    if (!result.message.empty()) text += ": " + result.message;
    if (!result.detail.empty()) text += " (" + result.detail + ")";
    // Errors are grouped by their text, not by object. If twenty objects fail alike, that makes
    // one entry with a count of 20, which keeps the result, object and tick of the first.
    auto& stat = errorStats[text];
    if (stat.count++ != 0) return;
    stat.first = result;
    stat.objectId = objectId;
    stat.tick = tickCount;
    // Tested after the new entry was added, so with a limit of N the first N different errors are
    // logged. Later ones are still counted and kept, just not written.
    if (errorStats.size() > kMaxLoggedErrors) return;
    const auto tree = codeSource.tree(result.group, result.tree);
    log::write(log::Level::warning,
               fmt::format("simulation: object {} at tick {}: {}, in {} (0x{:08X} 0x{:04X}) at {}", objectId, tickCount,
                           text, tree ? tree->name : std::string("?"), result.group, result.tree, result.node));
    if (!result.stack.empty())
        log::write(log::Level::warning, "simulation: the stack from the bottom: " + result.stack);
}

// Returns true when the failure now waits for the player, also if an earlier report of the same
// object is still pending. On false the caller has to deal with the object itself, which normally
// means resetting it.
bool LotSimulation::queueErrorReport(const SimObject& object, const RunResult& result) {
    // Reports are collected only while testing cheats are on; otherwise failing objects are reset
    // without asking.
    if (world.testingCheats == 0) return false;
    if (errorReports.size() >= kMaxErrorReports) return false;
    for (const auto& report : errorReports)
        if (report.objectId == object.id) return true;
    ErrorReport report;
    report.objectId = object.id;
    report.tick = tickCount;
    if (result.kind == RunKind::stepLimit) {
        report.text = "Too many iterations.";
    } else {
        report.text = result.message;
        if (!result.detail.empty()) report.text += " " + result.detail;
    }
    report.result = result;
    errorReports.push_back(std::move(report));
    return true;
}

void LotSimulation::answerErrorReport(int choice) {
    if (errorReports.empty()) return;
    // Copied because pop_front destroys the entry, and removed before acting so that each report
    // is answered once. A report whose object has since gone is dropped.
    const ErrorReport report = errorReports.front();
    errorReports.pop_front();
    SimObject* object = world.object(report.objectId);
    if (!object) return;
    // 2 removes the object and 1 resets it; with another choice it is left as it stands.
    if (choice == 2) {
        world.removeObject(*object);
    } else if (choice == 1) {
        if (const auto* definition = definitionOf(*object)) reinitialiseObject(*object, *definition);
    }
}

void LotSimulation::logInteractionStart(const SimObject& sim, const QueuedInteraction& q) {
    // Remembers the last target and interaction number for each Sim, so one that keeps restarting
    // the same interaction on the same target is logged once, until it starts something else in
    // between.
    auto& last = lastStarts.try_emplace(sim.id, std::pair<std::int16_t, std::int16_t>{0, 0}).first->second;
    const std::pair<std::int16_t, std::int16_t> now{q.target, static_cast<std::int16_t>(q.number)};
    if (now == last || startsLogged > kMaxLoggedStarts) return;
    last = now;
    ++startsLogged;
    // With a limit of N, N starts are logged and the next one writes this closing note instead.
    // The counter then stays above the limit and the test at the top ends all later calls.
    if (startsLogged > kMaxLoggedStarts) {
        log::write(log::Level::info, "simulation: no more interaction starts are logged for this lot");
        return;
    }
    const SimObject* target = world.object(q.target);
    std::string text = "?";
    if (target) {
        text = interactionName(codeSource, *target, q.number);
        // The final message puts quotes around the text, so the inner quotes pair up with those: a
        // queued name Chat on an entry called Talk reads "Chat" offered by "Talk".
        if (!q.name.empty() && q.name != text) text = fmt::format("{}\" offered by \"{}", q.name, text);
    }
    const char* source = q.source == 1 ? "player" : q.source == 2 ? "autonomy" : "script";
    log::write(log::Level::info,
               fmt::format("simulation: Sim {} starts \"{}\" on {} {} ({}, tick {})", sim.id, text,
                           target ? target->type.name : std::string("?"), q.target, source, tickCount));
}

// ---- the tick -----------------------------------------------------------------------------

void LotSimulation::tick() {
    timing::Scope scope("simulation tick");
    // Moved before the events are told, so that they are checked against the time at the end of
    // this tick.
    world.clockMs += kTickMs;
    // The ids are copied first, since telling an event can run trees that add or remove objects,
    // which would disturb a walk over world.objects itself.
    turnIds_.clear();
    for (const auto& [id, object] : world.objects)
        if (id >= 1 && !object->removed) turnIds_.push_back(id);
    for (const auto id : turnIds_) {
        const ErrorReporter reporter = [this, id](const RunResult& result) { reportRunResult(result, id); };
        tellOverlayEvents(world, vm, id, reporter, world.clockMs);
        // The namespace is spelled out because the member of the same name would otherwise hide
        // the free function.
        ts2::sim::tellAnimationEvents(world, vm, id, reporter, world.clockMs);
    }
    // Fixed before the loop: an object created during it with a higher id waits for the next tick.
    // The counter is 32-bit because a 16-bit one couldn't step past 32767 to end the loop.
    const std::int16_t last = world.maxId;
    for (std::int32_t i = 1; i <= last; ++i) {
        const auto id = static_cast<std::int16_t>(i);
        // Removed objects get through as well, because fullTurn must still clear the route aids of
        // a Sim that was removed earlier.
        if (!world.objectIncludingRemoved(id)) continue;
        fullTurn(id);
    }
    RefillDriver{&world, &codeSource, &vm, productFlags}.tick();
    advanceClock(vm.globals);
    // Contents go first, then Sims let go of the objects about to disappear, and only then are
    // those deleted. Deleting earlier would leave Sims holding ids that no longer exist.
    world.removeDeletedContents(vm.simResetHandler);
    releaseDeletedReferences();
    deleteRemovedObjects();
    const CatalogNameOf nameOf = [this](const SimObject& sim) {
        return codeSource.catalogText(sim.groupId, sim.type.word(41), 0).value_or(std::string());
    };
    nextSelectableSim(world, nameOf, vm.globals);
    markShowableIcons(world, vm.globals);
    ++world.tickCount;
    ++tickCount;
}

// Does the event pass of a tick on its own, for a time the caller chooses, without moving
// world.clockMs or giving turns.
void LotSimulation::tellAnimationEvents(double time) {
    turnIds_.clear();
    for (const auto& [id, object] : world.objects)
        if (id >= 1 && !object->removed) turnIds_.push_back(id);
    for (const auto id : turnIds_) {
        const ErrorReporter reporter = [this, id](const RunResult& result) { reportRunResult(result, id); };
        tellOverlayEvents(world, vm, id, reporter, time);
        ts2::sim::tellAnimationEvents(world, vm, id, reporter, time);
    }
}

void LotSimulation::tellLookStates(std::int16_t id, std::span<const LookController::Change> changes) {
    tellLookChanges(world, vm, id, changes, [this, id](const RunResult& result) { reportRunResult(result, id); });
    // Looked up only after the changes were told, since a tree run for them may have removed the
    // Sim.
    if (SimObject* sim = world.object(id)) sim->mirrorLook();
}

// Gives turns outside the normal tick to the objects marked runsAlone, followed by the same
// deletion steps. The clock and the tick counters stay where they are.
void LotSimulation::runMarkedObjects() {
    const std::int16_t last = world.maxId;
    for (std::int32_t i = 1; i <= last; ++i) {
        const auto id = static_cast<std::int16_t>(i);
        const SimObject* object = world.object(id);
        if (!object || !object->runsAlone) continue;
        fullTurn(id);
    }
    world.removeDeletedContents(vm.simResetHandler);
    releaseDeletedReferences();
    deleteRemovedObjects();
}

void LotSimulation::fullTurn(std::int16_t id) {
    // Aid objects of a Sim's blocked routes that are gone or no longer needed go before its
    // turn; all of them once the Sim itself was removed in it.
    if (SimObject* object = world.object(id); object && !object->routeAids.empty())
        pruneRouteAids(world, *object, false);
    objectTurn(id);
    // Runs even when the thread is asleep or has no frames, so timers count down independently of
    // the object's thread.
    runTimers(id);
    if (SimObject* object = world.objectIncludingRemoved(id); object && object->removed && !object->routeAids.empty())
        pruneRouteAids(world, *object, true);
}

void LotSimulation::objectTurn(std::int16_t id) {
    SimObject* object = world.object(id);
    if (!object) return;
    // Another object ran a tree on this one and it failed. The failure is handled here, in the
    // object's own turn, where its thread can be reset without pulling frames from under a running
    // tree.
    if (object->failureFromOther) {
        RunResult failure;
        failure.kind = RunKind::error;
        failure.message = "a tree run on it from another object failed";
        failure.detail = *object->failureFromOther;
        reportRunResult(failure, id);
        object->failureFromOther.reset();
        RunResult forPlayer;
        forPlayer.kind = RunKind::error;
        forPlayer.message = failure.detail;
        const bool skip = object->skipReport != 0;
        object->skipReport = 0;
        // The object is reset if the report was to be skipped or couldn't be queued. Without a
        // definition only its frames and held ids are dropped, and the empty thread then ends the
        // turn just below.
        if (skip || !queueErrorReport(*object, forPlayer)) {
            if (const auto* definition = definitionOf(*object)) {
                reinitialiseObject(*object, *definition);
                return;
            }
            world.releaseFrameObjects(object->thread.frames);
            object->thread.frames.clear();
            object->heldIds.clear();
        } else {
            return;
        }
    }
    if (object->thread.frames.empty()) return;
    object->nearbyStale = 1;
    // With sleepTicks at 3, two turns only count down and update the person; the third reaches 0
    // and runs the thread in that same turn.
    if (object->thread.sleepTicks > 0) {
        --object->thread.sleepTicks;
        if (object->thread.sleepTicks > 0) {
            personUpdate.update(*object, static_cast<std::int64_t>(tickCount));
            return;
        }
    }
    const RunResult result = vm.runObjectThread(*object);
    if (result.kind != RunKind::sleeping) reportRunResult(result, id);
    // The tree may have deleted the object, so the old pointer must not be used again. The same
    // holds after the person update.
    object = world.object(id);
    if (!object) return;
    const auto kind = static_cast<int>(result.kind);
    // Depends on the numeric order of RunKind: the kinds numbered 0 and 1 get no person update, so
    // reordering the enum would change who is updated.
    if (kind >= 2) personUpdate.update(*object, static_cast<std::int64_t>(tickCount));
    object = world.object(id);
    if (!object) return;
    const auto* definition = definitionOf(*object);
    if (!definition) return;
    switch (result.kind) {
    case RunKind::unsupported:
    // A depth limit or missing code leaves the thread without frames and nothing would start
    // it again for the rest of the visit: it restarts like an unsupported primitive.
    case RunKind::depthLimit:
    case RunKind::missingCode: reinitialiseObject(*object, *definition); break;
    case RunKind::error:
    case RunKind::stepLimit:
        // With a report queued the object is left as it is until the player answers; otherwise it
        // is reset at once.
        if (!queueErrorReport(*object, result)) reinitialiseObject(*object, *definition);
        break;
    default: break;
    }
}

void LotSimulation::runTimers(std::int16_t id) {
    SimObject* object = world.object(id);
    if (!object || object->timers.empty()) return;
    const auto* definition = definitionOf(*object);
    // The ids are copied because a timer's tree can add or drop timers while the list is being
    // walked. A timer added now isn't in the copy, so it first counts down on the next turn.
    std::vector<std::uint16_t> ids;
    ids.reserve(object->timers.size());
    for (const auto& timer : object->timers) ids.push_back(timer.id);
    const auto find = [](SimObject& o, std::uint16_t timerId) {
        return std::find_if(o.timers.begin(), o.timers.end(),
                            [timerId](const ObjectTimer& t) { return t.id == timerId; });
    };
    for (const auto timerId : ids) {
        auto it = find(*object, timerId);
        if (it == object->timers.end()) continue;
        // Counts down and fires on reaching 0: a timer with 2 remaining passes this turn and fires
        // in the next.
        if (--it->remaining >= 1) continue;
        // Copied before the run, as the tree may change the timer list and leave the iterator
        // invalid.
        const ObjectTimer entry = *it;
        bool returnedTrue = false;
        if (definition) {
            const auto result =
                vm.runTreeWithTemps(*object, definition->group, entry.tree, entry.setter, entry.parameters, false);
            reportRunResult(result, id);
            returnedTrue = result.kind == RunKind::returnedTrue;
        }
        object = world.object(id);
        if (!object) return;
        it = find(*object, timerId);
        if (it == object->timers.end()) continue;
        // A repeating timer goes on only as long as its tree returns true. One that returns false,
        // fails, or belongs to an object without a definition is erased, as is a timer that
        // doesn't repeat.
        if (it->repeat && returnedTrue) {
            it->remaining = it->interval;
        } else {
            object->timers.erase(it);
        }
    }
}

void LotSimulation::releaseDeletedReferences() {
    const auto deletable = world.deletableObjects();
    if (deletable.empty()) return;
    // Collected as ids before anything is reset, because a reset can run trees that change
    // world.objects.
    std::vector<std::int16_t> sims;
    for (const auto& [id, object] : world.objects)
        if (!object->removed && object->isPerson()) sims.push_back(id);
    for (const auto a : deletable) {
        for (const auto s : sims) {
            SimObject* sim = world.object(s);
            if (!sim || s == a) continue;
            // A Sim that held on to the object is reset, so that it doesn't carry on with
            // something that is about to vanish.
            if (sim->forgetObject(a) && vm.simResetHandler) vm.simResetHandler(*sim);
        }
    }
}

// Runs one function tree of an object already marked removed and tells whether it ran, whatever
// the result was. Held-back objects, types with a nonzero word 10 and entries without a usable
// tree give false.
bool LotSimulation::runCleanupFunction(std::int16_t id, std::uint16_t entry) {
    SimObject* object = world.objectIncludingRemoved(id);
    if (!object || !object->removed || object->heldBack) return false;
    if (object->type.words.size() > 10 && object->type.words[10] != 0) return false;
    const auto* definition = definitionOf(*object);
    if (!definition) return false;
    const auto* functions = codeSource.objectFunctions(*definition);
    if (!functions || entry >= functions->size() || (*functions)[entry].actionTree == 0) return false;
    const auto tree = (*functions)[entry].actionTree;
    if (!vm.hasTree(definition->group, tree)) return false;
    // The mark is lifted for the run, so that the tree works on the object as a live one, and is
    // set again afterwards if the object still exists. Without setting it again the object would
    // escape deletion.
    object->removed = 0;
    const auto result = vm.runTree(object, definition->group, tree, {});
    reportRunResult(result, id);
    if (SimObject* again = world.objectIncludingRemoved(id)) again->removed = 1;
    return true;
}

void LotSimulation::deleteRemovedObjects() {
    for (const auto id : world.deletableObjects()) {
        runCleanupFunction(id, 9);
        runCleanupFunction(id, 10);
        SimObject* object = world.objectIncludingRemoved(id);
        if (object && object->removed && !object->heldBack &&
            !(object->type.words.size() > 10 && object->type.words[10] != 0)) {
            // Both uses are cleared before the last cleanup, so they no longer count while entry 3
            // runs. If there is no entry 3 to run, entries 9 and 10 get a second chance with the
            // cleared values.
            object->objectData[od::inUse] = 0;
            object->objectData[od::frameUses] = 0;
            if (!runCleanupFunction(id, 3)) {
                runCleanupFunction(id, 9);
                runCleanupFunction(id, 10);
            }
        }
    }
    // The list is asked for again, as the cleanup trees may have changed which objects can go. The
    // load records must be dropped before collectRemoved, or a new object given the same id could
    // be taken for the loaded one.
    for (const auto id : world.deletableObjects()) {
        loadModelNames.erase(id);
        loadGuids.erase(id);
        savedBones.erase(id);
    }
    world.collectRemoved();
}

// For live objects only. A missing definition, entry or tree is silently passed over, so callers
// can ask for an entry without checking that the type has it.
void LotSimulation::runObjectFunction(std::int16_t id, std::uint16_t entry) {
    SimObject* object = world.object(id);
    if (!object) return;
    const auto* definition = definitionOf(*object);
    if (!definition) return;
    const auto* functions = codeSource.objectFunctions(*definition);
    if (!functions || entry >= functions->size()) return;
    const auto tree = (*functions)[entry].actionTree;
    if (tree == 0 || !vm.hasTree(definition->group, tree)) return;
    reportRunResult(vm.runTree(object, definition->group, tree, {}), id);
}

// Entry 0 comes first, then the definition's flags, then entry 43. The object is looked up again
// in between because entry 0 may have removed it.
void LotSimulation::finishObjectStart(std::int16_t id) {
    runObjectFunction(id, 0);
    if (SimObject* object = world.object(id))
        if (const auto* definition = definitionOf(*object)) takeDefinitionFlags(*object, *definition);
    runObjectFunction(id, 43);
}

void LotSimulation::startObjects() {
    const std::set<std::int16_t> retyped(loaded.retyped.begin(), loaded.retyped.end());
    // Only objects present at this point are started here; those that the start trees create are
    // not in the list.
    std::vector<std::int16_t> ids;
    for (const auto& [id, object] : world.objects) {
        if (id < 1 || object->removed) continue;
        ids.push_back(id);
        if (object->isPerson() && object->personMode == 0) object->personMode = 1;
    }
    std::vector<std::int16_t> waiting;
    for (const auto id : ids) {
        runObjectFunction(id, 2);
        SimObject* object = world.object(id);
        // Entry 2 has run for all objects still present; only those whose type changed since the
        // save go on to be set up afresh.
        if (!object || !retyped.contains(id)) continue;
        const auto* definition = definitionOf(*object);
        if (!definition) continue;
        if (object->isPerson()) {
            reinitialiseSim(*object, *definition);
            runObjectFunction(id, 43);
        } else {
            initFromDefinition(*object, *definition, codeSource);
            ++initCount;
            if (isMultiTile(definition->type)) {
                // Tiles of a larger object wait until every retyped object has its initial data,
                // so that the start tree of one tile doesn't meet a neighbour that isn't set up
                // yet.
                waiting.push_back(id);
            } else {
                finishObjectStart(id);
            }
        }
    }
    for (const auto id : waiting) finishObjectStart(id);
    deleteRemovedObjects();
}

// Sets an object back to a starting state in one of three ways: a person goes through
// reinitialiseSim, a type with a tree at entry 3 runs that and gets a fresh thread, and the rest
// are set up from the definition and run entry 0.
void LotSimulation::reinitialiseObject(SimObject& object, const Definition& definition) {
    // Must come before the clear, since the frames themselves tell which objects to release.
    world.releaseFrameObjects(object.thread.frames);
    object.thread.frames.clear();
    object.heldIds.clear();
    if (isPersonDefinition(definition)) {
        reinitialiseSim(object, definition);
        return;
    }
    ++initCount;
    // Kept because the trees below may delete the object, after which the reference can't be used
    // even to read its id.
    const auto id = object.id;
    const auto* functions = codeSource.objectFunctions(definition);
    const auto treeOf = [&](std::size_t entry) -> std::uint16_t {
        return functions && entry < functions->size() ? (*functions)[entry].actionTree : std::uint16_t{0};
    };
    if (const auto tree = treeOf(3); tree != 0) {
        reportRunResult(vm.runTree(&object, definition.group, tree, {}), id);
        if (SimObject* again = world.object(id)) resetThread(*again, definition, codeSource);
        return;
    }
    initFromDefinition(object, definition, codeSource);
    if (const auto tree = treeOf(0); tree != 0) reportRunResult(vm.runTree(&object, definition.group, tree, {}), id);
    if (SimObject* again = world.object(id)) takeDefinitionFlags(*again, definition);
}

void LotSimulation::reinitialiseSim(SimObject& sim, const Definition& definition) {
    // Done while the running interaction is still there, before resetObject can clear it.
    if (sim.running) world.unlinkInteractions(*sim.running, &sim, {});
    // The reset is handed the machine's own random state, so numbers it draws belong to the
    // simulation's one sequence and show up in the digest.
    resetObject(world, sim, definition, codeSource, &vm.randomState);
    ++initCount;
    const auto* functions = codeSource.objectFunctions(definition);
    if (functions && functions->size() > 3 && (*functions)[3].actionTree != 0)
        reportRunResult(vm.runTree(&sim, definition.group, (*functions)[3].actionTree, {}), sim.id);
}

} // namespace ts2::sim
