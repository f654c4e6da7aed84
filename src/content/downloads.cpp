/*
 * Finds the packages below a save folder and makes their resources available to resource indexes.
 * scanDownloads() walks the folder, takes entries from a saved index for files whose size and time
 * are unchanged, reads the rest on several threads and publishes the list.
 * ResourceIndex::attachDownloads() turns the published list into one shared set on first use and
 * attaches that set. The list and the set sit behind one mutex, and a scan has to be published
 * before attaching finds anything.
 */
#include "content/downloads.hpp"
#include "platform/lowercase.hpp"

#include "content/resource_index.hpp"
#include "diagnostics/log.hpp"
#include "formats/resource_key.hpp"
#include "platform/name_key.hpp"
#include "platform/utf8_path.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <sys/stat.h>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

// The last published scan and the set built from it. A null shared means no set has been built
// since that scan; building one empties the entries in result.
struct DownloadsState {
    std::mutex mutex;
    std::vector<ScannedPackage> result;
    std::shared_ptr<const ResourceIndex::SharedPackages> shared;
};

DownloadsState& downloadsState() {
    static DownloadsState state;
    return state;
}

constexpr std::string_view kPassedOverFolders[] = {"thumbnails", "characters", "lots", "lotcatalog"};

// Tested for each subfolder at any depth, but not for the folder the walk starts from.
bool isPassedOverFolder(const fs::path& name) {
    const std::string key = paths::nameKey(name);
    if (std::find(std::begin(kPassedOverFolders), std::end(kPassedOverFolders), key) != std::end(kPassedOverFolders))
        return true;
    const std::string extension = fs::path(key).extension().string();
    return extension == ".files" || extension == ".sgfiles";
}

// Windows file time: 100 ns ticks since 1601-01-01.
std::int64_t windowsFileTime(fs::file_time_type time) {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    // The 11,644,473,600 seconds between the two epochs, in ticks of 100 ns.
    constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000ll;
    const auto sinceUnixEpoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
    return std::chrono::duration_cast<Ticks>(sinceUnixEpoch).count() + kTicksFrom1601To1970;
}

struct ListedItem {
    std::string key;
    fs::directory_entry entry;
    bool folder = false;
};

} // namespace

std::string lowerUtf8(const fs::path& text) { return ts2::lowercase(utf8FromPath(text)); }

// The group is derived from the lower-cased file name up to its first dot, so "Foo.Bar.package"
// and "foo.package" get the same one.
std::uint32_t downloadsLocalGroup(const fs::path& path) {
    std::string name = lowerUtf8(path.filename());
    if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    return dbpf::instanceOfName(name);
}

// The save folder's path is hashed into the file name, so different save folders normally keep
// separate index files. Without a preference folder the path is empty, which scanDownloads() takes
// as no index.
fs::path downloadsIndexPath(const fs::path& preferenceFolder, const fs::path& saveFolder) {
    if (preferenceFolder.empty()) return {};
    return preferenceFolder / fmt::format("downloads-{}.index", dbpf::instanceOfName(utf8FromPath(saveFolder)));
}

namespace {

// One walk of the save folder: the folders entered so far by device and inode, so that no link
// (a loop, or a second way to a folder) makes the walk enter a folder twice.
struct FolderWalk {
    fs::path root; // the save folder with every link resolved
    std::set<std::pair<dev_t, ino_t>> entered;
    std::vector<ScannedPackage>& out;
};

// Whether a resolved path is the root or lies below it (both without links, dots or a trailing separator).
bool isInside(const fs::path& resolved, const fs::path& root) {
    // Compares whole path components, so "/save2" does not count as inside "/save".
    auto r = root.begin();
    auto p = resolved.begin();
    for (; r != root.end(); ++r, ++p) {
        if (p == resolved.end() || *p != *r) return false;
    }
    return true;
}

// For log lines only: a name that can't be converted must not make the warning itself throw.
std::string shown(const fs::path& path) {
    try {
        return utf8FromPath(path);
    } catch (const std::system_error&) {
        return "(a name that is not valid text)";
    }
}

// Lists the folder completely, sorts the items and only then descends or records packages, so the
// result follows the names and not the order the file system returns.
void walkFolder(FolderWalk& walk, const fs::path& folder, int depth) {
    if (depth > kMaxDownloadsFolderDepth) {
        log::warnOnce("downloads: folders nested more than 32 deep are left out", __FILE__, __LINE__);
        return;
    }
    struct stat folderStatus {};
    if (::stat(folder.c_str(), &folderStatus) != 0) return;
    // The folder is recorded before its children are walked, which catches a link back to any
    // folder above. stat() follows links, so a link and its target count as the same folder.
    if (!walk.entered.emplace(folderStatus.st_dev, folderStatus.st_ino).second) {
        log::write(
            log::Level::warning,
            fmt::format("downloads: a folder reached a second time (a loop of links) is left out: {}", shown(folder)));
        return;
    }
    std::vector<ListedItem> items;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (const fs::directory_iterator end; it != end;) {
        std::error_code statusError;
        // This status follows links: a link to a folder is listed as a folder, and a link to
        // nothing is dropped.
        const fs::file_status status = it->status(statusError);
        if (!statusError && status.type() != fs::file_type::not_found) {
            try {
                // The whole path has to be text: the index file and the log keep it so.
                utf8FromPath(it->path());
                items.push_back({lowerUtf8(it->path().filename()), *it, fs::is_directory(status)});
            } catch (const std::system_error&) {
                log::warnOnce("downloads: files and folders whose names are not valid text are left out", __FILE__,
                              __LINE__);
            }
        }
        it.increment(ec);
        // An error part way through ends the listing, but the items found so far are still used.
        if (ec) break;
    }
    std::sort(items.begin(), items.end(), [](const ListedItem& a, const ListedItem& b) { return a.key < b.key; });

    for (const ListedItem& item : items) {
        const fs::path& path = item.entry.path();
        // A link is followed only while it stays in the save folder: one to "/" or to another
        // disk would walk what is not the player's game at all.
        std::error_code linkError;
        if (item.entry.is_symlink(linkError)) {
            // Resolves the whole chain of links, so the test below sees where the link finally
            // leads.
            const fs::path target = fs::canonical(path, linkError);
            if (linkError) continue;
            if (!isInside(target, walk.root)) {
                log::write(log::Level::warning,
                           fmt::format("downloads: a link that leads out of the save folder is left out: {} -> {}",
                                       shown(path), shown(target)));
                continue;
            }
        }
        if (item.folder) {
            if (!isPassedOverFolder(path.filename())) walkFolder(walk, path, depth + 1);
            continue;
        }
        if (lowerUtf8(path.extension()) != ".package") continue;
        // A named pipe, socket or device is never opened: reading one could wait for ever.
        std::error_code typeError;
        if (!item.entry.is_regular_file(typeError)) {
            log::write(log::Level::warning,
                       fmt::format("downloads: a package that is not a regular file is left out: {}", shown(path)));
            continue;
        }
        // This leaves only the current folder. The folders above go on, and each stops at its own
        // next package.
        if (walk.out.size() >= kMaxDownloadsPackages) {
            log::warnOnce("downloads: packages past the first 500,000 are left out", __FILE__, __LINE__);
            return;
        }
        ScannedPackage record;
        record.path = path;
        std::error_code sizeError;
        const std::uintmax_t size = item.entry.file_size(sizeError);
        if (sizeError) {
            // An unknown size is recorded as the largest value, which no real file has; an unknown
            // time below is recorded as the smallest.
            record.fileSize = std::numeric_limits<std::uint64_t>::max();
            record.writeTime = 0;
        } else {
            record.fileSize = size;
            std::error_code timeError;
            const fs::file_time_type time = item.entry.last_write_time(timeError);
            record.writeTime = timeError ? std::numeric_limits<std::int64_t>::min() : windowsFileTime(time);
        }
        walk.out.push_back(std::move(record));
    }
}

} // namespace

// Appends to out, and adds nothing when the folder can't be resolved. The recorded paths start
// with the folder as given; the resolved one serves only for the link test.
void collectPackages(const fs::path& folder, int depth, std::vector<ScannedPackage>& out) {
    std::error_code ec;
    FolderWalk walk{fs::canonical(folder, ec), {}, out};
    if (ec) return;
    walkFolder(walk, folder, depth);
}

// Catches exceptions here because it runs on worker threads, where one that escaped would end the
// program. A failure leaves the package unusable, without entries, and error not empty.
void readScannedPackage(ScannedPackage& package, std::string& error) {
    try {
        dbpf::Package p(package.path);
        package.usable = !p.appleDouble;
        package.entries = std::move(p.entries);
    } catch (const std::exception& e) {
        package.usable = false;
        package.entries.clear();
        error = e.what();
        if (error.empty()) error = "unknown error";
    }
}

void readScannedPackages(std::span<ScannedPackage* const> packages, unsigned hardwareThreads) {
    const std::size_t n = packages.size();
    if (n == 0) return;
    std::vector<std::string> errors(n);
    // Threads take indexes from this counter. Each index goes to exactly one thread, so packages
    // and errors need no lock as long as the pointers are distinct.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1))
            readScannedPackage(*packages[i], errors[i]);
    };
    // A thread count of 0, which the standard library may report when it doesn't know, becomes 1.
    const unsigned threads = std::clamp(hardwareThreads, 1u, kMaxDownloadsReaders);
    // The calling thread works too: 3 packages with at least 3 threads allowed start 2 extra ones.
    const std::size_t extra = std::min<std::size_t>(threads, n) - 1;
    std::vector<std::thread> workers;
    workers.reserve(extra);
    for (std::size_t k = 0; k < extra; ++k) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads already running and this one do the rest
        }
    }
    work();
    // All threads have to finish before errors is read. Logging afterwards from one thread keeps
    // the warnings in package order.
    for (std::thread& t : workers) t.join();
    for (std::size_t i = 0; i < n; ++i)
        if (!errors[i].empty())
            log::write(log::Level::warning, fmt::format("downloads: a package that can't be read is left out: {}: {}",
                                                        toUtf8(packages[i]->path.filename()), errors[i]));
}

// Collects, matches against the saved index, reads what is left, saves the index and publishes.
// found is moved away only at the end, so the pointers in toRead stay valid until then.
void scanDownloads(const fs::path& folder, const fs::path& indexPath) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<ScannedPackage> found;
    collectPackages(folder, 0, found);

    std::vector<ScannedPackage> saved;
    if (!found.empty() && !indexPath.empty()) saved = loadDownloadsIndex(indexPath);
    std::unordered_map<std::string, ScannedPackage*> savedByPath;
    savedByPath.reserve(saved.size());
    // The map points into saved, which must not grow or shrink while it is in use.
    for (ScannedPackage& s : saved) savedByPath.try_emplace(lowerUtf8(s.path), &s);

    std::vector<ScannedPackage*> toRead;
    for (ScannedPackage& f : found) {
        const auto it = savedByPath.find(lowerUtf8(f.path));
        if (it != savedByPath.end() && it->second->fileSize == f.fileSize && it->second->writeTime == f.writeTime) {
            // The mark is carried over with the entries, so a package found unusable is not tried
            // again while its size and time stay the same.
            f.usable = it->second->usable;
            f.entries = std::move(it->second->entries);
            // Its entries are gone now: a second file under the same lowered
            // path (possible where names are case-sensitive) is read anew.
            savedByPath.erase(it);
        } else {
            toRead.push_back(&f);
        }
    }
    readScannedPackages(toRead);

    // Writes only when something changed. Each match used up its own saved record, so with nothing
    // to read and equal counts both lists name the same files. If 10 were saved and 9 are found, a
    // file has gone and the index is rewritten. With no packages found at all, the index file is
    // left as it is.
    if (!indexPath.empty() && !(toRead.empty() && found.size() == saved.size())) saveDownloadsIndex(indexPath, found);

    if (!found.empty()) {
        std::size_t leftOut = 0;
        std::uint64_t resources = 0;
        for (const ScannedPackage& f : found) {
            if (!f.usable) ++leftOut;
            resources += f.entries.size();
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        log::write(log::Level::info,
                   fmt::format("downloads: {} packages, {} left out, {} resources, {} read anew, in {} ms",
                               found.size(), leftOut, resources, toRead.size(), ms.count()));
    }
    publishDownloadsScan(std::move(found));
}

// Dropping the shared set makes the next attachDownloads() build one from the new list. Whoever
// still holds the old set keeps it alive.
void publishDownloadsScan(std::vector<ScannedPackage> packages) {
    DownloadsState& state = downloadsState();
    std::lock_guard lock(state.mutex);
    state.result = std::move(packages);
    state.shared = nullptr;
}

// Returns how many packages the set holds; with none, nothing is attached.
std::int64_t ResourceIndex::attachDownloads() {
    std::shared_ptr<const SharedPackages> set;
    {
        DownloadsState& state = downloadsState();
        std::lock_guard lock(state.mutex);
        // Built under the lock, so callers arriving together wait and share one set instead of
        // each building their own.
        if (!state.shared) {
            auto built = std::make_shared<SharedPackages>();
            for (ScannedPackage& record : state.result) {
                if (!record.usable) continue;
                built->addPackage(record.path, record.fileSize, record.entries, downloadsLocalGroup(record.path));
                // Frees the entries once the set has been given them; the list now serves no
                // second build, which is why the set is kept until the next publish.
                record.entries.clear();
                record.entries.shrink_to_fit();
            }
            state.shared = std::move(built);
        }
        set = state.shared;
    }
    // Counted before set is moved from on the next line.
    const auto count = static_cast<std::int64_t>(set->paths.size());
    if (count > 0) attachShared(std::move(set));
    return count;
}

} // namespace ts2::content
