// The launcher's hot paths: one headless frame, filling its state over the sample-like fixture,
// and a large KeyValues text.
#include "launcher/launcher.hpp"
#include "platform/key_values.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Builds a throwaway folder tree on disk and removes it on destruction. The process id in the
// root's name keeps concurrent runs apart. The paths in the install list point into this tree, so
// they are usable only while the fixture lives.
struct Fixture {
    fs::path root;
    std::vector<launcher::Install> installs;
    Fixture() {
        root = fs::temp_directory_path() / ("orvane-bench-launcher-" + std::to_string(::getpid()));
        for (int i = 0; i < 3; ++i) {
            const fs::path install = root / ("install" + std::to_string(i));
            fs::create_directories(install / "Base" / "TSData" / "Res" / "Objects");
            // The temporary stream creates a one-byte file and closes it at the end of the
            // statement, after its parent folders have been made.
            std::ofstream(install / "Base" / "TSData" / "Res" / "Objects" / "objects.package") << "x";
            for (int p = 0; p < 8; ++p)
                fs::create_directories(install / ("Pack " + std::to_string(p)) / "TSData" / "Res");
            launcher::Install in;
            in.edition = i;
            in.folder = install;
            installs.push_back(in);
        }
        for (int i = 1; i <= 6; ++i)
            fs::create_directories(root / "EA Games" / ("The Sims 2 Orv - " + std::to_string(i)));
    }
    ~Fixture() {
        // With an error code the removal reports failure without throwing a filesystem error,
        // which would end the program if it left a destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_HeadlessFrame(benchmark::State& state) {
    Fixture f;
    ImGui::CreateContext();
    // A null name keeps ImGui from loading or saving window settings on disk, so no earlier run
    // affects the layout.
    ImGui::GetIO().IniFilename = nullptr;
    const launcher::Fonts fonts = launcher::applyUiScale(1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Fetching the pixels makes ImGui build its font atlas, which a renderer backend would
    // otherwise trigger. The pixels themselves are not used.
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    launcher::Launcher l;
    l.applySettings(launcher::Settings{}, f.installs, f.root / "EA Games");
    for (auto _ : state) {
        ImGuiIO& io = ImGui::GetIO();
        // There is no platform backend to fill in the display size and time step, so each frame
        // sets them before it starts.
        io.DisplaySize = ImVec2(1200, 800);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("Orvane", nullptr, ImGuiWindowFlags_NoTitleBar);
        l.maxWidth = 1200;
        l.draw(nullptr, fonts);
        ImGui::End();
        // This ends the frame and assembles its draw data; nothing is sent to a GPU.
        ImGui::Render();
    }
    ImGui::DestroyContext();
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);

void BM_ApplySettings(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        // The list is moved away below, so each iteration needs its own copy. The copy and the
        // folder scan are part of the measured time.
        std::vector<launcher::Install> found = f.installs;
        for (auto& i : found) i.check = ts2::paths::findStagedDownloads(i.folder);
        launcher::Launcher l;
        l.applySettings(launcher::Settings{}, std::move(found), f.root / "EA Games");
        benchmark::DoNotOptimize(l.chosenInstall);
    }
}
BENCHMARK(BM_ApplySettings)->Unit(benchmark::kMillisecond);

void BM_KeyValuesMiB(benchmark::State& state) {
    std::string text = "\"libraryfolders\"\n{\n";
    // An entry with a five-digit number takes 60 bytes, so the text stops shortly after 1,048,000
    // bytes, about 500 short of a full MiB.
    for (int i = 0; text.size() < 1048000; ++i)
        text += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"/mnt/library/" + std::to_string(i) +
                "\"\n\t\t\"label\"\t\t\"\"\n\t}\n";
    text += "}\n";
    for (auto _ : state) benchmark::DoNotOptimize(ts2::platform::libraryFolders(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_KeyValuesMiB)->Unit(benchmark::kMillisecond);

} // namespace
