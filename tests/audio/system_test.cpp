/*
 * Drives an audio System from outside, against a small install written to a temporary folder for
 * each test. A test picks the SDL driver through the environment, gives the install to
 * loadSounds(), pumps update() until the sounds are ready, then plays sounds or sends object
 * events. Results are read back from the voice list, from the recent log lines, from station
 * settings on disk, or from the raw audio that SDL's disk driver writes. The driver has to be
 * chosen before the System is built. For the disk tests the System must also be destroyed before
 * its output is read, hence their inner scopes.
 */
#include "audio/system.hpp"

#include "audio/bank.hpp"
#include "audio/mixer.hpp"
#include "diagnostics/log.hpp"
#include "sound_fixture.hpp"
#include "support/lame_encode.hpp"
#include "tone.hpp"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace ts2::audio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How often a text stands in the log's recent lines.
std::size_t logCount(std::string_view text) {
    // The buffer starts at full size and is then cut to the length the copy returned, so no
    // padding is searched. The log is shared by the tests of one process, so callers take the
    // count before and after a step and compare the difference.
    std::string buffer(log::kRecentLinesBufferSize, '\0');
    buffer.resize(log::copyRecentLines(buffer.data(), buffer.size()));
    std::size_t n = 0;
    // The search resumes one character after the last hit, so overlapping hits would count
    // separately.
    for (std::size_t at = buffer.find(text); at != std::string::npos; at = buffer.find(text, at + 1)) ++n;
    return n;
}

// With integer division a quarter second at this rate is 22050 / 4 = 5512 frames, or 249.98 ms.
// That is why lengths are compared to 250 ms with a tolerance.
constexpr int kRate = 22050;

// SDL keeps its own copy of the environment from its first use, so a test's choice of driver
// goes into both.
void setSdlVariable(const char* name, const char* value) {
    ::setenv(name, value, 1);
    // The last argument lets the value replace an existing one, which is needed when an earlier
    // test has already set the same variable.
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value, true);
}

// One base game with a sound package: the tone "tone", a positional copy "tone_pos", a
// looping "hum", and three songs of the station "rock" (also a category), titled.
class SoundSystem : public ::testing::Test {
protected:
    // Runs before each test body. It writes exactly five tracks (tone, tone_pos, hum, vox_hi_amb
    // and bad), and LifeCycle looks for that number in the log, so a track added here changes that
    // test too.
    void SetUp() override {
        ::setenv("WINEPREFIX", (temp_.path() / "prefix").c_str(), 1);
        // Set anew for each test, because a test that chose another driver leaves it in the
        // process environment.
        setSdlVariable("SDL_AUDIO_DRIVER", "dummy");
        const fs::path data = test::makeProduct(install(), "The Sims 2");
        test::SoundPackage p;
        tone_ = test::sineTone(440.0, kRate, kRate / 4);
        p.sound(soundKey("tone_sample"), test::xaTone(tone_, kRate));
        p.track("tone", {soundKey("tone_sample")});
        // The first setting makes the track positional, so its level and pan follow the listener.
        p.track("tone_pos", {soundKey("tone_sample")}, {{"0xFFCC156F", "1"}, {"0xFFA6A614", "100"}});
        // This setting makes the track loop, so a hum lasts until something stops it.
        p.track("hum", {soundKey("tone_sample")}, {{"0xFFF7B8DF", "1"}});
        // There is no track named plain "vox_hi". The event test sends that name and can get a
        // voice only if the speaker's variant is looked up.
        p.track("vox_hi_amb", {soundKey("tone_sample")});
        // The sample exists but can't be decoded, so its track starts a voice normally and fails
        // later.
        p.sound(soundKey("bad_sample"), test::bytesOf("RIFF not a sound"));
        p.track("bad", {soundKey("bad_sample")});
        // A station's songs are stored under a group made of the low 32 bits of its name's key, so
        // the 64-bit key is cut down here.
        const auto rock = static_cast<std::uint32_t>(soundKey("rock"));
        // Songs 0x100 to 0x102 at 300, 400 and 500 Hz, 2205 frames or a tenth of a second each.
        for (std::uint32_t i = 0; i < 3; ++i)
            p.sound(0x100 + i, test::xaTone(test::sineTone(300.0 + 100 * i, kRate, kRate / 10), kRate), rock);
        // "buy" also names jazz, a station for which the fixture writes no songs.
        p.image.put({kSettingsSetType, 0, kMusicCategoriesInstance, kMusicCategoriesInstanceHigh},
                    test::stringPropertySet({{"rock", "rock"}, {"buy", "rock,jazz"}}));
        p.write(data / "Res" / "Sound" / "Sounds.package");
    }
    fs::path install() const { return temp_.path() / "install"; }
    void waitReady(System& s) {
        // Allows 10000 updates with 2 ms sleeps, so at least 20 seconds, before giving up.
        for (int i = 0; i < 10000 && !s.soundsReady(); ++i) {
            s.update();
            std::this_thread::sleep_for(2ms);
        }
        // A fatal assertion leaves just the function it stands in, so the calling test goes on
        // after a failure here.
        ASSERT_TRUE(s.soundsReady());
    }
    // Updates until the voice's sample is decoded and handed to a channel.
    void waitDecoded(System& s, std::int32_t id) {
        // Returns without a word when the voice has vanished or the time runs out, so callers
        // check the voice themselves afterwards.
        for (int i = 0; i < 10000; ++i) {
            s.update();
            const Voice* v = s.voices().find(id);
            // The length stays at zero until the sample is decoded, so a positive one is the sign
            // to wait for.
            if (v == nullptr || v->lengthMs > 0) return;
            std::this_thread::sleep_for(2ms);
        }
    }
    // The Systems are locals of the test bodies, so they are destroyed before this folder object.
    test::TempFolder temp_;
    std::vector<std::int16_t> tone_;
};

TEST_F(SoundSystem, LifeCycle) {
    {
        // A System that was never given an install takes updates and play calls, and answers with
        // id 0 and length 0.
        System never;
        for (int i = 0; i < 5; ++i) never.update();
        EXPECT_FALSE(never.soundsReady());
        EXPECT_EQ(never.playUiSound("tone"), 0);
        EXPECT_EQ(never.playToEnd("tone"), 0.0);
    }
    // The five tracks are those of SetUp. The line must appear once for three loadSounds calls:
    // two in a row and one after the sounds are ready.
    const std::size_t indexedBefore = logCount("audio: indexed 5 sound tracks");
    System s;
    // The level is clamped to the highest one, 2, and setting it before loading must not lose it.
    s.setPerformanceLevel(9);
    s.loadSounds(install());
    s.loadSounds(install());
    waitReady(s);
    s.loadSounds(install());
    s.update();
    EXPECT_EQ(logCount("audio: indexed 5 sound tracks"), indexedBefore + 1);
    EXPECT_EQ(s.voices().performanceLevel, 2);
    EXPECT_EQ(s.bank().trackCount(), 5u);
}

TEST_F(SoundSystem, PlaysDecodesAndReportsMissingNamesOnce) {
    System s;
    s.loadSounds(install());
    waitReady(s);
    const std::size_t before = logCount("audio: no track for bogus");
    // Id 0 means that nothing was started. The same missing name is asked for twice, but its log
    // line may appear just once.
    EXPECT_EQ(s.playUiSound("bogus"), 0);
    EXPECT_EQ(s.playUiSound("bogus"), 0);
    EXPECT_EQ(logCount("audio: no track for bogus"), before + 1);
    EXPECT_EQ(s.playUiSoundId(0), 0);
    // The track was stored as "tone", so this also checks that names are found whatever their
    // letter case.
    const std::int32_t id = s.playUiSound("TONE");
    ASSERT_NE(id, 0);
    waitDecoded(s, id);
    ASSERT_NE(s.voices().find(id), nullptr);
    EXPECT_NEAR(s.voices().find(id)->lengthMs, 250.0, 0.1);
    // A sample that can't be decoded stops its voice.
    const std::int32_t bad = s.playUiSound("bad");
    // Starting succeeds because the sample isn't decoded yet. The failure shows up in a later
    // update, which removes the voice.
    ASSERT_NE(bad, 0);
    for (int i = 0; i < 10000 && s.voices().find(bad) != nullptr; ++i) {
        s.update();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(s.voices().find(bad), nullptr);
    // A failed sample is never read again: the next voice of it stops at once, unlogged.
    const std::size_t failures = logCount("audio: a sample could not be decoded");
    // The voice gets an id again, so the remembered failure acts in update() and not in the play
    // call.
    const std::int32_t again = s.playUiSound("bad");
    ASSERT_NE(again, 0);
    s.update();
    s.update();
    EXPECT_EQ(s.voices().find(again), nullptr);
    EXPECT_EQ(logCount("audio: a sample could not be decoded"), failures);
    // The track's 32-bit id finds it too.
    EXPECT_NE(s.playUiSoundId(static_cast<std::uint32_t>(soundKey("tone"))), 0);
}

TEST_F(SoundSystem, PlayToEndGivesTheLength) {
    // There is no waitReady here: playToEnd is called straight after loadSounds and must still
    // find the track and return its length.
    System s;
    s.loadSounds(install());
    const double seconds = s.playToEnd("tone");
    EXPECT_NEAR(seconds, 0.25, 0.001);
    EXPECT_EQ(s.playToEnd("nothing by this name"), 0.0);
}

TEST_F(SoundSystem, WorksWithoutAPlaybackDevice) {
    // SDL knows no driver of this name, so opening a device fails. It must be set before the
    // System exists.
    setSdlVariable("SDL_AUDIO_DRIVER", "nosuch");
    const std::size_t before = logCount("no audio device: ");
    System s;
    s.loadSounds(install());
    waitReady(s);
    EXPECT_EQ(logCount("no audio device: "), before + 1);
    const std::int32_t id = s.playUiSound("tone");
    ASSERT_NE(id, 0);
    // Decoding doesn't depend on a device, so the voice still gets its length.
    waitDecoded(s, id);
    EXPECT_GT(s.voices().find(id)->lengthMs, 0.0);
    // A stopped voice leaves the list at the next update.
    s.stopVoice(id);
    s.update();
    EXPECT_EQ(s.voices().find(id), nullptr);
}

TEST_F(SoundSystem, SoundEventsStartAndStop) {
    System s;
    s.loadSounds(install());
    waitReady(s);
    // Sends one event without an update, so the checks can tell what happens inside soundEvent
    // from what needs an update.
    const auto event = [&](std::string name, std::int16_t object, bool stop = false) {
        ObjectSoundEvent e;
        e.name = std::move(name);
        e.object = object;
        e.stop = stop;
        s.soundEvent(e);
    };
    // Two objects with the same track get a voice each, which makes three voices with the tone.
    event("hum", 1);
    event("hum", 2);
    event("tone", 1);
    s.update();
    ASSERT_EQ(s.voices().list.size(), 3u);
    event("hum", 1, true); // stops the hum of object 1 only
    s.update();
    ASSERT_EQ(s.voices().list.size(), 2u);
    // The list keeps its order when a voice goes: hum 1, hum 2, tone 1 becomes hum 2, tone 1.
    EXPECT_EQ(s.voices().list[0].object, 2);
    // A Sim's voice picks the variant by its code.
    ObjectSoundEvent vox;
    vox.name = "vox_hi";
    vox.object = 3;
    vox.details = SoundDetails{};
    // These speaker values have to lead from "vox_hi" to the stored track "vox_hi_amb".
    vox.details->speaker = Speaker{30, 0, 0, 3, 0, 0};
    s.soundEvent(vox);
    // No update has run since the event, so the voice must be in the list as soon as soundEvent
    // returns.
    ASSERT_EQ(s.voices().list.size(), 3u);
    EXPECT_EQ(s.voices().list.back().group, SoundGroup::Vox);
    event("StopAllSounds", 1); // only the exact name stops everything
    EXPECT_EQ(s.voices().list.size(), 3u);
    // The list is emptied within the call, again without an update.
    event("stopallsounds", 1);
    EXPECT_TRUE(s.voices().list.empty());
}

TEST_F(SoundSystem, RightOfTheListenerIsLouderOnTheRight) {
    const fs::path out = temp_.path() / "o.raw";
    // The disk driver writes the mixed output to the named file instead of a device, so the test
    // can measure what was really played.
    setSdlVariable("SDL_AUDIO_DRIVER", "disk");
    setSdlVariable("SDL_AUDIO_DISK_OUTPUT_FILE", out.c_str());
    {
        // The System lives in its own scope so that it has shut down before the file is read.
        System s;
        s.loadSounds(install());
        waitReady(s);
        // The camera stands at y = -10 and looks at the origin with z up, so its right is +x and
        // the sound at x = 6 lies to the right.
        s.setListener({0, -10, 10}, {0, 0, 0}, {0, 0, 1});
        SoundRequest r;
        r.key = soundKey("tone_pos");
        r.eventKey = r.key;
        r.hasPosition = true;
        r.position = {6, 0, 2};
        const std::int32_t id = s.play(r, "tone_pos");
        ASSERT_NE(id, 0);
        // The voice leaves the list once it has played out. The bound of 3000 turns keeps a stuck
        // voice from hanging the test.
        for (int i = 0; i < 3000 && s.voices().find(id) != nullptr; ++i) {
            s.update();
            std::this_thread::sleep_for(10ms);
        }
    }
    const auto bytes = test::readFile(out);
    // The file holds 16-bit samples, left and right in turn: two bytes make a sample and two
    // samples make a frame.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    const std::size_t frames = samples.size() / 2;
    ASSERT_GT(frames, 4800u);
    EXPECT_GT(test::rms(samples, 2, 1, 0, frames), 1.5 * test::rms(samples, 2, 0, 0, frames));
    // Guards the ratio above, which near silence could also satisfy.
    EXPECT_GT(test::rms(samples, 2, 1, 0, frames), 100.0);
}

TEST_F(SoundSystem, StationSongsNeverRepeatAndChoicesAreSaved) {
    const fs::path settings = temp_.path() / "Music";
    System s;
    s.setSettingsFolder(settings);
    s.loadSounds(install());
    waitReady(s);
    EXPECT_EQ(s.categoryStations(""), (std::vector<std::string>{"rock"}));
    // The category is found without regard to case and its stations keep the order of the list,
    // with jazz included though it has no songs.
    EXPECT_EQ(s.categoryStations("BUY"), (std::vector<std::string>{"rock", "jazz"}));
    ObjectSoundEvent e;
    // The part after "stereo_" names the station, here in another letter case than the stored one.
    e.name = "stereo_Rock";
    e.object = 4;
    e.position = Vec3{1, 1, 0};
    s.soundEvent(e);
    std::vector<std::uint64_t> played;
    // Each turn lets update() pick a song, notes it and stops it, so twelve choices are seen
    // without playing the songs out.
    for (int i = 0; i < 12; ++i) {
        s.update();
        ASSERT_EQ(s.stereos().size(), 1u);
        const std::int32_t voice = s.stereos()[0].voice;
        ASSERT_NE(voice, 0);
        played.push_back(s.voices().find(voice)->sampleKey);
        s.stopVoice(voice);
    }
    // Just neighbours are compared: with three songs and twelve choices a song has to come back,
    // but never directly after itself.
    for (std::size_t i = 1; i < played.size(); ++i) EXPECT_NE(played[i], played[i - 1]) << i;

    const auto songs = s.stationSongs("rock");
    ASSERT_EQ(songs.size(), 3u);
    s.setSongEnabled("ROCK", songs[1].id, false);
    // Read at once after the change, with no update between, so setSongEnabled must have written
    // the file itself. The folder is "rock" although "ROCK" was passed.
    const auto bytes = test::readFile(settings / "rock" / "settings");
    const std::vector<std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size());
    const auto file = parseStationSettings(raw);
    ASSERT_TRUE(file);
    // All three songs are saved, not just the one that was changed.
    EXPECT_EQ(file->size(), 3u);
    EXPECT_FALSE(file->at(songs[1].id));
    // A file of this name must not be left beside the finished settings.
    EXPECT_FALSE(fs::exists(settings / "rock" / "settings.orvane-new"));
    // Giving the folder again before asking checks that the choice outlives a change of settings
    // folder.
    s.setSettingsFolder(settings);
    EXPECT_FALSE(s.stationSongs("Rock")[1].enabled);
    EXPECT_TRUE(s.stationSongs("Rock")[0].enabled);
    // The stereo's next songs leave the disabled one out.
    for (int i = 0; i < 6; ++i) {
        s.update();
        const std::int32_t voice = s.stereos()[0].voice;
        // The disabled song is songs[1], which plays under the key base plus its index 1. The
        // other two songs remain to choose from.
        EXPECT_NE(s.voices().find(voice)->sampleKey, kSongKeyBase + 1);
        s.stopVoice(voice);
    }
}

TEST_F(SoundSystem, HostileStationNamesGetNoFile) {
    const fs::path settings = temp_.path() / "Music";
    // The folder must exist beforehand, because is_empty throws for a missing path.
    fs::create_directories(settings);
    System s;
    s.setSettingsFolder(settings);
    s.loadSounds(install());
    waitReady(s);
    // Names that would change the path or can't serve as one folder: parent, current, empty, with
    // either separator, and with a control character.
    for (const char* name : {"..", ".", "", "../escape", "a/b", "a\\b", "tab\there"}) {
        s.setSongEnabled(name, 5, false);
        EXPECT_TRUE(s.stationSongs(name).empty());
    }
    EXPECT_TRUE(fs::is_empty(settings));
    // This is where "../escape" would lead from the settings folder. The next check covers "..",
    // whose file would be the temporary folder's own "settings".
    EXPECT_FALSE(fs::exists(temp_.path() / "escape"));
    EXPECT_FALSE(fs::exists(temp_.path() / "settings"));
}

TEST_F(SoundSystem, MusicCategoryPlaysAndFadesOut) {
    System s;
    double now = 0;
    // The test supplies the time, so a fade of six seconds passes by adding to a number instead of
    // waiting.
    s.setClock([&] { return now; });
    s.startMusic("rock"); // before loading: only marked
    s.loadSounds(install());
    waitReady(s);
    s.update();
    ASSERT_EQ(s.voices().list.size(), 1u);
    // A copy, since the list changes in the updates that follow.
    const Voice first = s.voices().list[0];
    EXPECT_TRUE(first.song);
    EXPECT_EQ(first.group, SoundGroup::Music);
    // The expected value is three quarters of the default music volume of 0.7: 0.7 * 0.75 = 0.525.
    EXPECT_FLOAT_EQ(first.volume, 0.525f);
    // Stopped with a fade and started again before any update. The restart must bring a new voice
    // and not revive the fading one.
    s.stopMusic("rock", 6000);
    s.startMusic("rock");
    now += 16;
    s.update();
    ASSERT_EQ(s.voices().list.size(), 2u); // the old song fades while a new one starts
    EXPECT_TRUE(s.voices().list[0].held);
    // The clock now stands at 16 + 6100 = 6116 ms, past the 6000 ms fade, so the old song must be
    // gone.
    now += 6100;
    s.update();
    s.update();
    ASSERT_EQ(s.voices().list.size(), 1u);
}

// Each new song of a playing category is no news: the choice is logged when the category starts
// (again), not once per song.
TEST_F(SoundSystem, MusicChoiceIsLoggedOncePerStart) {
    System s;
    s.loadSounds(install());
    waitReady(s);
    // The number in the line is the fixture's count of rock songs.
    const std::string line = "audio: music rock plays one of 3 songs";
    const std::size_t before = logCount(line);
    s.startMusic("rock");
    // The songs are a tenth of a second long: the dummy device plays one after another.
    std::set<std::int32_t> songs;
    // Voice ids are gathered rather than songs, because a song may come back but gets a new voice.
    // Four ids mean that at least three changes of song have happened.
    for (int i = 0; i < 6000 && songs.size() < 4; ++i) {
        s.update();
        for (const Voice& v : s.voices().list) songs.insert(v.id);
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GE(songs.size(), 4u);
    EXPECT_EQ(logCount(line), before + 1);
    // A fade time of 0 ends the category at once, and the start after it counts as new, so a
    // second line is due.
    s.stopMusic("rock", 0);
    s.startMusic("rock");
    s.update();
    EXPECT_EQ(logCount(line), before + 2);
}

} // namespace
} // namespace ts2::audio

namespace ts2::audio {
namespace {

// The three formats one after another over the disk driver: each tone comes out at its own
// frequency, centred, each side at 0.7071 of the decoded tone's level.
TEST_F(SoundSystem, ThreeFormatsPlayInTurnAtTheirLevels) {
    // The product folder that SetUp has already made. The extra package goes beside its sound
    // package, before any System loads the install.
    const fs::path data = install() / "The Sims 2" / "TSData";
    test::SoundPackage p;
    const auto xa = test::sineTone(440.0, 22050, 22050 / 4);
    // 4000 frames at 16000 Hz, a quarter second like the other two tones.
    const auto spx = encodeSpeex(Pcm{16000, 1, test::sineTone(660.0, 16000, 4000)}, 1, 8);
    const auto mp3 = test::encodeMp3(test::sineTone(880.0, 44100, 44100 / 4), 1, 44100);
    p.sound(soundKey("x_sample"), test::xaTone(xa, 22050));
    p.sound(soundKey("s_sample"), test::asBytes(spx));
    p.sound(soundKey("m_sample"), test::asBytes(mp3));
    p.track("tone_xa", {soundKey("x_sample")});
    p.track("tone_spx", {soundKey("s_sample")});
    p.track("tone_mp3", {soundKey("m_sample")});
    p.write(data / "Res" / "Sound" / "Tones.package");
    // The same encoded tones decoded directly. Comparing against these instead of the pure sines
    // keeps the codecs' own losses out of the level check.
    std::vector<std::pair<double, Pcm>> decoded;
    decoded.emplace_back(440.0, decodeXa(encodeXa(Pcm{22050, 1, xa})));
    decoded.emplace_back(660.0, decodeSpeex(spx));
    decoded.emplace_back(880.0, decodeMp3(mp3));

    const fs::path out = temp_.path() / "o.raw";
    setSdlVariable("SDL_AUDIO_DRIVER", "disk");
    setSdlVariable("SDL_AUDIO_DISK_OUTPUT_FILE", out.c_str());
    {
        System s;
        s.loadSounds(install());
        for (const char* name : {"tone_xa", "tone_spx", "tone_mp3"}) {
            EXPECT_NEAR(s.playToEnd(name), 0.25, 0.01) << name;
            // Keeps updating for 100 ms after each tone, which puts silence between the tones so
            // that they can be told apart in the file.
            const auto until = std::chrono::steady_clock::now() + 100ms;
            while (std::chrono::steady_clock::now() < until) {
                s.update();
                std::this_thread::sleep_for(10ms);
            }
        }
    }
    const auto bytes = test::readFile(out);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    // Sounding stretches, in 10 ms windows.
    constexpr std::size_t kWindow = 480;
    // Pairs of first window and one past the last. A window is 480 frames, which is 10 ms at 48000
    // Hz.
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    const std::size_t windows = samples.size() / 2 / kWindow;
    for (std::size_t w = 0; w < windows; ++w) {
        const bool loud = test::rms(samples, 2, 0, w * kWindow, (w + 1) * kWindow) > 200.0;
        // A loud window that directly follows the last part extends it, any other opens a new one:
        // loud windows 3, 4, 5 and 15 give 3 to 6 and 15 to 16.
        if (loud && (parts.empty() || parts.back().second != w)) parts.emplace_back(w, w + 1);
        else if (loud) parts.back().second = w + 1;
    }
    // One part per tone, so a dropout inside a tone or a missing gap fails here, before the parts
    // are matched to the decoded tones by index.
    ASSERT_EQ(parts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto [hz, pcm] = decoded[i];
        // Two windows, 20 ms, are cut from both ends, because the outer ones can be partly silent
        // and would lower the level.
        const std::size_t from = (parts[i].first + 2) * kWindow;
        const std::size_t to = (parts[i].second - 2) * kWindow;
        ASSERT_GT(to, from);
        // Offsets are doubled since a frame holds a left and a right sample.
        const std::span<const std::int16_t> part(samples.data() + 2 * from, 2 * (to - from));
        for (double other : {440.0, 660.0, 880.0})
            if (other != hz) {
                // The tone's own frequency must carry over 20 times the power of the other two,
                // about 13 dB.
                EXPECT_GT(test::goertzelPower(part, 2, 0, hz, 48000),
                          20 * test::goertzelPower(part, 2, 0, other, 48000));
            }
        const std::size_t frames = pcm.samples.size();
        // Measures the middle 80 percent of the decoded tone, leaving out its start and end.
        const double source = test::rms(pcm.samples, 1, 0, frames / 10, frames * 9 / 10);
        for (int side : {0, 1})
            EXPECT_NEAR(test::rms(part, 2, side, 0, to - from) / (0.70710678 * source), 1.0, 0.02)
                << hz << " side " << side;
    }
}

} // namespace
} // namespace ts2::audio

namespace ts2::audio {
namespace {

// A "cheap" stereo plays its station through a 3500..8500 Hz band: far below a plain one at
// 440 Hz, about as loud at 6 kHz. Measured over the disk driver.
TEST_F(SoundSystem, CheapStereoIsABandOverTheDiskDriver) {
    const fs::path data = install() / "The Sims 2" / "TSData";
    test::SoundPackage p;
    // One song per station, so a station always plays its one tone, 6615 frames or 0.3 seconds
    // long.
    p.sound(0x201, test::xaTone(test::sineTone(440.0, 22050, 22050 * 3 / 10), 22050),
            static_cast<std::uint32_t>(soundKey("low")));
    p.sound(0x202, test::xaTone(test::sineTone(6000.0, 22050, 22050 * 3 / 10), 22050),
            static_cast<std::uint32_t>(soundKey("high")));
    p.write(data / "Res" / "Sound" / "Stations.package");
    // Numbers the output files, so that no run reads or overwrites another's.
    int run = 0;
    // Plays a station once on a stereo and returns the mean power of the left channel in dB. Plain
    // and cheap runs differ in nothing but the quality text.
    const auto level = [&](const std::string& station, bool cheap) {
        const fs::path out = temp_.path() / ("s" + std::to_string(run++) + ".raw");
        setSdlVariable("SDL_AUDIO_DRIVER", "disk");
        setSdlVariable("SDL_AUDIO_DISK_OUTPUT_FILE", out.c_str());
        {
            System s;
            s.loadSounds(install());
            waitReady(s);
            ObjectSoundEvent e;
            e.name = "stereo_" + station;
            e.object = 9;
            e.position = Vec3{0, 0, 2};
            e.details = SoundDetails{};
            if (cheap) e.details->objectQuality = "cheap";
            s.soundEvent(e);
            // The voice is looked up after this update, which gives the stereo its first song.
            s.update();
            const std::int32_t voice = s.stereos().at(0).voice;
            for (int i = 0; i < 3000 && s.voices().find(voice) != nullptr; ++i) {
                s.update();
                std::this_thread::sleep_for(10ms);
            }
        }
        const auto bytes = test::readFile(out);
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        // Only sounding stretches count: a loaded machine adds more silence around the sound, and
        // gaps inside it when the driver runs late, in one run than in the other, which would move
        // a level taken over the whole file. So 1 ms windows of pure silence are left out.
        constexpr std::size_t kWindow = 48;
        // A window is 48 frames, 1 ms at 48000 Hz. A window with any nonzero left sample counts
        // whole, with its zero samples.
        double sum = 0;
        std::size_t counted = 0;
        for (std::size_t w = 0; (w + 1) * kWindow <= samples.size() / 2; ++w) {
            bool silent = true;
            for (std::size_t f = w * kWindow; f < (w + 1) * kWindow && silent; ++f) silent = samples[2 * f] == 0;
            if (silent) continue;
            for (std::size_t f = w * kWindow; f < (w + 1) * kWindow; ++f)
                sum += static_cast<double>(samples[2 * f]) * samples[2 * f];
            counted += kWindow;
        }
        // The same floor that the small term in the logarithm gives for zero power: 10 *
        // log10(1e-18) = -180.
        if (counted == 0) return -180.0;
        return 10.0 * std::log10(sum / static_cast<double>(counted) + 1e-18);
    };
    // 30 dB means that at most a thousandth of the plain stereo's power gets through at 440 Hz.
    EXPECT_GE(level("low", false) - level("low", true), 30.0);
    // Both directions are allowed here: 1.5 dB is a factor of about 1.4 in power.
    EXPECT_LE(std::fabs(level("high", false) - level("high", true)), 1.5);
}

} // namespace
} // namespace ts2::audio

namespace ts2::audio {
namespace {

TEST_F(SoundSystem, StationFilesAndNamesAtTheirEdges) {
    const fs::path settings = temp_.path() / "Music";
    // A file one byte over the limit is ignored silently; a damaged one is warned about.
    test::writeText(settings / "rock" / "settings", std::string(0x100001, '\0'));
    test::writeText(settings / "jazz" / "settings", "not a settings file");
    System s;
    s.setSettingsFolder(settings);
    s.loadSounds(install());
    waitReady(s);
    const std::size_t unreadable =
        logCount("audio: the settings file of station jazz is not readable, so all its songs play");
    for (const auto& song : s.stationSongs("rock")) EXPECT_TRUE(song.enabled);
    // Jazz has no songs to list, but asking for them still makes the System read its file, which
    // brings the warning checked next.
    EXPECT_TRUE(s.stationSongs("jazz").empty());
    EXPECT_EQ(logCount("audio: the settings file of station jazz is not readable, so all its songs play"),
              unreadable + 1);
    // A station folder that exists in another letter case is the one written.
    fs::rename(settings / "rock", settings / "ROCK");
    // Given again so that the folders are looked up anew after the rename.
    s.setSettingsFolder(settings);
    s.setSongEnabled("Rock", 0x101, false);
    EXPECT_FALSE(fs::exists(settings / "rock"));
    // Ten fixed bytes and nine for each of the three songs, 37 in all, so the oversized file has
    // been replaced.
    EXPECT_EQ(fs::file_size(settings / "ROCK" / "settings"), 10u + 9u * 3u);

    const std::size_t missing = logCount("audio: no track for UI sound 77");
    // As with names, a missing id is logged just once however often it is played.
    EXPECT_EQ(s.playUiSoundId(77), 0);
    EXPECT_EQ(s.playUiSoundId(77), 0);
    EXPECT_EQ(logCount("audio: no track for UI sound 77"), missing + 1);
    // "stereo_wall_speaker" and "stereo" are ordinary sound names.
    const std::size_t speaker = logCount("audio: no track for stereo_wall_speaker");
    ObjectSoundEvent e;
    // It begins with "stereo_" like a station event, yet it must be looked up as a track, which
    // the log line proves.
    e.name = "stereo_wall_speaker";
    s.soundEvent(e);
    e.name = "stereo";
    s.soundEvent(e);
    EXPECT_EQ(logCount("audio: no track for stereo_wall_speaker"), speaker + 1);
    EXPECT_TRUE(s.stereos().empty());
}

} // namespace
} // namespace ts2::audio
