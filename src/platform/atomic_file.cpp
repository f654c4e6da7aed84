/*
 * Replaces a file's content in one step: the bytes are written to a temporary, flushed, and
 * renamed over the target. A failed step after the temporary is created removes it and throws,
 * leaving the target as it was.
 */
#include "platform/atomic_file.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace ts2::platform {

namespace {

[[noreturn]] void failWith(const std::filesystem::path& path, const char* what, int err) {
    throw std::runtime_error(fmt::format("can't write {}: {} ({})", path.string(), what, std::strerror(err)));
}

} // namespace

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes) {
    std::filesystem::path temp = path;
    // Keeping the temporary in the target's folder lets rename work, since it can't cross file
    // systems.
    temp += ".writing";
    writeFileAtomically(path, bytes, temp);
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes,
                         const std::filesystem::path& temp) {
    // O_TRUNC clears what an interrupted run left behind; O_NOFOLLOW refuses a symbolic link at
    // this name.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) failWith(path, "the temporary file can't be created", errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is saved because close and unlink may change it; a write of 0 bytes sets none,
            // so EIO stands in.
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temp.c_str());
            failWith(path, "the data can't be written", err);
        }
        done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, or a crash could leave the new name with incomplete data.
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        failWith(path, "the data can't be flushed", err);
    }
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        failWith(path, "the file can't be moved into place", err);
    }
}

} // namespace ts2::platform
