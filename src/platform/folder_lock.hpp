#pragma once
// The lock file by which a program claims a folder: an empty file held open with an exclusive
// advisory lock. The lock goes with the process, so a holder killed outright leaves only an
// empty file, which the next claim takes over; a clean release removes the file.

#include <filesystem>
#include <system_error>

namespace ts2::platform {

class LockFile {
public:
    LockFile() = default;
    ~LockFile();
    LockFile(LockFile&& other) noexcept;
    LockFile& operator=(LockFile&& other) noexcept;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }
    // Removes the file (while it is still the one held) and closes it.
    void release();

private:
    friend struct LockAttempt claimLockFile(const std::filesystem::path& path);
    int fd_ = -1;
    std::filesystem::path path_;
};

enum class LockOutcome {
    held,     // the file is ours until released
    inUse,    // another holder, in this process or another, has it locked
    notEmpty, // a file with content stands there: not a lock file, left alone
    failed,   // the file can't be made or opened; see error
};

struct LockAttempt {
    LockOutcome outcome = LockOutcome::failed;
    LockFile lock;
    std::error_code error;
};

// Creates the lock file (never through a symbolic link), or opens an empty one left behind, and
// locks it without waiting.
LockAttempt claimLockFile(const std::filesystem::path& path);

} // namespace ts2::platform
