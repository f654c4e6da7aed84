/*
 * Adds resources to an existing package, replacing old entries with the same keys. appendToPackage
 * reads and checks the old lists under an exclusive lock, gathers the outcome in a Plan and then
 * goes one of two ways. Either the new data, index and hole table are written behind the old end
 * of the file and the header is pointed at them last, or rewriteCompactly builds a fresh file and
 * renames it over the old one. Both ways leave the old header and index untouched until that last
 * step, so a failure before it leaves the old contents reachable. Problems are thrown as
 * std::runtime_error through Refusal.
 */
#include "formats/package_append.hpp"

#include "formats/binary_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ts2::dbpf {

using namespace package_detail;

namespace {

// The most bytes accepted for an index, hole list or compression directory, 64 MiB. It bounds what
// a damaged count can make the code allocate: 3355443 entries of 20 bytes still pass.
constexpr std::uint64_t kListLimit = 0x4000000;
// Offsets and sizes are stored as 32-bit numbers, so the file may not end beyond this.
constexpr std::uint64_t kLargestPackage = 0xFFFFFFFF;

// Offset and size are 64 bits wide here although the file stores 32, so that their sum can't wrap:
// 0xFFFFFFF0 + 0x20 would come out as 0x10 in 32 bits and pass the check against the file size.
struct Entry {
    ResourceKey key;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct Hole {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Called like a function to throw, with the package's file name in the message. It does not
// return, so the code after a failed check can rely on the condition.
class Refusal {
public:
    explicit Refusal(const std::filesystem::path& path) : name_(path.filename().string()) {}
    [[noreturn]] void operator()(std::string_view reason) const {
        throw std::runtime_error(fmt::format("package {} can't be added to: {}", name_, reason));
    }

private:
    std::string name_;
};

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // Swaps instead of closing: the descriptor held before moves to `other` and is closed when
    // that object is destroyed.
    FileHandle& operator=(FileHandle&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

// Reads at a given offset without moving the descriptor's own position. Reaching the end of the
// file before `out` is full counts as failure, so a caller never works with a half-filled buffer.
bool readFully(int fd, std::uint64_t offset, std::span<std::byte> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The counterpart of readFully. On failure a part of the bytes may already be in the file, so the
// caller has to undo or discard them.
bool writeFully(int fd, std::uint64_t offset, std::span<const std::byte> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Opens the package and takes an exclusive advisory lock on it for the whole
// append, so that two appenders never interleave. When the lock is won on a
// file that another appender has meanwhile replaced by a compacted copy, the
// new file is opened instead.
FileHandle openLocked(const std::filesystem::path& path) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        FileHandle file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        if (file.get() < 0) return {};
        // Does not wait: a lock held by another appender makes the call fail at once, and the
        // caller refuses the package.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return {};
        struct stat opened {
        }, named{};
        if (::fstat(file.get(), &opened) != 0) return {};
        // The lock belongs to the opened file and not to its name, so device and inode are
        // compared with what the path names now. On a mismatch the handle's destructor closes the
        // file, which gives up the lock, and the next attempt opens the new one.
        if (::stat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            return file;
    }
    return {};
}

// The appended bytes and where they go, with the size limit of the format.
struct Tail {
    std::uint64_t base = 0;
    std::vector<std::byte> bytes;
    const Refusal* refuse = nullptr;

    std::uint64_t end() const { return base + bytes.size(); }
    // Returns the offset where the next block will start and adds nothing itself; put does that.
    // With base 1000 and 50 bytes gathered, the next block starts at 1050.
    std::uint64_t reserve(std::uint64_t size) {
        if (end() + size > kLargestPackage) (*refuse)("it would grow past 4 GB");
        return end();
    }
    std::uint64_t put(std::span<const std::byte> b) {
        const std::uint64_t at = reserve(b.size());
        bytes.insert(bytes.end(), b.begin(), b.end());
        return at;
    }
};

// The casts to 32 bits lose nothing as long as the offsets come from blocks already checked
// against the size limit or read from the old index.
std::vector<std::byte> indexBytes(const std::vector<Entry>& entries, bool wide) {
    std::vector<std::byte> out;
    out.reserve(entries.size() * (wide ? 24 : 20));
    for (const Entry& e : entries) appendEntry(out, e.key, wide, e.offset, e.size);
    return out;
}

std::vector<std::byte> holeBytes(const std::vector<Hole>& holes) {
    std::vector<std::byte> out;
    out.reserve(holes.size() * 8);
    for (const Hole& h : holes) {
        appendU32(out, static_cast<std::uint32_t>(h.offset));
        appendU32(out, static_cast<std::uint32_t>(h.size));
    }
    return out;
}

// What the append will make of the package, before anything is written.
struct Plan {
    // A copy of the whole old header. The rewrite patches the index and hole fields in it, so the
    // other fields carry over unchanged.
    std::array<std::byte, kHeaderSize> header{};
    bool wide = false;
    std::vector<Entry> kept;                            // old entries that stay, in index order
    std::vector<Hole> holes;                            // in the order they arose
    std::optional<std::vector<std::byte>> newDirectory; // set when the directory changed and has records
    ResourceKey directoryKey = kDirectoryKey;
};

// Writes the package anew without unused stretches: kept data in the order it
// lay, new data, directory, index; no hole table. The file is built beside the
// package and moved over it only when complete.
void rewriteCompactly(const std::filesystem::path& path, int oldFile, mode_t mode, const Plan& plan,
                      std::span<const PackageImage::Resource> resources, const Refusal& refuse) {
    // Lies in the same directory as the package, so the rename can replace the package in one
    // step.
    const std::filesystem::path temporary = path.string() + ".new";
    struct Cleanup {
        const std::filesystem::path& file;
        bool armed = true;
        // Removes the unfinished file when a refusal is thrown on the way.
        ~Cleanup() {
            if (armed) ::unlink(file.c_str());
        }
    } cleanup{temporary};
    FileHandle out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode & 07777));
    if (out.get() < 0) refuse("its new resources can't be written");

    // Leaves room for the header, which is written last, when the place of the index is known.
    std::uint64_t position = kHeaderSize;
    auto reserve = [&](std::uint64_t size) {
        if (position + size > kLargestPackage) refuse("it would grow past 4 GB");
    };
    auto write = [&](std::span<const std::byte> bytes) {
        reserve(bytes.size());
        if (!writeFully(out.get(), position, bytes)) refuse("its new resources can't be written");
        const std::uint64_t at = position;
        position += bytes.size();
        return at;
    };

    // Kept data in file order; entries that name the very same bytes share one copy.
    const std::vector<std::size_t> order = inFileOrder(plan.kept);
    std::vector<Entry> index = plan.kept;
    std::vector<std::byte> buffer;
    const Entry* previous = nullptr;
    // `index` runs parallel to plan.kept: data is copied in file order while the entries keep
    // their index order. If two entries both name 40 bytes at offset 500 and the first is copied
    // to 96, the second also gets 96 and nothing is copied again.
    for (std::size_t i : order) {
        const Entry& old = plan.kept[i];
        if (previous && previous->offset == old.offset && previous->size == old.size) {
            index[i].offset = index[static_cast<std::size_t>(previous - plan.kept.data())].offset;
            continue;
        }
        // Checks the whole size before copying, so an oversized package is refused before a long
        // copy begins.
        reserve(old.size);
        index[i].offset = position;
        for (std::uint64_t done = 0; done < old.size;) {
            // Copies at most 1 MiB at a time so that a large resource need not fit in memory: 2.5
            // MiB takes three rounds. An empty resource takes none and still gets an offset.
            const std::uint64_t chunk = std::min<std::uint64_t>(old.size - done, 1 << 20);
            buffer.resize(static_cast<std::size_t>(chunk));
            if (!readFully(oldFile, old.offset + done, buffer)) refuse("it can't be read");
            write(buffer);
            done += chunk;
        }
        previous = &old;
    }
    // write returns the offset at which the block starts, which becomes the offset of the new
    // entry.
    for (const PackageImage::Resource& r : resources) index.push_back({r.key, write(r.bytes), r.bytes.size()});
    if (plan.newDirectory) index.push_back({plan.directoryKey, write(*plan.newDirectory), plan.newDirectory->size()});

    const std::vector<std::byte> indexData = indexBytes(index, plan.wide);
    const std::uint64_t indexOffset = write(indexData);
    std::array<std::byte, kHeaderSize> header = plan.header;
    setU32(header, 36, static_cast<std::uint32_t>(index.size()));
    setU32(header, 40, static_cast<std::uint32_t>(indexOffset));
    setU32(header, 44, static_cast<std::uint32_t>(indexData.size()));
    // The copy has no unused stretches, so hole count, offset and size all become 0.
    setU32(header, 48, 0);
    setU32(header, 52, 0);
    setU32(header, 56, 0);
    // The data has to reach the disk before the rename; otherwise a crash could leave the
    // package's name on an incomplete file.
    if (!writeFully(out.get(), 0, header) || ::fsync(out.get()) != 0) refuse("its new resources can't be written");
    if (::rename(temporary.c_str(), path.c_str()) != 0) refuse("its new resources can't be written");
    // The temporary name no longer exists after the rename, so there is nothing left to remove.
    cleanup.armed = false;
}

} // namespace

void appendToPackage(const std::filesystem::path& path, std::span<const PackageImage::Resource> resources) {
    if (resources.empty()) return;
    const Refusal refuse(path);

    std::error_code sizeError;
    const std::uintmax_t namedSize = std::filesystem::file_size(path, sizeError);
    if (sizeError || namedSize < kHeaderSize) refuse("it is missing or shorter than a header");

    std::unordered_set<ResourceKey, ResourceKeyHash> newKeys;
    // A repeated key would end up in the index twice, because the replacing step further down
    // looks at the old entries and not at those added in this call.
    for (const auto& r : resources)
        if (!newKeys.insert(r.key).second) refuse("a resource is added twice");

    const FileHandle file = openLocked(path);
    if (file.get() < 0) refuse("it can't be opened for writing");
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) refuse("it can't be read");
    // Taken again under the lock: another appender may have changed it meanwhile.
    const std::uint64_t S = static_cast<std::uint64_t>(info.st_size);
    if (S < kHeaderSize) refuse("it is missing or shorter than a header");

    // Offsets and sizes passed here come from the file, so they are checked against S or
    // kListLimit first; a read past the end is refused by readFully.
    auto readAt = [&](std::uint64_t offset, std::uint64_t size) {
        std::vector<std::byte> out(static_cast<std::size_t>(size));
        if (!readFully(file.get(), offset, out)) refuse("it can't be read");
        return out;
    };

    Plan plan;
    {
        const std::vector<std::byte> h = readAt(0, kHeaderSize);
        std::copy(h.begin(), h.end(), plan.header.begin());
    }
    BinaryReader header = readerOf(plan.header);
    const bool isDbpf = std::memcmp(plan.header.data(), "DBPF", 4) == 0;
    // The position is set by hand: the major version lies at offset 4, and the eight index and
    // hole fields start at 32.
    header.position = 4;
    if (!isDbpf || header.readU32() != 1) refuse("it is not a version 1 package");
    header.position = 32;
    const std::uint32_t indexMajor = header.readU32();
    const std::uint32_t entryCount = header.readU32();
    const std::uint32_t indexOffset = header.readU32();
    const std::uint32_t indexSize = header.readU32();
    const std::uint32_t holeCount = header.readU32();
    const std::uint32_t holeOffset = header.readU32();
    const std::uint32_t holeSize = header.readU32();
    const std::uint32_t indexMinor = header.readU32();
    // Stricter than Package::readHeader, which takes a header minor of 0 as index minor 1. Here
    // the stored field itself must be 1 or 2.
    if (indexMajor != 7 || (indexMinor != 1 && indexMinor != 2)) refuse("its index is not version 7.1 or 7.2");
    plan.wide = indexMinor == 2;

    const std::uint64_t entrySize = plan.wide ? 24 : 20;
    const std::uint64_t B = entrySize * entryCount;
    const std::uint64_t holeBytesOld = std::uint64_t(holeCount) * 8;
    // The sums are made in 64 bits and can't wrap. In a file of 1000 bytes, 6 entries of 20 bytes
    // at offset 900 would end at 1020 and are refused.
    if (B > kListLimit || holeBytesOld > kListLimit || indexOffset + B > S ||
        (holeCount != 0 && holeOffset + holeBytesOld > S))
        refuse("its index or hole list is broken");
    // Entries of 20 bytes have no place for the high instance, so such a key would lose it and
    // could fall together with another.
    if (!plan.wide)
        for (const auto& r : resources)
            if (r.key.instanceHigh != 0) refuse("its index has no instance-high fields");

    std::vector<Entry> entries(entryCount);
    {
        const std::vector<std::byte> indexData = readAt(indexOffset, B);
        BinaryReader r = readerOf(indexData);
        for (Entry& e : entries) {
            e.key = readKey(r, plan.wide);
            e.offset = r.readU32();
            e.size = r.readU32();
            if (e.offset + e.size > S) refuse("a resource lies outside the file");
        }
    }
    if (holeCount != 0) {
        const std::vector<std::byte> holeData = readAt(holeOffset, holeBytesOld);
        BinaryReader r = readerOf(holeData);
        plan.holes.resize(holeCount);
        for (Hole& h : plan.holes) {
            h.offset = r.readU32();
            h.size = r.readU32();
        }
    }

    std::optional<Entry> oldDirectory;
    std::vector<DirectoryRecord> directory;
    // Takes the first entry of this type, the same one Package::readCompressionDirectory uses.
    for (const Entry& e : entries)
        if (e.key.type == kCompressionDirectoryType) {
            oldDirectory = e;
            break;
        }
    if (oldDirectory) {
        if (oldDirectory->size > kListLimit) refuse("its compression directory is broken");
        directory = readDirectoryRecords(readAt(oldDirectory->offset, oldDirectory->size), plan.wide);
        // A rewritten directory keeps the key of the old one; the default key is for packages that
        // had none.
        plan.directoryKey = oldDirectory->key;
    }

    bool directoryChanged = false;
    for (const auto& r : resources) {
        if (r.key.type == kCompressionDirectoryType) refuse("the compression directory can't be added as a resource");
        // An old record for the key has to go even when the new bytes are not compressed, or a
        // reader would take them for packed data of the old size.
        const auto listed = std::remove_if(directory.begin(), directory.end(),
                                           [&](const DirectoryRecord& d) { return d.key == r.key; });
        if (listed != directory.end()) {
            directory.erase(listed, directory.end());
            directoryChanged = true;
        }
        if (r.compressed) {
            directory.push_back({r.key, r.uncompressedSize});
            directoryChanged = true;
        }
        // Moves the entries with this key to the end and keeps the order of the others. They all
        // become holes, also when the old index lists the key more than once.
        const auto replaced =
            std::stable_partition(entries.begin(), entries.end(), [&](const Entry& e) { return e.key != r.key; });
        for (auto it = replaced; it != entries.end(); ++it) plan.holes.push_back({it->offset, it->size});
        entries.erase(replaced, entries.end());
    }
    // An unchanged directory stays where it is as a kept entry. A changed one is written anew and
    // its old bytes become a hole; if no records remain, the package gets no directory at all.
    if (directoryChanged) {
        if (oldDirectory) {
            plan.holes.push_back({oldDirectory->offset, oldDirectory->size});
            std::erase_if(entries, [](const Entry& e) { return e.key.type == kCompressionDirectoryType; });
        }
        if (!directory.empty()) {
            std::vector<std::byte> bytes;
            for (const DirectoryRecord& d : directory) {
                appendKey(bytes, d.key, plan.wide);
                appendU32(bytes, d.uncompressedSize);
            }
            plan.newDirectory = std::move(bytes);
        }
    }
    // Both ways write a new index, so the old index is unused space from now on, and so is the old
    // hole table. Adding them before the weighing below makes them count.
    plan.holes.push_back({indexOffset, indexSize});
    if (holeCount != 0) plan.holes.push_back({holeOffset, holeSize});
    std::erase_if(plan.holes, [](const Hole& h) { return h.size == 0; });
    plan.kept = std::move(entries);

    // Holes are never reused, so a package appended to again and again would
    // only grow. Once they weigh more than what is still in use, the package
    // is written anew without them.
    std::uint64_t live = 0, unused = 0;
    std::uint64_t liveEntries = plan.kept.size() + resources.size() + (plan.newDirectory ? 1 : 0);
    for (const Entry& e : plan.kept) live += e.size;
    for (const auto& r : resources) live += r.bytes.size();
    if (plan.newDirectory) live += plan.newDirectory->size();
    // The index counts as used space. If a package whose one resource has 100 bytes gets a 50-byte
    // replacement in the 20-byte form, 50 + 20 = 70 bytes are live and 100 + 20 = 120 unused, so
    // it is rewritten. Equal weights still append.
    live += liveEntries * entrySize;
    for (const Hole& h : plan.holes) unused += h.size;
    if (unused > live) {
        rewriteCompactly(path, file.get(), info.st_mode, plan, resources, refuse);
        return;
    }

    // The new blocks are gathered in memory first, so the size limit is checked before the file is
    // touched. With S = 1000, a 50-byte resource goes to 1000 and the index to 1050; two entries
    // of 20 bytes then put the hole table at 1090.
    Tail tail{S, {}, &refuse};
    std::vector<Entry> index = std::move(plan.kept);
    for (const auto& r : resources) index.push_back({r.key, tail.put(r.bytes), r.bytes.size()});
    if (plan.newDirectory)
        index.push_back({plan.directoryKey, tail.put(*plan.newDirectory), plan.newDirectory->size()});
    const std::vector<std::byte> indexData = indexBytes(index, plan.wide);
    const std::uint64_t newIndexOffset = tail.put(indexData);
    const std::vector<std::byte> holeData = holeBytes(plan.holes);
    const std::uint64_t newHoleOffset = tail.put(holeData);

    // The new bytes must be on disk before the header names them. Until then the old header still
    // points at the old index, so cutting the file back to S restores it.
    if (!writeFully(file.get(), S, tail.bytes) || ::fdatasync(file.get()) != 0) {
        [[maybe_unused]] const int ignored = ::ftruncate(file.get(), static_cast<off_t>(S));
        refuse("its new resources can't be written");
    }
    // These six fields lie side by side at offsets 36 to 59, so one write moves the package over
    // to its new lists. The order must match the header: index count, offset and size, then hole
    // count, offset and size.
    std::vector<std::byte> fields;
    appendU32(fields, static_cast<std::uint32_t>(index.size()));
    appendU32(fields, static_cast<std::uint32_t>(newIndexOffset));
    appendU32(fields, static_cast<std::uint32_t>(indexData.size()));
    appendU32(fields, static_cast<std::uint32_t>(plan.holes.size()));
    // Without holes the table is empty, so its offset is stored as 0 instead of pointing at the
    // end of the file.
    appendU32(fields, plan.holes.empty() ? 0u : static_cast<std::uint32_t>(newHoleOffset));
    appendU32(fields, static_cast<std::uint32_t>(holeData.size()));
    if (!writeFully(file.get(), 36, fields)) refuse("its header can't be written");
}

} // namespace ts2::dbpf
