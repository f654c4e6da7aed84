// QFS packing and unpacking of a resource-like megabyte: text with numbers, and vertex-like float
// arrays. Unpacking is compared with a plain memcpy of the same bytes.

#include "formats/qfs.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Times the packer and the unpacker on one generated buffer, and the packer again on data of two
// symbols. The input and its packed form are function-local statics, each made once on first use,
// so neither is built inside a timed loop. The unpacking benchmark also measures a plain copy of
// the same size beforehand and reports the two as a ratio.
std::vector<std::byte> resourceLikeBuffer(std::size_t size) {
    std::mt19937 rng(20240601);
    static const char* keys[] = {"name",  "guid",        "price",     "catalogSort",  "roomSort", "material",
                                 "shape", "interaction", "animation", "neighborhood", "_cres",    "_txmt"};
    std::vector<std::byte> out;
    // The loop below can run past the size by one piece at most. The largest is a vertex array of
    // 79 points, 79 × 24 = 1,896 bytes, so the extra 4096 keeps the buffer from being reallocated.
    out.reserve(size + 4096);
    auto append = [&](const void* p, std::size_t n) {
        const auto* b = static_cast<const std::byte*>(p);
        out.insert(out.end(), b, b + n);
    };
    while (out.size() < size) {
        if (rng() % 3 == 0) {
            // A vertex array: positions on a smooth surface, then normals.
            const int count = 16 + int(rng() % 64);
            const float base = float(rng() % 1000) * 0.01f;
            for (int i = 0; i < count; ++i) {
                // Points lie eight to a row, 0.125 apart, so coordinates recur within an array
                // while the sine keeps the third value changing.
                const float v[3] = {base + float(i % 8) * 0.125f, base + float(i / 8) * 0.125f,
                                    std::sin(float(i) * 0.3f) * 0.5f};
                append(v, sizeof v);
            }
            for (int i = 0; i < count; ++i) {
                // The same 12 bytes again and again, which gives the packer long repeats.
                const float n[3] = {0.0f, 0.0f, 1.0f};
                append(n, sizeof n);
            }
        } else {
            const int lines = 1 + int(rng() % 8);
            for (int i = 0; i < lines; ++i) {
                const std::string line =
                    std::string(keys[rng() % std::size(keys)]) + " = " + std::to_string(rng() % 100000) + "\r\n";
                append(line.data(), line.size());
            }
        }
    }
    // Cuts the last piece wherever the size falls, so the buffer has exactly the size asked for.
    out.resize(size);
    return out;
}

const std::vector<std::byte>& input() {
    static const std::vector<std::byte> buffer = resourceLikeBuffer(1 << 20);
    return buffer;
}

const std::vector<std::byte>& packed() {
    static const std::vector<std::byte> stream = ts2::qfs::compress(input());
    return stream;
}

// Seconds per memcpy of `bytes` bytes into a buffer that is already there.
double memcpySeconds(std::size_t bytes) {
    // Both vectors are filled on construction, so their memory has been written to before the
    // clock starts.
    std::vector<std::byte> from(bytes, std::byte{1}), to(bytes);
    constexpr int reps = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) {
        std::memcpy(to.data(), from.data(), bytes);
        // These two calls make the compiler treat the copy as observed; without them it could drop
        // the repeated copies.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / reps;
}

void QfsDecompress(benchmark::State& state) {
    const auto& stream = packed();
    const double memcpyTime = memcpySeconds(input().size());
    // The benchmark's own clock readings are added up here for the ratio. Each ends before the
    // output is freed, so freeing counts in the reported time but not in this sum. A copy of 50 µs
    // against an unpacking of 200 µs gives 0.25.
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto out = ts2::qfs::decompress(stream);
        benchmark::DoNotOptimize(out.data());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Counts unpacked bytes, so the figure can be compared with the memcpy rate.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input().size()));
    // Above 1 the unpacking is as fast as copying; the aim is at least 0.25.
    state.counters["vs_memcpy"] = memcpyTime / (total / double(state.iterations()));
    state.counters["memcpy_GBps"] = double(input().size()) / memcpyTime / 1e9;
}
BENCHMARK(QfsDecompress)->Unit(benchmark::kMicrosecond);

void QfsCompress(benchmark::State& state) {
    const auto& in = input();
    std::size_t packedSize = 0;
    for (auto _ : state) {
        auto out = ts2::qfs::compress(in);
        packedSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.size()));
    // Packed size over original size, so lower is better; 0.4 means that 40 bytes remain of 100.
    state.counters["size_ratio"] = double(packedSize) / double(in.size());
}
BENCHMARK(QfsCompress)->Unit(benchmark::kMillisecond);

// Only two byte values: every hash chain is as long as the window allows.
void QfsCompressTwoSymbols(benchmark::State& state) {
    std::mt19937 rng(7);
    std::vector<std::byte> in(std::size_t(state.range(0)));
    // Only the lowest bit is kept, so each byte is 0 or 1.
    for (auto& b : in) b = std::byte(rng() & 1);
    for (auto _ : state) {
        auto out = ts2::qfs::compress(in);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(in.size()));
}
// Two sizes show how the time grows with the length of such input.
BENCHMARK(QfsCompressTwoSymbols)->Arg(240000)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace
