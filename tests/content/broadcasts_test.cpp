/*
 * Checks the way from Broadcast.ini text to stations with movies. The text is parsed into station
 * records, movie files are collected into groups keyed by the lower-case name of their folder, and
 * each record then takes its movies and commercials from those groups. The first tests call these
 * stages one by one with literal input. The fixture at the end builds product and save folders on
 * disk and runs the whole chain through readBroadcasts, where product order and the save folder
 * decide which file wins.
 */
#include "content/broadcasts.hpp"

#include "product_fixtures.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace ts2::content;

using ts2::test::writeTextFile;

std::vector<std::string> namesOf(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.filename().string());
    return out;
}

TEST(BroadcastIni, SectionsKeysAndStations) {
    const std::string text = "; the game's stations\r\n"
                             "stray = before any section\n"
                             "[Broadcasts]\n"
                             "  Station1 = Sports \n"
                             "x=Action\n"
                             "y=\n"
                             "z=sports\n" // repeated: left out
                             "w=NoSection\n"
                             "v=Games\n"
                             "[SPORTS]\n"
                             "Folder = Movies\\Sports\\\n"
                             "COMMERCIALFOLDER=ads ; not a comment\n"
                             "isgames = true\n"
                             "dontRestart=1\n"
                             "no equals sign here\n"
                             "[Action\n"
                             "folder=action\n"
                             "isGames=yes\n"
                             "[sports]\n"
                             "file=first.movie\n"
                             "[games]\n"
                             "isgames = 1\n"
                             "file=Chess.Movie\n"
                             "folder=games\n"
                             "file=Chess.movie";
    const auto records = parseBroadcastIni(text);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].name, "sports");
    EXPECT_EQ(records[0].folder, "Movies\\Sports\\");
    EXPECT_EQ(records[0].commercialFolder, "ads ; not a comment");
    // The second [sports] section adds to the first: this file comes from the later one while the
    // folder above comes from the earlier one.
    EXPECT_EQ(records[0].file, "first.movie");
    // Of the values tried for a flag, "1" turns it on, while "true" and "yes" leave it off.
    EXPECT_FALSE(records[0].isGames);
    EXPECT_TRUE(records[0].dontRestart);
    EXPECT_EQ(records[1].name, "action");
    // The heading "[Action" lacks its closing bracket and still opens the section.
    EXPECT_EQ(records[1].folder, "action");
    EXPECT_FALSE(records[1].isGames);
    EXPECT_EQ(records[2].name, "games");
    EXPECT_TRUE(records[2].isGames);
    // A key repeated within a section takes its last value, here the spelling with a small m.
    EXPECT_EQ(records[2].file, "Chess.movie");
}

TEST(BroadcastIni, OnlyTheFirstMegabyteCounts) {
    std::string text = "[broadcasts]\na=one\n[one]\nfolder=x\n";
    text.resize(kBroadcastFileLimit - 3, ' ');
    text += "\nb=two\n[two]\nfolder=y\n";
    ASSERT_EQ(parseBroadcastIni(text).size(), 1u);
}

TEST(BroadcastIni, FolderKeys) {
    // The key is the last part of the path in lower case, with either slash as separator and a
    // trailing one ignored. Group names and the folder values of stations can meet only in this
    // form.
    EXPECT_EQ(folderKey("Movies\\Sports\\"), "sports");
    EXPECT_EQ(folderKey("Movies/Sports"), "sports");
    EXPECT_EQ(folderKey("SPORTS"), "sports");
    EXPECT_EQ(folderKey("//"), "");
    EXPECT_EQ(folderKey(""), "");
}

TEST(BroadcastIni, StationsTakeTheirGroups) {
    MovieGroups groups{{"sports", {"/a/sports/a.movie", "/a/sports/B.movie"}},
                       {"ads", {"/a/ads/ad.movie"}},
                       {"games", {"/a/games/chess.MOVIE", "/a/games/go.movie"}}};
    // The strings are name, folder, file and commercial folder, followed by the isGames and
    // dontRestart flags.
    const std::vector<StationRecord> records{
        {"sports", "Movies\\Sports", "", "Ads\\", false, true},
        {"games", "games", "CHESS.movie", "ads", true, false},
        {"nogame", "games", "missing.movie", "", true, false},
        {"sports", "other", "", "", false, false}, // a later definition is dropped
    };
    const auto stations = buildBroadcasts(records, groups);
    ASSERT_EQ(stations.size(), 3u);
    EXPECT_EQ(namesOf(stations.at("sports").movies), (std::vector<std::string>{"a.movie", "B.movie"}));
    EXPECT_EQ(namesOf(stations.at("sports").commercials), (std::vector<std::string>{"ad.movie"}));
    // A games station gets just the file it names, matched without regard to case, so go.movie
    // from the same group stays out. It gets no commercials either, although its record names the
    // "ads" folder.
    EXPECT_EQ(namesOf(stations.at("games").movies), (std::vector<std::string>{"chess.MOVIE"}));
    EXPECT_TRUE(stations.at("games").commercials.empty());
    // A games station whose file is missing is kept, with an empty movie list.
    EXPECT_TRUE(stations.at("nogame").movies.empty());

    Broadcasts b{stations};
    ASSERT_NE(b.find("SpOrTs"), nullptr);
    EXPECT_TRUE(b.find("sports")->dontRestart);
    EXPECT_EQ(b.find("news"), nullptr);
}

class BroadcastInstall : public ::testing::Test {
protected:
    // Must stay the first member: the two paths below are initialised from it in declaration
    // order.
    ts2::test::TempFolder temp;
    fs::path install = temp.path() / "install";
    fs::path save = temp.path() / "save";

    InstallProduct product(const std::string& code, const std::string& folder, int number) {
        return ts2::test::productIn(install / folder, code, number);
    }
    fs::path res(const std::string& folder) { return ts2::test::resOf(install / folder); }
};

TEST_F(BroadcastInstall, ReadsSettingsAndMoviesInProductOrder) {
    // Listed newest first; the oldest product's files still come first.
    const std::vector<InstallProduct> products{product("ep2", "Nightlife", 2), product("base", "Base", 0)};
    writeTextFile(res("Base") / "UserData" / "Config" / "Broadcast.ini",
                  "[broadcasts]\na=sports\n[sports]\nfolder=sports\n");
    writeTextFile(res("Nightlife") / "UserData" / "Config" / "Broadcast.ini",
                  "[broadcasts]\na=sports\nb=extra\n[sports]\nfolder=other\n[extra]\nfolder=sports\n");
    writeTextFile(res("Nightlife") / "Movies" / "Games" / "INI" / "b.ini", "[broadcasts]\na=late\n[late]\nfolder=x\n");
    writeTextFile(res("Nightlife") / "Movies" / "Games" / "INI" / "a.INI",
                  "[broadcasts]\na=arcade\n[arcade]\nisgames=1\nfolder=arcade\nfile=pong.movie\n");
    writeTextFile(res("Nightlife") / "Movies" / "Games" / "INI" / "c.txt", "[broadcasts]\na=ignored\n[ignored]\n");
    writeTextFile(res("Base") / "Movies" / "Sports" / "Zeta.movie");
    writeTextFile(res("Base") / "Movies" / "Sports" / "alpha.movie");
    writeTextFile(res("Nightlife") / "Movies" / "deep" / "SPORTS" / "ZETA.movie"); // the earlier product's copy wins
    writeTextFile(res("Nightlife") / "Movies" / "deep" / "SPORTS" / "beta.Movie");
    writeTextFile(res("Nightlife") / "Movies" / "deep" / "SPORTS" / "notes.txt");
    writeTextFile(res("Nightlife") / "Movies" / "arcade" / "Pong.movie");
    writeTextFile(res("Nightlife") / "Movies" / "1" / "2" / "3" / "4" / "5" / "6" / "x" / "seven.movie");
    writeTextFile(res("Nightlife") / "Movies" / "1" / "2" / "3" / "4" / "5" / "6" / "7" / "y" / "eight.movie");

    EXPECT_EQ(packResFolders(products), (std::vector<fs::path>{res("Base"), res("Nightlife")}));
    const MovieGroups groups = collectMovies(packResFolders(products));
    // "x" is the seventh folder level below Movies and is still searched; "y" is the eighth and is
    // not.
    EXPECT_EQ(groups.count("x"), 1u);
    EXPECT_EQ(groups.count("y"), 0u);

    const Broadcasts b = readBroadcasts(products, "");
    // The newest install Broadcast.ini is read; station files come after it.
    ASSERT_NE(b.find("sports"), nullptr);
    EXPECT_EQ(b.find("sports")->folder, "other");
    ASSERT_NE(b.find("extra"), nullptr);
    // Both products' sports folders form one group although one lies deeper and is written in
    // capitals. The list is sorted by name without regard to case across products, which puts beta
    // between alpha and Zeta.
    EXPECT_EQ(b.find("extra")->movies,
              (std::vector<fs::path>{res("Base") / "Movies" / "Sports" / "alpha.movie",
                                     res("Nightlife") / "Movies" / "deep" / "SPORTS" / "beta.Movie",
                                     res("Base") / "Movies" / "Sports" / "Zeta.movie"}));
    ASSERT_NE(b.find("arcade"), nullptr);
    EXPECT_EQ(namesOf(b.find("arcade")->movies), (std::vector<std::string>{"Pong.movie"}));
    EXPECT_NE(b.find("late"), nullptr);
    EXPECT_EQ(b.find("ignored"), nullptr);

    // The save folder's own file replaces the install's.
    writeTextFile(save / "Config" / "Broadcast.ini", "[broadcasts]\na=mine\n[mine]\nfolder=sports\n");
    // The replacement is complete, not a merge: "sports" and "extra" vanish with the install's
    // Broadcast.ini. The "arcade" station survives because it comes from the separate files in
    // Movies/Games/INI.
    const Broadcasts mine = readBroadcasts(products, save);
    EXPECT_NE(mine.find("mine"), nullptr);
    EXPECT_EQ(mine.find("sports"), nullptr);
    EXPECT_EQ(mine.find("extra"), nullptr);
    EXPECT_NE(mine.find("arcade"), nullptr);
}

} // namespace
