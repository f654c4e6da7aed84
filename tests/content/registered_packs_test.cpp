/*
 * Tests how the base game and its packs are found in a registry, and how folders are matched and
 * judged. The first two tests feed packsFromRegistry from a FakeRegistry, whose tables stand
 * behind the three reader callbacks, so they need no disk. The prefix test goes through a
 * WineRegistry built from text over real folders and a drive link. The last test checks the path
 * helpers sameFolder and looksLikeInstall alone.
 */
#include "content/registered_packs.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>

namespace {

namespace fs = std::filesystem;
using ts2::paths::RegisteredPack;

constexpr std::string_view kApp = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// A registry as two tables, read through the worker's three readers.
struct FakeRegistry {
    // Keyed by registry key and value name, matched exactly. Text and numbers lie in separate
    // tables, so a value stored as one kind is absent for the reader of the other.
    std::map<std::pair<std::string, std::string>, std::string> strings;
    std::map<std::pair<std::string, std::string>, std::uint32_t> numbers;

    // With nullopt the entry has a Path but no Installed value at all, which is a different case
    // from Installed being 0.
    void pack(const std::string& entry, std::optional<std::uint32_t> installed, const std::string& path) {
        const std::string key = std::string(kApp) + entry;
        if (installed) numbers[{key, "Installed"}] = *installed;
        strings[{key, "Path"}] = path;
    }
    std::vector<RegisteredPack> packs() const {
        return ts2::paths::packsFromRegistry(
            [&](std::string_view k, std::string_view n) -> std::optional<std::string> {
                const auto it = strings.find({std::string(k), std::string(n)});
                // A missing value must come back as nullopt, since an empty string would count as
                // a value that exists.
                return it == strings.end() ? std::nullopt : std::optional(it->second);
            },
            [&](std::string_view k, std::string_view n) -> std::optional<std::uint32_t> {
                const auto it = numbers.find({std::string(k), std::string(n)});
                return it == numbers.end() ? std::nullopt : std::optional(it->second);
            },
            [](std::string_view t) { return fs::path(t); });
    }
};

std::vector<std::pair<std::string, int>> summary(const std::vector<RegisteredPack>& packs) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& p : packs) out.emplace_back(p.folder.string(), p.number);
    return out;
}

// Walks one list holding a case for each reason to leave an entry out. Place alone gives the
// number: the empty text between the two commas uses up place 2, so Sims2EP3.exe gets 3.
TEST(RegisteredPacks, ListsTheBaseGameThenInstalledPacksByTheirPlaceInTheList) {
    FakeRegistry r;
    EXPECT_TRUE(r.packs().empty());

    const std::string sims = std::string(kApp) + "Sims2.exe";
    r.strings[{sims, "Path"}] = "/g/base";
    // This value names the key that holds EPsInstalled, so the list is reached in two steps.
    r.strings[{sims, "Game Registry"}] = "Software\\EA GAMES\\The Sims 2";
    r.strings[{"Software\\EA GAMES\\The Sims 2", "EPsInstalled"}] =
        "Sims2EP1.exe,,Sims2EP3.exe,a\\b,c/d,Off,NoFlag,Text,NoPath";
    r.pack("Sims2EP1.exe", 1, "/g/ep1");
    // Installed is 7 here to show that a nonzero value other than 1 counts, and that it has no
    // effect on the pack's number.
    r.pack("Sims2EP3.exe", 7, "/g/ep3");
    // Fully registered, so only the backslash in its name can keep it out of the result.
    r.pack("a\\b", 1, "/g/bad");
    r.pack("Off", 0, "/g/off");
    r.pack("NoFlag", std::nullopt, "/g/noflag");
    r.pack("Text", std::nullopt, "/g/text");
    r.strings[{std::string(kApp) + "Text", "Installed"}] = "1"; // a number stored as a string
    r.numbers[{std::string(kApp) + "NoPath", "Installed"}] = 1;
    const std::vector<std::pair<std::string, int>> expected{{"/g/base", 0}, {"/g/ep1", 1}, {"/g/ep3", 3}};
    EXPECT_EQ(summary(r.packs()), expected);
}

TEST(RegisteredPacks, ReadsAtMost32Entries) {
    FakeRegistry r;
    const std::string sims = std::string(kApp) + "Sims2.exe";
    // Sims2.exe gets no Path, so no base game is listed and the 32 results are packs alone.
    r.strings[{sims, "Game Registry"}] = "G";
    std::string list;
    for (int i = 1; i <= 40; ++i) {
        // The first name gets no comma before it: an empty entry takes a place, so a leading comma
        // would make P1 number 2.
        list += fmt::format("{}P{}", i == 1 ? "" : ",", i);
        r.pack(fmt::format("P{}", i), 1, fmt::format("/g/p{}", i));
    }
    r.strings[{"G", "EPsInstalled"}] = list;
    const auto packs = r.packs();
    ASSERT_EQ(packs.size(), 32u);
    EXPECT_EQ(packs.back().number, 32);
}

TEST(RegisteredPacks, ReadsTheGamesPrefixWithItsLimits) {
    ts2::test::TempFolder t;
    const fs::path prefix = t.path() / "pfx";
    fs::create_directories(prefix / "drive_c" / "Games" / "The Sims 2");
    fs::create_directories(prefix / "drive_c" / "Games" / "University");
    fs::create_directories(prefix / "dosdevices");
    // The link target is relative to dosdevices, so c: leads to the prefix's own drive_c wherever
    // the temporary folder lies.
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    const std::string long260(259, 'x'); // with its terminating zero 260 bytes
    const std::string long261(260, 'x');
    // Four backslashes in this source are two in the registry text, which stand for one in the
    // value. The base game's Path is spelled in another case than the folder on disk.
    const std::string system = "WINE REGISTRY Version 2\n"
                               "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\Sims2.exe]\n"
                               "\"Path\"=\"C:\\\\GAMES\\\\the sims 2\"\n"
                               "\"Game Registry\"=\"Software\\\\EA GAMES\\\\The Sims 2\"\n"
                               "\"Long260\"=\"" +
                               long260 +
                               "\"\n"
                               "\"Long261\"=\"" +
                               long261 +
                               "\"\n"
                               "[Software\\\\EA GAMES\\\\The Sims 2]\n"
                               "\"EPsInstalled\"=\"Sims2EP1.exe\"\n"
                               "\"DisplayName\"=\"The Sims 2 Deluxe\"\n"
                               "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\Sims2EP1.exe]\n"
                               "\"Installed\"=dword:00000001\n"
                               "\"Path\"=\"C:\\\\Games\\\\University\"\n";
    const auto reg = ts2::platform::WineRegistry::fromTexts(prefix, system, "");
    using ts2::platform::RegistryRoot;
    const std::string key(ts2::paths::kGameAppPathsKey);
    // The limit counts the terminating zero: 259 characters are returned whole, while 260 give no
    // value rather than a shortened one.
    EXPECT_EQ(ts2::paths::readRegistryString(reg, RegistryRoot::localMachine, key, "Long260"), long260);
    EXPECT_FALSE(ts2::paths::readRegistryString(reg, RegistryRoot::localMachine, key, "Long261"));

    const auto packs = ts2::paths::registryPacks(reg);
    ASSERT_EQ(packs.size(), 2u);
    // The folder comes back in the spelling found on disk, not as the registry's "GAMES\the sims
    // 2".
    EXPECT_EQ(packs[0].folder, prefix / "drive_c" / "Games" / "The Sims 2");
    EXPECT_EQ(packs[1].folder, prefix / "drive_c" / "Games" / "University");
    EXPECT_EQ(packs[1].number, 1);

    EXPECT_EQ(ts2::paths::gameRegistryNames(reg),
              (std::vector<std::string>{"The Sims 2", "The Sims 2 Legacy", "The Sims 2 Deluxe"}));
    // The two fixed names remain with an empty registry; only the DisplayName is missing.
    EXPECT_EQ(ts2::paths::gameRegistryNames(ts2::platform::WineRegistry()),
              (std::vector<std::string>{"The Sims 2", "The Sims 2 Legacy"}));
}

TEST(RegisteredPacks, SameFolderAndLooksLikeInstall) {
    ts2::test::TempFolder t;
    fs::create_directories(t.path() / "Games" / "TS2");
    fs::create_directory_symlink(t.path() / "Games" / "TS2", t.path() / "link");
    using ts2::paths::sameFolder;
    // The second path differs in case and ends in a separator, and neither matters.
    EXPECT_TRUE(sameFolder(t.path() / "Games" / "TS2", t.path() / "games" / "ts2" / ""));
    EXPECT_TRUE(sameFolder(t.path() / "link", t.path() / "Games" / "TS2"));
    EXPECT_FALSE(sameFolder(t.path() / "Games", t.path() / "Games" / "TS2"));
    EXPECT_FALSE(sameFolder("", t.path()));

    using ts2::paths::looksLikeInstall;
    const fs::path tail = fs::path("TSData") / "Res" / "Objects" / "objects.package";
    // None of these files is created, so the answer has to come from the path and the pack list.
    EXPECT_TRUE(looksLikeInstall(t.path() / "Base" / tail, {}));
    EXPECT_TRUE(looksLikeInstall(t.path() / "THE SIMS 2" / "tsdata" / "res" / "OBJECTS" / "Objects.package", {}));
    EXPECT_FALSE(looksLikeInstall(t.path() / "EP1" / tail, {}));
    // The same path is refused with no packs listed. Registering its folder as number 0, the base
    // game, lets it through, while number 1 below does not.
    EXPECT_TRUE(looksLikeInstall(t.path() / "EP1" / tail, {{t.path() / "ep1", 0}}));
    EXPECT_FALSE(looksLikeInstall(t.path() / "EP1" / tail, {{t.path() / "EP1", 1}}));
    // The file name must match as a whole; ending in "objects.package" is not enough.
    EXPECT_FALSE(looksLikeInstall(t.path() / "Base" / "TSData" / "Res" / "Objects" / "spobjects.package", {}));
    EXPECT_FALSE(looksLikeInstall("objects.package", {}));
}

} // namespace
