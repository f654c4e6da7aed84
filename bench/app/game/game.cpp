// The game object's per-frame work: joining a large scene, polling jobs and scaling the screen's
// sprites (which keeps its storage, so a frame allocates nothing there).

#include "app/game/jobs.hpp"
#include "app/game/parts.hpp"
#include "scene/scene.hpp"

#include <benchmark/benchmark.h>

#include <future>

namespace {

// A scene without geometry, whose indices repeat over small tables. Instance 250 of a large one
// uses mesh 250 and light texture 58 (250 % 64).
ts2::scene::Scene manyInstances(int count) {
    ts2::scene::Scene s;
    s.textures.resize(64);
    s.materials.resize(64);
    for (int i = 0; i < 64; ++i) s.materials[static_cast<std::size_t>(i)].texture = i;
    s.meshes.resize(256);
    for (auto& mesh : s.meshes) {
        mesh.parts.resize(2);
        mesh.parts[0].material = 1;
        mesh.parts[1].material = 2;
    }
    s.instances.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto& in = s.instances[static_cast<std::size_t>(i)];
        in.mesh = i % 256;
        in.lightTexture = i % 64;
        in.wallRecords = {1, 2};
        // The integer division makes rows of 100: instance 250 stands at (50, 2).
        in.placement =
            ts2::scene::Transform::fromPositionYaw(static_cast<float>(i % 100), static_cast<float>(i / 100), 0, 0.5f);
    }
    return s;
}

void BM_AppendScene10000(benchmark::State& state) {
    const ts2::scene::Scene source = manyInstances(10000);
    const auto where = ts2::scene::Transform::fromPositionYaw(100, 200, 0, 1.0f);
    for (auto _ : state) {
        state.PauseTiming();
        // Both scenes are made afresh with the clock stopped, since the join moves from one and
        // grows the other.
        ts2::scene::Scene into = manyInstances(100);
        ts2::scene::Scene from = source;
        state.ResumeTiming();
        app::appendScene(into, std::move(from), where, nullptr);
        benchmark::DoNotOptimize(into.instances.data());
        state.PauseTiming();
        // Emptied while the clock is stopped, because the destructor at the end of the scope runs
        // after timing has resumed and should find little left to free.
        into = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AppendScene10000)->Unit(benchmark::kMillisecond);

void BM_FramePolls(benchmark::State& state) {
    std::promise<int> a, b;
    // The two usual states of a poll: a job still running, whose promise gets its value only after
    // the loop, and a future with no job at all.
    std::future<int> pending = a.get_future(), empty;
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::takeReady(pending, "lot", false));
        benchmark::DoNotOptimize(app::takeReady(empty, "neighborhood", false));
        benchmark::DoNotOptimize(app::jobPending(pending));
    }
    a.set_value(0);
}
BENCHMARK(BM_FramePolls);

void BM_ScaleSprites(benchmark::State& state) {
    std::vector<ts2::ui::Sprite> in(400);
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i].x0 = static_cast<float>(i);
        // Scaled by 1.33, a width of 7.3 becomes 9.709, so edges fall between whole pixels.
        in[i].x1 = static_cast<float>(i) + 7.3f;
        in[i].y1 = 9.1f;
        // Runs through all 16 combinations of the low four bits.
        in[i].seams = static_cast<std::uint8_t>(i & 15);
    }
    // Declared outside the loop, so later passes can reuse the storage grown by the first.
    std::vector<ts2::render::Sprite> out;
    for (auto _ : state) {
        app::scaleSprites(in, 1.33f, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ScaleSprites);

} // namespace
