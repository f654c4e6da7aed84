#pragma once
// The sound system's tuning record and each track's settings, read from the text maps of the
// game's sound property sets. A value that is missing or not a usable number keeps its default;
// every read value is clamped to its range.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::audio {

using TextMap = std::map<std::string, std::string>;

struct Tuning {
    std::array<std::int32_t, 3> maxPlayingSounds{-1, -1, -1};
    // Group g, performance level l at g * 3 + l.
    std::array<std::int32_t, 27> maxPlayingSoundsByGroup{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::array<float, 5> simSpeedPitch{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 5> simSpeedVolume{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float secondaryListenerInfluence = 0.0f;
    float rolloffAspectRatio = 1.0f;
    float listenerAttenuationPositionsScalar = 0.0f;
    float rolloff = 1.8f;
    float listenerMinHeight = 2.0f;
    float listenerToCameraOffset = 0.0f;
    float sfxDippingVolume = 0.5f;
    float voxDippingVolume = 0.5f;
    float musicDippingVolume = 0.1f;
    double dippingStartMs = 500.0;
    double dippingStopMs = 5000.0;
    float defaultMusicVolume = 0.7f;
    float musicVolumeScalar2d = 0.75f;
    float musicPriority = 128.0f;
    float musicMinDistance = 5.0f;
    float musicMaxDistance = 64.0f;
    std::uint32_t trackFadeOutMs = 3000;
};

// One track: its settings, then the run of the bank's sample keys it picks from.
struct Track {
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
    std::uint32_t firstSample = 0;
    std::uint32_t sampleCount = 0;
};

// The four tuning sets, by their keys in the bank.
inline constexpr std::uint64_t kPerformanceTuningKey = 0x067B4265FF11CE39ull;
inline constexpr std::uint64_t kListenerTuningKey = 0x104F8C8AFFD94C49ull;
inline constexpr std::uint64_t kDippingTuningKey = 0xB90ECD35FF500B7Cull;
inline constexpr std::uint64_t kMusicTuningKey = 0x8FAD1E74FFFA7BF6ull;

void readPerformanceTuning(const TextMap& map, Tuning& tuning);
void readListenerTuning(const TextMap& map, Tuning& tuning);
void readDippingTuning(const TextMap& map, Tuning& tuning);
void readMusicTuning(const TextMap& map, Tuning& tuning);
// The settings of a track settings set; firstSample and sampleCount stay 0.
Track readTrackSettings(const TextMap& map);

// A number at the start of the key's value (spaces skipped, text after it ignored); none when
// missing, unreadable or not finite.
std::optional<double> tuningNumber(const TextMap& map, std::string_view key);
// The value's comma-separated numbers, up to the first piece that is none; at most 64.
std::vector<double> tuningNumbers(const TextMap& map, std::string_view key);

} // namespace ts2::audio
