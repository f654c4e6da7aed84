/*
 * Checks an install or package folder using directory entries and a few leading bytes, without
 * parsing whole packages. Both scans hand a visitor to walk, which limits entries and depth and
 * reports errors in its result. findStagedDownloads sets flags from names and entry types, while
 * findDamagedPackages passes package files to looksLikePackage and counts those that fail.
 */
#include "content/install_scan.hpp"

#include "platform/name_key.hpp"

#include <array>
#include <fstream>
#include <system_error>

namespace ts2::paths {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxScanEntries = 200000;
constexpr int kMaxDepth = 10;
constexpr std::size_t kMaxExamples = 5;
constexpr std::size_t kHeaderBytes = 96;

// Assembles a little-endian value byte by byte, so neither alignment nor the host's byte order
// matters. The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not
// fit a signed int.
std::uint32_t u32At(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Reads up to n leading bytes; the count read.
std::size_t readLeading(const fs::path& file, unsigned char* out, std::size_t n) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return 0;
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount());
}

} // namespace

namespace install_scan_detail {

WalkResult walk(const fs::path& folder, std::size_t maxEntries,
                const std::function<void(const fs::directory_entry&, bool, bool)>& visit) {
    WalkResult result;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // Failing here leaves entries at 0, which tells a folder that couldn't be opened from a walk
    // that broke off later.
    if (ec) {
        result.end = WalkEnd::failed;
        return result;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // The entry over the limit is counted but not visited, so the count is set back to the
        // number visited.
        if (++result.entries > maxEntries) {
            result.entries = maxEntries;
            result.end = WalkEnd::entryLimit;
            return result;
        }
        const fs::directory_entry& entry = *it;
        std::error_code e2;
        const bool isFolder = entry.is_directory(e2);
        bool entered = false;
        if (isFolder) {
            // is_directory follows links, so a linked folder is reported as a folder but not
            // entered. Direct children have depth 0; a folder at depth 9 is entered, one at depth
            // 10 is only visited.
            entered = !entry.is_symlink(e2) && it.depth() < kMaxDepth;
            if (!entered) it.disable_recursion_pending();
        }
        visit(entry, isFolder, entered);
    }
    // A failed increment turns the iterator into the end iterator, so the loop ends as if
    // finished; only ec tells the two apart.
    if (ec) result.end = WalkEnd::failed;
    return result;
}

} // namespace install_scan_detail

InstallScan findStagedDownloads(const fs::path& install, const std::vector<RegisteredPack>& packs) {
    using namespace install_scan_detail;
    InstallScan scan;
    const std::string dataKey = nameKeyOf(kDataFolderName);
    const WalkResult walked =
        walk(install, kMaxScanEntries, [&](const fs::directory_entry& entry, bool isFolder, bool entered) {
            if (isFolder) {
                if (entered && nameKey(entry.path().filename()) == dataKey) ++scan.dataFolders;
                return;
            }
            if (nameKey(entry.path().filename()).ends_with("_dip_staged")) {
                scan.stillDownloading = true;
                return;
            }
            if (!looksLikeInstall(entry.path(), packs)) return;
            std::error_code ec;
            // is_regular_file follows links: a link to an existing file counts as found, while one
            // whose target is gone fails here and is caught by is_symlink. Different entries can
            // set both flags.
            if (entry.is_regular_file(ec)) {
                scan.baseGameFound = true;
            } else if (entry.is_symlink(ec)) {
                scan.baseGameLinkBroken = true;
            }
        });
    if (walked.end == WalkEnd::entryLimit) scan.tooManyEntries = true;
    // A folder that couldn't be opened at all doesn't set walkFailed, since no entry was counted.
    if (walked.end == WalkEnd::failed && walked.entries > 0) scan.walkFailed = true;
    return scan;
}

InstallScan findStagedDownloads(const fs::path& install) { return findStagedDownloads(install, installedPacks()); }

// The caller supplies the size, against which the index position is tested.
bool looksLikePackage(const fs::path& file, std::uint64_t size) {
    if (size < kHeaderBytes) return false;
    std::array<unsigned char, kHeaderBytes> h{};
    if (readLeading(file, h.data(), h.size()) != h.size()) return false;
    if (h[0] != 'D' || h[1] != 'B' || h[2] != 'P' || h[3] != 'F' || u32At(&h[4]) != 1) return false;
    // Held in 64 bits so the sum below can't wrap: offset 0xFFFFFFF0 plus size 0x20 would become
    // 0x10 in 32 bits and pass.
    const std::uint64_t count = u32At(&h[36]);
    const std::uint64_t offset = u32At(&h[40]);
    const std::uint64_t indexSize = u32At(&h[44]);
    // With no entries the index position and size aren't looked at.
    if (count == 0) return true;
    // The index must end within the file and have at least 20 bytes per entry, so 3 entries need
    // 60.
    return offset + indexSize <= size && indexSize >= count * 20;
}

DamagedPackages findDamagedPackages(const fs::path& folder) {
    DamagedPackages damaged;
    install_scan_detail::walk(folder, kMaxScanEntries, [&](const fs::directory_entry& entry, bool, bool) {
        std::error_code ec;
        if (!entry.is_regular_file(ec) || !nameKey(entry.path().filename()).ends_with(".package")) return;
        const std::uintmax_t size = entry.file_size(ec);
        // A file whose size can't be read skips these tests and counts as damaged.
        if (!ec) {
            if (looksLikePackage(entry.path(), size)) return;
            std::array<unsigned char, 4> magic{};
            if (readLeading(entry.path(), magic.data(), 4) == 4 &&
                magic == std::array<unsigned char, 4>{0x00, 0x05, 0x16, 0x07})
                return; // the resource fork a Mac copy leaves beside each file
        }
        ++damaged.count;
        // The count goes on after the list of examples is full.
        if (damaged.examples.size() < kMaxExamples) damaged.examples.push_back(entry.path());
    });
    return damaged;
}

} // namespace ts2::paths
