// A frame of the game on the sample's lot 1 at 1280 x 800, drawn by the real renderer (run it
// under Xvfb with the software Vulkan driver for the lavapipe figures), while a build tool is
// dragged, against a still frame of the same drag: the wall tool with its end corner moving a
// tile each frame (a run of 4 walls becomes one of 5 and back), and the sculpt tool raising the
// ground with a dab each frame at a point that moves a tile each frame. The still frames hold the
// button with the pointer still (and, for the sculpt tool, no dab due). Each iteration draws a
// block of drag frames and a block of still frames, so that both meet the same load; the first
// frame of a block is not counted. The medians are "drag_ms" and "still_ms", their quotient
// "ratio". The tools are reached as a player would: through the build panel's buttons and the
// pointer on the lot.

#include "lot_frame_setup.hpp"

#include "app/game/build_steps.hpp"
#include "app/lot/lot_ui.hpp"
#include "content/build_scripts.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr int kBlock = 9;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double frameMs(app::Game& game) {
    const std::uint64_t start = ts2::platform::ticksNs();
    game.frame();
    return double(ts2::platform::ticksNs() - start) / 1e6;
}

// Runs the steps as the scripted build does, a frame after each and the waits as frames.
void runSteps(app::Game& game, std::string_view text) {
    for (const app::BuildStep& step : app::readBuildSteps(text)) {
        if (step.kind == app::BuildStep::Kind::wait) {
            for (int i = 0; i < step.frames; ++i) game.frame();
            continue;
        }
        game.runBuildStep(step);
        game.frame();
    }
}

app::BuildStep moveTo(float x, float y) {
    app::BuildStep step;
    step.kind = app::BuildStep::Kind::move;
    step.x = x;
    step.y = y;
    return step;
}

struct Figures {
    std::vector<double> drag, still;
    void report(benchmark::State& state) {
        const double d = median(drag), s = median(still);
        state.counters["drag_ms"] = d;
        state.counters["still_ms"] = s;
        state.counters["ratio"] = s > 0 ? d / s : 0;
    }
};

// The lower storey shown, build mode and the wall tool's first piece, a wall drag begun at
// (2, 11) on the ground west of the house.
void BM_WallDragFrameDrawn(benchmark::State& state) {
    bench_lot::Drawn drawn;
    bench_lot::EnteredLot lot;
    if (!drawn.open(state) || !lot.enter(state, *drawn.renderer)) return;
    app::Game& game = *lot.game;
    try {
        runSteps(game, "key PageDown\nwait 5\nclick 0x77D97B28\nwait 3\nclick 0xA100\nwait 3\n"
                       "click 0x49063002 in 0xAD502BBF\nwait 3\nmove 2 11 1\npress 2 11 1\nmove 6 11 1\nwait 5\n");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const auto& walls = game.shownLot->buildTools.walls;
    if (!walls.anchor || walls.placedWalls.size() != 4) {
        state.SkipWithError("the wall drag did not begin");
        return;
    }
    Figures figures;
    std::size_t previewWalls = 0, dragFrames = 0;
    bool longer = true;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            game.runBuildStep(moveTo(longer ? 7.0f : 6.0f, 11.0f));
            longer = !longer;
            const double ms = frameMs(game);
            if (i > 0) figures.drag.push_back(ms);
            previewWalls += walls.placedWalls.size();
            ++dragFrames;
        }
        for (int i = 0; i < kBlock; ++i) {
            const double ms = frameMs(game);
            if (i > 0) figures.still.push_back(ms);
        }
    }
    figures.report(state);
    state.counters["preview walls"] = double(previewWalls) / double(std::max<std::size_t>(1, dragFrames));
}
BENCHMARK(BM_WallDragFrameDrawn)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Build mode, the terrain tools' catalog with the sample's raising brush chosen, the tools' clock
// in the benchmark's hands; each iteration presses on the ground west of the house, drags, holds
// still, releases and undoes the stroke (those frames not counted), so the ground stays as low.
void BM_SculptDragFrameDrawn(benchmark::State& state) {
    bench_lot::Drawn drawn;
    bench_lot::EnteredLot lot;
    if (!drawn.open(state) || !lot.enter(state, *drawn.renderer)) return;
    app::Game& game = *lot.game;
    app::ShownLot& shown = *game.shownLot;
    std::uint64_t clockMs = 1'000'000;
    shown.buildTools.terrain.clockMs = [&clockMs] { return clockMs; };
    try {
        runSteps(game, "click 0x77D97B28\nwait 3\nclick 0xA700\nwait 3\nclick 0xB720\nwait 3\n");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    app::LotUi& ui = game.lotUi;
    const auto raising = std::find_if(ui.terrainTools.begin(), ui.terrainTools.end(), [&](const auto& t) {
        return t.paint && std::size_t(t.position) < ui.terrainPaints.size() &&
               ui.terrainPaints[std::size_t(t.position)].paint.operation == ts2::content::kSculptOther;
    });
    if (raising == ui.terrainTools.end()) {
        state.SkipWithError("the sample has no raising brush in its terrain catalog");
        return;
    }
    ui.chosenTerrainIndex = std::size_t(raising - ui.terrainTools.begin());
    ui.terrainToolPicked = true;
    try {
        runSteps(game, "wait 3\nmove 4 12.5 1\nwait 3\n");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    if (shown.toolKind != 10) {
        state.SkipWithError("the sculpt tool was not chosen");
        return;
    }
    const auto& terrain = shown.buildTools.terrain;
    Figures figures;
    int dabs = 0, changed = 0;
    for (auto _ : state) {
        runSteps(game, "press 4 12.5 1\n");
        bool far = true;
        for (int i = 0; i < kBlock; ++i) {
            game.runBuildStep(moveTo(far ? 5.0f : 4.0f, 12.5f));
            far = !far;
            clockMs += 100; // a dab is due
            const double ms = frameMs(game);
            if (i > 0) figures.drag.push_back(ms);
            ++dabs;
            if (!terrain.sculptRefused) ++changed;
        }
        for (int i = 0; i < kBlock; ++i) {
            const double ms = frameMs(game);
            if (i > 0) figures.still.push_back(ms);
        }
        runSteps(game, "release 4 12.5 1\nwait 2\nclick 0xA1\nwait 3\n");
    }
    if (changed == 0) state.SkipWithError("no dab changed the ground");
    figures.report(state);
    state.counters["dabs changing"] = double(changed) / double(std::max(1, dabs));
}
BENCHMARK(BM_SculptDragFrameDrawn)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace
