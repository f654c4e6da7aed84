#pragma once
// The first frame of a neighborhood's movie for its main menu tile. Only the decoded frame is
// kept per neighborhood, so many neighborhoods do not hold many movie files in memory; a tile on
// the shown page reads its movie again when the movie has more frames to play.

#include "formats/tga.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>

namespace app {

struct MovieFirstFrame {
    std::optional<ts2::tga::Pixels> picture; // frame 0; none when the movie has no decodable first frame
    bool moving = false;                     // the movie has more than one frame
};

MovieFirstFrame firstMovieFrame(std::span<const std::byte> bytes);
// The movie file (at most the movie size limit; a larger or missing one counts as no movie).
MovieFirstFrame readFirstMovieFrame(const std::filesystem::path& path);

} // namespace app
