/*
 * Converts the scan's package records to and from one flat byte format and moves those bytes to
 * and from disk. The bytes start with a magic, a version and a record count, and each record ends
 * with its index entries. Nothing in them names a field, so writer and reader must keep the same
 * order and widths, and a changed layout needs a new version number. Loading gives the full list
 * or an empty one. Saving builds all bytes first, writes them beside the target and then moves
 * them into place.
 */
#include "content/downloads_index.hpp"

#include "diagnostics/log.hpp"
#include "formats/binary_reader.hpp"
#include "formats/byte_append.hpp"
#include "platform/name_key.hpp"
#include "platform/utf8_path.hpp"

#include <fmt/format.h>

#include <fstream>
#include <string>
#include <system_error>

namespace ts2::content {

namespace {

constexpr char kMagic[4] = {'O', 'D', 'L', 'I'};
// Path length 4, file size 8, write time 8, usable flag 4 and entry count 4 make 28; the path's
// own bytes come on top.
constexpr std::uint64_t kRecordFixedBytes = 28;
// Eight 32-bit fields per entry; a field added to the entry loops must be counted here too, or the
// length checks no longer hold.
constexpr std::uint64_t kEntryBytes = 32;

std::filesystem::path pathOfUtf8Bytes(const std::string& text) {
    if (!paths::isUtf8(text))
        throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), "a saved path is not UTF-8");
    // Going through u8string makes the path take the bytes as UTF-8 and not in the platform's
    // narrow encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

} // namespace

std::vector<std::byte> writeDownloadsIndex(std::span<const ScannedPackage> packages) {
    std::vector<std::byte> out;
    for (char c : kMagic) out.push_back(std::byte(c));
    appendU32(out, kDownloadsIndexVersion);
    appendU32(out, static_cast<std::uint32_t>(packages.size()));
    for (const ScannedPackage& p : packages) {
        const std::string path = utf8FromPath(p.path);
        appendU32(out, static_cast<std::uint32_t>(path.size()));
        for (char c : path) out.push_back(std::byte(static_cast<unsigned char>(c)));
        // Low half first: a size of 0x100000002 is stored as 2, then 1.
        appendU32(out, static_cast<std::uint32_t>(p.fileSize));
        appendU32(out, static_cast<std::uint32_t>(p.fileSize >> 32));
        const auto time = static_cast<std::uint64_t>(p.writeTime);
        appendU32(out, static_cast<std::uint32_t>(time));
        appendU32(out, static_cast<std::uint32_t>(time >> 32));
        appendU32(out, p.usable ? 1 : 0);
        appendU32(out, static_cast<std::uint32_t>(p.entries.size()));
        for (const dbpf::IndexEntry& e : p.entries) {
            appendU32(out, e.key.type);
            appendU32(out, e.key.group);
            appendU32(out, e.key.instance);
            appendU32(out, e.key.instanceHigh);
            appendU32(out, e.offset);
            appendU32(out, e.size);
            appendU32(out, e.compressed ? 1 : 0);
            appendU32(out, e.uncompressedSize);
        }
    }
    return out;
}

std::vector<ScannedPackage> readDownloadsIndex(std::span<const std::byte> bytes) {
    // Every length is checked against the bytes left before it is read, so
    // the reader below never runs out; a short index is simply not used.
    BinaryReader r = readerOf(bytes);
    if (r.remaining() < 12) return {};
    if (r.readBytes(4) != std::string_view(kMagic, 4)) return {};
    if (r.readU32() != kDownloadsIndexVersion) return {};
    const std::uint32_t count = r.readU32();
    // Bounds the count before memory is set aside for it: with 280 bytes left, a count above 10 is
    // turned down.
    if (count > r.remaining() / kRecordFixedBytes) return {};
    std::vector<ScannedPackage> packages(count);
    for (ScannedPackage& p : packages) {
        if (r.remaining() < 4) return {};
        const std::uint32_t pathBytes = r.readU32();
        if (pathBytes > kMaxIndexPathBytes || pathBytes > r.remaining()) return {};
        p.path = pathOfUtf8Bytes(r.readBytes(pathBytes));
        // These 24 bytes are the fixed part without the path length, which has been read already.
        if (r.remaining() < 24) return {};
        p.fileSize = r.readU32();
        p.fileSize |= std::uint64_t(r.readU32()) << 32;
        std::uint64_t time = r.readU32();
        time |= std::uint64_t(r.readU32()) << 32;
        p.writeTime = static_cast<std::int64_t>(time);
        p.usable = r.readU32() != 0;
        const std::uint32_t entryCount = r.readU32();
        // One check covers the whole entry loop: 100 bytes left hold at most 3 entries.
        if (entryCount > r.remaining() / kEntryBytes) return {};
        p.entries.resize(entryCount);
        for (dbpf::IndexEntry& e : p.entries) {
            e.key.type = r.readU32();
            e.key.group = r.readU32();
            e.key.instance = r.readU32();
            e.key.instanceHigh = r.readU32();
            e.offset = r.readU32();
            e.size = r.readU32();
            e.compressed = r.readU32() != 0;
            e.uncompressedSize = r.readU32();
        }
    }
    return packages;
}

std::vector<ScannedPackage> loadDownloadsIndex(const std::filesystem::path& indexPath) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(indexPath, ec);
    if (ec || size > kMaxDownloadsIndexFileSize) return {};
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    {
        std::ifstream in(indexPath, std::ios::binary);
        if (!in) return {};
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A file that shrank after its size was taken gives a short read and counts as no index.
        if (!in || static_cast<std::uint64_t>(in.gcount()) != size) return {};
    }
    try {
        return readDownloadsIndex(bytes);
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("downloads: the saved index can't be read: {}", e.what()), __FILE__, __LINE__);
        return {};
    }
}

void saveDownloadsIndex(const std::filesystem::path& indexPath, std::span<const ScannedPackage> packages) {
    std::error_code ec;
    if (indexPath.has_parent_path()) std::filesystem::create_directories(indexPath.parent_path(), ec);
    std::filesystem::path work = indexPath;
    work += ".part";
    // Built before the work file is opened, so a path that can't be turned into UTF-8 throws from
    // here while the old index is still untouched.
    const std::vector<std::byte> bytes = writeDownloadsIndex(packages);
    bool written = false;
    {
        std::ofstream out(work, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // Closed before the check because buffered bytes may be written only now, and a
            // failure at that point must count.
            out.close();
            written = !out.fail();
        }
    }
    if (!written) {
        log::warnOnce("downloads: the index can't be saved, so the packages will be read again next time", __FILE__,
                      __LINE__);
        return;
    }
    std::filesystem::rename(work, indexPath, ec);
    if (ec) {
        // Between volumes a move is a copy.
        std::filesystem::copy_file(work, indexPath, std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec) std::filesystem::remove(work, ec);
    }
}

} // namespace ts2::content
