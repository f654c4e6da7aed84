// The lot interface's per-frame copy of lot life into its live panels on the sample's lot 1 (made
// by ORVANE_SAMPLE_MAKER, else the maker built beside this program), the lot unchanged between
// frames, with the heap allocations a frame makes.

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_ui.hpp"

#include "content/picture_ops.hpp"
#include "scene/assets.hpp"
#include "sim/lot_simulation.hpp"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

namespace {
// Counts heap allocations by replacing the global operator new. SampleLot has an outside program
// make an install in a temporary directory, loads a lot from it and selects one Sim. The benchmark
// gives a LotUi that lot's household, calls showLife three times untimed, and then times further
// calls. The counter covers the whole program, so its starting value is read only after setup and
// warm-up.
std::atomic<std::uint64_t> allocations{0};
}

// The library's default new[] calls this one, so arrays are counted too. A size of 0 becomes 1
// because malloc(0) may return null, which would throw here.
void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr std::int16_t kWife = 5;

// After construction either life is set or error says why it isn't.
struct SampleLot {
    std::filesystem::path root;
    std::unique_ptr<ts2::scene::Assets> assets;
    std::unique_ptr<app::LotLife> life;
    std::string error;

    SampleLot() {
        namespace fs = std::filesystem;
        const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
        const char* env = std::getenv("ORVANE_SAMPLE_MAKER");
        const fs::path maker = env ? fs::path(env) : self.parent_path() / "tools" / "orvane-sample-install";
        // The process id keeps programs running at the same time out of each other's directories.
        root = fs::temp_directory_path() / ("orvane-lot-ui-live-" + std::to_string(::getpid()));
        fs::remove_all(root);
        if (std::system(("\"" + maker.string() + "\" \"" + root.string() + "\" >/dev/null").c_str()) != 0) {
            error = "the sample install could not be made by " + maker.string();
            return;
        }
        const fs::path lot = root / "save" / "The Sims 2" / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
        assets = std::make_unique<ts2::scene::Assets>(root / "install");
        auto loaded = app::loadSimulation(root / "install", lot, 1u, std::int16_t{0});
        if (!loaded.simulation) {
            error = "the sample's lot 1 can't be loaded";
            return;
        }
        life = std::make_unique<app::LotLife>(std::move(loaded), *assets, nullptr);
        life->selectSim(kWife);
    }
    // Runs after a failed load too, since the constructor returns instead of throwing there. The
    // life goes before the assets it was built with, and the error code keeps a failed removal
    // from throwing out of the destructor.
    ~SampleLot() {
        life.reset();
        assets.reset();
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
};

void BM_ShowLifeUnchanged(benchmark::State& state) {
    // Static, because the library may call this function several times to settle the iteration
    // count, and the install is then made only once.
    static SampleLot lot;
    if (!lot.life) {
        state.SkipWithError(lot.error.c_str());
        return;
    }
    app::LotUi ui;
    std::vector<app::Skewer::Sim> household;
    for (const std::int16_t sim : lot.life->householdSims())
        household.push_back({sim, ts2::tga::blankPicture(64, 64), false, false});
    ui.setHousehold(std::move(household));
    // The first frames fill the caches and the panels; the measured ones find everything unchanged.
    for (int i = 0; i < 3; ++i) ui.showLife(*lot.life);
    const std::uint64_t before = allocations.load();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        ui.showLife(*lot.life);
        ++frames;
    }
    state.counters["allocations"] =
        frames ? static_cast<double>(allocations.load() - before) / static_cast<double>(frames) : 0.0;
    state.counters["icons"] = static_cast<double>(ui.queueIcons.size());
}
BENCHMARK(BM_ShowLifeUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace
