#pragma once
// A texture or picture of a scene: RGBA8 levels, and the stored block-compressed levels when the
// game kept its texture compressed.

#include <cstdint>
#include <vector>

namespace ts2::scene {

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels; // top level, width x height x 4 bytes
    // Level k (from 1) holds max(1, width >> k) x max(1, height >> k) x 4 bytes, down to 1 x 1;
    // used as the chain only when complete.
    std::vector<std::vector<std::uint8_t>> levels;
    std::int32_t compressedFormat = 0;                       // 0 none; 4 DXT1, 5 DXT3, 8 DXT5
    std::vector<std::vector<std::uint8_t>> compressedLevels; // largest used level first, to 1 x 1

    // True when pixels hold exactly width x height x 4 bytes of a non-empty picture.
    bool hasPixels() const {
        return width > 0 && height > 0 &&
               pixels.size() == static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u;
    }
};

} // namespace ts2::scene
