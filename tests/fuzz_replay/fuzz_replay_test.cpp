// Every fuzz target's entry on its checked-in seeds, and on each seed cut short at a few places, in
// an ordinary test program: a reader that crashes, hangs or leaks on believable input fails here
// in every build (and in the sanitizer build) without a fuzzer.

#include "fuzz_replay/fuzz_targets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> seedsOf(std::string_view target) {
    std::vector<fs::path> seeds;
    const fs::path folder = fs::path(ORVANE_FUZZ_SEEDS) / target;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file()) seeds.push_back(entry.path());
    std::sort(seeds.begin(), seeds.end());
    return seeds;
}

// The entry on exactly these bytes: a copy of their own size, so that a read past the end is
// a read past the allocation.
void feed(const fuzz_replay::Target& target, const std::vector<std::uint8_t>& bytes, std::size_t length) {
    const std::vector<std::uint8_t> input(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    target.entry(input.empty() ? nullptr : input.data(), input.size());
}

// Some targets keep files of this process in the temporary folder ("orvane-fuzz-...-<pid>"); a
// target's test removes them when it is done, as its fuzz run would at the end.
void removeFilesOfThisProcess() {
    const std::string suffix = "-" + std::to_string(::getpid());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("orvane-fuzz-") && name.ends_with(suffix)) fs::remove_all(entry.path(), ec);
    }
}

std::vector<std::string> targetNames() {
    std::vector<std::string> names;
    for (const auto& t : fuzz_replay::targets()) names.emplace_back(t.name);
    return names;
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzReplay, SeedsAndTheirPrefixesRunClean) {
    const auto& all = fuzz_replay::targets();
    const auto target =
        std::find_if(all.begin(), all.end(), [&](const fuzz_replay::Target& t) { return t.name == GetParam(); });
    ASSERT_NE(target, all.end());
    const auto seeds = seedsOf(target->name);
    ASSERT_FALSE(seeds.empty()) << "no seeds in " << (fs::path(ORVANE_FUZZ_SEEDS) / target->name)
                                << ": run orvane-fuzz-seeds on fuzz/seeds";
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.filename().string());
        const auto bytes = fileBytes(seed);
        ASSERT_FALSE(bytes.empty());
        feed(*target, bytes, bytes.size());
        // Cut short: in its header, halfway and by its last byte.
        for (const std::size_t length :
             {std::min<std::size_t>(bytes.size() - 1, 5), bytes.size() / 2, bytes.size() - 1})
            feed(*target, bytes, length);
    }
    removeFilesOfThisProcess();
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(targetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
