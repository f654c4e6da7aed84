// The whole lot light over the benchmarks' furnished 64 x 64 two-storey lot, as the game's lot job
// lights it and its daylight lights it again: the first light of the lot's scene (with and
// without bounce light), the sun shadows over the lot and its margin, writing the light maps,
// putting a light worked out aside into the shown scene, and remaking the light base after an edit.

#include "../../scene/furnished_lot.hpp"
#include "app/lot/lot_light.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lit_ground.hpp"
#include "scene/lot_light_maps.hpp"
#include "scene/lot_scene.hpp"
#include "scene/lot_shadow.hpp"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <tuple>

namespace {

using namespace ts2;

// The wall graph with one node at every corner where walls meet and each wall's sides named by
// the house's rooms, so that the room map finds them.
lotrecords::WallGraph joined(const lotrecords::WallGraph& graph) {
    lotrecords::WallGraph out = graph;
    out.values.clear();
    for (std::int32_t room = 0; room < furnishedlot::kRoomCount; ++room) out.values.push_back(room);
    std::map<std::uint32_t, const lotrecords::WallGraph::Node*> byId;
    for (const auto& n : graph.nodes) byId[n.id] = &n;
    for (auto& w : out.walls) {
        const auto& a = *byId.at(w.nodeA);
        const auto& b = *byId.at(w.nodeB);
        const float mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2, dx = b.x - a.x, dy = b.y - a.y;
        const float len = std::sqrt(dx * dx + dy * dy);
        const float lx = -dy / len * 0.25f, ly = dx / len * 0.25f;
        w.valueA = furnishedlot::roomAt(a.level, mx + lx, my + ly);
        w.valueB = furnishedlot::roomAt(a.level, mx - lx, my - ly);
    }
    out.nodes.clear();
    std::map<std::tuple<float, float, std::int32_t>, std::uint32_t> at;
    std::map<std::uint32_t, std::uint32_t> renamed;
    for (const auto& n : graph.nodes) {
        const auto [it, fresh] = at.try_emplace({n.x, n.y, n.level}, std::uint32_t(out.nodes.size() + 1));
        if (fresh) {
            auto copy = n;
            copy.id = it->second;
            out.nodes.push_back(copy);
        }
        renamed[n.id] = it->second;
    }
    for (auto& w : out.walls) {
        w.nodeA = renamed[w.nodeA];
        w.nodeB = renamed[w.nodeB];
    }
    return out;
}

// The furnished lot's scene built once, with the assets of its install, a day and a night.
struct Built {
    furnishedlot::FurnishedLot house;
    std::unique_ptr<scene::Assets> assets;
    scene::Scene scene; // built, not lit
    std::shared_ptr<const app::LotLightBase> base;
    std::shared_ptr<app::LotLight> light;

    Built() {
        assets = std::make_unique<scene::Assets>(house.install.install());
        furnishedlot::addLightSections(assets->lighting);
        assets->lighting.states["day"] = furnishedlot::dayState();
        auto night = furnishedlot::dayState();
        night.lights["sun"].value = 0.05f;
        night.skylight = content::Lighting::Vector{0.05f, 0.05f, 0.1f};
        assets->lighting.states["night"] = night;
        // The rooms of the light base come from the lot's own walls, their ends joined where
        // they meet.
        house.lot.wallGraphs[7] = joined(*house.lot.wallGraph);
        scene::SceneBuilder builder(*assets);
        scene::lotscene::buildLotScene(builder, house.lot, house.package.string(), false);
        builder.scene.addLightMapTexture();
        scene = std::move(builder.scene);
        scene::Scene lit = scene;
        base = app::lightLot(*assets, lit, house.lot, house.package, "day", true);
        if (base) {
            light = app::gatherLotLight(*assets, base, "night", [](std::uint32_t) { return 1.0f; }, {});
            if (light) app::workOutInOwnScene(*light);
        }
    }
};

Built& built() {
    static Built once;
    return once;
}

bool ready(benchmark::State& state) {
    if (built().base && built().light) return true;
    state.SkipWithError("the furnished lot could not be lit");
    return false;
}

void lightLot(benchmark::State& state, bool bounce) {
    Built& b = built();
    if (!ready(state)) return;
    scene::setBounceLight(bounce);
    for (auto _ : state) {
        state.PauseTiming();
        scene::Scene s = b.scene;
        state.ResumeTiming();
        auto base = app::lightLot(*b.assets, s, b.house.lot, b.house.package, "day", true);
        benchmark::DoNotOptimize(base.get());
    }
    scene::setBounceLight(false);
}

// The game's lot job: light base, one light, its work-out and its putting into the scene.
void BM_LightLot(benchmark::State& state) { lightLot(state, false); }
BENCHMARK(BM_LightLot)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with bounce light: covering colours, the lit ground and the objects' bounce grid.
void BM_LightLotWithBounceLight(benchmark::State& state) { lightLot(state, true); }
BENCHMARK(BM_LightLotWithBounceLight)->Unit(benchmark::kMillisecond)->Iterations(5);

// The sun shadows of floors, walls and roofs over the lot and over the lot widened by its margin.
void BM_CastAndAround(benchmark::State& state) {
    Built& b = built();
    if (!ready(state)) return;
    const auto& in = b.base->shadowInputs;
    const auto sun = b.light->settings.incidenceLights.front().direction;
    const int margin = scene::lotlighting::aroundMargin(in.width, in.height);
    for (auto _ : state) {
        auto grid = scene::lotshadow::cast(in, sun);
        auto wide = scene::lotshadow::cast(scene::lotshadow::around(in, margin), sun);
        benchmark::DoNotOptimize(grid.shade.data());
        benchmark::DoNotOptimize(wide.shade.data());
    }
}
BENCHMARK(BM_CastAndAround)->Unit(benchmark::kMillisecond);

// Writing a worked-out light into the scene's floor, wall and margin light maps with the sun.
void BM_FillLightMaps(benchmark::State& state) {
    Built& b = built();
    if (!ready(state)) return;
    const app::LotLight& l = *b.light;
    scene::lotlightmaps::Sunlight sun;
    sun.grid = l.shadowGrid.get();
    sun.shadowInputs = &b.base->shadowInputs;
    sun.shadeScale = l.sunTransitionZone;
    sun.outdoorTile = [&](int x, int y) {
        const auto& in = b.base->shadowInputs;
        return x >= 0 && y >= 0 && x < in.width && y < in.height &&
               b.base->openGround[std::size_t(y) * std::size_t(in.width) + std::size_t(x)] != 0;
    };
    sun.groundNormal = [&](float x, float y) { return scene::sampleNormal(b.base->groundNormals, x, y); };
    sun.wideGrid = &l.aroundGrid;
    scene::Scene target = b.base->scene;
    for (auto _ : state) {
        scene::lotlightmaps::fill(target, l.result, l.settings, &sun);
        benchmark::DoNotOptimize(target.textures.data());
    }
}
BENCHMARK(BM_FillLightMaps)->Unit(benchmark::kMillisecond);

// Putting a light worked out aside into the shown scene, the replaced pictures kept for the fade;
// the renderer's uploads are not part of it.
void BM_PutLotLight(benchmark::State& state) {
    Built& b = built();
    if (!ready(state)) return;
    scene::Scene shown = b.scene;
    app::lightLot(*b.assets, shown, b.house.lot, b.house.package, "day", true);
    std::size_t pictures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene::Scene s = shown;
        std::map<std::int32_t, scene::Image> replaced;
        state.ResumeTiming();
        const auto put = app::putLotLight(s, *b.light, {}, &replaced);
        pictures = put.pictures.size();
        benchmark::DoNotOptimize(put.instances.data());
    }
    state.counters["pictures"] = double(pictures);
}
BENCHMARK(BM_PutLotLight)->Unit(benchmark::kMillisecond);

// The light base made again after the lot was edited, on the main thread.
void BM_RemakeLightBase(benchmark::State& state) {
    Built& b = built();
    if (!ready(state)) return;
    for (auto _ : state) {
        auto base = app::remakeLightBase(*b.assets, *b.base, b.scene, b.house.lot);
        benchmark::DoNotOptimize(base.get());
    }
}
BENCHMARK(BM_RemakeLightBase)->Unit(benchmark::kMillisecond);

} // namespace
