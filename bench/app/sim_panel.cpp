// One frame of unchanged values through the Sim panel over the sample install's scripts: the
// motives, meters, markers, page set, career page, 50 relationship cards, rewards and wants and
// fears, each fed as the lot-mode interface feeds them. A frame that changes nothing must make no
// allocation; the counter shows how many it made. ORVANE_SAMPLE_MAKER names the sample maker (else
// the one built beside this program).

#include "app/lot/sim_panel.hpp"
#include "content/panel_values.hpp"
#include "content/ui_data.hpp"
#include "sim/fake_code_source.hpp"
#include "support/temp_folder.hpp"
#include "ui/fonts.hpp"
#include "ui/screen.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>

namespace {

// The replaced operator new below feeds this counter for the whole program, the panel code
// included, so the benchmark can tell what one frame allocates. The benchmark makes a sample
// install in a temporary folder, builds the panel from its scripts and prepares every input once.
// A lambda then feeds the same inputs to the panel's parts, first a few times untimed, then once
// per timed iteration. Only the difference in the counter across a timed frame is added up.
std::atomic<std::size_t> allocations{0};

} // namespace

// Counts every allocation. The compiler takes the replaced pair for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Relaxed order is enough: the counter is a plain tally and no other data is published through
    // it.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failed allocation, so a size of zero asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The compiler may call the sized form instead of the plain one. Both must end in free, because
// the memory came from malloc.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;

// Without the variable, the path is worked out from the running program: /b/bench/prog gives
// /b/tools/orvane-sample-install.
fs::path maker() {
    if (const char* named = std::getenv("ORVANE_SAMPLE_MAKER")) return named;
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "orvane-sample-install";
}

void BM_SimPanelUnchangedFrame(benchmark::State& state) {
    // Declared first and so destroyed last, after the objects that were given paths inside it.
    ts2::test::TempFolder folder;
    // The quotes keep paths with spaces whole in the shell, and the redirect keeps the maker's
    // output out of the benchmark report.
    const std::string command =
        "\"" + maker().string() + "\" \"" + (folder.path() / "sample").string() + "\" >/dev/null";
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("no sample install");
        return;
    }
    const fs::path install = folder.path() / "sample" / "install" / "The Sims 2";
    ts2::content::UiData ui(install);
    ts2::ui::Fonts fonts(install);
    ts2::ui::Screen screen(ui, fonts);
    screen.screenWidth = 1280;
    screen.screenHeight = 800;
    app::SimPanel sim;
    // The clock returns the same instant on each call, so no frame differs from the last through
    // time passing.
    sim.setClock({[] { return std::uint64_t{1'000'000'000}; }});
    sim.build(screen, screen.loadScript(app::kPanelScripts, 0x49060005, 0, 500, -1));
    sim.openTab = 2;
    sim.layOut();

    std::vector<std::int16_t> person(256, 0);
    person[58] = 19;
    person[160] = 40;
    person[216] = 12000;
    person[176] = 2;
    person[156] = 10;
    person[91] = 4;
    person[46] = 5;
    // Fills slots 124 to 153 with 0, 37, 74 and so on up to 1073, clear of the slots set above.
    for (std::size_t i = 0; i < 30; ++i) person[124 + i] = static_cast<std::int16_t>(37 * i);
    const std::vector<std::int16_t> globals(256, 0);
    const int motives[16] = {0, 60, 0, 35, 0, 80, -40, 60, 30, 95, 0, 0, 0, 10, -70, 45};
    ts2::test::FakeCodeSource code;
    std::vector<app::RelationshipEntry> relationships(50);
    for (std::size_t i = 0; i < relationships.size(); ++i) {
        app::RelationshipEntry& e = relationships[i];
        e.other = static_cast<std::int16_t>(i + 10);
        e.flags = static_cast<std::uint16_t>(0x8000 | (i % 7));
        // The two values mirror each other: entry 0 has -100 and 100, entry 49 has 96 and -96.
        e.first = static_cast<std::int16_t>(i * 4 - 100);
        e.second = static_cast<std::int16_t>(100 - i * 4);
        e.group = static_cast<int>(i % 3);
        // Too long for the string's inline buffer, so a copy of it made during a frame would show
        // up in the counter.
        e.name = "A neighbour with a long name " + std::to_string(i);
        e.secondName = "Surname";
        e.tip = "Their relationship";
    }
    std::vector<app::WantItem> wants(4), fears(3);
    for (std::size_t i = 0; i < wants.size(); ++i) {
        wants[i].id = static_cast<std::uint32_t>(100 + i);
        wants[i].icon = 0x4E5CA000;
        wants[i].title = "A want whose title is long enough to need the heap";
    }
    for (std::size_t i = 0; i < fears.size(); ++i) fears[i].id = static_cast<std::uint32_t>(200 + i);
    // Built outside the frame because a map allocates its nodes; the frame only passes its
    // address.
    const std::map<int, std::int32_t> holds{{0, 1}};
    app::RewardsContent rewards;
    rewards.score = 1234;
    const std::function<app::AspirationPopup::Content()> popupContent = [] { return app::AspirationPopup::Content{}; };

    // Captures by reference, so each call sees the very same vectors and the input never differs
    // between frames.
    const auto frame = [&] {
        const app::PersonWords p(person);
        sim.motives.update(5, p[58], 0, motives, sim.openTab == 1);
        sim.mood.updateForPerson(motives[3], p[160]);
        sim.aspiration.update(p[160], p[216], 40, p[176]);
        const auto text = ts2::panel::bandText(p[58], false, static_cast<std::uint16_t>(p[156]),
                                               static_cast<std::uint16_t>(p[91]), p[92]);
        sim.age.updateForPerson(p[58], 6, 11, {static_cast<std::int16_t>(text.text), text.number});
        sim.showMarkers(static_cast<std::uint16_t>(p[46]));
        sim.tab4Pages.update(p[58], p, {});
        sim.career.update(p, globals, code);
        sim.tab2List.setEntries(relationships, 0);
        sim.tab5Panel.setContent(rewards);
        sim.wantsPanel.update(wants, fears, 4, 3, {5, false, &holds});
        sim.popup.tick(popupContent);
    };
    // Untimed frames let whatever is filled or grown on first use settle before counting starts.
    for (int i = 0; i < 4; ++i) frame();
    std::size_t made = 0;
    for (auto _ : state) {
        // Read right around the frame, so allocations made elsewhere in the loop stay out of the
        // sum.
        const std::size_t before = allocations.load(std::memory_order_relaxed);
        frame();
        made += allocations.load(std::memory_order_relaxed) - before;
    }
    // The average divides the sum by the iterations: 500 allocations over 100 frames would show as
    // 5.
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SimPanelUnchangedFrame)->Unit(benchmark::kMicrosecond);

} // namespace
