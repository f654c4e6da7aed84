// orvane-launcher-check SAMPLE: the launcher over the sample's home, Wine prefix and Steam root.
// Prints the installs, save folders and their status lines and Play's command line, then draws
// the launcher window, writes SAMPLE/launcher.png and leaves the window idle for a while to print
// how much of a core it takes (above 25 % it fails: an idle launcher sleeps instead of drawing).
#include "launcher/launcher.hpp"
#include "platform/command_line.hpp"

#include <SDL3/SDL.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The idle window: a second for the shown window to settle, then twenty seconds measured.
constexpr Uint32 kSettleMs = 1000;
constexpr Uint32 kIdleMs = 20000;
constexpr double kIdleLimitPercent = 25;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The processor time the whole process (all its threads) takes over the idle window.
struct IdleMeasure {
    double cpuStart = 0, cpuEnd = 0;
    Uint64 wallStart = 0, wallEnd = 0;
    int framesStart = 0, framesEnd = 0;
    std::atomic<int> frames{0}; // drawn so far; the timer's thread reads it
    bool done = false;
};

// First call: the window has settled and the measure starts; second: it ends and the launcher quits.
Uint32 idleTimer(void* userData, SDL_TimerID, Uint32) {
    auto* m = static_cast<IdleMeasure*>(userData);
    if (m->wallStart == 0) {
        m->cpuStart = cpuSeconds();
        m->wallStart = SDL_GetTicksNS();
        m->framesStart = m->frames;
        return kIdleMs;
    }
    m->cpuEnd = cpuSeconds();
    m->wallEnd = SDL_GetTicksNS();
    m->framesEnd = m->frames;
    m->done = true;
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    ts2::platform::CommandLine command(
        "orvane-launcher-check", "orvane-launcher-check SAMPLE",
        "The launcher over the sample's home, Wine prefix and Steam root: installs, save folders, Play's command "
        "line,\nthe window's picture and the idle launcher's share of a core.");
    std::string sample;
    command.requireFolder(
        command.app().add_option("SAMPLE", sample, "The folder orvane-sample-install made")->required(),
        "sample folder");
    if (const auto end = command.parse(argc, argv)) return *end;
    const fs::path root = fs::absolute(sample).lexically_normal();
    const fs::path home = root / "home";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("WINEPREFIX", (root / "wineprefix").c_str(), 1);

    launcher::Launcher state;
    state.applySettings(launcher::Settings{});
    std::printf("installs:\n");
    for (const auto& install : state.installs)
        std::printf("  %s: %s (%s, %d packs)\n", launcher::installName(install).c_str(),
                    launcher::displayName(install.folder).c_str(), launcher::installProblemText(install.check).c_str(),
                    install.check.dataFolders);
    if (state.chosenInstall >= 0) {
        const auto& install = state.installs[state.chosenInstall];
        std::printf("save folders of %s:\n", launcher::displayName(install.folder).c_str());
        for (const auto& folder : install.saveFolders) {
            const std::string line = launcher::saveFolderStatusText(folder, install.folder);
            std::printf("  %s%s%s\n", launcher::displayName(folder).c_str(), line.empty() ? "" : ": ", line.c_str());
        }
        if (state.hasSaveFolderChoice()) {
            const char* base = SDL_GetBasePath();
            const auto args = launcher::gameArguments(std::string(base ? base : "") + "orvane", install.folder.string(),
                                                      install.saveFolders[state.chosenSaveFolder].string(), false,
                                                      state.renderer, state.smoothFollow, state.smoothLotSkirts,
                                                      state.softSkinLight, state.smoothSims, state.noGameTips);
            std::printf("play:");
            for (const auto& a : args) std::printf(" \"%s\"", a.c_str());
            std::printf("\n");
        }
    }

    // The window as the player sees it from the fourth frame on.
    const fs::path png = root / "launcher.png";
    bool written = false;
    int shown = 0;
    IdleMeasure idle;
    const int rc = launcher::runWindow([&](SDL_Window*, SDL_Renderer* renderer, int frame, launcher::Launcher&) {
        ++idle.frames;
        // The fourth frame sizes the window; the frames after it draw at that size.
        if (frame < 4 || ++shown != 3) return true;
        SDL_Surface* shot = SDL_RenderReadPixels(renderer, nullptr);
        if (shot) {
            SDL_Surface* rgba = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_ABGR8888);
            if (rgba) {
                written = stbi_write_png(png.c_str(), rgba->w, rgba->h, 4, rgba->pixels, rgba->pitch) != 0;
                std::printf("window %dx%d written to %s\n", rgba->w, rgba->h, png.c_str());
                SDL_DestroySurface(rgba);
            }
            SDL_DestroySurface(shot);
        }
        return written && SDL_AddTimer(kSettleMs, idleTimer, &idle) != 0;
    });
    if (rc != 0 || !written) {
        std::fprintf(stderr, "orvane-launcher-check: the window couldn't be drawn\n");
        return 1;
    }
    if (!idle.done) {
        std::fprintf(stderr, "orvane-launcher-check: the idle launcher wasn't measured\n");
        return 1;
    }
    const double wall = static_cast<double>(idle.wallEnd - idle.wallStart) / 1e9;
    const double percent = wall > 0 ? 100 * (idle.cpuEnd - idle.cpuStart) / wall : 0;
    std::printf("idle launcher: %.1f%% of a core (%.0f s, %d frames drawn)\n", percent, wall,
                idle.framesEnd - idle.framesStart);
    if (percent > kIdleLimitPercent) {
        std::fprintf(stderr, "orvane-launcher-check: the idle launcher took more than %.0f%% of a core\n",
                     kIdleLimitPercent);
        return 1;
    }
    return 0;
}
