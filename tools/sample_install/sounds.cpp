// The base game's sounds: the packed list, the sound and music packages with three tones (XA,
// Speex wideband and MP3), tracks, the event, alias and tuning sets, two music categories with
// their songs, and their titles; University replaces the XA tone through its own packed list.
#include "sample_install.hpp"

#include "audio/bank.hpp"
#include "audio/encoders.hpp"
#include "formats/text_list.hpp"
#include "platform/atomic_file.hpp"
#include "platform/child_named.hpp"

#include "../../tests/support/lame_encode.hpp"

#include <fmt/format.h>

#include <cmath>
#include <numbers>

namespace sample {

namespace fs = std::filesystem;
namespace audio = ts2::audio;

namespace {

// Makes one channel of a sine wave as signed 16-bit samples. The frame count is cut down to a
// whole number: 22050 Hz for 0.05 s is 1102.5, so 1102 frames. Keep the amplitude at or below
// 32767, the largest value a sample can hold.
std::vector<std::int16_t> tone(double hz, int rate, double seconds, double amplitude = 12000.0) {
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<std::int16_t> out(frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate)));
    return out;
}

// Copies an encoder's bytes into the element type that packages take. The span only views the
// argument, so the result has to be a vector of its own.
std::vector<std::byte> asBytes(const std::vector<std::uint8_t>& v) {
    const auto b = std::as_bytes(std::span(v));
    return {b.begin(), b.end()};
}

// Splits a 64-bit sound key into the two 32-bit halves of a resource key, low half first:
// 0x1122334455667788 becomes 0x55667788, then 0x11223344.
ts2::dbpf::ResourceKey keyOf(std::uint32_t type, std::uint64_t key, std::uint32_t group = 0) {
    return {type, group, static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32)};
}

// Stores every value as text, numbers included, so a volume goes in as "0.75". Entries keep the
// order given, and a repeated name is not merged.
std::vector<std::byte> settingsBytes(const std::vector<std::pair<std::string, std::string>>& values) {
    ts2::propertyset::PropertySet set;
    for (const auto& [k, v] : values) set.entries.push_back(textEntry(k, v));
    return ts2::propertyset::writeBinary(set);
}

// Builds a 16-byte list for exactly one sample: byte 4 is 1, and bytes 8 to 15 hold the sample's
// key.
std::vector<std::byte> sampleList(std::uint64_t sample) {
    std::vector<std::byte> out(16, std::byte{0});
    out[4] = std::byte{1};
    // The lowest byte goes first, whatever the machine's own byte order: key 0x1122334455667788 is
    // stored as 88 77 66 55 44 33 22 11.
    for (int i = 0; i < 8; ++i) out[8 + i] = std::byte(static_cast<std::uint8_t>(sample >> (8 * i)));
    return out;
}

// A track of the given name playing one sample, with optional settings.
void putTrack(ts2::dbpf::PackageImage& image, std::string_view name, std::uint64_t sample,
              const std::vector<std::pair<std::string, std::string>>& settings = {}) {
    // The sample list and the settings share this key and differ only in type, which is what ties
    // them to one track.
    const std::uint64_t key = audio::soundKey(name);
    image.put(keyOf(audio::kSampleListType, key), sampleList(sample));
    // A track without settings gets no settings resource at all, because checkSoundResource
    // rejects an empty one.
    if (!settings.empty()) image.put(keyOf(audio::kTrackSettingsType, key), settingsBytes(settings));
}

// The rate must be the one the samples were made with. A tone made at 22050 Hz but labelled 44100
// would play in half the time, an octave higher.
std::vector<std::byte> xa(const std::vector<std::int16_t>& samples, int rate) {
    return asBytes(audio::encodeXa(audio::Pcm{rate, 1, samples}));
}

// The group name and the first title are hashed into the song's resource key, so changing either
// one moves the song to another key. The second title is display text only.
struct SongSpec {
    std::string group;
    std::string title;
    std::string title2;
    double hz;
};

// Titles must differ within a group, since two equal ones would give two songs the same key. The
// order here is also the order of the title list.
const std::vector<SongSpec> kSongs{
    {"splash", "Splash Theme", "Titelmelodie", 392.0},
    {"rock", "Rock Song One", "Rocklied Eins", 330.0},
    {"rock", "Rock Song Two", "Rocklied Zwei", 494.0},
    {"rock", "Rock Song Three", "Rocklied Drei", 587.0},
};

} // namespace

// Needs the University folder to exist already, with its data folder and packed sound list. Either
// one missing throws, but only after the base game's packages have been written.
void writeSounds(const SampleInstall& s) {
    const fs::path data = s.install / "TSData";
    const fs::path sound = data / "Res" / "Sound";

    // The comma expression creates the Sys folder while the path argument is being evaluated, so
    // the folder is there before the write starts.
    ts2::platform::writeFileAtomically(
        (fs::create_directories(data / "Sys"), data / "Sys" / "TSAudioPacked.ini"),
        std::as_bytes(std::span(std::string_view("; the base game's sound packages, in load order\n"
                                                 "[PackedDBSegments]\n"
                                                 "Sounds=Packed;%DataDirectory%Res\\Sound\\Sounds.package\n"
                                                 "Music=Packed;%DataDirectory%Res\\Sound\\Music.package\n"))));

    ts2::dbpf::PackageImage sounds;
    // Samples are keyed by names ending in "_sample", apart from the track names that play them.
    // This first key is used again for University's package below.
    const std::uint64_t xaSample = audio::soundKey("tone_xa_sample");
    const std::uint64_t spxSample = audio::soundKey("tone_spx_sample");
    const std::uint64_t mp3Sample = audio::soundKey("tone_mp3_sample");
    // Half a second at 22050 Hz is 11025 frames. Each of the three tones has its own pitch and
    // rate, so they can be told apart by ear and in the read-back.
    sounds.put(keyOf(audio::kSoundType, xaSample), xa(tone(440.0, 22050, 0.5), 22050));
    sounds.put(keyOf(audio::kSoundType, spxSample),
               asBytes(audio::encodeSpeex(audio::Pcm{16000, 1, tone(660.0, 16000, 0.5)}, 1, 8)));
    sounds.put(keyOf(audio::kSoundType, mp3Sample), asBytes(ts2::test::encodeMp3(tone(880.0, 44100, 0.5), 1, 44100)));
    // readBackSounds looks up these three track names and throws if one is missing.
    putTrack(sounds, "tone_xa", xaSample);
    putTrack(sounds, "tone_spx", spxSample);
    putTrack(sounds, "tone_mp3", mp3Sample);
    // A looping hum heard from its object's place, and a chirp that plays half the time.
    putTrack(sounds, "ambient_hum", xaSample,
             {{"0xFFF7B8DF", "1"}, {"0xFFCC156F", "1"}, {"0xFFAAB623", "3"}, {"0xFFA6A614", "40"}});
    putTrack(sounds, "chirp", spxSample, {{"0xFFE1CF85", "50"}, {"0xFF90AAC8", "768"}});
    // The interface's clicks: the speed and camera buttons, undo and redo, the hand's buy, pick-up
    // and sell, and the build tools' presses, releases and sections, all one short blip.
    const std::uint64_t blipSample = audio::soundKey("ui_blip_sample");
    // The blip is stored once, and each name below adds only a 16-byte list pointing at it.
    sounds.put(keyOf(audio::kSoundType, blipSample), xa(tone(1320.0, 22050, 0.05), 22050));
    for (const char* name : {"ui_build_deck_mdown",
                             "ui_build_deck_mup",
                             "ui_build_deck_section",
                             "ui_build_flooring_plop",
                             "ui_build_stair_green",
                             "ui_build_stair_plop",
                             "ui_build_terrain_level_mdown",
                             "ui_build_terrain_level_mup",
                             "ui_build_terrain_lp",
                             "ui_build_wall_mdown",
                             "ui_build_wall_mup",
                             "ui_build_wall_section",
                             "ui_build_walldelete_mdown",
                             "ui_build_walldelete_section",
                             "ui_button_ffw",
                             "ui_button_fw",
                             "ui_button_pause",
                             "ui_button_play",
                             "ui_button_rotate_lp",
                             "ui_button_zoom_in",
                             "ui_button_zoom_out",
                             "ui_error",
                             "ui_object_buy",
                             "ui_object_pickup",
                             "ui_object_sell",
                             "ui_redo",
                             "ui_undo"})
        putTrack(sounds, name, blipSample);
    sounds.put(keyOf(audio::kSettingsSetType, audio::soundKey("events")),
               settingsBytes({{"footstep", "destsurfacetype, sourcesurfacetype"}, {"vox_greet", "vox"}}));
    // The names on the left have no track of their own; the values name tracks put above, so
    // "doorbell" leads to tone_mp3.
    sounds.put(keyOf(audio::kSettingsSetType, audio::soundKey("aliases")),
               settingsBytes({{"doorbell", "tone_mp3"}, {"footstep_wood_tile", "tone_xa"}}));
    sounds.put(keyOf(audio::kSettingsSetType, audio::kPerformanceTuningKey),
               settingsBytes({{"MaxPlayingSoundsPerPerformanceLevel", "16,32,48"},
                              {"SimSpeedPitchMultipliers", "1,1,1,1.1,1.2"},
                              {"2dMusicVolumeScalar", "0.75"}}));
    sounds.put(keyOf(audio::kSettingsSetType, audio::kListenerTuningKey),
               settingsBytes({{"rolloff", "1.8"}, {"listenerminheight", "2"}}));
    sounds.put(keyOf(audio::kSettingsSetType, audio::kDippingTuningKey),
               settingsBytes({{"dippingstarttime", "0.5"}, {"dippingstoptime", "5"}}));
    sounds.put(keyOf(audio::kSettingsSetType, audio::kMusicTuningKey),
               settingsBytes({{"defaultmusicvolume", "0.7"}, {"trackfadeouttime", "3000"}}));
    // This key is given as two ready 32-bit halves, so it is spelled out instead of going through
    // keyOf. The values are the group names used in kSongs; keep the two in step.
    sounds.put({audio::kSettingsSetType, 0, audio::kMusicCategoriesInstance, audio::kMusicCategoriesInstanceHigh},
               settingsBytes({{"splash", "splash"}, {"rock", "rock"}}));
    writePackage(sound / "Sounds.package", sounds);

    // Songs: group = the music group's number, instance = the song id that its title hashes to.
    ts2::dbpf::PackageImage music;
    ts2::str::TextList titles;
    titles.name = "Music titles";
    titles.format = ts2::str::kFormatLanguages;
    for (const auto& song : kSongs) {
        // Only the low 32 bits of the 64-bit hash fit in a group number.
        const auto group = static_cast<std::uint32_t>(audio::soundKey(song.group));
        // The checksum fills 24 bits and the top byte is set to FF: 0x123456 becomes 0xFF123456.
        const std::uint32_t id = ts2::dbpf::crc24(song.title) | 0xFF000000u;
        music.put({audio::kSoundType, group, id, 0}, xa(tone(song.hz, 22050, 1.0, 8000.0), 22050));
        titles.entries.push_back({1, song.title, ""});
    }
    // A second pass puts all the language 2 titles after those of language 1, in the same song
    // order. Entries carry no song id, so position alone pairs "Rock Song One" with "Rocklied
    // Eins".
    for (const auto& song : kSongs) titles.entries.push_back({2, song.title2, ""});
    writePackage(sound / "Music.package", music);
    ts2::dbpf::PackageImage text;
    text.put({audio::kTextListType, 0, 1, 0}, ts2::str::writeTextList(titles));
    writePackage(data / "Res" / "Text" / "MusicTitles.package", text);

    // University's own tone in place of the base game's XA tone, listed by its packed list (the
    // pack's folders keep the letter case its copy gave them).
    const fs::path university = s.install.parent_path() / "The Sims 2 UNIVERSITY";
    // The packs lie beside the base install, so the install path must not end in a separator, or
    // parent_path would return the install folder itself.
    const fs::path uniData = ts2::platform::childNamed(university, "tsdata");
    if (uniData.empty()) throw std::runtime_error("the University pack has no data folder");
    ts2::dbpf::PackageImage uni;
    // The key is the base tone's own, which makes this a replacement and not an addition. Rate and
    // length match too; only the pitch differs, 523.25 Hz against 440.
    uni.put(keyOf(audio::kSoundType, xaSample), xa(tone(523.25, 22050, 0.5), 22050));
    fs::path uniRes = ts2::platform::childNamed(uniData, "Res");
    // Unlike the data folder, a missing Res folder is no error: the plain name is used instead.
    if (uniRes.empty()) uniRes = uniData / "Res";
    writePackage(uniRes / "Sound" / "UniSounds.package", uni);
    const fs::path ini = ts2::platform::descendantNamed(uniData, "Sys/TSAudioPackedEP1.ini");
    if (ini.empty()) throw std::runtime_error("the University pack has no packed sound list");
    // Writes to the path that was found, so a file system that tells letter case apart does not
    // end up with a second list beside the first.
    ts2::platform::writeFileAtomically(
        ini, std::as_bytes(std::span(std::string_view("; sound settings of the pack\n"
                                                      "[PackedDBSegments]\n"
                                                      "Uni=Packed;%DataDirectory%Res\\Sound\\UniSounds.package\n"))));
}

// Checks a resource by reading it in full, and a failure shows as an exception. Sound data is told
// apart by its first bytes, and anything unmarked is tried as MP3. Other resource types would end
// up there too, so pass only sample lists, track settings and sounds.
void checkSoundResource(std::uint32_t type, std::span<const std::byte> bytes) {
    const std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (type == audio::kSampleListType) {
        if (audio::Bank::readSampleList(bytes).empty()) throw std::runtime_error("an empty sample list");
    } else if (type == audio::kTrackSettingsType) {
        if (ts2::propertyset::textMap(bytes).empty()) throw std::runtime_error("empty track settings");
    } else if (b.size() >= 2 && b[0] == 'X' && b[1] == 'A') {
        (void)audio::decodeXa(b);
    } else if (b.size() >= 4 && b[0] == 'S' && b[1] == 'P' && b[2] == 'X' && b[3] == '1') {
        (void)audio::decodeSpeex(b);
    } else {
        (void)audio::decodeMp3(b);
    }
}

// Loads the bank from the folder above the install, so the packs beside the base game are in
// reach, and returns the report lines.
std::vector<std::string> readBackSounds(const SampleInstall& s) {
    audio::Bank bank;
    bank.load(s.install.parent_path());
    std::vector<std::string> lines;
    lines.push_back(fmt::format("sound bank: {} packages, {} tracks, {} songs, {} music categories",
                                bank.packages.size(), bank.trackCount(), bank.songCount, bank.musicCategories.size()));
    for (const char* name : {"tone_xa", "tone_spx", "tone_mp3"}) {
        const audio::Track* track = bank.findTrack(audio::soundKey(name));
        // The null test has to come first, as the second test dereferences the track.
        if (track == nullptr || bank.trackSamples(*track).empty())
            throw std::runtime_error(fmt::format("no track {}", name));
        // The span below only views these bytes, so they must stay alive until decoding is done.
        const auto stored = bank.resourceBytes(bank.trackSamples(*track)[0]);
        const std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size());
        // The decoder is chosen by track name, not by the data, so a pack that replaces tone_xa's
        // sample must supply XA as well.
        const audio::Pcm pcm = name == std::string_view("tone_xa")    ? audio::decodeXa(b)
                               : name == std::string_view("tone_spx") ? audio::decodeSpeex(b)
                                                                      : audio::decodeMp3(b);
        // The sample count covers all channels, hence both divisions: 11025 samples / 1 channel /
        // 22050 Hz = 0.500 s. The cast keeps the division from dropping the fraction.
        lines.push_back(fmt::format("sound {}: {} Hz, {} channel(s), {:.3f} s", name, pcm.sampleRate, pcm.channels,
                                    static_cast<double>(pcm.samples.size()) / pcm.channels / pcm.sampleRate));
    }
    const auto rock = bank.groupSongs("rock");
    // With no rock songs the line reports 0 and blank titles, as rock[0] must not be read then.
    // The 1 and 2 are the language numbers given to the titles in writeSounds.
    lines.push_back(fmt::format("music: rock has {} songs, the first titled \"{}\" / \"{}\"", rock.size(),
                                rock.empty() ? "" : bank.songTitle(bank.songId(rock[0]), 1),
                                rock.empty() ? "" : bank.songTitle(bank.songId(rock[0]), 2)));
    return lines;
}

} // namespace sample
