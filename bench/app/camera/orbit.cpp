// The orbit camera following a moving goal, once a frame, and its goal kept above the ground.

#include "app/camera/orbit.hpp"
#include "app/camera/free_camera.hpp"
#include "scene/scene.hpp"

#include "platform/platform_window.hpp"

#include <benchmark/benchmark.h>

static void OrbitFollowingAGoal(benchmark::State& state) {
    app::Orbit orbit;
    orbit.goal = orbit.target;
    orbit.keyDown = [](ts2::platform::Key) { return false; };
    float x = 0;
    orbit.follow = [&x] { return std::optional<app::Vec3f>(app::Vec3f{x, 10, 0}); };
    for (auto _ : state) {
        x += 0.05f;
        orbit.update(1.0f / 60, 1280, 800);
        benchmark::DoNotOptimize(orbit.target);
    }
}
BENCHMARK(OrbitFollowingAGoal);

// The following lot orbit's goal kept above the ground: one fixed step's ground follow over a
// 64 x 64 tile lot of ground triangles, with lot floors answered around the goal.
static void OrbitGoalFollowingTheGround(benchmark::State& state) {
    ts2::scene::Scene scene;
    ts2::scene::Mesh mesh;
    mesh.name = "terrain";
    mesh.parts.resize(1);
    auto& part = mesh.parts[0];
    constexpr int side = 64;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x)
            part.positions.insert(part.positions.end(), {float(x), float(y), 0.1f * float((x * 7 + y * 3) % 11)});
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const auto a = static_cast<std::uint32_t>(y * (side + 1) + x);
            part.indices.insert(part.indices.end(), {a, a + 1, a + side + 2, a, a + side + 2, a + side + 1});
        }
    scene.meshes.push_back(mesh);
    ts2::scene::Instance ground;
    ground.mesh = 0;
    scene.instances.push_back(ground);
    scene.tileFloorHeight = [](int level, int x, int y) -> std::optional<float> {
        if (level == 0 && x >= 20 && x < 30 && y >= 20 && y < 30) return 0.5f;
        return std::nullopt;
    };
    app::Orbit orbit;
    ts2::content::CameraSettings settings;
    settings.zoomTable = {{60, 40, 1, 500, 50, 60}, {30, 40, 1, 500, 45, 55}, {10, 40, 1, 500, 20, 50}};
    orbit.settings = settings;
    orbit.goal = app::Vec3f{25, 25, 0};
    orbit.distanceTarget = 10;
    orbit.setDistance(10);
    app::FloorProbe probe;
    const std::vector<std::uint8_t> shown{1};
    float x = 10;
    for (auto _ : state) {
        x = x > 50 ? 10 : x + 0.05f;
        (*orbit.goal)[0] = x;
        app::followGround(orbit, probe, scene, shown, {}, 0);
        benchmark::DoNotOptimize(orbit.goal);
    }
}
BENCHMARK(OrbitGoalFollowingTheGround);
