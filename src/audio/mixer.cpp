/*
 * Mixes the playing voices into 48 kHz 16-bit stereo on demand. syncChannels copies the wanted
 * gains, pitch and play state into a fixed set of channels, starts and frees channels, and reports
 * progress and ended voices back. fill, driven by the audio stream, moves the playing channels
 * through their samples. Unfiltered channels are resampled and added in one loop; filtered ones
 * are resampled into lanes, filtered in groups and then added. Both functions hold the same mutex
 * while they touch the channels, so neither sees one half updated.
 */
#include "audio/mixer.hpp"

#include <SDL3/SDL_audio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace ts2::audio {

// Second-order Butterworth section with its coefficients divided by a0. With fc at a quarter of fs
// the low-pass gets b0 = b2 = 0.293, b1 = 0.586, a1 = 0 and a2 = 0.172 (rounded), which passes a
// constant signal at gain 1. A cutoff of 0 or less, or from fs / 2 up, returns a default Biquad
// instead.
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

// Transposed direct form II: z1 and z2 carry the filter's memory from sample to sample. z1 has to
// be updated before z2 because it needs the old z2.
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
    // Entries 0 and 1 take a mono sample to left and right; 2 and 3 take a stereo sample's left
    // side to left and right, 4 and 5 its right side.
    const auto& g = c.gains;
    const auto& p = c.previousGains;
    // The gains ramp linearly across the chunk: previous + (target - previous) x i / n.
    const float fn = static_cast<float>(n);
    std::array<float, 6> gain = p;
    std::array<float, 6> slope{};
    // The first frame uses the previous gain, and the target is reached where the next chunk
    // starts: from 0 to 1 over 4 frames gives 0, 0.25, 0.5, 0.75. A sudden jump could be heard as
    // a click.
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
                // fmod keeps the overshoot, so a 100-frame loop at position 100.5 goes on at 0.5,
                // even if one step spans several loop lengths.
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
            // Counts the steps that start before the last source frame. With 10 frames, position
            // 7.5 and step 0.5, ceil(1.5 / 0.5) = 3 covers 7.5, 8 and 8.5, while 9 needs the end
            // check. The minimum is taken in double because a tiny step can make room too large to
            // cast.
            const double room = std::ceil((lastInner - position) / step);
            run = static_cast<std::size_t>(std::min(room, static_cast<double>(n - i)));
            if (run == 0) run = 1;
        }
        const bool inner = position < lastInner;
        const std::size_t stop = i + run;
        for (; i < stop; ++i) {
            const auto k = static_cast<std::size_t>(position);
            std::size_t k1 = k + 1;
            // On the last source frame a loop blends towards frame 0 and a one-shot holds its last
            // value; reading k + 1 there would run past the sample.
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

// The resampling half of mixFrames for a filtered channel: frame i of the channel goes to
// out[i * kFilterLanes] (the right side of a stereo sample to right[i * kFilterLanes]). Returns
// the frames made before a one-shot sample ended; the lanes hold zeros past them.
template <bool Mono>
std::size_t resampleFrames(Channel& c, float* out, float* right, std::size_t n, const std::int16_t* s,
                           std::size_t channels, std::size_t frames) {
    // This walk has to match the one in mixFrames in its wrapping, run length and interpolation,
    // so that a channel sounds the same on either path. Gains are not touched here; addFrames
    // ramps them after filterGroup has run.
    const double end = static_cast<double>(frames);
    const double lastInner = static_cast<double>(frames - 1);
    double position = c.position;
    const double step = c.step;
    std::size_t i = 0;
    while (i < n) {
        if (position >= end) {
            if (c.loop) {
                position = std::fmod(position, end);
            } else {
                c.ended = true;
                break;
            }
        }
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
                out[i * kFilterLanes] = a + (static_cast<float>(s[k1]) - a) * t;
            } else {
                const float l0 = s[channels * k];
                const float r0 = s[channels * k + 1];
                out[i * kFilterLanes] = l0 + (static_cast<float>(s[channels * k1]) - l0) * t;
                right[i * kFilterLanes] = r0 + (static_cast<float>(s[channels * k1 + 1]) - r0) * t;
            }
            position += step;
        }
    }
    c.position = position;
    // filterGroup runs over all n frames of a lane, so without these zeros it would filter samples
    // left by an earlier chunk.
    for (std::size_t j = i; j < n; ++j) {
        out[j * kFilterLanes] = 0.0f;
        if constexpr (!Mono) right[j * kFilterLanes] = 0.0f;
    }
    return i;
}

// The mixing half of mixFrames for a filtered channel: its `made` filtered frames, read from its
// lanes, go into the stereo buffer with the gains ramped over the whole chunk of n frames.
template <bool Mono>
void addFrames(Channel& c, float* d, std::size_t n, std::size_t made, const float* in, const float* right) {
    const auto& g = c.gains;
    const auto& p = c.previousGains;
    // Dividing by n and not by made gives the same slope as mixFrames, even when the sample ends
    // early in the chunk.
    const float fn = static_cast<float>(n);
    std::array<float, 6> gain = p;
    std::array<float, 6> slope{};
    for (std::size_t j = 0; j < 6; ++j) slope[j] = (g[j] - p[j]) / fn;
    for (std::size_t i = 0; i < made; ++i) {
        if constexpr (Mono) {
            const float x = in[i * kFilterLanes];
            d[2 * i] += gain[0] * x;
            d[2 * i + 1] += gain[1] * x;
            gain[0] += slope[0];
            gain[1] += slope[1];
        } else {
            const float l = in[i * kFilterLanes];
            const float r = right[i * kFilterLanes];
            d[2 * i] += gain[2] * l + gain[4] * r;
            d[2 * i + 1] += gain[3] * l + gain[5] * r;
            for (std::size_t j = 2; j < 6; ++j) gain[j] += slope[j];
        }
    }
    c.previousGains = c.gains;
}

// Eight floats that the compiler keeps and works on side by side (two SSE registers on a plain
// x86-64 build); each element is computed exactly as the scalar code computes it.
using LaneVector = float __attribute__((vector_size(kFilterLanes * sizeof(float))));

// One filter section for kFilterLanes lanes: element k of each vector belongs to lane k, so a
// single vector operation advances them together.
struct LaneFilter {
    LaneVector b0, b1, b2, a1, a2, z1, z2;
};

// One lane's filters: the channel and its side (0 left or mono, 1 right).
struct LaneOwner {
    Channel* channel = nullptr;
    std::size_t side = 0;
};

// The high-pass then the low-pass section of each lane over n frames of a group, in place: the
// same operations in the same order as run_, for kFilterLanes lanes at once. The recursion
// stays per lane; the lanes are independent.
void filterGroup(float* frames, std::size_t n, const std::array<LaneOwner, kFilterLanes>& owners) {
    LaneFilter high{};
    LaneFilter low{};
    for (std::size_t k = 0; k < kFilterLanes; ++k) {
        // An empty lane passes its zeros through unchanged.
        const Biquad h = owners[k].channel ? owners[k].channel->highPass[owners[k].side] : Biquad{};
        const Biquad l = owners[k].channel ? owners[k].channel->lowPass[owners[k].side] : Biquad{};
        high.b0[k] = h.b0, high.b1[k] = h.b1, high.b2[k] = h.b2, high.a1[k] = h.a1, high.a2[k] = h.a2;
        high.z1[k] = h.z1, high.z2[k] = h.z2;
        low.b0[k] = l.b0, low.b1[k] = l.b1, low.b2[k] = l.b2, low.a1[k] = l.a1, low.a2[k] = l.a2;
        low.z1[k] = l.z1, low.z2[k] = l.z2;
    }
    for (std::size_t i = 0; i < n; ++i) {
        float* at = frames + i * kFilterLanes;
        LaneVector x;
        std::memcpy(&x, at, sizeof x);
        const LaneVector y = high.b0 * x + high.z1;
        high.z1 = high.b1 * x - high.a1 * y + high.z2;
        high.z2 = high.b2 * x - high.a2 * y;
        const LaneVector out = low.b0 * y + low.z1;
        low.z1 = low.b1 * y - low.a1 * out + low.z2;
        low.z2 = low.b2 * y - low.a2 * out;
        std::memcpy(at, &out, sizeof out);
    }
    for (std::size_t k = 0; k < kFilterLanes; ++k) {
        if (!owners[k].channel) continue;
        Biquad& h = owners[k].channel->highPass[owners[k].side];
        Biquad& l = owners[k].channel->lowPass[owners[k].side];
        // Only the memory is written back, as the coefficients did not change. Without this the
        // filters would lose their history at every chunk border.
        h.z1 = high.z1[k], h.z2 = high.z2[k];
        l.z1 = low.z1[k], l.z2 = low.z2[k];
    }
}

// A paused channel fails this test and is skipped whole, so its position stays put and playback
// resumes from there.
bool isMixed(const Channel& c) { return c.sample != nullptr && !c.ended && c.playing; }

} // namespace

// Adds to d instead of overwriting it, so the caller clears the buffer first; c.sample must not be
// null. A sample with more than two channels is heard through its first two. fill comes here only
// for unfiltered channels, as the filtered ones go through lanes.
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
    // Four bytes make one stereo frame of 16-bit samples; a remainder of 1 to 3 bytes is dropped.
    std::size_t frames = additionalBytes > 0 ? static_cast<std::size_t>(additionalBytes) / 4 : 0;
    while (frames > 0) {
        const std::size_t n = std::min(frames, kChunkFrames);
        std::fill_n(mixBuffer.begin(), 2 * n, 0.0f);
        // The filtered channels first give their resampled frames to lanes, side by side; the
        // filters then run over whole groups of lanes.
        constexpr std::size_t kNoLane = kMixerChannels * 2;
        const auto lane = [this](std::size_t at) {
            // Lanes are interleaved by frame within their group: with 8 lanes to a group, lane 10
            // is element 2 of group 1, and its next frame lies 8 floats further on. That lets
            // filterGroup load one frame of all its lanes at once.
            return laneFrames.data() + (at / kFilterLanes) * kChunkFrames * kFilterLanes + at % kFilterLanes;
        };
        std::array<std::size_t, kMixerChannels> firstLane{};
        std::array<std::size_t, kMixerChannels> made{};
        std::array<LaneOwner, kMixerChannels * 2> owners{};
        std::size_t lanes = 0;
        for (std::size_t i = 0; i < kMixerChannels; ++i) {
            firstLane[i] = kNoLane;
            Channel& c = channels[i];
            if (!isMixed(c) || !c.filtered) continue;
            const Pcm& pcm = *c.sample;
            const std::size_t sampleChannels = pcm.channels;
            const std::size_t frames = sampleChannels == 0 ? 0 : pcm.samples.size() / sampleChannels;
            if (frames == 0) {
                c.ended = true;
                continue;
            }
            firstLane[i] = lanes;
            owners[lanes] = {&c, 0};
            if (sampleChannels == 1) {
                made[i] = resampleFrames<true>(c, lane(lanes), nullptr, n, pcm.samples.data(), sampleChannels, frames);
                lanes += 1;
            } else {
                owners[lanes + 1] = {&c, 1};
                made[i] = resampleFrames<false>(c, lane(lanes), lane(lanes + 1), n, pcm.samples.data(), sampleChannels,
                                                frames);
                lanes += 2;
            }
        }
        for (std::size_t group = 0; group * kFilterLanes < lanes; ++group) {
            std::array<LaneOwner, kFilterLanes> groupOwners{};
            // Whole groups are copied even if the last is partly used, so kMixerChannels * 2 has
            // to be a multiple of kFilterLanes, or this would read past owners.
            for (std::size_t k = 0; k < kFilterLanes; ++k) groupOwners[k] = owners[group * kFilterLanes + k];
            float* frames = lane(group * kFilterLanes);
            // A lane nobody owns holds whatever an earlier chunk left: zeros keep it harmless.
            for (std::size_t k = 0; k < kFilterLanes; ++k)
                if (!groupOwners[k].channel)
                    for (std::size_t f = 0; f < n; ++f) frames[f * kFilterLanes + k] = 0.0f;
            filterGroup(frames, n, groupOwners);
        }
        // Every channel adds into the mix in channel order, as one channel after another would.
        for (std::size_t i = 0; i < kMixerChannels; ++i) {
            Channel& c = channels[i];
            // The test is on the lane and not on isMixed, because resampleFrames may just have set
            // ended and the sample's last frames still have to be added.
            if (firstLane[i] != kNoLane) {
                const std::size_t at = firstLane[i];
                if (c.sample->channels == 1) addFrames<true>(c, mixBuffer.data(), n, made[i], lane(at), nullptr);
                else addFrames<false>(c, mixBuffer.data(), n, made[i], lane(at), lane(at + 1));
            } else if (isMixed(c)) {
                mix(c, mixBuffer.data(), n);
            }
        }
        for (std::size_t i = 0; i < 2 * n; ++i) {
            // Limiting comes before the cast because converting an out-of-range float to int16_t
            // is undefined; loud sums clip instead of wrapping.
            const float v = mixBuffer[i];
            outBuffer[i] = v < -32768.0f  ? std::int16_t(-32768)
                           : v > 32767.0f ? std::int16_t(32767)
                                          : static_cast<std::int16_t>(v);
        }
        if (stream != nullptr) SDL_PutAudioStreamData(stream, outBuffer.data(), static_cast<int>(4 * n));
        frames -= n;
    }
}

// SDL calls this when the stream wants data, usually from its audio thread, so userData has to be
// a Mixer that outlives the stream's use of it.
void streamCallback(void* userData, SDL_AudioStream* stream, int additionalAmount, int /*totalAmount*/) {
    static_cast<Mixer*>(userData)->fill(stream, additionalAmount);
}

// Works in two passes under the lock: the first updates or frees the channels in use, the second
// starts new voices, which may take channels just freed. Played times and finished voices are
// collected on the way and handed to voices after the lock is released, which shortens the time
// fill has to wait.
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
                // previousGains is left alone, so the next chunk ramps from the old gains to
                // these.
                c.gains = e.gains;
                c.playing = e.playing;
                // Source frames per output frame: a 24000 Hz sample gives 0.5 at pitch 1 and 1.0
                // at pitch 2.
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
            // Moving the reference out puts off freeing the PCM until released is cleared, outside
            // the lock. The channel is reset only after its voice number has served for the erase
            // above.
            released.push_back(std::move(channelSamples[i]));
            c = Channel{};
        }
        for (const auto& e : entries) {
            // finishedSet keeps a voice that has just ended from starting over while entries still
            // lists it.
            if (voiceChannels.contains(e.voice) || finishedSet.contains(e.voice)) continue;
            const Voice* v = voices.find(e.voice);
            if (v == nullptr) continue;
            const auto sample = cache.find(v->sampleKey);
            // A sample missing from the cache does not end the voice; it is tried again on the
            // next call that lists it.
            if (sample == cache.end()) continue;
            std::size_t free = kMixerChannels;
            for (std::size_t i = 0; i < kMixerChannels; ++i)
                if (channels[i].sample == nullptr) {
                    free = i;
                    break;
                }
            // With every channel taken, the voice is stopped and does not wait for a free one.
            if (free == kMixerChannels) {
                finished.push_back(e.voice);
                finishedSet.insert(e.voice);
                continue;
            }
            Channel& c = channels[free];
            // This is the owning reference behind the raw c.sample, so the PCM outlives its
            // removal from the cache. The two have to change together.
            channelSamples[free] = sample->second;
            c.sample = sample->second.get();
            c.voice = e.voice;
            c.loop = v->loop;
            c.filtered = v->lowPassHz > 0.0f || v->highPassHz > 0.0f;
            // Each side needs its own sections because left and right build up different filter
            // memory. Loop and cutoffs are read only when a channel starts, so later changes to
            // the voice do not reach one that is playing.
            c.lowPass = {makeLowPass(v->lowPassHz, 48000.0f), makeLowPass(v->lowPassHz, 48000.0f)};
            c.highPass = {makeHighPass(v->highPassHz, 48000.0f), makeHighPass(v->highPassHz, 48000.0f)};
            c.gains = e.gains;
            // Equal gains mean no ramp in the first chunk, so the sound's attack is not faded in.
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
