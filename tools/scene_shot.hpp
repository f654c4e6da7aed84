#pragma once
// Draws a built scene offscreen with the GPU renderer and writes the picture as a PNG file.

#include "scene/scene.hpp"

#include <filesystem>

// Places `mesh` once at the origin, frames it with the camera and writes a `width` x `height`
// screenshot; throws std::runtime_error when the renderer can't be made or the shot fails.
void writeSceneShot(ts2::scene::Scene scene, int mesh, std::filesystem::path const& path, unsigned width,
                    unsigned height);
