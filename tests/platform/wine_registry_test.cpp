/*
 * Takes the search for an installed game in Wine prefixes step by step: registry texts are parsed
 * into keys and values, Windows paths are mapped through a prefix's drive links, and Steam's
 * library list is read. The last test joins these to pick the prefix whose registry holds a given
 * key. Parsing is tested on string constants, while the path and prefix tests build real folders
 * and links in a temporary folder.
 */
#include "platform/wine_registry.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using ts2::platform::RegistryRoot;
using ts2::platform::RegistryValue;
using ts2::platform::WineRegistry;

void writeText(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The registry text doubles its backslashes, so the literal holds four for one. \x00e9 reaches the
// reader as an escape, while the \xff of BadUtf8 is a raw byte. The Sims2.exe key stands in both
// the Wow6432Node branch and the plain one with different Path values, which tells the view a
// lookup used.
constexpr std::string_view kSystemReg =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\Sims2.exe] 1700000000\n"
    "#time=1d9a1b2c3d4e5f6\n"
    "@=\"C:\\\\Games\\\\TS2\\\\TSBin\\\\Sims2.exe\"\n"
    "\"Path\"=\"C:\\\\Games\\\\Caf\\x00e9 \\\"TS2\\\"\"\n"
    "\"Game Registry\"=\"Software\\\\EA GAMES\\\\The Sims 2\"\n"
    "\"Installed\"=dword:00000001\n"
    "\"Expand\"=str(2):\"%ProgramFiles%\"\n"
    "\"Blob\"=hex:01,02,03,\\\n"
    "  04,05\n"
    "\"Broken\"=\"no end\n"
    "\"BadUtf8\"=\"\xff\"\n"
    "\"Cut\"=\"before\\0after\"\n"
    "\"Lone\"=\"\\xd800\"\n"
    "\n"
    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\Sims2.exe] 1700000000\n"
    "\"Path\"=\"C:\\\\64-bit view\"\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\EA GAMES\\\\The Sims 2] 1700000000\n"
    "\"DisplayName\"=\"The Sims\\xe2\\x2122 2\"\n"
    "\"EPsInstalled\"=\"Sims2EP1.exe,Sims2SP1.exe\"\n";

constexpr std::string_view kUserReg = "WINE REGISTRY Version 2\n"
                                      "[Software\\\\Electronic Arts\\\\The Sims 2 Ultimate Collection 25] 1700000000\n"
                                      "\"DisplayName\"=\"The Sims 2 Ultimate Collection\"\n";

// Written without Wow6432Node: value32 goes to that branch itself where the prefix is 64-bit.
constexpr std::string_view kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Sims2.exe";

TEST(WineRegistry, ReadsValuesOfThe32BitViewAndRefusesBadLinesAlone) {
    const WineRegistry r = WineRegistry::fromTexts("/nowhere", kSystemReg, kUserReg);
    ASSERT_TRUE(r.is64Bit());
    auto get = [&](std::string_view name) { return r.value32(RegistryRoot::localMachine, kAppPaths, name); };

    const auto path = get("path"); // value names without regard to case
    ASSERT_TRUE(path);
    EXPECT_EQ(path->type, RegistryValue::Type::string);
    EXPECT_EQ(path->text, "C:\\Games\\Caf\xC3\xA9 \"TS2\"");
    // storedUnits counts UTF-16 units and the closing null. The accented letter is one unit but
    // two bytes of UTF-8, so the sum is made with a plain e: 19 + 1 = 20.
    EXPECT_EQ(path->storedUnits, std::string_view("C:\\Games\\Cafe \"TS2\"").size() + 1);
    // The empty name asks for the key's default value, the @ line.
    EXPECT_EQ(get("")->text, "C:\\Games\\TS2\\TSBin\\Sims2.exe");
    EXPECT_EQ(get("Installed")->type, RegistryValue::Type::number);
    EXPECT_EQ(get("Installed")->number, 1u);
    EXPECT_EQ(get("Expand")->type, RegistryValue::Type::other);
    EXPECT_EQ(get("Blob")->type, RegistryValue::Type::other);
    // An unclosed quote, a byte that isn't UTF-8 and half a surrogate pair each cost their own
    // value; the good lines between them are still read.
    EXPECT_FALSE(get("Broken"));
    EXPECT_FALSE(get("BadUtf8"));
    EXPECT_FALSE(get("Lone"));
    EXPECT_EQ(get("Cut")->text, "before");
    // The text ends at the embedded null, but the units behind it still count: 6 + 1 + 5, plus the
    // closing null, is 13.
    EXPECT_EQ(get("Cut")->storedUnits, 13u);

    // Key names without regard to case; \x escapes of one to four digits.
    const auto name = r.value32(RegistryRoot::localMachine, "SOFTWARE\\ea games\\the sims 2", "DisplayName");
    ASSERT_TRUE(name);
    // \xe2 stops at the next backslash and gives U+00E2; \x2122 takes four digits and gives the
    // trademark sign.
    EXPECT_EQ(name->text, "The Sims\xC3\xA2\xE2\x84\xA2 2");
    EXPECT_EQ(r.value32(RegistryRoot::currentUser, "Software\\Electronic Arts\\The Sims 2 Ultimate Collection 25",
                        "DisplayName")
                  ->text,
              "The Sims 2 Ultimate Collection");
    // The user's keys are not split by view.
    EXPECT_FALSE(r.value32(RegistryRoot::localMachine, "Software\\Electronic Arts\\The Sims 2 Ultimate Collection 25",
                           "DisplayName"));
}

TEST(WineRegistry, A32BitPrefixHasNoSeparateView) {
    std::string system(kSystemReg);
    // Cuts out the 11 characters of the arch line, the one difference from the 64-bit text.
    system.erase(system.find("#arch=win64"), 11);
    const WineRegistry r = WineRegistry::fromTexts("/nowhere", system, "");
    EXPECT_FALSE(r.is64Bit());
    EXPECT_EQ(r.value32(RegistryRoot::localMachine, kAppPaths, "Path")->text, "C:\\64-bit view");
}

TEST(WineRegistry, AFileThatIsNotARegistryGivesNoKeys) {
    // The header line decides: neither text starts with Wine's, so the key below it is not read
    // either.
    const WineRegistry r = WineRegistry::fromTexts("/nowhere", "REGEDIT4\n[Software\\\\X]\n\"A\"=\"b\"\n", "junk");
    EXPECT_TRUE(r.empty());
    ts2::test::TempFolder t;
    EXPECT_TRUE(WineRegistry::load(t.path()).empty());
}

TEST(WineRegistry, WindowsPathsGoThroughThePrefixDrives) {
    ts2::test::TempFolder t;
    const fs::path prefix = t.path() / "pfx";
    fs::create_directories(prefix / "drive_c" / "Program Files" / "EA Games" / "The Sims 2");
    fs::create_directories(prefix / "dosdevices");
    // Drive letters are links inside dosdevices, here one relative and one absolute; hostPath
    // gives the link's target, not the link.
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    fs::create_directories(t.path() / "elsewhere" / "Games");
    fs::create_directory_symlink(t.path() / "elsewhere", prefix / "dosdevices" / "d:");
    const WineRegistry r = WineRegistry::fromTexts(prefix, "", "");

    EXPECT_EQ(r.hostPath("C:\\Program Files\\EA GAMES\\The Sims 2\\"),
              prefix / "drive_c" / "Program Files" / "EA Games" / "The Sims 2");
    // Names that exist take their spelling from disk; from the missing one on, the rest is kept as
    // given. Forward and doubled slashes separate too.
    EXPECT_EQ(r.hostPath("c:/Program Files//Missing\\Sub"), prefix / "drive_c" / "Program Files" / "Missing" / "Sub");
    EXPECT_EQ(r.hostPath("D:\\GAMES"), t.path() / "elsewhere" / "Games");
    EXPECT_EQ(r.hostPath("C:"), prefix / "drive_c");
    // Paths with such .. steps are refused, so this one can't climb out of its drive.
    EXPECT_TRUE(r.hostPath("C:\\Program Files\\..\\..\\..").empty());
    EXPECT_TRUE(r.hostPath("E:\\Games").empty()); // no such drive
    EXPECT_TRUE(r.hostPath("C:Games").empty());   // drive-relative
    EXPECT_TRUE(r.hostPath("\\\\server\\share").empty());
    EXPECT_TRUE(r.hostPath("").empty());
}

TEST(SteamLibraries, ReadsBothFormsAndRefusesHostileLines) {
    // Library 2 is relative and 3 has a .. step; each is dropped alone. Entry 5 shows that the
    // older form is accepted beside the newer.
    const std::string vdf = "\"libraryfolders\"\n{\n"
                            "\t\"contentstatsid\"\t\t\"123\"\n"
                            "\t\"0\"\n\t{\n"
                            "\t\t\"path\"\t\t\"/home/u/.local/share/Steam\"\n"
                            "\t\t\"apps\"\n\t\t{\n\t\t\t\"3314070\"\t\t\"1234\"\n\t\t}\n"
                            "\t}\n"
                            "\t\"1\"\n\t{\n\t\t\"PATH\"\t\t\"/mnt/Games\\\\Steam\"\n\t}\n"
                            "\t\"2\"\n\t{\n\t\t\"path\"\t\t\"relative/lib\"\n\t}\n"
                            "\t\"3\"\n\t{\n\t\t\"path\"\t\t\"/mnt/../etc\"\n\t}\n"
                            "\t\"5\"\t\t\"/old/form\"\n"
                            "}\n";
    const auto libs = ts2::platform::libraryFoldersOf(vdf);
    ASSERT_EQ(libs.size(), 3u);
    EXPECT_EQ(libs[0], "/home/u/.local/share/Steam");
    EXPECT_EQ(libs[1], "/mnt/Games\\Steam");
    EXPECT_EQ(libs[2], "/old/form");
    // A key without a value breaks the KeyValues grammar: the whole file names no library.
    EXPECT_TRUE(ts2::platform::libraryFoldersOf("libraryfolders { 4 { path \"/mnt/a\" \"extra\" } }").empty());
}

TEST(WinePrefixes, WinePrefixAloneElseHomeWineThenProtonPrefixes) {
    ts2::test::TempFolder t;
    ts2::platform::HomeEnvironment env;
    env.home = t.path() / "home";
    env.xdgDataHome = env.home / ".local" / "share";
    env.xdgConfigHome = env.home / ".config";
    const fs::path steam = env.xdgDataHome / "Steam";
    const fs::path lib = t.path() / "lib";
    fs::create_directories(env.home / ".wine");
    fs::create_directories(steam / "steamapps" / "compatdata" / "3314070" / "pfx");
    // A name that is not a number keeps this folder out of the candidates. The link named 33 below
    // is left out too, although it leads to a pfx.
    fs::create_directories(steam / "steamapps" / "compatdata" / "notanapp" / "pfx");
    fs::create_directories(lib / "steamapps" / "compatdata" / "22" / "pfx");
    fs::create_directories(t.path() / "outside" / "pfx");
    fs::create_directory_symlink(t.path() / "outside", lib / "steamapps" / "compatdata" / "33");
    fs::create_directories(env.home / ".steam");
    fs::create_directory_symlink(steam, env.home / ".steam" / "steam"); // the same Steam twice
    writeText(steam / "steamapps" / "libraryfolders.vdf", "\"libraryfolders\"\n{\n\"0\"\n{\n\"path\" \"" +
                                                              steam.string() + "\"\n}\n\"1\"\n{\n\"path\" \"" +
                                                              lib.string() + "\"\n}\n}\n");

    const auto candidates = ts2::platform::winePrefixCandidates(env);
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], env.home / ".wine");
    // The same prefix can be reached through .steam/steam or the data folder, so the comparison
    // resolves links first.
    EXPECT_EQ(fs::canonical(candidates[1]), fs::canonical(steam / "steamapps" / "compatdata" / "3314070" / "pfx"));
    EXPECT_EQ(candidates[2], lib / "steamapps" / "compatdata" / "22" / "pfx");

    // The first prefix that registers the game is the one read.
    writeText(env.home / ".wine" / "system.reg", "WINE REGISTRY Version 2\n[Software\\\\Other]\n");
    writeText(
        candidates[2] / "system.reg",
        "WINE REGISTRY Version 2\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\Sims2.exe]\n"
        "\"Path\"=\"C:\\\\TS2\"\n");
    auto r = ts2::platform::registryHolding(env, kAppPaths);
    EXPECT_EQ(r.prefix(), candidates[2]);
    EXPECT_EQ(r.value32(RegistryRoot::localMachine, kAppPaths, "Path")->text, "C:\\TS2");

    // A chosen prefix replaces the whole search. It doesn't exist here, and still the others, one
    // of which holds the key, are not tried.
    env.winePrefix = t.path() / "chosen";
    EXPECT_EQ(ts2::platform::winePrefixCandidates(env), std::vector<fs::path>{env.winePrefix});
    EXPECT_TRUE(ts2::platform::registryHolding(env, kAppPaths).empty());
}

} // namespace
