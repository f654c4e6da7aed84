/*
 * Decodes frame 0 of a movie and notes whether more frames follow; empty bytes, a movie without
 * frames or a failed decode all give a result with no picture and not moving.
 */
#include "app/game/tile_movies.hpp"

#include "app/lot/tv_stations.hpp"
#include "formats/reia.hpp"

namespace app {

MovieFirstFrame firstMovieFrame(std::span<const std::byte> bytes) {
    MovieFirstFrame first;
    if (bytes.empty()) return first;
    const ts2::movie::ReiaVideo video(bytes);
    ts2::tga::Pixels frame;
    if (video.frames.empty() || !video.decodeFrame(0, frame)) return first;
    first.picture = std::move(frame);
    first.moving = video.frames.size() > 1;
    return first;
}

MovieFirstFrame readFirstMovieFrame(const std::filesystem::path& path) {
    const std::vector<std::byte> bytes = readMovieFile(path);
    return firstMovieFrame(bytes);
}

} // namespace app
