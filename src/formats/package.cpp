/*
 * Reads DBPF packages from a path or from a copy held in memory, through one std::istream that is
 * either a SharedFileStream or a MemoryStream. Loading runs header, index and compression
 * directory in that order, because the index is located by the header and the directory is found
 * among the index entries. Resource bytes are fetched later: read goes through readStored and
 * readAt, which checks the range against fileSize and reopens the file if closeFile has dropped
 * the stream. Malformed input ends in fail, which throws. A Package has a single stream position
 * and no lock, so two threads must not read through the same object at once.
 */
#include "formats/package.hpp"

#include "formats/binary_reader.hpp"
#include "formats/qfs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ts2::dbpf {

namespace {

// An input stream over bytes it owns: what a package opened from memory reads.
class MemoryBuffer : public std::streambuf {
public:
    std::span<const std::byte> bytes() const {
        return std::as_bytes(std::span<const char>(bytes_.data(), bytes_.size()));
    }

    // Copies the bytes, then lays the get area over the whole copy. bytes_ must keep its size
    // afterwards, because the get pointers and the spans from bytes() point into it.
    explicit MemoryBuffer(std::span<const std::byte> bytes)
        : bytes_(reinterpret_cast<const char*>(bytes.data()),
                 reinterpret_cast<const char*>(bytes.data()) + bytes.size()) {
        char* begin = bytes_.data();
        setg(begin, begin, begin + bytes_.size());
    }

protected:
    // Turns a relative seek into an absolute position and leaves the range check to seekpos. With
    // 100 bytes held, -10 from the end becomes position 90.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
        off_type base = 0;
        if (dir == std::ios_base::cur) base = gptr() - eback();
        else if (dir == std::ios_base::end) base = egptr() - eback();
        return seekpos(pos_type(base + off), which);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        const off_type p = pos;
        // The position just past the last byte is valid, so an empty read at the end works.
        // Anything beyond it fails and leaves the get area as it was.
        if (!(which & std::ios_base::in) || p < 0 || p > egptr() - eback()) return pos_type(off_type(-1));
        setg(eback(), eback() + p, egptr());
        return pos;
    }

private:
    std::vector<char> bytes_;
};

class MemoryStream : public std::istream {
public:
    // The base class is constructed before buffer_, so it starts without a buffer; rdbuf then
    // attaches the finished one and clears the badbit that the null buffer set.
    explicit MemoryStream(std::span<const std::byte> bytes) : std::istream(nullptr), buffer_(bytes) { rdbuf(&buffer_); }
    std::span<const std::byte> bytes() const { return buffer_.bytes(); }

private:
    MemoryBuffer buffer_;
};

// Marks a free slot in the key table of readCompressionDirectory. No record number reaches it: a
// directory's size is a 32-bit number and a record takes at least 16 bytes.
constexpr std::uint32_t kEmptySlot = 0xFFFFFFFF;
constexpr unsigned char kAppleDoubleMagic[4] = {0x00, 0x05, 0x16, 0x07};

} // namespace

void fail(std::string_view text) { throw std::runtime_error(fmt::format("DBPF: {}", text)); }

FileDescriptorBuffer::~FileDescriptorBuffer() { adopt(-1); }

// Passing -1 just closes the held descriptor, which is what the destructor relies on. The buffer
// is allocated with the first real descriptor and reused for later ones; emptying the get area
// keeps bytes of the old file from being served as the new one's.
void FileDescriptorBuffer::adopt(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    if (fd_ >= 0 && !buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
    if (buffer_) setg(buffer_.get(), buffer_.get(), buffer_.get());
}

namespace {

// read() until the count is met, the file ends or it fails; interrupted reads go on.
std::streamsize readSome(int fd, char* out, std::streamsize count) {
    std::streamsize done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, out + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    // A short count stands for the end of the file as well as for a read error; the callers treat
    // both as the end of the data.
    return done;
}

} // namespace

// Refills when the get area is used up and returns the next character without consuming it, as a
// streambuf must. At the end of the file the area is left empty, so a later call tries read()
// again.
FileDescriptorBuffer::int_type FileDescriptorBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (fd_ < 0) return traits_type::eof();
    const std::streamsize n = readSome(fd_, buffer_.get(), static_cast<std::streamsize>(kBufferSize));
    setg(buffer_.get(), buffer_.get(), buffer_.get() + n);
    return n > 0 ? traits_type::to_int_type(*gptr()) : traits_type::eof();
}

std::streamsize FileDescriptorBuffer::xsgetn(char_type* out, std::streamsize count) {
    // What the buffer holds first; a large rest goes straight into the caller's memory.
    const std::streamsize buffered = std::min<std::streamsize>(count, egptr() - gptr());
    if (buffered > 0) {
        std::memcpy(out, gptr(), static_cast<std::size_t>(buffered));
        gbump(static_cast<int>(buffered));
    }
    std::streamsize done = buffered;
    if (done < count && fd_ >= 0) {
        // With 100 bytes buffered, a request for 20000 leaves 19900, at least the 16384 of the
        // buffer, and is read directly. A request for 16400 leaves 16300 and goes through the
        // buffer, so the surplus serves later small reads.
        if (count - done >= static_cast<std::streamsize>(kBufferSize)) {
            done += readSome(fd_, out + done, count - done);
        } else {
            while (done < count && underflow() != traits_type::eof()) {
                const std::streamsize part = std::min<std::streamsize>(count - done, egptr() - gptr());
                std::memcpy(out + done, gptr(), static_cast<std::size_t>(part));
                gbump(static_cast<int>(part));
                done += part;
            }
        }
    }
    return done;
}

// Moves the descriptor and drops the buffered bytes, so the next read starts at the new position.
// If 16384 bytes were read from the start and 100 consumed, a seek of 0 from the current position
// becomes -16284 and yields 100, the position the caller sees.
FileDescriptorBuffer::pos_type FileDescriptorBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                             std::ios_base::openmode which) {
    if (fd_ < 0 || !(which & std::ios_base::in)) return pos_type(off_type(-1));
    int whence = SEEK_SET;
    if (dir == std::ios_base::cur) {
        // The file's position is past what the buffer still holds.
        off -= egptr() - gptr();
        whence = SEEK_CUR;
    } else if (dir == std::ios_base::end) {
        whence = SEEK_END;
    }
    const off_t at = ::lseek(fd_, static_cast<off_t>(off), whence);
    setg(buffer_.get(), buffer_.get(), buffer_.get());
    return at < 0 ? pos_type(off_type(-1)) : pos_type(off_type(at));
}

FileDescriptorBuffer::pos_type FileDescriptorBuffer::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

SharedFileStream::SharedFileStream() : std::istream(nullptr) { rdbuf(&buffer_); }

// There are no share modes to ask for here: every plain open already lets
// other openers read, write, rename and delete the file. A named pipe would
// block the open until a writer came, so the open does not wait; only a
// regular file is then kept.
std::unique_ptr<SharedFileStream> openSharedFile(const std::filesystem::path& path, std::string* reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto stream = std::make_unique<SharedFileStream>();
    // The stream owns the descriptor from here on, so the early returns below close it too.
    stream->file()->adopt(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) return nullptr;
    if (!S_ISREG(status.st_mode)) {
        if (reason) *reason = "not a regular file";
        return nullptr;
    }
    // Reads of a regular file never wait anyway; the flag goes for what else reads the file.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Taken from the open descriptor and not from the path, so it belongs to this very file even
    // if the name is given to another one meanwhile.
    stream->size = static_cast<std::uint64_t>(status.st_size);
    return stream;
}

namespace {

[[noreturn]] void failToOpen(const std::filesystem::path& path, const std::string& reason) {
    if (reason.empty()) fail(fmt::format("cannot open {}", path.string()));
    fail(fmt::format("cannot open {}: {}", path.string(), reason));
}

} // namespace

Package::Package(const std::filesystem::path& path) : path(path) {
    std::string reason;
    auto opened = openSharedFile(path, &reason);
    if (!opened) failToOpen(path, reason);
    fileSize = opened->size;
    stream = std::move(opened);
    readAll();
    closeFile();
}

Package::Package(std::span<const std::byte> bytes)
    : stream(std::make_unique<MemoryStream>(bytes)), fileSize(bytes.size()) {
    readAll();
}

Package::Package(std::filesystem::path path, std::uint64_t fileSize) : path(std::move(path)), fileSize(fileSize) {}

// An AppleDouble file has no DBPF index, so loading stops after the header with no entries and
// appleDouble set.
void Package::readAll() {
    readHeader();
    if (appleDouble) return;
    readIndex();
    readCompressionDirectory();
}

// A package in memory keeps its stream, since that stream holds the only copy of its bytes and
// there is no path to reopen.
void Package::closeFile() {
    if (!path.empty()) stream.reset();
}

std::vector<std::byte> Package::readAt(std::uint64_t offset, std::uint64_t length) {
    // Subtracting instead of adding keeps a huge length from wrapping around. In a file of 100
    // bytes, offset 90 with length 20 fails because 20 is more than the 10 left.
    if (offset > fileSize || length > fileSize - offset) fail("read lies outside the file");
    // fileSize is not refreshed on reopening. If the file has shrunk since, the range check may
    // still pass, and the short read is caught by the fail() test below.
    if (!stream) {
        std::string reason;
        stream = openSharedFile(path, &reason);
        if (!stream) failToOpen(path, reason);
    }
    std::vector<std::byte> out(static_cast<std::size_t>(length));
    // An earlier failed read leaves its error bits on the stream, and they would make this read
    // fail as well.
    stream->clear();
    stream->seekg(static_cast<std::streamoff>(offset));
    stream->read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(length));
    if (stream->fail()) fail(fmt::format("read failed at offset {}", offset));
    return out;
}

std::span<const std::byte> Package::bytesAt(std::uint64_t offset, std::uint64_t length,
                                            std::vector<std::byte>& scratch) {
    // A package in memory hands out views of its own copy: opening it then
    // copies nothing more.
    if (path.empty())
        if (const auto* memory = dynamic_cast<const MemoryStream*>(stream.get())) {
            // The same check as in readAt, needed here because subspan does not check its range.
            // The view stays valid as long as the stream lives; in the other case below it lives
            // as long as the caller's scratch.
            if (offset > fileSize || length > fileSize - offset) fail("read lies outside the file");
            return memory->bytes().subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
        }
    scratch = readAt(offset, length);
    return scratch;
}

std::vector<std::byte> Package::readStored(const IndexEntry& entry) { return readAt(entry.offset, entry.size); }

std::vector<std::byte> Package::read(const IndexEntry& entry) {
    std::vector<std::byte> stored = readStored(entry);
    // Being listed in the directory is not enough: bytes that qfs::isCompressed does not recognise
    // are returned as stored, without the size check below.
    if (!entry.compressed || !qfs::isCompressed(stored)) return stored;
    // Unpacking comes first: a damaged stream is reported as such, whatever
    // length it claims.
    std::vector<std::byte> unpacked = qfs::decompress(stored);
    if (unpacked.size() != entry.uncompressedSize) fail("decompressed size differs from the compression directory");
    return unpacked;
}

void Package::readHeader() {
    std::vector<std::byte> scratch;
    // Asks for no more than the file has, so a file shorter than 96 bytes still reaches the
    // AppleDouble test and the specific error after it instead of failing in the range check.
    const std::span<const std::byte> bytes = bytesAt(0, std::min<std::uint64_t>(fileSize, kHeaderSize), scratch);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), kAppleDoubleMagic, 4) == 0) {
        appleDouble = true;
        return;
    }
    if (bytes.size() < kHeaderSize) fail("file is smaller than the 96-byte header");
    if (std::memcmp(bytes.data(), "DBPF", 4) != 0) fail("missing 'DBPF' magic - not a package file");
    BinaryReader r = readerOf(bytes);
    r.skip(4);
    Header h;
    h.major = r.readU32();
    h.minor = r.readU32();
    // Passes over bytes 12 to 31, so the eight fields from indexMajor to indexMinor are read from
    // offsets 32 to 60.
    r.skip(20);
    h.indexMajor = r.readU32();
    h.indexCount = r.readU32();
    h.indexOffset = r.readU32();
    h.indexSize = r.readU32();
    h.holeCount = r.readU32();
    h.holeOffset = r.readU32();
    h.holeSize = r.readU32();
    h.indexMinor = r.readU32();
    if (h.major != 1)
        fail(fmt::format("unsupported DBPF version {} (this reader handles The Sims 2 packages, version 1)", h.major));
    if (h.indexMajor != 7) fail(fmt::format("unsupported index version {}", h.indexMajor));
    // With minor 0 the stored index minor is overridden, whatever it holds, so entries are read in
    // the 20-byte form.
    if (h.minor == 0) h.indexMinor = 1;
    else if (h.indexMinor == 0) fail("index minor version 0: the game refuses this package");
    // Stored after the checks, so a refused file leaves the member header as it was.
    header = h;
}

void Package::readIndex() {
    entries.clear();
    if (header.indexCount == 0) return;
    const bool wide = header.indexMinor == 2;
    std::vector<std::byte> scratch;
    const std::span<const std::byte> bytes = bytesAt(header.indexOffset, header.indexSize, scratch);
    // Multiplied in 64 bits, since 300000000 entries of 20 bytes already exceed 32 bits. Checking
    // before the resize also keeps a false count from causing a huge allocation. Bytes after the
    // last entry are ignored.
    if (bytes.size() < std::uint64_t(header.indexCount) * (wide ? 24 : 20))
        fail("index is smaller than its entry count says");
    BinaryReader r = readerOf(bytes);
    entries.resize(header.indexCount);
    for (IndexEntry& e : entries) {
        e.key = readKey(r, wide);
        e.offset = r.readU32();
        e.size = r.readU32();
        // Holds for stored resources; readCompressionDirectory replaces it for those the directory
        // lists.
        e.uncompressedSize = e.size;
    }
}

void Package::readCompressionDirectory() {
    const IndexEntry* directory = nullptr;
    for (const IndexEntry& e : entries)
        if (e.key.type == kCompressionDirectoryType) {
            directory = &e;
            break;
        }
    if (!directory) return;
    std::vector<std::byte> scratch;
    const std::vector<DirectoryRecord> records =
        readDirectoryRecords(bytesAt(directory->offset, directory->size, scratch), header.indexMinor == 2);
    if (records.empty()) return;
    // A flat open-addressing table: directories list thousands of keys, and
    // opening a package has to stay cheap.
    const std::size_t capacity = std::bit_ceil(records.size() * 2);
    std::vector<std::uint32_t> slots(capacity, kEmptySlot);
    // Returns the slot that holds the key or, if there is none, the free slot where it belongs.
    // Filling the table and looking up entries both depend on this one probe order.
    auto slotOf = [&](const ResourceKey& key) {
        std::uint64_t h = ResourceKeyHash{}(key);
        // The mask below keeps just the low bits, so the high bits of the hash are folded into
        // them first to spread similar keys.
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
        std::size_t slot = static_cast<std::size_t>(h) & (capacity - 1);
        while (slots[slot] != kEmptySlot && records[slots[slot]].key != key) slot = (slot + 1) & (capacity - 1);
        return slot;
    };
    // A key listed again overwrites the earlier size.
    for (std::size_t i = 0; i < records.size(); ++i) slots[slotOf(records[i].key)] = static_cast<std::uint32_t>(i);
    // Index entries that repeat a key are all marked, and a directory record without an entry has
    // no effect.
    for (IndexEntry& e : entries) {
        const std::uint32_t found = slots[slotOf(e.key)];
        if (found == kEmptySlot) continue;
        e.compressed = true;
        e.uncompressedSize = records[found].uncompressedSize;
    }
}

// The record count is rounded down, so the loop can't read past the end: 50 bytes in the 16-byte
// form give 3 records, and the last 2 bytes are left.
std::vector<DirectoryRecord> readDirectoryRecords(std::span<const std::byte> bytes, bool wide) {
    const std::size_t recordSize = wide ? 20 : 16;
    std::vector<DirectoryRecord> records(bytes.size() / recordSize);
    BinaryReader r = readerOf(bytes);
    for (DirectoryRecord& record : records) {
        record.key = readKey(r, wide);
        record.uncompressedSize = r.readU32();
    }
    return records;
}

// Uses the constructor that reads nothing, so readHeader opens the file through readAt. A missing
// file is reported earlier, by the exception that file_size throws.
Header readPackageHeader(const std::filesystem::path& path) {
    Package shell(path, std::filesystem::file_size(path));
    shell.readHeader();
    shell.closeFile();
    return shell.header;
}

} // namespace ts2::dbpf
