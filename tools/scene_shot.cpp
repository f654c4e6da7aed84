/*
 * Draws a model or a lot into a picture file through a hidden window. Both ways first measure a
 * box of placed vertices, set a camera from it and then hand scene and camera to shoot, which owns
 * the window and renderer for that one picture. A model's camera distance follows its size, while
 * a lot's is fixed and aimed at the terrain. Failures are thrown as exceptions, including a scene
 * with nothing to measure.
 */
#include "scene_shot.hpp"

#include "render/sdl_gpu_renderer.hpp"
#include "scene/pose_actors.hpp"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Box = std::array<std::array<float, 3>, 2>;

// The box of the mesh's vertices as placed; empty (low above high) when it has none.
void growBox(Box& box, const ts2::scene::Mesh& mesh, const ts2::scene::Transform& placement) {
    // The box is widened, never reset, so calls for several meshes add up. Positions are flat x,
    // y, z triples, and the loop bound skips an incomplete one at the end.
    for (const auto& part : mesh.parts)
        for (std::size_t i = 0; i + 2 < part.positions.size(); i += 3) {
            std::array<float, 3> p{part.positions[i], part.positions[i + 1], part.positions[i + 2]};
            placement.apply(p, true);
            for (std::size_t c = 0; c < 3; ++c) {
                box[0][c] = std::min(box[0][c], p[c]);
                box[1][c] = std::max(box[1][c], p[c]);
            }
        }
}

// In radians, about -45 degrees. Shared by the lot's camera and the view direction given to
// shownInstances, which must agree.
constexpr float kLotShotYaw = -0.785f;

// Inside out, so that the first point replaces both ends. Callers recognise a box nothing was
// added to by its low x still being above its high x.
Box emptyBox() { return {{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}}}; }

// Opens a hidden window and the renderer, draws the scene with the shown instances (all when
// empty) and writes the picture.
void shoot(const ts2::scene::Scene& scene, std::vector<uint8_t> shown, const ts2::render::Camera& camera,
           const std::filesystem::path& path, unsigned width, unsigned height) {
    if (!SDL_Init(SDL_INIT_VIDEO)) throw std::runtime_error(std::string("no video: ") + SDL_GetError());
    // The window is capped at 640 by 480, but the picture is not: its full size goes to
    // saveScreenshot.
    SDL_Window* window = SDL_CreateWindow("orvane-scene-info", int(std::min(width, 640u)), int(std::min(height, 480u)),
                                          SDL_WINDOW_HIDDEN);
    if (!window) {
        SDL_Quit();
        throw std::runtime_error(std::string("no window: ") + SDL_GetError());
    }
    bool written = false;
    // The renderer lives inside this block, so it is destroyed before the window it draws to, on
    // success and on an exception alike.
    try {
        const auto folder = std::filesystem::path(SDL_GetBasePath() ? SDL_GetBasePath() : ".") / "shaders";
        ts2::render::SdlGpuRenderer renderer(window, folder);
        renderer.setScene(renderer.prepareScene(scene));
        if (!shown.empty()) renderer.setShownInstances(std::move(shown));
        // The actors stand in their pose at time 0.
        ts2::scene::ScenePose pose;
        // The pose is applied after setScene, since it addresses instances of the scene the
        // renderer holds.
        ts2::scene::poseActors(scene, 0, pose);
        for (const auto& [instance, bones] : pose.skins) renderer.setInstanceBones(instance, bones);
        for (const auto& [instance, weights] : pose.morphWeights) renderer.setInstanceMorphs(instance, weights);
        for (const auto& [instance, params] : pose.eyeParams) renderer.setInstanceParams(instance, params);
        for (const auto& [instance, placement] : pose.placements) renderer.setInstancePlacement(instance, placement);
        written = renderer.saveScreenshot(camera, width, height, path);
    } catch (...) {
        SDL_DestroyWindow(window);
        SDL_Quit();
        throw;
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    if (!written) throw std::runtime_error("can't write the picture " + path.string());
}

} // namespace

// Takes the scene by value because it adds an instance to it; the caller's scene stays as it was.
void writeSceneShot(ts2::scene::Scene scene, int mesh, const std::filesystem::path& path, unsigned width,
                    unsigned height) {
    Box box = emptyBox();
    // A mesh index out of range leaves the box empty, and the test below then throws.
    if (mesh >= 0 && std::size_t(mesh) < scene.meshes.size())
        growBox(box, scene.meshes[std::size_t(mesh)], ts2::scene::Transform{});
    const auto& [lo, hi] = box;
    if (!(lo[0] <= hi[0])) throw std::runtime_error("the model has nothing to draw");
    ts2::scene::Instance instance;
    instance.mesh = mesh;
    scene.instances.push_back(instance);

    std::array<float, 3> centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    // Half the box's diagonal, the radius of a ball around it: sides 2, 1 and 2 give 1.5. The
    // lower limit keeps the camera off its target when the box is a single point.
    const float radius =
        std::max(0.01f, 0.5f * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                         (hi[2] - lo[2]) * (hi[2] - lo[2])));
    ts2::render::Camera camera;
    // At radius / sin(half the angle) the ball just touches the view's upper and lower edges; the
    // factor 1.1 leaves a margin.
    const float distance = radius / std::sin(camera.verticalFov / 2) * 1.1f;
    // The eye lies along (1, -1, 0.6), whose length is the root of 2.36, about 1.54. Dividing by
    // it makes the eye's distance come out exactly as wanted.
    const float k = distance / std::sqrt(1.0f + 1.0f + 0.36f);
    camera.target = centre;
    camera.eye = {centre[0] + k, centre[1] - k, centre[2] + 0.6f * k};
    camera.far = distance * 4;
    shoot(scene, {}, camera, path, width, height);
}

ts2::render::Camera lotShotCamera(const ts2::scene::Scene& scene) {
    Box ground = emptyBox();
    for (const auto& instance : scene.instances)
        if (instance.kind == ts2::scene::instance_kind::plain && instance.mesh >= 0 &&
            std::size_t(instance.mesh) < scene.meshes.size() &&
            scene.meshes[std::size_t(instance.mesh)].name == "terrain")
            growBox(ground, scene.meshes[std::size_t(instance.mesh)], instance.placement);
    if (!(ground[0][0] <= ground[1][0])) throw std::runtime_error("the lot has no ground to draw");
    const float yaw = kLotShotYaw, pitch = 0.7f, distance = 30;
    ts2::render::Camera camera;
    // Aims at the middle of the ground in x and y, but at the height of its highest point.
    camera.target = {(ground[0][0] + ground[1][0]) / 2, (ground[0][1] + ground[1][1]) / 2, ground[1][2]};
    // With pitch 0.7 and distance 30 the eye is about 22.9 away across the ground and 19.3 up, so
    // roughly 16.2 along +x and 16.2 along -y.
    camera.eye = {camera.target[0] + std::cos(pitch) * distance * std::cos(yaw),
                  camera.target[1] + std::cos(pitch) * distance * std::sin(yaw),
                  camera.target[2] + std::sin(pitch) * distance};
    camera.far = 3 * distance;
    return camera;
}

void writeLotShot(const ts2::scene::Scene& scene, ts2::scene::LevelView view, const std::filesystem::path& path,
                  unsigned width, unsigned height) {
    const auto camera = lotShotCamera(scene);
    // The direction from the eye to the target, flat on the ground, hence the minus signs: about
    // (-0.71, 0.71).
    view.viewX = -std::cos(kLotShotYaw);
    view.viewY = -std::sin(kLotShotYaw);
    shoot(scene, ts2::scene::shownInstances(scene, view), camera, path, width, height);
}
