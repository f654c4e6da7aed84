/*
 * Tests the index that maps each resource key to the package whose copy counts, and the hash map
 * KeyPositionMap. Most tests write small packages to a temporary folder, add them in a chosen
 * order and then compare single lookups and the full listing through found and listed. Order
 * matters throughout: a later package beats an earlier one, and an attached Downloads set ranks at
 * the point where it was attached. Other tests rewrite files and refresh them, count open streams
 * and feed in bad files. The map test runs random operations against std::unordered_map.
 */
#include "content/resource_index.hpp"

#include "content_test_support.hpp"
#include "diagnostics/log.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace fs = std::filesystem;
using ts2::content::KeyPositionMap;
using ts2::content::ResourceIndex;
using ts2::dbpf::ResourceKey;
using ts2::test::TempFolder;
using ts2::test::textOf;
using ts2::test::writePackage;

namespace {

// The four keys differ only in their third field, so they share type and group.
constexpr ResourceKey kA{0x53545223, 0x7FD46CD0, 1, 0};
constexpr ResourceKey kB{0x53545223, 0x7FD46CD0, 2, 0};
constexpr ResourceKey kC{0x53545223, 0x7FD46CD0, 3, 0};
constexpr ResourceKey kD{0x53545223, 0x7FD46CD0, 4, 0};

// The text of the resource find gives, or "-" when nothing holds the key.
std::string found(ResourceIndex& index, const ResourceKey& key) {
    // The text is read back from the package file, so a right key pointing at the wrong package or
    // place shows up too.
    const ResourceIndex::Entry* e = index.find(key);
    return e ? textOf(index.read(*e)) : "-";
}

// Every listed entry's text, in listing order; also checks that the listing
// gives each key once and agrees with find.
std::vector<std::string> listed(ResourceIndex& index) {
    std::vector<std::string> out;
    std::set<ResourceKey> keys;
    for (const ResourceIndex::Entry* e : index.allEntries()) {
        EXPECT_TRUE(keys.insert(e->key).second) << "listed twice";
        // Compares pointers: the listing and find must give the same Entry object, not two equal
        // ones.
        EXPECT_EQ(index.find(e->key), e);
        out.push_back(textOf(index.read(*e)));
    }
    return out;
}

} // namespace

// A key keeps the place of its first appearance while its content comes from the last package. So
// a2 is listed first although package 2 adds it after c2.
TEST(ResourceIndex, LaterPackageWinsAtTheKeysFirstPlace) {
    TempFolder dir;
    ResourceIndex index;
    EXPECT_TRUE(index.addPackage(writePackage(dir / "1.package", {{kA, "a1"}, {kB, "b1"}})));
    EXPECT_TRUE(index.addPackage(writePackage(dir / "2.package", {{kC, "c2"}, {kA, "a2"}})));
    EXPECT_EQ(found(index, kA), "a2");
    // Packages are numbered from 0 in the order they were added.
    EXPECT_EQ(index.find(kA)->package, 1);
    EXPECT_EQ(found(index, kB), "b1");
    EXPECT_EQ(index.find(kD), nullptr);
    EXPECT_EQ(listed(index), (std::vector<std::string>{"a2", "b1", "c2"}));
    EXPECT_EQ(index.packageCount(), 2);
    EXPECT_EQ(index.packagePath(1), dir / "2.package");
    // The package objects keep no entry lists of their own.
    EXPECT_TRUE(index.packages[0]->entries.empty());

    // With nothing added in between, repeated calls must return the same vector with the same
    // buffer instead of building the listing again.
    const auto* first = &index.allEntries();
    const auto* data = index.allEntries().data();
    EXPECT_EQ(&index.allEntries(), first);
    EXPECT_EQ(index.allEntries().data(), data);
}

TEST(ResourceIndex, LocalGroupReplacesOnlyTheAnyGroup) {
    TempFolder dir;
    const ResourceKey any{0x4F424A44, 0xFFFFFFFF, 7, 0};
    const ResourceKey fixed{0x4F424A44, 0x1234, 8, 0};
    const fs::path p = writePackage(dir / "p.package", {{any, "any"}, {fixed, "fixed"}});
    struct Case {
        std::optional<std::uint32_t> localGroup;
        std::uint32_t groupFound;
    };
    // Each case needs a fresh index, or the package added for the first case would still answer in
    // the second.
    for (const Case& c : {Case{0x12345678u, 0x12345678u}, Case{std::nullopt, 0xFFFFFFFFu}}) {
        ResourceIndex index;
        index.addPackage(p, c.localGroup);
        ResourceKey expected = any;
        expected.group = c.groupFound;
        EXPECT_EQ(found(index, expected), "any");
        // Without a local group the 0xFFFFFFFF key is itself the expected one, so its absence can
        // be checked only in the other case.
        if (c.localGroup) {
            EXPECT_EQ(index.find(any), nullptr);
        }
        EXPECT_EQ(found(index, fixed), "fixed");
    }
}

// Three layers compete here: own1, the two set packages, then own2. Within the set the later
// package wins as well, though own2 covers both keys where that would show.
TEST(ResourceIndex, DownloadsSetSitsBetweenEarlierAndLaterPackages) {
    TempFolder dir;
    ResourceIndex index;
    index.addPackage(writePackage(dir / "own1.package", {{kA, "own1 a"}, {kB, "own1 b"}, {kD, "own1 d"}}));
    auto set = std::make_shared<ResourceIndex::SharedPackages>();
    for (const auto& [name, resources] :
         std::vector<std::pair<std::string, std::vector<std::pair<ResourceKey, std::string>>>>{
             {"dl1.package", {{kA, "dl1 a"}, {kC, "dl1 c"}}}, {"dl2.package", {{kC, "dl2 c"}, {kB, "dl2 b"}}}}) {
        const fs::path p = writePackage(dir / name, resources);
        ts2::dbpf::Package package(p);
        set->addPackage(p, package.fileSize, package.entries, 0x99);
    }
    index.attachShared(set);
    index.addPackage(writePackage(dir / "own2.package", {{kB, "own2 b"}, {kC, "own2 c"}}));

    EXPECT_EQ(found(index, kA), "dl1 a");  // the set beats the package added before the attach
    EXPECT_EQ(found(index, kB), "own2 b"); // the package added after beats the set
    EXPECT_EQ(found(index, kC), "own2 c");
    EXPECT_EQ(found(index, kD), "own1 d");
    // Set packages have their own numbering through downloadsNumber, separate from the index's own
    // packages 0 and 1.
    EXPECT_EQ(index.find(kA)->package, ResourceIndex::downloadsNumber(0));
    // Places follow first appearance over all layers: a, b and d from own1, then c, which the set
    // brings in. Being overridden by own2 moves neither b nor c.
    EXPECT_EQ(listed(index), (std::vector<std::string>{"dl1 a", "own2 b", "own1 d", "own2 c"}));

    EXPECT_EQ(index.packageCount(), 4);
    EXPECT_EQ(index.packagePath(1), dir / "own2.package");
    // Counted by position, the index's own packages come first and the set follows, so 3 is dl2
    // even though own2 was added after the attach.
    EXPECT_EQ(index.packagePath(index.packageCount() - 1), dir / "dl2.package");
    EXPECT_EQ(index.packagePath(ResourceIndex::downloadsNumber(0)), dir / "dl1.package");
    EXPECT_EQ(index.downloadsPackages.size(), 2u);

    // Attaching again drops this index's Downloads package objects and their open files.
    index.attachShared(nullptr);
    EXPECT_TRUE(index.downloadsPackages.empty());
    // Numbers below zero in openOrder would be set packages still counted as open after the set is
    // gone.
    for (std::int64_t n : index.openOrder) EXPECT_GE(n, 0);
    // The copy hidden by the set counts again once it is detached.
    EXPECT_EQ(found(index, kA), "own1 a");
}

TEST(ResourceIndex, AtMostSixteenFilesOpenLeastRecentlyReadClosedFirst) {
    TempFolder dir;
    ResourceIndex index;
    // One package more than the limit of 16, each with a single key, so that every lookup touches
    // exactly one file.
    for (std::uint32_t i = 0; i < 17; ++i)
        index.addPackage(
            writePackage(dir / fmt::format("{}.package", i), {{ResourceKey{1, 2, i, 0}, fmt::format("r{}", i)}}));
    auto isOpen = [&](std::size_t n) { return index.packages[n]->stream != nullptr; };
    // Reading in order makes package 0 the least recently read, and therefore the first to be
    // closed.
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(found(index, ResourceKey{1, 2, i, 0}), fmt::format("r{}", i));
    EXPECT_TRUE(isOpen(0));
    EXPECT_EQ(found(index, ResourceKey{1, 2, 16, 0}), "r16");
    EXPECT_FALSE(isOpen(0));
    EXPECT_TRUE(isOpen(1));
    // Package 0 comes back as the newest, which pushes out package 1, by now the oldest.
    EXPECT_EQ(found(index, ResourceKey{1, 2, 0, 0}), "r0"); // reopens
    EXPECT_FALSE(isOpen(1));
    EXPECT_EQ(index.openOrder.size(), 16u);
}

// A refresh has to settle each key again among all packages: lost keys fall back to an earlier
// copy or vanish, and gained keys win only over earlier packages. The three rounds build on each
// other, so their order matters.
TEST(ResourceIndex, RefreshTakesTheRewrittenPackage) {
    TempFolder dir;
    const fs::path p1 = writePackage(dir / "1.package", {{kA, "1a"}, {kB, "1b"}});
    const fs::path p2 = writePackage(dir / "2.package", {{kA, "2a"}, {kC, "2c"}, {kD, "2d"}});
    const fs::path p3 = writePackage(dir / "3.package", {{kD, "3d"}});
    ResourceIndex index;
    for (const auto& p : {p1, p2, p3}) index.addPackage(p);
    EXPECT_EQ(listed(index), (std::vector<std::string>{"2a", "1b", "2c", "3d"}));

    // Package 2 loses a and c, changes nothing else, gains b (over package 1)
    // and d (which package 3 keeps).
    writePackage(p2, {{kB, "2b new"}, {kD, "2d new"}});
    index.refreshPackage(p2);
    EXPECT_EQ(found(index, kA), "1a"); // the earlier package's copy again
    EXPECT_EQ(found(index, kB), "2b new");
    EXPECT_EQ(found(index, kC), "-");
    EXPECT_EQ(found(index, kD), "3d");
    // Only c leaves the listing, as no other package holds it; the remaining keys keep their
    // places.
    EXPECT_EQ(listed(index), (std::vector<std::string>{"1a", "2b new", "3d"}));

    // Package 3 loses d: package 2 holds it now.
    writePackage(p3, {{kC, "3c"}});
    index.refreshPackage(p3);
    EXPECT_EQ(found(index, kD), "2d new");
    EXPECT_EQ(found(index, kC), "3c");
    // c returns at the end, not between b and d: it lost its old place when its last copy went
    // away.
    EXPECT_EQ(listed(index), (std::vector<std::string>{"1a", "2b new", "2d new", "3c"}));

    // Package 2 loses b: package 1's copy comes back; a path nobody has changes nothing.
    writePackage(p2, {{kD, "2d"}});
    index.refreshPackage(p2);
    index.refreshPackage(dir / "other.package");
    EXPECT_EQ(found(index, kB), "1b");
    EXPECT_EQ(listed(index), (std::vector<std::string>{"1a", "1b", "2d", "3c"}));
}

// One file is added under two spellings of its path, giving packages 0 and 1. Refreshing through
// either name must renew both, or one would go on using the old layout of a rewritten file.
TEST(ResourceIndex, RefreshReachesEveryPathOfTheFile) {
    TempFolder dir;
    const fs::path p = writePackage(dir / "p.package", {{kA, "old"}});
    // The folder must exist for the system to resolve "sub/..", even though nothing is stored in
    // it.
    fs::create_directories(dir / "sub");
    ResourceIndex index;
    index.addPackage(p);
    index.addPackage(dir.path() / "sub" / ".." / "p.package");
    writePackage(p, {{kA, "new"}, {kB, "b"}});
    index.refreshPackage(dir.path() / "sub" / ".." / "p.package");
    EXPECT_EQ(found(index, kA), "new");
    EXPECT_EQ(index.find(kB)->package, 1);
    ASSERT_NE(index.packages[0], nullptr);
    // The entry comes from package 1 but is read through package 0, which gives "new" only if that
    // object was renewed as well.
    EXPECT_EQ(textOf(index.packages[0]->read(*index.find(kA))), "new");
}

TEST(ResourceIndex, RefreshOfAPackageThatCantBeReadLeavesTheIndexAsItWas) {
    TempFolder dir;
    const fs::path p = writePackage(dir / "p.package", {{kA, "a"}});
    ResourceIndex index;
    index.addPackage(p);
    ts2::test::writeFile(p, ts2::test::bytesOf("DBPF but broken"));
    // The failure must come before any entry is changed. Only the entry is checked afterwards, as
    // its text can no longer be read from the broken file.
    EXPECT_THROW(index.refreshPackage(p), std::runtime_error);
    ASSERT_NE(index.find(kA), nullptr);
    EXPECT_EQ(index.find(kA)->package, 0);
}

TEST(ResourceIndex, BadFilesAreRefused) {
    TempFolder dir;
    ResourceIndex index;
    index.addPackage(writePackage(dir / "good.package", {{kA, "a"}}));

    ts2::test::writeFile(dir / "damaged.package", ts2::test::bytesOf("DBPF"));
    EXPECT_THROW(index.addPackage(dir / "damaged.package"), std::runtime_error);
    EXPECT_THROW(index.addPackage(dir / "missing.package"), std::runtime_error);

    // The length 4 is needed because the bytes begin with a zero, at which a plain literal would
    // end and give an empty string.
    std::vector<std::byte> appleDouble = ts2::test::bytesOf(std::string("\x00\x05\x16\x07", 4) + "meta");
    ts2::test::writeFile(dir / "._good.package", appleDouble);
    ts2::test::writeFile(dir / "._other.package", appleDouble);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // Metadata files are passed over with false, while damaged or missing packages throw.
    EXPECT_FALSE(index.addPackage(dir / "._good.package"));
    EXPECT_FALSE(index.addPackage(dir / "._other.package"));
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    const std::string log = ts2::test::recentLog();
    EXPECT_NE(log.find("packages: AppleDouble metadata is left out: " + (dir / "._good.package").string()),
              std::string::npos);
    // The second skipped file must not be logged, so a folder full of them does not fill the log.
    EXPECT_EQ(log.find("._other.package"), std::string::npos);

    // Refused files take no package number and leave no entries behind.
    EXPECT_EQ(index.packageCount(), 1);
    EXPECT_EQ(index.allEntries().size(), 1u);
}

TEST(KeyPositionMap, BehavesLikeAMapThroughGrowthAndErasure) {
    // Keys that differ only in high bits, the weak side of the key hash.
    std::mt19937 random(7);
    KeyPositionMap map;
    std::unordered_map<ResourceKey, std::uint32_t> model;
    for (int step = 0; step < 60000; ++step) {
        // There are 3000 times 2, so 6000, possible keys for 60000 steps, and most are met many
        // times. Values below 4096 still fit in 32 bits after the shift by 20.
        const ResourceKey key{1, 2, static_cast<std::uint32_t>(random() % 3000) << 20,
                              static_cast<std::uint32_t>(random() % 2)};
        // About one step in three erases, so the map keeps growing early on and later mixes
        // removals with insertions in a well-filled table.
        if (random() % 3 == 0) {
            EXPECT_EQ(map.erase(key), model.erase(key) == 1);
        } else {
            // The step number serves as the position, so an existing key must hand back its older
            // number and not the one offered now.
            const auto [position, isNew] = map.tryEmplace(key, static_cast<std::uint32_t>(step));
            const auto [it, modelNew] = model.try_emplace(key, static_cast<std::uint32_t>(step));
            ASSERT_EQ(isNew, modelNew);
            EXPECT_EQ(*position, it->second);
        }
        ASSERT_EQ(map.size(), model.size());
    }
    // Visits all possible keys, including absent ones, to catch entries that erasures made
    // unreachable or left behind.
    for (std::uint32_t i = 0; i < 3000; ++i)
        for (std::uint32_t h = 0; h < 2; ++h) {
            const ResourceKey key{1, 2, i << 20, h};
            const auto it = model.find(key);
            const std::uint32_t* position = map.find(key);
            // Has to stop the test on a mismatch: a position without a model entry would make the
            // next check read through end().
            ASSERT_EQ(position != nullptr, it != model.end());
            if (position) {
                EXPECT_EQ(*position, it->second);
            }
        }
}
