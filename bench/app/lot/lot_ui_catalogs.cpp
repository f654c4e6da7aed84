// Buy mode's first fill: the catalog's objects picked out of 2,000 object definitions (every
// third one left out as hidden or as a part of a larger object), sorted by price and handed to
// the buy panel.

#include "app/lot/catalog_lists.hpp"
#include "app/lot/lot_ui.hpp"
#include "sim/fake_code_source.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_FirstBuyFill(benchmark::State& state) {
    ts2::test::FakeCodeSource code;
    for (std::uint32_t i = 0; i < 2000; ++i) {
        std::vector<std::uint16_t> words(108, 0);
        words[18] = static_cast<std::uint16_t>((i * 7919u) % 5000u); // prices in no order
        words[39] = 1;
        words[40] = static_cast<std::uint16_t>(1u << (i % 9));
        words[94] = static_cast<std::uint16_t>(1u << (i % 5));
        if (i % 3 == 1) words[16] = 1;
        if (i % 3 == 2) {
            words[10] = 4;
            words[11] = 1;
        }
        code.define(0x10000 + i, 7, std::move(words));
    }
    app::LotUi ui;
    for (auto _ : state) {
        ui.buyCatalogPanel.objects.clear();
        ui.buyCatalogPanel.setObjects(app::buyCatalogObjects(code));
        benchmark::DoNotOptimize(ui.buyCatalogPanel.objects.data());
    }
}
BENCHMARK(BM_FirstBuyFill)->Unit(benchmark::kMicrosecond);

} // namespace
