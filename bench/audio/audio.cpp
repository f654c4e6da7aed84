// The sound system's hot paths: the mixer callback (per second of output, per voice-frame, with
// and without the cheap-speaker filters, and its heap allocations), decoding one tone of each
// format as a ratio to real time, and loading a bank of 50 packages with 100,000 entries.

#include "audio/bank.hpp"
#include "audio/decoders.hpp"
#include "audio/encoders.hpp"
#include "audio/mixer.hpp"
#include "formats/package_writer.hpp"

#include "../../tests/support/lame_encode.hpp"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <numbers>

namespace {

// Allocations are tallied here by the replaced operator new, which the callback benchmark reads
// before and after each call. The mixing benchmarks share a setup that owns a mixer, its looping
// tones and an SDL stream, and they call the stream callback directly, with no audio device. The
// decoder benchmarks encode a generated tone once and then time only the decoding. The bank
// benchmark writes a whole install of packages to a temporary folder before its timed loads.
std::atomic<std::size_t> allocations{0};

} // namespace

// Counting replacements of the global allocation functions; g++ can't see that they pair up.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace ts2::audio;
namespace fs = std::filesystem;

// The peak of 8000 stays well inside the 16-bit range. With a whole number of hertz and one second
// of sound, the tone ends on a full cycle, so looping it makes no jump.
std::vector<std::int16_t> tone(double hz, int rate, double seconds) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] =
            static_cast<std::int16_t>(std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * hz * double(i) / rate)));
    return out;
}

// A mixer with `voices` looping channels of a 22050 Hz tone, alternately mono and stereo.
struct MixerSetup {
    // The channels keep raw pointers to these samples, so the setup must own them. Members are
    // destroyed in reverse order, so the mixer goes before the samples it points to.
    std::shared_ptr<const Pcm> mono = std::make_shared<const Pcm>(Pcm{22050, 1, tone(440, 22050, 1.0)});
    std::shared_ptr<const Pcm> stereo;
    std::unique_ptr<Mixer> mixer = std::make_unique<Mixer>();
    SDL_AudioStream* stream = nullptr;

    MixerSetup(int voices, bool filtered) {
        std::vector<std::int16_t> two;
        for (auto s : mono->samples) {
            two.push_back(s);
            // The second side is the first one negated, so the two sides differ. Negating can't
            // overflow, as the tone never goes beyond 8000.
            two.push_back(static_cast<std::int16_t>(-s));
        }
        stereo = std::make_shared<const Pcm>(Pcm{22050, 2, std::move(two)});
        for (int i = 0; i < voices; ++i) {
            // There is no range check here: voices must not exceed the number of the mixer's
            // channels.
            Channel& c = mixer->channels[static_cast<std::size_t>(i)];
            c.sample = (i % 2 == 0 ? mono : stereo).get();
            c.voice = i + 1;
            c.loop = true;
            // Source frames per output frame: 22050 / 48000 is 0.459375, so a callback of 1024
            // frames moves about 470 frames through the tone.
            c.step = 22050.0 / 48000.0;
            c.gains = {0.3f, 0.3f, 0.3f, 0.1f, 0.1f, 0.3f};
            // Each value lies 0.1 below its counterpart in gains, so the first callback starts
            // with a change of gain.
            c.previousGains = {0.2f, 0.2f, 0.2f, 0.0f, 0.0f, 0.2f};
            if (filtered) {
                c.filtered = true;
                // The filters are made for the output rate of 48000, not for the tone's own 22050.
                c.lowPass = {makeLowPass(8500, 48000), makeLowPass(8500, 48000)};
                c.highPass = {makeHighPass(3500, 48000), makeHighPass(3500, 48000)};
            }
        }
        // Input and output have the same format, so SDL has no resampling or conversion to add to
        // the measured time.
        const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, 48000};
        stream = SDL_CreateAudioStream(&spec, &spec);
    }
    ~MixerSetup() { SDL_DestroyAudioStream(stream); }
    void callback(int frames) {
        // A frame is two 16-bit samples, so four bytes: 1024 frames ask for 4096 bytes.
        streamCallback(mixer.get(), stream, frames * 4, frames * 4);
        // Nothing reads the stream, so without clearing the queued sound would grow with each
        // callback.
        SDL_ClearAudioStream(stream);
    }
};

// One second of output (47 callbacks of 1024 frames less a few); the "ms_per_second" counter is
// the CPU time per second of sound.
void BM_MixOneSecond(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    MixerSetup setup(voices, state.range(1) != 0);
    for (auto _ : state) {
        // 46 full callbacks cover 47104 frames and the last one takes the remaining 896, so the
        // total is exactly 48000.
        for (int done = 0; done < 48000; done += 1024) setup.callback(std::min(1024, 48000 - done));
    }
    // An inverted rate is time divided by the value. If 100 iterations take 2 s of CPU, that is 2
    // / 0.1, or 20 ms per second of sound.
    state.counters["ms_per_second"] =
        benchmark::Counter(1e-3 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The same inversion over voice-frames in units of 1e-9: 32 voices and 100 iterations give
    // 0.1536, so 2 s of CPU would show as about 13 ns.
    state.counters["ns_per_voice_frame"] =
        benchmark::Counter(double(voices) * 48000.0 * double(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The first argument is the number of voices, the second turns the filters on.
BENCHMARK(BM_MixOneSecond)->Args({32, 0})->Args({32, 1})->Unit(benchmark::kMillisecond);

// One 1024-frame callback with all 64 channels busy; "allocations" counts the heap allocations
// of the callbacks (none are allowed).
void BM_Callback64Voices(benchmark::State& state) {
    MixerSetup setup(64, state.range(0) != 0);
    // One uncounted callback first, so buffers that grow on first use don't count against the
    // later ones.
    setup.callback(1024);
    std::size_t counted = 0;
    for (auto _ : state) {
        const std::size_t before = allocations.load(std::memory_order_relaxed);
        // Calls streamCallback itself rather than the setup's callback, which also clears the
        // stream; the clearing must stay out of both the count and the time.
        streamCallback(setup.mixer.get(), setup.stream, 4096, 4096);
        counted += allocations.load(std::memory_order_relaxed) - before;
        state.PauseTiming();
        SDL_ClearAudioStream(setup.stream);
        state.ResumeTiming();
    }
    // A plain total, not an average, so even a single allocation in a long run shows.
    state.counters["allocations"] = double(counted);
}
BENCHMARK(BM_Callback64Voices)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Decoding one second of a tone; "x_real_time" is seconds of sound per second of CPU.
void decodeBench(benchmark::State& state, const std::vector<std::uint8_t>& bytes,
                 Pcm (*decode)(std::span<const std::uint8_t>), double seconds) {
    for (auto _ : state) benchmark::DoNotOptimize(decode(bytes));
    // 200 decodes of one second of sound in 0.5 s of CPU show as 400.
    state.counters["x_real_time"] =
        benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeXa(benchmark::State& state) {
    const auto bytes = encodeXa(Pcm{22050, 2, [] {
                                        auto m = tone(440, 22050, 1.0);
                                        std::vector<std::int16_t> s;
                                        // Each mono sample is written twice, left then right, to
                                        // make interleaved stereo.
                                        for (auto v : m) s.insert(s.end(), {v, v});
                                        return s;
                                    }()});
    decodeBench(state, bytes, decodeXa, 1.0);
}
BENCHMARK(BM_DecodeXa)->Unit(benchmark::kMicrosecond);

void BM_DecodeMp3(benchmark::State& state) {
    const auto bytes = ts2::test::encodeMp3(tone(440, 44100, 1.0), 1, 44100);
    decodeBench(state, bytes, decodeMp3, 1.0);
}
BENCHMARK(BM_DecodeMp3)->Unit(benchmark::kMicrosecond);

void BM_DecodeSpeex(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    // Modes 0, 1 and 2 give 8000, 16000 and 32000 Hz, and the tone is generated at that same rate.
    const int rate = 8000 << mode;
    const auto bytes = encodeSpeex(Pcm{rate, 1, tone(440, rate, 1.0)}, mode, 8);
    decodeBench(state, bytes, decodeSpeex, 1.0);
}
BENCHMARK(BM_DecodeSpeex)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// 50 sound packages of 2000 entries each (sounds, sample lists and track settings) in one product.
void BM_LoadBank(benchmark::State& state) {
    // The process id keeps runs at the same time apart; a folder left by an earlier process with
    // the same id is removed first.
    const fs::path root = fs::temp_directory_path() / ("orvane-bench-bank-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path data = root / "install" / "The Sims 2" / "TSData";
    fs::create_directories(data / "Res" / "Objects");
    {
        ts2::dbpf::PackageImage objects;
        objects.put({0x1234, 1, 1, 0}, {std::byte{1}});
        std::ofstream(data / "Res" / "Objects" / "objects.package", std::ios::binary)
            .write(reinterpret_cast<const char*>(objects.toBytes().data()), 0);
        const auto b = objects.toBytes();
        std::ofstream(data / "Res" / "Objects" / "objects.package", std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    fs::create_directories(data / "Res" / "Sound");
    const std::vector<std::byte> sampleList{
        std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{1}, std::byte{0}, std::byte{0}, std::byte{0},
        std::byte{7}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}};
    for (std::uint32_t p = 0; p < 50; ++p) {
        ts2::dbpf::PackageImage image;
        for (std::uint32_t i = 0; i < 2000; ++i) {
            // Numbers run on across packages, so no two entries share an instance: entry 5 of
            // package 3 gets 6005.
            const std::uint32_t instance = p * 2000 + i;
            // Every tenth entry is a sample list, 200 per package and 10,000 over the 50 packages.
            if (i % 10 == 0) image.put({kSampleListType, 0, instance, 0x1000}, sampleList);
            else
                image.put({kSoundType, i % 50 == 1 ? 0xFF001234u : 0u, instance, 0x1000},
                          {std::byte{'X'}, std::byte{'A'}});
        }
        const auto b = image.toBytes();
        // The temporary stream closes at the end of the statement, so each package is complete on
        // disk before the first load.
        std::ofstream(data / "Res" / "Sound" / ("p" + std::to_string(p) + ".package"), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    ::setenv("WINEPREFIX", (root / "prefix").c_str(), 1);
    for (auto _ : state) {
        // A new bank for each iteration, so every load starts from empty; its destruction is timed
        // as well.
        Bank bank;
        bank.load(root / "install");
        benchmark::DoNotOptimize(bank.resources.size());
        // Must agree with the package contents above: 50 packages with 200 sample lists each.
        // Changing either number changes this one.
        if (bank.tracks.size() != 10000) state.SkipWithError("not every track loaded");
    }
    fs::remove_all(root);
}
BENCHMARK(BM_LoadBank)->Unit(benchmark::kMillisecond);

} // namespace
