// Committing a save of a 5 MiB neighborhood package and a 2 MiB lot package (staged, read back,
// journaled, swapped, read back again, flushed at every step), against writing the same bytes
// into two new files with one flush each.

#include "content/save_folder.hpp"
#include "content/save_transaction.hpp"
#include "formats/package_writer.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ts2;

// A package of 64 KiB resources of noise, which no compression shrinks.
std::vector<std::byte> packageOf(std::size_t bytes, std::uint32_t seed) {
    std::mt19937 rng(seed);
    dbpf::PackageImage image;
    constexpr std::size_t kPiece = 64 * 1024;
    for (std::uint32_t i = 0; i * kPiece < bytes; ++i) {
        std::vector<std::byte> data(kPiece);
        for (auto& b : data) b = std::byte(rng() & 0xFF);
        image.put({0x12345678, 0xFFFFFFFF, i, 0}, std::move(data));
    }
    return image.toBytes();
}

struct Folder {
    // Beside the program, on the disk the build lies on, not in a memory-backed temporary folder.
    fs::path base = fs::current_path() / fmt::format("bench-save-{}", ::getpid());
    fs::path hood = base / "Saves" / "Neighborhoods" / "N001";
    fs::path hoodPackage = hood / "N001_Neighborhood.package";
    fs::path lot = hood / "Lots" / "N001_Lot1.package";
    std::vector<std::byte> hoodBytes = packageOf(5 << 20, 1);
    std::vector<std::byte> lotBytes = packageOf(2 << 20, 2);

    Folder() {
        fs::remove_all(base);
        fs::create_directories(hood / "Lots");
        platform::SaveFileOps ops;
        platform::createDurably(ops, hoodPackage, hoodBytes);
    }
    ~Folder() { fs::remove_all(base); }
};

void writeAndFlush(const fs::path& path, const std::vector<std::byte>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
}

void BM_WriteBytesWithOneFlush(benchmark::State& state) {
    Folder f;
    for (auto _ : state) {
        writeAndFlush(f.hood / "a", f.hoodBytes);
        writeAndFlush(f.hood / "b", f.lotBytes);
        state.PauseTiming();
        fs::remove(f.hood / "a");
        fs::remove(f.hood / "b");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (f.hoodBytes.size() + f.lotBytes.size())));
}

// withChecks: the packages' checks in add are timed too.
void commitLoop(benchmark::State& state, bool withChecks) {
    Folder f;
    paths::SaveFolder folder(f.base / "Saves");
    for (auto _ : state) {
        content::SaveTransaction t(folder);
        if (!withChecks) state.PauseTiming();
        t.add(f.hoodPackage, f.hoodBytes, false);
        t.add(f.lot, f.lotBytes, true);
        if (!withChecks) state.ResumeTiming();
        t.commit();
        state.PauseTiming();
        fs::remove(f.lot);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (f.hoodBytes.size() + f.lotBytes.size())));
}

void BM_Commit(benchmark::State& state) { commitLoop(state, false); }

void BM_AddAndCommit(benchmark::State& state) { commitLoop(state, true); }

BENCHMARK(BM_WriteBytesWithOneFlush)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Commit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddAndCommit)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
