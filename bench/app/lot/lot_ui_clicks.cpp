// One click through the lot interface's dispatch: the ultra-speed button, which every earlier
// check passes by, and a build tool button found in a build panel of two hundred windows.

#include "app/lot/lot_ui.hpp"
#include "content/ui_data.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace {

// Times LotUi::windowClicked on one button at a time. Interface writes four window scripts as
// text, stores them in a UiInstall, reads them through UiData and a 640 x 480 Screen, and hands
// that screen to a LotUi. Each benchmark builds its own Interface, looks its button up once,
// checks with an untimed click that the expected action comes back, and then repeats the same
// click in the timed loop.
constexpr std::uint32_t kScripts = 0xA99D8A11;

// The area holds left, top, right and bottom, so the size is added to the corner: 299, 119, 1, 1
// becomes (299,119,300,120). Extra attributes go in unchanged before the closing bracket.
std::string win(const char* iid, std::uint32_t id, int x, int y, int w, int h, const std::string& more = {}) {
    return fmt::format("<LEGACY iid={} id=0x{:08X} area=({},{},{},{}) winflag_visible=yes {}>\n", iid, id, x, y, x + w,
                       y + h, more);
}
// The result can itself be passed as a child, so parents nest.
std::string parent(const std::string& line, const std::string& children) {
    return line + "<CHILDREN>\n" + children + "</CHILDREN>\n";
}

// Members are destroyed from last to first, so the LotUi goes before the screen whose raw pointer
// it was given, and the screen before its data and fonts.
struct Interface {
    ts2::ui::Fonts fonts;
    std::unique_ptr<ts2::test::UiInstall> install;
    std::unique_ptr<ts2::content::UiData> data;
    std::unique_ptr<ts2::ui::Screen> screen;
    std::unique_ptr<app::LotUi> ui;

    Interface() {
        ts2::test::addFaces(fonts, {ts2::test::kDejaVu}, "Default = DejaVu Sans, 10\n");
        std::string control = win("IGZWinGen", 0xC0A1, 299, 119, 1, 1);
        for (const std::uint32_t id : {0x37D97B25u, 0x67D97B2Au, 0x77D97B28u, 0x67D97B2Fu, 0x2001u, 0x2000u, 0x7000u,
                                       0x1100u, 0x1101u, 0x1102u, 0x1103u, 0x1000u, 0x1001u, 0x1002u, 0x1003u})
            control += win("IGZWinBtn", id, 0, 0, 20, 20);
        const std::string live =
            win("IGZWinGen", 1, 0, 199, 1, 1, "caption=\"C0A1:bl\"") + win("IGZWinBtn", 0x27D7258F, 0, 0, 20, 20) +
            parent(win("IGZWinGen", 2, 30, 0, 90, 20), win("IGZWinBtn", 0x57E01CC1, 0, 0, 20, 20) +
                                                           win("IGZWinBtn", 0x37E01CC3, 30, 0, 20, 20) +
                                                           win("IGZWinBtn", 0x47E01CC5, 60, 0, 20, 20));
        std::string build;
        // Twenty groups of one window and nine cells make 200 windows. The step of 16 keeps cell
        // ids apart: group 0 ends at 0xB008 and group 1 starts at 0xB010.
        for (std::uint32_t g = 0; g < 20; ++g) {
            std::string cells;
            for (std::uint32_t c = 0; c < 9; ++c) cells += win("IGZWinBtn", 0xB000 + 16 * g + c, 0, 0, 10, 10);
            build += parent(win("IGZWinGen", 0xA000 + g, 0, 0, 100, 100), cells);
        }
        // These follow the groups, with 0xA2 last, so the button of the build benchmark is the
        // final window in the script.
        for (const std::uint32_t id : {0xA5u, 0xABu, 0xA4u, 0xAEu, 0xAAu, 0xA3u, 0xAFu, 0xA1u, 0xA2u})
            build += win("IGZWinBtn", id, 0, 0, 18, 18);
        // Each script's key carries the same id as its outermost window.
        install = std::make_unique<ts2::test::UiInstall>(
            std::vector<std::pair<ts2::dbpf::ResourceKey, std::vector<std::byte>>>{
                {{0, kScripts, 0x4905F85B, 0},
                 ts2::test::scriptBytes(parent(win("IGZWinGen", 0x4905F85B, 0, 0, 300, 120), control))},
                {{0, kScripts, 0x49060005, 0},
                 ts2::test::scriptBytes(parent(win("IGZWinGen", 0x49060005, 0, 0, 400, 200), live))},
                {{0, kScripts, 0x49060001, 0},
                 ts2::test::scriptBytes(parent(win("IGZWinGen", 0x49060001, 0, 0, 640, 60), ""))},
                {{0, kScripts, 0x49060003, 0},
                 ts2::test::scriptBytes(parent(win("IGZWinGen", 0x49060003, 0, 0, 300, 150), build))}});
        data = std::make_unique<ts2::content::UiData>(install->install);
        screen = std::make_unique<ts2::ui::Screen>(*data, fonts);
        screen->screenWidth = 640;
        screen->screenHeight = 480;
        ui = std::make_unique<app::LotUi>(screen.get(), 640, 480);
        ui->resetForLot();
        ui->setHouseholdSims({{1, std::nullopt, false, false}});
    }
};

void BM_LotUiClickUltraSpeed(benchmark::State& state) {
    Interface t;
    const int button = t.screen->findChild(t.ui->livePanel, 0x47E01CC5);
    // SkipWithError doesn't leave the function; it makes the timed loop below run no iterations.
    if (t.ui->windowClicked(button) != app::LotUi::SpeedUltra) state.SkipWithError("no ultra speed");
    for (auto _ : state) benchmark::DoNotOptimize(t.ui->windowClicked(button));
}
BENCHMARK(BM_LotUiClickUltraSpeed)->Unit(benchmark::kMicrosecond);

void BM_LotUiClickBuildTool(benchmark::State& state) {
    Interface t;
    t.ui->setMode(2);
    const int button = t.screen->findChild(t.ui->buildPanel, 0xA2);
    if (t.ui->windowClicked(button) != app::LotUi::Redo) state.SkipWithError("no redo");
    for (auto _ : state) benchmark::DoNotOptimize(t.ui->windowClicked(button));
}
BENCHMARK(BM_LotUiClickBuildTool)->Unit(benchmark::kMicrosecond);

} // namespace
