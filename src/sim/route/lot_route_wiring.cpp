// Points the lot simulation's route hooks at its own records and answers, so that the hooks see
// the load-time names, GUIDs and bones, the kept lot and the draw counter that the rest of the
// simulation keeps. Called after each intake of the lot's shape, which replaces the grids.

#include "sim/lot_simulation.hpp"
#include "sim/room_reach.hpp"

namespace ts2::sim {

void LotSimulation::connectRouteHooks() {
    auto& hooks = routeHooks;
    hooks.routeLot = &routeLot;
    hooks.loadModelNames = &loadModelNames;
    hooks.loadGuids = &loadGuids;
    hooks.savedBones = &savedBones;
    hooks.routeDraws = &routeDraws;
    hooks.index = &index;
    hooks.placementGrids = placementGrids ? &*placementGrids : nullptr;
    hooks.wallEdges = wallEdges ? &*wallEdges : nullptr;
    hooks.modelOf = [this](const SimObject& object) { return modelOf(object); };
    hooks.headroomExempt = [this](const std::string& name) { return headroomExempt && headroomExempt(name); };
    hooks.fenceKind = [this](std::uint32_t guid) -> std::optional<LotRouteHooks::FenceKind> {
        if (!fenceKind) return std::nullopt;
        const auto kind = fenceKind(guid);
        if (!kind) return std::nullopt;
        return LotRouteHooks::FenceKind{kind->height, kind->flag};
    };
    hooks.runObjectFunction = [this](std::int16_t id, std::uint16_t entry) { runObjectFunction(id, entry); };
    hooks.reportRun = [this](const RunResult& result, std::int16_t id) { reportRunResult(result, id); };
    // The group's new room pair, packed as the hooks take it: first room low, second high.
    hooks.objectRoom = [this](const SimObject& object) -> std::optional<std::uint32_t> {
        const auto rooms = ts2::sim::objectRoom(world, codeSource, object);
        if (!rooms) return std::nullopt;
        return std::uint32_t(std::uint16_t((*rooms)[0])) | std::uint32_t(std::uint16_t((*rooms)[1])) << 16;
    };
}

} // namespace ts2::sim
