// The resource index at install scale: building it over 500 packages of
// 1,000,000 entries in all (against just reading their index tables), finding
// keys in it, and a second Downloads scan over 2,000 unchanged packages.

#include "content/resource_index.hpp"
#include "content/downloads.hpp"
#include "formats/byte_append.hpp"
#include "formats/package.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ts2;

// Packages are generated on first use in one temporary folder, and the benchmarks over the install
// share the same set. Building the full index can be compared with two smaller jobs on the same
// files: reading the raw index tables, and opening each package with the reader. The lookup
// benchmark keeps one index and draws its keys from it, while the Downloads benchmark writes its
// own packages and runs a first scan before timing starts. Keys come from a fixed formula, so each
// run works on the same data.
constexpr std::uint32_t kPackages = 500;
constexpr std::uint32_t kEntriesPerPackage = 2'000;
constexpr std::uint32_t kDownloadsPackages = 2'000;
constexpr std::uint32_t kEntriesPerDownload = 20;

// Owns the temporary folder: it starts empty, even if an earlier process with the same id left
// one, and is removed on destruction.
class BenchFolder {
public:
    BenchFolder() : path_(fs::temp_directory_path() / fmt::format("orvane-bench-index-{}", ::getpid())) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~BenchFolder() {
        // The error_code overload doesn't throw on a file system error; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Made on the first call and destroyed at normal program exit, so every benchmark can use the
// files in it.
const BenchFolder& folder() {
    static const BenchFolder f;
    return f;
}

// Key 10 has owner 0 and is the same in each package, while key 3 of package 4 has owner 5 and is
// its own. The multiplier is odd, so different values of i never give the same product in 32 bits,
// and keys within a package stay distinct. Over 500 packages of 2,000 entries, 200 keys are shared
// and 900,000 belong to one package.
dbpf::ResourceKey keyOf(std::uint32_t package, std::uint32_t i) {
    static constexpr std::uint32_t kTypes[] = {0x4F424A44, 0x42484156, 0x53545223, 0x54544142,
                                               0x534C4F54, 0x43545353, 0x4F424A66, 0x54505250};
    // Every tenth key is the same in every package, so later packages override earlier ones.
    const std::uint32_t owner = i % 10 == 0 ? 0 : package + 1;
    return {kTypes[i % 8], 0x7F000000u + owner, (i * 2654435761u) ^ (owner << 20), 0};
}

// A 7.1 package of 4-byte resources, no compression directory.
void writePackage(const fs::path& path, std::uint32_t package, std::uint32_t count) {
    // Resources and index grow side by side, so each offset is known when its entry is written:
    // resource 3 lies 12 bytes after the header.
    std::vector<std::byte> data, index;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto offset = static_cast<std::uint32_t>(dbpf::kHeaderSize + data.size());
        appendU32(data, i);
        const dbpf::ResourceKey k = keyOf(package, i);
        // Five 32-bit words make 20 bytes an entry, so 2,000 entries need a table of 40,000 bytes.
        for (std::uint32_t v : {k.type, k.group, k.instance, offset, 4u}) appendU32(index, v);
    }
    std::vector<std::byte> out;
    const auto indexOffset = static_cast<std::uint32_t>(dbpf::kHeaderSize + data.size());
    // The order fixes the byte positions: the index offset is word 10, at byte 40, and its size
    // word 11, at byte 44. ReadIndexTablesOnly reads them there.
    for (std::uint32_t v : {0x46504244u /* "DBPF" */, 1u, 1u, 0u, 0u, 0u, 0u, 0u, 7u, count, indexOffset,
                            static_cast<std::uint32_t>(index.size()), 0u, 0u, 0u, 1u})
        appendU32(out, v);
    // The words above fill only 64 bytes; the rest of the header becomes zero, so that the data
    // starts at the first offset given out.
    out.resize(dbpf::kHeaderSize);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), index.begin(), index.end());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// The static is filled once, by whichever benchmark asks first. They ask before their timed loops,
// so writing the files is never timed.
const std::vector<fs::path>& installPackages() {
    static const std::vector<fs::path> paths = [] {
        std::vector<fs::path> out;
        const fs::path dir = folder().path() / "install";
        fs::create_directories(dir);
        for (std::uint32_t p = 0; p < kPackages; ++p) {
            out.push_back(dir / fmt::format("p{:03}.package", p));
            writePackage(out.back(), p, kEntriesPerPackage);
        }
        return out;
    }();
    return paths;
}

void BuildIndex(benchmark::State& state) {
    const auto& paths = installPackages();
    std::size_t entries = 0;
    for (auto _ : state) {
        // A new index for each iteration; its destruction falls within the measured time too.
        content::ResourceIndex index;
        for (const fs::path& p : paths) index.addPackage(p);
        entries = index.entries.size();
        benchmark::DoNotOptimize(index.keyMap.size());
    }
    state.counters["entries"] = static_cast<double>(entries);
}
// Wall time also covers waiting for the disk, which CPU time would leave out.
BENCHMARK(BuildIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The floor: open each file, read its header and its index table, close it.
void ReadIndexTablesOnly(benchmark::State& state) {
    const auto& paths = installPackages();
    std::vector<unsigned char> buffer;
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const fs::path& p : paths) {
            const int fd = ::open(p.c_str(), O_RDONLY);
            unsigned char header[96];
            if (::pread(fd, header, sizeof header, 0) != 96) std::abort();
            // Puts the number together from little-endian bytes: 40 9C 00 00 in hex is 40,000, the
            // size of one of these tables.
            auto u32 = [&](int at) {
                return std::uint32_t(header[at]) | std::uint32_t(header[at + 1]) << 8 |
                       std::uint32_t(header[at + 2]) << 16 | std::uint32_t(header[at + 3]) << 24;
            };
            // The buffer outlives the files, and their tables are equally long, so only the first
            // resize allocates.
            buffer.resize(u32(44));
            if (::pread(fd, buffer.data(), buffer.size(), u32(40)) != static_cast<ssize_t>(buffer.size())) std::abort();
            ::close(fd);
            // Uses one byte of each table, so the result depends on what was read.
            sum += buffer[buffer.size() / 2];
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(ReadIndexTablesOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The package reader alone: header, index and compression directory of each file.
void OpenPackagesOnly(benchmark::State& state) {
    const auto& paths = installPackages();
    for (auto _ : state)
        for (const fs::path& p : paths) {
            dbpf::Package package(p);
            benchmark::DoNotOptimize(package.entries.data());
        }
}
BENCHMARK(OpenPackagesOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void Find(benchmark::State& state) {
    // The benchmark function is entered again for each repetition and while the iteration count is
    // being settled; a static index is built only once.
    static content::ResourceIndex index = [] {
        content::ResourceIndex i;
        for (const fs::path& p : installPackages()) i.addPackage(p);
        return i;
    }();
    static const std::vector<dbpf::ResourceKey> keys = [] {
        std::vector<dbpf::ResourceKey> out;
        // The keys come from the index itself, so this times lookups of keys it holds, not misses.
        for (const auto* e : index.allEntries()) out.push_back(e->key);
        // Shuffled so that lookups don't follow the order of the entries; the fixed seed gives the
        // same order each time.
        std::shuffle(out.begin(), out.end(), std::mt19937(42));
        return out;
    }();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.find(keys[i]));
        // Wraps by comparison, as a division for the remainder would add to such a short
        // measurement.
        if (++i == keys.size()) i = 0;
    }
}
BENCHMARK(Find)->Repetitions(9)->ReportAggregatesOnly(true);

void SecondDownloadsScan(benchmark::State& state) {
    const fs::path save = folder().path() / "save";
    const fs::path index = folder().path() / "pref" / "downloads-1.index";
    // The function runs once per repetition; when the index file is already there, the packages
    // aren't written again.
    if (!fs::exists(index)) {
        for (std::uint32_t p = 0; p < kDownloadsPackages; ++p) {
            // 100 packages to a folder: item0250 goes into set02, and the 2,000 packages fill
            // set00 to set19.
            const fs::path dir = save / "Downloads" / fmt::format("set{:02}", p / 100);
            fs::create_directories(dir);
            writePackage(dir / fmt::format("item{:04}.package", p), p, kEntriesPerDownload);
        }
        // The first scan happens here, outside the timed loop, so that the timed ones find
        // packages already scanned.
        content::scanDownloads(save, index);
    }
    for (auto _ : state) content::scanDownloads(save, index);
}
BENCHMARK(SecondDownloadsScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40)->Repetitions(3);

} // namespace
