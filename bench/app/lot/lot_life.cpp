// Lot life's frame without ticks (paused) over the small install's lot: Sims and idle objects,
// then objects moving and Sims walking every frame, with the heap allocations a frame makes; the
// simulation's ray between two drawn objects of an unchanged lot, drawn objects brought up to date
// first; and the merge of a background-built look into the lot's scene.

#include "app/lot/lot_life.hpp"

#include "diagnostics/log.hpp"
#include "scene/assets.hpp"
#include "scene/scene.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/object_defaults.hpp"
#include "sim/route/ray_trace.hpp"
#include "sim/small_install.hpp"
#include "sim/walk/loco_planner.hpp"
#include "sim/walk/walk_path.hpp"
#include "sim/walk/walking.hpp"
#include "support/box_mesh.hpp"

#include <array>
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

// A skeleton of 24 bones in a chain, and a clip of a second that turns each of them.
std::shared_ptr<ts2::scene::Rig> simRig() {
    auto rig = std::make_shared<ts2::scene::Rig>();
    rig->bones.resize(24);
    rig->bones[0].name = "root_trans";
    for (std::size_t i = 1; i < rig->bones.size(); ++i) {
        rig->bones[i].name = "bone" + std::to_string(i);
        rig->bones[i].parent = static_cast<std::int32_t>(i - 1);
        rig->bones[i].translation = {0, 0, 0.1f};
    }
    return rig;
}

// The sample's adult walk clips: a start, the short and long cycles and a stop, each a second long.
constexpr std::array<const char*, 4> kWalkClips = {"a-male-walkStart-alt0-normal_anim",
                                                   "a-male-walkShort-alt0-normal_anim", "a-male-walk-alt0-normal_anim",
                                                   "a-male-walkStop-alt0-normal_anim"};

ts2::sim::LocoClip locoClip(const char* name, float distance, float speed, float velocity) {
    ts2::sim::LocoClip c;
    c.name = name;
    c.duration = 1000;
    c.distance = distance;
    c.speed = speed;
    c.velocity = velocity;
    return c;
}

// A walk of 40 tiles along the lot's x from the Sim's place, planned as the locomotion planner
// plans the sample's walks, started at `start`.
ts2::sim::Walking walkFrom(float x, float y, double start) {
    ts2::sim::WalkRequest request;
    request.length = 40;
    request.start = ts2::sim::LocoBlend{locoClip(kWalkClips[0], 0.5f, 0.001f, 1), std::nullopt, false};
    request.stop = ts2::sim::LocoBlend{locoClip(kWalkClips[3], 0.5f, 0.001f, 1), std::nullopt, false};
    request.variants.push_back({ts2::sim::LocoBlend{locoClip(kWalkClips[1], 1.0f, 0.0015f, 1),
                                                    locoClip(kWalkClips[2], 1.4f, 0.002f, 2), false},
                                1});
    request.speed = request.naturalSpeed = 0.0018f;
    request.slowSpeed = 0.001f;
    ts2::sim::sanitizeRequest(request);
    ts2::sim::Walking walk;
    walk.plan = ts2::sim::planWalk(request);
    ts2::sim::RoutePoint from, to;
    from.x = x;
    from.y = y;
    to.x = x + 40;
    to.y = y;
    walk.path = ts2::sim::buildWalkPath({from, to}, 0, 0, true);
    walk.walkStart = start;
    walk.walkingStarted = true;
    return walk;
}

// Draws the lot's Sims with actors of the bench skeleton and sets them walking.
void setWalking(Lot& lot) {
    auto& life = *lot.life;
    const auto rig = simRig();
    for (const char* name : kWalkClips) {
        auto a = std::make_shared<ts2::anim::Animation>();
        a->name = name;
        a->length = 1000;
        life.animations.animations[name] = a;
    }
    auto& world = life.simulation().world;
    for (const auto& [id, object] : world.objects) {
        if (!object->isPerson()) continue;
        ts2::scene::Actor actor;
        actor.id = static_cast<std::uint32_t>(id);
        actor.rig = rig;
        actor.floorHeight = lot.scene.floorHeight;
        for (int part = 0; part < 4; ++part) {
            ts2::scene::Instance instance;
            instance.kind = ts2::scene::instance_kind::object;
            lot.scene.instances.push_back(instance);
            actor.parts.push_back({lot.scene.instances.size() - 1, {}});
        }
        lot.scene.actors.push_back(std::move(actor));
        object->walk = ts2::sim::Owned<ts2::sim::Walking>::make(
            walkFrom(static_cast<float>(object->x) / kOne, static_cast<float>(object->y) / kOne, world.clockMs));
    }
}

void frames(benchmark::State& state, int sims, int objectCount, int moving, bool walking = false) {
    Lot lot(sims, objectCount);
    auto& world = lot.life->simulation().world;
    if (walking) setWalking(lot);
    std::uint64_t frame = 0;
    const std::uint64_t before = allocations.load();
    for (auto _ : state) {
        ++frame;
        if (walking) {
            // The walks go on as if ticked; one started again before it ends.
            world.clockMs += kFrameMs;
            for (const auto& [id, object] : world.objects)
                if (object->walk && world.clockMs - object->walk->walkStart > object->walk->plan.duration() - 1000)
                    object->walk->walkStart = world.clockMs;
        }
        for (int i = 0; i < moving; ++i) {
            auto* object = world.object(lot.objects[static_cast<std::size_t>(i)]);
            object->x += (frame % 2 == 0 ? 1 : -1) * kOne / 8;
        }
        lot.life->update(kFrameMs, lot.scene);
        benchmark::DoNotOptimize(lot.life->movedInstances.data());
    }
    state.counters["allocations/frame"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(std::max<std::uint64_t>(frame, 1));
    if (walking) {
        std::size_t clips = 0;
        for (const auto& actor : lot.scene.actors) clips += actor.clips.size();
        state.counters["clips/Sim"] = static_cast<double>(clips) / static_cast<double>(lot.scene.actors.size());
    }
}

void BM_UpdateIdle(benchmark::State& state) { frames(state, 8, static_cast<int>(state.range(0)), 0); }
BENCHMARK(BM_UpdateIdle)->Arg(200)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_UpdateHundredMoving(benchmark::State& state) { frames(state, 8, 1000, 100, true); }
BENCHMARK(BM_UpdateHundredMoving)->Unit(benchmark::kMicrosecond);

void BM_UpdateLargeLot(benchmark::State& state) { frames(state, 24, 4000, 0); }
BENCHMARK(BM_UpdateLargeLot)->Unit(benchmark::kMicrosecond);

// The simulation's ray from the first object over 1,000 drawn boxes that stay where they are, to
// the object `state.range(0)` places on (5: a look across a room; 999: across the whole lot, past
// a fifth of the boxes): each query brings the drawn objects up to date before it traces.
void BM_RayQueryUnchangedLot(benchmark::State& state) {
    Lot lot(8, 1000);
    auto& scene = lot.scene;
    scene.meshes.push_back(ts2::test::standingBox());
    auto& world = lot.life->simulation().world;
    for (const auto& placed : scene.placedObjects) {
        const auto* object = world.object(static_cast<std::int16_t>(placed.id));
        auto& instance = scene.instances[placed.instance];
        instance.mesh = 0;
        instance.placement = ts2::scene::Transform::fromPositionYaw(static_cast<float>(object->y) / kOne,
                                                                    static_cast<float>(object->x) / kOne, 0, 0);
    }
    ts2::scene::ScenePose pose;
    const std::vector<std::uint8_t> shown;
    lot.life->traceIn(scene, pose, shown);
    ts2::sim::RayRequest request;
    request.from.object = lot.objects.front();
    request.target = ts2::sim::RayEndpoint{lot.objects[static_cast<std::size_t>(state.range(0))], 0, 0};
    std::size_t hits = 0;
    for (auto _ : state) {
        const auto answer = world.rayTrace(request);
        hits = answer->hits.size();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_RayQueryUnchangedLot)->Arg(5)->Arg(999)->Unit(benchmark::kMicrosecond);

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
