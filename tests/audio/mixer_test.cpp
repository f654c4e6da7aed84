#include "audio/mixer.hpp"

#include "alloc_probe.hpp"
#include "tone.hpp"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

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
    for (const auto& c :
         std::vector<Case>{{20000, 2.0f, 32767}, {-20000, 2.0f, -32768}, {1, 1.9f, 1}, {-1, 1.9f, -1}}) {
        auto pcm = pcmOf({c.sample, c.sample});
        Channel& ch = mixer->channels[0];
        ch = Channel{};
        ch.sample = pcm.get();
        ch.loop = true;
        ch.gains = {c.gain, c.gain, 0, 0, 0, 0};
        ch.previousGains = ch.gains;
        streamCallback(mixer.get(), s.stream, 4, 4);
        const auto out = s.take();
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0], c.want) << c.sample << " x " << c.gain;
        ch = Channel{};
    }
}

TEST(Mixer, OneShotEndsExactlyAndLoopWraps) {
    auto pcm = pcmOf(std::vector<std::int16_t>(100, 1000));
    Channel c;
    c.sample = pcm.get();
    c.gains = {1, 1, 0, 0, 0, 0};
    c.previousGains = c.gains;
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
    EXPECT_DOUBLE_EQ(mixer->channels[0].step, 0.459375);
    EXPECT_FALSE(mixer->channels[0].filtered);
    EXPECT_EQ(mixer->voiceChannels.at(id), 0u);
}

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
        test::AllocProbe::reset();
        streamCallback(mixer.get(), s.stream, 48000 * 4, 48000 * 4);
        if (test::kAllocProbeActive) {
            EXPECT_EQ(test::AllocProbe::count.load(), 0u);
        }
        const auto out = s.take();
        return 20.0 * std::log10(test::rms(out, 2, 1, 4800, 48000) + 1e-9);
    };
    EXPECT_GE(level(440, false) - level(440, true), 30.0);
    EXPECT_LE(std::fabs(level(6000, false) - level(6000, true)), 1.5);
}

} // namespace
} // namespace ts2::audio
