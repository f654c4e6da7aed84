#pragma once
// Draws a built scene offscreen with the GPU renderer and writes the picture as a PNG file.

#include "render/renderer.hpp"
#include "scene/lot_levels.hpp"
#include "scene/scene.hpp"

#include <filesystem>

// Places `mesh` once at the origin, frames it with the camera and writes a `width` x `height`
// screenshot; throws std::runtime_error when the renderer can't be made or the shot fails.
void writeSceneShot(ts2::scene::Scene scene, int mesh, const std::filesystem::path& path, unsigned width,
                    unsigned height);

// Draws a lot scene as one storey view shows it (the view's storey, wall mode and roofs; its view
// direction is set here from the camera): the camera looks at the middle of the lot's ground from
// the south-east, 30 units away and 0.7 radians up, as the lot viewer first looks at a lot.
ts2::render::Camera lotShotCamera(const ts2::scene::Scene& scene);
void writeLotShot(const ts2::scene::Scene& scene, ts2::scene::LevelView view, const std::filesystem::path& path,
                  unsigned width, unsigned height);
