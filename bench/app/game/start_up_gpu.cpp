// From start to the first drawn frame of the main menu on the sample install, in the order the game
// starts: the platform layer, the UI data and fonts, the window and the SDL GPU renderer, the game
// object and its first frame. Run it under Xvfb with the software Vulkan driver for the lavapipe
// figures. The process's own start (loading the program) is not in the figure; the sample install is
// made once, before the timing.

#include "lot_frame_setup.hpp"
#include "memory_use.hpp"

#include "render/sdl_gpu_renderer.hpp"

#include <benchmark/benchmark.h>

namespace {

namespace fs = std::filesystem;

struct Sample {
    fs::path root;
    fs::path install;
    fs::path save;
    std::string error;

    Sample() {
        const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
        const char* env = std::getenv("ORVANE_SAMPLE_MAKER");
        const fs::path maker = env ? fs::path(env) : self.parent_path() / "tools" / "orvane-sample-install";
        root = fs::temp_directory_path() / ("orvane-start-up-" + std::to_string(::getpid()));
        fs::remove_all(root);
        if (std::system(("\"" + maker.string() + "\" \"" + root.string() + "\" >/dev/null").c_str()) != 0)
            error = "the sample install could not be made by " + maker.string();
        install = root / "install";
        save = root / "save" / "The Sims 2";
    }
    ~Sample() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

void BM_StartToFirstMenuFrame(benchmark::State& state) {
    static Sample sample;
    if (!sample.error.empty()) {
        state.SkipWithError(sample.error.c_str());
        return;
    }
    const fs::path shaders = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "shaders";
    double rendererMs = 0, pipelines = 0, residentMiB = 0;
    for (auto _ : state) {
        std::optional<ts2::paths::SaveFolder> claim;
        std::unique_ptr<ts2::content::UiData> ui;
        std::unique_ptr<ts2::ui::Fonts> fonts;
        std::unique_ptr<ts2::platform::Window> window;
        std::unique_ptr<ts2::render::IRenderer> renderer;
        std::unique_ptr<app::Game> game;
        app::MenuOptions options;
        const std::uint64_t start = ts2::platform::ticksNs();
        if (!ts2::platform::init()) {
            state.SkipWithError("the platform layer could not start");
            return;
        }
        if (const std::string e = app::checkSaveFolder(sample.install, sample.save, claim); !e.empty()) {
            state.SkipWithError(e.c_str());
            return;
        }
        ui = std::make_unique<ts2::content::UiData>(sample.install);
        fonts = std::make_unique<ts2::ui::Fonts>(sample.install);
        ts2::platform::WindowOptions wo;
        wo.width = 1280;
        wo.height = 800;
        wo.hidden = true;
        const std::uint64_t opening = ts2::platform::ticksNs();
        try {
            renderer = app::openRenderer(window, ts2::render::RendererKind::SdlGpu, wo, shaders, true);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        const std::uint64_t opened = ts2::platform::ticksNs();
        options.width = 1280;
        options.height = 800;
        options.noAudio = true;
        options.saveFolder = &*claim;
        game = std::make_unique<app::Game>(*ui, *fonts, *renderer, sample.install, options);
        game->startRun();
        game->frame();
        const std::uint64_t drawn = ts2::platform::ticksNs();
        state.SetIterationTime(double(drawn - start) / 1e9);
        rendererMs += double(opened - opening) / 1e6;
        if (auto* gpu = dynamic_cast<ts2::render::SdlGpuRenderer*>(renderer.get()))
            pipelines += double(gpu->pipelinesMade());
        residentMiB += bench_memory::residentMiB();
        game.reset();
        renderer.reset();
        window.reset();
        fonts.reset();
        ui.reset();
        claim.reset();
        ts2::platform::quit();
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["renderer_ms"] = rendererMs / n;
    state.counters["pipelines"] = pipelines / n;
    state.counters["rss_MiB"] = residentMiB / n;
}
BENCHMARK(BM_StartToFirstMenuFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
