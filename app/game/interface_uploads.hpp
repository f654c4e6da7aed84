#pragma once
// Which of the screen's changed pictures reach the renderer this frame: those the frame's sprites
// show first, then at most 16 more, so a burst of pictures off screen is spread over frames.

#include "formats/tga.hpp"
#include "render/renderer.hpp"

#include <set>
#include <vector>

namespace app {

inline constexpr std::size_t kPictureUploadsOffScreen = 16;

// Takes the chosen indices out of `pending` into `chosen` (emptied first): every pending index
// a sprite uses, in sprite order, then the smallest further ones, at most 16. Indices whose
// picture is empty or missing are dropped instead of chosen.
void choosePictureUploads(std::set<int>& pending, const std::vector<ts2::render::Sprite>& sprites,
                          const std::vector<ts2::tga::Pixels>& pictures, std::vector<int>& chosen);

} // namespace app
