#include "platform/folder_lock.hpp"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ts2::platform {

namespace {

// A holder that releases between our open and our lock leaves us holding a removed file;
// a few tries settle that.
constexpr int kClaimTries = 8;

std::error_code lastError() { return {errno, std::generic_category()}; }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

LockFile::~LockFile() { release(); }

LockFile::LockFile(LockFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

void LockFile::release() {
    if (fd_ < 0) return;
    // Unlink before close, so that nobody can lock the file we still name in between.
    struct stat held {
    }, named{};
    if (::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && sameFile(held, named))
        ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

LockAttempt claimLockFile(const std::filesystem::path& path) {
    LockAttempt attempt;
    for (int tries = 0; tries < kClaimTries; ++tries) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno != EEXIST) {
                attempt.error = lastError();
                return attempt;
            }
            // Something is there: only an empty regular file is a lock file left behind.
            fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                if (errno == ENOENT) continue; // released meanwhile
                if (errno == ELOOP) {
                    attempt.outcome = LockOutcome::notEmpty;
                    return attempt;
                }
                attempt.error = lastError();
                return attempt;
            }
            struct stat st {};
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) {
                ::close(fd);
                attempt.outcome = LockOutcome::notEmpty;
                return attempt;
            }
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            ::close(fd);
            if (e == EWOULDBLOCK) {
                attempt.outcome = LockOutcome::inUse;
            } else {
                attempt.error = {e, std::generic_category()};
            }
            return attempt;
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && sameFile(held, named)) {
            attempt.lock.fd_ = fd;
            attempt.lock.path_ = path;
            attempt.outcome = LockOutcome::held;
            return attempt;
        }
        ::close(fd); // we locked a file that is no longer there
    }
    attempt.outcome = LockOutcome::inUse;
    return attempt;
}

} // namespace ts2::platform
