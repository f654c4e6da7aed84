#pragma once
// Reia videos (the main menu's backgrounds): a RIFF "Reia" file whose frames update
// the previous picture in 32 x 32 blocks of run-length coded colour differences.

#include "formats/tga.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ts2::movie {

class ReiaVideo {
public:
    // Indexes the file; anything but a Reia file gives an empty video. The video
    // doesn't own the bytes: the caller keeps them alive as long as the video.
    explicit ReiaVideo(std::span<const std::byte> bytes);

    // Applies frame `index` on top of `picture` (made black and opaque when its size
    // differs); true when the whole frame was applied.
    bool decodeFrame(std::size_t index, tga::Pixels& picture) const;

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rate = 0;
    std::uint32_t scale = 1; // frames per second: rate / scale
    std::vector<std::span<const std::byte>> frames;
};

} // namespace ts2::movie
