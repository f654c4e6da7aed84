/*
 * Writes files through writeFileAtomically and reads them back as raw bytes. A second write must
 * replace the first whole and leave no ".writing" file beside it, and a write into a missing
 * folder must throw an error that names the file.
 */
#include "platform/atomic_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporary) {
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("orvane-atomic-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "a.bin";
    const std::string first = "first", second = "the second content";
    ts2::platform::writeFileAtomically(file, std::as_bytes(std::span(first)));
    ts2::platform::writeFileAtomically(file, std::as_bytes(std::span(second)));
    EXPECT_EQ(slurp(file), second);
    EXPECT_FALSE(fs::exists(dir / "a.bin.writing"));
    fs::remove_all(dir);
}

TEST(AtomicFile, MissingFolderFailsWithTheFileName) {
    const std::string data = "x";
    try {
        ts2::platform::writeFileAtomically("/nonexistent-orvane-dir/x.bin", std::as_bytes(std::span(data)));
        // FAIL returns from the test without throwing, so the handler below sees only the writer's
        // own error.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("x.bin"), std::string::npos);
    }
}

} // namespace
