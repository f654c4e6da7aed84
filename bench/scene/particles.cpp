// One frame of a full particle emitter: stepping 10000 live particles and turning them into
// sprite quads, with the vertex list reused from frame to frame.
#include "scene/particle_emitter.hpp"

#include <benchmark/benchmark.h>

using namespace ts2::scene;

namespace {

ts2::effects::ParticleFields fountain(bool steady) {
    ts2::effects::ParticleFields b;
    b.flags = steady ? 0 : 2; // steady births and deaths by rate, or a kept population
    // In the steady case lives average one second at 10000 births a second, which settles near
    // 10000 live particles. In the other a life of 1000 far outlasts the warm-up, so the
    // population stays.
    b.lifeMin = steady ? 0.8f : 1000.0f;
    b.lifeMax = steady ? 1.2f : 1000.0f;
    b.startDelayMin = b.startDelayMax = -1;
    b.repeatDelayMin = b.repeatDelayMax = -1;
    b.directionMin = {-0.2f, -0.2f, 1};
    b.directionMax = {0.2f, 0.2f, 1};
    b.speedMin = 2;
    b.speedMax = 3;
    b.volumeMin = {-0.1f, -0.1f, 0};
    b.volumeMax = {0.1f, 0.1f, 0};
    b.rateCurve.values = {10000};
    b.period = 1;
    b.sizeCurve.values = {0.1f, 0.3f};
    b.aspectCurve.values = {1};
    b.alphaCurve.values = {1, 0};
    b.colourCurve = {{1, 0.8f, 0.2f}, {1, 0.2f, 0}};
    b.sizeVariation = b.alphaVariation = 0.2f;
    b.force = {0, 0, -4};
    b.drag = 0.1f;
    b.deathEffect = "puff";
    return b;
}

void frames(benchmark::State& state, bool steady) {
    const ts2::effects::ParticleFields block = fountain(steady);
    ParticleEmitter emitter(block, 1);
    emitter.startEmitting(false);
    const EffectFactors factors;
    // 120 steps of a sixtieth make two seconds, longer than the longest steady life of 1.2, so
    // births and deaths are in balance before timing starts.
    for (int i = 0; i < 120; ++i) emitter.update(1.0f / 60, factors);
    ParticleView view;
    view.right = {1, 0, 0};
    view.up = {0, 0, 1};
    std::vector<ParticleVertex> vertices;
    // Six vertices for each particle, the two triangles of its quad, reserved for the largest
    // population so that the timed frames need not grow the list.
    vertices.reserve(6 * ParticleEmitter::maxParticles);
    for (auto _ : state) {
        emitter.update(1.0f / 60, factors);
        // Both lists are emptied every frame; clear keeps the vertices' capacity for the next one.
        emitter.deathPositions.clear();
        vertices.clear();
        appendParticleSprites(block, emitter, {}, view, vertices);
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["particles"] = static_cast<double>(emitter.particles.size());
}

void BM_PopulationOf10000(benchmark::State& state) { frames(state, false); }
void BM_RateOf10000ASecond(benchmark::State& state) { frames(state, true); }

} // namespace

BENCHMARK(BM_PopulationOf10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RateOf10000ASecond)->Unit(benchmark::kMicrosecond);
