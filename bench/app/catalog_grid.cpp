// The catalogs' thumbnail grid taking a new entry set and fitting it to a 1920-pixel screen:
// 2,000 ids on two rows of the collapsed layout, with the same button count as the last set
// and with the buttons made again (the set alternates with a short one).

#include "app/lot/catalog_grid.hpp"
#include "content/ui_data.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

namespace {

constexpr std::uint32_t kScripts = 0xA99D8A11;

// One script line for a window. The area is written as corners, not as a size: x 10 with width 188
// becomes 10 to 198.
std::string win(unsigned id, int x, int y, int w, int h) {
    return fmt::format("<LEGACY iid=IGZWinGen id=0x{:X} area=({},{},{},{}) winflag_visible=yes>\n", id, x, y, x + w,
                       y + h);
}

// Members are constructed in the order declared here, whatever the initialiser list says. The data
// takes the install, and the screen takes the data and fonts, so those must stay above their
// users.
struct Fixture {
    ts2::ui::Fonts fonts;
    ts2::test::UiInstall install;
    ts2::content::UiData data;
    ts2::ui::Screen screen;
    app::CatalogGrid grid;
    std::vector<int> many, few;

    // Static because it runs in the initialiser list, before the members it feeds exist.
    static std::vector<std::pair<ts2::dbpf::ResourceKey, std::vector<std::byte>>> resources() {
        // The nesting matters: 0x1000 lies inside 0x5000 and holds the six smaller windows, whose
        // areas are written relative to small origins of their own.
        const std::string panel = win(0x5000, 100, 600, 300, 140) + "<CHILDREN>\n" + win(0x1000, 0, 0, 300, 132) +
                                  "<CHILDREN>\n" + win(0x1002, 10, 0, 200, 8) + win(0x1004, 0, 10, 10, 20) +
                                  win(0x1006, 10, 10, 188, 92) + win(0x1005, 250, 10, 20, 20) +
                                  win(0x1009, 270, 10, 20, 20) + win(0x1007, 10, 0, 1, 1) + "</CHILDREN>\n" +
                                  "</CHILDREN>\n";
        const std::string button = win(0, 0, 0, 44, 44) + "<CHILDREN>\n" + win(1, 0, 0, 44, 44) + win(2, 0, 0, 44, 44) +
                                   win(3, 0, 0, 44, 44) + "</CHILDREN>\n";
        // Both scripts share one group; 0x7777 is the panel that the constructor loads.
        return {{{0, kScripts, 0x7777, 0}, ts2::test::scriptBytes(panel)},
                {{0, kScripts, 0x49063002, 0}, ts2::test::scriptBytes(button)}};
    }
    Fixture() : install(resources()), data(install.install), screen(data, fonts) {
        ts2::test::addFaces(fonts, {ts2::test::kDejaVu}, "Default = DejaVu Sans, 12\n");
        // Set before the grid is attached, so that each layout sees the wide screen.
        screen.screenWidth = 1920;
        grid.attach(screen, screen.loadScript(kScripts, 0x7777, 100, 600, -1));
        for (int i = 1; i <= 2000; ++i) many.push_back(i);
        few = {1, 2, 3};
    }
};

void BM_CatalogGridSameButtons(benchmark::State& state) {
    Fixture f;
    // A first round outside the timed loop makes the buttons, so the loop measures only refilling
    // them.
    f.grid.setEntries(f.many, 1);
    f.grid.layOut();
    for (auto _ : state) {
        f.grid.setEntries(f.many, 1);
        f.grid.layOut();
        benchmark::DoNotOptimize(f.grid.cells.data());
    }
}
BENCHMARK(BM_CatalogGridSameButtons)->Unit(benchmark::kMicrosecond);

void BM_CatalogGridNewButtons(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        // The three-id set is laid out with the clock stopped, so each timed round starts from a
        // different button count and has to make the buttons again.
        state.PauseTiming();
        f.grid.setEntries(f.few, 1);
        f.grid.layOut();
        state.ResumeTiming();
        f.grid.setEntries(f.many, 1);
        f.grid.layOut();
        benchmark::DoNotOptimize(f.grid.cells.data());
    }
}
BENCHMARK(BM_CatalogGridNewButtons)->Unit(benchmark::kMicrosecond);

} // namespace
