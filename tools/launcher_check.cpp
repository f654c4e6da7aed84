// orvane-launcher-check SAMPLE: the launcher over the sample's home, Wine prefix and Steam root.
// Prints the installs, save folders and their status lines and Play's command line, then draws
// the launcher window and writes SAMPLE/launcher.png.
#include "launcher/launcher.hpp"

#include <SDL3/SDL.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: orvane-launcher-check SAMPLE\n");
        return 2;
    }
    const fs::path root = fs::absolute(argv[1]).lexically_normal();
    const fs::path home = root / "home";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("WINEPREFIX", (root / "wineprefix").c_str(), 1);

    launcher::Launcher state;
    state.applySettings(launcher::Settings{});
    std::printf("installs:\n");
    for (const auto& install : state.installs)
        std::printf("  %s: %s (%s, %d packs)\n", std::string(launcher::editionName(install.edition)).c_str(),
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
    const int rc = launcher::runWindow([&](SDL_Window*, SDL_Renderer* renderer, int frame, launcher::Launcher&) {
        // The fourth frame sizes the window; the frames after it draw at that size.
        if (frame < 4 || ++shown < 3) return true;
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
        return false;
    });
    if (rc != 0 || !written) {
        std::fprintf(stderr, "orvane-launcher-check: the window couldn't be drawn\n");
        return 1;
    }
    return 0;
}
