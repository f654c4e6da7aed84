// The imposter baker's own share of a frame: the sample's three lots baked at "High" into a fresh
// cache, step by step with the game's 3 ms budget, by a renderer that answers every picture at
// once with a plain one (drawing and making the answered pictures apart); the longest and the
// mean step are counted.

#include "app/game/imposter_baker.hpp"
#include "content/neighborhood.hpp"
#include "formats/lot_description.hpp"
#include "formats/package.hpp"
#include "support/render_state_only.hpp"
#include "support/sample_install.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <time.h>

namespace {

// The calling thread's processor time in milliseconds: a step preempted on a loaded machine is
// not counted longer.
double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

class PlainPictures : public ts2::test::StateOnly {
public:
    struct Prepared : PreparedBase {
        void releaseSome(std::size_t) override {}
    };
    struct Set : PicturesBase {
        std::vector<ts2::render::PictureShot> shots;
    };
    Capabilities capabilities() const override {
        Capabilities c;
        c.features[6] = true;
        return c;
    }
    std::unique_ptr<PreparedBase> prepareScene(const Scene&) override { return std::make_unique<Prepared>(); }
    std::unique_ptr<PicturesBase> drawPictures(const std::unique_ptr<PreparedBase>&,
                                               const std::vector<ts2::render::PictureShot>& shots) override {
        auto set = std::make_unique<Set>();
        set->shots = shots;
        return set;
    }
    double readMs = 0; // the time spent making the answered pictures
    ts2::render::PicturesResult readPictures(PicturesBase& base) override {
        const double start = threadMs();
        ts2::render::PicturesResult result;
        result.ready = true;
        for (const auto& shot : dynamic_cast<Set&>(base).shots) {
            ts2::scene::Image image;
            image.width = shot.width;
            image.height = shot.height;
            image.pixels.assign(std::size_t(shot.width) * shot.height * 4, 160);
            result.pictures.push_back(std::move(image));
        }
        readMs += threadMs() - start;
        return result;
    }
};

void BM_ImposterBakerSteps(benchmark::State& state) {
    const ts2::test::SampleInstall* s = ts2::test::sampleInstall();
    if (!s || !s->made) {
        state.SkipWithError("ORVANE_SAMPLE_MAKER names no sample maker that worked");
        return;
    }
    std::vector<app::ImposterBaker::Lot> lots;
    ts2::dbpf::Package hood(ts2::content::neighborhoodPackagePath(s->hood()));
    for (const auto& entry : hood.entries)
        if (entry.key.type == 0x0BF999E7) {
            auto d = ts2::lotdesc::readLotDescription(hood.read(entry));
            lots.push_back({d, s->hood() / "Lots" / ("N001_Lot" + std::to_string(d.lotNumber) + ".package")});
        }
    PlainPictures renderer;
    double longest = 0, total = 0;
    std::uint64_t steps = 0;
    for (auto _ : state) {
        ts2::test::TempFolder cache;
        app::ImposterBaker baker(s->install(), renderer, cache.path(), lots, 0.1f, true, false);
        while (!baker.idle()) {
            const double start = threadMs(), readBefore = renderer.readMs;
            auto baked = baker.step(3'000'000);
            const double ms = threadMs() - start - (renderer.readMs - readBefore);
            benchmark::DoNotOptimize(baked.data());
            longest = std::max(longest, ms);
            total += ms;
            ++steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the rest of a frame
        }
    }
    state.counters["longest step ms"] = longest;
    state.counters["mean step ms"] = steps ? total / static_cast<double>(steps) : 0;
    state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ImposterBakerSteps)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
