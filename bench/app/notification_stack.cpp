// One frame of the notification stack with 64 boxes standing at rest (the World's most).

#include "app/notification_stack.hpp"
#include "content/ui_data.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include <benchmark/benchmark.h>

namespace {

constexpr std::uint32_t kScripts = 0xA99D8A11;

const char* kLayouts = "<LEGACY iid=IGZWinGen id=0xB0000000 area=(0,0,150,40) winflag_visible=yes>\n<CHILDREN>\n"
                       "<LEGACY iid=IGZWinText id=0x6000 area=(8,5,128,35) font=Default winflag_visible=yes>\n"
                       "<LEGACY iid=IGZWinBtn id=0x2000 area=(136,2,148,14) winflag_visible=yes>\n</CHILDREN>\n";

void BM_NotificationStackAtRest(benchmark::State& state) {
    ts2::ui::Fonts fonts;
    ts2::test::addFaces(fonts, {ts2::test::kDejaVu}, "Default = DejaVu Sans, 10\n");
    ts2::test::UiInstall install({{{0, kScripts, 0x8C354A82, 0}, ts2::test::scriptBytes(kLayouts)}});
    ts2::content::UiData data(install.install);
    ts2::ui::Screen screen(data, fonts);
    screen.screenWidth = 1920;
    std::vector<ts2::sim::Notification> list;
    // Ids and change numbers both run from 1 to 64, so no two entries share either.
    for (int i = 1; i <= 64; ++i) {
        ts2::sim::Notification n;
        n.id = static_cast<std::int16_t>(i);
        n.kind = 1;
        n.text = "A notification";
        n.changeNumber = static_cast<std::uint32_t>(i);
        list.push_back(n);
    }
    app::NotificationStack stack;
    const app::NotificationStack::Callbacks callbacks;
    // Settling happens before the clock runs: 2560 frames of 1/16 s are 160 s of stack time, or
    // 2.5 s for each of the 64 boxes. The step is coarse to keep the loop short, and 1/16 is exact
    // in binary.
    for (int frame = 0; frame < 64 * 40; ++frame) stack.update(screen, list, 1.0 / 16, false, callbacks);
    // Only the number of boxes is checked. No return is needed after the error, since the
    // benchmark's loop is not entered once the state is skipped.
    if (stack.shown.size() != 64) state.SkipWithError("the boxes did not settle");
    for (auto _ : state) benchmark::DoNotOptimize(stack.update(screen, list, 1.0 / 60, false, callbacks));
}
BENCHMARK(BM_NotificationStackAtRest)->Unit(benchmark::kMicrosecond);

} // namespace
