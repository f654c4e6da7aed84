/*
 * Keeps one flat list of resource entries over many package files and a map from key to place in
 * that list, so a lookup opens no file. Own packages enter through addPackage, which passes their
 * entries to addEntries; a later package takes over the place of an earlier one with the same key.
 * attachShared joins a shared set and notes the counts that later decide whether the set or an own
 * entry wins. Reading goes from an entry's package number through openPackage, which limits the
 * open files. Changes drop the merged list that allEntries caches under the mutex.
 */
#include "content/resource_index.hpp"

#include "diagnostics/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace ts2::content {

namespace {

constexpr std::uint32_t kAnyGroup = 0xFFFFFFFF;
// How many entries ahead the key map's slots are asked for while filling it.
constexpr std::size_t kPrefetchDistance = 16;

// Without a local group the key keeps 0xFFFFFFFF, so such keys from two packages can be equal and
// override each other; different local groups keep them apart.
dbpf::ResourceKey withLocalGroup(dbpf::ResourceKey key, std::optional<std::uint32_t> localGroup) {
    if (localGroup && key.group == kAnyGroup) key.group = *localGroup;
    return key;
}

// Ends the process instead of throwing, because a wrong package number is a caller's mistake and
// not a bad file. Being noreturn, it also lets packagePath end without a return value.
[[noreturn]] void brokenPrecondition(const char* what) {
    std::fputs(what, stderr);
    std::fputc('\n', stderr);
    std::abort();
}

// The base part is copied whole and the key then overwritten, because the key as stored in the
// package may still carry the group 0xFFFFFFFF.
ResourceIndex::Entry entryOf(const dbpf::IndexEntry& e, const dbpf::ResourceKey& key, std::int64_t package) {
    ResourceIndex::Entry entry;
    static_cast<dbpf::IndexEntry&>(entry) = e;
    entry.key = key;
    entry.package = package;
    return entry;
}

// The index has its own copies by now, so the package's list would only hold memory twice; clear
// alone would keep the capacity. The price is that resolveFromEarlierPackages has to open a file
// again to learn what it holds.
void releaseEntries(dbpf::Package& package) {
    package.entries.clear();
    package.entries.shrink_to_fit();
}

} // namespace

void ResourceIndex::SharedPackages::addPackage(const std::filesystem::path& path, std::uint64_t fileSize,
                                               std::span<const dbpf::IndexEntry> packageEntries,
                                               std::uint32_t localGroup) {
    // Taken before the path is pushed, so the number names the place the path is about to get. The
    // third package has position 2, stored as 2 with bit 63 set, which makes the signed number
    // negative.
    const std::int64_t number = downloadsNumber(paths.size());
    keyMap.reserve(keyMap.size() + packageEntries.size());
    for (const dbpf::IndexEntry& e : packageEntries) {
        const Entry entry = entryOf(e, withLocalGroup(e.key, localGroup), number);
        // The value offered is the place a push_back would take. When the key is already there,
        // position points at the place it holds and that entry is overwritten, so the later
        // package wins and the list has each key once.
        const auto [position, isNew] = keyMap.tryEmplace(entry.key, static_cast<std::uint32_t>(entries.size()));
        if (isNew) entries.push_back(entry);
        else entries[*position] = entry;
    }
    paths.push_back(path);
    fileSizes.push_back(fileSize);
}

ResourceIndex::ResourceIndex() : mutex(std::make_unique<std::mutex>()) {}
// The mutex sits behind a pointer so that the index can be moved. A moved-from index has no mutex
// left and must be assigned again before invalidate or allEntries runs on it.
ResourceIndex::ResourceIndex(ResourceIndex&&) noexcept = default;
ResourceIndex& ResourceIndex::operator=(ResourceIndex&&) noexcept = default;
ResourceIndex::~ResourceIndex() = default;

void ResourceIndex::invalidate() {
    std::lock_guard lock(*mutex);
    mergedValid = false;
}

bool ResourceIndex::addPackage(const std::filesystem::path& path, std::optional<std::uint32_t> localGroup) {
    auto package = std::make_unique<dbpf::Package>(path);
    if (package->appleDouble) {
        log::warnOnce(fmt::format("packages: AppleDouble metadata is left out: {}", toUtf8(path)), __FILE__, __LINE__);
        return false;
    }
    // Grow the per-package lists first so that nothing below can fail after
    // the entries went in.
    packages.reserve(packages.size() + 1);
    paths.reserve(paths.size() + 1);
    localGroups.reserve(localGroups.size() + 1);
    // The number passed is the place the package gets below, so packages, paths and localGroups
    // must each grow by exactly one for every number given out.
    addEntries(static_cast<std::int64_t>(packages.size()), package->entries, localGroup);
    releaseEntries(*package);
    packages.push_back(std::move(package));
    paths.push_back(path);
    localGroups.push_back(localGroup);
    return true;
}

void ResourceIndex::addEntries(std::int64_t packageNumber, std::span<const dbpf::IndexEntry> packageEntries,
                               std::optional<std::uint32_t> localGroup) {
    keyMap.reserve(keyMap.size() + packageEntries.size());
    const std::size_t n = packageEntries.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The key has to be built just as for the insert below, or another slot would be fetched.
        // With 20 entries, i from 0 to 3 asks for entries 16 to 19 and the rest of the loop asks
        // for none.
        if (i + kPrefetchDistance < n)
            keyMap.prefetch(withLocalGroup(packageEntries[i + kPrefetchDistance].key, localGroup));
        const dbpf::IndexEntry& e = packageEntries[i];
        const Entry entry = entryOf(e, withLocalGroup(e.key, localGroup), packageNumber);
        const auto [position, isNew] = keyMap.tryEmplace(entry.key, static_cast<std::uint32_t>(entries.size()));
        // entries and overridesEarlier share their positions, so both grow here together. An
        // overridden entry is replaced in place, which keeps the positions stored in keyMap valid.
        if (isNew) {
            entries.push_back(entry);
            overridesEarlier.push_back(false);
        } else {
            entries[*position] = entry;
            overridesEarlier[*position] = true;
        }
    }
    invalidate();
}

const ResourceIndex::Entry* ResourceIndex::find(const dbpf::ResourceKey& key) const {
    const std::uint32_t* own = keyMap.find(key);
    // The set is asked when there is no own entry or when the own one comes from a package added
    // before the attach. With 3 packages at the attach, an entry of package 2 gives way to the
    // set, while one of package 3 wins without a look at it. A key the set lacks falls back to the
    // own entry.
    if (shared && (!own || entries[*own].package < static_cast<std::int64_t>(packageCountAtAttach))) {
        if (const std::uint32_t* fromSet = shared->keyMap.find(key)) return &shared->entries[*fromSet];
    }
    return own ? &entries[*own] : nullptr;
}

std::vector<std::byte> ResourceIndex::read(const Entry& entry) { return openPackage(entry.package).read(entry); }

dbpf::Package& ResourceIndex::package(std::int64_t number) {
    if (number >= 0) {
        if (static_cast<std::uint64_t>(number) >= packages.size())
            brokenPrecondition("resource index: no such package");
        return *packages[static_cast<std::size_t>(number)];
    }
    // Dropping bit 63 gives back the position in the set. kGone becomes a huge position this way
    // and ends in the precondition failure, so the entry of a lost resource can't be read.
    const std::uint64_t position = static_cast<std::uint64_t>(number) & ~kDownloadsBit;
    if (!shared || position >= downloadsPackages.size())
        brokenPrecondition("resource index: no such Downloads package");
    auto& slot = downloadsPackages[static_cast<std::size_t>(position)];
    // A package of the set is opened on first use. The set itself is const and shared between
    // indexes, so each index keeps its own opened packages.
    if (!slot) {
        const auto p = static_cast<std::size_t>(position);
        slot = std::make_unique<dbpf::Package>(shared->paths[p], shared->fileSizes[p]);
    }
    return *slot;
}

dbpf::Package& ResourceIndex::openPackage(std::int64_t number) {
    // Looked up first, so a bad number stops the program before openOrder changes. The front of
    // openOrder is the least recently used: with 0 to 15 listed, using 3 moves it to the end, and
    // using 16 next closes package 0.
    dbpf::Package& result = package(number);
    const auto it = std::find(openOrder.begin(), openOrder.end(), number);
    if (it != openOrder.end()) {
        openOrder.erase(it);
    } else if (openOrder.size() >= kMaxOpenFiles) {
        package(openOrder.front()).closeFile();
        openOrder.erase(openOrder.begin());
    }
    openOrder.push_back(number);
    return result;
}

const std::filesystem::path& ResourceIndex::packagePath(std::int64_t number) const {
    const std::size_t setCount = shared ? shared->paths.size() : 0;
    if (number >= 0) {
        const auto n = static_cast<std::uint64_t>(number);
        if (n < paths.size()) return paths[static_cast<std::size_t>(n)];
        // In the combined numbering the set follows the own packages: with 3 own packages, 4 means
        // position 1 of the set. Adding an own package shifts these numbers, so they must not be
        // kept across a change.
        if (n - paths.size() < setCount) return shared->paths[static_cast<std::size_t>(n - paths.size())];
    } else {
        const std::uint64_t position = static_cast<std::uint64_t>(number) & ~kDownloadsBit;
        if (position < setCount) return shared->paths[static_cast<std::size_t>(position)];
    }
    brokenPrecondition("resource index: no such package number");
}

std::int64_t ResourceIndex::packageCount() const {
    return static_cast<std::int64_t>(packages.size() + (shared ? shared->paths.size() : 0));
}

const std::vector<const ResourceIndex::Entry*>& ResourceIndex::allEntries() const {
    // The lock covers the check and the build, not the caller's use of the list. The pointers lead
    // into entries and the shared set, so no change to the index may run while a caller still
    // walks them.
    std::lock_guard lock(*mutex);
    if (mergedValid) return merged;
    merged.clear();
    if (!shared) {
        merged.reserve(keyMap.size());
        for (const Entry& e : entries)
            if (e.package != kGone) merged.push_back(&e);
    } else {
        // Each key once, with the entry find gives: the set wins over own
        // packages added before the attach, later own packages win over it.
        // Own entries keep their places; the set's entries that no earlier
        // own entry stood for follow in set order.
        const auto attachedPackages = static_cast<std::int64_t>(packageCountAtAttach);
        merged.reserve(entries.size() + shared->entries.size());
        for (std::size_t i = 0; i < entryCountAtAttach && i < entries.size(); ++i) {
            const Entry& e = entries[i];
            if (e.package == kGone) continue;
            // The entry's present package decides, not its place: a package added after the attach
            // may have overridden an early place, and its entry then wins over the set.
            const std::uint32_t* fromSet = e.package < attachedPackages ? shared->keyMap.find(e.key) : nullptr;
            merged.push_back(fromSet ? &shared->entries[*fromSet] : &e);
        }
        for (const Entry& s : shared->entries) {
            const std::uint32_t* own = keyMap.find(s.key);
            if (!own) {
                merged.push_back(&s);
            } else if (*own >= entryCountAtAttach) {
                // A refresh can add new keys of an old package behind the attach point. Their
                // place is late but their package is early, so the set still wins, as in find.
                const Entry& e = entries[*own];
                merged.push_back(e.package < attachedPackages ? &s : &e);
            }
        }
        // Keys the set also has were settled in the loop above; taking them here again would list
        // them twice.
        for (std::size_t i = entryCountAtAttach; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            if (e.package != kGone && !shared->keyMap.contains(e.key)) merged.push_back(&e);
        }
    }
    mergedValid = true;
    return merged;
}

void ResourceIndex::refreshPackage(const std::filesystem::path& path) {
    std::vector<std::int64_t> matches;
    for (std::size_t b = 0; b < paths.size(); ++b) {
        bool same = paths[b] == path;
        if (!same) {
            std::error_code ec;
            // Finds the same file under another spelling or through a link; a failed comparison
            // counts as a different file. A file that was added twice matches twice and is
            // refreshed under both numbers.
            same = std::filesystem::equivalent(paths[b], path, ec) && !ec;
        }
        if (same) matches.push_back(static_cast<std::int64_t>(b));
    }
    for (const std::int64_t b : matches) {
        const auto slot = static_cast<std::size_t>(b);
        // Opened before anything is changed, so an error of the reader leaves the entries of this
        // package as they were.
        auto fresh = std::make_unique<dbpf::Package>(paths[slot]);

        // The number leaves openOrder together with the closed file, so the new package starts
        // uncounted and openPackage lists it on its next use.
        openOrder.erase(std::remove(openOrder.begin(), openOrder.end(), b), openOrder.end());
        packages[slot]->closeFile();

        // The package's new entries by key; of two with one key the later stays.
        KeyPositionMap newKeys;
        newKeys.reserve(fresh->entries.size());
        std::vector<dbpf::ResourceKey> madeKeys(fresh->entries.size());
        for (std::size_t j = 0; j < fresh->entries.size(); ++j) {
            madeKeys[j] = withLocalGroup(fresh->entries[j].key, localGroups[slot]);
            const auto [position, isNew] = newKeys.tryEmplace(madeKeys[j], static_cast<std::uint32_t>(j));
            if (!isNew) *position = static_cast<std::uint32_t>(j);
        }

        std::vector<std::size_t> lost; // positions that an earlier package may still fill
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Entry& e = entries[i];
            if (e.package != b) continue;
            // A resource still in the file keeps its place and takes the new data. Erasing its key
            // leaves in newKeys just the keys that this package held no entry for.
            if (const std::uint32_t* j = newKeys.find(e.key)) {
                e = entryOf(fresh->entries[*j], e.key, b);
                newKeys.erase(e.key);
                continue;
            }
            const std::uint32_t* named = keyMap.find(e.key);
            if (named && *named == i) {
                keyMap.erase(e.key);
                if (overridesEarlier[i]) lost.push_back(i);
            }
            // The entry stays as a marked gap, since removing it would shift the positions in
            // keyMap. Its key stays too, because resolveFromEarlierPackages reads it to fill the
            // gap again.
            e.package = kGone;
            overridesEarlier[i] = false;
        }
        resolveFromEarlierPackages(b, lost);

        std::vector<dbpf::IndexEntry> added;
        for (std::size_t j = 0; j < fresh->entries.size(); ++j) {
            const std::uint32_t* position = newKeys.find(madeKeys[j]);
            // Skips keys handled above and, of two entries with one key, the earlier: newKeys
            // names just the later index.
            if (!position || *position != j) continue;
            if (const std::uint32_t* held = keyMap.find(madeKeys[j]); held && entries[*held].package > b) {
                // A later package keeps the key; should it lose it, this one holds it again.
                overridesEarlier[*held] = true;
                continue;
            }
            dbpf::IndexEntry e = fresh->entries[j];
            e.key = madeKeys[j];
            added.push_back(e);
        }
        // No local group is passed because the keys in added already carry it. A key held by an
        // earlier package is overridden in place here and flagged as such.
        addEntries(b, added, std::nullopt);

        releaseEntries(*fresh);
        packages[slot] = std::move(fresh);
        invalidate();
    }
}

// A resource gone from the package that won its key falls back to the latest
// earlier own package that still holds the key, read from that package's file.
void ResourceIndex::resolveFromEarlierPackages(std::int64_t below, std::vector<std::size_t>& positions) {
    // Goes from the nearest earlier package down, so the first one that holds a key is the one
    // that won before. For package 5 it tries 4, then 3, and stops as soon as no position is left.
    for (std::int64_t c = below - 1; c >= 0 && !positions.empty(); --c) {
        const auto slot = static_cast<std::size_t>(c);
        std::unique_ptr<dbpf::Package> earlier;
        try {
            earlier = std::make_unique<dbpf::Package>(paths[slot]);
        } catch (const std::exception&) {
            continue; // a package that can't be read now holds nothing to fall back to
        }
        if (earlier->appleDouble) continue;
        KeyPositionMap held;
        held.reserve(earlier->entries.size());
        for (std::size_t j = 0; j < earlier->entries.size(); ++j) {
            const auto [position, isNew] = held.tryEmplace(withLocalGroup(earlier->entries[j].key, localGroups[slot]),
                                                           static_cast<std::uint32_t>(j));
            if (!isNew) *position = static_cast<std::uint32_t>(j);
        }
        std::vector<std::size_t> unresolved;
        for (const std::size_t i : positions) {
            const dbpf::ResourceKey key = entries[i].key;
            const std::uint32_t* j = held.find(key);
            if (!j) {
                unresolved.push_back(i);
                continue;
            }
            // Fills the gap under its old position and names it in keyMap again, from which
            // refreshPackage had erased the key. For package 0 the flag is false, as nothing comes
            // before it.
            entries[i] = entryOf(earlier->entries[*j], key, c);
            overridesEarlier[i] = c > 0; // an even earlier package may hold it too
            keyMap.tryEmplace(key, static_cast<std::uint32_t>(i));
        }
        positions.swap(unresolved);
    }
}

void ResourceIndex::attachShared(std::shared_ptr<const SharedPackages> set) {
    // Negative numbers are positions in the old set and would name other files in the new one, so
    // their files are closed and the numbers dropped before the set changes. References to
    // packages of the old set end here.
    for (const std::int64_t n : openOrder) {
        if (n >= 0) continue;
        const std::uint64_t position = static_cast<std::uint64_t>(n) & ~kDownloadsBit;
        if (position < downloadsPackages.size() && downloadsPackages[static_cast<std::size_t>(position)])
            downloadsPackages[static_cast<std::size_t>(position)]->closeFile();
    }
    openOrder.erase(std::remove_if(openOrder.begin(), openOrder.end(), [](std::int64_t n) { return n < 0; }),
                    openOrder.end());
    downloadsPackages.clear();
    shared = std::move(set);
    // These two counts mark the border that find and allEntries use: what is added later wins over
    // the set. Attaching again moves the border up to the present end.
    entryCountAtAttach = entries.size();
    packageCountAtAttach = packages.size();
    if (shared) downloadsPackages.resize(shared->paths.size());
    invalidate();
}

} // namespace ts2::content
