#pragma once
// The game program's whole sound system: loads the install's sound bank in the background,
// keeps the playing voices, decodes their samples on a worker thread, mixes them into one
// stereo stream on the default playback device, and plays music categories, the radio stations
// of stereo objects, the simulation's sound events and interface sounds. Every public operation
// is called on the main thread.
#include "audio/event_names.hpp"
#include "audio/shuffle.hpp"
#include "audio/voices.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::audio {

class Bank;
struct Mixer;

// One music category's state.
struct MusicState {
    bool active = false;
    std::optional<Shuffle> shuffle;
    std::int32_t voice = 0;
    double retryAtMs = 0.0;
    // The song count last logged while the category played: a new song of the same choice is not
    // news; the count is forgotten when the category stops.
    std::optional<std::size_t> loggedSongs;
};

// A stereo object playing a radio station.
struct Stereo {
    SoundRequest request;
    std::string station; // lower-cased
    Shuffle shuffle;
    std::int32_t voice = 0;
    double retryAtMs = 0.0;
};

// One row of a station's song list.
struct Song {
    std::uint32_t id = 0;
    std::string title;
    bool enabled = true;
};

// The name hash that seeds shuffles (the low 32 bits of 64-bit FNV-1a).
std::uint32_t hash32(std::string_view name);

class System {
public:
    System();
    ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    void loadSounds(const std::filesystem::path& install);
    bool soundsReady() const;
    void update();

    void setMuted(bool muted);
    void setPaused(bool paused);
    void setPerformanceLevel(std::int32_t level);
    void setSimSpeed(std::int32_t speed);
    void setGroupMuted(std::int32_t group, bool muted);
    void setGroupVolume(std::int32_t group, float volume);
    void setListener(const Vec3& eye, const Vec3& target, const Vec3& up);
    void setSettingsFolder(const std::filesystem::path& folder);
    void updatePositions(const std::function<std::optional<Vec3>(std::int16_t)>& positionOf);

    std::int32_t play(const SoundRequest& request, const std::string& name);
    std::int32_t playUiSound(const std::string& name);
    std::int32_t playUiSoundId(std::uint32_t id);
    double playToEnd(const std::string& name);
    void soundEvent(const ObjectSoundEvent& event);
    void stopVoice(std::int32_t id);
    void stopAllSounds();
    void stopObjectSounds(std::int16_t object);
    void startMusic(const std::string& name);
    void stopMusic(const std::string& name, double fadeMs);
    std::vector<Song> stationSongs(const std::string& station);
    std::vector<std::string> categoryStations(const std::string& name) const;
    std::string trackTitle(const std::string& name) const;
    void setSongEnabled(const std::string& station, std::uint32_t id, bool enabled);

    // The system time: milliseconds since the system was made, from the steady clock unless a
    // test gives its own clock (so that update sequences are exact).
    double nowMs() const;
    void setClock(std::function<double()> nowMs);

    // Read access for the sound test and tests.
    const Voices& voices() const;
    const Bank& bank() const;
    Mixer& mixer();
    const std::vector<Stereo>& stereos() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace ts2::audio
