// Frames of the effect player: stepping its effects and making their sprites with 10000 live
// particles, and with 2000 meta-particles that each carry a one-particle effect, counting the heap
// allocations of the steady frames; and the instance count of an effect that nests itself three
// times over, made into scene instances.

#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/effect_models.hpp"

#include "../../tests/scene/scene_fixture.hpp"
#include "../../tests/support/effects_builder.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::uint64_t> allocations{0};

} // namespace

// Every allocation of the program is counted. The compiler takes the replaced pair for the
// library's and would warn that free meets new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace ts2::scene;
using Builder = ts2::test::EffectsBuilder;

ts2::effects::Curve curve(std::initializer_list<float> values) {
    ts2::effects::Curve c;
    c.values = values;
    return c;
}

ts2::effects::ParticleFields sparks(bool steady, float count, float life) {
    ts2::effects::ParticleFields b;
    b.flags = steady ? 0 : 2; // births and deaths by rate, or a kept population
    b.lifeMin = life * 0.8f;
    b.lifeMax = life * 1.2f;
    b.startDelayMin = b.startDelayMax = -1;
    b.repeatDelayMin = b.repeatDelayMax = -1;
    b.directionMin = {-0.2f, -0.2f, 1};
    b.directionMax = {0.2f, 0.2f, 1};
    b.speedMin = 2;
    b.speedMax = 3;
    b.volumeMin = {-0.1f, -0.1f, 0};
    b.volumeMax = {0.1f, 0.1f, 0};
    b.rateCurve = curve({count});
    b.period = 1;
    b.sizeCurve = curve({0.1f, 0.3f});
    b.aspectCurve = curve({1});
    b.alphaCurve = curve({1, 0});
    b.colourCurve = {{1, 0.8f, 0.2f}, {1, 0.2f, 0}};
    b.sizeVariation = b.alphaVariation = 0.2f;
    b.force = {0, 0, -4};
    b.drag = 0.1f;
    b.materialName = "spark";
    return b;
}

ParticleView camera() {
    ParticleView view;
    view.right = {0.7071f, 0.7071f, 0};
    view.up = {-0.4f, 0.4f, 0.82f};
    view.forward = {-0.57f, 0.57f, -0.57f};
    return view;
}

// Steps the player and makes its sprites once a frame; allocations and particles as counters.
void frames(benchmark::State& state, EffectPlayer& player) {
    const ParticleView view = camera();
    std::vector<ParticleVertex> vertices;
    std::vector<SpriteBatch> batches;
    const EffectMaterialLookUp material = [](const std::string&) { return 0; };
    const auto frame = [&] {
        player.update(1.0f / 60, 1.0f / 60);
        vertices.clear();
        batches.clear();
        appendEffectSprites(player, view, material, vertices, batches);
    };
    for (int i = 0; i < 240; ++i) frame(); // to the steady state, and the lists at their size
    vertices.reserve(vertices.size() * 2);
    const std::uint64_t before = allocations.load();
    std::uint64_t count = 0;
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(vertices.data());
        ++count;
    }
    state.counters["allocations a frame"] =
        count ? static_cast<double>(allocations.load() - before) / static_cast<double>(count) : 0.0;
    state.counters["vertices"] = static_cast<double>(vertices.size());
}

void BM_PlayerWith10000Particles(benchmark::State& state) {
    Builder b;
    const bool steady = state.range(0) != 0;
    b.effect("fountain").parts.push_back(Builder::part(1, b.add(sparks(steady, steady ? 10000 : 10000, 1))));
    const auto file = b.file();
    EffectPlayer player(file, 1);
    player.setLightState(1);
    auto e = player.play("fountain");
    e->startEmitting(false);
    frames(state, player);
    state.counters["particles"] = static_cast<double>(e->parts[0].emitter->particles.size());
}

void BM_PlayerWith2000MetaParticles(benchmark::State& state) {
    Builder b;
    b.effect("one").parts.push_back(Builder::part(1, b.add(sparks(false, 1, 1000))));
    ts2::effects::MetaParticleFields m;
    m.flags = 2; // a kept population
    m.lifeMin = m.lifeMax = 1000;
    m.startDelayMin = m.startDelayMax = -1;
    m.repeatDelayMin = m.repeatDelayMax = -1;
    m.directionMin = {-1, -1, 0};
    m.directionMax = {1, 1, 0.2f};
    m.speedMin = 0.5f;
    m.speedMax = 1;
    m.volumeMin = {-10, -10, 0};
    m.volumeMax = {10, 10, 2};
    m.rateCurve = curve({2000});
    m.period = 1;
    m.sizeCurve = curve({1});
    m.alphaCurve = curve({1});
    m.rotationCurve = curve({0, 1});
    m.effectName = "one";
    m.drag = 0.2f;
    b.effect("swarm").parts.push_back(Builder::part(2, b.add(m)));
    const auto file = b.file();
    EffectPlayer player(file, 1);
    player.setLightState(1);
    auto e = player.play("swarm");
    e->startEmitting(false);
    frames(state, player);
    state.counters["meta-particles"] = static_cast<double>(e->parts[0].meta->particles.size());
    state.counters["effects"] = static_cast<double>(player.effects.size());
}

void BM_MakeInstancesOfASelfNestingEffect(benchmark::State& state) {
    scenetest::FixtureInstall install;
    ts2::dbpf::PackageImage models;
    scenetest::putModel(models, "rock", {scenetest::box("body", "plain")});
    install.write(models);
    Assets assets(install.install());
    Builder b;
    auto& wide = b.effect("wide");
    for (int i = 0; i < 3; ++i) wide.parts.push_back(Builder::part(0, 0, "wide"));
    wide.parts.push_back(Builder::part(10, b.add(Builder::Model{"rock_cres", 1, {1, 1, 1, 1}})));
    const auto file = b.file();
    SceneBuilder builder(assets);
    builder.modelMeshWithMaterials("rock", {}, nullptr, nullptr, false); // the mesh is cached
    std::size_t made = 0;
    for (auto _ : state) {
        EffectModels effects;
        made = effects.makeInstances(builder, file, "wide");
        builder.scene.instances.clear();
        benchmark::DoNotOptimize(made);
    }
    state.counters["instances"] = static_cast<double>(made);
}

} // namespace

BENCHMARK(BM_PlayerWith10000Particles)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayerWith2000MetaParticles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeInstancesOfASelfNestingEffect)->Unit(benchmark::kMicrosecond);
