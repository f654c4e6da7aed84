// The sample outfit at work under lot life: lot 2's Sim, whose own files hold no dress, wears the
// dress his default outfit names from the first frame; the person template's tree puts lot 1's
// husband in it with Change Outfit and asks RayTrace what he sees; the tree that makes a new
// neighbor in it leaves a new-Sim description whose made look dresses the new Sim's body; both are
// offered as the Sims' interactions and run in play when the player picks them.
// ORVANE_SAMPLE_MAKER names the sample maker (the tests are skipped without it).

#include "app/lot/lot_life.hpp"
#include "content/lot_reader.hpp"
#include "formats/object_data.hpp"
#include "formats/package.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_scene.hpp"
#include "scene/scene.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/route/ray_trace.hpp"
#include "sim/world.hpp"
#include "support/sample_install.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using ts2::scene::Scene;

constexpr std::uint32_t kOutfitGuid = 0x5A3C0040;
constexpr std::uint16_t kDressAndLookTree = 0x1141, kMakeNeighborTree = 0x1142;
constexpr std::uint32_t kEverydayBody = 0x10008;
const ts2::dbpf::ResourceKey kDress{0xEBCF3E27, 0x1C0532FA, 0x610C, 0};
constexpr std::int16_t kHusband = 4, kSecondLotSim = 7;

const char* maker() { return std::getenv("ORVANE_SAMPLE_MAKER"); }

// The sample made, and one of N001's lots started under lot life over its own lot scene.
struct SampleLot {
    ts2::test::TempFolder folder;
    std::filesystem::path install = folder.path() / "sample" / "install";
    std::optional<ts2::scene::Assets> assets;
    Scene scene;
    ts2::scene::ScenePose pose;
    std::vector<std::uint8_t> shown; // none hidden
    std::unique_ptr<app::LotLife> life;

    explicit SampleLot(std::uint32_t lot) {
        const auto root = folder.path() / "sample";
        if (!ts2::test::makeSample(maker(), root)) return;
        const auto path = root / "save" / "The Sims 2" / "Neighborhoods" / "N001" / "Lots" /
                          ("N001_Lot" + std::to_string(lot) + ".package");
        assets.emplace(install);
        {
            ts2::dbpf::Package package(path);
            ts2::scene::SceneBuilder builder(*assets);
            ts2::scene::lotscene::buildLotScene(builder, ts2::content::readLot(package),
                                                "N001_Lot" + std::to_string(lot), false);
            scene = std::move(builder.scene);
        }
        auto loaded = app::loadSimulation(install, path, lot, std::nullopt);
        if (!loaded.simulation) return;
        life = std::make_unique<app::LotLife>(std::move(loaded), *assets, nullptr);
        life->steadyNs = [] { return std::int64_t{0}; };
    }
    ts2::sim::World& world() { return life->simulation().world; }
    const ts2::scene::Actor* actor(std::int16_t id) const {
        for (const auto& a : scene.actors)
            if (a.id == static_cast<std::uint32_t>(id)) return &a;
        return nullptr;
    }
    // The materials the meshes of an actor's parts are drawn in.
    std::set<std::string> worn(const ts2::scene::Actor& a) const {
        std::set<std::string> names;
        for (const auto& part : a.parts) {
            const auto& instance = scene.instances.at(part.instance);
            if (instance.mesh < 0) continue;
            for (const auto& piece : scene.meshes.at(static_cast<std::size_t>(instance.mesh)).parts)
                if (piece.material >= 0)
                    names.insert(scene.materials.at(static_cast<std::size_t>(piece.material)).name);
        }
        return names;
    }
    bool wears(std::int16_t id, std::string_view material) const {
        const auto* a = actor(id);
        if (!a) return false;
        const auto names = worn(*a);
        return std::any_of(names.begin(), names.end(),
                           [material](const std::string& n) { return n.find(material) != std::string::npos; });
    }
};

std::uint32_t outfitSource(const ts2::sim::SimObject& sim) {
    const std::int16_t* pd = sim.personDataStore ? sim.personDataStore->data() : nullptr;
    if (!pd) return 0;
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(pd[ts2::xobj::person::outfitSourceHigh])) << 16 |
           static_cast<std::uint16_t>(pd[ts2::xobj::person::outfitSourceLow]);
}

TEST(SampleOutfit, LotTwosSimWearsHisDefaultOutfitFromTheFirstFrame) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLot lot(2);
    ASSERT_TRUE(lot.life);
    const auto* sim = lot.world().object(kSecondLotSim);
    ASSERT_TRUE(sim);
    EXPECT_EQ(outfitSource(*sim), kOutfitGuid);
    // The first frame adds his actor in what he wears and posts his default outfit; the next
    // shows it.
    lot.life->update(16.7, lot.scene);
    ASSERT_TRUE(lot.actor(kSecondLotSim));
    EXPECT_TRUE(lot.wears(kSecondLotSim, "sampleclothes_everyday")) << "his own everyday body, before";
    EXPECT_FALSE(lot.wears(kSecondLotSim, "sampleclothes_dress"));
    ASSERT_TRUE(sim->pendingOutfit);
    EXPECT_EQ(sim->pendingOutfit->index, 0);
    EXPECT_EQ(sim->pendingOutfit->source, std::optional<std::uint32_t>(kOutfitGuid));
    const auto before = lot.actor(kSecondLotSim)->parts;

    lot.life->update(16.7, lot.scene);
    const std::int16_t neighbor = lot.world().neighborIdOf(*sim);
    ASSERT_TRUE(lot.life->outfitCache.contains(neighbor));
    EXPECT_EQ(lot.life->outfitCache.at(neighbor).lists.at(kEverydayBody), std::vector{kDress});
    EXPECT_FALSE(sim->pendingOutfit) << "shown, and the request taken";
    EXPECT_TRUE(lot.wears(kSecondLotSim, "sampleclothes_dress"));
    EXPECT_FALSE(lot.wears(kSecondLotSim, "sampleclothes_everyday"));
    for (const auto& part : before) EXPECT_EQ(lot.scene.instances[part.instance].mesh, -1) << "freed";

    // Worn once: a later frame posts nothing again.
    lot.life->update(16.7, lot.scene);
    EXPECT_FALSE(sim->pendingOutfit);
    EXPECT_TRUE(lot.wears(kSecondLotSim, "sampleclothes_dress"));
}

TEST(SampleOutfit, TheDressAndLookTreeChangesTheOutfitAndTracesARay) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLot lot(1);
    ASSERT_TRUE(lot.life);
    lot.life->traceIn(lot.scene, lot.pose, lot.shown);
    lot.life->update(16.7, lot.scene);
    auto& simulation = lot.life->simulation();
    auto* husband = lot.world().object(kHusband);
    ASSERT_TRUE(husband);
    EXPECT_EQ(outfitSource(*husband), 0u) << "lot 1's couple takes no default outfit";
    EXPECT_TRUE(lot.wears(kHusband, "sampleclothes_everyday"));
    const auto* definition = simulation.definitionOf(*husband);
    ASSERT_TRUE(definition);
    // The husband's actor stands where the simulation has him, on the lot's floor, as the drawn
    // pose puts him (the simulation's x runs along the scene's y).
    const float x = float(husband->y) / ts2::sim::kFixedOne, y = float(husband->x) / ts2::sim::kFixedOne;
    ASSERT_TRUE(lot.scene.floorHeight);
    for (auto& a : lot.scene.actors)
        if (a.id == static_cast<std::uint32_t>(kHusband))
            a.placement = ts2::scene::Transform::fromPositionYaw(x, y, lot.scene.floorHeight(husband->level, x, y), 0);

    struct Case {
        std::int16_t target;
        ts2::sim::RunKind answer;
        std::int16_t firstHit;
    };
    // The television and the floor lamp stand in his room and are the first things their rays
    // meet: reached, and each is the answer. The swing out in the yard is behind the room's wall,
    // where the front door stands in it: its ray meets the closed door first and is not reached.
    constexpr std::int16_t kFloorLamp = 2, kTelevision = 7, kSwing = 12, kFrontDoor = 6;
    for (const Case c : {Case{kTelevision, ts2::sim::RunKind::returnedTrue, kTelevision},
                         Case{kFloorLamp, ts2::sim::RunKind::returnedTrue, kFloorLamp},
                         Case{kSwing, ts2::sim::RunKind::returnedFalse, kFrontDoor}}) {
        const std::int16_t params[] = {kHusband, c.target};
        ts2::sim::ThreadState thread;
        const auto run =
            simulation.vm.runNested(thread, husband, definition->group, kDressAndLookTree, kHusband, params);
        ASSERT_EQ(run.message, "") << run.detail;
        EXPECT_EQ(run.kind, c.answer) << c.target;
        EXPECT_EQ(thread.temps[0], c.firstHit) << c.target;
        ASSERT_TRUE(husband->pendingOutfit);
        EXPECT_EQ(husband->pendingOutfit->index, 0);
        EXPECT_EQ(husband->pendingOutfit->source, std::optional<std::uint32_t>(kOutfitGuid));
        EXPECT_EQ(outfitSource(*husband), kOutfitGuid) << "the outfit comes from the sample outfit now";
    }
    lot.life->changeOutfits(lot.scene);
    EXPECT_FALSE(husband->pendingOutfit);
    EXPECT_TRUE(lot.wears(kHusband, "sampleclothes_dress"));
    EXPECT_FALSE(lot.wears(kHusband, "sampleclothes_everyday"));
}

TEST(SampleOutfit, ANeighborMadeInTheOutfitGetsItsBodyFromTheMadeLook) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLot lot(1);
    ASSERT_TRUE(lot.life);
    auto& simulation = lot.life->simulation();
    auto& world = lot.world();
    auto* husband = world.object(kHusband);
    ASSERT_TRUE(husband);
    const auto* definition = simulation.definitionOf(*husband);
    ASSERT_TRUE(definition);
    const auto run = simulation.vm.runTreeOn(*husband, definition->group, kMakeNeighborTree, kHusband, {});
    ASSERT_EQ(run.message, "") << run.detail;
    EXPECT_EQ(run.kind, ts2::sim::RunKind::returnedTrue);
    ASSERT_FALSE(husband->objectArrays.empty() || husband->objectArrays[0].empty());
    const std::int16_t neighbor = husband->objectArrays[0][0];
    const auto* record = world.savedNeighborRecord(neighbor);
    ASSERT_TRUE(record);
    const auto description = app::newSimDescription(*record);
    ASSERT_TRUE(description);
    EXPECT_EQ(*description, (app::LotLife::NewSimDescription{8, 2, 3, kOutfitGuid}));
    EXPECT_FALSE(simulation.characterFileOf(neighbor)) << "made on the lot: no file yet";

    // The Sim of the new neighbor, built from the look made for its description: the outfit's one
    // list fits an adult man, so his everyday body is the dress.
    auto* made = simulation.vm.createObjectAt(record->guid);
    ASSERT_TRUE(made);
    ASSERT_EQ(world.neighborIdOf(*made), neighbor);
    const std::size_t actors = lot.scene.actors.size();
    ASSERT_TRUE(lot.life->addSimActor(lot.scene, *made));
    ASSERT_EQ(lot.scene.actors.size(), actors + 1);
    ASSERT_TRUE(lot.life->newSimLooks.contains(neighbor));
    const auto& look = lot.life->newSimLooks.at(neighbor);
    EXPECT_EQ(look.lists.at(kEverydayBody), std::vector{kDress});
    EXPECT_EQ(look.properties.at("skincolor"), "00000003-0000-0000-0000-000000000000");
    EXPECT_EQ(&lot.life->madeLookOf(neighbor, *description), &look) << "made once";
    EXPECT_TRUE(lot.wears(made->id, "sampleclothes_dress"));
}

// In play the Sims offer both trees as interactions: the selected husband, told to dress up and
// look at his wife and to make a neighbor, runs them from his queue as the lot plays on. He wears
// the dress, a ray is traced, and the wife's object array holds a new neighbor made in the outfit.
TEST(SampleOutfit, TheSimsOfferBothTreesAsInteractionsThatRunInPlay) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    SampleLot lot(1);
    ASSERT_TRUE(lot.life);
    constexpr std::int16_t kWife = 5;
    auto& world = lot.world();
    lot.life->traceIn(lot.scene, lot.pose, lot.shown);
    lot.life->setPaused(false);
    lot.life->update(16.7, lot.scene);
    int rays = 0;
    world.rayTrace = [&rays, traced = world.rayTrace](const ts2::sim::RayRequest& request) {
        ++rays;
        return traced(request);
    };
    lot.life->selectSim(kHusband);
    const auto offered = lot.life->offeredActions(kWife, 0);
    std::vector<std::string> names;
    for (const auto& entry : offered) names.push_back(entry.name);
    ASSERT_EQ(names, (std::vector<std::string>{"Dress Up And Look", "Make A Neighbor"}));
    for (const auto& entry : offered) lot.life->tellSelectedSim(kWife, entry);
    auto* husband = world.object(kHusband);
    auto* wife = world.object(kWife);
    ASSERT_TRUE(husband && wife);
    const auto made = [&] { return !wife->objectArrays.empty() && !wife->objectArrays[0].empty(); };
    int frame = 0;
    for (; frame < 1200 && !(made() && lot.wears(kHusband, "sampleclothes_dress")); ++frame)
        lot.life->update(16.7, lot.scene);
    EXPECT_LT(frame, 1200) << "both interactions ran within 20 s of play";
    EXPECT_EQ(outfitSource(*husband), kOutfitGuid);
    EXPECT_TRUE(lot.wears(kHusband, "sampleclothes_dress"));
    EXPECT_FALSE(lot.wears(kHusband, "sampleclothes_everyday"));
    EXPECT_GE(rays, 1) << "he looked at her";
    ASSERT_TRUE(made());
    const auto* record = world.savedNeighborRecord(wife->objectArrays[0][0]);
    ASSERT_TRUE(record);
    const auto description = app::newSimDescription(*record);
    ASSERT_TRUE(description);
    EXPECT_EQ(*description, (app::LotLife::NewSimDescription{8, 2, 3, kOutfitGuid}));
}

} // namespace
