#pragma once
// The software sprite compositor: lays a list of screen sprites over a picture on the CPU, the
// way the renderer draws them on screen, for the pictures that the game and the tools write.
//
// Each sprite in turn covers the pixels whose centres lie inside it and samples its picture's
// nearest pixel there; a sprite whose picture is not in the list samples opaque white. The sample,
// tinted by the sprite's colour, is blended over the pixel by its alpha times the colour's alpha.
// Only the colour channels change.

#include "formats/tga.hpp"
#include "render/renderer.hpp"
#include "scene/image.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace ts2::render {

// Over 8-bit pixels of `channels` (3 or 4) channels a pixel, rows top down; every pixel a sprite
// covers is rounded as the sprite is laid, as in a frame's own picture.
void composeSprites(std::span<std::uint8_t> pixels, int width, int height, int channels,
                    std::span<const Sprite> sprites, std::span<const tga::Pixels> pictures);
// Over a picture's top level; a picture without pixels is left alone.
void composeSprites(scene::Image& picture, std::span<const Sprite> sprites, std::span<const tga::Pixels> pictures);
// Over an opaque black picture, the blend kept unrounded until every sprite is laid: RGBA pixels,
// alpha 255.
std::vector<std::uint8_t> composeSpritesOnBlack(int width, int height, std::span<const Sprite> sprites,
                                                std::span<const tga::Pixels> pictures);

} // namespace ts2::render
