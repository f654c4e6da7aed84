/*
 * Checks how the game-wide inventory, kept as one resource inside the neighborhood manager
 * package, is loaded, compared, saved and protected from bad writes. A test prepares a save folder
 * on disk, builds GameInventory from its root, edits the inventory in place and saves it, alone or
 * inside a larger transaction. Loading happens in the constructor, so the package must be written
 * before that object is made. Results are judged from disk, by reading the package again or
 * comparing folder snapshots.
 */
#include "sim/vm/game_inventory.hpp"

#include "content/save_journal.hpp"
#include "content/save_test_support.hpp"
#include "content/save_transaction.hpp"
#include "content/unpacked_bytes.hpp"
#include "formats/neighborhood.hpp"
#include "formats/package_writer.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace ts2::sim {
namespace {

using test::SaveFixture;

// The fixed values are nonzero and differ from each other, so a lost or swapped field can show up
// when tokens are compared.
InventoryToken token(std::uint32_t guid, std::vector<std::int16_t> properties = {}) {
    InventoryToken t;
    t.guid = guid;
    t.flags = 1;
    t.category = 3;
    t.objectLink = 7;
    t.properties = std::move(properties);
    return t;
}

struct InventoryFixture : SaveFixture {
    // Built from a base class member, which works because the base is constructed first.
    std::filesystem::path manager = neighborhoods / "NeighborhoodManager.package";
    const dbpf::ResourceKey other{0x12345678, 0xFFFFFFFF, 1, 0};

    // A manager package with another resource first and, when given, the inventory record.
    void putManager(const std::optional<std::vector<std::byte>>& record) {
        // The image starts empty and replaces the file, so a call without a record also drops one
        // written earlier. Put order decides the position: the other resource is entry 0, the
        // inventory entry 1.
        dbpf::PackageImage image;
        image.put(other, test::bytesOf("other resource"));
        if (record) image.put(kGameInventoryKey, *record);
        put(manager, image.toBytes());
    }
    std::optional<Inventory> storedInventory() const {
        // Reads the file again on each call, so the answer is what was really stored, not what a
        // GameInventory holds in memory.
        const dbpf::PackageImage image(test::readFile(manager));
        for (const auto& resource : image.resources)
            if (resource.key == kGameInventoryKey) return ngbh::readInventory(unpackedBytes(resource));
        return std::nullopt;
    }
};

Inventory sampleInventory() {
    Inventory inventory;
    inventory.firstTokens = {token(0x1111, {1, 2}), token(0x2222)};
    inventory.secondTokens = {token(0x3333, {-5})};
    return inventory;
}

TEST(GameInventory, ReadsChangesSavesAndRereads) {
    InventoryFixture f;
    f.putManager(ngbh::writeInventory(sampleInventory()));
    GameInventory game(f.root);
    ASSERT_TRUE(game.maySave());
    EXPECT_EQ(game.inventory()->firstTokens, sampleInventory().firstTokens);
    EXPECT_FALSE(game.changed());

    game.inventory()->secondTokens.push_back(token(0x4444, {9, 9, 9}));
    // The edit went through the pointer without telling the object. Reading through the same
    // pointer above did not count as a change, so changed() has to compare contents.
    EXPECT_TRUE(game.changed());
    game.save(&f.folder);
    EXPECT_NE(test::recentLog().find("saved the game-wide inventory"), std::string::npos);

    GameInventory again(f.root);
    EXPECT_EQ(again.inventory()->firstTokens, game.inventory()->firstTokens);
    EXPECT_EQ(again.inventory()->secondTokens, game.inventory()->secondTokens);
    // The other resource stays first and byte for byte the same.
    const dbpf::PackageImage image(test::readFile(f.manager));
    ASSERT_EQ(image.resources.size(), 2u);
    EXPECT_EQ(image.resources[0].key, f.other);
    EXPECT_EQ(unpackedBytes(image.resources[0]), test::bytesOf("other resource"));
    // A finished save leaves no journal behind.
    EXPECT_FALSE(std::filesystem::exists(content::journalPath(f.root)));
}

TEST(GameInventory, UnchangedRunWritesNothingEvenWhenTheFileChangedMeanwhile) {
    InventoryFixture f;
    f.putManager(ngbh::writeInventory(sampleInventory()));
    GameInventory game(f.root);
    // The new file has no inventory record, so writing the loaded one back would show in the
    // snapshot.
    f.putManager(std::nullopt); // someone else rewrote it
    const auto before = test::snapshot(f.root);
    game.save(&f.folder);
    EXPECT_EQ(test::snapshot(f.root), before);
}

TEST(GameInventory, WithoutTheResourceStartsEmptyAndAppendsOnlyWhenChanged) {
    InventoryFixture f;
    f.putManager(std::nullopt);
    {
        // Starting empty is not a change by itself, so this first save must leave the folder
        // alone.
        GameInventory game(f.root);
        EXPECT_TRUE(game.maySave());
        const auto before = test::snapshot(f.root);
        game.save(&f.folder);
        EXPECT_EQ(test::snapshot(f.root), before);
    }
    GameInventory game(f.root);
    game.inventory()->firstTokens.push_back(token(0x5555));
    game.save(&f.folder);
    const dbpf::PackageImage image(test::readFile(f.manager));
    ASSERT_EQ(image.resources.size(), 2u);
    EXPECT_EQ(image.resources[1].key, kGameInventoryKey);
    // The new record is last in the stored data as well as in the resource list.
    EXPECT_EQ(image.dataOrder.back(), 1u);
    ASSERT_TRUE(f.storedInventory());
    EXPECT_EQ(f.storedInventory()->firstTokens, game.inventory()->firstTokens);
}

TEST(GameInventory, WithoutThePackageStartsEmptyAndIsNeverSaved) {
    InventoryFixture f;
    const std::string logBefore = test::recentLog();
    GameInventory game(f.root);
    // A package that does not exist is a normal start, so nothing is logged, unlike the unreadable
    // cases below.
    EXPECT_EQ(test::recentLog(), logBefore);
    EXPECT_FALSE(game.maySave());
    game.inventory()->firstTokens.push_back(token(1));
    game.save(&f.folder);
    EXPECT_FALSE(std::filesystem::exists(f.manager));
    GameInventory none{std::filesystem::path{}};
    EXPECT_FALSE(none.maySave());
}

TEST(GameInventory, UnreadableRecordIsLoggedAndNeverSaved) {
    auto tooLong = ngbh::writeInventory(sampleInventory());
    // One byte after a complete record is enough to make it unreadable.
    tooLong.push_back(std::byte{0});
    auto version215 = ngbh::writeInventory(sampleInventory());
    // The length stays right here, so the refusal comes from the first byte alone.
    version215[0] = std::byte{215};
    for (const auto& record : {tooLong, version215}) {
        InventoryFixture f;
        f.putManager(record);
        GameInventory game(f.root);
        EXPECT_NE(test::recentLog().find("the game-wide inventory in NeighborhoodManager.package can't be read, "
                                         "so it starts empty and is not saved"),
                  std::string::npos);
        EXPECT_FALSE(game.maySave());
        EXPECT_TRUE(game.inventory()->firstTokens.empty());
        // Gives save() a change to write, so an untouched folder proves the refusal and not just
        // the lack of edits.
        game.inventory()->firstTokens.push_back(token(1));
        const auto before = test::snapshot(f.root);
        game.save(&f.folder);
        EXPECT_EQ(test::snapshot(f.root), before);
    }
}

TEST(GameInventory, DamagedPackageIsLoggedAndNeverSaved) {
    InventoryFixture f;
    // The text opens with the DBPF signature, so the reader has to notice that what follows is no
    // package.
    f.put(f.manager, test::bytesOf("DBPF but not really a package"));
    GameInventory game(f.root);
    EXPECT_NE(test::recentLog().find("NeighborhoodManager.package can't be read, so the game-wide inventory starts "
                                     "empty and is not saved: "),
              std::string::npos);
    EXPECT_FALSE(game.maySave());
}

TEST(GameInventory, NoSaveWithoutTheFolderLock) {
    InventoryFixture f;
    f.putManager(std::nullopt);
    GameInventory game(f.root);
    game.inventory()->firstTokens.push_back(token(1));
    const auto before = test::snapshot(f.root);
    // A null folder and a folder whose lock is not held must both stop the save, even with a
    // change pending.
    game.save(nullptr);
    f.folder.held = false;
    game.save(&f.folder);
    f.folder.held = true;
    EXPECT_EQ(test::snapshot(f.root), before);
}

TEST(GameInventory, AddedToALotSaveTransactionAndRenewedAfterTheCommit) {
    InventoryFixture f;
    f.putManager(std::nullopt);
    GameInventory game(f.root);
    game.inventory()->secondTokens.push_back(token(0x6666));
    platform::SaveFileOps ops;
    content::SaveTransaction transaction(f.folder, ops);
    // addTo() only queues the record and hands it back. The caller commits first and then passes
    // it to savedAs(); the other way round, a failed commit would leave the change marked as
    // saved.
    auto record = game.addTo(transaction, ops);
    ASSERT_TRUE(record);
    transaction.commit();
    game.savedAs(std::move(*record));
    EXPECT_FALSE(game.changed());
    ASSERT_TRUE(f.storedInventory());
    EXPECT_EQ(f.storedInventory()->secondTokens, game.inventory()->secondTokens);
    content::SaveTransaction second(f.folder, ops);
    // Nothing changed since savedAs(), so a second transaction gets no record.
    EXPECT_FALSE(game.addTo(second, ops));
}

// Each file operation of the save fails, or the process dies there; after the recovery the folder
// holds exactly the old or the new package and no work files.
TEST(GameInventory, InterruptedSaveRecoversToOldOrNew) {
    for (const auto mode : {test::FaultyOps::Mode::fail, test::FaultyOps::Mode::kill}) {
        // An undisturbed save first, to count its file operations and to capture the finished
        // folder for the comparison below.
        InventoryFixture probe;
        probe.putManager(ngbh::writeInventory(sampleInventory()));
        test::FaultyOps counting;
        {
            GameInventory game(probe.root);
            game.inventory()->firstTokens.clear();
            game.save(&probe.folder, counting);
        }
        const auto after = test::snapshot(probe.root);
        // With no operations counted, the loop below would pass without testing anything.
        ASSERT_GT(counting.calls, 3);
        for (int at = 0; at < counting.calls; ++at) {
            InventoryFixture f;
            f.putManager(ngbh::writeInventory(sampleInventory()));
            const auto before = test::snapshot(f.root);
            GameInventory game(f.root);
            game.inventory()->firstTokens.clear();
            test::FaultyOps faulty;
            faulty.mode = mode;
            faulty.at = at;
            test::runInterrupted(faulty, [&](test::FaultyOps& ops) { game.save(&f.folder, ops); });
            content::recoverInterruptedSave(f.folder);
            const auto now = test::snapshot(f.root);
            // The finished snapshot comes from another fixture, so this match needs snapshots free
            // of the folder's own location and a save that writes the same bytes each time.
            EXPECT_TRUE(now == before || now == after) << "operation " << at;
            // Old and new both hold a record, since clearing firstTokens leaves secondTokens in
            // place.
            const auto stored = f.storedInventory();
            ASSERT_TRUE(stored) << "operation " << at;
        }
    }
}

} // namespace
} // namespace ts2::sim
