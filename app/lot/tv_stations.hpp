#pragma once
// The lot's TV stations: every station that some screen of the lot shows plays its movies and
// commercials in step with game time, each file read on a background task, its frames decoded
// as the game runs and put into the station's screen texture.

#include "content/broadcasts.hpp"
#include "formats/mad.hpp"
#include "scene/image.hpp"
#include "sim/tv_links.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ts2::render {
class IRenderer;
}
namespace ts2::sim {
class World;
struct SimObject;
} // namespace ts2::sim

namespace app {

// Movie files larger than this are not read.
inline constexpr std::uint64_t kMovieFileLimit = 67108864;

// The whole file, or nothing when it can't be opened or is larger than the limit.
std::vector<std::byte> readMovieFile(const std::filesystem::path& path, std::uint64_t limit = kMovieFileLimit);

// The station look-up the simulation links screens with: the station's restart flag, nothing for
// a name the broadcasts don't know.
std::function<std::optional<ts2::sim::TvLinks::Station>(std::string_view)>
stationLookUp(std::shared_ptr<const ts2::content::Broadcasts> broadcasts);

class TvStations {
public:
    using Bytes = std::vector<std::byte>;
    // Starts reading a movie file; by default a task launched at once that reads it whole.
    using Loader = std::function<std::future<Bytes>(const std::filesystem::path&)>;
    using LookUp = std::function<ts2::sim::SimObject*(std::int16_t)>;

    struct Playing {
        const ts2::content::BroadcastStation* station = nullptr;
        std::future<Bytes> load;
        Bytes bytes;
        std::optional<ts2::movie::MadVideo> video;
        ts2::movie::MadDecoder decoder;
        double played = 0; // game milliseconds
        std::int64_t lastFrame = -1;
        bool failed = false;
        std::filesystem::path file; // what plays now
    };

    // What comes next on a station.
    struct Schedule {
        bool commercialNext = false;
        std::size_t nextMovie = 0;
        std::optional<std::size_t> lastCommercial;
    };

    // Without a seed the generator is seeded from the system's random device.
    explicit TvStations(std::shared_ptr<const ts2::content::Broadcasts> broadcasts,
                        std::optional<std::uint32_t> seed = std::nullopt, Loader loader = {});
    TvStations(const TvStations&) = delete;
    TvStations& operator=(const TvStations&) = delete;

    // One step: `ms` game milliseconds have passed; `textures` gives each station's screen texture.
    void update(ts2::sim::World& world, double ms, const std::map<std::string, int>& textures,
                ts2::render::IRenderer& renderer);
    void update(ts2::sim::TvLinks& links, const LookUp& lookUp, double ms, const std::map<std::string, int>& textures,
                ts2::render::IRenderer& renderer);
    // Plays one station on; false when it went off (its screens are switched off).
    bool play(Playing& playing, const std::string& name, double ms, ts2::sim::TvLinks& links, const LookUp& lookUp,
              std::optional<int> texture, ts2::render::IRenderer& renderer);
    // Chooses the station's next file and starts reading it.
    void start(Playing& playing, const std::string& name);
    // The station's next file by its schedule; none when both lists are empty.
    std::optional<std::filesystem::path> nextFile(const ts2::content::BroadcastStation& station, Schedule& schedule);

    const std::map<std::string, Playing>& playing() const { return playing_; }
    std::size_t retiredLoads() const { return retired_.size(); }
    std::uint64_t decodedFrames() const { return decodedFrames_; }

private:
    void retire(Playing& playing);

    std::shared_ptr<const ts2::content::Broadcasts> broadcasts_;
    Loader loader_;
    std::map<std::string, Playing> playing_;
    std::vector<std::future<Bytes>> retired_;
    std::map<std::string, Schedule> schedules_;
    std::mt19937 random_;
    ts2::tga::Pixels frame_;
    ts2::scene::Image picture_; // shared by all stations
    std::uint64_t decodedFrames_ = 0;
};

} // namespace app
