// A lot simulation built from a small install and a lot package, ticked on the real machine.

#include "sim/lot_simulation.hpp"

#include "sim/object_defaults.hpp"
#include "sim_test_support.hpp"

#include "../content/lot_package.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ts2::sim {
namespace {

dbpf::ResourceKey k(std::uint32_t type, std::uint32_t group, std::uint32_t instance) {
    return {type, group, instance, 0};
}

constexpr std::uint32_t kGroup = 0x7F000100;
constexpr std::uint32_t kLampGuid = 0x0A0B0C01;
constexpr std::uint32_t kSimGuid = 0x0A0B0C02;
constexpr std::uint16_t T = bhav::kReturnTrue;

void writeBytes(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint16_t> definitionWords(std::uint32_t guid, bool person) {
    std::vector<std::uint16_t> words(80, 0);
    if (person) words[9] = 2;
    words[14] = static_cast<std::uint16_t>(guid);
    words[15] = static_cast<std::uint16_t>(guid >> 16);
    return words;
}

struct SmallInstall {
    test::TempFolder folder;
    std::filesystem::path install = folder.path() / "Game";
    std::filesystem::path lot;

    // A lamp whose main tree sleeps and counts in a temp, and whose function 3 sets its
    // object data 10; a Sim whose main tree idles; one tree that fails.
    explicit SmallInstall(bool failingMain = false) {
        dbpf::PackageImage image;
        const auto put = [&](std::uint32_t type, std::uint32_t group, std::uint32_t instance,
                             std::vector<std::byte> bytes) { image.put(k(type, group, instance), bytes); };
        put(test::kObjdType, kGroup, 0x80, test::definitionBytes("lamp", definitionWords(kLampGuid, false)));
        put(test::kObjdType, kGroup, 0x81, test::definitionBytes("sim", definitionWords(kSimGuid, true)));
        put(test::kObjfType, kGroup, 0x80, test::functionTableBytes({{0, 0}, {0, 0x1001}, {0, 0}, {0, 0x1003}}));
        put(test::kObjfType, kGroup, 0x81, test::functionTableBytes({{0, 0}, {0, 0x1002}}));
        // 0x1001: temp 0 += 1; param 0 := 3; sleep for param 0 ticks; again.
        std::vector<bhav::Instruction> main{
            test::expr(8, 0, 3, 7, 1, 1, 1), // temp 0 += literal 1
            test::expr(9, 0, 5, 7, 3, 2, 2), // param 0 := literal 3
            test::op(0, 0, 0, {0, 0}),        // sleep param 0, then back to 0
        };
        if (failingMain) main[0] = test::op(0x0FFF, T, T); // a call of a tree that is not there
        put(test::kBhavType, kGroup, 0x1001, test::behaviorBytes(test::tree("lamp main", main, 4)));
        put(test::kBhavType, kGroup, 0x1002,
            test::behaviorBytes(test::tree("sim main", {test::op(0, 0, 0, {0, 0})}, 4)));
        put(test::kBhavType, kGroup, 0x1003,
            test::behaviorBytes(test::tree("lamp reset", {test::expr(3, 10, 5, 7, 7, T, T)})));
        writeBytes(install / "TSData" / "Res" / "Objects" / "objects.package", image.toBytes());
        test::LotPackage lotPackage;
        lot = folder.path() / "Save" / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
        std::filesystem::create_directories(lot.parent_path());
        writeBytes(lot, test::buildPackage(lotPackage.resources));
    }
};

std::unique_ptr<LotSimulation> simulation(const SmallInstall& install, std::uint32_t seed = 1) {
    return std::make_unique<LotSimulation>(install.install, install.lot, nullptr, seed, std::int16_t{5}, nullptr);
}

SimObject& add(LotSimulation& s, std::uint32_t guid) {
    const auto* definition = s.codeSource.definition(guid);
    EXPECT_NE(definition, nullptr);
    SimObject& object = *s.world.newObject(definition->group, definition->type, 0);
    initFromDefinition(object, *definition, s.codeSource);
    return object;
}

TEST(LotSimulation, BuildsWithoutANeighborhoodWithDefaultWeather) {
    SmallInstall install;
    const auto s = simulation(install);
    EXPECT_EQ(s->world.weather[0], 1u);
    EXPECT_FALSE(s->world.savedNeighborhood);
    EXPECT_EQ(s->vm.globals[43], 5);
    EXPECT_EQ(s->vm.globals[4], 2); // hour 0 is night
    EXPECT_EQ(s->vm.randomState, 1u);
    EXPECT_EQ(s->world.randomSeeds[0], 1u);
    EXPECT_TRUE(s->loaded.refusals.empty());
    EXPECT_NE(s->codeSource.definition(kLampGuid), nullptr);
    EXPECT_FALSE(s->characterFileOf(1));
    EXPECT_TRUE(s->householdSims().empty());
    EXPECT_TRUE(s->characterFiles.empty());
}

TEST(LotSimulation, ADamagedScriptPackageCostsOnlyTheScripts) {
    SmallInstall install;
    writeBytes(install.install / "TSData" / "Res" / "ObjectScripts" / "objectscripts.package",
               std::vector<std::byte>(40, std::byte{7}));
    const auto s = simulation(install);
    EXPECT_FALSE(s->world.luaRuntime);
    add(*s, kLampGuid);
    s->tick();
    EXPECT_EQ(s->tickCount, 1u);
}

TEST(LotSimulation, HouseholdFollowsTheRichestFamilyOfTheLot) {
    SmallInstall install;
    const auto s = simulation(install);
    auto& first = add(*s, kSimGuid);
    add(*s, kSimGuid);
    auto hood = std::make_shared<SavedNeighborhood>();
    hood->familyLot[4] = 1;
    hood->familyMembers[4] = {static_cast<std::int32_t>(kSimGuid), 77};
    hood->neighbors[9].guid = kSimGuid;
    s->world.setSavedNeighborhood(hood);
    s->world.lotNumber = 1;
    const auto& sims = s->householdSims();
    EXPECT_EQ(sims, (std::vector<std::int16_t>{first.id}));
    EXPECT_EQ(&s->householdSims(), &sims);
    s->setCharacterFileOf(9, "/x/Characters/a.package");
    EXPECT_EQ(s->characterFileOf(9), std::filesystem::path("/x/Characters/a.package"));
    EXPECT_EQ(s->neighborGroup(9), kGroup);
}

TEST(LotSimulation, TicksRunThreadsAndSleeps) {
    SmallInstall install;
    const auto s = simulation(install);
    auto& lamp = add(*s, kLampGuid);
    ASSERT_EQ(lamp.thread.frames.size(), 1u);
    for (int i = 0; i < 12; ++i) s->tick();
    // One run every three ticks: the count reaches 4 in twelve ticks.
    EXPECT_EQ(lamp.thread.temps[0], 4);
    EXPECT_EQ(s->tickCount, 12u);
    EXPECT_EQ(s->vm.globals[6], 24);
    EXPECT_NEAR(s->world.clockMs, 12 * 41.963911036508605, 1e-9);
}

TEST(LotSimulation, TwoConstructionsTickToTheSameDigest) {
    std::vector<std::uint64_t> digests[2];
    for (auto& run : digests) {
        SmallInstall install;
        const auto s = simulation(install, 1);
        add(*s, kLampGuid);
        add(*s, kSimGuid);
        add(*s, kLampGuid);
        for (int i = 1; i <= 3000; ++i) {
            s->tick();
            if (i % 1000 == 0) run.push_back(s->digest());
        }
    }
    EXPECT_EQ(digests[0], digests[1]);
}

TEST(LotSimulation, AFailedRunReinitialisesAndIsLoggedOnce) {
    SmallInstall install(true);
    const auto s = simulation(install);
    auto& lamp = add(*s, kLampGuid);
    s->tick();
    s->tick();
    EXPECT_EQ(s->errorStats.size(), 1u);
    EXPECT_EQ(s->errorStats.begin()->second.count, 2u);
    // Function 3 ran on the re-initialisation and the thread started again.
    EXPECT_EQ(lamp.objectData[10], 7);
    EXPECT_EQ(lamp.thread.frames.size(), 1u);
}

TEST(LotSimulation, ErrorReportsWaitWithTestingCheats) {
    SmallInstall install;
    const auto s = simulation(install);
    auto& lamp = add(*s, kLampGuid);
    s->world.testingCheats = 1;
    RunResult failure;
    failure.kind = RunKind::stepLimit;
    failure.message = "too long";
    EXPECT_TRUE(s->queueErrorReport(lamp, failure));
    EXPECT_TRUE(s->queueErrorReport(lamp, failure));
    ASSERT_EQ(s->errorReports.size(), 1u);
    EXPECT_EQ(s->errorReports.front().text, "Too many iterations.");
    s->answerErrorReport(2);
    EXPECT_TRUE(s->errorReports.empty());
    EXPECT_EQ(s->world.object(lamp.id), nullptr);
    s->world.testingCheats = 0;
    EXPECT_FALSE(s->queueErrorReport(lamp, failure));
}

TEST(LotSimulation, RunResultsAreCountedAndTheFirst32Logged) {
    SmallInstall install;
    const auto s = simulation(install);
    for (int i = 0; i < 40; ++i) {
        RunResult failure;
        failure.kind = RunKind::error;
        failure.message = "bad";
        failure.detail = std::to_string(i);
        s->reportRunResult(failure, 3);
    }
    RunResult fine;
    s->reportRunResult(fine, 3);
    EXPECT_EQ(s->errorStats.size(), 40u);
    EXPECT_EQ(s->errorStats.at("error: bad (7)").objectId, 3);
}

TEST(LotSimulation, RemovedObjectsRunTheirCleanupAndGo) {
    SmallInstall install;
    const auto s = simulation(install);
    auto& lamp = add(*s, kLampGuid);
    const auto id = lamp.id;
    s->world.removeObject(lamp);
    s->tick();
    EXPECT_EQ(s->world.objectIncludingRemoved(id), nullptr);
}

} // namespace
} // namespace ts2::sim
