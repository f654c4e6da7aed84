#pragma once
// The mixer: 64 channels, each playing one decoded sample for one voice with a resampling step,
// six ramped gains and an optional band of two filters, mixed into 16-bit stereo at 48000
// frames per second. The audio thread pulls through `streamCallback`; the main thread hands the
// voices' entries over once per frame (`syncChannels`). Both hold `mutex` while they work.
#include "audio/decoders.hpp"
#include "audio/voices.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

struct SDL_AudioStream;

namespace ts2::audio {

inline constexpr int kOutputRate = 48000;
inline constexpr int kOutputChannels = 2;
inline constexpr std::size_t kMixerChannels = 64;
inline constexpr std::size_t kChunkFrames = 1024;

// One second-order section in transposed direct form II, coefficients divided by a0.
struct Biquad {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float z1 = 0.0f;
    float z2 = 0.0f;
};

Biquad makeBiquad(float cutoffHz, float rateHz, bool highPass);
Biquad makeLowPass(float cutoffHz, float rateHz);
Biquad makeHighPass(float cutoffHz, float rateHz);

struct Channel {
    const Pcm* sample = nullptr;
    std::int32_t voice = 0;
    double position = 0.0;
    double step = 1.0;
    bool loop = false;
    bool playing = true;
    bool ended = false;
    std::array<float, 6> gains{};
    std::array<float, 6> previousGains{};
    bool filtered = false;
    std::array<Biquad, 2> lowPass{};
    std::array<Biquad, 2> highPass{};
};

// Adds n frames of the channel to the interleaved stereo float buffer.
void mix(Channel& channel, float* destination, std::size_t frames);

using SampleCache = std::unordered_map<std::uint64_t, std::shared_ptr<const Pcm>>;

// Filters run for this many sample lanes side by side: a mono channel fills one lane, a stereo
// channel two; each lane keeps its own recursion.
inline constexpr std::size_t kFilterLanes = 8;

struct Mixer {
    std::mutex mutex;
    std::array<Channel, kMixerChannels> channels{};
    std::array<std::shared_ptr<const Pcm>, kMixerChannels> channelSamples{};
    std::unordered_map<std::int32_t, std::size_t> voiceChannels;
    std::array<float, kChunkFrames * 2> mixBuffer{};
    std::array<std::int16_t, kChunkFrames * 2> outBuffer{};
    // The filtered channels' resampled frames of one chunk, kFilterLanes lanes interleaved per
    // frame, groups of lanes one after another; made once, so that the callback allocates nothing.
    std::vector<float> laneFrames = std::vector<float>(kMixerChannels * 2 * kChunkFrames);

    // Mixes `additionalBytes` / 4 frames into the stream, in chunks of at most 1024 frames.
    void fill(SDL_AudioStream* stream, int additionalBytes);
    // Gives every live voice's entry to its channel, starts channels for voices whose samples are
    // decoded, frees the channels of gone voices and stops the voices whose samples ended.
    void syncChannels(const std::vector<MixEntry>& entries, Voices& voices, const SampleCache& cache);
};

// The SDL stream's data callback; user data is the Mixer.
void streamCallback(void* userData, SDL_AudioStream* stream, int additionalAmount, int totalAmount);

} // namespace ts2::audio
