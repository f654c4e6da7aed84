#pragma once
// The simulation of one lot: its resource index and behaviour code, the World with every
// object and Sim, the behaviour machine, the catalogs it needs, and the per-lot bookkeeping
// of errors and logs. Built once from an install and a lot package of a save folder, then
// ticked on the main thread.

#include "content/build_scripts.hpp"
#include "content/genetics_catalog.hpp"
#include "content/install_products.hpp"
#include "content/lot.hpp"
#include "content/neighborhood.hpp"
#include "content/recolour_catalog.hpp"
#include "content/resource_index.hpp"
#include "sim/autonomy/person_update.hpp"
#include "sim/route/lot_areas.hpp"
#include "sim/route/lot_route_hooks.hpp" // route hooks
#include "sim/route/placement_grids.hpp"
#include "sim/route/wall_edge_grid.hpp"
#include "sim/save/saved_lot.hpp"
#include "sim/vm/index_code_source.hpp"
#include "sim/vm/vm.hpp"
#include "sim/world.hpp"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace ts2::sim {

class LotSimulation {
public:
    struct ErrorStat {
        std::uint64_t count = 0;
        RunResult first;
        std::int16_t objectId = 0;
        std::uint64_t tick = 0;
    };
    struct ErrorReport {
        std::int16_t objectId = 0;
        std::uint64_t tick = 0;
        std::string text;
        RunResult result;
    };
    struct FenceKind {
        float height = 0;
        std::uint8_t flag = 0;
    };
    using Definition = CodeSource::Definition;
    static constexpr std::size_t kMaxErrorReports = 16;
    static constexpr std::size_t kMaxLoggedErrors = 32;
    static constexpr std::uint64_t kMaxLoggedStarts = 5000;

    // Reads the lot from its package itself, when it gets to it; otherwise as below.
    LotSimulation(const std::filesystem::path& install, const std::filesystem::path& lotPackage,
                  std::function<void(const StepInfo&)> step, std::optional<std::uint32_t> seed,
                  std::optional<std::int16_t> global43, const std::function<void(LotSimulation&)>& ready);
    // Over the lot as read from `lotPackage` by someone else, perhaps still being read: the
    // resource index builds meanwhile and the lot is waited for when it is needed. The package is
    // not opened again; its path still finds the neighborhood, its Sims and the lot's number.
    LotSimulation(const std::filesystem::path& install, const std::filesystem::path& lotPackage,
                  std::shared_future<std::shared_ptr<const content::Lot>> lot,
                  std::function<void(const StepInfo&)> step, std::optional<std::uint32_t> seed,
                  std::optional<std::int16_t> global43, const std::function<void(LotSimulation&)>& ready);
    LotSimulation(const LotSimulation&) = delete;
    LotSimulation& operator=(const LotSimulation&) = delete;
    ~LotSimulation();

    content::ResourceIndex index;
    content::RecolourCatalog recolours;
    std::map<std::uint32_t, std::filesystem::path> characterFiles;
    IndexCodeSource codeSource;
    std::unordered_set<std::int16_t> madeAtStart;
    World world;
    Vm vm;
    std::uint32_t productFlags = 0;
    PersonUpdate personUpdate;
    LoadedObjects loaded;
    std::uint64_t tickCount = 0;
    std::map<std::string, ErrorStat> errorStats;
    std::uint64_t initCount = 0;
    std::deque<ErrorReport> errorReports;
    std::vector<std::int16_t> householdIds;
    std::vector<std::int16_t> householdCache;
    std::unique_ptr<content::Lot> routeLot;
    std::function<float(int level, float x, float y)> heightSource;
    std::function<bool(const std::string& modelName)> headroomExempt;
    std::function<std::optional<FenceKind>(std::uint32_t fenceGuid)> fenceKind;
    // Set by the game as the lot comes to life: the game-options word its options panel shows
    // (0 off), the interface's text lists (group, list) in the first language, and whether the
    // install has a readable model of a name.
    std::uint16_t gameOptionWord = 0;
    std::function<std::vector<std::string>(std::uint32_t group, std::uint32_t list)> interfaceTextList;
    std::function<bool(const std::string& modelName)> modelExists;
    std::vector<content::InstallProduct> products;
    content::BuildCatalog buildCatalog;
    // The lot's grids as placement and wall adjacency read them; replaced whenever the shape is taken.
    std::optional<PlacementGrids> placementGrids;
    std::optional<WallEdgeGrid> wallEdges;
    std::optional<LotAreas> lotAreas;
    std::map<std::int16_t, std::string> loadModelNames;
    std::map<std::int16_t, std::uint32_t> loadGuids;
    std::map<std::int16_t, std::vector<cobject::PosedJoint>> savedBones;
    std::array<std::int32_t, 2> routeDraws{1, 0};
    std::map<std::int16_t, std::pair<std::int16_t, std::int16_t>> lastStarts;
    std::uint64_t startsLogged = 0;
    // Route hooks: the World's routing callbacks, placement checks and object functions. To be
    // wired at construction and shape intake (see LotRouteHooks): routeLot, model names, grids.
    LotRouteHooks routeHooks{world, codeSource, &vm};
    void connectRouteHooks(); // route hooks
    // Lot life hands over the route sources of the install's models once it has them.
    void setRouteSources(RouteSources sources) { routeHooks.setRouteSources(std::move(sources)); }

    // The tick and its parts.
    void tick();
    void runMarkedObjects();
    // One object's part of a tick: route aids pruned around its turn and its timers.
    void fullTurn(std::int16_t id);
    void objectTurn(std::int16_t id);
    void runTimers(std::int16_t id);
    void releaseDeletedReferences();
    void deleteRemovedObjects();
    void startObjects();
    void reinitialiseObject(SimObject& object, const Definition& definition);
    void reinitialiseSim(SimObject& sim, const Definition& definition);
    bool runCleanupFunction(std::int16_t id, std::uint16_t entry);
    void finishObjectStart(std::int16_t id);
    void runObjectFunction(std::int16_t id, std::uint16_t entry);
    // Lot life's entry points for animation events and look states.
    void tellAnimationEvents(double time);
    void tellLookStates(std::int16_t id, std::span<const LookController::Change> changes);

    // Run errors, error reports and the log of interaction starts.
    void reportRunResult(const RunResult& result, std::int16_t objectId);
    bool queueErrorReport(const SimObject& object, const RunResult& result);
    void answerErrorReport(int choice);
    void logInteractionStart(const SimObject& sim, const QueuedInteraction& interaction);

    // The lot's shape.
    void takeLotShape(const content::Lot& lot);
    void retakeLotShape(const content::Lot& lot);
    float groundHeight(int level, float x, float y) const;

    // Character files of the lot's Sims and the household that lives on the lot.
    void collectCharacterFiles();
    void findHouseholdSims(const content::LoadedNeighborhood& neighborhood, const std::filesystem::path& lotPackage);
    std::optional<std::filesystem::path> characterFileOf(std::int16_t id) const;
    void setCharacterFileOf(std::int16_t id, const std::filesystem::path& file);
    std::optional<std::uint32_t> neighborGroup(std::int16_t id);
    const std::vector<std::int16_t>& householdSims();

    // Look-ups of a finished simulation.
    const Definition* definitionOf(const SimObject& object);
    std::string modelOf(const SimObject& object);
    bool isAsLoaded(const SimObject& object) const;
    void stampObjects(std::span<const std::int16_t> ids);
    // The digest of the simulation's state (see stateDigest).
    std::uint64_t digest() const;

private:
    std::shared_future<content::GeneticsCatalog> genetics_;
    std::vector<std::int16_t> turnIds_; // reused by every tick
    std::vector<std::int16_t> householdWork_;
    std::optional<std::uint32_t> neighborGuid(std::int16_t id) const;
    std::int16_t liveSimOf(std::uint32_t guid) const;
};

// Which of the index's packages the code source reads object definitions from.
std::function<bool(std::int64_t packageNumber)> definitionPackages(const content::ResourceIndex& index,
                                                                   const std::filesystem::path& install);
std::int32_t freshSeed();

} // namespace ts2::sim
