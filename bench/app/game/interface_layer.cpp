// The interface layer of a frame without a screen: 400 windows' sprites scaled to pixels and the
// picture uploads chosen for them, in steady state (nothing pending) and after a burst of changes.

#include "app/game/interface_uploads.hpp"
#include "app/game/parts.hpp"

#include <benchmark/benchmark.h>

namespace {

std::vector<ts2::ui::Sprite> windows(int count) {
    std::vector<ts2::ui::Sprite> in(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto& s = in[static_cast<std::size_t>(i)];
        s.x0 = static_cast<float>(i % 40) * 20.3f;
        s.y0 = static_cast<float>(i / 40) * 15.7f;
        s.x1 = s.x0 + 18.2f;
        s.y1 = s.y0 + 12.9f;
        s.picture = i % 100;
    }
    return in;
}

void BM_InterfaceLayer400Windows(benchmark::State& state) {
    const auto in = windows(400);
    std::vector<ts2::tga::Pixels> pictures(200, ts2::tga::Pixels{4, 4, std::vector<std::uint8_t>(64, 255)});
    std::vector<ts2::render::Sprite> sprites;
    std::set<int> pending;
    std::vector<int> chosen;
    chosen.reserve(512);
    const bool burst = state.range(0) != 0;
    for (auto _ : state) {
        if (burst) {
            state.PauseTiming();
            for (int i = 0; i < 200; i += 5) pending.insert(i);
            state.ResumeTiming();
        }
        app::scaleSprites(in, 1.5f, sprites);
        app::choosePictureUploads(pending, sprites, pictures, chosen);
        benchmark::DoNotOptimize(chosen.data());
        benchmark::DoNotOptimize(sprites.data());
    }
}
BENCHMARK(BM_InterfaceLayer400Windows)->Arg(0)->Arg(1);

} // namespace
