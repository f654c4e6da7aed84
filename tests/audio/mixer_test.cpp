/*
 * Tests the mixer from single channels up to the full set of 64. Some tests fill Channel fields by
 * hand and call mix or streamCallback, reading the result from a stream without a device; others
 * start voices and let syncChannels assign them to channels. Channels refer to samples by raw
 * pointer, so the shared sample objects have to live as long as a channel uses them. Mixed values
 * are floats on the 16-bit scale until the callback clamps and converts them.
 */
#include "audio/mixer.hpp"

#include "alloc_probe.hpp"
#include "tone.hpp"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace ts2::audio {
namespace {

// A device-less stream with the output format on both ends: what the callback puts is what
// comes out.
struct Stream {
    SDL_AudioStream* stream = nullptr;
    Stream() {
        const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, 48000};
        stream = SDL_CreateAudioStream(&spec, &spec);
    }
    ~Stream() { SDL_DestroyAudioStream(stream); }
    std::vector<std::int16_t> take() {
        // The available amount is in bytes, hence the division by two for 16-bit values. Reading
        // drains the stream, so each call returns only what was put since the last one.
        std::vector<std::int16_t> out(static_cast<std::size_t>(SDL_GetAudioStreamAvailable(stream)) / 2);
        SDL_GetAudioStreamData(stream, out.data(), static_cast<int>(out.size() * 2));
        return out;
    }
};

std::shared_ptr<const Pcm> pcmOf(std::vector<std::int16_t> samples, int channels = 1, int rate = 48000) {
    return std::make_shared<const Pcm>(Pcm{rate, static_cast<std::uint16_t>(channels), std::move(samples)});
}

TEST(Mixer, CallbackAmountsAndConversion) {
    Stream s;
    ASSERT_NE(s.stream, nullptr);
    auto mixer = std::make_unique<Mixer>();
    // A stereo frame takes 4 bytes, so 4100 bytes are 1025 frames or 2050 values. Silence is
    // delivered in full even with no channel in use, while zero or negative requests put nothing.
    streamCallback(mixer.get(), s.stream, 4100, 4100);
    EXPECT_EQ(s.take().size(), 2050u);
    streamCallback(mixer.get(), s.stream, -8, 0);
    streamCallback(mixer.get(), s.stream, 0, 0);
    EXPECT_TRUE(s.take().empty());

    struct Case {
        std::int16_t sample;
        float gain;
        std::int16_t want;
    };
    // 20000 x 2 exceeds the 16-bit range and is clamped to 32767, its negative to -32768. 1.9 and
    // -1.9 become 1 and -1, because the conversion cuts toward zero and does not round.
    for (const auto& c :
         std::vector<Case>{{20000, 2.0f, 32767}, {-20000, 2.0f, -32768}, {1, 1.9f, 1}, {-1, 1.9f, -1}}) {
        auto pcm = pcmOf({c.sample, c.sample});
        Channel& ch = mixer->channels[0];
        ch = Channel{};
        ch.sample = pcm.get();
        ch.loop = true;
        ch.gains = {c.gain, c.gain, 0, 0, 0, 0};
        // Equal previous and current gains keep the gain constant through the chunk, so the first
        // frame already has the expected value.
        ch.previousGains = ch.gains;
        streamCallback(mixer.get(), s.stream, 4, 4);
        const auto out = s.take();
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0], c.want) << c.sample << " x " << c.gain;
        // Clears the raw sample pointer before pcm is released at the end of this pass.
        ch = Channel{};
    }
}

TEST(Mixer, OneShotEndsExactlyAndLoopWraps) {
    auto pcm = pcmOf(std::vector<std::int16_t>(100, 1000));
    Channel c;
    c.sample = pcm.get();
    c.gains = {1, 1, 0, 0, 0, 0};
    c.previousGains = c.gains;
    // mix adds to the buffer, so it must start at zero; the zeros after frame 99 then show that
    // nothing was written past the end.
    std::vector<float> out(2 * 256, 0.0f);
    mix(c, out.data(), 256);
    EXPECT_TRUE(c.ended);
    EXPECT_EQ(out[2 * 99], 1000.0f);
    EXPECT_EQ(out[2 * 100], 0.0f);

    auto ramp = pcmOf({0, 100, 200, 300});
    Channel l;
    l.sample = ramp.get();
    l.loop = true;
    l.step = 0.5;
    l.gains = {1, 1, 0, 0, 0, 0};
    l.previousGains = l.gains;
    std::vector<float> o(2 * 12, 0.0f);
    mix(l, o.data(), 12);
    EXPECT_FALSE(l.ended);
    EXPECT_FLOAT_EQ(o[2 * 7], 150.0f); // position 3.5: between the last frame and frame 0
    EXPECT_FLOAT_EQ(o[2 * 8], 0.0f);   // wrapped
}

TEST(Mixer, FiltersAndSteps) {
    // A cut-off of zero, at half the output rate, or above it turns the filter into a
    // pass-through.
    for (float fc : {0.0f, 24000.0f, 30000.0f}) {
        const Biquad q = makeLowPass(fc, 48000);
        EXPECT_EQ(q.b0, 1.0f);
        EXPECT_EQ(q.a1, 0.0f);
    }
    Voices voices;
    SampleCache cache;
    cache[5] = pcmOf(std::vector<std::int16_t>(22050), 1, 22050);
    const std::uint64_t key = 5;
    const auto [id, ok] = voices.start(SoundRequest{}, Track{}, {&key, 1}, 0);
    ASSERT_TRUE(ok);
    auto mixer = std::make_unique<Mixer>();
    mixer->syncChannels(voices.update(0), voices, cache);
    // 22050 / 48000: the number of source frames the channel moves on for each output frame.
    EXPECT_DOUBLE_EQ(mixer->channels[0].step, 0.459375);
    EXPECT_FALSE(mixer->channels[0].filtered);
    EXPECT_EQ(mixer->voiceChannels.at(id), 0u);
}

// The mixer has 64 channels. syncChannels reports back to Voices when none is left, so the last
// voice started is stopped there and is missing from the next update.
TEST(Mixer, SixtyFifthVoiceIsStoppedOnItsFirstHandOver) {
    Voices voices;
    SampleCache cache;
    cache[5] = pcmOf(std::vector<std::int16_t>(480, 100));
    const std::uint64_t key = 5;
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 65; ++i) ids.push_back(voices.start(SoundRequest{}, Track{}, {&key, 1}, 0).first);
    auto mixer = std::make_unique<Mixer>();
    mixer->syncChannels(voices.update(0), voices, cache);
    EXPECT_FALSE(voices.isPlaying(ids[64]));
    EXPECT_TRUE(voices.isPlaying(ids[63]));
    EXPECT_EQ(voices.update(0).size(), 64u);
}

TEST(Mixer, CheapStereoBandAndNoAllocationInTheCallback) {
    // A plain and a cheap (3500..8500 Hz band) channel of the same tone, measured apart.
    const auto level = [](double hz, bool cheap) {
        auto pcm = pcmOf(test::sineTone(hz, 48000, 48000, 1, 10000.0));
        auto mixer = std::make_unique<Mixer>();
        Channel& c = mixer->channels[0];
        c.sample = pcm.get();
        c.gains = {1, 1, 0, 0, 0, 0};
        c.previousGains = c.gains;
        if (cheap) {
            c.filtered = true;
            c.lowPass = {makeLowPass(8500, 48000), makeLowPass(8500, 48000)};
            c.highPass = {makeHighPass(3500, 48000), makeHighPass(3500, 48000)};
        }
        Stream s;
        // Reset comes after the mixer, sample and stream are built, so the count covers the
        // callback alone.
        test::AllocProbe::reset();
        streamCallback(mixer.get(), s.stream, 48000 * 4, 48000 * 4);
        if (test::kAllocProbeActive) {
            EXPECT_EQ(test::AllocProbe::count.load(), 0u);
        }
        const auto out = s.take();
        // Skips the first 4800 frames, a tenth of a second, while the filters settle. The tiny
        // addend keeps the logarithm finite for silence.
        return 20.0 * std::log10(test::rms(out, 2, 1, 4800, 48000) + 1e-9);
    };
    // 440 Hz lies about three octaves below the 3500 Hz edge. At roughly 12 dB per octave a
    // second-order filter takes off about 36 dB, which leaves some margin over 30. 6000 Hz lies
    // inside the band and has to pass nearly unchanged.
    EXPECT_GE(level(440, false) - level(440, true), 30.0);
    EXPECT_LE(std::fabs(level(6000, false) - level(6000, true)), 1.5);
}

// The callback filters the channels' lanes side by side; what comes out is, bit for bit, what
// mixing one channel after another gives: 64 channels of mono and stereo samples, each with its
// own band, at their own steps, some ending within a chunk, some paused, some unfiltered.
TEST(Mixer, SideBySideFiltersMixLikeOneChannelAfterAnother) {
    std::vector<std::shared_ptr<const Pcm>> samples;
    for (std::size_t k = 0; k < 6; ++k) {
        const int channels = k % 2 == 0 ? 1 : 2;
        // The whole run mixes 4150 output frames. Even at the smallest step, about 0.345, the
        // 1000-frame sample lasts only about 2900 of them, while the shortest long one, 13000
        // frames, lasts over 20000 at the largest step, about 0.634.
        const std::size_t frames = k < 2 ? 700u + 300u * k : 9000u + 2000u * k; // the first two end within a chunk
        samples.push_back(pcmOf(test::sineTone(180.0 + 333.0 * static_cast<double>(k), 22050, frames, channels, 9000.0),
                                channels, 22050));
    }
    const auto setUp = [&](Mixer& m) {
        for (std::size_t i = 0; i < kMixerChannels; ++i) {
            Channel& c = m.channels[i];
            // The i / 5 term keeps sample choice and looping apart. Without it the index would be
            // i % 6, and the one-shots, where i is a multiple of 3, would only ever use samples 0
            // and 3.
            c.sample = samples[(i * 7 + i / 5) % samples.size()].get();
            c.voice = static_cast<std::int32_t>(i + 1);
            c.loop = i % 3 != 0;
            c.playing = i % 17 != 5;
            c.step = 22050.0 / 48000.0 * (0.75 + 0.01 * static_cast<double>(i));
            c.gains = {0.3f, 0.2f, 0.25f, 0.05f, 0.1f, 0.3f};
            c.previousGains = {0.1f, 0.4f, 0.2f, 0.0f, 0.0f, 0.15f};
            c.filtered = i % 11 != 4;
            const float highHz = 100.0f + 40.0f * static_cast<float>(i);
            const float lowHz = 3000.0f + 250.0f * static_cast<float>(i);
            // The two entries are the left and right side. Different cut-offs for each make a
            // mix-up of sides or channels visible in the output.
            c.lowPass = {makeLowPass(lowHz, 48000), makeLowPass(lowHz * 0.9f, 48000)};
            c.highPass = {makeHighPass(highHz, 48000), makeHighPass(highHz * 1.1f, 48000)};
        }
    };
    // Both mixers start from equal state and share only the read-only samples; each keeps its own
    // positions and filter memory.
    auto sideBySide = std::make_unique<Mixer>();
    auto oneByOne = std::make_unique<Mixer>();
    setUp(*sideBySide);
    setUp(*oneByOne);
    Stream s;
    // Uneven chunk lengths, down to a single frame, check that positions, gains and filter memory
    // carry over from one call to the next.
    for (const int frames : {1024, 1024, 300, 1024, 1, 777}) {
        streamCallback(sideBySide.get(), s.stream, frames * 4, frames * 4);
        const auto out = s.take();
        std::vector<float> sum(2 * static_cast<std::size_t>(frames), 0.0f);
        // Float sums depend on the order of addition, so channels are added in index order to
        // allow an exact match. The condition leaves out empty, ended and paused channels.
        for (auto& c : oneByOne->channels)
            if (c.sample != nullptr && !c.ended && c.playing) mix(c, sum.data(), static_cast<std::size_t>(frames));
        ASSERT_EQ(out.size(), sum.size());
        for (std::size_t i = 0; i < sum.size(); ++i) {
            const float v = sum[i];
            const auto want = v < -32768.0f  ? std::int16_t(-32768)
                              : v > 32767.0f ? std::int16_t(32767)
                                             : static_cast<std::int16_t>(v);
            ASSERT_EQ(out[i], want) << "chunk of " << frames << ", value " << i;
        }
        // State is compared after every chunk, so a difference shows up in the chunk where it
        // starts, even if it is not yet audible.
        for (std::size_t i = 0; i < kMixerChannels; ++i) {
            const Channel& a = sideBySide->channels[i];
            const Channel& b = oneByOne->channels[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(a.ended, b.ended);
            EXPECT_EQ(a.position, b.position);
            EXPECT_EQ(a.previousGains, b.previousGains);
            // An ended channel's filters are never used again.
            if (a.ended) continue;
            for (std::size_t side = 0; side < 2; ++side) {
                EXPECT_EQ(a.highPass[side].z1, b.highPass[side].z1);
                EXPECT_EQ(a.highPass[side].z2, b.highPass[side].z2);
                EXPECT_EQ(a.lowPass[side].z1, b.lowPass[side].z1);
                EXPECT_EQ(a.lowPass[side].z2, b.lowPass[side].z2);
            }
        }
    }
    // The short one-shots did end, and some channels were still filtering at the end.
    EXPECT_TRUE(std::any_of(sideBySide->channels.begin(), sideBySide->channels.end(),
                            [](const Channel& c) { return c.ended; }));
}

} // namespace
} // namespace ts2::audio
