#include "scene_shot.hpp"

#include "render/sdl_gpu_renderer.hpp"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

void writeSceneShot(ts2::scene::Scene scene, int mesh, std::filesystem::path const& path, unsigned width,
                    unsigned height)
{
    std::array<float, 3> lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    if (mesh >= 0 && std::size_t(mesh) < scene.meshes.size())
        for (auto const& part : scene.meshes[std::size_t(mesh)].parts)
            for (std::size_t i = 0; i + 2 < part.positions.size(); i += 3)
                for (int c = 0; c < 3; ++c) {
                    lo[size_t(c)] = std::min(lo[size_t(c)], part.positions[i + size_t(c)]);
                    hi[size_t(c)] = std::max(hi[size_t(c)], part.positions[i + size_t(c)]);
                }
    if (!(lo[0] <= hi[0]))
        throw std::runtime_error("the model has nothing to draw");
    ts2::scene::Instance instance;
    instance.mesh = mesh;
    scene.instances.push_back(instance);

    if (!SDL_Init(SDL_INIT_VIDEO))
        throw std::runtime_error(std::string("no video: ") + SDL_GetError());
    SDL_Window* window = SDL_CreateWindow("orvane-scene-info", int(std::min(width, 640u)), int(std::min(height, 480u)),
                                          SDL_WINDOW_HIDDEN);
    if (!window) {
        SDL_Quit();
        throw std::runtime_error(std::string("no window: ") + SDL_GetError());
    }
    bool written = false;
    try {
        auto const folder = std::filesystem::path(SDL_GetBasePath() ? SDL_GetBasePath() : ".") / "shaders";
        ts2::render::SdlGpuRenderer renderer(window, folder);
        renderer.setScene(renderer.prepareScene(scene));
        std::array<float, 3> centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
        float const radius =
            std::max(0.01f, 0.5f * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                              (hi[2] - lo[2]) * (hi[2] - lo[2])));
        ts2::render::Camera camera;
        float const distance = radius / std::sin(camera.verticalFov / 2) * 1.1f;
        float const k = distance / std::sqrt(1.0f + 1.0f + 0.36f);
        camera.target = centre;
        camera.eye = {centre[0] + k, centre[1] - k, centre[2] + 0.6f * k};
        camera.far = distance * 4;
        written = renderer.saveScreenshot(camera, width, height, path);
    } catch (...) {
        SDL_DestroyWindow(window);
        SDL_Quit();
        throw;
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    if (!written)
        throw std::runtime_error("can't write the picture " + path.string());
}
