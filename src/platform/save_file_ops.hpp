#pragma once
// The file operations a save is made of, one system call each, behind one interface, so that a
// test can make any single call fail or stop the process right there and show that the save
// folder still holds the previous packages or the new ones. Every operation returns 0 or the
// errno value of its failure; nothing here throws or logs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include <sys/stat.h>

namespace ts2::platform {

class SaveFileOps {
public:
    SaveFileOps() = default;
    virtual ~SaveFileOps() = default;
    SaveFileOps(const SaveFileOps&) = delete;
    SaveFileOps& operator=(const SaveFileOps&) = delete;

    // A new file opened for writing: fails with EEXIST for anything already there, a link
    // included, which is never followed.
    virtual int createNew(const std::filesystem::path& path, int& fd);
    // An existing regular file opened for appending, not through a link.
    virtual int openForAppend(const std::filesystem::path& path, int& fd);
    // One write call; `written` gets how much it took, which may be less than given.
    virtual int writeSome(int fd, std::span<const std::byte> bytes, std::size_t& written);
    virtual int syncFile(int fd);
    virtual int closeFile(int fd);
    // Gives the file a new name, never replacing what the new name already names (EEXIST).
    // Uses renameat2 with RENAME_NOREPLACE, and where the file system refuses that, links the
    // new name and then removes the old one.
    virtual int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
    virtual int linkFile(const std::filesystem::path& from, const std::filesystem::path& to);
    // Removes one name; a folder is never removed.
    virtual int removeFile(const std::filesystem::path& path);
    virtual int syncFolder(const std::filesystem::path& folder);
    // The path's own status, a link not followed.
    virtual int linkStatus(const std::filesystem::path& path, struct ::stat& status);
    // The whole content of a regular file, not through a link; EFBIG when it holds more than
    // `limit` bytes.
    virtual int readFile(const std::filesystem::path& path, std::vector<std::byte>& out,
                         std::uint64_t limit = UINT64_MAX);

    // Whether a regular file (not through a link) holds exactly the bytes; reads it in pieces,
    // so that checking a large package needs no second copy of it in memory.
    virtual int readMatches(const std::filesystem::path& path, std::span<const std::byte> expected, bool& same);

    // False: always the link-and-remove way, as on file systems without renameat2.
    bool tryRenameat2 = true;
};

// Which step of a composite operation failed.
enum class FileStep { create, write, sync, close, rename, syncFolder, remove };

struct FileResult {
    int error = 0; // 0 on success
    FileStep step = FileStep::create;
    explicit operator bool() const { return error == 0; }
};

// Makes a new file with the bytes and flushes it to the disk; writes as often as the system
// takes less than asked. On a failure after the file was made, the file is removed again.
FileResult createDurably(SaveFileOps& ops, const std::filesystem::path& path, std::span<const std::byte> bytes);
// Renames without replacing, then flushes the folders of both names so that the rename
// survives a power cut.
FileResult renameDurably(SaveFileOps& ops, const std::filesystem::path& from, const std::filesystem::path& to);
// Appends the bytes to an existing file and flushes it.
FileResult appendDurably(SaveFileOps& ops, const std::filesystem::path& path, std::span<const std::byte> bytes);
// Removes one name and flushes its folder.
FileResult removeDurably(SaveFileOps& ops, const std::filesystem::path& path);

} // namespace ts2::platform
