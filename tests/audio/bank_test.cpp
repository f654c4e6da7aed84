/*
 * Checks how game folders become a searchable sound bank: first the parsers for list lines, list
 * files and sample lists, then whole installs. The fixture gives each install test its own
 * temporary folder, where products, list files and packages are written before Bank reads them.
 * The package order pinned by one test also explains the loading test, where the newer product's
 * package wins the keys that both hold.
 */
#include "audio/bank.hpp"

#include "formats/resource_key.hpp"
#include "sound_fixture.hpp"

#include <gtest/gtest.h>

namespace ts2::audio {
namespace {

namespace fs = std::filesystem;
using test::SoundPackage;

// Case does not count: "Events" gives the crc32 of "events" in the upper 32 bits and its crc24,
// with the top byte set to FF, in the lower 32.
TEST(SoundBank, SoundKeyOfAName) {
    EXPECT_EQ(soundKey("Events"), (std::uint64_t(dbpf::crc32("events")) << 32) | (dbpf::crc24("events") | 0xFF000000u));
}

// An accepted line has an equals sign before the semicolon, then the data directory token in
// either case, directly followed by a relative path. The result is lowercased, with forward
// slashes and no outer blanks. A backslash right after the token, a second token, a ".." part or
// an empty path gives nullopt.
TEST(SoundBank, PackedListEntries) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"a=b;%DataDirectory%Res\\Sound\\Music.package", "res/sound/music.package"},
        {"a = b ;  %datadirectory%res/sound/x.package  ", "res/sound/x.package"},
        {"a=b;%datadirectory%\\Res\\Sound\\x.package", std::nullopt},
        {"a=b;%datadirectory%res\\%language%\\x.package", std::nullopt},
        {"a=b;%datadirectory%res\\..\\x.package", std::nullopt},
        {"a=b;res\\sound\\x.package", std::nullopt},
        {"a=b", std::nullopt},
        {"ab;%datadirectory%x", std::nullopt},
        {"a=", std::nullopt},
        {"a=b;  ", std::nullopt},
        {"a=b;%datadirectory%", std::nullopt},
    };
    for (const auto& [line, want] : cases) EXPECT_EQ(Bank::packedListEntry(line), want) << line;
    // Only lines under the [PackedDBSegments] header count: x=y comes before it and the last entry
    // after [next], so two paths remain. The header matches despite its case, indent and carriage
    // return.
    const std::string text = "[other]\nx=y;%datadirectory%res\\sound\\no.package\n ; comment\n"
                             "  [PackedDBSegments] \r\n\nk=v;%datadirectory%Res\\Sound\\A.package\r\n"
                             "k=v;%datadirectory%res\\sound\\b.package\n[next]\nk=v;%datadirectory%c";
    EXPECT_EQ(Bank::readPackedList(text), (std::vector<std::string>{"res/sound/a.package", "res/sound/b.package"}));
    std::string many = "[packeddbsegments]\n";
    // All 1100 lines are valid entries, so the 1024 paths that come back show the cap on one list.
    for (int i = 0; i < 1100; ++i) many += "k=v;%datadirectory%x" + std::to_string(i) + "\n";
    EXPECT_EQ(Bank::readPackedList(many).size(), 1024u);
}

// A count that promises more keys than follow (3 against 2) empties the whole list instead of
// returning the keys present. A matching count of 5000 is cut to 4096.
TEST(SoundBank, SampleLists) {
    EXPECT_TRUE(Bank::readSampleList(test::sampleListBytes({1, 2}, 3)).empty());
    EXPECT_TRUE(Bank::readSampleList(test::sampleListBytes({}, 0)).empty());
    EXPECT_EQ(Bank::readSampleList(test::sampleListBytes({7, 8}, 2)), (std::vector<std::uint64_t>{7, 8}));
    std::vector<std::uint64_t> big(5000, 9);
    EXPECT_EQ(Bank::readSampleList(test::sampleListBytes(big, 5000)).size(), 4096u);
}

class SoundBankInstall : public ::testing::Test {
protected:
    // The last argument makes setenv replace a WINEPREFIX inherited from the environment, so the
    // tests see one inside the temporary folder.
    void SetUp() override { ::setenv("WINEPREFIX", (temp_.path() / "prefix").c_str(), 1); }
    fs::path install() const { return temp_.path() / "install"; }
    test::TempFolder temp_;
};

TEST_F(SoundBankInstall, PackageOrderFollowsPackedListsNewestProductFirst) {
    const fs::path base = test::makeProduct(install(), "The Sims 2");
    const fs::path uni = test::makeProduct(install(), "University");
    SoundPackage empty;
    for (const char* name : {"Alpha.package", "Beta.package", "Gamma.package", "notes.txt"})
        empty.write(base / "Res" / "Sound" / name);
    empty.write(uni / "Res" / "Sound" / "Uni.package");
    empty.write(uni / "Res" / "Sound" / "Zed.package");
    // Alpha's line has a backslash right after the token and is refused, so only Gamma counts as
    // listed for this product.
    test::writeText(base / "Sys" / "TSAudioPacked.ini",
                    "[PackedDBSegments]\n1=x;%DataDirectory%Res\\Sound\\Gamma.package\n"
                    "2=x;%DataDirectory%\\Res\\Sound\\Alpha.package\n");
    test::writeText(uni / "Sys" / "TSAudioPackedEP1.ini",
                    "[PackedDBSegments]\n1=x;%DataDirectory%Res\\Sound\\Zed.package\n");
    const auto paths = Bank::soundPackages(install());
    std::vector<std::string> names;
    for (const auto& p : paths) names.push_back(p.filename().string());
    // Listed packages of both products come before the unlisted ones, and in each half University
    // precedes the base game: Zed, Gamma, then Uni, then Alpha and Beta by name.
    EXPECT_EQ(names, (std::vector<std::string>{"Zed.package", "Gamma.package", "Uni.package", "Alpha.package",
                                               "Beta.package"}));
}

TEST_F(SoundBankInstall, LoadsSoundsSongsTracksSettingsAndTitles) {
    const fs::path base = test::makeProduct(install(), "The Sims 2");
    const fs::path uni = test::makeProduct(install(), "University");
    const std::uint64_t clickKey = soundKey("click_sample");
    const std::uint32_t rock = static_cast<std::uint32_t>(soundKey("rock"));
    const std::uint32_t songId = dbpf::crc24("Song One") | 0xFF000000u;

    SoundPackage newer; // University: wins shared keys
    newer.sound(clickKey, test::bytesOf("newer-first"));
    newer.sound(clickKey, test::bytesOf("newer-last"), 1); // same bank key, later entry
    newer.sound(songId, test::bytesOf("song"), rock);
    newer.write(uni / "Res" / "Sound" / "Uni.package");

    SoundPackage older;
    older.sound(clickKey, test::bytesOf("older"));
    older.sound(songId, test::bytesOf("song again"), rock);
    older.sound(0x1234, test::bytesOf("song two"), rock);
    // Both settings are checked after loading: the 1 comes back as the loop flag and the 50 as the
    // priority.
    older.track("click", {clickKey}, {{"0xFFF7B8DF", "1"}, {"0xFF050A94", "50"}});
    older.track("settingsonly", {}, {{"0xFFE1CF85", "30"}});
    older.settings(soundKey("events"), {{"step", "destsurfacetype, vox"}});
    older.settings(soundKey("aliases"), {{"Old_Name", "new_name"}});
    older.settings(kListenerTuningKey, {{"rolloff", "3"}});
    // The second "Rock" is dropped and the first one's value kept, while "rock" differs in case
    // and stays a category of its own. The empty piece in "a,,b" is skipped.
    older.image.put({kSettingsSetType, 0, kMusicCategoriesInstance, kMusicCategoriesInstanceHigh},
                    test::stringPropertySet({{"Rock", "rock"}, {"splash", "a,,b"}, {"rock", "x"}, {"Rock", "dup"}}));
    older.write(base / "Res" / "Sound" / "Base.package");
    test::writeText(base / "Res" / "Sound" / "Broken.package", "DBPF not really");

    str::TextList titles;
    titles.format = str::kFormatLanguages;
    // Titles pair up by position within a language: the first text of language 2 translates the
    // first of language 1.
    titles.entries = {{1, "Song One", ""}, {1, "", ""}, {2, "Lied Eins", ""}, {2, "Leer", ""}};
    dbpf::PackageImage text;
    text.put({kTextListType, 0, 1, 0}, str::writeTextList(titles));
    // The comma operator creates the folder first and discards that result; the path after it is
    // the argument passed on.
    test::writeFile((fs::create_directories(base / "Res" / "Text"), base / "Res" / "Text" / "MusicTitles.package"),
                    text.toBytes());

    Bank bank;
    bank.load(install());
    // Three package files lie in the sound folders, but Broken.package cannot be read and is
    // skipped without stopping the load.
    ASSERT_EQ(bank.packages.size(), 2u);
    const auto bytes = bank.resourceBytes(clickKey);
    EXPECT_EQ(test::textOf(bytes), "newer-last");
    EXPECT_TRUE(bank.resourceBytes(42).empty());

    const auto songs = bank.groupSongs("ROCK");
    ASSERT_EQ(songs.size(), 2u); // the same song in both packages counts once
    EXPECT_EQ(songs[0], kSongKeyBase);
    EXPECT_EQ(bank.songId(songs[0]), songId);
    EXPECT_EQ(bank.songId(songs[1]), 0x1234u);
    EXPECT_EQ(bank.songId(7), 0u);
    const auto song = bank.resourceBytes(songs[0]);
    EXPECT_EQ(test::textOf(song), "song");

    const Track* click = bank.findTrack(soundKey("click"));
    ASSERT_NE(click, nullptr);
    EXPECT_TRUE(click->loop);
    EXPECT_FLOAT_EQ(click->priority, 50.0f);
    ASSERT_EQ(bank.trackSamples(*click).size(), 1u);
    EXPECT_EQ(bank.trackSamples(*click)[0], clickKey);
    EXPECT_EQ(bank.findTrack(soundKey("click") & 0xFFFFFFFFu), click);
    const Track* settingsOnly = bank.findTrack(soundKey("settingsonly"));
    // A track that has settings but no sample keys is still found; it just yields an empty sample
    // list.
    ASSERT_NE(settingsOnly, nullptr);
    EXPECT_EQ(settingsOnly->probability, 30u);
    EXPECT_EQ(bank.trackSamples(*settingsOnly).size(), 0u);
    EXPECT_EQ(bank.findTrack(soundKey("nothing")), nullptr);

    EXPECT_EQ(bank.eventFlags("STEP"), (1u << 1) | (1u << 18));
    EXPECT_EQ(bank.eventFlags("other"), 0u);
    EXPECT_EQ(bank.aliases.at(dbpf::crc32("old_name")), "new_name");
    EXPECT_FLOAT_EQ(bank.tuning.rolloff, 3.0f);
    EXPECT_EQ(bank.tuning.maxPlayingSounds[0], -1);

    ASSERT_EQ(bank.musicCategories.size(), 3u);
    EXPECT_EQ(bank.musicCategories[0].name, "Rock");
    EXPECT_EQ(bank.musicCategories[0].members, (std::vector<std::string>{"rock"}));
    EXPECT_EQ(bank.musicCategories[1].members, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(bank.musicCategories[2].name, "rock");

    EXPECT_EQ(bank.songTitle(songId, 2), "Lied Eins");
    // Language 5 has no titles, so the lookup falls back to the text of language 1.
    EXPECT_EQ(bank.songTitle(songId, 5), "Song One");
    EXPECT_EQ(bank.songTitle(dbpf::crc24("song one") | 0xFF000000u, 1), "Song One");
    EXPECT_EQ(bank.songTitle(0x1234, 1), "");
}

} // namespace
} // namespace ts2::audio
