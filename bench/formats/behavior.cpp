// Reading every behaviour tree of a large object set: 5,000 synthetic trees in
// the newest format with a mix of opcodes, some of which need operand upgrades.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/behavior.hpp"

namespace {

// Builds a fixed set of trees in memory and times one decoding pass over all of them per
// iteration. The bytes come from a generator with a constant seed, so repeated runs decode the
// same input, and they are built before the timed loop starts. The instruction counts are summed
// and handed to the benchmark library so that the decoding cannot be optimised away.
std::vector<std::vector<std::byte>> makeTrees() {
    std::vector<std::vector<std::byte>> trees;
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Appends the low n bytes of v, lowest byte first; a wider value is cut, which the operand
    // loop below uses to take one byte from each draw.
    auto put = [](std::vector<std::byte>& b, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(std::byte((v >> (8 * i)) & 0xFF));
    };
    static const std::uint16_t opcodes[] = {2, 2, 2, 8, 16, 26, 50, 51, 110, 0x100, 0x1001, 0x2003};
    for (int t = 0; t < 5000; ++t) {
        std::vector<std::byte> b;
        const std::uint32_t count = 4 + next() % 60;
        for (int i = 0; i < 64; ++i) b.push_back(std::byte(i < 10 ? 'a' + i : 0));
        put(b, t % 3 == 0 ? 0x8009 : 0x8007, 2);
        put(b, count, 2);
        put(b, 0x01020304, 4);
        put(b, 1, 4);
        // Only the 0x8009 header carries this extra byte, so it must follow the same test as the
        // format word above: 77 bytes before the first instruction instead of 76.
        if (t % 3 == 0) put(b, 0, 1);
        for (std::uint32_t i = 0; i < count; ++i) {
            put(b, opcodes[next() % std::size(opcodes)], 2);
            // Each instruction points to the next one and the last gets 0xFFFD. With at most 63
            // instructions an index cannot reach that value.
            put(b, i + 1 < count ? i + 1 : 0xFFFD, 2);
            put(b, 0xFFFE, 2);
            put(b, next() % 2, 1);
            for (int k = 0; k < 16; ++k) put(b, next(), 1);
        }
        trees.push_back(std::move(b));
    }
    return trees;
}

void ReadAllTrees(benchmark::State& state) {
    const auto trees = makeTrees();
    std::size_t bytes = 0;
    for (const auto& t : trees) bytes += t.size();
    for (auto _ : state) {
        std::size_t instructions = 0;
        for (const auto& t : trees) instructions += ts2::bhav::readBehavior(t).instructions.size();
        benchmark::DoNotOptimize(instructions);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["trees"] = static_cast<double>(trees.size());
}
BENCHMARK(ReadAllTrees)->Unit(benchmark::kMillisecond);

} // namespace
