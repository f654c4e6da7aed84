#pragma once
// The playing sounds (voices) and what decides how loud each is: which sounds may start
// (limits by performance level and group, one per object, chance, pause), which playing sound
// gives way to a new one, where the listener is, and how distance, direction and fades shape
// each voice's gains. Main thread only.
#include "audio/tuning.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace ts2::audio {

// The nine sound groups, each with its own volume, mute and limits.
struct SoundGroup {
    enum : std::int32_t { Effects = 0, Vox = 1, Ambience = 2, Stereo = 3, Music = 4, Interface = 5, Cine = 6 };
    static constexpr std::int32_t kCount = 9;
};

using Vec3 = std::array<float, 3>;

struct SoundRequest {
    std::uint64_t key = 0;
    std::uint64_t eventKey = 0;
    std::int16_t object = 0;
    std::int32_t group = SoundGroup::Effects;
    Vec3 position{0.0f, 0.0f, 0.0f};
    bool hasPosition = false;
    float lowPassHz = 0.0f;
    float highPassHz = 0.0f;
};

struct Voice {
    std::int32_t id = 0;
    std::uint64_t key = 0;
    std::uint64_t eventKey = 0;
    std::int16_t object = 0;
    std::int32_t group = 0;
    Vec3 position{0.0f, 0.0f, 0.0f};
    bool hasPosition = false;
    float lowPassHz = 0.0f;
    float highPassHz = 0.0f;
    bool loop = false;
    bool positional = false;
    float minDistance = 2.0f;
    float maxDistance = 64.0f;
    float priority = 100.0f;
    float volume = 1.0f;
    std::uint32_t fadeMs = 0;
    std::uint32_t probability = 0;
    std::uint32_t instanceMode = 0;
    float rolloffFactor = 1.0f;
    bool song = false;
    std::uint64_t sampleKey = 0;
    double startMs = 0.0;
    double lengthMs = 0.0;
    double playedMs = 0.0;
    bool held = false;
    bool outOfRange = false;
    float level = 1.0f;
    float distanceGain = 1.0f;
    bool stopped = false;
    bool stopWhenSilent = false;
};

// What the mixer gets for one live voice each frame.
struct MixEntry {
    std::int32_t voice = 0;
    // Mono to left, mono to right, left to left, left to right, right to left, right to right.
    std::array<float, 6> gains{};
    float pitch = 1.0f;
    bool playing = false;
};

struct Listener {
    Vec3 position{0.0f, 0.0f, 0.0f};
    Vec3 panPosition{0.0f, 0.0f, 0.0f};
    Vec3 right{1.0f, 0.0f, 0.0f};
    Vec3 forward{0.0f, 1.0f, 0.0f};
    Vec3 up{0.0f, 0.0f, 1.0f};

    // The product of the rolloff curves along the listener's three axes.
    float axisRolloff(const Vec3& point, float minDistance, float maxDistance, float rolloff, float factor,
                      float aspect) const;
    // 0 straight ahead, +pi/2 to the right.
    float panAngle(const Vec3& point) const;
};

// Reasons of `Voices::start`.
enum StartReason : std::int32_t {
    kStarted = 0,
    kVoxBusy = 1,
    kOnePerObject = 2,
    kChanceFailed = 3,
    kPaused = 4,
    kNoRoom = 5,
    kNoSamples = 6,
};

// The game's 15-bit generator: state x 214013 + 2531011, value (state >> 16) & 0x7FFF.
std::uint32_t nextRandom(std::uint32_t& state);

Listener listenerFromCamera(const Vec3& eye, const Vec3& target, const Vec3& up, float minHeight, float offset,
                            float scalar);
float rolloff(float distance, float minDistance, float maxDistance, float factor);
std::array<float, 2> panPair(float angle);
float stealScore(float priority, float distanceGain, double remainingMs);

class Voices {
public:
    std::pair<std::int32_t, bool> start(const SoundRequest& request, const Track& track,
                                        std::span<const std::uint64_t> sampleKeys, double now,
                                        std::int32_t* reason = nullptr);
    bool makeRoom(std::int32_t group, float score);
    MixEntry place(Voice& voice, double dt);
    std::vector<MixEntry> update(double dt);

    Voice* find(std::int32_t id);
    const Voice* find(std::int32_t id) const;
    bool isPlaying(std::int32_t id) const;
    void stop(std::int32_t id);
    void stopEvent(std::uint64_t eventKey, std::int16_t object);
    void stopObject(std::int16_t object);
    void clear();
    void fadeOut(std::int32_t id, double ms);
    void setHeld(std::int32_t id, bool held, double ms);
    void setPaused(bool paused);
    void setObjectPosition(std::int16_t object, const Vec3& position);
    void setLength(std::int32_t id, double ms);
    void setPlayedMs(std::int32_t id, double ms);
    void setGroupMuted(std::int32_t group, bool muted);
    void setGroupVolume(std::int32_t group, float volume);
    void setPerformanceLevel(std::int32_t level);

    std::vector<Voice> list;
    Tuning tuning;
    Listener listener;
    std::uint32_t random = 1;
    std::int32_t performanceLevel = 1;
    std::int32_t simSpeed = 2;
    bool paused = false;
    std::int32_t nextId = 1;
    std::array<float, 9> groupVolume{1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<bool, 9> groupMuted{};
    std::array<float, 9> groupLevel{1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<float, 9> groupTarget{1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<float, 9> groupFrom{1, 1, 1, 1, 1, 1, 1, 1, 1};
    bool muted = false;
};

} // namespace ts2::audio
