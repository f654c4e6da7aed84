#pragma once
// The lot's answers to the behaviour machine, the route code and the World's move code about
// bones, standing spots and placement: the six World callbacks, the per-object intersection
// answers, the lazily built route world and the placement checks of the build and buy hand.
// The lot simulation owns one and keeps the grids it points at alive.

#include "content/lot.hpp"
#include "content/resource_index.hpp"
#include "formats/cobject.hpp"
#include "sim/route/leaf_adjacency.hpp"
#include "sim/route/placement_grids.hpp"
#include "sim/route/route_hooks.hpp"
#include "sim/route/route_model.hpp"
#include "sim/route/route_world.hpp"
#include "sim/route/wall_edge_grid.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_types.hpp"
#include "sim/world.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ts2::sim {

class Vm;

class LotRouteHooks {
public:
    using Definition = CodeSource::Definition;
    using Intersections = std::function<std::optional<float>(std::uint32_t other)>;

    // Why an object may not stand at a spot, with the point that caused it.
    struct PlaceRefusal {
        std::int16_t code = 0;
        float x = 0;
        float y = 0;
        int level = 0;
        friend bool operator==(const PlaceRefusal&, const PlaceRefusal&) = default;
    };
    struct FenceKind {
        float height = 0;
        std::uint8_t flag = 0;
    };

    LotRouteHooks(World& world, CodeSource& code, Vm* vm);
    LotRouteHooks(const LotRouteHooks&) = delete;
    LotRouteHooks& operator=(const LotRouteHooks&) = delete;

    // What the lot simulation hands over (all optional).
    std::optional<RouteSources> routeSources;
    std::optional<RouteWorld> routeWorldStore;
    std::map<std::int32_t, LeafAdjacency> staleRegions; // route level -> cached leaf regions
    // Own storage, used unless the owner points the members below at its own records.
    std::unique_ptr<content::Lot> ownLot;
    std::map<std::int16_t, std::string> ownModelNames;
    std::map<std::int16_t, std::uint32_t> ownGuids;
    std::map<std::int16_t, std::vector<cobject::PosedJoint>> ownBones;
    std::array<std::int32_t, 2> ownDraws{1, 0};
    // The lot kept from taking the shape until the route world is built (then released); the
    // model names, GUIDs and saved bones recorded at load; the planner's noise state and the
    // count of slot requests.
    std::unique_ptr<content::Lot>* routeLot = &ownLot;
    const std::map<std::int16_t, std::string>* loadModelNames = &ownModelNames;
    const std::map<std::int16_t, std::uint32_t>* loadGuids = &ownGuids;
    const std::map<std::int16_t, std::vector<cobject::PosedJoint>>* savedBones = &ownBones;
    std::array<std::int32_t, 2>* routeDraws = &ownDraws;
    const PlacementGrids* placementGrids = nullptr;
    const WallEdgeGrid* wallEdges = nullptr;
    std::optional<std::uint8_t> lotEdge;
    std::function<bool(const std::string& modelName)> headroomExempt;
    std::function<std::optional<FenceKind>(std::uint32_t fenceGuid)> fenceKind;
    // The object's model name ("_cres" name); empty without one.
    std::function<std::string(const SimObject&)> modelOf;
    // Whether a lot area refuses the point (y, x, level index).
    std::function<bool(float y, float x, int level)> lotAreaRefuses;
    // The lot simulation's run of an object function entry and its run-error report.
    std::function<void(std::int16_t id, std::uint16_t entry)> runObjectFunction;
    std::function<void(const RunResult& result, std::int16_t id)> reportRun;
    // The packed room pair of an object group when it changed (first room in the low half).
    std::function<std::optional<std::uint32_t>(const SimObject& object)> objectRoom;
    content::ResourceIndex* index = nullptr;

    // Stores the sources and fills the World's six callbacks.
    void setRouteSources(RouteSources sources);
    std::optional<ModelBone> boneOf(std::int16_t id, const std::string& bone);
    bool mayStand(const SimObject& object, float x, float y, int level, std::int16_t facing);
    std::int16_t stepBlocker(const SimObject& sim, float x, float y, int level);
    Intersections intersectionsFor(const SimObject& object);
    RouteWorld* routeWorld();

    // Placement checks.
    std::optional<PlaceRefusal> checkPlacement(const SimObject& object, float x, float y, int level,
                                               std::int16_t facing, bool wallsOnly);
    std::optional<PlaceRefusal> oneTileRefusal(const SimObject& object, const Definition& definition, float x, float y,
                                               int level, std::int16_t facing, bool wallsOnly);
    std::optional<std::int16_t> objectCollision(const SimObject& object, const Definition& definition, float x, float y,
                                                int level, std::int16_t facing);
    std::optional<std::int16_t> sameTileConflict(const SimObject& object, const SimObject& other, float x, float y,
                                                 std::int16_t facing);
    std::optional<std::pair<float, float>> wallCrossing(const SimObject& object, const Definition& definition, float x,
                                                        float y, int level, std::int16_t facing, bool wallsOnly);
    std::optional<std::int16_t> personBlocker(const SimObject& sim, float x, float y, int level,
                                              const Intersections& intersections);
    bool spotBlocked(const SimObject& object, float x, float y, int level, std::int16_t facing);
    const RouteModel* routeModelOf(const SimObject& object);
    bool intersectionAllowed(const SimObject& object, const SimObject& other);

    // Routing to slots and placement spots.
    SlotRoute routeToSlot(const SimObject& sim, const SimObject& object, const slot::Entry& slot,
                          const std::vector<std::optional<ModelBone>>& bones);
    std::vector<std::pair<float, float>> placementSpots(const SimObject& placed, const SimObject& object,
                                                        const slot::Entry& slot,
                                                        std::span<const std::optional<ModelBone>> bones);
    void refreshSimObstacles(const SimObject& sim, std::int16_t targetId);
    // Slot placement and object functions.
    void objectPlaced(std::int16_t id);
    bool mayPlaceInSlot(std::int16_t objectId, std::int16_t containerId, std::int16_t slotIndex);
    std::optional<std::array<std::int16_t, 3>> slotRedirection(std::int16_t id, std::int16_t a, std::int16_t b,
                                                               std::int16_t c);
    std::vector<std::array<float, 4>> footprintOf(const SimObject& object);
    std::vector<std::byte> objectImage(std::int16_t id, std::uint32_t instance);

    // Whether a Sim is refused passage through the first passage object listed, and its cost factor.
    std::pair<bool, float> portalCheck(SimObject& sim, std::span<const std::int16_t> ids);

private:
    World& world_;
    CodeSource& code_;
    Vm* vm_;
    std::string modelName(const SimObject& object) const;
    const SimObject& footprintSource(const SimObject& object) const;
    std::int32_t nextSlotSeed();
    void report(const RunResult& result, std::int16_t id);
    LeafAdjacency& leafRegions(std::int32_t routeLevel, const RouteGrid& grid);
};

} // namespace ts2::sim
