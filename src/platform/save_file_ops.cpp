/*
 * Wraps the POSIX calls a save needs and composes them into create, rename, append and remove
 * operations that flush to disk. createDurably and appendDurably open a file and hand the
 * descriptor to writeSyncClose, which writes, flushes and closes it; renameDurably and
 * removeDurably change a name first and flush the folder after. A composite reports the errno
 * value of its first failure together with the step it belongs to. All of them work through the
 * SaveFileOps object passed in and keep no state of their own.
 */
#include "platform/save_file_ops.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ts2::platform {

namespace fs = std::filesystem;

namespace {

// Callers read 0 as success, so a failed call that left errno at 0 must still come out as an
// error: the fallback.
int errnoOr(int fallback) { return errno != 0 ? errno : fallback; }

fs::path folderOf(const fs::path& path) {
    // A bare name such as "a.sav" has an empty parent, and opening an empty path fails, so it
    // becomes "."; "saves/a.sav" gives "saves".
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

} // namespace

int SaveFileOps::createNew(const fs::path& path, int& fd) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    return fd < 0 ? errnoOr(EIO) : 0;
}

int SaveFileOps::openForAppend(const fs::path& path, int& fd) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errnoOr(EIO);
    struct stat st {};
    // The type is checked on the open descriptor, not on the path, so nothing can be swapped in
    // between check and use. A failed fstat gives EINVAL too.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return EINVAL;
    }
    return 0;
}

int SaveFileOps::writeSome(int fd, std::span<const std::byte> bytes, std::size_t& written) {
    written = 0;
    for (;;) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errnoOr(EIO);
        written = static_cast<std::size_t>(n);
        return 0;
    }
}

int SaveFileOps::syncFile(int fd) { return ::fsync(fd) != 0 ? errnoOr(EIO) : 0; }

int SaveFileOps::closeFile(int fd) {
    // Linux releases the descriptor even when close reports an error, so it is never retried.
    return ::close(fd) != 0 && errno != EINTR ? errnoOr(EIO) : 0;
}

int SaveFileOps::renameNoReplace(const fs::path& from, const fs::path& to) {
    if (tryRenameat2) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
        const int err = errnoOr(EIO);
        // These four are taken to mean that the kernel or file system lacks the flag, so the link
        // way is tried. Other errors, EEXIST above all, are the real answer and go back to the
        // caller.
        if (err != EINVAL && err != ENOSYS && err != ENOTSUP && err != EOPNOTSUPP) return err;
    }
    // A hard link never replaces its target either. Stopped between the two steps, both names
    // lead to one file; the save's undo knows that state.
    if (const int err = linkFile(from, to)) return err;
    if (const int err = removeFile(from)) {
        // The old name is still there, so the new one is taken away again; the caller gets the
        // error that stopped the rename, not the result of this clean-up.
        removeFile(to);
        return err;
    }
    return 0;
}

int SaveFileOps::linkFile(const fs::path& from, const fs::path& to) {
    return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0 ? errnoOr(EIO) : 0;
}

int SaveFileOps::removeFile(const fs::path& path) { return ::unlink(path.c_str()) != 0 ? errnoOr(EIO) : 0; }

int SaveFileOps::syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errnoOr(EIO);
    const int err = ::fsync(fd) != 0 ? errnoOr(EIO) : 0;
    ::close(fd);
    // Some file systems can't flush a folder; the rename itself stands all the same.
    return err == EINVAL ? 0 : err;
}

int SaveFileOps::linkStatus(const fs::path& path, struct ::stat& status) {
    return ::lstat(path.c_str(), &status) != 0 ? errnoOr(EIO) : 0;
}

namespace {

// Opens a regular file for reading, not through a link; its status in st.
int openRegular(const fs::path& path, int& fd, struct stat& st) {
    // Never waiting: a named pipe in place of a save file must not hold the save.
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errnoOr(EIO);
    int err = 0;
    if (::fstat(fd, &st) != 0) err = errnoOr(EIO);
    else if (!S_ISREG(st.st_mode)) err = EINVAL;
    if (err) {
        ::close(fd);
        fd = -1;
    }
    return err;
}

// Hands the file's bytes to take, piece by piece up to its end, until take says stop.
template <class Take>
int readPieces(int fd, std::span<std::byte> buffer, Take&& take) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errnoOr(EIO);
        // The end of the file and a refusal by take both return 0; callers tell them apart by a
        // flag that their lambda sets.
        if (n == 0 || !take(buffer.first(static_cast<std::size_t>(n)))) return 0;
    }
}

} // namespace

int SaveFileOps::readFile(const fs::path& path, std::vector<std::byte>& out, std::uint64_t limit) {
    out.clear();
    int fd = -1;
    struct stat st {};
    if (const int err = openRegular(path, fd, st)) return err;
    int err = 0;
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        err = EFBIG;
    } else {
        // Read to the end, not to the size seen: the file may change meanwhile.
        out.reserve(static_cast<std::size_t>(st.st_size));
        // The buffer is one byte larger than a small file, so 100 bytes are read into 101, and an
        // empty file still gets a buffer that isn't empty: a read into no space returns 0 just
        // like the end. Large files go in pieces of 256 KiB.
        std::vector<std::byte> buffer(std::min<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 256 * 1024));
        bool tooLarge = false;
        err = readPieces(fd, buffer, [&](std::span<const std::byte> piece) {
            tooLarge = out.size() + piece.size() > limit;
            if (!tooLarge) out.insert(out.end(), piece.begin(), piece.end());
            return !tooLarge;
        });
        if (!err && tooLarge) err = EFBIG;
    }
    ::close(fd);
    if (err) out.clear();
    return err;
}

int SaveFileOps::readMatches(const fs::path& path, std::span<const std::byte> expected, bool& same) {
    same = false;
    int fd = -1;
    struct stat st {};
    if (const int err = openRegular(path, fd, st)) return err;
    int err = 0;
    // Another size settles the answer without reading: same stays false and the return is 0, since
    // a mismatch is no error.
    if (static_cast<std::uint64_t>(st.st_size) == expected.size()) {
        std::vector<std::byte> buffer(std::min<std::size_t>(expected.size() + 1, 256 * 1024));
        std::size_t done = 0;
        bool matches = true;
        err = readPieces(fd, buffer, [&](std::span<const std::byte> piece) {
            // The length is compared first so that memcmp stays inside expected when the file has
            // grown since fstat. The subtraction can't wrap: done passes expected.size() only when
            // matches is false, and that ends the reading.
            matches = piece.size() <= expected.size() - done &&
                      std::memcmp(piece.data(), expected.data() + done, piece.size()) == 0;
            done += piece.size();
            return matches;
        });
        // A file that shrank matches in each piece yet ends early; only done shows it.
        same = !err && matches && done == expected.size();
    }
    ::close(fd);
    return err;
}

namespace {

// Writes every byte, as often as the system takes less than asked, flushes and closes the file.
FileResult writeSyncClose(SaveFileOps& ops, int fd, std::span<const std::byte> bytes) {
    FileResult result;
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t n = 0;
        if (const int err = ops.writeSome(fd, bytes.subspan(done), n)) {
            result = {err, FileStep::write};
            break;
        }
        // A write that takes nothing and reports no error would repeat forever, so it counts as
        // EIO.
        if (n == 0) {
            result = {EIO, FileStep::write};
            break;
        }
        done += n;
    }
    if (result) {
        if (const int err = ops.syncFile(fd)) result = {err, FileStep::sync};
    }
    // The descriptor is closed after a failed write or flush as well, but then the earlier error
    // is kept.
    const int closeErr = ops.closeFile(fd);
    if (result && closeErr) result = {closeErr, FileStep::close};
    return result;
}

} // namespace

FileResult createDurably(SaveFileOps& ops, const fs::path& path, std::span<const std::byte> bytes) {
    int fd = -1;
    if (const int err = ops.createNew(path, fd)) return {err, FileStep::create};
    const FileResult result = writeSyncClose(ops, fd, bytes);
    // Reached only when createNew made the file, so a file that was there before is never removed
    // here.
    if (!result) ops.removeFile(path);
    return result;
}

FileResult renameDurably(SaveFileOps& ops, const fs::path& from, const fs::path& to) {
    if (const int err = ops.renameNoReplace(from, to)) return {err, FileStep::rename};
    const fs::path a = folderOf(to);
    const fs::path b = folderOf(from);
    // From here on the rename has happened: a failure of the syncFolder step means it may not
    // survive a power cut, not that the old name is back.
    if (const int err = ops.syncFolder(a)) return {err, FileStep::syncFolder};
    if (b != a) {
        if (const int err = ops.syncFolder(b)) return {err, FileStep::syncFolder};
    }
    return {};
}

FileResult appendDurably(SaveFileOps& ops, const fs::path& path, std::span<const std::byte> bytes) {
    int fd = -1;
    if (const int err = ops.openForAppend(path, fd)) return {err, FileStep::create};
    // Nothing is rolled back: after a failed append the file may end with part of the bytes.
    return writeSyncClose(ops, fd, bytes);
}

FileResult removeDurably(SaveFileOps& ops, const fs::path& path) {
    if (const int err = ops.removeFile(path)) return {err, FileStep::remove};
    if (const int err = ops.syncFolder(folderOf(path))) return {err, FileStep::syncFolder};
    return {};
}

} // namespace ts2::platform
