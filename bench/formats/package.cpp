// Opening and listing a package of 10,000 resources, from memory and from a file.

#include "formats/package.hpp"
#include "formats/byte_append.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace ts2;

// Lays out a package by hand and times constructing a reader on it and walking its entries, once
// from memory and once from a file. Both benchmarks use the same bytes, built on first use. The
// resources are never read, so their contents do not matter; the work is in the index and the
// compression directory.
constexpr std::uint32_t kEntries = 10'000;

// A 7.2 package whose resources are 32 bytes each and all listed by a
// compression directory (the most work an index can ask of the reader).
std::vector<std::byte> tenThousandEntries() {
    // The header's space is reserved first, so that out.size() is a true file offset from here on.
    // The words themselves are known only at the end.
    std::vector<std::byte> out(dbpf::kHeaderSize);
    std::vector<std::byte> index, directory;
    auto entry = [&](std::uint32_t type, std::uint32_t group, std::uint32_t instance, std::uint32_t high,
                     std::uint32_t offset, std::uint32_t size) {
        for (std::uint32_t v : {type, group, instance, high, offset, size}) appendU32(index, v);
    };
    for (std::uint32_t i = 0; i < kEntries; ++i) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), 32, std::byte(i));
        entry(0x856DDBAC, 0x1C0532FA, i * 7919u, i & 3, offset, 32);
        // The first four words repeat the key given to the index, so that the reader can match the
        // two lists; the last is the unpacked size, 100 against 32 stored bytes.
        for (std::uint32_t v : {0x856DDBACu, 0x1C0532FAu, i * 7919u, i & 3, 100u}) appendU32(directory, v);
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    // The directory is a resource too and needs its own index entry, which is why the header
    // counts kEntries + 1. It must be added before the index is copied out below.
    entry(dbpf::kCompressionDirectoryType, 0xE86B1EEF, 0x286B1F03, 0, directoryOffset,
          static_cast<std::uint32_t>(directory.size()));
    const auto indexOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), index.begin(), index.end());
    std::vector<std::byte> header;
    for (std::uint32_t v : {0x46504244u /* "DBPF" */, 1u, 2u, 0u, 0u, 0u, 0u, 0u, 7u, kEntries + 1, indexOffset,
                            static_cast<std::uint32_t>(index.size()), 0u, 0u, 0u, 2u})
        appendU32(header, v);
    // Overwrites the reserved front with 16 words, 64 bytes; the rest of the header stays zero.
    std::copy(header.begin(), header.end(), out.begin());
    return out;
}

const std::vector<std::byte>& packageBytes() {
    static const std::vector<std::byte> bytes = tenThousandEntries();
    return bytes;
}

// Uses the key and the unpacked size of each entry, so the listing depends on both the index and
// the directory.
std::uint64_t list(const dbpf::Package& package) {
    std::uint64_t sum = 0;
    for (const dbpf::IndexEntry& e : package.entries) sum += e.key.instance ^ e.uncompressedSize;
    return sum;
}

void OpenAndListFromMemory(benchmark::State& state) {
    const auto& bytes = packageBytes();
    for (auto _ : state) {
        dbpf::Package package(bytes);
        benchmark::DoNotOptimize(list(package));
    }
}
BENCHMARK(OpenAndListFromMemory)->Unit(benchmark::kMicrosecond);

void OpenAndListFromFile(benchmark::State& state) {
    // The process id keeps two runs at the same time from writing to one file.
    const auto path =
        std::filesystem::temp_directory_path() / ("orvane-bench-" + std::to_string(::getpid()) + ".package");
    {
        const auto& bytes = packageBytes();
        // The stream lives in its own block, so it is flushed and closed before the first package
        // opens the file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (auto _ : state) {
        dbpf::Package package(path);
        benchmark::DoNotOptimize(list(package));
    }
    std::filesystem::remove(path);
}
BENCHMARK(OpenAndListFromFile)->Unit(benchmark::kMicrosecond);

} // namespace
