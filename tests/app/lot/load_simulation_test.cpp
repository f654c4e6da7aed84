// A lot's simulation built on a worker thread, as the game controller's job builds it, and the
// logged refusal of a lot that can't be read.

#include "app/lot/load_simulation.hpp"
#include "app/lot/route_sources.hpp"
#include "content/lot_reader.hpp"
#include "scene/assets.hpp"
#include "scene/outfit_properties.hpp"

#include "../../sim/geometry_test_support.hpp"
#include "../../sim/small_install.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <stdexcept>

namespace {

TEST(LoadSimulation, BuildsOnAWorkerThreadAndRefusesAnUnreadableLot) {
    ts2::test::SmallInstall install;
    auto job = std::async(std::launch::async, [&] {
        return app::loadSimulation(install.install, install.lot, std::uint32_t{1}, std::int16_t{5});
    });
    const auto loaded = job.get();
    const auto& simulation = loaded.simulation;
    ASSERT_NE(simulation, nullptr);
    EXPECT_NE(simulation->codeSource.definition(ts2::test::kLampGuid), nullptr);
    EXPECT_EQ(simulation->vm.globals[43], 5);
    simulation->tick();

    // Lot life's route sources fill the World's callbacks; a lot whose models can't be listed
    // still gets sources that read models when asked.
    EXPECT_FALSE(simulation->world.boneOf);
    auto assets = std::make_shared<ts2::scene::Assets>(install.install);
    app::installRouteSources(*simulation, assets, install.lot.parent_path() / "gone.package");
    EXPECT_TRUE(simulation->world.boneOf);
    EXPECT_TRUE(ts2::test::logMentions("the lot's route models can't be listed"));

    // The loading-time look source makes assets of its own on its first question.
    ASSERT_NE(loaded.looks, nullptr);
    EXPECT_EQ(loaded.looks->outfits, nullptr);
    ASSERT_TRUE(simulation->world.outfitProperty);
    EXPECT_EQ(simulation->world.outfitProperty({}, 999, 1, 3), std::nullopt) << "no such neighbor";
    ASSERT_NE(loaded.looks->outfits, nullptr);
    ASSERT_NE(loaded.looks->assets, nullptr);
    EXPECT_EQ(loaded.looks->outfits->assets, loaded.looks->assets.get());

    const auto missing = install.lot.parent_path() / "N001_Lot9.package";
    const auto refused = app::loadSimulation(install.install, missing, std::nullopt, std::nullopt);
    EXPECT_EQ(refused.simulation, nullptr);
    EXPECT_NE(refused.looks, nullptr) << "the look state is still returned";
    EXPECT_TRUE(ts2::test::logMentions("the lot's Sims won't come to life: "));
}

// Entering a lot reads its package once and hands the lot to the simulation's job: the simulation
// builds on that lot, not on the file (gone here by the time it builds), and a read that failed
// is refused as any other failure.
TEST(LoadSimulation, BuildsOnTheLotHandedToIt) {
    ts2::test::SmallInstall install;
    auto lot = ts2::content::readLot(install.lot);
    lot.objectNames[7] = "handed";
    std::filesystem::remove(install.lot);
    std::promise<std::shared_ptr<const ts2::content::Lot>> read;
    auto job = std::async(std::launch::async, [&install, handed = read.get_future().share()] {
        return app::loadSimulation(install.install, install.lot, handed, std::uint32_t{1}, std::int16_t{5});
    });
    read.set_value(std::make_shared<const ts2::content::Lot>(std::move(lot)));
    const auto loaded = job.get();
    ASSERT_NE(loaded.simulation, nullptr);
    EXPECT_EQ(loaded.simulation->loadModelNames.at(7), "handed");
    ASSERT_NE(loaded.simulation->routeLot, nullptr);
    EXPECT_EQ(loaded.simulation->routeLot->objectNames.at(7), "handed");
    EXPECT_EQ(loaded.simulation->vm.globals[43], 5);

    std::promise<std::shared_ptr<const ts2::content::Lot>> failed;
    failed.set_exception(std::make_exception_ptr(std::runtime_error("DBPF: cannot open the handed lot")));
    EXPECT_EQ(app::loadSimulation(install.install, install.lot, failed.get_future().share(), std::nullopt, std::nullopt)
                  .simulation,
              nullptr);
    EXPECT_TRUE(ts2::test::logMentions("the lot's Sims won't come to life: DBPF: cannot open the handed lot"));
}

} // namespace
