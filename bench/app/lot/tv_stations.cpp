// Two TV stations of 256 x 192 playing at normal speed, one game frame at a time.

#include "app/lot/tv_stations.hpp"

#include "support/mad_builder.hpp"
#include "support/render_state_only.hpp"

#include <benchmark/benchmark.h>

#include <future>

namespace {

void TwoStationsAtNormalSpeed(benchmark::State& state) {
    // The loader below captures these bytes by reference, so they must outlive the player; being
    // declared first, they are destroyed after it.
    const auto movie = ts2::test::greyMadMovie(250, 25, 256, 192);
    auto broadcasts = std::make_shared<ts2::content::Broadcasts>();
    for (const char* name : {"news", "sports"}) {
        ts2::content::BroadcastStation s;
        s.name = name;
        s.movies = {name};
        broadcasts->stations[name] = s;
    }
    // The path is ignored and the future is already fulfilled when it is returned, so both
    // stations get the same movie and no file read enters the times. set_value copies the bytes,
    // which leaves the shared movie whole for the next call.
    app::TvStations tv(broadcasts, 1, [&movie](const std::filesystem::path&) {
        std::promise<std::vector<std::byte>> p;
        p.set_value(movie);
        return p.get_future();
    });
    ts2::sim::TvLinks links;
    links.links[1] = {"news", {}};
    links.links[2] = {"sports", {}};
    const std::map<std::string, int> textures{{"news", 1}, {"sports", 2}};
    ts2::test::StateOnly renderer;
    const app::TvStations::LookUp none = [](std::int16_t) -> ts2::sim::SimObject* { return nullptr; };
    for (auto _ : state) tv.update(links, none, 1000.0 / 60.0, textures, renderer);
    state.counters["frames decoded"] = static_cast<double>(tv.decodedFrames());
}
BENCHMARK(TwoStationsAtNormalSpeed)->Unit(benchmark::kMicrosecond);

} // namespace
