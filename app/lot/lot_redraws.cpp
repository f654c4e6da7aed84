// The lot's walls and floors shown again after a build edit: drawn into the tools' scratch
// builders, merged into the lot's scene and uploaded as far as they changed.

#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/shown_lot.hpp"
#include "app/lot/wall_scene.hpp"

#include "diagnostics/timing.hpp"
#include "render/renderer.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_scene.hpp"
#include "sim/floor_support.hpp"
#include "sim/lot_simulation.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace app {

namespace {

constexpr std::int32_t kFirstTemporaryObject = 0x8000;

// What the build tools ask of a scene instance's object: none or one on the lot is placed (true),
// one the world keeps as removed may come back on undo (false), anything else is gone (none).
// Without lot life the lot's objects are all as read, so placed.
std::optional<bool> objectStateOf(const ts2::scene::Scene& scene, const LotLife* life, std::uint64_t index) {
    if (index >= scene.instances.size()) return std::nullopt;
    const std::int32_t id = scene.instances[static_cast<std::size_t>(index)].objectId;
    if (id == 0 || life == nullptr) return true;
    if (id < 0 || id >= kFirstTemporaryObject) return std::nullopt;
    const auto& world = life->simulation().world;
    if (static_cast<std::size_t>(id) >= world.slots.size()) return std::nullopt;
    if (world.object(static_cast<std::int16_t>(id)) != nullptr) return true;
    if (world.objectIncludingRemoved(static_cast<std::int16_t>(id)) != nullptr) return false;
    return std::nullopt;
}

// The same as the wall merges take it.
PlacementTest placementTest(const ts2::scene::Scene& scene, const LotLife* life) {
    return [&scene, life](std::uint64_t index) {
        const auto state = objectStateOf(scene, life, index);
        return !state ? Placement::unknown : *state ? Placement::yes : Placement::no;
    };
}

// A tools' builder ready for a redraw: made on first use; its scene keeps the materials and
// textures drawn before (so that names stay shared) but none of the meshes, instances or walls.
ts2::scene::SceneBuilder& scratchBuilder(std::unique_ptr<ts2::scene::SceneBuilder>& builder,
                                         ts2::scene::Assets& assets) {
    if (!builder) builder = std::make_unique<ts2::scene::SceneBuilder>(assets);
    auto& scene = builder->scene;
    scene.meshes.clear();
    scene.instances.clear();
    scene.wallRecords.clear();
    scene.walls.reset();
    scene.lotLightMaps.reset();
    builder->meshCache.clear();
    return *builder;
}

} // namespace

std::optional<bool> ShownLot::instanceObjectState(std::size_t instance) const {
    return objectStateOf(game.scene, lotLife.get(), instance);
}

void ShownLot::redrawLotWalls() {
    const ts2::timing::Scope scope("walls: draw again");
    ts2::scene::Scene& scene = game.scene;
    if (!lot || !scene.walls || !scene.lotLightMaps || !game.assets.valid()) return;
    const std::shared_ptr<ts2::scene::Assets> assets = game.assets.get();
    if (!assets) return;
    const PlacementTest placed = placementTest(scene, lotLife.get());
    ts2::scene::SceneBuilder& builder = scratchBuilder(buildTools.wallBuilder, *assets);
    SceneChanges changes;
    // The highlighted rail is about to be replaced: it is forgotten, not unmarked.
    highlightedInstance.reset();
    {
        const ts2::timing::Scope build("walls: build again");
        releaseWallCuts(scene, placed);
        ts2::scene::LotWalls previous = *scene.walls;
        previous.keptCutWalls = returningWallCuts(previous, placed);
        ts2::scene::lotscene::drawWalls(builder, *lot, previous, *scene.lotLightMaps, nullptr);
    }
    {
        const ts2::timing::Scope put("walls: put in the scene");
        changes = putWallsInScene(scene, builder.scene, builder.textureNames(), lotImages, placed, &freeWallMeshes);
    }
    {
        const ts2::timing::Scope upload("walls: upload");
        uploadSceneChanges(game.renderer, picker, scene, std::move(changes));
    }
    shownInstances = instanceVisibility();
    game.renderer.setShownInstances(std::vector<std::uint8_t>(shownInstances));
}

void ShownLot::redrawFloors(const std::set<std::int32_t>& levels) {
    const ts2::timing::Scope scope("floors: draw again");
    ts2::scene::Scene& scene = game.scene;
    if (!lot || !scene.lotLightMaps || !game.assets.valid()) return;
    const std::shared_ptr<ts2::scene::Assets> assets = game.assets.get();
    if (!assets) return;
    ts2::scene::SceneBuilder& builder = scratchBuilder(buildTools.floorBuilder, *assets);
    {
        // The tiles that carry floors, as far as the lot tells.
        const ts2::sim::FloorSupport support(*lot, {}, {});
        builder.setSupportTest([&support](int level, int x, int y) { return support.isSupported(level, y, x); });
        ts2::scene::lotscene::redrawFloors(builder, *lot, *scene.lotLightMaps, levels);
        builder.setSupportTest({});
    }
    // The real houses shown round the lot have floor layers of their own: they are held out of
    // the merge by its exclusion mark, given back as it was afterwards.
    std::vector<std::pair<std::size_t, std::uint8_t>> heldOut;
    for (const RealHouse& house : realHouses)
        for (std::uint64_t i = house.firstInstance; i < house.firstInstance + house.instanceCount; ++i)
            if (i < scene.instances.size()) {
                auto& instance = scene.instances[static_cast<std::size_t>(i)];
                heldOut.emplace_back(static_cast<std::size_t>(i), instance.excluded);
                instance.excluded = 1;
            }
    SceneChanges changes = putFloorsInScene(scene, builder.scene, builder.textureNames(), lotImages, levels);
    for (const auto& [index, mark] : heldOut) scene.instances[index].excluded = mark;
    uploadSceneChanges(game.renderer, picker, scene, std::move(changes));
    shownInstances = instanceVisibility();
    game.renderer.setShownInstances(std::vector<std::uint8_t>(shownInstances));
}

void ShownLot::redrawTerrain() {
    const ts2::timing::Scope scope("terrain: draw again");
    if (!lot) return;
    ts2::scene::Scene& scene = game.scene;
    const std::vector<std::int32_t> moved = ts2::scene::refreshLotGround(scene, *lot);
    std::vector<std::size_t> meshes;
    for (const std::int32_t mesh : moved)
        if (mesh >= 0 && static_cast<std::size_t>(mesh) < scene.meshes.size())
            meshes.push_back(static_cast<std::size_t>(mesh));
    if (!meshes.empty()) game.renderer.updateMeshes(scene, meshes);
}

void ShownLot::redrawAllFloors() {
    buildTools.floorSupports.draw.reset();
    buildTools.floorSupports.hand.reset();
    redrawFloors({});
}

} // namespace app
