// The build and buy tools' questions on a lot of 1,000 objects (counters, mugs and two-part
// tables): an object's group, why it may not be lifted, whether it may be sold, a slot search
// that finds nothing, the five build previews with nothing changed (allocations counted), the
// level tiles rebuilt for 100 tiles and a warm object's design options; and on the sample's lot 1
// (made by ORVANE_SAMPLE_MAKER, else the maker built beside this program) the portrait of a Sim
// whose character file hasn't changed since it was last looked at.

#include "app/lot/lot_life.hpp"
#include "content/neighborhood.hpp"
#include "formats/package_append.hpp"
#include "formats/package_writer.hpp"
#include "sim/save/saved_neighborhood.hpp"

#include "../../../tests/app/lot/lot_life_services_objects.hpp"
#include "formats/object_data.hpp"
#include "scene/assets.hpp"
#include "scene/scene.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/object_defaults.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <unistd.h>

namespace {

// Every operator new of the program counted; the blocks come from malloc behind calls the
// compiler doesn't inline, so that it never pairs a new with a free.
std::atomic<std::uint64_t> allocations{0};
[[gnu::noinline]] void* take(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] void give(void* p) { std::free(p); }

} // namespace

// NOLINTBEGIN(misc-new-delete-overloads)
void* operator new(std::size_t size) {
    if (void* p = take(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = take(size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, std::size_t) noexcept { give(p); }
void operator delete[](void* p, std::size_t) noexcept { give(p); }
// NOLINTEND(misc-new-delete-overloads)

namespace {

using namespace app::test;

// A lot of 1,000 objects on their own tiles; the ids of a mug, a table part and a counter.
struct BigLot {
    ts2::test::SmallInstall install;
    std::unique_ptr<ts2::scene::Assets> assets;
    std::unique_ptr<app::LotLife> life;
    ts2::scene::Scene scene; // the one scene the previews go into, as in the game
    std::int32_t mug = 0, tablePart = 0, counter = 0;

    BigLot() {
        const auto objects = install.install / "TSData" / "Res" / "Objects" / "objects.package";
        addServicesObjects(objects);
        // The counters' model, whose two recolourable parts the design options go through.
        std::vector<ts2::dbpf::PackageImage::Resource> models;
        models.emplace_back(ts2::test::k(0x53545223, kServicesGroup, 0x85),
                            ts2::test::textListBytes({{"Counter_cres", ""}}));
        ts2::dbpf::appendToPackage(objects, models);
        assets = std::make_unique<ts2::scene::Assets>(install.install);
        auto loaded = app::loadSimulation(install.install, install.lot, 1u, std::int16_t{5});
        if (!loaded.simulation) return;
        life = std::make_unique<app::LotLife>(std::move(loaded), *assets, nullptr);
        life->designPartsCache["counter"] = {{"Body", "counter_cres"}, {"Legs", ""}};
        auto& catalog = life->simulation().recolours;
        for (const auto& [subset, name, family, instance] : {std::tuple{"body", "counter_body_wood", "wood", 1u},
                                                             std::tuple{"body", "counter_body_steel", "steel", 2u},
                                                             std::tuple{"legs", "counter_legs_black", "black", 3u},
                                                             std::tuple{"legs", "counter_legs_white", "white", 4u}}) {
            catalog.byModel[ts2::content::RecolourCatalog::modelKey("counter_cres")].push_back(catalog.entries.size());
            catalog.byGuid[kCounterGuid].push_back(catalog.entries.size());
            catalog.entries.push_back(
                {"counter_cres", subset, name, family, instance, 0, instance % 2 == 1, kCounterGuid});
        }
        const std::uint32_t kinds[] = {kCounterGuid, kMugGuid, kTableMasterGuid};
        int made = static_cast<int>(life->simulation().world.objects.size());
        for (int i = 0; made < 1000; ++i) {
            const auto id = life->createObject(kinds[i % 3]);
            if (!id) break;
            app::LotLife::PlaceTarget t;
            t.x = static_cast<float>(2 + i % 40) + 0.5f;
            t.y = static_cast<float>(2 + i / 40) + 0.5f;
            life->moveObject(*id, t);
            // Every part may be lifted and sold, so that the questions go through all their steps.
            for (const std::int16_t part : life->groupOf(*id))
                if (auto* o = life->object(part)) o->objectData[ts2::xobj::objectDataIndex(107)] = 0x2;
            if (i == 499) mug = *id;
            if (i == 500) {
                const auto group = life->groupOf(*id);
                tablePart = group.size() > 1 ? group.back() : *id;
            }
            if (i == 501) {
                counter = *id;
                life->object(static_cast<std::int16_t>(counter))->materialOverrides = {
                    {"counter_cres", "body", "counter_body_steel"}};
            }
            made = static_cast<int>(life->simulation().world.objects.size());
        }
    }
};

BigLot& bigLot() {
    static BigLot lot;
    return lot;
}

bool ready(benchmark::State& state) {
    if (bigLot().life) return true;
    state.SkipWithError("the lot can't be loaded");
    return false;
}

void BM_GroupOf(benchmark::State& state) {
    if (!ready(state)) return;
    auto& life = *bigLot().life;
    for (auto _ : state) benchmark::DoNotOptimize(life.groupOf(bigLot().tablePart));
    state.counters["objects"] = static_cast<double>(life.simulation().world.objects.size());
    state.counters["parts"] = static_cast<double>(life.groupOf(bigLot().tablePart).size());
}
BENCHMARK(BM_GroupOf)->Unit(benchmark::kMicrosecond);

void BM_PickUpRefusal(benchmark::State& state) {
    if (!ready(state)) return;
    auto& life = *bigLot().life;
    for (auto _ : state) benchmark::DoNotOptimize(life.pickUpRefusal(bigLot().tablePart));
    state.counters["refused"] = life.pickUpRefusal(bigLot().tablePart) ? 1 : 0;
}
BENCHMARK(BM_PickUpRefusal)->Unit(benchmark::kMicrosecond);

void BM_MaySell(benchmark::State& state) {
    if (!ready(state)) return;
    auto& life = *bigLot().life;
    for (auto _ : state) benchmark::DoNotOptimize(life.maySell(bigLot().tablePart, false));
    state.counters["sellable"] = life.maySell(bigLot().tablePart, false) ? 1 : 0;
}
BENCHMARK(BM_MaySell)->Unit(benchmark::kMicrosecond);

// A mug held over an empty tile: every object of the lot is looked at, none takes it.
void BM_SlotPlaceAtWithoutTrees(benchmark::State& state) {
    if (!ready(state)) return;
    auto& life = *bigLot().life;
    app::LotLife::PlaceTarget t;
    t.x = 60.5f;
    t.y = 60.5f;
    for (auto _ : state) benchmark::DoNotOptimize(life.slotPlaceAt(bigLot().mug, t));
}
BENCHMARK(BM_SlotPlaceAtWithoutTrees)->Unit(benchmark::kMicrosecond);

// The five previews once made and then unchanged, in their frame order.
void BM_PreviewsUnchanged(benchmark::State& state) {
    if (!ready(state)) return;
    auto& life = *bigLot().life;
    ts2::scene::Scene& scene = bigLot().scene;
    const auto all = [&] {
        life.stretchColumns(scene);
        life.showPlacementIcons(scene);
        life.showModelPreviews(scene);
        life.showDeckFoundation(scene);
        life.showLevelTiles(scene);
    };
    all();
    all();
    life.changedInstances.clear();
    life.changedMeshes.clear();
    const std::uint64_t before = allocations.load();
    std::uint64_t rounds = 0;
    for (auto _ : state) {
        all();
        ++rounds;
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations.load() - before) / static_cast<double>(rounds));
}
BENCHMARK(BM_PreviewsUnchanged)->Unit(benchmark::kMicrosecond);

// The level tool's 100 tiles (10 by 10, some refused, some in quarters) laid on a 30 by 30 tile
// terrain grid of 4 cells to a tile, rebuilt into their two meshes.
void BM_ShowLevelTiles100(benchmark::State& state) {
    if (!ready(state)) return;
    auto& life = *bigLot().life;
    ts2::scene::Scene& scene = bigLot().scene;
    if (!scene.ground) {
        auto ground = std::make_shared<ts2::scene::LotGround>();
        ground->subdivisions = 4;
        ground->samplesX = ground->samplesY = 121;
        ts2::scene::MeshPart part;
        for (int row = 0; row < 121; ++row)
            for (int column = 0; column < 121; ++column)
                part.positions.insert(part.positions.end(),
                                      {0.25f * static_cast<float>(row), 0.25f * static_cast<float>(column),
                                       0.01f * static_cast<float>((row * 7 + column * 3) % 11)});
        ts2::scene::Mesh terrain;
        terrain.name = "terrain";
        terrain.parts.push_back(std::move(part));
        scene.meshes.push_back(std::move(terrain));
        ground->meshes = {static_cast<std::int32_t>(scene.meshes.size() - 1)};
        scene.ground = std::move(ground);
    }
    life.levelTiles.clear();
    for (int i = 0; i < 100; ++i) {
        app::LotLife::LevelTile tile;
        tile.x = static_cast<float>(10 + i % 10);
        tile.y = static_cast<float>(10 + i / 10);
        tile.corners = {0, 0.1f, 0.2f, 0.1f};
        tile.refused = i % 7 == 0 ? 1 : 0;
        tile.onGrid = 1;
        tile.quarters = i % 5 == 0 ? 0b0110 : 15;
        life.levelTiles.push_back(tile);
    }
    for (auto _ : state) {
        life.levelTilesChanged = true;
        life.showLevelTiles(scene);
        life.changedInstances.clear();
        life.changedMeshes.clear();
    }
}
BENCHMARK(BM_ShowLevelTiles100)->Unit(benchmark::kMicrosecond);

// A counter's design options once its models' parts are cached.
void BM_DesignOptionsWarm(benchmark::State& state) {
    if (!ready(state)) return;
    auto& life = *bigLot().life;
    benchmark::DoNotOptimize(life.designOptions(bigLot().counter));
    for (auto _ : state) benchmark::DoNotOptimize(life.designOptions(bigLot().counter));
    const auto options = life.designOptions(bigLot().counter);
    state.counters["parts"] = static_cast<double>(options.size());
    state.counters["worn"] = options.empty() ? -1.0 : static_cast<double>(options[0].defaultChoice);
}
BENCHMARK(BM_DesignOptionsWarm)->Unit(benchmark::kMicrosecond);

// The sample's lot 1, whose husband's character file holds his adult portrait.
struct SampleLot {
    std::filesystem::path root;
    std::unique_ptr<ts2::scene::Assets> assets;
    std::unique_ptr<app::LotLife> life;
    std::int16_t husband = 0;
    std::string error;

    SampleLot() {
        namespace fs = std::filesystem;
        const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
        const char* env = std::getenv("ORVANE_SAMPLE_MAKER");
        const fs::path maker = env ? fs::path(env) : self.parent_path() / "tools" / "orvane-sample-install";
        root = fs::temp_directory_path() / ("orvane-lot-services-" + std::to_string(::getpid()));
        fs::remove_all(root);
        if (std::system(("\"" + maker.string() + "\" \"" + root.string() + "\" >/dev/null").c_str()) != 0) {
            error = "the sample install could not be made by " + maker.string();
            return;
        }
        const fs::path neighborhood = root / "save" / "The Sims 2" / "Neighborhoods" / "N001";
        assets = std::make_unique<ts2::scene::Assets>(root / "install");
        auto loaded =
            app::loadSimulation(root / "install", neighborhood / "Lots" / "N001_Lot1.package", 1u, std::int16_t{0});
        if (!loaded.simulation) {
            error = "the sample's lot 1 can't be loaded";
            return;
        }
        life = std::make_unique<app::LotLife>(std::move(loaded), *assets, nullptr);
        const auto* object = life->object(4);
        husband = object ? life->simulation().world.neighborIdOf(*object) : std::int16_t{0};
        auto& world = life->simulation().world;
        const auto file = life->simulation().characterFileOf(husband);
        if (!world.savedNeighborhood || !world.savedNeighborRecord(husband) || !file) {
            error = "the sample's husband has no record or character file";
            return;
        }
    }
    ~SampleLot() {
        life.reset();
        assets.reset();
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
};

// The husband's portrait once his file was read: only its write time is looked at again.
void BM_PortraitOfAnUnchangedFile(benchmark::State& state) {
    static SampleLot lot;
    if (!lot.error.empty()) {
        state.SkipWithError(lot.error.c_str());
        return;
    }
    auto& life = *lot.life;
    const bool found = life.portrait(lot.husband).has_value();
    for (auto _ : state) benchmark::DoNotOptimize(life.portrait(lot.husband));
    state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(BM_PortraitOfAnUnchangedFile)->Unit(benchmark::kMicrosecond);

} // namespace
