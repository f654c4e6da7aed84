#pragma once
// The DBPF package container (version 1, index 7.1 or 7.2): the one reader of
// the game's package files, from disk or from memory.

#include "formats/binary_reader.hpp"
#include "formats/resource_key.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::dbpf {

// The ten numbers of a package header. `indexMinor` is the effective one:
// 1 whenever `minor` is 0.
struct Header {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t indexMajor = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t indexOffset = 0;
    std::uint32_t indexSize = 0;
    std::uint32_t holeCount = 0;
    std::uint32_t holeOffset = 0;
    std::uint32_t holeSize = 0;
    std::uint32_t indexMinor = 0;
};

struct IndexEntry {
    ResourceKey key; // instanceHigh 0 when the index has none
    std::uint32_t offset = 0;
    std::uint32_t size = 0;             // stored byte count
    bool compressed = false;            // listed by the compression directory
    std::uint32_t uncompressedSize = 0; // equal to size when not compressed
};

inline constexpr std::size_t kHeaderSize = 96;

// A buffered reader over an open file descriptor, which it closes.
class FileDescriptorBuffer : public std::streambuf {
public:
    FileDescriptorBuffer() = default;
    ~FileDescriptorBuffer() override;
    FileDescriptorBuffer(const FileDescriptorBuffer&) = delete;
    FileDescriptorBuffer& operator=(const FileDescriptorBuffer&) = delete;

    // Takes the descriptor (closing one it held).
    void adopt(int fd);
    int fd() const { return fd_; }

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char_type* out, std::streamsize count) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    static constexpr std::size_t kBufferSize = 16384;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
};

// A file opened for reading that other openers may still read, write, rename
// and delete meanwhile; destroying it closes the file.
class SharedFileStream : public std::istream {
public:
    SharedFileStream();
    FileDescriptorBuffer* file() { return &buffer_; }
    // The file's size when it was opened.
    std::uint64_t size = 0;

private:
    FileDescriptorBuffer buffer_;
};

// A key as index entries and directory records store it: the high instance
// only in a 7.2 index.
inline ResourceKey readKey(BinaryReader& r, bool wide) {
    ResourceKey key;
    key.type = r.readU32();
    key.group = r.readU32();
    key.instance = r.readU32();
    if (wide) key.instanceHigh = r.readU32();
    return key;
}

// One record of a compression directory: a key (with its high instance only in
// a 7.2 index) and the size the resource unpacks to.
struct DirectoryRecord {
    ResourceKey key;
    std::uint32_t uncompressedSize = 0;
};
// Decodes whole records (20 bytes when wide, else 16); a shorter tail is ignored.
std::vector<DirectoryRecord> readDirectoryRecords(std::span<const std::byte> bytes, bool wide);

// Opens an existing regular file for shared reading; none when it can't be opened. The open never
// waits: a named pipe or a device found where a package was expected is refused, and `reason`
// (when given) says so; it stays empty for a file that is missing or can't be opened.
std::unique_ptr<SharedFileStream> openSharedFile(const std::filesystem::path& path, std::string* reason = nullptr);

// Throws std::runtime_error "DBPF: " + text.
[[noreturn]] void fail(std::string_view text);

class Package {
public:
    // Opens the file, reads header, index and compression directory, then
    // closes the file again; later reads reopen it.
    explicit Package(const std::filesystem::path& path);
    // Keeps its own copy of the bytes for its whole life.
    explicit Package(std::span<const std::byte> bytes);
    // A package whose entries its owner already knows: no header, no
    // entries, nothing read; reads open the file lazily.
    Package(std::filesystem::path path, std::uint64_t fileSize);

    Package(Package&&) noexcept = default;
    Package& operator=(Package&&) noexcept = default;
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    // The resource's bytes, unpacked when the compression directory lists it.
    std::vector<std::byte> read(const IndexEntry& entry);
    // The bytes exactly as they lie in the file.
    std::vector<std::byte> readStored(const IndexEntry& entry);
    std::vector<std::byte> readAt(std::uint64_t offset, std::uint64_t length);
    // Drops the stream of a package opened from a path; reads reopen it.
    void closeFile();

    void readHeader();
    void readIndex();
    void readCompressionDirectory();

    std::filesystem::path path; // empty for a package in memory
    std::unique_ptr<std::istream> stream;
    std::uint64_t fileSize = 0;
    Header header;
    std::vector<IndexEntry> entries;
    bool appleDouble = false;

private:
    void readAll();
    std::span<const std::byte> bytesAt(std::uint64_t offset, std::uint64_t length, std::vector<std::byte>& scratch);
};

// The header of a file without reading its index; all zero for an AppleDouble file.
Header readPackageHeader(const std::filesystem::path& path);

} // namespace ts2::dbpf
