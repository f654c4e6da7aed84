// Our baseline JPEG decoder against stb_image on the same 1024 x 1024 picture.

#include "formats/jpeg.hpp"

#include <benchmark/benchmark.h>
#include <stb/stb_image.h>

#include <cmath>

namespace {

// Encodes one synthetic picture to JPEG bytes and times two decoders on them. The bytes sit in a
// function-local static, so the first benchmark that asks for them pays for the encoding before
// its timed loop, and the other reuses them.
const std::vector<std::byte>& picture() {
    static const std::vector<std::byte> file = [] {
        ts2::tga::Pixels p;
        p.width = p.height = 1024;
        p.rgba.resize(1024 * 1024 * 4);
        std::uint32_t seed = 1;
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1024; ++x) {
                seed = seed * 1103515245u + 12345u;
                std::uint8_t* d = &p.rgba[(std::size_t(y) * 1024 + x) * 4];
                const double v = std::sin(x * 0.05) * std::cos(y * 0.03);
                // The wave spans 38 to 218 and the noise adds 0 to 15, so red stays at or below
                // 233 and fits its byte.
                d[0] = static_cast<std::uint8_t>(128 + 90 * v + (seed >> 28));
                d[1] = static_cast<std::uint8_t>(x / 4);
                d[2] = static_cast<std::uint8_t>(y / 4 + (seed >> 29));
                d[3] = 255;
            }
        return ts2::tga::encodeJpeg(p, 85, {});
    }();
    return file;
}

void ownDecoder(benchmark::State& state) {
    const auto& file = picture();
    for (auto _ : state) {
        auto out = ts2::tga::decodeJpeg(file, 16384);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(ownDecoder)->Unit(benchmark::kMillisecond);

void stbImage(benchmark::State& state) {
    const auto& file = picture();
    for (auto _ : state) {
        int w = 0, h = 0, c = 0;
        // The final 4 asks for four channels per pixel whatever the file holds; c receives the
        // file's own count.
        unsigned char* out = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(file.data()),
                                                   static_cast<int>(file.size()), &w, &h, &c, 4);
        benchmark::DoNotOptimize(out);
        // stb_image allocates the pixels and the caller owns them, so each iteration frees its own
        // result, inside the measured time.
        stbi_image_free(out);
    }
}
BENCHMARK(stbImage)->Unit(benchmark::kMillisecond);

} // namespace
