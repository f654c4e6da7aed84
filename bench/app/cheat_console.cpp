// A keystroke in the open cheat console to its redrawn input line: a typed character and a
// Backspace, each refreshing the caption and caret of the input text.

#include "app/lot/cheat_console.hpp"
#include "content/ui_data.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_CheatConsoleKeystroke(benchmark::State& state) {
    ts2::ui::Fonts fonts;
    ts2::test::addFaces(fonts, {ts2::test::kDejaVu}, "Default = DejaVu Sans, 12\nCheatConsole = DejaVu Sans, 10\n");
    ts2::test::UiInstall install({});
    ts2::content::UiData data(install.install);
    ts2::ui::Screen screen(data, fonts);
    app::CheatProps props;
    app::CheatConsole console;
    console.props = &props;
    console.open(screen, 1280);
    console.typeText(screen, "boolProp testingCheatsEnabled o");
    for (auto _ : state) {
        console.typeText(screen, "n");
        console.key(screen, ts2::platform::Key::Backspace, std::nullopt);
        benchmark::DoNotOptimize(screen.caption(console.inputText).size());
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_CheatConsoleKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace
