/*
 * Brings packages from an install into a save folder in two ways. importShippedLot reads one lot
 * into memory, cuts it at the length usedPackageLength finds and patches two header fields;
 * buildThumbnailsPackage picks the winning thumbnails of several packages and streams them into a
 * new one. Both check their size limits before they create any output, then write to a
 * TemporaryFile that takes the destination's name as the last step. Every failed check throws, and
 * unwinding removes the unfinished file.
 */
#include "content/package_copies.hpp"

#include "formats/binary_reader.hpp"
#include "formats/package.hpp"
#include "formats/package_writer.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace ts2::content {

namespace {

constexpr std::uint64_t kLargestShippedLot = 0x10000000;
constexpr std::size_t kMostThumbnails = 500'000;
constexpr std::size_t kMostThumbnailsPerPicture = 64;

[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

// The destination is written beside itself and moved into place once whole,
// so a failed copy never leaves a partial package under the real name.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& destination)
        : destination_(destination), path_(destination.string() + ".writing") {}
    // Runs during unwinding as well, so the removal reports through an error code and its failure
    // is ignored.
    ~TemporaryFile() {
        if (!done_) {
            std::error_code ec;
            std::filesystem::remove(path_, ec);
        }
    }
    const std::filesystem::path& path() const { return path_; }
    // done_ is set only by a successful rename; after a failed one the destructor still deletes
    // the temporary file.
    bool moveIntoPlace() {
        std::error_code ec;
        std::filesystem::rename(path_, destination_, ec);
        done_ = !ec;
        return done_;
    }

private:
    std::filesystem::path destination_;
    std::filesystem::path path_;
    bool done_ = false;
};

// Refers to a resource by package and entry position. Losers are flagged instead of erased,
// because the buckets hold indexes into the record list and erasing would shift them.
struct ThumbnailRecord {
    std::size_t package = 0;
    std::size_t entry = 0;
    dbpf::ResourceKey key;
    bool replaced = false;
};

} // namespace

std::uint64_t usedPackageLength(std::span<const std::byte> packageBytes) {
    dbpf::Package package(packageBytes);
    const std::uint64_t n = packageBytes.size();
    // Starting from the header size keeps the header even when the package has no entries.
    std::uint64_t used = dbpf::kHeaderSize;
    // Checks that a part lies inside the file and extends the used length to its end. The 64-bit
    // sum can't wrap for 32-bit fields: offset 200 with size 100 fails in a 250-byte file and
    // gives at least 300 in a longer one.
    auto counts = [&](std::uint64_t offset, std::uint64_t size) {
        if (offset + size > n) fail("a part of the package lies outside the file");
        used = std::max(used, offset + size);
    };
    for (const dbpf::IndexEntry& e : package.entries) counts(e.offset, e.size);
    const dbpf::Header& h = package.header;
    counts(h.indexOffset, h.indexSize);
    if (h.holeCount != 0) {
        counts(h.holeOffset, h.holeSize);
        // The table must hold 8 bytes for each hole, or the reads below would run into whatever
        // follows it.
        if (h.holeSize < std::uint64_t(h.holeCount) * 8) fail("the hole table is smaller than its count says");
        BinaryReader holes = readerOf(packageBytes.subspan(h.holeOffset, std::size_t(h.holeCount) * 8));
        for (std::uint32_t i = 0; i < h.holeCount; ++i) {
            // The offset is read in a statement of its own because the order in which function
            // arguments are evaluated is not fixed.
            const std::uint64_t offset = holes.readU32();
            counts(offset, holes.readU32());
        }
    }
    return used;
}

std::uint64_t importShippedLot(const std::filesystem::path& source, const std::filesystem::path& destination,
                               std::uint32_t productNumber, std::uint64_t bytesAllowed) {
    const std::uintmax_t size = std::filesystem::file_size(source);
    // Both limits are tested before the buffer is allocated, so an oversized file costs no memory.
    if (size > kLargestShippedLot) fail("the lot is larger than any shipped lot");
    if (size > bytesAllowed) fail("the install's shipped content is larger than any real install");

    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    {
        std::ifstream in(source, std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!in || static_cast<std::uintmax_t>(in.gcount()) != size) fail("can't read the lot");
    }
    // Trimming comes first; the header always survives it, so both fields patched below are still
    // there.
    bytes.resize(static_cast<std::size_t>(usedPackageLength(bytes)));
    dbpf::package_detail::setU32(bytes, 8, 2);
    // For product 3 this stores 0x10004.
    dbpf::package_detail::setU32(bytes, 64, productNumber + 0x10001);

    TemporaryFile temporary(destination);
    {
        std::ofstream out(temporary.path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushing before the test brings out write errors that the stream's buffer would
        // otherwise hide until it closes. The block then closes the file ahead of the rename.
        out.flush();
        if (!out) fail("can't write the lot");
    }
    if (!temporary.moveIntoPlace()) fail("can't write the lot");
    return bytes.size();
}

std::uint64_t buildThumbnailsPackage(const std::vector<std::filesystem::path>& sources,
                                     const std::filesystem::path& destination, std::uint64_t bytesAllowed) {
    std::vector<dbpf::Package> packages;
    packages.reserve(sources.size());
    // All sources are opened up front, so one that can't be opened ends the call before any output
    // exists.
    for (const auto& path : sources) packages.emplace_back(path);

    std::vector<ThumbnailRecord> records;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> buckets;
    for (std::size_t p = 0; p < packages.size(); ++p) {
        const auto& entries = packages[p].entries;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            // A compression directory describes the package it came from. The writer is told about
            // compression resource by resource instead.
            if (entries[e].key.type == dbpf::kCompressionDirectoryType) continue;
            dbpf::ResourceKey key = entries[e].key;
            key.group = 0xFFFFFFFF;
            // Type in the upper and instance in the lower 32 bits: type 1 with instance 2 gives
            // 0x100000002.
            auto& bucket = buckets[(std::uint64_t(key.type) << 32) | key.instance];
            // A high instance of 0 stands for every picture of the pair.
            std::erase_if(bucket, [&](std::size_t earlier) {
                ThumbnailRecord& r = records[earlier];
                // Earlier pictures with high instances 7 and 9 both give way to a later 0, and a
                // later 7 then replaces that 0. A bucket therefore holds either a single 0 or
                // distinct nonzero values.
                if (r.key.instanceHigh == key.instanceHigh || r.key.instanceHigh == 0 || key.instanceHigh == 0) {
                    r.replaced = true;
                    return true;
                }
                return false;
            });
            // The bucket counts only surviving pictures, but the record list also counts replaced
            // ones. The bucket limit also bounds the scan above.
            if (records.size() >= kMostThumbnails || bucket.size() >= kMostThumbnailsPerPicture)
                fail("more thumbnails than any install ships");
            bucket.push_back(records.size());
            records.push_back({p, e, key, false});
        }
    }

    std::uint64_t total = 0;
    // Adds up stored sizes of the winners only; the header and index of the new package are not
    // included.
    for (const ThumbnailRecord& r : records)
        if (!r.replaced) total += packages[r.package].entries[r.entry].size;
    if (total > bytesAllowed) fail("the thumbnails are larger than any install ships");

    // Declared before the stream so that on an exception the stream closes first and the file can
    // then be removed.
    TemporaryFile temporary(destination);
    std::ofstream out(temporary.path(), std::ios::binary | std::ios::trunc);
    if (!out) fail("can't create the package");
    dbpf::PackageWriter writer(out);
    for (const ThumbnailRecord& r : records) {
        if (r.replaced) continue;
        dbpf::Package& package = packages[r.package];
        const dbpf::IndexEntry& entry = package.entries[r.entry];
        // The data is copied as stored, without unpacking, so the compressed flag and the
        // uncompressed size have to go with it.
        writer.add(r.key, package.readStored(entry), entry.compressed, entry.uncompressedSize);
    }
    writer.finish(0x10000);
    out.close();
    // Matters when the destination is also one of the sources, since Windows refuses to replace a
    // file that is still open.
    for (dbpf::Package& package : packages) package.closeFile();
    // Tested after the close, which writes out the last buffered bytes and can itself fail.
    if (out.fail()) fail("writing the package failed");
    if (!temporary.moveIntoPlace()) fail("writing the package failed");
    return std::filesystem::file_size(destination);
}

} // namespace ts2::content
