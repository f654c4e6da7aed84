#pragma once
// Pictures the game's boxes show: read from a file, and set in the install's picture frame.

#include "formats/tga.hpp"

#include <filesystem>
#include <optional>

namespace app {

// A picture file (TGA, PNG and the other kinds the picture reader knows); none when it can't be
// read or decoded.
std::optional<ts2::tga::Pixels> readPictureFile(const std::filesystem::path& path);

// The picture centred on the frame, the overlay blended over both, the mask's alpha on every
// pixel; none unless frame, overlay and mask are there, alike in size and no smaller than the picture.
std::optional<ts2::tga::Pixels> framedPicture(const ts2::tga::Pixels& picture,
                                              const std::optional<ts2::tga::Pixels>& frame,
                                              const std::optional<ts2::tga::Pixels>& overlay,
                                              const std::optional<ts2::tga::Pixels>& mask);

} // namespace app
