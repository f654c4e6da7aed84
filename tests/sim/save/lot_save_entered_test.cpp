// An entered lot saved through the save transaction and loaded again.

#include "sim/save/lot_save_entered.hpp"

#include "../character_file_fixture.hpp"
#include "../lamp_lot.hpp"
#include "../small_install.hpp"
#include "content/made_look.hpp"
#include "content/save_journal.hpp"
#include "content/save_test_support.hpp"
#include "content/save_transaction.hpp"
#include "formats/lot_info.hpp"
#include "formats/package.hpp"
#include "formats/reference_list.hpp"
#include "formats/scenegraph_material.hpp"
#include "formats/xobj_writer.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/save/character_look.hpp"
#include "sim/save/state_digest.hpp"
#include "sim/vm/game_inventory.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include <sys/wait.h>

namespace ts2::sim {
namespace {

using test::kLampGuid;
using test::lampLot;

struct EnteredLot {
    test::SmallInstall install;
    std::filesystem::path save = install.lot.parent_path().parent_path().parent_path().parent_path();
    std::filesystem::path hood = install.lot.parent_path().parent_path();
    std::optional<paths::SaveFolder> folder;
    explicit EnteredLot(std::uint32_t moduleVersion = 216, std::uint32_t infoVersion = 216, bool secondInfo = false) {
        test::writeBytes(install.lot, lampLot(moduleVersion, infoVersion, secondInfo));
        test::writeBytes(hood / "N001_Neighborhood.package", test::packageBytes("hood"));
        folder.emplace(save);
    }
    std::unique_ptr<LotSimulation> load() const {
        auto simulation =
            std::make_unique<LotSimulation>(install.install, install.lot, nullptr, 1, std::int16_t{5}, nullptr);
        // The interrupted saves run in a forked child, which copies no other thread but may copy a
        // lock one held: the simulation's catalog job is done before any save.
        simulation->world.geneticsCatalog();
        return simulation;
    }
};

// The run's own counters are not stored with a lot: a reload starts them afresh.
void takeRunCounters(World& fresh, const World& run) {
    fresh.clockMs = run.clockMs;
    fresh.tickCount = run.tickCount;
    fresh.randomSeeds = run.randomSeeds;
    fresh.serialCounter = run.serialCounter;
    fresh.wantCounter = run.wantCounter;
}

TEST(SaveEnteredLot, TickedLotSavesAndReloadsToTheSameDigest) {
    EnteredLot lot;
    auto simulation = lot.load();
    ASSERT_NE(simulation->world.object(1), nullptr);
    for (int i = 0; i < 200; ++i) simulation->tick();
    simulation->world.object(1)->objectData[od::foundInteraction] = 77;
    platform::SaveFileOps ops;
    const auto result = saveEnteredLot(*simulation, lot.install.lot, lot.hood, *lot.folder, {}, ops);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.counts.objectRecords, 1u);
    EXPECT_EQ(result.counts.simulatorRecords, 1u);
    EXPECT_NE(test::recentLog().find("saved the lot: 1 objects, 0 of them new, 0 left out"), std::string::npos);
    const auto reloaded = lot.load();
    ASSERT_NE(reloaded->world.object(1), nullptr);
    EXPECT_EQ(reloaded->world.object(1)->objectData[od::foundInteraction], 77);
    EXPECT_EQ(reloaded->world.object(1)->thread.temps, simulation->world.object(1)->thread.temps);
    EXPECT_EQ(reloaded->vm.globals, simulation->vm.globals);
    EXPECT_EQ(reloaded->vm.randomState, simulation->vm.randomState);
    const auto& a = *simulation->world.object(1);
    const auto& b = *reloaded->world.object(1);
    EXPECT_EQ(b.thread.sleepTicks, a.thread.sleepTicks);
    EXPECT_EQ(b.thread.frames.size(), a.thread.frames.size());
    EXPECT_EQ(b.x, a.x);
    EXPECT_EQ(b.facing, a.facing);
    EXPECT_EQ(b.attributes, a.attributes);
    EXPECT_EQ(b.timers.size(), a.timers.size());
    EXPECT_EQ(b.thread.resumePending, a.thread.resumePending);
    EXPECT_EQ(objectDigest(b), objectDigest(a));
    takeRunCounters(reloaded->world, simulation->world);
    EXPECT_EQ(reloaded->digest(), simulation->digest());
    // The saved form renews a Sim's interaction sequence ids as a load does and leaves the run as it was.
    auto& sim = *simulation->world.object(1);
    sim.lastQueueId = 9;
    const auto live = simulation->digest();
    EXPECT_EQ(savedFormDigest(*simulation), savedFormDigest(*reloaded));
    EXPECT_EQ(simulation->digest(), live);
}

// A lot an older game saved, its module and records at version 180, is saved at the version the
// game writes and reloads to the state it was saved from.
TEST(SaveEnteredLot, OlderLotSavesAtTheWrittenVersion) {
    EnteredLot lot(180);
    auto simulation = lot.load();
    ASSERT_NE(simulation->world.object(1), nullptr);
    EXPECT_EQ(simulation->world.object(1)->x, 3.5f * 65536);
    for (int i = 0; i < 200; ++i) simulation->tick();
    const auto saved = savedFormDigest(*simulation);
    platform::SaveFileOps ops;
    const auto result = saveEnteredLot(*simulation, lot.install.lot, lot.hood, *lot.folder, {}, ops);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.counts.objectRecords, 1u);
    const auto bytes = content::readWholeFile(lot.install.lot, ops);
    dbpf::Package package{std::span<const std::byte>(bytes)};
    const auto module = std::find_if(package.entries.begin(), package.entries.end(), [](const auto& entry) {
        return entry.key.type == objm::kResourceType && entry.key.instance == 1;
    });
    ASSERT_NE(module, package.entries.end());
    const auto full = objm::readObjectModuleFull(package.read(*module));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->version, 216u);
    const auto reloaded = lot.load();
    takeRunCounters(reloaded->world, simulation->world);
    EXPECT_EQ(savedFormDigest(*reloaded), saved);
}

// What the save does not keep leaves the saved form alone: where the empty want slots stand, when a want
// clock was last advanced, and a played clip's start below the whole millisecond.
TEST(SaveEnteredLot, SavedFormLeavesOutWhatTheSaveDropsAndTheLiveStateAlone) {
    EnteredLot lot;
    auto simulation = lot.load();
    for (int i = 0; i < 20; ++i) simulation->tick();
    auto& world = simulation->world;
    auto& lamp = *world.object(1);
    swaf::Want held;
    held.wantId = 0x113;
    held.flag = 1;
    const auto now = world.clockMs;
    struct Case {
        std::size_t slot;
        std::int32_t counterBack;
        double playedFor;
    };
    std::vector<std::uint64_t> saved, live;
    for (const auto& c : {Case{0, 0, 100.25}, Case{2, 5, 100.75}, Case{3, 9, 100.0}}) {
        auto& wants = world.wantsOf(1);
        std::fill(wants.begin(), wants.end(), swaf::Want{});
        wants[c.slot] = held;
        world.wantClockOf(1).lastCounter = world.wantCounter - c.counterBack;
        PlayedAnimation played;
        played.name = "a-lamp-glow";
        played.start = now - c.playedFor;
        lamp.mainAnimation = played;
        live.push_back(simulation->digest());
        saved.push_back(savedFormDigest(*simulation));
        EXPECT_EQ(simulation->digest(), live.back());
    }
    EXPECT_EQ(saved[1], saved[0]);
    EXPECT_EQ(saved[2], saved[0]);
    EXPECT_NE(live[1], live[0]);
}

// A lot the save can't write, or a save folder it can't reach, is refused with nothing written;
// a lot info record of an older version beside one it reads is no reason to refuse.
TEST(SaveEnteredLot, RefusalsWriteNothing) {
    struct Case {
        std::uint32_t moduleVersion;
        std::uint32_t infoVersion;
        bool secondInfo;
        bool removeHood;
        bool notHeld;
        std::string error;
    };
    const std::string older = "the lot was last saved by an older version of the game, which Orvane cannot write yet";
    for (const Case& c : {Case{193, 216, false, false, false, older}, Case{216, 147, false, false, false, older},
                          Case{216, 217, false, false, false, older}, Case{216, 147, true, false, false, ""},
                          Case{216, 216, false, true, false, "the neighborhood's package could not be read"},
                          Case{216, 216, false, false, true, "the save folder is not held by this game"}}) {
        SCOPED_TRACE(testing::Message() << "module " << c.moduleVersion << " info " << c.infoVersion);
        EnteredLot lot(c.moduleVersion, c.infoVersion, c.secondInfo);
        auto simulation = lot.load();
        if (c.removeHood) std::filesystem::remove(lot.hood / "N001_Neighborhood.package");
        if (c.notHeld) lot.folder->held = false;
        const auto before = test::snapshot(lot.save);
        platform::SaveFileOps ops;
        const auto result = saveEnteredLot(*simulation, lot.install.lot, lot.hood, *lot.folder, {}, ops);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(test::snapshot(lot.save) == before, !c.error.empty());
        if (c.notHeld) lot.folder->held = true;
    }
}

// A Sim whose clothes changed: its character file is rebuilt for the look in the same commit; a
// file that can't be read refuses the save, a look that can't be applied leaves the file alone.
TEST(SaveEnteredLot, ChangedLooksRewriteCharacterFiles) {
    struct Case {
        bool fileExists;
        bool withLook;
        std::string error;
        std::size_t rewritten;
    };
    for (const Case& c : {Case{true, true, "", 1}, Case{false, true, "a character file could not be read", 0},
                          Case{true, false, "", 0}}) {
        EnteredLot lot;
        const auto file = lot.hood / "Characters" / "N001_User00007.package";
        dbpf::PackageImage character;
        character.put(kAgeDataKey, propertyset::writeBinary(ageDataEntries(0xFFFF, 8, 1, 1.0f, "s1", "", "", 0)));
        character.put(referenceListKey(1), referenceListBytes({}));
        if (c.fileExists) test::writeBytes(file, character.toBytes());
        auto simulation = lot.load();
        const auto before = test::snapshot(lot.save);
        auto look = std::make_shared<content::MadeLook>();
        look->properties = {{"skincolor", "s5"}};
        EnteredLotSave save;
        save.changedLooks.push_back({4, file, c.withLook ? look : nullptr, std::nullopt, 0});
        std::vector<std::filesystem::path> readAgain;
        save.readAgain = [&readAgain](const std::filesystem::path& path) { readAgain.push_back(path); };
        platform::SaveFileOps ops;
        const auto result = saveEnteredLot(*simulation, lot.install.lot, lot.hood, *lot.folder, std::move(save), ops);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.rewrittenFiles.size(), c.rewritten);
        EXPECT_EQ(readAgain.size(), c.rewritten);
        if (!c.error.empty()) {
            EXPECT_EQ(test::snapshot(lot.save), before);
            continue;
        }
        platform::SaveFileOps readOps;
        const auto now = content::readWholeFile(file, readOps);
        EXPECT_EQ(now == character.toBytes(), c.rewritten == 0);
        if (c.rewritten) EXPECT_EQ(now, updateCharacterResources(character.toBytes(), *look));
    }
}

// Two Sims whose look and face changed, saved together: each file reads back with the look's list
// in its age data and reference list 1, its face material renamed and nothing of the character
// types left unreached. Both searches start from one number: the second passes by the name the
// first took in the same save.
TEST(SaveEnteredLot, ChangedLooksAndFacesOfTwoSimsTakeTwoNames) {
    using namespace test::characterfile;
    EnteredLot lot;
    const std::filesystem::path files[] = {lot.hood / "Characters" / "N001_User00007.package",
                                           lot.hood / "Characters" / "N001_User00008.package"};
    for (const auto& file : files) test::writeBytes(file, CharacterFile().bytes());
    auto simulation = lot.load();
    const ResourceKey body{0xEBCF3E27, 0x1C0532FA, 7, 0};
    auto look = std::make_shared<content::MadeLook>();
    look->properties = {{"skincolor", "s5"}};
    look->lists = {{0x00010008, {body}}};
    const FaceComposition face{"ss_base", {{"t1", "m1"}}, {"eyes"}};
    EnteredLotSave save;
    save.changedLooks = {{4, files[0], look, face, 0x10}, {5, files[1], look, face, 0x10}};
    platform::SaveFileOps ops;
    const auto result = saveEnteredLot(*simulation, lot.install.lot, lot.hood, *lot.folder, std::move(save), ops);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.savedFaces, (std::vector<std::int16_t>{4, 5}));
    for (std::size_t i = 0; i < 2; ++i) {
        const auto material = key(kMaterialType, fmt::format("ss_customPart_0x{:x}_3_1_cmpm_txmt", 0x10 + i));
        const std::set<ResourceKey> reached{
            kAgeDataKey, facePartKey(1), facePartKey(2), referenceListKey(1),
            kModel1,     kShape1,        material,       key(kTextureType, "skin_tex_txtr")};
        const auto bytes = content::readWholeFile(files[i], ops);
        dbpf::Package package{std::span<const std::byte>(bytes)};
        std::set<ResourceKey> kinds;
        std::map<std::string, std::string> age;
        std::vector<ResourceKey> references;
        for (const auto& e : package.entries) {
            if (std::find(characterResourceTypes.begin(), characterResourceTypes.end(), e.key.type) !=
                characterResourceTypes.end())
                kinds.insert(e.key);
            if (e.key == kAgeDataKey) age = propertyset::textMap(package.read(e));
            if (e.key == referenceListKey(1)) references = scenegraph::readReferenceList(package.read(e));
            if (e.key.type == kMaterialType) (void)scenegraph::readMaterialDefinition(package.read(e));
        }
        EXPECT_EQ(kinds, reached) << i;
        EXPECT_EQ(age.at("skincolor"), "s5");
        EXPECT_EQ(age.at("listcnt"), "1");
        EXPECT_EQ(age.at("lk0"), "65544");
        const auto element = std::stoul(age.at("le0_0"));
        ASSERT_LT(element, references.size());
        EXPECT_EQ(references[element], body);
    }
}

// The save, with a changed game-wide inventory, interrupted at each file operation in turn: after
// the recovery the folder holds exactly the old or the new files and loads again.
TEST(SaveEnteredLot, InterruptedSaveRecoversToTheOldOrNewFiles) {
    const auto run = [](EnteredLot& lot, platform::SaveFileOps& ops) {
        auto simulation = lot.load();
        for (int i = 0; i < 20; ++i) simulation->tick();
        GameInventory inventory(lot.save);
        inventory.inventory()->firstTokens.push_back(InventoryToken{0x55, 1, 0, 0, 0, {}});
        EnteredLotSave save;
        save.gameInventory = &inventory;
        return saveEnteredLot(*simulation, lot.install.lot, lot.hood, *lot.folder, std::move(save), ops).error;
    };
    const auto prepare = [](EnteredLot& lot) {
        dbpf::PackageImage manager;
        manager.put({1, 2, 3, 0}, std::vector<std::byte>(8));
        test::writeBytes(lot.save / "Neighborhoods" / "NeighborhoodManager.package", manager.toBytes());
    };
    EnteredLot probe;
    prepare(probe);
    const auto digestBefore = probe.load()->digest();
    test::FaultyOps counting;
    ASSERT_EQ(run(probe, counting), "");
    const auto after = test::snapshot(probe.save);
    const auto digestAfter = probe.load()->digest();
    EXPECT_NE(digestAfter, digestBefore);
    ASSERT_EQ(GameInventory(probe.save).inventory()->firstTokens.size(), 1u);
    for (const auto mode : {test::FaultyOps::Mode::fail, test::FaultyOps::Mode::kill}) {
        for (int at = 0; at < counting.calls; ++at) {
            EnteredLot lot;
            prepare(lot);
            const auto before = test::snapshot(lot.save);
            test::FaultyOps faulty;
            faulty.mode = mode;
            faulty.at = at;
            test::runInterrupted(faulty, [&](test::FaultyOps& ops) { run(lot, ops); });
            content::recoverInterruptedSave(*lot.folder);
            const auto now = test::snapshot(lot.save);
            const bool old = now == before;
            // The new files hash as the probe's: the same ticks give the same bytes.
            EXPECT_TRUE(old || now == after) << "operation " << at;
            const auto reloaded = lot.load();
            EXPECT_NE(reloaded->world.object(1), nullptr);
            EXPECT_EQ(reloaded->digest(), old ? digestBefore : digestAfter) << "operation " << at;
        }
    }
}

} // namespace
} // namespace ts2::sim
