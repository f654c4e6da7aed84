// Playing the lot's TV stations in step with game time.

#include "app/lot/tv_stations.hpp"

#include "app/report/report_archive.hpp"

#include "diagnostics/log.hpp"
#include "render/renderer.hpp"
#include "sim/world.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>

namespace app {

namespace fs = std::filesystem;
namespace log = ts2::log;

namespace {

// Frames decoded for one station in one step, so a long jump in game time costs a bounded amount.
constexpr std::int64_t kFramesPerStep = 32;

// Polls without waiting. A future that holds no load counts as finished, so callers that need
// bytes must also check valid().
bool finished(const std::future<TvStations::Bytes>& load) {
    return !load.valid() || load.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

// A file that can't be read comes back as empty bytes rather than an error.
std::vector<std::byte> readMovieFile(const fs::path& path, std::uint64_t limit) {
    return readWholeFile(path, limit).value_or(std::vector<std::byte>());
}

// The returned function shares ownership of the list. An unknown name or a null list gives no
// station.
std::function<std::optional<ts2::sim::TvLinks::Station>(std::string_view)>
stationLookUp(std::shared_ptr<const ts2::content::Broadcasts> broadcasts) {
    return [broadcasts = std::move(broadcasts)](std::string_view name) -> std::optional<ts2::sim::TvLinks::Station> {
        const auto* station = broadcasts ? broadcasts->find(name) : nullptr;
        if (!station) return std::nullopt;
        return ts2::sim::TvLinks::Station{station->dontRestart};
    };
}

// A given seed makes the choice of commercials repeatable. The default loader reads each movie on
// a thread of its own, so the frame does not wait for the disk.
TvStations::TvStations(std::shared_ptr<const ts2::content::Broadcasts> broadcasts, std::optional<std::uint32_t> seed,
                       Loader loader)
    : broadcasts_(std::move(broadcasts)), loader_(std::move(loader)) {
    if (!broadcasts_) broadcasts_ = std::make_shared<const ts2::content::Broadcasts>();
    if (!loader_)
        loader_ = [](const fs::path& path) {
            return std::async(std::launch::async, [path] { return readMovieFile(path); });
        };
    if (seed) {
        random_.seed(*seed);
    } else {
        std::random_device device;
        random_.seed(device());
    }
}

// Destroying a future from std::async waits for its task, so an unfinished load is parked in
// retired_ instead of being dropped, and update clears it once it is done.
void TvStations::retire(Playing& playing) {
    if (playing.load.valid() && !finished(playing.load)) retired_.push_back(std::move(playing.load));
    playing.load = {};
}

void TvStations::update(ts2::sim::World& world, double ms, const std::map<std::string, int>& textures,
                        ts2::render::IRenderer& renderer) {
    update(
        world.tvLinks, [&world](std::int16_t id) { return world.object(id); }, ms, textures, renderer);
}

// Stops stations no link wants, starts newly wanted ones, then advances each by ms. Links naming
// the same station share one player, so their screens show the same frame.
void TvStations::update(ts2::sim::TvLinks& links, const LookUp& lookUp, double ms,
                        const std::map<std::string, int>& textures, ts2::render::IRenderer& renderer) {
    std::set<std::string> wanted;
    for (const auto& [id, link] : links.links) wanted.insert(link.station);
    std::erase_if(retired_, [](const std::future<Bytes>& load) { return finished(load); });
    for (auto it = playing_.begin(); it != playing_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        retire(it->second);
        it = playing_.erase(it);
    }
    for (const auto& name : wanted) {
        if (playing_.count(name)) continue;
        const auto* station = broadcasts_->find(name);
        if (!station) continue;
        auto& entry = playing_[name];
        entry.station = station;
        // A start that finds no file leaves its entry in place marked failed, so it is not tried
        // again while the station stays wanted.
        start(entry, name);
    }
    for (auto it = playing_.begin(); it != playing_.end();) {
        const auto texture = textures.find(it->first);
        const std::optional<int> index = texture == textures.end() ? std::nullopt : std::optional<int>(texture->second);
        if (play(it->second, it->first, ms, links, lookUp, index, renderer)) {
            ++it;
        } else {
            retire(it->second);
            it = playing_.erase(it);
        }
    }
}

// Alternates movies and commercials. Movies A and B with commercials x and y may run A, x, B, y,
// A. The flag flips before the empty check, so when one kind is missing the second try takes the
// other, and two tries are enough. A games station gets its first movie every time.
std::optional<fs::path> TvStations::nextFile(const ts2::content::BroadcastStation& station, Schedule& schedule) {
    if (station.isGames) {
        if (station.movies.empty()) return std::nullopt;
        return station.movies.front();
    }
    for (int tries = 0; tries < 2; ++tries) {
        if (!schedule.commercialNext) {
            schedule.commercialNext = true;
            if (station.movies.empty()) continue;
            if (schedule.nextMovie >= station.movies.size()) schedule.nextMovie = 0;
            return station.movies[schedule.nextMovie++];
        }
        schedule.commercialNext = false;
        const std::size_t count = station.commercials.size();
        if (count == 0) continue;
        std::size_t pick = 0;
        // A single commercial must skip the draw: the loop rejects the last pick and would never
        // end. With two, they take turns.
        if (count >= 2) {
            std::uniform_int_distribution<std::size_t> draw(0, count - 1);
            do pick = draw(random_);
            while (schedule.lastCommercial && pick == *schedule.lastCommercial);
        }
        schedule.lastCommercial = pick;
        return station.commercials[pick];
    }
    return std::nullopt;
}

// Clears all that belongs to the previous file before choosing the next, so it serves both a new
// entry and one whose movie has ended.
void TvStations::start(Playing& playing, const std::string& name) {
    retire(playing);
    playing.video.reset();
    playing.bytes.clear();
    playing.decoder.reset();
    playing.played = 0;
    playing.lastFrame = -1;
    playing.file.clear();
    if (!playing.station) {
        playing.failed = true;
        return;
    }
    // Schedules are kept apart from the players, so a station switched off and on again carries on
    // with its rotation.
    auto file = nextFile(*playing.station, schedules_[name]);
    if (!file) {
        playing.failed = true;
        return;
    }
    log::write(log::Level::info, fmt::format("TV: {} plays {}", name, ts2::toUtf8(file->filename())));
    playing.file = *file;
    playing.load = loader_(*file);
}

// Returns false only when the station is over and its entry should go. A failed or still loading
// one returns true and keeps its entry.
bool TvStations::play(Playing& playing, const std::string& name, double ms, ts2::sim::TvLinks& links,
                      const LookUp& lookUp, std::optional<int> texture, ts2::render::IRenderer& renderer) {
    if (playing.failed) return true;
    if (!playing.video) {
        // Time is added only once the movie is open, so it starts at its first frame however long
        // the load took.
        if (!playing.load.valid() || !finished(playing.load)) return true;
        try {
            playing.bytes = playing.load.get();
            // The reader refuses a movie without frames, which would otherwise end at once and be
            // read again every step.
            playing.video.emplace(playing.bytes);
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("TV: a movie of {} can't be played: {}", name, e.what()), __FILE__, __LINE__);
            playing.video.reset();
            playing.bytes.clear();
            playing.failed = true;
            return true;
        }
    }
    const auto& video = *playing.video;
    playing.played += std::max(ms, 0.0);
    // The floor of 10 ms also rules out dividing by zero. At 40 ms a frame, 100 ms played gives
    // frame 2.
    const double frameTime = std::max<double>(video.frameDuration, 10.0);
    const auto target = static_cast<std::int64_t>(playing.played / frameTime);
    const auto count = static_cast<std::int64_t>(video.frames.size());
    if (target < count && target > playing.lastFrame) {
        std::int64_t first = playing.lastFrame + 1;
        // Looks back from the target for a frame of kind 0, where decoding can start without the
        // frames before it. With frame 9 decoded last, target 50 and such a frame at 40, only 40
        // to 50 are decoded. With none, 10 to 41 are decoded now and the rest in later steps.
        for (std::int64_t k = target; k >= first; --k)
            if (video.frames[static_cast<std::size_t>(k)].kind == 0) {
                first = k;
                break;
            }
        const std::int64_t last = std::min(target, first + kFramesPerStep - 1);
        for (std::int64_t f = first; f <= last; ++f) {
            playing.decoder.decodeFrame(playing.bytes, video, video.frames[static_cast<std::size_t>(f)]);
            ++decodedFrames_;
        }
        playing.lastFrame = last;
        // Frames are decoded even while no screen has a texture, so the decoder is up to date when
        // one appears.
        if (texture) {
            playing.decoder.picture(frame_);
            picture_.width = static_cast<std::uint32_t>(frame_.width);
            picture_.height = static_cast<std::uint32_t>(frame_.height);
            // Swapping lends the pixels to the picture without a copy, and the swap after the
            // upload hands the buffer back for the next frame.
            picture_.pixels.swap(frame_.rgba);
            renderer.updateTexture(*texture, picture_);
            frame_.rgba.swap(picture_.pixels);
        }
    }
    // Games stations and those marked dontRestart are dropped from the links at the end of a
    // movie. Others go on to their next file, and time played past the end is not carried over.
    if (target >= count) {
        if (playing.station->isGames || playing.station->dontRestart) {
            links.dropStation(name, lookUp);
            return false;
        }
        start(playing, name);
    }
    return true;
}

} // namespace app
