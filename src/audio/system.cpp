/*
 * Plays sounds, music categories and object stereos: one thread loads the sound packages, another
 * decodes samples, and the caller's thread does the rest through update(). A request becomes a
 * voice first, and its sample key goes to the decoder; later updates collect the result, learn the
 * voice's length and pass the voices to the mixer, which the SDL callback reads. Categories and
 * stereos start the next song of a shuffle when their voice has ended. Apart from the decode
 * queue, its results and the mixer, the working state has no lock, so the public methods belong on
 * one thread.
 */
#include "audio/system.hpp"

#include "audio/bank.hpp"
#include "audio/decoders.hpp"
#include "audio/mixer.hpp"
#include "diagnostics/log.hpp"
#include "platform/atomic_file.hpp"
#include "platform/child_named.hpp"
#include "platform/lowercase.hpp"

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>

namespace ts2::audio {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxQueuedDecodes = 256;
// Counted in single samples over all channels, not in bytes: the limit is 67,108,864, and one
// second of stereo at 48,000 frames takes 96,000.
constexpr std::uint64_t kSampleCacheLimit = 0x4000000;
constexpr std::size_t kMaxReportedMissing = 4096;
constexpr std::uintmax_t kMaxStationFileBytes = 0x100000;

// A station name becomes a folder name only when it can't leave the settings folder or hide
// itself: not empty, not "." or "..", no separator and no control byte.
bool isSafeStationName(std::string_view s) {
    if (s.empty() || s == "." || s == "..") return false;
    // Without the cast, bytes from 0x80 up, as in UTF-8 names, would be negative where char is
    // signed and count as control bytes.
    return std::none_of(s.begin(), s.end(),
                        [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
}

} // namespace

// The product wraps at 32 bits, which unsigned arithmetic defines. Letter case counts. The results
// seed shuffles, so a change here changes the song order.
std::uint32_t hash32(std::string_view name) {
    std::uint32_t h = 0x84222325u;
    for (const char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 435u;
    }
    return h;
}

// The caller's thread works on these members, with three exceptions. The bank belongs to the
// loader until loaded is set, after which the decoder reads it too. decodeMutex guards
// decodeQueue, decoded and stopDecoder. The mixer is shared with the audio callback under its own
// mutex.
struct System::Impl {
    Bank bank;
    Voices voices;
    std::thread loader;
    std::atomic<bool> loaded{false};
    bool ready = false;
    std::int32_t performanceLevel = 1;
    std::thread decoder;
    std::mutex decodeMutex;
    std::condition_variable decodeReady;
    std::deque<std::uint64_t> decodeQueue;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const Pcm>>> decoded;
    bool stopDecoder = false;
    SampleCache sampleCache;
    // The sum of samples.size() over sampleCache. Code that adds or removes a sample has to adjust
    // it, or trimSampleCache() works with a wrong total.
    std::uint64_t cachedSamples = 0;
    std::unordered_set<std::uint64_t> queuedKeys;
    std::unordered_set<std::uint64_t> failedKeys;
    std::set<std::string> reportedMissing;
    std::map<std::string, MusicState> music;
    fs::path settingsFolder;
    std::map<std::string, StationSettings> stationSettings;
    std::vector<Stereo> stereos;
    // Upcoming songs of playing categories and stereos, kept from trimming because no channel may
    // hold them yet. playMusic() clears the set and updateStereos() adds to it, so they must run
    // in that order.
    std::unordered_set<std::uint64_t> pinnedKeys;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::function<double()> clock;
    double lastUpdate = 0.0;
    SDL_AudioStream* stream = nullptr;
    bool audioStarted = false;
    bool deviceFailed = false;
    // The 64 channels, their sample owners, the voice-to-channel map and the work buffers,
    // under the mixer's own mutex.
    Mixer mixer;

    double now() const {
        if (clock) return clock();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }

    void loaderThread(fs::path install);
    void decoderThread();
    void openDevice();
    void queueDecode(std::uint64_t key);
    void collectDecoded();
    void trimSampleCache();
    std::int32_t play(const SoundRequest& r, const std::string& name);
    Track musicTrack() const;
    Track stereoTrack() const;
    void playMusic();
    void updateStereos();
    void playStation(const ObjectSoundEvent& e);
    std::vector<std::uint64_t> enabledSongs(std::string_view station);
    StationSettings& readStationSettings(const std::string& s);
    void saveStationSettings(const std::string& s);
};

void System::Impl::loaderThread(fs::path install) {
    SDL_SetCurrentThreadPriority(SDL_THREAD_PRIORITY_LOW);
    try {
        bank.load(install);
    } catch (const std::exception& e) {
        log::warnOnce(std::string("sound packages: ") + e.what(), __FILE__, __LINE__);
    }
    // This runs after a failed load as well, so update() still becomes ready with whatever the
    // bank holds and playToEnd() doesn't wait forever.
    loaded.exchange(true);
}

void System::Impl::decoderThread() {
    while (true) {
        std::uint64_t key = 0;
        {
            std::unique_lock lock(decodeMutex);
            decodeReady.wait(lock, [&] { return stopDecoder || !decodeQueue.empty(); });
            if (stopDecoder) return;
            key = decodeQueue.front();
            decodeQueue.pop_front();
        }
        // Decoding runs without the lock, so the caller's thread can queue and collect meanwhile.
        // If the format isn't handled or a decoder throws, the pointer stays null and still goes
        // into decoded, because collecting it is what takes the key out of queuedKeys and marks it
        // as failed.
        std::shared_ptr<const Pcm> sample;
        {
            const std::vector<std::byte> stored = bank.resourceBytes(key);
            const std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size());
            const SampleFormat format = sampleFormat(b);
            if (format == SampleFormat::xa) {
                try {
                    sample = std::make_shared<const Pcm>(decodeXa(b));
                } catch (const std::exception& e) {
                    log::warnOnce(std::string("sound sample: ") + e.what(), __FILE__, __LINE__);
                }
            } else if (format == SampleFormat::speex) {
                try {
                    sample = std::make_shared<const Pcm>(decodeSpeex(b));
                } catch (const std::exception& e) {
                    log::warnOnce(std::string("sound sample: ") + e.what(), __FILE__, __LINE__);
                }
            } else if (format == SampleFormat::mp3) {
                try {
                    sample = std::make_shared<const Pcm>(decodeMp3(b));
                } catch (const std::exception& e) {
                    log::warnOnce(std::string("sound sample: ") + e.what(), __FILE__, __LINE__);
                }
            } else if (format == SampleFormat::unsupported) {
                log::warnOnce("sound sample format not supported yet", __FILE__, __LINE__);
            }
        }
        std::lock_guard lock(decodeMutex);
        decoded.emplace_back(key, std::move(sample));
    }
}

// Tries once: an open stream or an earlier failure ends the call. Without a device the system
// still becomes ready and update() goes on, just with no callback pulling sound.
void System::Impl::openDevice() {
    if (stream != nullptr || deviceFailed) return;
    if (!SDL_InitSubSystem(SDL_INIT_AUDIO)) {
        log::warnOnce(std::string("no audio device: ") + SDL_GetError(), __FILE__, __LINE__);
        deviceFailed = true;
        return;
    }
    audioStarted = true;
    const SDL_AudioSpec spec{SDL_AUDIO_S16LE, kOutputChannels, kOutputRate};
    stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, streamCallback, &mixer);
    if (stream == nullptr) {
        log::warnOnce(std::string("no audio device: ") + SDL_GetError(), __FILE__, __LINE__);
        deviceFailed = true;
        return;
    }
    // SDL opens this kind of stream paused, so without this call no sound would come out.
    SDL_ResumeAudioStreamDevice(stream);
}

void System::Impl::queueDecode(std::uint64_t key) {
    if (sampleCache.contains(key) || failedKeys.contains(key)) return;
    if (!queuedKeys.insert(key).second) return;
    {
        std::lock_guard lock(decodeMutex);
        if (decodeQueue.size() >= kMaxQueuedDecodes) {
            // Otherwise the key would count as queued for good and could never be decoded.
            // update() asks again for voices whose length is still unknown.
            queuedKeys.erase(key);
            return;
        }
        decodeQueue.push_back(key);
    }
    decodeReady.notify_one();
}

void System::Impl::collectDecoded() {
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const Pcm>>> results;
    {
        std::lock_guard lock(decodeMutex);
        results.swap(decoded);
    }
    // Trimming comes before the new results go in. A fresh sample is held by the cache alone and
    // could be thrown out before syncChannels() gives it to a channel. The price is that the cache
    // may exceed its limit until a later update.
    trimSampleCache();
    for (auto& [key, sample] : results) {
        queuedKeys.erase(key);
        if (sample && !sample->samples.empty() && sample->channels != 0) {
            cachedSamples += sample->samples.size();
            sampleCache[key] = std::move(sample);
        } else {
            failedKeys.insert(key);
            log::write(log::Level::info, "audio: a sample could not be decoded");
        }
    }
}

void System::Impl::trimSampleCache() {
    for (auto it = sampleCache.begin(); it != sampleCache.end();) {
        if (cachedSamples <= kSampleCacheLimit) return;
        // A use count of 1 means that only the cache holds the sample; a channel that plays it
        // owns another reference. Samples go in the map's order, not by age. If the rest is in use
        // or pinned, the total stays above the limit.
        if (it->second.use_count() == 1 && !pinnedKeys.contains(it->first)) {
            cachedSamples -= it->second->samples.size();
            it = sampleCache.erase(it);
        } else {
            ++it;
        }
    }
}

std::int32_t System::Impl::play(const SoundRequest& r, const std::string& name) {
    const Track* track = bank.findTrack(r.key);
    if (track == nullptr) {
        if (reportedMissing.size() < kMaxReportedMissing && reportedMissing.insert(name).second)
            log::write(log::Level::info, "audio: no track for " + name);
        return 0;
    }
    const auto [id, started] = voices.start(r, *track, bank.trackSamples(*track), now());
    if (!started) return 0;
    if (const Voice* v = voices.find(id)) queueDecode(v->sampleKey);
    return id;
}

// No looping, because playMusic() has to see the voice end to draw the next song. The volume is a
// product: a scalar of 0.5 and a default of 0.8 give 0.4.
Track System::Impl::musicTrack() const {
    const Tuning& t = voices.tuning;
    Track track;
    track.loop = false;
    track.positional = false;
    track.minDistance = 2.0f;
    track.maxDistance = 64.0f;
    track.priority = t.musicPriority;
    track.volume = t.musicVolumeScalar2d * t.defaultMusicVolume;
    track.fadeMs = t.trackFadeOutMs;
    track.rolloffFactor = 1.0f;
    track.song = true;
    return track;
}

Track System::Impl::stereoTrack() const {
    const Tuning& t = voices.tuning;
    Track track;
    track.loop = false;
    track.positional = true;
    track.minDistance = t.musicMinDistance;
    track.maxDistance = t.musicMaxDistance;
    track.priority = t.musicPriority;
    track.volume = t.defaultMusicVolume;
    track.fadeMs = t.trackFadeOutMs;
    track.rolloffFactor = 1.0f;
    track.song = true;
    return track;
}

// Starts the next song for active categories without a voice. The shuffle moves on only once the
// voice has started, so a refused start tries the same song again a second later instead of
// skipping it.
void System::Impl::playMusic() {
    pinnedKeys.clear();
    const double time = now();
    for (auto& [name, m] : music) {
        if (m.voice != 0 && !voices.isPlaying(m.voice)) m.voice = 0;
        if (m.voice != 0 && m.shuffle && !m.shuffle->songs.empty()) pinnedKeys.insert(m.shuffle->current());
        if (!m.active || m.voice != 0 || time < m.retryAtMs) continue;
        // Built on first use and after setSongEnabled() drops it. An empty shuffle is kept as
        // well, so a category without songs isn't looked up again in each frame.
        if (!m.shuffle) {
            m.shuffle.emplace(enabledSongs(name), hash32(name));
            if (m.shuffle->songs.empty())
                log::warnOnce("audio: no songs to play for music category " + name, __FILE__, __LINE__);
        }
        if (m.shuffle->songs.empty()) continue;
        const std::uint64_t key = m.shuffle->current();
        SoundRequest r;
        r.key = key;
        r.eventKey = soundKey("music:" + name);
        r.group = SoundGroup::Music;
        const auto [id, started] = voices.start(r, musicTrack(), std::span<const std::uint64_t>(&key, 1), time);
        if (!started) {
            m.retryAtMs = time + 1000.0;
            continue;
        }
        m.shuffle->advance();
        m.voice = id;
        if (const std::size_t songs = bank.groupSongs(name).size(); m.loggedSongs != songs) {
            m.loggedSongs = songs;
            log::write(log::Level::info, fmt::format("audio: music {} plays one of {} songs", name, songs));
        }
        queueDecode(key);
        // The following song is decoded while this one plays, to be ready at the change. At the
        // end of a pass, current() already shuffles the next one here.
        queueDecode(m.shuffle->current());
    }
}

void System::Impl::updateStereos() {
    const double time = now();
    for (auto& s : stereos) {
        if (s.voice != 0 && !voices.isPlaying(s.voice)) {
            log::write(log::Level::info,
                       fmt::format("audio: stereo on object {} has stopped its song", s.request.object));
            s.voice = 0;
        }
        if (s.voice != 0) {
            if (!s.shuffle.songs.empty()) pinnedKeys.insert(s.shuffle.current());
            continue;
        }
        // setSongEnabled() can leave a stereo with no songs; it stays listed and silent until a
        // song is enabled again.
        if (s.shuffle.songs.empty() || time < s.retryAtMs) continue;
        const std::uint64_t key = s.shuffle.current();
        const auto [id, started] =
            voices.start(s.request, stereoTrack(), std::span<const std::uint64_t>(&key, 1), time);
        if (!started) {
            s.retryAtMs = time + 1000.0;
            continue;
        }
        s.shuffle.advance();
        s.voice = id;
        log::write(log::Level::info, fmt::format("audio: stereo on object {} plays a song{}", s.request.object,
                                                 s.request.lowPassHz > 0.0f ? " (cheap)" : ""));
        queueDecode(key);
        queueDecode(s.shuffle.current());
    }
}

// Puts a stereo on an object; the song itself starts in updateStereos(). The caller has checked
// the prefix of 7 characters, so stereo_jazz gives jazz. A station without songs returns before
// the object's present stereo is touched.
void System::Impl::playStation(const ObjectSoundEvent& e) {
    const std::string station = e.name.substr(7);
    auto songs = enabledSongs(station);
    if (songs.empty()) {
        log::warnOnce("audio: no songs to play for station " + station, __FILE__, __LINE__);
        return;
    }
    // An object has one stereo at a time. The old voice is stopped first, because its id is lost
    // with the entry and the song would play on beside the new one.
    for (const auto& s : stereos)
        if (s.request.object == e.object && s.voice != 0) voices.stop(s.voice);
    std::erase_if(stereos, [&](const Stereo& s) { return s.request.object == e.object; });
    SoundRequest r;
    r.key = soundKey(e.name);
    r.eventKey = r.key;
    r.object = e.object;
    r.group = SoundGroup::Stereo;
    if (e.position) {
        r.position = *e.position;
        r.hasPosition = true;
    }
    // Cheap stereos keep roughly the band from 3500 to 8500 Hz: the low-pass weakens what lies
    // above, the high-pass what lies below.
    if (e.details && e.details->objectQuality && *e.details->objectQuality == "cheap") {
        r.lowPassHz = 8500.0f;
        r.highPassHz = 3500.0f;
    }
    // Mixing in the object id gives two objects on one station different seeds, yet the same ones
    // in each run. The id is sign-extended: -1 becomes 0xFFFFFFFF and flips all bits of the hash.
    const std::uint32_t seed = hash32(station) ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(e.object));
    stereos.push_back(Stereo{r, lowercase(station), Shuffle(std::move(songs), seed), 0, 0.0});
}

std::vector<std::uint64_t> System::Impl::enabledSongs(std::string_view station) {
    const StationSettings& settings = readStationSettings(lowercase(station));
    std::vector<std::uint64_t> out;
    for (const std::uint64_t key : bank.groupSongs(station)) {
        const auto it = settings.find(bank.songId(key));
        if (it == settings.end() || it->second) out.push_back(key);
    }
    return out;
}

// The first call for a name may read its file; later ones return the cached map. If there is no
// usable file, the map starts empty and so all songs play. Callers pass the name in lowercase, as
// it is the cache key. The reference survives the adding of other stations, but not
// setSettingsFolder().
StationSettings& System::Impl::readStationSettings(const std::string& s) {
    if (const auto it = stationSettings.find(s); it != stationSettings.end()) return it->second;
    StationSettings map;
    if (!settingsFolder.empty()) {
        if (!isSafeStationName(s)) {
            log::warnOnce("audio: a station whose name can't be a folder name keeps its song choice only until the "
                          "program ends",
                          __FILE__, __LINE__);
        } else {
            const fs::path folder = platform::childNamed(settingsFolder, s);
            const fs::path file = folder.empty() ? fs::path() : platform::childNamed(folder, "settings");
            std::error_code ec;
            if (!file.empty() && fs::is_regular_file(file, ec)) {
                const auto size = fs::file_size(file, ec);
                if (!ec && size <= kMaxStationFileBytes) {
                    std::ifstream in(file, std::ios::binary);
                    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
                    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
                    std::optional<StationSettings> parsed;
                    if (in.gcount() == static_cast<std::streamsize>(size)) parsed = parseStationSettings(bytes);
                    if (parsed) {
                        map = std::move(*parsed);
                    } else {
                        log::warnOnce("audio: the settings file of station " + s +
                                          " is not readable, so all its songs play",
                                      __FILE__, __LINE__);
                    }
                }
            }
        }
    }
    return stationSettings.emplace(s, std::move(map)).first->second;
}

void System::Impl::saveStationSettings(const std::string& s) {
    if (settingsFolder.empty()) return;
    StationSettings& map = readStationSettings(s);
    // emplace() leaves present entries alone, so songs already switched off stay off and the rest
    // are written out as enabled.
    for (const std::uint64_t key : bank.groupSongs(s)) map.emplace(bank.songId(key), true);
    if (!isSafeStationName(s)) return; // warned when the settings were read: the choice stays in the cache
    // A folder of the station that exists in another letter case is used, never a second one.
    fs::path folder = platform::childNamed(settingsFolder, s);
    if (folder.empty()) folder = settingsFolder / s;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path existing = platform::childNamed(folder, "settings");
    const fs::path file = existing.empty() ? folder / "settings" : existing;
    const fs::path temporary = folder / "settings.orvane-new";
    const auto bytes = encodeStationSettings(map);
    try {
        platform::writeFileAtomically(file, std::as_bytes(std::span(bytes)), temporary);
    } catch (const std::exception&) {
        fs::remove(temporary, ec);
        log::warnOnce("audio: the settings file of station " + s + " cannot be saved", __FILE__, __LINE__);
    }
}

System::System() : impl_(std::make_unique<Impl>()) {}

// The order matters. stopDecoder is set under the mutex, so that the decoder can't miss it between
// testing and waiting. Both threads use Impl and must be joined before it is freed, and the stream
// goes before the mixer that its callback uses.
System::~System() {
    Impl& m = *impl_;
    if (m.loader.joinable()) m.loader.join();
    {
        std::lock_guard lock(m.decodeMutex);
        m.stopDecoder = true;
    }
    m.decodeReady.notify_all();
    if (m.decoder.joinable()) m.decoder.join();
    if (m.stream != nullptr) {
        SDL_DestroyAudioStream(m.stream);
        m.stream = nullptr;
    }
    if (m.audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void System::loadSounds(const fs::path& install) {
    Impl& m = *impl_;
    if (m.loader.joinable() || m.loaded.load() || m.ready) return;
    m.loader = std::thread([&m, install] { m.loaderThread(install); });
}

bool System::soundsReady() const { return impl_->ready; }

// Until the loader has finished this just returns; then it sets things up once. After that the
// order counts: results are collected before lengths are read, songs start before voices.update(),
// and syncChannels() comes last, so that new voices can get their channels in the same frame.
void System::update() {
    Impl& m = *impl_;
    if (!m.ready) {
        if (!m.loaded.load()) return;
        if (m.loader.joinable()) m.loader.join();
        m.voices.tuning = m.bank.tuning;
        m.voices.setPerformanceLevel(m.performanceLevel);
        m.decoder = std::thread([&m] { m.decoderThread(); });
        m.openDevice();
        m.ready = true;
        log::write(log::Level::info, fmt::format("audio: indexed {} sound tracks", m.bank.trackCount()));
    }
    const double time = m.now();
    const double dt = time - m.lastUpdate;
    m.lastUpdate = time;
    m.collectDecoded();
    for (auto& v : m.voices.list) {
        if (m.failedKeys.contains(v.sampleKey)) {
            v.stopped = true;
            continue;
        }
        if (v.lengthMs != 0.0) continue;
        const auto it = m.sampleCache.find(v.sampleKey);
        if (it != m.sampleCache.end()) {
            const Pcm& pcm = *it->second;
            // The vector counts the samples of all channels: 192,000 in stereo at 48,000 Hz are
            // 96,000 frames, or 2000 ms.
            v.lengthMs = (pcm.sampleRate == 0 || pcm.channels == 0)
                             ? 0.0
                             : static_cast<double>(pcm.samples.size()) / pcm.channels / pcm.sampleRate * 1000.0;
        } else {
            // Asking again in each frame brings back requests dropped by a full queue;
            // queueDecode() ignores keys that are already queued.
            m.queueDecode(v.sampleKey);
        }
    }
    m.playMusic();
    m.updateStereos();
    const auto entries = m.voices.update(dt);
    m.mixer.syncChannels(entries, m.voices, m.sampleCache);
}

void System::setMuted(bool muted) { impl_->voices.muted = muted; }
void System::setPaused(bool paused) { impl_->voices.setPaused(paused); }
void System::setPerformanceLevel(std::int32_t level) {
    impl_->performanceLevel = level;
    impl_->voices.setPerformanceLevel(level);
}
void System::setSimSpeed(std::int32_t speed) { impl_->voices.simSpeed = speed; }
void System::setGroupMuted(std::int32_t group, bool muted) { impl_->voices.setGroupMuted(group, muted); }
void System::setGroupVolume(std::int32_t group, float volume) { impl_->voices.setGroupVolume(group, volume); }

void System::setListener(const Vec3& eye, const Vec3& target, const Vec3& up) {
    Impl& m = *impl_;
    if (!m.ready) return;
    const Tuning& t = m.voices.tuning;
    m.voices.listener = listenerFromCamera(eye, target, up, t.listenerMinHeight, t.listenerToCameraOffset,
                                           t.listenerAttenuationPositionsScalar);
}

void System::setSettingsFolder(const fs::path& folder) {
    impl_->settingsFolder = folder;
    impl_->stationSettings.clear();
}

// The set makes positionOf() run once for an object with several voices. Voices with object 0 are
// left out, and an object without a position leaves its voices where they were.
void System::updatePositions(const std::function<std::optional<Vec3>(std::int16_t)>& positionOf) {
    std::set<std::int16_t> objects;
    for (const auto& v : impl_->voices.list)
        if (v.object != 0 && v.hasPosition) objects.insert(v.object);
    for (const std::int16_t o : objects)
        if (const auto p = positionOf(o)) impl_->voices.setObjectPosition(o, *p);
}

std::int32_t System::play(const SoundRequest& request, const std::string& name) {
    if (!impl_->ready) return 0;
    return impl_->play(request, name);
}

std::int32_t System::playUiSound(const std::string& name) {
    if (!impl_->ready) return 0;
    SoundRequest r;
    r.key = soundKey(name);
    r.eventKey = r.key;
    r.group = SoundGroup::Interface;
    return impl_->play(r, name);
}

std::int32_t System::playUiSoundId(std::uint32_t id) {
    if (!impl_->ready || id == 0) return 0;
    SoundRequest r;
    r.key = id;
    r.eventKey = id;
    r.group = SoundGroup::Interface;
    return impl_->play(r, "UI sound " + std::to_string(id));
}

// Blocks the caller and runs update() itself about every 10 ms. It first waits for a load under
// way; if loadSounds() was never called it returns 0. The result is the sample's length in
// seconds, not the time waited: a 12 s sample is cut off after 10 s and still returns 12.
double System::playToEnd(const std::string& name) {
    using namespace std::chrono_literals;
    Impl& m = *impl_;
    while (!m.ready && (m.loader.joinable() || m.loaded.load())) {
        update();
        if (!m.ready) std::this_thread::sleep_for(10ms);
    }
    if (!m.ready) {
        update();
        return 0.0;
    }
    const std::int32_t id = playUiSound(name);
    const auto begun = std::chrono::steady_clock::now();
    double result = 0.0;
    if (id != 0) {
        while (m.voices.find(id) != nullptr) {
            if (std::chrono::steady_clock::now() - begun >= 10s) break;
            update();
            if (const Voice* v = m.voices.find(id); v != nullptr && v->lengthMs > 0.0) result = v->lengthMs / 1000.0;
            std::this_thread::sleep_for(10ms);
        }
    }
    m.voices.stop(id);
    update();
    return result;
}

void System::soundEvent(const ObjectSoundEvent& e) {
    Impl& m = *impl_;
    if (!m.ready || e.name.empty()) return;
    const std::string& name = e.name;
    if (e.stop || (name.size() >= 5 && name.starts_with("stop_"))) {
        const std::uint64_t key = soundKey(name);
        // The stereo entry has to go along with the voice, otherwise updateStereos() would find
        // the voice gone and start the next song.
        std::erase_if(m.stereos,
                      [&](const Stereo& s) { return s.request.eventKey == key && s.request.object == e.object; });
        m.voices.stopEvent(key, e.object);
        return;
    }
    if (name == "startmusicdipping" || name == "stopmusicdipping") return;
    if (name == "stopallsounds") {
        stopAllSounds();
        return;
    }
    if (name.size() >= 7 && name.starts_with("stereo_") && name != "stereo_wall_speaker") {
        m.playStation(e);
        return;
    }
    const std::uint32_t flags = eventNameFlags(name, m.bank.eventFlags(name));
    const std::string sound = soundName(name, flags, e.details.value_or(SoundDetails{}), m.bank.aliases);
    SoundRequest r;
    // The key names the sound picked for the details, the event key the event as sent. A later
    // stop compares the event key, so it works whichever sound was picked.
    r.key = soundKey(sound);
    r.eventKey = soundKey(name);
    r.object = e.object;
    r.group = name.starts_with("vox")    ? SoundGroup::Vox
              : name.starts_with("cine") ? SoundGroup::Cine
                                         : SoundGroup::Effects;
    if (e.position) {
        r.position = *e.position;
        r.hasPosition = true;
    }
    m.play(r, sound);
}

void System::stopVoice(std::int32_t id) { impl_->voices.stop(id); }

void System::stopAllSounds() {
    impl_->stereos.clear();
    impl_->voices.clear();
}

void System::stopObjectSounds(std::int16_t object) {
    std::erase_if(impl_->stereos, [&](const Stereo& s) { return s.request.object == object; });
    impl_->voices.stopObject(object);
}

void System::startMusic(const std::string& name) {
    MusicState& m = impl_->music[name];
    m.active = true;
    if (m.voice != 0) impl_->voices.setHeld(m.voice, false, 0.0);
}

// Clearing the voice leaves it to fade out by itself, so a quick startMusic() begins a new song
// instead of waiting for the fade. The shuffle stays, and its order goes on where it was.
void System::stopMusic(const std::string& name, double fadeMs) {
    MusicState& m = impl_->music[name];
    m.active = false;
    m.loggedSongs.reset();
    if (m.voice != 0) {
        impl_->voices.fadeOut(m.voice, fadeMs);
        m.voice = 0;
    }
}

std::vector<Song> System::stationSongs(const std::string& station) {
    Impl& m = *impl_;
    std::vector<Song> out;
    if (!m.ready) return out;
    const StationSettings& settings = m.readStationSettings(lowercase(station));
    for (const std::uint64_t key : m.bank.groupSongs(station)) {
        const std::uint32_t id = m.bank.songId(key);
        const auto it = settings.find(id);
        out.push_back(Song{id, m.bank.songTitle(id, 1), it == settings.end() || it->second});
    }
    return out;
}

// An empty name asks for the categories that consist of one station of their own name, such as
// Jazz with the single member jazz. Otherwise the members of the named category are returned,
// whatever the letter case.
std::vector<std::string> System::categoryStations(const std::string& name) const {
    const Impl& m = *impl_;
    std::vector<std::string> out;
    if (!m.ready) return out;
    const std::string wanted = lowercase(name);
    for (const auto& c : m.bank.musicCategories) {
        const bool match = name.empty() ? (c.members.size() == 1 && lowercase(c.members[0]) == lowercase(c.name))
                                        : lowercase(c.name) == wanted;
        if (match) out.insert(out.end(), c.members.begin(), c.members.end());
    }
    return out;
}

std::string System::trackTitle(const std::string& name) const {
    if (!impl_->ready) return {};
    return impl_->bank.songTitle(static_cast<std::uint32_t>(soundKey(name)), 1);
}

// The choice goes into the cached settings first, because enabledSongs() rebuilds the lists from
// them. Playing songs aren't stopped; the change shows when the next one is drawn. A category's
// shuffle is dropped for playMusic() to rebuild, a stereo's is replaced right here.
void System::setSongEnabled(const std::string& station, std::uint32_t id, bool enabled) {
    Impl& m = *impl_;
    if (!m.ready) return;
    const std::string s = lowercase(station);
    m.readStationSettings(s)[id] = enabled;
    m.saveStationSettings(s);
    for (auto& [name, music] : m.music)
        if (lowercase(name) == s) music.shuffle.reset();
    for (auto& stereo : m.stereos)
        if (stereo.station == s)
            stereo.shuffle =
                Shuffle(m.enabledSongs(s),
                        hash32(s) ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(stereo.request.object)));
}

double System::nowMs() const { return impl_->now(); }

// lastUpdate moves to the new clock, otherwise the next dt would be the gap between two unrelated
// clocks: going from 5000 ms to a clock at 0 would give -5000.
void System::setClock(std::function<double()> nowMs) {
    impl_->clock = std::move(nowMs);
    impl_->lastUpdate = impl_->now();
}

const Voices& System::voices() const { return impl_->voices; }
const Bank& System::bank() const { return impl_->bank; }
// Callers must hold the mixer's mutex while they read or change its channels, since the audio
// thread works on them.
Mixer& System::mixer() { return impl_->mixer; }
const std::vector<Stereo>& System::stereos() const { return impl_->stereos; }

} // namespace ts2::audio
