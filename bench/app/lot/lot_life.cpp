// Lot life's frame without ticks (paused) over the small install's lot: Sims and idle objects,
// then objects moving every frame, with the heap allocations a frame makes; and the merge of a
// background-built look into the lot's scene.

#include "app/lot/lot_life.hpp"

#include "diagnostics/log.hpp"
#include "scene/assets.hpp"
#include "scene/scene.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/object_defaults.hpp"
#include "sim/small_install.hpp"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> allocations{0};
}

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr std::int32_t kOne = 65536;
constexpr double kFrameMs = 1000.0 / 60.0;

struct Lot {
    ts2::test::SmallInstall install;
    ts2::scene::Assets assets{install.install};
    std::unique_ptr<app::LotLife> life;
    ts2::scene::Scene scene;
    std::vector<std::int16_t> objects;

    Lot(int sims, int objectCount) {
        auto loaded = app::loadSimulation(install.install, install.lot, 1u, std::int16_t{5});
        auto& s = *loaded.simulation;
        for (int i = 0; i < sims; ++i) add(s, ts2::test::kSimGuid, i);
        for (int i = 0; i < objectCount; ++i) objects.push_back(add(s, ts2::test::kLampGuid, i));
        life = std::make_unique<app::LotLife>(std::move(loaded), assets, nullptr);
        life->setPaused(true);
        scene.floorHeight = [](int level, float, float) { return 3.0f * static_cast<float>(level - 1); };
        for (const std::int16_t id : objects) {
            ts2::scene::Instance instance;
            instance.objectId = id;
            instance.kind = ts2::scene::instance_kind::object;
            scene.instances.push_back(instance);
            ts2::scene::PlacedObject placed;
            placed.id = id;
            placed.instance = scene.instances.size() - 1;
            scene.placedObjects.push_back(placed);
        }
        // The first frames draw, place and warn once; the measured ones are steady.
        for (int i = 0; i < 3; ++i) life->update(kFrameMs, scene);
    }
    static std::int16_t add(ts2::sim::LotSimulation& s, std::uint32_t guid, int index) {
        const auto* definition = s.codeSource.definition(guid);
        ts2::sim::SimObject& object = *s.world.newObject(definition->group, definition->type, 0);
        ts2::sim::initFromDefinition(object, *definition, s.codeSource);
        object.x = (index % 60) * kOne + kOne / 2;
        object.y = (index / 60 % 60) * kOne + kOne / 2;
        object.level = 1;
        return object.id;
    }
};

void frames(benchmark::State& state, int sims, int objectCount, int moving) {
    Lot lot(sims, objectCount);
    auto& world = lot.life->simulation().world;
    std::uint64_t frame = 0;
    const std::uint64_t before = allocations.load();
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < moving; ++i) {
            auto* object = world.object(lot.objects[static_cast<std::size_t>(i)]);
            object->x += (frame % 2 == 0 ? 1 : -1) * kOne / 8;
        }
        lot.life->update(kFrameMs, lot.scene);
        benchmark::DoNotOptimize(lot.life->movedInstances.data());
    }
    state.counters["allocations/frame"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(std::max<std::uint64_t>(frame, 1));
}

void BM_UpdateIdle(benchmark::State& state) { frames(state, 8, static_cast<int>(state.range(0)), 0); }
BENCHMARK(BM_UpdateIdle)->Arg(200)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_UpdateHundredMoving(benchmark::State& state) { frames(state, 8, 1000, 100); }
BENCHMARK(BM_UpdateHundredMoving)->Unit(benchmark::kMicrosecond);

void BM_UpdateLargeLot(benchmark::State& state) { frames(state, 24, 4000, 0); }
BENCHMARK(BM_UpdateLargeLot)->Unit(benchmark::kMicrosecond);

// A look as the background loader hands it over: 8 part meshes of 2,000 vertices with a
// material and a 256 x 256 picture each, and their instances.
app::BackgroundSims::BuiltSim loadedLook(std::int32_t first) {
    app::BackgroundSims::BuiltSim loaded;
    loaded.built = true;
    for (std::int32_t i = 0; i < 8; ++i) {
        ts2::scene::Image image;
        image.width = image.height = 256;
        image.pixels.assign(256 * 256 * 4, 128);
        loaded.images.emplace_back(first + i, std::move(image));
        ts2::scene::Material material;
        material.texture = first + i;
        loaded.materials.emplace_back(first + i, material);
        ts2::scene::Mesh mesh;
        mesh.parts.resize(1);
        mesh.parts[0].material = first + i;
        mesh.parts[0].positions.assign(2000 * 3, 0.5f);
        mesh.parts[0].indices.assign(6000, 1);
        loaded.meshes.emplace_back(first + i, std::move(mesh));
        ts2::scene::Instance instance;
        instance.mesh = first + i;
        loaded.instances.push_back(instance);
        loaded.actor.parts.push_back({static_cast<std::uint64_t>(i), {}});
    }
    return loaded;
}

void BM_AddLoadedSimActor(benchmark::State& state) {
    Lot lot(1, 0);
    auto& world = lot.life->simulation().world;
    const ts2::sim::SimObject* sim = nullptr;
    for (const auto& [id, object] : world.objects)
        if (object->isPerson()) sim = object.get();
    std::int32_t first = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto look = loadedLook(first);
        first += 8;
        if (lot.scene.actors.size() > 64) {
            lot.scene.actors.clear();
            lot.scene.meshes.clear();
            lot.scene.textures.clear();
            lot.scene.materials.clear();
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(lot.life->addLoadedSimActor(lot.scene, *sim, std::move(look)));
    }
}
BENCHMARK(BM_AddLoadedSimActor)->Unit(benchmark::kMicrosecond);

} // namespace
