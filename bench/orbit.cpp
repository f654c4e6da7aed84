// The orbit camera following a moving goal, once a frame.

#include "app/orbit.hpp"

#include "ui/platform_window.hpp"

#include <benchmark/benchmark.h>

static void OrbitFollowingAGoal(benchmark::State& state) {
    app::Orbit orbit;
    orbit.goal = orbit.target;
    orbit.keyDown = [](ts2::platform::Key) { return false; };
    float x = 0;
    // Captured by reference, so the goal follows the x advanced in the loop. A step of 0.05 at 60
    // updates a second moves it 3 units a second.
    orbit.follow = [&x] { return std::optional<app::Vec3f>(app::Vec3f{x, 10, 0}); };
    for (auto _ : state) {
        x += 0.05f;
        orbit.update(1.0f / 60, 1280, 800);
        benchmark::DoNotOptimize(orbit.target);
    }
}
BENCHMARK(OrbitFollowingAGoal);
