// The lot view's per-frame visibility and fades on the sample's lot 1, entered by the game object
// with the renderer's stored state only: a ring of 5000 props and trees around the lot, of which
// those near the lot may fade, the imposters of 30 lots and 32 real houses, with the eye circling
// outside.

#include "lot_frame_setup.hpp"

#include "app/lot/lot_frame.hpp"
#include "scene/lot_levels.hpp"
#include "support/render_state_only.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A box of side 2 and height 6 standing on its place.
ts2::scene::Mesh propMesh() {
    ts2::scene::MeshPart part;
    part.material = 0;
    // The innermost loop runs over x, so a corner's index is 4 for the top, plus 2 for y = 1, plus
    // 1 for x = 1. Corner 5 is (1, -1, 6).
    for (const float z : {0.0f, 6.0f})
        for (const float y : {-1.0f, 1.0f})
            for (const float x : {-1.0f, 1.0f}) part.positions.insert(part.positions.end(), {x, y, z});
    // Six triangles: two for the bottom, two for the top and two for the side at y = -1.
    part.indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1};
    ts2::scene::Mesh mesh;
    mesh.name = "prop";
    mesh.parts.push_back(std::move(part));
    return mesh;
}

void BM_LotViewVisibilityAndFades5000(benchmark::State& state) {
    // Declared before the lot so that it is destroyed after it: the game is built on this
    // renderer.
    ts2::test::StateOnly renderer;
    bench_lot::EnteredLot entered;
    if (!bench_lot::enterWithoutDevice(state, renderer, entered)) return;
    app::Game& game = *entered.game;
    app::ShownLot& lot = *game.shownLot;
    if (!lot.skirtSource) {
        state.SkipWithError("the sample lot has no place on the neighborhood terrain");
        return;
    }
    ts2::scene::Scene& view = game.scene;
    // Taken before the push, so it is the index the new mesh gets.
    const auto mesh = static_cast<std::int32_t>(view.meshes.size());
    view.meshes.push_back(propMesh());
    app::ShownLot::BuiltMargin ring;
    // The margin names its props as one run of instances, so the 5000 must follow here with
    // nothing else pushed between them.
    ring.firstInstance = view.instances.size();
    ring.instanceCount = ring.groundInstanceCount = 5000;
    const float w = view.lotSize[0], d = view.lotSize[1];
    for (std::uint32_t i = 0; i < 5000; ++i) {
        // Rings of props from 2 to 60 tiles outside the lot.
        const float angle = static_cast<float>(i) * 2.399963f;
        // Prop 0 has angle 0 and reach 2 and lands at (w + 2, d / 2) before the placement; prop 59
        // has reach 2 again at another angle.
        const float reach = 2 + static_cast<float>(i % 59);
        std::array<float, 3> at{w / 2 + std::cos(angle) * (w / 2 + reach), d / 2 + std::sin(angle) * (d / 2 + reach),
                                0};
        lot.lotPlacement.apply(at, true);
        ts2::scene::Instance prop;
        prop.mesh = mesh;
        prop.name = "prop";
        prop.placement = ts2::scene::Transform::fromPositionYaw(at[0], at[1], at[2], angle);
        // Built from the placed position, a square of side 2 along the axes whatever the prop's
        // yaw.
        prop.footprint = std::array<float, 4>{at[0] - 1, at[1] - 1, at[0] + 1, at[1] + 1};
        view.instances.push_back(std::move(prop));
    }
    for (std::uint32_t id = 100; id < 130; ++id) {
        ts2::scene::ImposterPlacement imposter;
        imposter.lot = id;
        const float angle = static_cast<float>(id) * 0.7f;
        std::array<float, 3> corner{w / 2 + std::cos(angle) * (w + 30), d / 2 + std::sin(angle) * (d + 30), 0};
        lot.lotPlacement.apply(corner, true);
        // One quad of 30 by 30 rising from 0 to 8 along y, seven floats a vertex with the position
        // first. The offsets are added after the corner is placed, so the quad isn't turned with
        // the lot.
        for (const auto& [dx, dy, z] : {std::array<float, 3>{0, 0, 0}, {30, 0, 0}, {30, 30, 8}, {0, 30, 8}})
            imposter.vertices.insert(imposter.vertices.end(), {corner[0] + dx, corner[1] + dy, z, 0, 0, 0, 0});
        imposter.indices = {0, 1, 2, 0, 2, 3};
        ring.imposters.push_back(std::move(imposter));
    }
    // 32 neighbors shown as real houses of 20 instances each beyond the ring, their imposters hidden.
    for (std::uint32_t house = 0; house < 32; ++house) {
        app::ShownLot::RealHouse real;
        real.lotId = 100 + house;
        // As with the ring, the house's 20 parts must be the next instances pushed.
        real.firstInstance = view.instances.size();
        real.instanceCount = 20;
        const float angle = static_cast<float>(house) * 0.7f;
        const std::array<float, 3> corner{w / 2 + std::cos(angle) * (w + 30), d / 2 + std::sin(angle) * (d + 30), 0};
        real.box.min = corner;
        real.box.max = {corner[0] + 30, corner[1] + 30, 8};
        for (int i = 0; i < 20; ++i) {
            ts2::scene::Instance part;
            part.mesh = mesh;
            part.name = "house";
            std::array<float, 3> at{corner[0] + static_cast<float>(i), corner[1] + 15, 0};
            lot.lotPlacement.apply(at, true);
            part.placement = ts2::scene::Transform::fromPositionYaw(at[0], at[1], at[2], 0);
            view.instances.push_back(std::move(part));
        }
        lot.realHouses.push_back(std::move(real));
    }
    game.lotView.realHouses = true;
    constexpr std::uint32_t kKey = 2 * 4097;
    // The ring is moved away here, so its imposters have to be complete by now. The same key goes
    // into shownMarginKey to make this margin the shown one.
    lot.builtMargins[kKey] = std::move(ring);
    lot.shownMarginKey = kKey;
    // A squared distance: 50 units.
    game.lotView.propFadeDistanceSquared = 2500;
    float turn = 0;
    std::uint64_t drawn = 0;
    for (auto _ : state) {
        // About 628 iterations make a full circle. At angle 0 the eye would stand at (w + 25, d /
        // 2), among the ring's props.
        turn += 0.01f;
        const std::array<float, 3> eye{w / 2 + std::cos(turn) * (w / 2 + 25), d / 2 + std::sin(turn) * (d / 2 + 25),
                                       18};
        lot.fadeInstances(eye);
        auto shown = lot.instanceVisibility();
        // Reading the last element and summing it gives the result a use, so the work can't be
        // optimized away.
        drawn += shown.back();
        benchmark::DoNotOptimize(shown.data());
    }
    state.counters["instances"] = static_cast<double>(view.instances.size());
    // The count left by the last eye position, not a sum over the iterations.
    state.counters["faded imposters"] = static_cast<double>(lot.imposterFades.size());
    benchmark::DoNotOptimize(drawn);
}
// The library may call the function several times to find its iteration count, and each call
// enters the lot and builds the ring anew; only the loop is timed.
BENCHMARK(BM_LotViewVisibilityAndFades5000)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
