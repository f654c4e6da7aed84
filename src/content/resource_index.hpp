#pragma once
// The index of resources over many packages: for a key, which package holds
// the resource that wins, and what its bytes are. Own packages override each
// other in the order they were added; the save folder's Downloads set, when
// attached, overrides the own packages added before the attach.

#include "content/key_position_map.hpp"
#include "formats/package.hpp"
#include "formats/resource_key.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace ts2::content {

class ResourceIndex {
public:
    // An index entry with its package number: own packages from 0, Downloads
    // packages with bit 63 set, -1 for a resource gone from its package.
    struct Entry : dbpf::IndexEntry {
        std::int64_t package = 0;
    };

    static constexpr std::int64_t kGone = -1;
    static constexpr std::uint64_t kDownloadsBit = std::uint64_t(1) << 63;
    static constexpr std::int64_t downloadsNumber(std::uint64_t position) {
        return static_cast<std::int64_t>(position | kDownloadsBit);
    }

    // The process-wide Downloads set: built once per scan, never changed
    // afterwards, read by any number of indexes on any thread.
    struct SharedPackages {
        std::vector<std::filesystem::path> paths;
        std::vector<std::uint64_t> fileSizes;
        std::vector<Entry> entries;
        KeyPositionMap keyMap;

        // The next package of the set; its group 0xFFFFFFFF becomes the local group.
        void addPackage(const std::filesystem::path& path, std::uint64_t fileSize,
                        std::span<const dbpf::IndexEntry> packageEntries, std::uint32_t localGroup);
    };

    ResourceIndex();
    ResourceIndex(ResourceIndex&&) noexcept;
    ResourceIndex& operator=(ResourceIndex&&) noexcept;
    ~ResourceIndex();

    // Opens the package and takes its entries; false for an AppleDouble file,
    // which is left out. Errors of the package reader reach the caller and
    // leave the index as it was.
    bool addPackage(const std::filesystem::path& path, std::optional<std::uint32_t> localGroup = std::nullopt);
    void addEntries(std::int64_t packageNumber, std::span<const dbpf::IndexEntry> packageEntries,
                    std::optional<std::uint32_t> localGroup);

    // The winning entry of the key, or null.
    const Entry* find(const dbpf::ResourceKey& key) const;
    // The resource's bytes, unpacked.
    std::vector<std::byte> read(const Entry& entry);

    dbpf::Package& package(std::int64_t number);
    // The package, counted as the most recently read; closes the least
    // recently read file when 16 are open.
    dbpf::Package& openPackage(std::int64_t number);
    // Takes an entry's package number, or the combined numbering: own
    // packages first, then the Downloads packages.
    const std::filesystem::path& packagePath(std::int64_t number) const;
    std::int64_t packageCount() const;

    // Every winning entry once, as find gives it; built on first call after a
    // change and cached. Safe to call from several threads at once.
    const std::vector<const Entry*>& allEntries() const;

    // Takes the new content of every own package that is this file.
    void refreshPackage(const std::filesystem::path& path);

    void attachShared(std::shared_ptr<const SharedPackages> set);
    // Attaches the process-wide Downloads set when it holds any package;
    // returns its package count.
    std::int64_t attachDownloads();

    static constexpr std::size_t kMaxOpenFiles = 16;

    std::vector<std::unique_ptr<dbpf::Package>> packages;
    std::vector<std::int64_t> openOrder;
    std::vector<std::filesystem::path> paths;
    std::vector<std::optional<std::uint32_t>> localGroups;
    std::vector<Entry> entries;
    KeyPositionMap keyMap;
    std::shared_ptr<const SharedPackages> shared;
    std::uint64_t entryCountAtAttach = 0;
    std::uint64_t packageCountAtAttach = 0;
    std::vector<std::unique_ptr<dbpf::Package>> downloadsPackages;
    std::unique_ptr<std::mutex> mutex;
    mutable std::vector<const Entry*> merged;
    mutable bool mergedValid = false;
    // One flag per entry: set when the entry overrode the same key of an
    // earlier own package, so a refresh that removes it has to look there.
    std::vector<bool> overridesEarlier;

private:
    void invalidate();
    void resolveFromEarlierPackages(std::int64_t below, std::vector<std::size_t>& positions);
};

} // namespace ts2::content
