// The GPU renderer on a synthetic furnished lot: uploading it (400 DXT1 textures of 256 x 256,
// 300 meshes, 150,000 vertices) and drawing a 1280 x 720 frame of its 3,000 instances, without
// and with ambient occlusion, at full and at half size. The frames count the scene draws issued
// ("draws") and the frames with occlusion their time over the one without ("ratioToPlain").
// Needs a display: run under xvfb-run with SDL_VIDEO_DRIVER=x11.

#include <benchmark/benchmark.h>

#include "render/sdl_gpu_renderer.hpp"

#include <SDL3/SDL.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace ts2;

struct Device {
    SDL_Window* window = nullptr;
    std::unique_ptr<render::SdlGpuRenderer> renderer;
    Device() {
        SDL_Init(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", 320, 200, SDL_WINDOW_HIDDEN);
        const auto folder = std::filesystem::path(SDL_GetBasePath()) / "shaders";
        renderer = std::make_unique<render::SdlGpuRenderer>(window, folder);
    }
    ~Device() {
        renderer.reset();
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

Device& device() {
    static Device d;
    return d;
}

scene::Scene furnishedLot() {
    scene::Scene s;
    for (int t = 0; t < 400; ++t) {
        scene::Image img;
        img.width = img.height = 256;
        img.pixels.assign(256 * 256 * 4, uint8_t(t));
        img.compressedFormat = 4;
        for (uint32_t edge = 256; edge >= 1; edge /= 2) {
            const uint32_t blocks = ((edge + 3) / 4) * ((edge + 3) / 4);
            std::vector<uint8_t> level(blocks * 8);
            for (std::size_t b = 0; b < level.size(); ++b) level[b] = uint8_t(b * 7 + t);
            img.compressedLevels.push_back(std::move(level));
        }
        s.textures.push_back(std::move(img));
    }
    for (int m = 0; m < 300; ++m) {
        scene::Material mat;
        mat.texture = m;
        s.materials.push_back(mat);
        scene::Mesh mesh;
        scene::MeshPart part;
        part.material = m;
        // A 22 x 22 grid bent into a box-ish shape: 500 vertices. BENCH_SIDE sets another side
        // (at most 500 vertices), to tell the cost of each vertex from the cost of each draw.
        const int side = std::getenv("BENCH_SIDE") ? std::atoi(std::getenv("BENCH_SIDE")) : 22;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const float u = float(x) / (side - 1), v = float(y) / (side - 1);
                part.positions.insert(part.positions.end(),
                                      {u - 0.5f, v - 0.5f, 0.5f * std::sin(u * 3.1f) * std::sin(v * 3.1f)});
                part.normals.insert(part.normals.end(), {0, 0, 1});
                part.uvs.insert(part.uvs.end(), {u, v});
            }
        const std::size_t nv = std::min(500, side * side);
        part.positions.resize(nv * 3);
        part.normals.resize(nv * 3);
        part.uvs.resize(nv * 2);
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x) {
                const uint32_t a = uint32_t(y * side + x), b = a + 1, c = a + uint32_t(side), d = c + 1;
                if (d >= std::min(500, side * side)) continue;
                part.indices.insert(part.indices.end(), {a, b, d, a, d, c});
            }
        mesh.parts.push_back(std::move(part));
        s.meshes.push_back(std::move(mesh));
    }
    // BENCH_INSTANCES sets a smaller count for quick looks at the per-draw cost.
    const int count = std::getenv("BENCH_INSTANCES") ? std::atoi(std::getenv("BENCH_INSTANCES")) : 3000;
    for (int i = 0; i < count; ++i) {
        scene::Instance inst;
        inst.mesh = i % 300;
        inst.placement.m[3] = float(i % 60) - 30;
        inst.placement.m[7] = float(i / 60) - 25;
        s.instances.push_back(inst);
    }
    return s;
}

const scene::Scene& lot() {
    static scene::Scene s = furnishedLot();
    return s;
}

// The resident set (VmRSS) in MiB.
double residentMiB() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double mib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) mib = std::strtod(line + 6, nullptr) / 1024.0;
    std::fclose(f);
    return mib;
}

std::size_t uploadBytes(const scene::Scene& s) {
    std::size_t n = 0;
    for (const auto& t : s.textures)
        for (const auto& l : t.compressedLevels) n += l.size();
    for (const auto& m : s.meshes)
        for (const auto& p : m.parts) n += p.vertexCount() * 68 + p.indices.size() * 4;
    return n;
}

// The upload's rate is also given as a share of memcpy's over the same bytes in the same run
// ("x_memcpy", wall clock for both: the driver's copy runs on its own thread), and of a memcpy into
// memory not touched before ("x_fresh_memcpy").
void BM_PrepareFurnishedLot(benchmark::State& bench) {
    auto& r = *device().renderer;
    const scene::Scene& s = lot();
    std::size_t const bytes = uploadBytes(s);
    double uploadSeconds = 0;
    for (auto _ : bench) {
        const auto start = std::chrono::steady_clock::now();
        auto prepared = r.prepareScene(s);
        benchmark::DoNotOptimize(prepared.get());
        uploadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bench.PauseTiming();
        prepared.reset();
        bench.ResumeTiming();
    }
    bench.SetBytesProcessed(int64_t(bytes) * bench.iterations());
    std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
    double memcpySeconds = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        memcpySeconds =
            std::min(memcpySeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The upload writes into memory the driver has just allocated, which the system faults in and
    // clears page by page; a copy into fresh memory ("x_fresh_memcpy") pays the same.
    double freshSeconds = 1e9;
    for (int i = 0; i < 5; ++i) {
        void* fresh = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (fresh == MAP_FAILED) break;
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(fresh, from.data(), bytes);
        benchmark::DoNotOptimize(fresh);
        freshSeconds =
            std::min(freshSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        munmap(fresh, bytes);
    }
    const double upload = uploadSeconds / double(std::max<benchmark::IterationCount>(1, bench.iterations()));
    bench.counters["x_memcpy"] = upload > 0 ? memcpySeconds / upload : 0;
    bench.counters["x_fresh_memcpy"] = upload > 0 && freshSeconds < 1e9 ? freshSeconds / upload : 0;
    bench.counters["rss_MiB"] = residentMiB();
}
BENCHMARK(BM_PrepareFurnishedLot)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MemcpyOfTheSameBytes(benchmark::State& bench) {
    std::size_t const bytes = uploadBytes(lot());
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : bench) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    bench.SetBytesProcessed(int64_t(bytes) * bench.iterations());
}
BENCHMARK(BM_MemcpyOfTheSameBytes)->Unit(benchmark::kMillisecond);

// The mean wall time of a frame without occlusion, for the ratio the occlusion frame reports.
double& plainFrameSeconds() {
    static double seconds = 0;
    return seconds;
}

// Times a frame at 1280 x 720; counters: the opaque items drawn, the scene draws issued per
// frame over every pass and, with occlusion, the frame's time over the one without it. `half`
// works the occlusion out at half size, as the player's option does.
void frame(benchmark::State& bench, float occlusion, bool half = false) {
    const uint32_t W = 1280, H = 720;
    auto& r = *device().renderer;
    r.setScene(r.prepareScene(lot()));
    r.setAmbientOcclusion(occlusion);
    r.setOcclusionHalfSize(half);
    r.setSprites({}, true);
    render::Camera cam;
    cam.eye = {0, -60, 40};
    cam.target = {0, 0, 0};
    cam.far = 300;
    SDL_GPUTextureCreateInfo ci{};
    ci.type = SDL_GPU_TEXTURETYPE_2D;
    ci.format = SDL_GPUTextureFormat(r.swapchainFormat());
    ci.usage = SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    ci.width = W;
    ci.height = H;
    ci.layer_count_or_depth = 1;
    ci.num_levels = 1;
    SDL_GPUTexture* target = SDL_CreateGPUTexture(r.device(), &ci);
    auto one = [&] {
        SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(r.device());
        r.recordFrame(cmd, target, W, H, cam);
        SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
        SDL_WaitForGPUFences(r.device(), true, &fence, 1);
        SDL_ReleaseGPUFence(r.device(), fence);
    };
    auto meanOf = [&](int frames) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) one();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
    };
    one(); // the driver finishes its shader variants on first use
    double seconds = 0;
    for (auto _ : bench) {
        const auto start = std::chrono::steady_clock::now();
        SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(r.device());
        r.recordFrame(cmd, target, W, H, cam);
        SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
        SDL_WaitForGPUFences(r.device(), true, &fence, 1);
        SDL_ReleaseGPUFence(r.device(), fence);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    seconds /= double(std::max<int64_t>(bench.iterations(), 1));
    bench.counters["drawn"] = double(r.drawLists().opaque.size());
    bench.counters["draws"] = double(r.drawLists().draws);
    if (occlusion <= 0) {
        plainFrameSeconds() = seconds;
    } else {
        if (plainFrameSeconds() <= 0) {
            r.setAmbientOcclusion(0.0f);
            one();
            plainFrameSeconds() = meanOf(3);
            r.setAmbientOcclusion(occlusion);
        }
        bench.counters["ratioToPlain"] = seconds / plainFrameSeconds();
    }
    r.setOcclusionHalfSize(false);
    SDL_ReleaseGPUTexture(r.device(), target);
}

void BM_FrameOfFurnishedLot(benchmark::State& bench) { frame(bench, 0.0f); }
BENCHMARK(BM_FrameOfFurnishedLot)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

namespace {

void BM_FrameOfFurnishedLotWithOcclusion(benchmark::State& bench) { frame(bench, 1.4f); }
BENCHMARK(BM_FrameOfFurnishedLotWithOcclusion)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FrameOfFurnishedLotWithHalfSizeOcclusion(benchmark::State& bench) { frame(bench, 1.4f, true); }
BENCHMARK(BM_FrameOfFurnishedLotWithHalfSizeOcclusion)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
