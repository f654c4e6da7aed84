#pragma once
// A claimed save folder with one neighborhood, package bytes, and file operations that fail or
// stop the process at a chosen call, for the save tests.

#include "content/content_test_support.hpp"
#include "content/save_folder.hpp"
#include "platform/save_file_ops.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace ts2::test {

// A package whose one resource holds the text.
inline std::vector<std::byte> packageBytes(const std::string& text) {
    dbpf::PackageImage image;
    image.put({0x12345678, 0xFFFFFFFF, 1, 0}, bytesOf(text));
    return image.toBytes();
}

struct SaveFixture {
    TempFolder temp;
    std::filesystem::path root = temp.path() / "Saves";
    std::filesystem::path neighborhoods = root / "Neighborhoods";
    std::filesystem::path hood = neighborhoods / "N001";
    std::filesystem::path lots = hood / "Lots";
    std::filesystem::path hoodPackage = hood / "N001_Neighborhood.package";
    std::filesystem::path journal = temp.path() / "Saves.orvane-journal";
    paths::SaveFolder folder{makeFolders(root)};

    static std::filesystem::path makeFolders(const std::filesystem::path& root) {
        std::filesystem::create_directories(root / "Neighborhoods" / "N001" / "Lots");
        return root;
    }
    // A file below the Neighborhoods folder, made with its folders.
    void put(const std::filesystem::path& path, const std::vector<std::byte>& bytes) const {
        std::filesystem::create_directories(path.parent_path());
        writeFile(path, bytes);
    }
};

inline std::uint64_t hashOf(const std::vector<std::byte>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::byte b : bytes) h = (h ^ std::to_integer<std::uint64_t>(b)) * 1099511628211ull;
    return h;
}

// Every file below the folder, by relative path, with the hash of its content; links and other
// entries by their path alone.
inline std::map<std::string, std::uint64_t> snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::uint64_t> out;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(folder).string();
        if (it->is_symlink()) out[rel + " (link)"] = 0;
        else if (it->is_regular_file()) out[rel] = hashOf(readFile(it->path()));
    }
    return out;
}

// File operations whose call number `at` (counting from 0) fails with EIO or stops the process.
class FaultyOps : public platform::SaveFileOps {
public:
    enum class Mode { count, fail, kill };
    Mode mode = Mode::count;
    int at = -1;
    int calls = 0;
    std::size_t maxWrite = SIZE_MAX; // a write takes at most this many bytes
    int failStatus = 0;              // every status query fails with this
    int failReads = 0;               // every read fails with this

    int createNew(const std::filesystem::path& p, int& fd) override {
        return step() ? EIO : SaveFileOps::createNew(p, fd);
    }
    int openForAppend(const std::filesystem::path& p, int& fd) override {
        return step() ? EIO : SaveFileOps::openForAppend(p, fd);
    }
    int writeSome(int fd, std::span<const std::byte> b, std::size_t& n) override {
        n = 0;
        return step() ? EIO : SaveFileOps::writeSome(fd, b.first(std::min(b.size(), maxWrite)), n);
    }
    int syncFile(int fd) override { return step() ? EIO : SaveFileOps::syncFile(fd); }
    int closeFile(int fd) override {
        if (step()) {
            SaveFileOps::closeFile(fd);
            return EIO;
        }
        return SaveFileOps::closeFile(fd);
    }
    int renameNoReplace(const std::filesystem::path& a, const std::filesystem::path& b) override {
        return step() ? EIO : SaveFileOps::renameNoReplace(a, b);
    }
    int linkFile(const std::filesystem::path& a, const std::filesystem::path& b) override {
        return step() ? EIO : SaveFileOps::linkFile(a, b);
    }
    int removeFile(const std::filesystem::path& p) override { return step() ? EIO : SaveFileOps::removeFile(p); }
    int syncFolder(const std::filesystem::path& p) override { return step() ? EIO : SaveFileOps::syncFolder(p); }
    int linkStatus(const std::filesystem::path& p, struct ::stat& st) override {
        return failStatus ? failStatus : SaveFileOps::linkStatus(p, st);
    }
    int readMatches(const std::filesystem::path& p, std::span<const std::byte> expected, bool& same) override {
        same = false;
        if (failReads) return failReads;
        return step() ? EIO : SaveFileOps::readMatches(p, expected, same);
    }
    int readFile(const std::filesystem::path& p, std::vector<std::byte>& out, std::uint64_t limit) override {
        if (failReads) return failReads;
        return step() ? EIO : SaveFileOps::readFile(p, out, limit);
    }

private:
    bool step() {
        if (calls++ != at) return false;
        if (mode == Mode::kill) ::kill(::getpid(), SIGKILL);
        return mode == Mode::fail;
    }
};

// Runs `save` with the faulty operations: in this process when they fail, in a child process
// that they stop when they kill (the parent waits for it), so either way the caller then finds
// the folder as an interrupted save left it.
template <class Save>
void runInterrupted(FaultyOps& ops, Save&& save) {
    if (ops.mode != FaultyOps::Mode::kill) {
        save(ops);
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        save(ops);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

} // namespace ts2::test
