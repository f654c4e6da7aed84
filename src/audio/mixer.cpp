#include "audio/mixer.hpp"

#include <SDL3/SDL_audio.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace ts2::audio {

Biquad makeBiquad(float fc, float fs, bool highPass) {
    if (fc <= 0.0f || fc >= fs * 0.5f) return Biquad{};
    const float w = fc * 6.2831855f / fs;
    const float c = std::cos(w);
    const float alpha = std::sin(w) / 1.4142135f;
    const float a0 = 1.0f + alpha;
    const float s = highPass ? 1.0f : -1.0f;
    const float k = s * c + 1.0f;
    Biquad q;
    q.b0 = k * 0.5f / a0;
    q.b2 = q.b0;
    q.b1 = -k * s / a0;
    q.a1 = -2.0f * c / a0;
    q.a2 = (1.0f - alpha) / a0;
    return q;
}

Biquad makeLowPass(float cutoffHz, float rateHz) { return makeBiquad(cutoffHz, rateHz, false); }
Biquad makeHighPass(float cutoffHz, float rateHz) { return makeBiquad(cutoffHz, rateHz, true); }

namespace {

inline float run_(Biquad& q, float x) {
    const float y = q.b0 * x + q.z1;
    q.z1 = q.b1 * x - q.a1 * y + q.z2;
    q.z2 = q.b2 * x - q.a2 * y;
    return y;
}

} // namespace

namespace {

// The loop of `mix` for one kind of channel, so that the per-frame work has no branches on the
// sample's layout or the filters.
template <bool Mono, bool Filtered>
void mixFrames(Channel& c, float* d, std::size_t n, const std::int16_t* s, std::size_t channels, std::size_t frames) {
    const auto& g = c.gains;
    const auto& p = c.previousGains;
    // The gains ramp linearly across the chunk: previous + (target - previous) x i / n.
    const float fn = static_cast<float>(n);
    std::array<float, 6> gain = p;
    std::array<float, 6> slope{};
    for (std::size_t j = 0; j < 6; ++j) slope[j] = (g[j] - p[j]) / fn;
    const double end = static_cast<double>(frames);
    const double lastInner = static_cast<double>(frames - 1);
    double position = c.position;
    const double step = c.step;
    // Local copies: the output buffer could alias the channel's fields for the compiler.
    std::array<Biquad, 2> low = c.lowPass;
    std::array<Biquad, 2> high = c.highPass;
    const auto keepFilters = [&] {
        if constexpr (Filtered) {
            c.lowPass = low;
            c.highPass = high;
        }
    };
    std::size_t i = 0;
    while (i < n) {
        if (position >= end) {
            if (c.loop) {
                position = std::fmod(position, end);
            } else {
                c.position = position;
                c.ended = true;
                c.previousGains = c.gains;
                keepFilters();
                return;
            }
        }
        // Frames whose next source frame is inside the sample need no end checks.
        std::size_t run = 1;
        if (position < lastInner && step > 0.0) {
            const double room = std::ceil((lastInner - position) / step);
            run = static_cast<std::size_t>(std::min(room, static_cast<double>(n - i)));
            if (run == 0) run = 1;
        }
        const bool inner = position < lastInner;
        const std::size_t stop = i + run;
        for (; i < stop; ++i) {
            const auto k = static_cast<std::size_t>(position);
            std::size_t k1 = k + 1;
            if (!inner && k1 >= frames) k1 = c.loop ? 0 : k;
            const auto t = static_cast<float>(position - static_cast<double>(k));
            if constexpr (Mono) {
                const float a = s[k];
                float x = a + (static_cast<float>(s[k1]) - a) * t;
                if constexpr (Filtered) x = run_(low[0], run_(high[0], x));
                d[2 * i] += gain[0] * x;
                d[2 * i + 1] += gain[1] * x;
                gain[0] += slope[0];
                gain[1] += slope[1];
            } else {
                const float l0 = s[channels * k];
                const float r0 = s[channels * k + 1];
                float l = l0 + (static_cast<float>(s[channels * k1]) - l0) * t;
                float r = r0 + (static_cast<float>(s[channels * k1 + 1]) - r0) * t;
                if constexpr (Filtered) {
                    l = run_(low[0], run_(high[0], l));
                    r = run_(low[1], run_(high[1], r));
                }
                d[2 * i] += gain[2] * l + gain[4] * r;
                d[2 * i + 1] += gain[3] * l + gain[5] * r;
                for (std::size_t j = 2; j < 6; ++j) gain[j] += slope[j];
            }
            position += step;
        }
    }
    c.position = position;
    c.previousGains = c.gains;
    keepFilters();
}

} // namespace

void mix(Channel& c, float* d, std::size_t n) {
    const Pcm& pcm = *c.sample;
    const std::size_t channels = pcm.channels;
    const std::size_t frames = channels == 0 ? 0 : pcm.samples.size() / channels;
    if (frames == 0) {
        c.ended = true;
        return;
    }
    const std::int16_t* s = pcm.samples.data();
    if (channels == 1) {
        if (c.filtered) mixFrames<true, true>(c, d, n, s, channels, frames);
        else mixFrames<true, false>(c, d, n, s, channels, frames);
    } else {
        if (c.filtered) mixFrames<false, true>(c, d, n, s, channels, frames);
        else mixFrames<false, false>(c, d, n, s, channels, frames);
    }
}

void Mixer::fill(SDL_AudioStream* stream, int additionalBytes) {
    std::lock_guard lock(mutex);
    std::size_t frames = additionalBytes > 0 ? static_cast<std::size_t>(additionalBytes) / 4 : 0;
    while (frames > 0) {
        const std::size_t n = std::min(frames, kChunkFrames);
        std::fill_n(mixBuffer.begin(), 2 * n, 0.0f);
        for (auto& c : channels)
            if (c.sample != nullptr && !c.ended && c.playing) mix(c, mixBuffer.data(), n);
        for (std::size_t i = 0; i < 2 * n; ++i) {
            const float v = mixBuffer[i];
            outBuffer[i] = v < -32768.0f  ? std::int16_t(-32768)
                           : v > 32767.0f ? std::int16_t(32767)
                                          : static_cast<std::int16_t>(v);
        }
        if (stream != nullptr) SDL_PutAudioStreamData(stream, outBuffer.data(), static_cast<int>(4 * n));
        frames -= n;
    }
}

void streamCallback(void* userData, SDL_AudioStream* stream, int additionalAmount, int /*totalAmount*/) {
    static_cast<Mixer*>(userData)->fill(stream, additionalAmount);
}

void Mixer::syncChannels(const std::vector<MixEntry>& entries, Voices& voices, const SampleCache& cache) {
    std::unordered_map<std::int32_t, const MixEntry*> byVoice;
    byVoice.reserve(entries.size());
    for (const auto& e : entries) byVoice.emplace(e.voice, &e);
    std::vector<std::pair<std::int32_t, double>> played;
    std::vector<std::int32_t> finished;
    std::unordered_set<std::int32_t> finishedSet;
    std::vector<std::shared_ptr<const Pcm>> released;
    {
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < kMixerChannels; ++i) {
            Channel& c = channels[i];
            if (c.sample == nullptr) continue;
            const auto it = byVoice.find(c.voice);
            if (it != byVoice.end() && !c.ended) {
                const MixEntry& e = *it->second;
                c.gains = e.gains;
                c.playing = e.playing;
                c.step = c.sample->sampleRate / 48000.0 * e.pitch;
                played.emplace_back(c.voice,
                                    c.sample->sampleRate > 0 ? c.position * 1000.0 / c.sample->sampleRate : 0.0);
                continue;
            }
            if (c.ended) {
                finished.push_back(c.voice);
                finishedSet.insert(c.voice);
            }
            voiceChannels.erase(c.voice);
            released.push_back(std::move(channelSamples[i]));
            c = Channel{};
        }
        for (const auto& e : entries) {
            if (voiceChannels.contains(e.voice) || finishedSet.contains(e.voice)) continue;
            const Voice* v = voices.find(e.voice);
            if (v == nullptr) continue;
            const auto sample = cache.find(v->sampleKey);
            if (sample == cache.end()) continue;
            std::size_t free = kMixerChannels;
            for (std::size_t i = 0; i < kMixerChannels; ++i)
                if (channels[i].sample == nullptr) {
                    free = i;
                    break;
                }
            if (free == kMixerChannels) {
                finished.push_back(e.voice);
                finishedSet.insert(e.voice);
                continue;
            }
            Channel& c = channels[free];
            channelSamples[free] = sample->second;
            c.sample = sample->second.get();
            c.voice = e.voice;
            c.loop = v->loop;
            c.filtered = v->lowPassHz > 0.0f || v->highPassHz > 0.0f;
            c.lowPass = {makeLowPass(v->lowPassHz, 48000.0f), makeLowPass(v->lowPassHz, 48000.0f)};
            c.highPass = {makeHighPass(v->highPassHz, 48000.0f), makeHighPass(v->highPassHz, 48000.0f)};
            c.gains = e.gains;
            c.previousGains = e.gains;
            c.playing = e.playing;
            c.step = c.sample->sampleRate / 48000.0 * e.pitch;
            c.position = 0.0;
            c.ended = false;
            voiceChannels[e.voice] = free;
        }
    }
    for (const auto& [voice, ms] : played) voices.setPlayedMs(voice, ms);
    for (const auto voice : finished) voices.stop(voice);
    released.clear();
}

} // namespace ts2::audio
