/*
 * Stores a lot's finished DXT5 pictures in one binary file and loads them back. The file holds a
 * header of magic, version, lot stamp and picture count, then for each picture its name, sizes,
 * format and top block level. Reader and writer must agree on field order and widths, so a change
 * to either needs the other changed and kImposterCacheVersion raised. The caller takes a stamp of
 * the lot package with fileStamp and passes it to both directions; a reader that meets another
 * stamp returns nothing, as it does for damaged content. Writing goes through a temporary file
 * that is renamed at the end.
 */
#include "scene/imposter_cache.hpp"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

namespace ts2::scene {

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'I', 'M', 'P', 'S', 'T'};
constexpr std::uint32_t kFormatDxt5 = 8;
constexpr std::uint32_t kMaxSide = 2048;
constexpr std::size_t kMaxName = 64;

// Counts 4 x 4 blocks of 16 bytes, with partial blocks rounded up: 5 x 4 pixels need 2 x 1 blocks,
// 32 bytes.
std::uint64_t dxt5Size(std::uint64_t width, std::uint64_t height) {
    return ((width + 3) / 4) * ((height + 3) / 4) * 16;
}

// Gives each write in this process its own temporary name, so two threads storing the same lot do
// not write into one file.
std::atomic<std::uint64_t> temporaryCounter{0};

// Reads little-endian numbers from an open file, remembering the bytes that are left.
class CacheReader {
public:
    CacheReader(std::FILE* file, std::uint64_t size) : file_(file), left_(size) {}
    // Refuses a count beyond the remaining bytes before touching the file; a short read fails too.
    // After a failure the caller has to give up, since the file position may have moved while
    // left_ has not.
    bool bytes(void* out, std::uint64_t count) {
        if (count > left_) return false;
        if (count > 0 && std::fread(out, 1, static_cast<std::size_t>(count), file_) != count) return false;
        left_ -= count;
        return true;
    }
    template <class T>
    bool number(T& out) {
        // The value is built by shifts, so the result does not depend on the byte order of the
        // machine. The width on disk is sizeof(T), which makes the type of the caller's variable
        // part of the format.
        unsigned char b[sizeof(T)];
        if (!bytes(b, sizeof(T))) return false;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
        out = static_cast<T>(v);
        return true;
    }
    std::uint64_t left() const { return left_; }

private:
    std::FILE* file_;
    std::uint64_t left_;
};

// Counterpart of CacheReader::number: the low byte goes first, so a 32-bit 6 becomes 06 00 00 00.
template <class T>
void put(std::string& out, T value) {
    const auto v = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

} // namespace

std::filesystem::path imposterCachePath(const std::filesystem::path& cacheFolder,
                                        const std::filesystem::path& lotPackage) {
    std::filesystem::path name = lotPackage.stem();
    name += ".orvimposter";
    return cacheFolder / name;
}

std::optional<FileStamp> fileStamp(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    // Moves the Unix epoch to 1601 and counts in 100 ns ticks: second 0 becomes
    // 116444736000000000. Digits below 100 ns are cut off.
    stamp.lastWriteTime = (static_cast<std::int64_t>(st.st_mtim.tv_sec) + 11644473600LL) * 10000000LL +
                          static_cast<std::int64_t>(st.st_mtim.tv_nsec) / 100;
    return stamp;
}

// An empty optional means the cache cannot be used; a valid file with a count of 0 gives an empty
// map instead.
std::optional<ImposterPictures> readImposterCache(const std::filesystem::path& path, const FileStamp& stamp) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    // Closes the file on each of the early returns below.
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    CacheReader in(file, size);

    char magic[8];
    std::uint32_t version = 0, count = 0;
    std::uint64_t lotSize = 0;
    std::int64_t lotTime = 0;
    if (!in.bytes(magic, 8) || std::memcmp(magic, kMagic, 8) != 0) return std::nullopt;
    if (!in.number(version) || version != kImposterCacheVersion) return std::nullopt;
    if (!in.number(lotSize) || !in.number(lotTime) || lotSize != stamp.size || lotTime != stamp.lastWriteTime)
        return std::nullopt;
    if (!in.number(count) || count > kMaxImposterPictures) return std::nullopt;

    ImposterPictures pictures;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t nameLength = 0;
        if (!in.number(nameLength) || nameLength < 1 || nameLength > kMaxName) return std::nullopt;
        std::string name(nameLength, '\0');
        if (!in.bytes(name.data(), nameLength)) return std::nullopt;
        std::uint32_t width = 0, height = 0, format = 0, dataSize = 0;
        if (!in.number(width) || !in.number(height) || !in.number(format) || !in.number(dataSize)) return std::nullopt;
        // The sizes are checked before the buffer is allocated, so a damaged entry cannot ask for
        // more than 2048 x 2048 pixels, 4 MiB of blocks, or for more than the file still holds.
        if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide || format != kFormatDxt5 ||
            dataSize != dxt5Size(width, height) || dataSize > in.left())
            return std::nullopt;
        Image image;
        image.width = width;
        image.height = height;
        image.compressedFormat = static_cast<std::int32_t>(kFormatDxt5);
        image.compressedLevels.emplace_back(dataSize);
        if (!in.bytes(image.compressedLevels[0].data(), dataSize)) return std::nullopt;
        pictures.insert_or_assign(std::move(name), std::move(image));
    }
    return pictures;
}

bool writeImposterCache(const std::filesystem::path& path, const FileStamp& stamp, const ImposterPictures& pictures) {
    // Applies the limits the reader enforces before anything reaches the disk. One unsuitable
    // picture rejects the whole set.
    if (pictures.size() > kMaxImposterPictures) return false;
    for (const auto& [name, image] : pictures) {
        if (name.empty() || name.size() > kMaxName) return false;
        if (image.compressedFormat != static_cast<std::int32_t>(kFormatDxt5)) return false;
        if (image.width < 1 || image.width > kMaxSide || image.height < 1 || image.height > kMaxSide) return false;
        if (image.compressedLevels.empty() || image.compressedLevels[0].size() != dxt5Size(image.width, image.height))
            return false;
    }
    std::error_code ec;
    // An error here is not examined, because a missing folder makes the open below fail.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);

    // The temporary file lies beside the target, which keeps the rename within one folder.
    std::filesystem::path temporary = path;
    temporary += "." + std::to_string(temporaryCounter.fetch_add(1)) + ".writing";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;

    std::string header(kMagic, 8);
    put(header, kImposterCacheVersion);
    put(header, stamp.size);
    put(header, stamp.lastWriteTime);
    put(header, static_cast<std::uint32_t>(pictures.size()));
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    for (const auto& [name, image] : pictures) {
        std::string entry;
        put(entry, static_cast<std::uint8_t>(name.size()));
        entry += name;
        put(entry, image.width);
        put(entry, image.height);
        put(entry, kFormatDxt5);
        const auto& level = image.compressedLevels[0];
        put(entry, static_cast<std::uint32_t>(level.size()));
        out.write(entry.data(), static_cast<std::streamsize>(entry.size()));
        out.write(reinterpret_cast<const char*>(level.data()), static_cast<std::streamsize>(level.size()));
    }
    // Flushing first brings out write errors while the stream state can still be tested; closing
    // can fail as well, so both are checked before the rename.
    out.flush();
    const bool good = static_cast<bool>(out);
    out.close();
    if (!good || out.fail()) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    // Readers see either the old file or the complete new one, because the target name changes
    // hands only after all data is written.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

} // namespace ts2::scene
